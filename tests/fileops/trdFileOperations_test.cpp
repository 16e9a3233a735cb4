/*
 * Runs the file operation engine on real files in a temporary folder and checks both what is left
 * on disk and what the user was asked. A test builds sources, puts its replies in Answers (and new
 * names in RenameTo), gets an engine from Operation(), runs it with Execute() or start(), then
 * reads the questions from Asked and compares content, inodes, modes, times or links. Asked,
 * Answers and Control belong to the fixture and outlive a single run, so loops over cases set them
 * again between runs. ManyFilesTest goes further: it runs the same job with FileThreads 0 and 4
 * and requires equal questions, statuses, progress totals and trees.
 */
#include "EngineTestFixture.h"

#include "fileops/trdFileOperations.h"

#include "support/FileSizeLimit.h"
#include "support/PrivateTrash.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fileops;

using namespace enginetest;

// Content, names and link targets are compared by diff, which ignores modes and times, so those
// are read back with lstat() afterwards. The one source root is a folder, which has to arrive as
// dst/tree.
TEST_F(TrdFileOperationsTest, CopyOfATreeIsByteExactWithNamesModesTimesAndLinks)
{
    writeFile("src/tree/a.txt", "alpha");
    writeFile("src/tree/sub/b.bin", Pattern(300000));
    writeFile("outside/kept.txt", "outside");
    const QString tree = pathOf("src/tree");
    // The path is kept as bytes because the odd name below cannot make the round trip through a
    // QString. It is joined and opened as bytes throughout, on the source side and on the copy.
    const QByteArray rawTree = QFile::encodeName(tree);
    // A name that is no UTF-8 ("caf" + Latin-1 e-acute).
    const QByteArray oddName = rawTree + "/caf\xe9";
    const int fd = ::open(oddName.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "odd", 3), 3);
    ::close(fd);
    // The target is relative and resolves to outside from src/tree as well as from dst/tree, both
    // being two levels deep. A copy that followed the link would leave a real folder in its place,
    // which the S_ISLNK check further down catches.
    ASSERT_EQ(::symlink("../../outside", QByteArray(rawTree + "/folder-link").constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(pathOf("src/tree/a.txt")).constData(), 0640), 0);
    // UTIME_OMIT leaves the access time alone. The nanoseconds are not zero, so a copy that keeps
    // only whole seconds fails.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(pathOf("src/tree/a.txt")).constData(), times, 0), 0);

    auto operation = Operation(okCopy, {tree}, makeDir("dst"));
    operation->Execute();

    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(" | ").toStdString();
    EXPECT_FALSE(operation->LastOperOnError());
    EXPECT_TRUE(operation->EveryOpAreDone);
    // diff compares contents and link targets and names every extra or
    // missing entry, a leftover temporary file included.
    QProcess diff;
    diff.start("diff", {"-r", "--no-dereference", tree, pathOf("dst/tree")});
    ASSERT_TRUE(diff.waitForFinished());
    // diff exits with 1 for a difference and 2 for trouble, such as an entry it cannot read, so
    // demanding 0 covers both.
    EXPECT_EQ(diff.exitCode(), 0) << diff.readAllStandardOutput().toStdString();

    const QByteArray copiedOdd = QFile::encodeName(pathOf("dst/tree")) + "/caf\xe9";
    struct stat st;
    EXPECT_EQ(::lstat(copiedOdd.constData(), &st), 0) << "the name's bytes changed";
    const struct stat a = LStatOf(pathOf("dst/tree/a.txt"));
    // The mask drops the file type bits from st_mode and keeps the permission bits together with
    // set-user, set-group and sticky.
    EXPECT_EQ(a.st_mode & 07777, 0640u);
    EXPECT_EQ(a.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(a.st_mtim.tv_nsec, 123456789);
    EXPECT_TRUE(S_ISLNK(LStatOf(pathOf("dst/tree/folder-link")).st_mode));
    // Still just the one file: nothing was written through folder-link into the folder it points
    // to.
    EXPECT_EQ(EntriesOf(pathOf("outside")), QStringList{"kept.txt"});
    // The temporary folder's clean-up cannot name these.
    ::unlink(oddName.constData());
    ::unlink(copiedOdd.constData());
}

