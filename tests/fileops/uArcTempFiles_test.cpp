/*
 * Exercises the temporary files that extraction and archive changes write to before the result
 * takes its final name. With SetUnnamedArcTempFiles the tests go through both kinds, files without
 * a name in the folder and hidden named ones, and check writing, committing and dropping. Named
 * files can outlive a killed process, so further tests plant or produce such leftovers and check
 * that the next operation in the folder clears them. The last test runs this same program again as
 * a child process and kills it in the middle of an extraction.
 */
#include "fileops/uArcTempFiles.h"

#include "ArchiveFixtures.h"
#include "ExtractionWorker.h"
#include "fileops/uArchiveChanges.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace fileops;
using fixtures::RunTool;
using fixtures::TreeOf;

namespace {

// The id of a process that has ended: nothing runs under it any more.
qint64 PidOfAnEndedProcess()
{
    QProcess done;
    done.start(QStringLiteral("true"), {});
    done.waitForFinished();
    // QProcess reports 0 when no process is running, and 0 is no use as a writer's id. The
    // fallback, 1073741808, lies above the highest id Linux hands out (4194304), so no process can
    // have it.
    return done.processId() != 0 ? done.processId() : 0x3FFFFFF0;
}

class ArcTempFilesTest : public TempDirTest {
protected:
    // The setting outlives the test that changes it. Restoring it here also covers a test that an
    // ASSERT ended early.
    void TearDown() override { SetUnnamedArcTempFiles(true); }
};

// Whatever holds the name before (nothing, a link, an older file), the
// committed file takes it whole, with its mode, and nothing else stays.
TEST_F(ArcTempFilesTest, AFileAppearsOnlyWhenCommittedAndReplacesWhatIsThere)
{
    enum class TBefore { Nothing, Link, File };
    for (const bool unnamed : {true, false}) {
        for (const TBefore before : {TBefore::Nothing, TBefore::Link, TBefore::File}) {
            SCOPED_TRACE(testing::Message() << "unnamed " << unnamed << ", before " << int(before));
            SetUnnamedArcTempFiles(unnamed);
            // Each of the six combinations gets its own folder, such as "unnamed-0", so the
            // listings below see only the files of one round.
            const QString folder =
                makeDir(QStringLiteral("%1-%2").arg(unnamed ? "unnamed" : "named").arg(int(before)));
            const QString target = folder + QStringLiteral("/target");
            writeFile(QStringLiteral("elsewhere.txt"), QByteArray("keep"));
            if (before == TBefore::Link)
                ASSERT_TRUE(QFile::link(pathOf("elsewhere.txt"), target));
            // writeFile takes a path relative to the temporary folder, so that folder and the
            // slash after it are cut off the target.
            if (before == TBefore::File)
                writeFile(target.mid(path().size() + 1), QByteArray("older"));
            const qsizetype namesBefore = before == TBefore::Nothing ? 0 : 1;
            {
                // The inner block ends the object's life before the checks below, so they also
                // cover what its destructor does after a commit.
                TArcTempFile temp(folder, QStringLiteral(".qm-extract-"), 0640);
                ASSERT_TRUE(temp.IsOpen());
                EXPECT_EQ(temp.IsUnnamed(), unnamed);
                ASSERT_EQ(::write(temp.Handle(), "new", 3), 3);
                // A named temporary file shows up as one extra entry, an unnamed one as none, and
                // the target has not changed the count yet.
                EXPECT_EQ(TreeOf(folder).size(), namesBefore + (unnamed ? 0 : 1));
                // ReadablePath has to lead to the data even when the file has no name in the
                // folder.
                QFile readBack(temp.ReadablePath());
                ASSERT_TRUE(readBack.open(QIODevice::ReadOnly));
                EXPECT_EQ(readBack.readAll(), QByteArray("new"));
                ASSERT_TRUE(temp.CommitAs(target));
            }
            EXPECT_EQ(TreeOf(folder), QStringList{QStringLiteral("target")});
            EXPECT_FALSE(QFileInfo(target).isSymLink());
            EXPECT_EQ(fixtures::RawTreeOf(folder)["target"], QByteArray("new"));
            struct stat status {};
            // lstat looks at the entry itself; stat would follow a link left in place and report
            // the mode of elsewhere.txt. The mask drops the file type and keeps the permission
            // bits.
            ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, mode_t(0640));
            // If the commit had written through the link instead of replacing it, this file would
            // now hold "new".
            EXPECT_EQ(fixtures::RawTreeOf(path())["elsewhere.txt"], QByteArray("keep"));
            // Dropped without a commit: nothing stays.
            { TArcTempFile dropped(folder, QStringLiteral(".qm-archive-"), 0600); }
            EXPECT_EQ(TreeOf(folder), QStringList{QStringLiteral("target")});
            QFile::remove(pathOf("elsewhere.txt"));
        }
    }
}

