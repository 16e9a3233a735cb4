#include "fileops/uArcPrimedType.h"

#include "fileops/uNonWinFS.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace fileops;

namespace {

class ArcPrimedTypeTest : public TempDirTest {
protected:
    // An empty ZIP archive.
    static QByteArray EmptyZip() { return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'); }
};

// The detection of the built-in handler takes the format read ahead, once,
// without reading the file (here changed since); then it reads it again.
// Another file's detection leaves the kept format alone.
TEST_F(ArcPrimedTypeTest, TheFormatReadAheadIsTakenOnceInPlaceOfAReading)
{
    const QString archive = writeFile(QStringLiteral("typed"), EmptyZip());
    const QString other = writeFile(QStringLiteral("other"), "text");
    PrimeArchiveType(archive);
    writeFile(QStringLiteral("typed"), "no longer an archive");
    TArcSevenZipNonWinFS handler;
    EXPECT_FALSE(handler.CanYouHandleThis(other));
    EXPECT_TRUE(handler.CanYouHandleThis(archive)) << "the format read ahead";
    EXPECT_FALSE(handler.CanYouHandleThis(archive)) << "the file read again";
}

// What cannot be read ahead, and what was read for another path, is not
// kept for a path.
TEST_F(ArcPrimedTypeTest, NothingIsKeptForAFileNotReadAhead)
{
    const QString archive = writeFile(QStringLiteral("a.zip"), EmptyZip());
    PrimeArchiveType(pathOf(QStringLiteral("missing")));
    EXPECT_FALSE(TakePrimedArchiveType(pathOf(QStringLiteral("missing"))));
    PrimeArchiveType(archive);
    EXPECT_FALSE(TakePrimedArchiveType(pathOf(QStringLiteral("b.zip"))));
    EXPECT_EQ(TakePrimedArchiveType(archive), std::optional<TArchiveType>(atZip));
    EXPECT_FALSE(TakePrimedArchiveType(archive));
}

} // namespace