// A copy of a mostly empty file must keep its length and data without allocating the gaps. Length,
// allocated blocks, data and a gap are each checked, since one of them can be right while another
// is wrong.
TEST_F(TrdFileOperationsTest, SparseFileKeepsItsHoles)
{
    constexpr qint64 size = 5LL * 1024 * 1024 * 1024;
    const QString source = pathOf("sparse.img");
    const QByteArray chunk = Pattern(1024 * 1024);
    {
        const int fd = ::open(QFile::encodeName(source).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        // The three chunks sit at the start, at 3 GiB, which is more than a signed 32-bit offset
        // can hold, and at 5 GiB minus 1 MiB, which is more than an unsigned one can hold.
        // ftruncate() has set the length already, so what lies between them stays a hole.
        for (const qint64 at : {qint64(0), 3LL * 1024 * 1024 * 1024, size - chunk.size()})
            ASSERT_EQ(::pwrite(fd, chunk.constData(), chunk.size(), at), chunk.size());
        ::close(fd);
    }
    auto operation = Operation(okCopy, {source}, makeDir("dst"));
    operation->Execute();

    const QString copy = pathOf("dst/sparse.img");
    const struct stat src = LStatOf(source);
    const struct stat dst = LStatOf(copy);
    // The length counts holes too, so it is right even for a file written out in full. The block
    // count below tells the two apart: in units of 512 bytes, the 2048 extra blocks allow 1 MiB of
    // slack, while five full gibibytes would take 10485760 blocks.
    EXPECT_EQ(dst.st_size, size);
    // Three megabytes of data, not five gigabytes.
    EXPECT_LE(dst.st_blocks, src.st_blocks + 2048);
    const int fd = ::open(QFile::encodeName(copy).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    QByteArray read(chunk.size(), '\0');
    for (const qint64 at : {qint64(0), 3LL * 1024 * 1024 * 1024, size - chunk.size()}) {
        ASSERT_EQ(::pread(fd, read.data(), read.size(), at), read.size());
        EXPECT_EQ(read, chunk) << "at " << at;
    }
    // 2 GiB lies in the gap between the first and second chunk. The buffer still holds the last
    // chunk from the loop, so the zeros expected next can only have come from the file.
    ASSERT_EQ(::pread(fd, read.data(), 4096, 2LL * 1024 * 1024 * 1024), 4096);
    EXPECT_EQ(read.left(4096), QByteArray(4096, '\0'));
    ::close(fd);
}

// The cases are copied by one operation with many sources, then each copy is compared with its own
// source.
TEST_F(TrdFileOperationsTest, ModeAndOwnerComeThroughWhateverTheUmaskAndTheCreatorGive)
{
    struct TCase {
        const char *Name;
        mode_t Mode;
        // Another owner and group than the creator's (as root only).
        bool OtherOwner;
        mode_t Expected;
    };
    const QList<TCase> cases = {
        {"private", 0600, false, 0600},
        {"group readable", 0640, false, 0640},
        {"writable by all, beyond the umask", 0666, false, 0666},
        {"read-only", 0444, false, 0444},
        {"nothing for the owner", 0044, false, 0044},
        {"set-user id, never copied", 04755, false, 0755},
        {"another owner and group", 0640, true, 0640},
        {"another owner, writable by all", 0666, true, 0666},
    };
    // The umask belongs to the whole process and is put back after the run. With 022 a file
    // created with 0666 comes out as 0644, so the 0666 cases pass only if the mode is set
    // explicitly on the copy.
    const mode_t umaskBefore = ::umask(022);
    const QString dst = makeDir("dst");
    QStringList sources;
    for (const TCase &c : cases) {
        // Each file holds its own case name, so a copy that ended up under another case's name
        // would show in the content check.
        const QString source = writeFile(QString("src/%1").arg(c.Name), c.Name);
        const QByteArray raw = QFile::encodeName(source);
        ASSERT_EQ(::chmod(raw.constData(), c.Mode), 0);
        // Changing the owner needs root. For other users the file keeps its creator's owner and
        // the case still tests the mode. The mode is set a second time because chown() may clear
        // set-id bits.
        if (c.OtherOwner && ::geteuid() == 0) {
            ASSERT_EQ(::chown(raw.constData(), 12345, 23456), 0);
            ASSERT_EQ(::chmod(raw.constData(), c.Mode), 0);
        }
        sources << source;
    }
    auto operation = Operation(okCopy, sources, dst);
    operation->Execute();
    ::umask(umaskBefore);
    EXPECT_FALSE(operation->LastOperOnError());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const struct stat source = LStatOf(sources[i]);
        const struct stat copy = LStatOf(dst + "/" + cases[i].Name);
        EXPECT_EQ(copy.st_mode & 07777, cases[i].Expected);
        // Owner and group are compared with what the source has now, not with the numbers given to
        // chown(), so the check holds whether or not the owner was changed.
        EXPECT_EQ(copy.st_uid, source.st_uid);
        EXPECT_EQ(copy.st_gid, source.st_gid);
        EXPECT_EQ(ContentOf(dst + "/" + cases[i].Name), QByteArray(cases[i].Name));
    }
}

// Files that are empty, without a hole, or with a hole at either end are where a loop that looks
// for data and holes can stop too early. Each shape is copied by an operation of its own.
TEST_F(TrdFileOperationsTest, EveryShapeOfFileKeepsItsSizeAndData)
{
    struct TCase {
        const char *Name;
        qint64 Size;
        // Where data is written; the rest is a hole.
        QList<qint64> DataAt;
    };
    constexpr qint64 MiB = 1024 * 1024;
    const QList<TCase> cases = {
        {"empty", 0, {}},
        {"small and whole", 5000, {0}},
        {"ends in a hole", 8 * MiB, {0}},
        {"starts with a hole", 8 * MiB, {7 * MiB}},
        {"only a hole", 8 * MiB, {}},
    };
    const QString dst = makeDir("dst");
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString source = pathOf(QString("src/%1.bin").arg(c.Name));
        QDir().mkpath(pathOf("src"));
        // One chunk is at most 1 MiB and never longer than the file: 5000 bytes for the small
        // file, none for the empty one. In the case that starts with a hole, it is written at 7
        // MiB and ends exactly at 8 MiB.
        const QByteArray chunk = Pattern(std::min<qint64>(c.Size, MiB));
        {
            const int fd = ::open(QFile::encodeName(source).constData(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            // The length is set before any data is written. The later writes stay within it, so a
            // hole at the end survives and the file without data gets its 8 MiB.
            ASSERT_EQ(::ftruncate(fd, c.Size), 0);
            for (const qint64 at : c.DataAt)
                ASSERT_EQ(::pwrite(fd, chunk.constData(), chunk.size(), at), chunk.size());
            ::close(fd);
        }
        auto operation = Operation(okCopy, {source}, dst);
        operation->Execute();
        EXPECT_FALSE(operation->LastOperOnError());
        const QString copy = dst + "/" + QFileInfo(source).fileName();
        // Length is checked apart from content, so a copy that drops a trailing hole is reported
        // with two plain numbers before the long comparison below.
        EXPECT_EQ(LStatOf(copy).st_size, c.Size);
        EXPECT_EQ(ContentOf(copy), ContentOf(source));
    }
}

// One row of the overwrite table, run against three files that exist on both sides. Answers are
// given in the order of the questions, and Questions is how many the run may ask, which is fewer
// than three when a reply or a policy settles the rest.
struct OverwriteCase {
    const char *Name;
    // In these rows aqConfirmOnce overwrites without a question and aqSilent skips without one;
    // aqConfirmAll is the value that asks.
    TActionOnQuestion Policy;
    QList<TDlgMessModalResult> Answers;
    QStringList RenameTo; // relative to the destination
    QList<QByteArray> Expected; // a, b (read-only), c afterwards
    QString ExtraFile; // a renamed copy
    int Questions;
    bool Error;
};

// Each row gets its own folder with src and dst, so rows cannot see each other's files. Taking the
// rename row: a.txt asks and goes to a2.txt, b.txt asks and gets "no to all", c.txt is then
// skipped silently, which makes two questions and leaves the three old files plus a2.txt.
TEST_F(TrdFileOperationsTest, OverwritePolicies)
{
    const QList<OverwriteCase> cases = {
        {"yes no yes", aqConfirmAll, {dmmrYes, dmmrNo, dmmrYes}, {}, {"new a", "old b", "new c"}, {}, 3, false},
        {"no to all", aqConfirmAll, {dmmrNoToAll}, {}, {"old a", "old b", "old c"}, {}, 1, false},
        {"yes to all, read-only too", aqConfirmAll, {dmmrYesToAll}, {}, {"new a", "new b", "new c"}, {}, 1, false},
        {"cancel", aqConfirmAll, {dmmrCancel}, {}, {"old a", "old b", "old c"}, {}, 1, true},
        {"rename", aqConfirmAll, {dmmrRename, dmmrNoToAll}, {"a2.txt"}, {"old a", "old b", "old c"}, "a2.txt", 2,
         false},
        {"overwrite without asking", aqConfirmOnce, {}, {}, {"new a", "new b", "new c"}, {}, 0, false},
        {"skip without asking", aqSilent, {}, {}, {"old a", "old b", "old c"}, {}, 0, false},
    };
    for (const OverwriteCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString root = makeDir(c.Name);
        QStringList sources;
        for (const char *name : {"a", "b", "c"}) {
            sources << writeFile(QString("%1/src/%2.txt").arg(c.Name, name), QByteArray("new ") + name);
            writeFile(QString("%1/dst/%2.txt").arg(c.Name, name), QByteArray("old ") + name);
        }
        const QString dst = root + "/dst";
        // b.txt is read-only at the destination, so the rows that overwrite also show that a yes
        // to the overwrite question, or the policy, covers a read-only file without a further
        // question.
        ASSERT_EQ(::chmod(QFile::encodeName(dst + "/b.txt").constData(), 0444), 0);
        Answers = c.Answers;
        RenameTo.clear();
        // The engine is handed full paths here, while the table holds bare names, because the
        // folder differs from row to row.
        for (const QString &name : c.RenameTo)
            RenameTo << dst + "/" + name;
        Asked.clear();

        auto operation = Operation(okCopy, sources, dst);
        operation->ActOnExistingDestination = c.Policy;
        operation->Execute();
        // A new Control and a fresh SetUp() come before the next row, as the cancelling row has
        // just used the present one. The finished operation is still read below.
        Control = TFileOpControl::Create();
        SetUp();

        EXPECT_EQ(Asked.size(), c.Questions) << Asked.join(" | ").toStdString();
        // Only the row that cancels counts as an error; declining to overwrite is an ordinary
        // outcome.
        EXPECT_EQ(operation->LastOperOnError(), c.Error);
        EXPECT_EQ(ContentOf(dst + "/a.txt"), c.Expected[0]);
        EXPECT_EQ(ContentOf(dst + "/b.txt"), c.Expected[1]);
        EXPECT_EQ(ContentOf(dst + "/c.txt"), c.Expected[2]);
        QStringList expectedEntries = {"a.txt", "b.txt", "c.txt"};
        if (!c.ExtraFile.isEmpty()) {
            EXPECT_EQ(ContentOf(dst + "/" + c.ExtraFile), "new a");
            // The list is compared in name order, and a2.txt sorts between a.txt and b.txt, hence
            // position 1.
            expectedEntries.insert(1, c.ExtraFile);
        }
        EXPECT_EQ(EntriesOf(dst), expectedEntries) << "a temporary file was left";
        if (!Asked.isEmpty()) {
            EXPECT_TRUE(Asked.first().contains("already exists!")) << Asked.first().toStdString();
        }
    }
}

// Users decide whether to overwrite by the sizes and dates of both files.
TEST_F(TrdFileOperationsTest, TheOverwriteQuestionShowsSizesAndDatesOfBothFiles)
{
    const QString source = writeFile("src/report.txt", Pattern(12345));
    const QString existing = writeFile("dst/report.txt", "older");
    const struct timespec newer[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
    const struct timespec older[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), newer, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(existing).constData(), older, 0), 0);
    // The expected text is built in local time with the same pattern the question uses, so the
    // test does not depend on the time zone of the machine.
    const auto at = [](qint64 Seconds) {
        return QDateTime::fromSecsSinceEpoch(Seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // The reply is No in both rounds, so source and target are untouched and the move finds the
    // same two files as the copy did.
    for (const TOperationKind kind : {okCopy, okMove}) {
        SCOPED_TRACE(int(kind));
        Asked.clear();
        Answers = {dmmrNo};
        Operation(kind, {source}, pathOf("dst"))->Execute();
        Renew();
        ASSERT_EQ(Asked.size(), 1);
        // "older" is 5 bytes long. The other file has 12345 bytes, which the question must show
        // with a thousands separator.
        EXPECT_TRUE(Asked.first().contains("Existing file: 5 bytes, modified " + at(1000000000)))
            << Asked.first().toStdString();
        EXPECT_TRUE(Asked.first().contains("Replacing file: 12,345 bytes, modified " + at(1700000000)))
            << Asked.first().toStdString();
        EXPECT_EQ(ContentOf(existing), "older");
    }
}

// A move within one file system must be a plain rename for a file, a folder and a link alike. The
// folder is not walked and the link is not followed.
TEST_F(TrdFileOperationsTest, MoveOnOneFileSystemRenamesKeepingInodesWithoutSpaceCheck)
{
    const QString file = writeFile("src/file.txt", "file");
    writeFile("src/folder/inner.txt", "inner");
    writeFile("target/t.txt", "t");
    const QString link = pathOf("src/folder-link");
    ASSERT_EQ(::symlink("../target", QFile::encodeName(link).constData()), 0);
    // A rename keeps the inode. A copy would get a different one, because the source still holds
    // its own while the copy is made, so equal numbers afterwards prove that nothing was copied.
    const ino_t fileInode = LStatOf(file).st_ino;
    const ino_t folderInode = LStatOf(pathOf("src/folder")).st_ino;
    const ino_t linkInode = LStatOf(link).st_ino;

    auto operation = Operation(okMove, {file, pathOf("src/folder"), link}, makeDir("dst"));
    // No space at all: a rename needs none and must not ask.
    operation->FreeSpaceProvider = [](const QString &) { return std::optional<qint64>(0); };
    operation->Execute();

    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(" | ").toStdString();
    EXPECT_EQ(LStatOf(pathOf("dst/file.txt")).st_ino, fileInode);
    EXPECT_EQ(LStatOf(pathOf("dst/folder")).st_ino, folderInode);
    EXPECT_EQ(LStatOf(pathOf("dst/folder-link")).st_ino, linkInode);
    EXPECT_TRUE(S_ISLNK(LStatOf(pathOf("dst/folder-link")).st_mode));
    EXPECT_TRUE(EntriesOf(pathOf("src")).isEmpty());
    EXPECT_EQ(ContentOf(pathOf("target/t.txt")), "t");
}

// A plain rename() replaces an existing target without a word, so the engine has to notice a taken
// name itself before a move within one file system.
TEST_F(TrdFileOperationsTest, MoveOnOneFileSystemNeverReplacesWithoutAsking)
{
    const QString source = writeFile("src/taken.txt", "moving");
    writeFile("dst/taken.txt", "already there");
    const QString kept = writeFile("src/kept.txt", "kept");
    writeFile("dst/kept.txt", "kept there");
    Answers = {dmmrNo, dmmrYes};

    // The order of the sources decides which reply each gets: kept.txt comes first and is refused,
    // then taken.txt is allowed to replace its target.
    auto operation = Operation(okMove, {kept, source}, pathOf("dst"));
    operation->Execute();

    ASSERT_EQ(Asked.size(), 2);
    EXPECT_TRUE(Asked[0].contains("already exists!"));
    EXPECT_EQ(ContentOf(kept), "kept");
    EXPECT_EQ(ContentOf(pathOf("dst/kept.txt")), "kept there");
    EXPECT_EQ(ContentOf(pathOf("dst/taken.txt")), "moving");
    EXPECT_FALSE(Exists(source));
}

// rename() cannot cross file systems, so the move has to become a copy followed by a deletion of
// the source. The link tests both halves: it must be copied as a link, and deleting the source
// must not reach into target.
TEST_F(TrdFileOperationsTest, MoveAcrossFileSystemsCopiesLinksAsLinksThenRemovesTheSource)
{
    const auto other = OtherFileSystemDir(path());
    if (!other)
        GTEST_SKIP() << "no second file system here";
    writeFile("src/folder/inner.txt", Pattern(100000));
    writeFile("src/folder/deep/d.txt", "deep");
    writeFile("target/t.txt", "t");
    ASSERT_EQ(::symlink("../../target", QFile::encodeName(pathOf("src/folder/folder-link")).constData()), 0);

    auto operation = Operation(okMove, {pathOf("src/folder")}, other->path());
    operation->Execute();

    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(" | ").toStdString();
    EXPECT_FALSE(operation->LastOperOnError());
    const QString moved = other->path() + "/folder";
    EXPECT_EQ(ContentOf(moved + "/inner.txt"), Pattern(100000));
    EXPECT_EQ(ContentOf(moved + "/deep/d.txt"), "deep");
    EXPECT_TRUE(S_ISLNK(LStatOf(moved + "/folder-link").st_mode));
    // symLinkTarget() returns an absolute path worked out from where the link is now. The stored
    // text "../../target" must be unchanged, so the expected path is built from the new place,
    // whether or not anything exists there.
    EXPECT_EQ(QFile::symLinkTarget(moved + "/folder-link"), QDir::cleanPath(moved + "/../../target"));
    EXPECT_FALSE(Exists(pathOf("src/folder")));
    EXPECT_EQ(ContentOf(pathOf("target/t.txt")), "t");
}

// The overwrite is confirmed and then cancelled partway. The old target has to survive, so it may
// be replaced only once the new content is complete.
TEST_F(TrdFileOperationsTest, CancelInTheMiddleOfALargeFileKeepsTheOldTarget)
{
    // Several steps of the in-kernel copy.
    constexpr qint64 size = 200LL * 1024 * 1024;
    const QString source = writeFile("src/big.bin");
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray block = Pattern(1024 * 1024);
        for (qint64 done = 0; done < size; done += block.size())
            ASSERT_EQ(file.write(block), block.size());
    }
    const QString dst = makeDir("dst");
    writeFile("dst/big.bin", "old target");
    Answers = {dmmrYes};

    auto operation = Operation(okCopy, {source}, dst);
    qint64 doneWhenCancelled = 0;
    // Called on the worker thread. The first call notes how far the copy got and asks for the
    // cancel; later calls, if any, change nothing. The number is read by the test only after the
    // operation has finished.
    operation->OnBlockCopied = [this, &doneWhenCancelled](const QString &, qint64 Done) {
        if (doneWhenCancelled == 0) {
            doneWhenCancelled = Done;
            Control->RequestCancel();
        }
    };
    // On a worker thread, as in use: the question travels to this thread.
    operation->start();
    // The wait polls a condition instead of blocking, since a thread that simply blocked here
    // could not answer the overwrite question the worker is waiting for.
    ASSERT_TRUE(WaitUntil([&] { return operation->isFinished(); }));

    // More than nothing and less than the whole 200 MiB had been copied, so the cancel really fell
    // in the middle and the copy reports its progress in steps.
    EXPECT_GT(doneWhenCancelled, 0);
    EXPECT_LT(doneWhenCancelled, size);
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_TRUE(operation->LastOperOnError());
    EXPECT_EQ(ContentOf(pathOf("dst/big.bin")), "old target");
    EXPECT_EQ(EntriesOf(dst), QStringList{"big.bin"});
    EXPECT_EQ(LStatOf(source).st_size, size);
}

// Pausing from the block callback makes the moment certain: some data has been copied, and the
// file is too large to be done in that one step.
TEST_F(TrdFileOperationsTest, PauseHoldsTheWorkUntilResumed)
{
    constexpr qint64 size = 200LL * 1024 * 1024;
    const QString source = writeFile("src/big.bin");
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray block = Pattern(1024 * 1024);
        for (qint64 done = 0; done < size; done += block.size())
            ASSERT_EQ(file.write(block), block.size());
    }
    const QString dst = makeDir("dst");
    auto operation = Operation(okCopy, {source}, dst);
    // Set on the worker thread and polled on this one, hence atomic.
    std::atomic<bool> paused = false;
    operation->OnBlockCopied = [this, &paused](const QString &, qint64) {
        // exchange() returns false on the first call only, so the pause is requested once. Without
        // that, the block after the resume would pause the work again and the second wait would
        // not end.
        if (!paused.exchange(true))
            Control->SetPaused(true);
    };
    operation->start();
    ASSERT_TRUE(WaitUntil([&] { return paused.load(); }));

    // Held at the next block: nothing is under the real name yet (the copy
    // has no name, or a hidden one where the file system wants a name).
    const QStringList whilePaused = EntriesOf(dst);
    EXPECT_LE(whilePaused.size(), 1);
    for (const QString &entry : whilePaused)
        EXPECT_TRUE(entry.startsWith(".qmcopy-")) << entry.toStdString();
    EXPECT_FALSE(operation->isFinished());

    Control->SetPaused(false);
    ASSERT_TRUE(WaitUntil([&] { return operation->isFinished(); }));
    EXPECT_FALSE(operation->LastOperOnError());
    EXPECT_EQ(EntriesOf(dst), QStringList{"big.bin"});
    EXPECT_EQ(LStatOf(dst + "/big.bin").st_size, size);
}

// The list of files is settled before copying starts, so a source can vanish after it was listed.
// The engine has to ask about that file and go on with the outcome of the others intact.
TEST_F(TrdFileOperationsTest, SourceRemovedDuringTheOperationIsReportedAndSkipped)
{
    const QString first = writeFile("src/a.txt", "first");
    const QString second = writeFile("src/b.txt", "second");
    Answers = {dmmrIgnore};
    auto operation = Operation(okCopy, {first, second}, makeDir("dst"));
    // Runs when a block of a.txt has been copied, which is before b.txt has its turn. A further
    // call would try to remove a file that is already gone and have no effect.
    operation->OnBlockCopied = [&](const QString &, qint64) { QFile::remove(second); };
    operation->Execute();

    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked.first().contains("Unable to read")) << Asked.first().toStdString();
    EXPECT_TRUE(Asked.first().contains(second));
    EXPECT_EQ(ContentOf(pathOf("dst/a.txt")), "first");
    EXPECT_EQ(EntriesOf(pathOf("dst")), QStringList{"a.txt"});
    // The vanished file stays in the list as skipped, so positions 0 and 1 still match the order
    // of the sources.
    ASSERT_EQ(operation->arrFileList.size(), 2);
    EXPECT_EQ(operation->arrFileList[0].OperationStatus, osDone);
    EXPECT_EQ(operation->arrFileList[1].OperationStatus, osSkipped);
}