// A block of any size lands whole, split into pieces or not, named or
// unnamed; a write the system refuses (a file size limit, as a full disk)
// says why.
TEST_F(ArcTempFilesTest, WriteAppendsWholeBlocksOrSaysWhyNot)
{
    constexpr qsizetype piece = TArcTempFile::WritePiece;
    // 3 * piece + 5 takes three full pieces and a rest of 5 bytes. Under the limit of two pieces
    // the third no longer fits, so the failure comes after part of the block has been written.
    const struct {
        qsizetype Size;
        rlim_t Limit;
        bool Written;
    } cases[] = {
        {0, RLIM_INFINITY, true},
        {1, RLIM_INFINITY, true},
        {piece, RLIM_INFINITY, true},
        {3 * piece + 5, RLIM_INFINITY, true},
        {3 * piece + 5, rlim_t(2 * piece), false},
    };
    for (const bool unnamed : {true, false}) {
        for (const auto &test : cases) {
            SCOPED_TRACE(testing::Message() << "unnamed " << unnamed << ", size " << test.Size << ", limit "
                                            << test.Limit);
            SetUnnamedArcTempFiles(unnamed);
            const QByteArray data = fixtures::NoisyBytes(int(test.Size), quint32(test.Size));
            TArcTempFile temp(path(), QStringLiteral(".qm-extract-"), 0600);
            ASSERT_TRUE(temp.IsOpen());
            bool written = false;
            {
                // The block keeps the limit to the two writes, so nothing after them runs under
                // it.
                const FileSizeLimit limit(test.Limit);
                // The second write shows that the next block goes on where the last one ended,
                // even after an empty one. When the first fails it is not tried, so Error() still
                // tells why the first failed.
                written = temp.Write(data.constData(), data.size()) && temp.Write("end", 3);
            }
            EXPECT_EQ(written, test.Written);
            QFile readBack(temp.ReadablePath());
            ASSERT_TRUE(readBack.open(QIODevice::ReadOnly));
            if (test.Written)
                EXPECT_EQ(readBack.readAll(), data + "end");
            else
                EXPECT_EQ(temp.Error(), EFBIG);
        }
    }
}

// Only our hidden names, only regular files, only of writers that no
// longer run.
TEST_F(ArcTempFilesTest, LeftoversOfEndedWritersAreRemovedAndNothingElse)
{
    const QString dead = QString::number(PidOfAnEndedProcess());
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList removed = {
        QStringLiteral(".qm-extract-%1-abc.part").arg(dead),
        QStringLiteral(".qm-archive-%1-def.part").arg(dead),
    };
    // Each name misses one condition: a writer that still runs (this process, then process 1,
    // which the test may have no right to signal), another ending, an id that is not a number, or
    // another prefix.
    const QStringList kept = {
        QStringLiteral(".qm-extract-%1-abc.part").arg(self),
        QStringLiteral(".qm-extract-1-abc.part"),
        QStringLiteral(".qm-extract-%1-abc.txt").arg(dead),
        QStringLiteral(".qm-extract-x%1-abc.part").arg(dead),
        QStringLiteral("QM%1").arg(dead),
        QStringLiteral("notes.part"),
    };
    for (const QString &name : removed + kept)
        writeFile(QStringLiteral("f/") + name, QByteArray("x"));
    // The link and the folder below carry names that would qualify, with the id of an ended
    // process, so only their kind can save them.
    const QString link = QStringLiteral(".qm-extract-%1-lnk.part").arg(dead);
    ASSERT_TRUE(QFile::link(pathOf("f/notes.part"), pathOf(QStringLiteral("f/") + link)));
    const QString folder = QStringLiteral(".qm-extract-%1-dir.part").arg(dead);
    makeDir(QStringLiteral("f/") + folder);

    RemoveLeftoversOfDeadWriters(pathOf("f"));
    // TreeOf marks a folder with a trailing slash and lists in sorted order, so the expected list
    // is brought into the same form.
    QStringList expected = kept + QStringList{link, folder + u'/'};
    expected.sort();
    EXPECT_EQ(TreeOf(pathOf("f")), expected);
}

// The next change of an archive clears what a killed change left beside it.
TEST_F(ArcTempFilesTest, AnArchiveChangeClearsLeftoversBesideTheArchive)
{
    // With two files packed, the archive still holds b.txt after a.txt is deleted.
    writeFile(QStringLiteral("tree/a.txt"), QByteArray("a"));
    writeFile(QStringLiteral("tree/b.txt"), QByteArray("b"));
    ASSERT_TRUE(RunTool(pathOf("tree"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("arc/t.7z"), "a.txt", "b.txt"}));
    const QString leftover = QStringLiteral(".qm-archive-%1-abc.part").arg(PidOfAnEndedProcess());
    writeFile(QStringLiteral("arc/") + leftover, QByteArray("half an archive"));
    const TArchiveChangeResult result = DeleteFromArchive(pathOf("arc/t.7z"), {QStringLiteral("a.txt")});
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    // One remaining name shows both that the planted leftover is gone and that the change left no
    // temporary file of its own.
    EXPECT_EQ(TreeOf(pathOf("arc")), QStringList{QStringLiteral("t.7z")});
}

