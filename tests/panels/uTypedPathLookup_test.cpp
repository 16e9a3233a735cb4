#include "support/EventWait.h"
#include "support/TempDir.h"

#include "foundation/libQMPIDLFcts.h"
#include "panels/uTypedPathLookup.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <mutex>

using namespace panels;

namespace {

class TypedPathLookupTest : public TempDirTest {};

// The file the archive layer is handed for a typed text, and the thread
// that handed it, or nothing for a place that is no file.
TEST_F(TypedPathLookupTest, AFileTypedIsHandedToTheReaderOnTheWorker)
{
    const QString file = writeFile(QStringLiteral("a.zip"), "PK");
    const QString folder = makeDir(QStringLiteral("folder"));
    std::mutex lock;
    QStringList read;
    QList<QThread *> threads;
    RegisterTypedFileReader([&](const QString &Path) {
        const std::lock_guard<std::mutex> guard(lock);
        read << Path;
        threads << QThread::currentThread();
    });
    const struct {
        const char *Name;
        QString Typed;
        QString Read;
    } cases[] = {
        {"a file", file, file},
        {"a place inside a file", file + QStringLiteral("/inner/x.txt"), file},
        {"a folder", folder, QString()},
        {"nothing there", pathOf(QStringLiteral("missing")), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        {
            const std::lock_guard<std::mutex> guard(lock);
            read.clear();
            threads.clear();
        }
        bool answered = false;
        TTypedPathLookup lookup(c.Typed, [&](TTypedPlace &) { answered = true; });
        ASSERT_TRUE(WaitUntil([&] { return answered; }));
        const std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(read, c.Read.isEmpty() ? QStringList() : QStringList{c.Read});
        for (QThread *thread : std::as_const(threads))
            EXPECT_NE(thread, QCoreApplication::instance()->thread());
    }
    RegisterTypedFileReader({});
}

// A place inside a file comes back as the file's list, parsed on the
// worker, and the rest of the text.
TEST_F(TypedPathLookupTest, APlaceInsideAFileIsTheFileAndTheRest)
{
    const QString file = writeFile(QStringLiteral("a.zip"), "PK");
    TTypedPlace found;
    bool answered = false;
    TTypedPathLookup lookup(file + QStringLiteral("/inner/x.txt"), [&](TTypedPlace &Found) {
        found = std::move(Found);
        answered = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return answered; }));
    EXPECT_EQ(found.Error, 0);
    EXPECT_FALSE(found.IsFolder);
    EXPECT_EQ(found.Inner, QStringLiteral("inner/x.txt"));
    ASSERT_TRUE(found.Place);
    EXPECT_EQ(foundation::PIDLToParsingName(found.Place.get()), file);
}

} // namespace