// One way for the target to run out of room. TargetSize is the length of the partial file that
// must remain, and Error is set where the work ended incomplete or cancelled; leaving the file out
// by choice is no error.
struct FullCase {
    const char *Name;
    TOperationKind Kind;
    bool OtherFileSystem;
    TDlgMessModalResult Answer;
    qint64 TargetSize; // -1: no target
    bool Error;
};

// A limit on file size stands in for a full disk: the source has 2 MiB and a file may grow to 1
// MiB. With the reply Yes the first 1048576 bytes stay under a name ending in .incomplete; with
// the others nothing stays.
TEST_F(TrdFileOperationsTest, FullFileSystemLosesNothing)
{
    constexpr rlim_t limit = 1024 * 1024;
    const QList<FullCase> cases = {
        {"copy, skip the file", okCopy, false, dmmrIgnore, -1, false},
        {"copy, cancel", okCopy, false, dmmrCancel, -1, true},
        {"copy as much as fits", okCopy, false, dmmrYes, qint64(limit), true},
        {"move across, skip the file", okMove, true, dmmrIgnore, -1, false},
        {"move across, as much as fits", okMove, true, dmmrYes, qint64(limit), true},
    };
    const auto other = OtherFileSystemDir(path());
    for (const FullCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Without a second file system only the rows that need one are passed over; the copy rows
        // still run.
        if (c.OtherFileSystem && !other)
            continue;
        const QByteArray data = Pattern(2 * limit);
        const QString source = writeFile(QString("%1/src/big.bin").arg(c.Name), data);
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
        // A finished copy carries the source's date. Giving the source an old one lets the check
        // below tell a partial file, which must not have it, from a finished file.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0), 0);
        const QString dst = c.OtherFileSystem ? other->path() + "/" + c.Name : makeDir(QString("%1/dst").arg(c.Name));
        QDir().mkpath(dst);
        Answers = {c.Answer};
        Asked.clear();
        auto operation = Operation(c.Kind, {source}, dst);
        {
            // The limit is held by an object that lives just for this block. It has to be gone
            // before the next row writes its own 2 MiB source, which is larger than the limit.
            const FileSizeLimit full(limit);
            operation->Execute();
        }
        Control = TFileOpControl::Create();
        SetUp();

        ASSERT_EQ(Asked.size(), 1);
        EXPECT_TRUE(Asked.first().contains(source)) << Asked.first().toStdString();
        // Matters most for the moves: the source may be deleted only after a complete copy, so it
        // must still be whole here.
        EXPECT_EQ(ContentOf(source), data) << "the source must stay whole";
        EXPECT_EQ(operation->LastOperOnError(), c.Error);
        ASSERT_EQ(operation->arrFileList.size(), 1);
        EXPECT_NE(operation->arrFileList[0].OperationStatus, osDone) << "a partial copy is no finished copy";
        if (c.TargetSize < 0) {
            EXPECT_TRUE(EntriesOf(dst).isEmpty()) << EntriesOf(dst).join(",").toStdString();
        } else {
            EXPECT_EQ(EntriesOf(dst), QStringList{"big.bin.incomplete"});
            EXPECT_EQ(ContentOf(dst + "/big.bin.incomplete"), data.left(c.TargetSize));
            EXPECT_NE(LStatOf(dst + "/big.bin.incomplete").st_mtim.tv_sec, 1000000000)
                << "a partial copy must not look like a finished one";
            // Since the real name is absent, the closing note is what tells the user where the
            // partial file is.
            ASSERT_EQ(operation->EndNotes().size(), 1);
            EXPECT_TRUE(operation->EndNotes().first().contains(dst + "/big.bin.incomplete"))
                << operation->EndNotes().first().toStdString();
        }
    }
}