// The child side of the kill test: extracts, pauses with its file half
// written, says so and waits to be killed.
TEST(ArcTempFilesChild, ExtractUntilKilled)
{
    const QString archive = qEnvironmentVariable("QM_KILLED_EXTRACTION_ARCHIVE");
    // In an ordinary run the variable is not set and the test skips itself; only the parent test
    // below sets it.
    if (archive.isEmpty())
        GTEST_SKIP() << "run by ExtractionKilledMidwayLeavesNothingBehind";
    const QString dest = qEnvironmentVariable("QM_KILLED_EXTRACTION_DEST");
    SetUnnamedArcTempFiles(qEnvironmentVariableIsEmpty("QM_KILLED_EXTRACTION_NAMED"));
    fixtures::ExtractOnWorker(
        archive, dest,
        [](TTrdNonFS &Worker) {
            NonFSProgressWindow(Worker)->ShowDesktopAlert = false;
            // The pause holds the extraction while its file is unfinished, so the kill cannot come
            // after the commit.
            NonFSProgressWindow(Worker)->Control()->SetPaused(true);
        },
        [&](TTrdNonFS &) {
            if (WaitUntil([&] { return fixtures::WritesInto(dest); }))
                std::fputs("writing\n", stdout);
            // Output to a pipe is held in a buffer, and without the flush the parent would not see
            // the line while the child waits.
            std::fflush(stdout);
            // The condition is never true, which keeps the child waiting, with its file still
            // open, until the parent kills it.
            WaitUntil([] { return false; });
        });
}

TEST_F(ArcTempFilesTest, ExtractionKilledMidwayLeavesNothingBehind)
{
    // 8 MiB of noise, stored by -mx0 without compression, give an extraction long enough to be
    // caught while it writes.
    writeFile(QStringLiteral("src/big.bin"), fixtures::NoisyBytes(8 << 20, 11));
    writeFile(QStringLiteral("src/small.txt"), QByteArray("small"));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx0"), pathOf("big.7z"),
                         "big.bin"}));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("small.7z"), "small.txt"}));
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        const QString dest = makeDir(named ? QStringLiteral("named") : QStringLiteral("unnamed"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QM_KILLED_EXTRACTION_ARCHIVE"), pathOf("big.7z"));
        environment.insert(QStringLiteral("QM_KILLED_EXTRACTION_DEST"), dest);
        // The child only checks whether this variable is empty, so leaving it out selects unnamed
        // files.
        if (named)
            environment.insert(QStringLiteral("QM_KILLED_EXTRACTION_NAMED"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // The filter limits the child to the one test that waits to be killed; without it the
        // child would run this test too and start children of its own.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ArcTempFilesChild.ExtractUntilKilled")});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray said;
        // The test framework prints to the same output, so the text is collected until the line
        // turns up. The loop also stops when the child ends or stays silent for 60 seconds, and
        // the assertion below then fails.
        while (!said.contains("writing\n") && child.state() == QProcess::Running && child.waitForReadyRead(60000))
            said += child.readAllStandardOutput();
        ASSERT_TRUE(said.contains("writing\n")) << said.toStdString();
        // Taken before the kill, because QProcess no longer gives the id once the child has ended,
        // and the name check below needs it.
        const qint64 childPid = child.processId();
        ::kill(pid_t(childPid), SIGKILL);
        // Waiting also collects the ended child. Until then its id would still exist in the system
        // and its leftover could pass for that of a running writer.
        ASSERT_TRUE(child.waitForFinished(60000));
        if (!named) {
            // An unnamed file has no entry in the folder, so the system frees it when the killed
            // process's handle closes.
            EXPECT_TRUE(TreeOf(dest).isEmpty()) << TreeOf(dest).join(u' ').toStdString();
            continue;
        }
        // Where files must have names, the next extraction there clears them.
        ASSERT_EQ(TreeOf(dest).size(), 1);
        EXPECT_TRUE(TreeOf(dest)[0].startsWith(QStringLiteral(".qm-extract-%1-").arg(childPid)))
            << TreeOf(dest)[0].toStdString();
        // The small archive goes to the same folder, so the listing afterwards must show its file
        // alone, without the leftover of the killed child.
        const auto outcome = fixtures::ExtractOnWorker(pathOf("small.7z"), dest);
        ASSERT_TRUE(outcome.Ended);
        EXPECT_FALSE(outcome.LastOperOnError);
        EXPECT_EQ(TreeOf(dest), QStringList{QStringLiteral("small.txt")});
    }
}

} // namespace
