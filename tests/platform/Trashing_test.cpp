/*
 * Moves real files to the user trash inside a temporary tree and checks the folders, modes and
 * records that result, then feeds trash records to the parser as plain byte strings. The fixture
 * points HOME into that tree and clears XDG_DATA_HOME, so the trash resolves there, and puts both
 * back afterwards. The parser test touches no files and so needs no fixture.
 */
#include "platform/Trashing.h"
#include "platform/TrashShellFolder.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform;

namespace {

// The permission bits with setuid, setgid and sticky; -1 when stat fails, so a missing folder can
// never equal an expected mode such as 0700.
int ModeOf(const QString &Path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A home of the test's own and a working folder that must stay empty: a
// trash that cannot be found must never make the item land there.
class TrashingTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The environment and the current folder belong to the whole process, so what is changed
        // here would leak into later tests unless TearDown restores it.
        SavedHome = qgetenv("HOME");
        SavedDataHome = qgetenv("XDG_DATA_HOME");
        SavedCurrent = QDir::currentPath();
        qputenv("HOME", QFile::encodeName(makeDir("home")));
        qunsetenv("XDG_DATA_HOME");
        QDir::setCurrent(makeDir("work"));
    }
    void TearDown() override
    {
        QDir::setCurrent(SavedCurrent);
        qputenv("HOME", SavedHome);
        // A null array means the variable was not set at all, which differs from set but empty;
        // writing it back would leave an empty variable behind.
        if (SavedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", SavedDataHome);
    }

    QByteArray SavedHome;
    QByteArray SavedDataHome;
    QString SavedCurrent;
};

} // namespace

TEST_F(TrashingTest, MakesAMissingUserTrashAndNeverMovesElsewhere)
{
    const struct {
        const char *Why;
        QString DataHome; // empty: the default under the home
        QString Existing; // made before, relative to the test folder
    } cases[] = {
        {"no .local at all", {}, {}},
        {"no .local/share", {}, "home/.local"},
        {"data home set but missing", "data/deep/share", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Why);
        if (!c.Existing.isEmpty())
            makeDir(c.Existing);
        if (!c.DataHome.isEmpty())
            qputenv("XDG_DATA_HOME", QFile::encodeName(pathOf(c.DataHome)));
        // The third case gives "data/deep/share" in the test folder, where all three levels are
        // missing and have to be made.
        const QString dataHome = c.DataHome.isEmpty() ? pathOf("home/.local/share") : pathOf(c.DataHome);
        const QString item = writeFile("home/report.txt", "keep me");

        QString error;
        ASSERT_TRUE(MoveToTrash(item, error)) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(item));
        EXPECT_TRUE(QFileInfo::exists(dataHome + "/Trash/files/report.txt"));
        EXPECT_TRUE(QFileInfo::exists(dataHome + "/Trash/info/report.txt.trashinfo"));
        // The data folder is missing at the start of every case, so its mode too comes from the
        // move.
        for (const QString &folder : QStringList{dataHome, dataHome + "/Trash", dataHome + "/Trash/files",
                                                 dataHome + "/Trash/info"})
            EXPECT_EQ(ModeOf(folder), 0700) << folder.toStdString();
        EXPECT_TRUE(QDir(pathOf("work")).isEmpty()) << "nothing lands in the working folder";

        // The trash made by one case would already be there for the next, which would then no
        // longer test a missing one.
        QDir(pathOf("home")).removeRecursively();
        QDir(pathOf("data")).removeRecursively();
        makeDir("home");
        qunsetenv("XDG_DATA_HOME");
    }
}

TEST_F(TrashingTest, ATrashThatCannotBeMadeLeavesTheItemAndSaysWhy)
{
    // A file where the data folder should be.
    writeFile("home/.local", "not a folder");
    const QString item = writeFile("home/report.txt", "keep me");
    QString error;
    EXPECT_FALSE(MoveToTrash(item, error));
    // A longer path below the blocking file would match as well, since only the containing text is
    // checked.
    EXPECT_TRUE(error.contains(pathOf("home/.local"))) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(item));
    EXPECT_TRUE(QDir(pathOf("work")).isEmpty());
}

TEST_F(TrashingTest, AnEntryGoneForGoodTakesItsRecordAlong)
{
    const QString item = writeFile("home/old.txt", "old");
    QString error;
    ASSERT_TRUE(MoveToTrash(item, error)) << error.toStdString();
    const QString trash = pathOf("home/.local/share/Trash");
    const QString entry = trash + "/files/old.txt";
    const QString record = trash + "/info/old.txt.trashinfo";
    EXPECT_TRUE(IsUserTrashEntry(entry));
    EXPECT_FALSE(IsUserTrashEntry(item));
    EXPECT_FALSE(IsUserTrashEntry(trash + "/files"));

    // The order matters: while the entry exists the call must keep its record, an unrelated path
    // must not touch it, and only after the entry is removed does the same call delete it.
    ForgetUserTrashEntry(entry);
    EXPECT_TRUE(QFileInfo::exists(record)) << "the entry is still there";
    ForgetUserTrashEntry(pathOf("home/unrelated.txt"));
    ASSERT_TRUE(QFile::remove(entry));
    ForgetUserTrashEntry(entry);
    EXPECT_FALSE(QFileInfo::exists(record));
}

// The records other programs write: only the "[Trash Info]" group counts,
// the place is percent-decoded, and a place holding a zero byte (no file
// name can) is no record at all (found by fuzzing).
TEST(TrashInfo, RecordsAreReadFromTheirOwnGroup)
{
    // No Path means that parsing must give no record. The "%00" is three plain characters here, so
    // the content is not cut short before it is parsed.
    const struct {
        const char *What;
        QByteArray Content;
        std::optional<QByteArray> Path;
    } cases[] = {
        {"plain", "[Trash Info]\nPath=/home/u/a%20b.txt\nDeletionDate=2024-03-01T10:20:30\n", "/home/u/a b.txt"},
        {"other group", "[Other]\nPath=/x\n", std::nullopt},
        {"no path", "[Trash Info]\nDeletionDate=2024-03-01T10:20:30\n", std::nullopt},
        {"zero byte", "[Trash Info]\nPath=/tmp/x%00/etc/passwd\n", std::nullopt},
        {"bytes that are not UTF-8", "[Trash Info]\nPath=/caf%E9\n", QByteArray("/caf\xe9")},
    };
    for (const auto &c : cases) {
        const std::optional<TrashInfo> info = ParseTrashInfo(c.Content);
        // Compared first and fatally, so that c.Path holds a value wherever it is dereferenced
        // below.
        ASSERT_EQ(info.has_value(), c.Path.has_value()) << c.What;
        if (info)
            EXPECT_EQ(info->OriginalPath, *c.Path) << c.What;
    }
}