// Run in a child of its own: writing past the limit would end it.
TEST_F(TrdFileOperationsTest, AFileSizeLimitIsNeverWrittenPastEvenWhenAsMuchAsFitsIsCopied)
{
    // In this style the child starts the test program afresh and runs this test up to the
    // statement below, so the setup here happens in the child too, in a state free of other
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr rlim_t limit = 1024 * 1024;
    const QByteArray data = Pattern(2 * limit);
    const QString source = writeFile("src/big.bin", data);
    const QString dst = makeDir("dst");
    Answers = {dmmrYes};
    auto operation = Operation(okCopy, {source}, dst);
    // The child lowers only the soft limit, reading the current values first so that the hard
    // limit stays. By default, writing past the limit raises SIGXFSZ and ends the process, which
    // is no exit with code 0. Code 0 is returned only if the partial file holds exactly the first
    // 1 MiB, the real name is absent and one question was asked. The empty pattern accepts
    // whatever the child prints.
    EXPECT_EXIT(
        {
            rlimit lowered{};
            ::getrlimit(RLIMIT_FSIZE, &lowered);
            lowered.rlim_cur = limit;
            ::setrlimit(RLIMIT_FSIZE, &lowered);
            operation->Execute();
            const bool kept = ContentOf(dst + "/big.bin.incomplete") == data.left(limit) && !Exists(dst + "/big.bin");
            std::exit(kept && Asked.size() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// What one reply to the read-only question does to the file and to its status in the list.
struct KillCase {
    const char *Name;
    TDlgMessModalResult Answer;
    bool Deleted;
    TOperationStatus Status;
};

// On Linux unlink() needs write permission on the folder, not on the file, so the system would
// delete a read-only file without complaint. The question is the engine's own work.
TEST_F(TrdFileOperationsTest, ReadOnlyFileAsksBeforeDeletion)
{
    const QList<KillCase> cases = {
        {"yes", dmmrYes, true, osDone},
        {"no", dmmrNo, false, osSkipped},
        {"cancel", dmmrCancel, false, osErrorCancel},
    };
    for (const KillCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = writeFile(QString("%1/ro.txt").arg(c.Name), "keep me");
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
        Answers = {c.Answer};
        Asked.clear();
        auto operation = Operation(okKill, {file});
        operation->Execute();
        Control = TFileOpControl::Create();
        SetUp();

        ASSERT_EQ(Asked.size(), 1);
        EXPECT_TRUE(Asked.first().contains("is read only!")) << Asked.first().toStdString();
        EXPECT_EQ(!Exists(file), c.Deleted);
        // Declining and cancelling both keep the file but are told apart by status: osSkipped lets
        // the work go on, osErrorCancel marks where it was stopped.
        EXPECT_EQ(operation->arrFileList[0].OperationStatus, c.Status);
    }
}

// The link is placed one level down, so it is met while the tree is walked and not as the item
// chosen for deletion. It must be removed as a link, with the folder behind it left alone.
TEST_F(TrdFileOperationsTest, DeletingAFolderNeverFollowsItsLinks)
{
    writeFile("tree/a.txt", "a");
    writeFile("tree/sub/b.txt", "b");
    writeFile("outside/precious.txt", "precious");
    ASSERT_EQ(::symlink("../../outside", QFile::encodeName(pathOf("tree/sub/link")).constData()), 0);
    Answers = {dmmrYes}; // the folder is not empty

    auto operation = Operation(okKill, {pathOf("tree")});
    operation->Execute();

    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked.first().contains("is not empty!"));
    EXPECT_FALSE(Exists(pathOf("tree")));
    EXPECT_EQ(ContentOf(pathOf("outside/precious.txt")), "precious");
}

// Deleting a tree reads an entry's mode only where a policy needs it; the
// policies decide alike either way: "to all" deletes without asking,
// "none" keeps such items and the folders holding them.
TEST_F(TrdFileOperationsTest, DeletingATreeFollowsTheReadOnlyAndHiddenPolicies)
{
    // A pair of policies and the entries that must survive them. Kept is compared in order, so it
    // follows the sequence in which the paths are looked up below.
    struct Case {
        const char *Name;
        TActionOnQuestion ReadOnly;
        TActionOnQuestion Hidden;
        QStringList Kept;
    };
    // In the second row ro.txt stays, so sub and tree are not empty and stay as well, while
    // .hidden goes. In the third row .hidden holds only tree, and sub goes with its read-only
    // file. The folder deeper goes in each row.
    const QList<Case> cases = {
        {"all to all", aqConfirmOnce, aqConfirmOnce, {}},
        {"no read-only ones", aqSilent, aqConfirmOnce, {"tree", "tree/sub", "tree/sub/ro.txt"}},
        {"no hidden ones", aqConfirmOnce, aqSilent, {"tree", "tree/.hidden"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString root = makeDir(c.Name);
        writeFile(QString("%1/tree/a.txt").arg(c.Name), "a");
        writeFile(QString("%1/tree/.hidden").arg(c.Name), "h");
        const QString readOnly = writeFile(QString("%1/tree/sub/ro.txt").arg(c.Name), "r");
        writeFile(QString("%1/tree/sub/deeper/b.txt").arg(c.Name), "b");
        ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
        auto operation = Operation(okKill, {root + "/tree"});
        // The question about a folder that is not empty is turned off here, so that a question in
        // Asked could come only from the policies under test.
        operation->ActOnDirNotEmpty = aqConfirmOnce;
        operation->ActOnReadOnly = c.ReadOnly;
        operation->ActOnSystemHidden = c.Hidden;
        operation->Execute();

        EXPECT_TRUE(Asked.isEmpty());
        EXPECT_FALSE(operation->LastOperOnError());
        QStringList kept;
        for (const char *path : {"tree", "tree/.hidden", "tree/a.txt", "tree/sub", "tree/sub/ro.txt", "tree/sub/deeper"})
            if (Exists(root + '/' + path))
                kept << path;
        EXPECT_EQ(kept, c.Kept);
    }
}

// The need is compared with the free space for the operation as a whole, so two files that do not
// fit still give one question.
TEST_F(TrdFileOperationsTest, NotEnoughFreeSpaceIsAskedOnceBeforeCopying)
{
    for (const TDlgMessModalResult answer : {dmmrCancel, dmmrYes}) {
        SCOPED_TRACE(answer);
        const QString root = QString("space%1").arg(answer);
        const QStringList sources = {writeFile(root + "/src/a.txt", "aaaa"), writeFile(root + "/src/b.txt", "bbbb")};
        Answers = {answer};
        Asked.clear();
        auto operation = Operation(okCopy, sources, makeDir(root + "/dst"));
        // Three bytes are reported free while the two files need eight. The figure is made up and
        // the disk has room, so with the reply Yes both copies succeed.
        operation->FreeSpaceProvider = [](const QString &) { return std::optional<qint64>(3); };
        operation->Execute();
        Control = TFileOpControl::Create();
        SetUp();

        ASSERT_EQ(Asked.size(), 1);
        EXPECT_TRUE(Asked.first().contains("Not enough disk space"));
        // A cancel here comes before the first file is touched, so the destination stays empty.
        EXPECT_EQ(EntriesOf(pathOf(root + "/dst")).size(), answer == dmmrYes ? 2 : 0);
    }
}

// The new name chosen for the folder has to carry over to the paths below it. One question is
// asked, and sub/x.txt and y.txt both arrive under dir2.
TEST_F(TrdFileOperationsTest, FolderWhoseNameIsTakenByAFileGoesToTheChosenName)
{
    writeFile("src/dir/sub/x.txt", "x");
    writeFile("src/dir/y.txt", "y");
    writeFile("dst/dir", "a file in the way");
    Answers = {dmmrRename};
    RenameTo = {pathOf("dst/dir2")};

    auto operation = Operation(okCopy, {pathOf("src/dir")}, pathOf("dst"));
    operation->Execute();

    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked.first().contains("A file with the same name already exists"));
    EXPECT_EQ(ContentOf(pathOf("dst/dir")), "a file in the way");
    EXPECT_EQ(ContentOf(pathOf("dst/dir2/sub/x.txt")), "x");
    EXPECT_EQ(ContentOf(pathOf("dst/dir2/y.txt")), "y");
}

// The file's link is made, while the folder's name is taken by a file at the destination. The
// reply is Yes and that file stays even so: here it lets the work go on and is no leave to
// overwrite.
TEST_F(TrdFileOperationsTest, LinksAreMadeInTheDestinationAndNeverReplaceAnItem)
{
    const QString file = writeFile("src/file.txt", "file");
    const QString folder = makeDir("src/folder");
    writeFile("dst/folder", "in the way");
    Answers = {dmmrYes};

    auto operation = Operation(okCreateShortcut, {file, folder}, pathOf("dst"));
    operation->Execute();

    // The link must lead to the source by its full path, so it works from the destination folder.
    EXPECT_EQ(QFile::symLinkTarget(pathOf("dst/file.txt")), file);
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked.first().contains(pathOf("dst/folder"))) << Asked.first().toStdString();
    EXPECT_EQ(ContentOf(pathOf("dst/folder")), "in the way");
}

// Checks the layout of the desktop trash on disk: the item itself under files, and beside it,
// under info, a record of where it came from and when it was deleted.
TEST_F(TrdFileOperationsTest, RecycledItemsGoToTheTrash)
{
    // Names of this test's own, as the trash outlives one test.
    const QString unique = QFileInfo(path()).fileName();
    const QString file = writeFile("bin/" + unique + ".txt", "r");
    const QString folder = makeDir("bin/" + unique + "-folder");
    auto operation = Operation(okRecycle, {file, folder});
    operation->Execute();

    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(" | ").toStdString();
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(Exists(folder));
    const QString trash = TestDataHome().path() + "/Trash";
    EXPECT_EQ(ContentOf(trash + "/files/" + unique + ".txt"), "r");
    const QByteArray info = ContentOf(trash + "/info/" + unique + ".txt.trashinfo");
    // The record stores the original path percent-encoded with the slashes left as they are, so
    // the expected value leaves "/" out of the encoding.
    EXPECT_TRUE(info.contains(QByteArray("Path=" + QUrl::toPercentEncoding(file, "/")))) << info.toStdString();
    EXPECT_TRUE(info.contains("DeletionDate="));
    EXPECT_TRUE(Exists(trash + "/files/" + unique + "-folder"));
}

// Deleting in the trash is for good, whether asked as a recycle or a
// deletion: the entry is not trashed again, and its record goes with it.
TEST_F(TrdFileOperationsTest, AnEntryOfTheTrashGoesForGoodWithItsRecord)
{
    const QString trash = TestDataHome().path() + "/Trash";
    // The first operation of a round only brings an entry into the trash; the second one, with the
    // kind under test, acts on that entry. The kind is part of the name, so the two rounds cannot
    // meet each other's entries.
    for (const TOperationKind kind : {okRecycle, okKill}) {
        const QString unique = QFileInfo(path()).fileName() + QString::number(int(kind));
        const QString file = writeFile("bin/" + unique + ".txt", "r");
        Operation(okRecycle, {file})->Execute();
        const QString entry = trash + "/files/" + unique + ".txt";
        ASSERT_TRUE(Exists(entry));

        Operation(kind, {entry})->Execute();
        EXPECT_TRUE(Asked.isEmpty()) << Asked.join(" | ").toStdString();
        EXPECT_FALSE(Exists(entry)) << int(kind);
        EXPECT_FALSE(Exists(trash + "/info/" + unique + ".txt.trashinfo")) << int(kind);
        // Any name that starts with this round's is searched for, hidden ones included, so an
        // entry trashed again under a changed name would be found too.
        const QStringList left = QDir(trash + "/files").entryList({unique + "*"}, QDir::AllEntries | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

// The desktop's copy service does copies, moves and deletions when chosen;
// its failure ends the operation as failed with the reason shown, and
// leaves what was in the way as it was.
TEST_F(TrdFileOperationsTest, SystemServiceDoesTheWorkAndReportsItsFailure)
{
    const QString copied = writeFile("src/copied.txt", "copied");
    const QString moved = writeFile("src/moved.txt", "moved");
    const QString deleted = writeFile("src/deleted.txt", "deleted");
    const QString clash = writeFile("src/clash.txt", "new");
    writeFile("dst/clash.txt", "old");
    const QString missing = pathOf("src/missing.txt");

    struct Case {
        TOperationKind Kind;
        QString Source;
        bool Fails;
    };
    const Case cases[] = {
        {okCopy, copied, false}, {okMove, moved, false},  {okKill, deleted, false},
        {okCopy, missing, true}, {okMove, clash, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Source.toStdString());
        Asked.clear();
        // Meant for the message that shows a failure. The rows that succeed ask nothing and leave
        // it unused.
        Answers = {dmmrOK};
        auto operation = Operation(c.Kind, {c.Source}, pathOf("dst"));
        operation->UseSystemForFileOperationsForVistaUp = true;
        operation->Execute();
        // Set even when the service failed: it says that the operation has ended, while
        // LastOperOnError() says how.
        EXPECT_TRUE(operation->EveryOpAreDone);
        EXPECT_EQ(operation->LastOperOnError(), c.Fails);
        EXPECT_EQ(Asked.size(), c.Fails ? 1 : 0);
        if (c.Fails && !Asked.isEmpty()) {
            EXPECT_TRUE(Asked.first().contains(QFileInfo(c.Source).fileName())) << Asked.first().toStdString();
        }
        Control = TFileOpControl::Create();
        SetUp();
    }
    EXPECT_EQ(ContentOf(copied), "copied");
    EXPECT_EQ(ContentOf(pathOf("dst/copied.txt")), "copied");
    EXPECT_FALSE(Exists(moved));
    EXPECT_EQ(ContentOf(pathOf("dst/moved.txt")), "moved");
    EXPECT_FALSE(Exists(deleted));
    // The refused move must leave both sides as they were, the source with its new text and the
    // target with its old one.
    EXPECT_EQ(ContentOf(clash), "new");
    EXPECT_EQ(ContentOf(pathOf("dst/clash.txt")), "old");
    EXPECT_FALSE(Exists(pathOf("dst/missing.txt")));
}

// The service makes no links: they are ours, as symbolic links.
TEST_F(TrdFileOperationsTest, LinksNeverGoToTheSystemService)
{
    const QString file = writeFile("src/file.txt", "file");
    auto operation = Operation(okCreateShortcut, {file}, pathOf("dst"));
    operation->UseSystemForFileOperationsForVistaUp = true;
    makeDir("dst");
    operation->Execute();

    EXPECT_FALSE(operation->LastOperOnError());
    EXPECT_EQ(QFile::symLinkTarget(pathOf("dst/file.txt")), file);
}

// A dropped selection is copied, moved and linked by our engine; deleting
// it is confirmed with the count of items first.
TEST_F(TrdFileOperationsTest, DroppedItemsGoThroughOurEngine)
{
    const QString a = writeFile("src/a.txt", "a");
    const QString b = writeFile("src/b.txt", "b");
    makeDir("dst");

    auto copy = Operation(okCopy, {a}, pathOf("dst"));
    copy->UseSystemClipboard = true;
    copy->Execute();
    EXPECT_EQ(ContentOf(pathOf("dst/a.txt")), "a");
    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(" | ").toStdString();

    // This test does not make the folder links beforehand. The questions of this run are not
    // checked and are cleared below, so one about the folder would be allowed, and a reply is
    // ready for it.
    auto link = Operation(okCreateShortcut, {b}, pathOf("links"));
    link->UseSystemClipboard = true;
    Answers = {dmmrOK};
    link->Execute();
    EXPECT_EQ(QFile::symLinkTarget(pathOf("links/b.txt")), b);

    // The list has to be empty before the deletion, so that the count after it speaks of the
    // deletion alone.
    Asked.clear();
    Answers = {dmmrCancel};
    auto keep = Operation(okKill, {a, b});
    keep->UseSystemClipboard = true;
    keep->Execute();
    ASSERT_EQ(Asked.size(), 1);
    // One question for the whole selection, naming its size. The cancel keeps both files and marks
    // the operation as failed.
    EXPECT_TRUE(Asked.first().contains("Deletion of 2 item(s)")) << Asked.first().toStdString();
    EXPECT_TRUE(keep->LastOperOnError());
    EXPECT_TRUE(Exists(a));
    EXPECT_TRUE(Exists(b));
}

// A volume of its own needs a mount namespace of its own: the test runs
// itself again under "unshare -m", where it mounts a small tmpfs whose own
// trash cannot be made (the name is taken by a file) while the home trash
// is on another device.
TEST_F(TrdFileOperationsTest, NoTrashOnTheVolumeAsksOnceBeforeDeletingForGood)
{
    // Done is seen by the outer process once the inner run has taken place, so nothing is left for
    // it to do. Inside is the inner run, which goes on to mount the volume; NotAllowed means that
    // no namespace could be had.
    switch (RunInOwnMountNamespace()) {
    case TMountRun::Done:
        return;
    case TMountRun::NotAllowed:
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    case TMountRun::Inside:
        break;
    }
    const QString volume = makeDir("volume");
    const TSmallFileSystem mounted(volume, "size=1m");
    if (!mounted.Mounted())
        GTEST_SKIP();
    // This is the name a volume's trash for one user has on Linux desktops. A plain file of that
    // name means the folder cannot be made.
    const QString blocker = volume + "/.Trash-" + QString::number(::getuid());
    struct Case {
        TDlgMessModalResult Answer;
        bool Deleted;
    };
    // The order matters: the cancelled round leaves both files in place, and the confirmed one
    // then removes them. Each round needs a new Control, so the second does not run on the one
    // that was cancelled.
    for (const Case &c : {Case{dmmrCancel, false}, Case{dmmrOK, true}}) {
        SCOPED_TRACE(int(c.Answer));
        writeFile("volume/.Trash-" + QString::number(::getuid()), "");
        writeFile("volume/a.txt", "a");
        writeFile("volume/b.txt", "b");
        Asked.clear();
        Answers = {c.Answer};
        Control = TFileOpControl::Create();
        SetUp();
        auto operation = Operation(okRecycle, {volume + "/a.txt", volume + "/b.txt"});
        operation->Execute();

        // Two files on the same volume share a single question, which names the volume and not the
        // files.
        ASSERT_EQ(Asked.size(), 1) << Asked.join(" | ").toStdString();
        EXPECT_TRUE(Asked.first().contains("The items in the volume '" + volume + "' cannot be recycled"))
            << Asked.first().toStdString();
        EXPECT_EQ(Exists(volume + "/a.txt"), !c.Deleted);
        EXPECT_EQ(Exists(volume + "/b.txt"), !c.Deleted);
        EXPECT_EQ(operation->LastOperOnError(), !c.Deleted);
        // The file that blocks the trash must not be cleared away to make room for one.
        EXPECT_TRUE(Exists(blocker));
    }
    // The items may not be moved to the home trash on the other device instead; confirmed, they
    // are gone for good.
    EXPECT_FALSE(Exists(TestDataHome().path() + "/Trash/files/a.txt"));
}

// A folder the copy made holds only its own items, so their names are not
// looked up first; a file that appears there meanwhile is still never
// replaced: the copy reports it and leaves it as it was.
TEST_F(TrdFileOperationsTest, FileThatAppearsInAMadeFolderIsNeverReplaced)
{
    // Large enough to have content to copy when the callback runs; the same callback then puts
    // another file under the name this copy is meant to get.
    writeFile("src/tree/a.txt", Pattern(300000));
    writeFile("src/tree/b.txt", "b");
    const QString intruder = pathOf("dst/tree/a.txt");
    Answers = {dmmrYes};
    auto operation = Operation(okCopy, {pathOf("src/tree")}, pathOf("dst"));
    // Runs while a.txt is being copied, before the copy has its final name. The check for the
    // intruder makes it once only, with the content "b", so it can be told from the 300000 bytes
    // of the real source.
    operation->OnBlockCopied = [&](const QString &Source, qint64) {
        if (Source.endsWith("a.txt") && !Exists(intruder))
            QFile::copy(pathOf("src/tree/b.txt"), intruder);
    };
    makeDir("dst");
    operation->Execute();

    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked.first().contains(intruder)) << Asked.first().toStdString();
    // The late file won the name, and the copy of a.txt was dropped without leaving a temporary
    // file, as the exact list of entries shows.
    EXPECT_EQ(ContentOf(intruder), "b");
    EXPECT_EQ(ContentOf(pathOf("dst/tree/b.txt")), "b");
    EXPECT_EQ(EntriesOf(pathOf("dst/tree")), (QStringList{"a.txt", "b.txt"}));
}

// A source named relative to the current folder is found there; a folder
// without write permission gets its contents (for a user other than root
// too) and its own mode at the end.
TEST_F(TrdFileOperationsTest, RelativeSourceAndReadOnlyFolderAreCopied)
{
    writeFile("src/ro/a.txt", "alpha");
    ASSERT_EQ(::chmod(QFile::encodeName(pathOf("src/ro")).constData(), 0555), 0);
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process. It is changed before the operation is made,
    // so that "ro" is found in src, and put back right after the run, since later tests and the
    // clean-up of the temporary folder share it.
    ASSERT_TRUE(QDir::setCurrent(pathOf("src")));
    auto operation = Operation(okCopy, {"ro"}, makeDir("dst"));
    operation->Execute();
    QDir::setCurrent(before);

    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(" | ").toStdString();
    EXPECT_FALSE(operation->LastOperOnError());
    EXPECT_EQ(ContentOf(pathOf("dst/ro/a.txt")), "alpha");
    // Created with 0555 from the start, the folder would refuse new entries for anyone but root.
    // The final mode can therefore be set only after a.txt is in it.
    EXPECT_EQ(LStatOf(pathOf("dst/ro")).st_mode & 07777, 0555u);
    // Entries of a folder without write permission cannot be deleted by an ordinary user, so both
    // folders are opened again for the clean-up.
    for (const char *folder : {"src/ro", "dst/ro"})
        ::chmod(QFile::encodeName(pathOf(folder)).constData(), 0755);
}

// ---- many files: the work shared with a few threads ------------------------

namespace {

// Every entry below Folder, links not followed, with what it holds: a
// file's content, a link's target, "<folder>" for a folder.
QMap<QByteArray, QByteArray> TreeOf(const QString &Folder)
{
    // Keyed by the path below Folder with a leading slash, such as "/tree/d0/f30". The map is
    // sorted, so two trees compare alike whatever order readdir() gives.
    QMap<QByteArray, QByteArray> tree;
    const QByteArray root = QFile::encodeName(Folder);
    // Folders still to be read, starting with the root as the empty path. They are taken from the
    // front and added at the back, so the walk needs no recursion, however deep the tree.
    QList<QByteArray> folders = {""};
    while (!folders.isEmpty()) {
        const QByteArray relative = folders.takeFirst();
        DIR *dir = ::opendir(QByteArray(root + relative).constData());
        // A folder that cannot be opened adds nothing of its own, but its "<folder>" entry was
        // already made when its parent was read.
        if (!dir)
            continue;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray path = relative + '/' + name;
            const QByteArray full = root + path;
            // lstat() looks at the link and not at what it points to, so a link to a folder is
            // recorded as a link and not walked, and a link loop cannot trap the walk.
            struct stat st;
            ::lstat(full.constData(), &st);
            if (S_ISDIR(st.st_mode)) {
                tree.insert(path, "<folder>");
                folders << path;
            } else if (S_ISLNK(st.st_mode)) {
                QByteArray target(4096, '\0');
                // readlink() adds no closing zero byte and returns the length, to which the buffer
                // is cut. It returns -1 on failure, which is raised to 0 and gives an empty
                // target.
                target.truncate(std::max<ssize_t>(0, ::readlink(full.constData(), target.data(), target.size())));
                tree.insert(path, "-> " + target);
            } else {
                // By its bytes: a name that is no UTF-8 has no QString.
                const int fd = ::open(full.constData(), O_RDONLY | O_CLOEXEC);
                QFile file;
                // With AutoCloseHandle the QFile takes over the descriptor and closes it. A file
                // that may not be read is recorded as "<unreadable>", which keeps its name in the
                // comparison.
                const bool read = fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
                tree.insert(path, read ? file.readAll() : QByteArray("<unreadable>"));
            }
        }
        ::closedir(dir);
    }
    return tree;
}

// Trees of many files, where a copy or deletion shares its work with a few
// threads; the same work on the operation's thread alone (FileThreads 0) is
// the reference.
class ManyFilesTest : public TrdFileOperationsTest {
protected:
    // Folders d0, d1, ... of Files files f00, f01, ..., each of its own
    // content.
    void WriteManyFiles(const QString &Root, int Folders, int Files)
    {
        // The number in front makes each content unique: d1/f05 starts with 1005 and goes on with
        // 185 bytes of pattern. Lengths grow with f, so a mix-up between files shows in length and
        // content. The two-digit names keep the name order equal to the number order.
        for (int d = 0; d < Folders; ++d)
            for (int f = 0; f < Files; ++f)
                writeFile(QString("%1/d%2/f%3").arg(Root).arg(d).arg(f, 2, 10, QChar('0')),
                          QByteArray::number(d * 1000 + f) + Pattern(f * 37));
    }

    // Target is stored in the link just as given, relative or absolute; only the place of the link
    // is taken from the test's folder.
    void Link(const QByteArray &Target, const QString &Link)
    {
        ASSERT_EQ(::symlink(Target.constData(), QFile::encodeName(pathOf(Link)).constData()), 0) << Link.toStdString();
    }

    static bool SetFixedTime(const QString &Path)
    {
        // Both times are fixed, and on a link itself and not on its target.
        const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
        return ::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }

    // What a run showed and left, with the run's own folder named "ROOT".
    struct TRun {
        // The texts contain full paths and the runs use different folders, so the paths have to be
        // made neutral before two runs can be compared.
        QStringList Asked;
        QList<TOperationStatus> Statuses;
        QMap<QByteArray, QByteArray> Left;
        qint64 VolDone = 0;
        qint64 NbDoneFiles = 0;
        bool Error = false;
    };

    // Carries out one operation and gathers what ExpectSameRuns() compares. Root is the run's own
    // folder, replaced in the questions; Left is the folder whose tree is recorded. Answers must
    // be set by the caller beforehand, as only Asked is cleared here.
    TRun Run(TtrdFileOperations &Operation, const QString &Root, const QString &Left)
    {
        TFileOpProgressState last;
        // Only the latest report is kept, which after the run holds the final totals.
        Control->SetProgressHandler([&](const TFileOpProgressState &State) { last = State; });
        Asked.clear();
        Operation.Execute();
        // Reports may still be waiting for this thread, so pending events are handled while the
        // handler is in place. The handler is then removed, because it refers to a local variable
        // that ends with this function.
        QCoreApplication::processEvents();
        Control->SetProgressHandler({});
        TRun run;
        for (const QString &question : std::as_const(Asked))
            run.Asked << QString(question).replace(pathOf(Root), "ROOT");
        for (const TOperationItem &item : std::as_const(Operation.arrFileList))
            run.Statuses << item.OperationStatus;
        run.Left = TreeOf(pathOf(Left));
        run.VolDone = last.VolDone;
        run.NbDoneFiles = last.NbDoneFiles;
        run.Error = Operation.LastOperOnError();
        return run;
    }

    static void ExpectSameRuns(const TRun &One, const TRun &Several)
    {
        EXPECT_EQ(Several.Asked.join(u'|').toStdString(), One.Asked.join(u'|').toStdString());
        EXPECT_EQ(Several.Statuses, One.Statuses);
        // Names are compared before contents, so a missing or extra entry is shown by name. The
        // contents themselves are only reported as different, since printing two whole trees would
        // help nobody.
        EXPECT_EQ(Several.Left.keys(), One.Left.keys());
        EXPECT_TRUE(Several.Left == One.Left) << "contents differ";
        EXPECT_EQ(Several.VolDone, One.VolDone);
        EXPECT_EQ(Several.NbDoneFiles, One.NbDoneFiles);
        EXPECT_EQ(Several.Error, One.Error);
    }
};

// Collisions, an unreadable source (for anyone but root) and a target that
// appears meanwhile are asked about in item order with the same texts and
// end alike; links, a name that is no UTF-8 and every byte come through.
TEST_F(ManyFilesTest, CopyOnSeveralThreadsAsksAndEndsAsOnOne)
{
    const QByteArray oddName = "caf\xe9";
    QList<TRun> runs;
    // The round without extra threads comes first and becomes runs[0], the reference for runs[1].
    // Each round builds the same 120 files in its own folder.
    for (const int threads : {0, 4}) {
        SCOPED_TRACE(threads);
        const QString root = QString("threads%1").arg(threads);
        WriteManyFiles(root + "/src/tree", 3, 40);
        writeFile(root + "/outside/kept.txt", "outside");
        Link("../../../outside", root + "/src/tree/d0/link-out");
        Link("f01", root + "/src/tree/d0/link-in");
        const QByteArray odd = QFile::encodeName(pathOf(root + "/src/tree/d1/")) + oddName;
        const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY, 0640);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "odd", 3), 3);
        ::close(fd);
        // Mode 0 stops a normal user from reading the file, but not root. The fifth question
        // therefore depends on who runs the test, and the number of questions is checked below as
        // at least four.
        ASSERT_EQ(::chmod(QFile::encodeName(pathOf(root + "/src/tree/d2/f10")).constData(), 0), 0);
        writeFile(root + "/dst/tree/d1/f05", "old five");
        writeFile(root + "/dst/tree/d1/f20", "old twenty");
        const QString intruder = pathOf(root + "/dst/tree/d0/f30");
        // The callback may run on several threads at once; exchange() lets exactly one of them
        // plant the intruder and swap the source for a pipe.
        std::atomic<bool> intruded = false;

        auto operation = Operation(okCopy, {pathOf(root + "/src/tree")}, pathOf(root + "/dst"));
        operation->FileThreads = threads;
        // Meanwhile a file appears where f30 goes, and a pipe, which would
        // block a reader, takes the place of the source f35.
        const QByteArray pipe = QFile::encodeName(pathOf(root + "/src/tree/d0/f35"));
        operation->OnBlockCopied = [&](const QString &Source, qint64) {
            if (Source.endsWith("/d0/f00") && !intruded.exchange(true)) {
                writeFile(root + "/dst/tree/d0/f30", "intruder");
                ::unlink(pipe.constData());
                ::mkfifo(pipe.constData(), 0644);
            }
        };
        // Continue without the intruded file, skip the pipe, overwrite f05,
        // keep f20, skip the unreadable one.
        Answers = {dmmrYes, dmmrIgnore, dmmrYes, dmmrNo, dmmrIgnore};
        // The questions name the files' dates: both trees get the same ones,
        // whenever each was written.
        for (const char *file : {"/src/tree/d1/f05", "/src/tree/d1/f20", "/dst/tree/d1/f05", "/dst/tree/d1/f20"})
            ASSERT_TRUE(SetFixedTime(pathOf(root + file))) << file;
        // The recorded tree starts at dst, so its keys read "/tree/..." in both rounds, without
        // the name of the round.
        runs << Run(*operation, root, root + "/dst");
        ::unlink(odd.constData());
        ::unlink(QByteArray(QFile::encodeName(pathOf(root + "/dst/tree/d1/")) + oddName).constData());
    }
    ExpectSameRuns(runs[0], runs[1]);
    const TRun &several = runs[1];
    EXPECT_GE(several.Asked.size(), 4);
    // f30 comes before f35 in item order, so their questions have to come in that order too,
    // whichever thread found its trouble first.
    EXPECT_TRUE(several.Asked.value(0).contains("ROOT/dst/tree/d0/f30")) << several.Asked.value(0).toStdString();
    EXPECT_TRUE(several.Asked.value(1).contains("ROOT/src/tree/d0/f35")) << several.Asked.value(1).toStdString();
    EXPECT_FALSE(several.Left.contains("/tree/d0/f35"));
    EXPECT_EQ(several.Left.value("/tree/d0/f30"), "intruder");
    // d1/f05 was to be overwritten: 1005 is 1 times 1000 plus 5, followed by 5 times 37 bytes. Its
    // neighbour f20 was refused and keeps the old text.
    EXPECT_EQ(several.Left.value("/tree/d1/f05"), QByteArray::number(1005) + Pattern(5 * 37));
    EXPECT_EQ(several.Left.value("/tree/d1/f20"), "old twenty");
    // A file next to the intruded one, to show that trouble with one item does not harm what is
    // copied around it.
    EXPECT_EQ(several.Left.value("/tree/d0/f31"), QByteArray::number(31) + Pattern(31 * 37));
    EXPECT_EQ(several.Left.value("/tree/d0/link-out"), "-> ../../../outside");
    EXPECT_EQ(several.Left.value("/tree/d0/link-in"), "-> f01");
    EXPECT_EQ(several.Left.value("/tree/d1/" + oddName), "odd");
    for (const QByteArray &path : several.Left.keys())
        EXPECT_FALSE(path.contains(".qmcopy-")) << path.toStdString();
}

// Cancelled in the middle, each file is either whole under its name or not
// there: no temporary or partial file stays, and the statuses say which.
TEST_F(ManyFilesTest, CancelInTheMiddleOfACopyOfManyFilesLeavesOnlyWholeFiles)
{
    // Four folders of 60 files make 240, the number used below to show that the copy did not run
    // to its end.
    WriteManyFiles("src/tree", 4, 60);
    const QMap<QByteArray, QByteArray> source = TreeOf(pathOf("src"));
    auto operation = Operation(okCopy, {pathOf("src/tree")}, makeDir("dst"));
    std::atomic<int> copied = 0;
    operation->OnBlockCopied = [&](const QString &, qint64) {
        // Calls can come from several threads. The counter is atomic, so exactly one call sees 100
        // and the cancel is requested once, after a good part of the work and well before its end.
        if (++copied == 100)
            Control->RequestCancel();
    };
    operation->start();
    ASSERT_TRUE(WaitUntil([&] { return operation->isFinished(); }));

    EXPECT_TRUE(operation->LastOperOnError());
    const QMap<QByteArray, QByteArray> copy = TreeOf(pathOf("dst"));
    qsizetype files = 0;
    for (auto it = copy.cbegin(); it != copy.cend(); ++it) {
        // The key has to exist in the source with the same content. For a temporary name, value()
        // gives an empty array, so a leftover file with content fails here, just as a cut-off copy
        // does.
        EXPECT_EQ(it.value(), source.value(it.key())) << it.key().toStdString();
        files += it.value() != "<folder>";
    }
    EXPECT_GT(files, 0);
    EXPECT_LT(files, 240);
    // Checked in both directions: an item marked done must exist at its destination, and one that
    // is not done must be absent.
    for (const TOperationItem &item : std::as_const(operation->arrFileList))
        EXPECT_EQ(item.OperationStatus == osDone, Exists(item.DstItem)) << item.DstItem.toStdString();
}

// A deep tree with links to a folder and a file outside it: the outside
// stays whole, the questions (a read-only and a hidden file, both kept) come
// as on one thread, and what is kept keeps the folders above it.
TEST_F(ManyFilesTest, DeletingADeepTreeLeavesTheOutsideAndAsksAsOnOneThread)
{
    QList<TRun> runs;
    for (const int threads : {0, 4}) {
        SCOPED_TRACE(threads);
        const QString root = QString("threads%1").arg(threads);
        writeFile(root + "/outside/keep.txt", "keep");
        writeFile(root + "/outside/sub/deep.txt", "deep");
        QString level = root + "/tree";
        // Builds tree, then l1 inside it, and so on down to l11: twelve folders, each with eight
        // files and two links. The links have absolute targets, so they lead to this round's
        // outside folder from any depth.
        for (int depth = 0; depth < 12; ++depth) {
            for (int f = 0; f < 8; ++f)
                writeFile(QString("%1/f%2").arg(level).arg(f), QByteArray::number(depth * 10 + f));
            Link(pathOf(root + "/outside").toUtf8(), level + "/to-folder");
            Link(pathOf(root + "/outside/keep.txt").toUtf8(), level + "/to-file");
            level += QString("/l%1").arg(depth + 1);
        }
        const QString readOnly = writeFile(root + "/tree/l1/l2/l3/l4/l5/l6/ro.txt", "ro");
        ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
        writeFile(root + "/tree/l1/l2/l3/l4/l5/l6/l7/l8/l9/.hidden", "hidden");
        // Taken before the deletion, so that the folder behind the links can be compared with
        // itself afterwards.
        const QMap<QByteArray, QByteArray> outside = TreeOf(pathOf(root + "/outside"));

        auto operation = Operation(okKill, {pathOf(root + "/tree")});
        operation->FileThreads = threads;
        // Not empty: go on; the read-only and the hidden file: keep.
        Answers = {dmmrYes, dmmrNo, dmmrNo};
        // Here the record covers the round's whole folder, with outside beside what is left of
        // tree, so its keys start with "/outside" or "/tree".
        runs << Run(*operation, root, root);
        EXPECT_TRUE(TreeOf(pathOf(root + "/outside")) == outside);
    }
    ExpectSameRuns(runs[0], runs[1]);
    const TRun &several = runs[1];
    // One question for the folder that is not empty, one for the read-only file and one for the
    // hidden one. The many plain files and links cause none.
    EXPECT_EQ(several.Asked.size(), 3);
    EXPECT_EQ(several.Left.value("/tree/l1/l2/l3/l4/l5/l6/ro.txt"), "ro");
    EXPECT_EQ(several.Left.value("/tree/l1/l2/l3/l4/l5/l6/l7/l8/l9/.hidden"), "hidden");
    // .hidden lies in l9, so l1 to l9 must stay as the way to it. l10 lies below and holds nothing
    // that was kept, so it has to go, even though its parent stays.
    EXPECT_FALSE(several.Left.contains("/tree/l1/l2/l3/l4/l5/l6/l7/l8/l9/l10"));
    // Beyond the outside folder, the two kept files and folders, nothing may remain; a forgotten
    // plain file or link would fail here.
    for (const QByteArray &path : several.Left.keys())
        EXPECT_TRUE(path.startsWith("/outside") || path.endsWith("/ro.txt") || path.endsWith("/.hidden") ||
                    several.Left.value(path) == "<folder>")
            << path.toStdString();
}

} // namespace
