// The copy engine where data is at stake: an item onto or into itself, a
// full file system, a source that grows while it is copied or moved, a
// folder swapped for a link during a copy, and a copy killed half-way.

#include "EngineTestFixture.h"

#include "fileops/trdFileOperations.h"

#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fileops;
using namespace enginetest;

namespace {

class DataSafetyTest : public TrdFileOperationsTest {};

QByteArray Raw(const QString &Path)
{
    return QFile::encodeName(Path);
}

} // namespace

// Every shape of a copy or move onto itself, or of a folder into itself or
// below itself, is refused with the item named, before anything changes:
// the same folder, the folder itself, a child of it (made or not yet), and
// the same folders reached through a link; caller-given pairs too.
TEST_F(DataSafetyTest, AnItemOntoOrIntoItselfIsRefusedBeforeAnythingIsTouched)
{
    writeFile("top/folder/file.txt", "inside");
    makeDir("top/folder/empty");
    makeDir("top/folder/sub");
    writeFile("top/single.txt", "single");
    ASSERT_EQ(::symlink(Raw(pathOf("top/folder")).constData(), Raw(pathOf("alias-of-folder")).constData()), 0);
    ASSERT_EQ(::symlink(Raw(pathOf("top")).constData(), Raw(pathOf("alias-of-top")).constData()), 0);
    makeDir("hard");
    ASSERT_EQ(::link(Raw(pathOf("top/single.txt")).constData(), Raw(pathOf("hard/single.txt")).constData()), 0);
    struct TCase {
        const char *Name;
        QString Source;
        QString Destination;
        bool IntoItself;
    };
    const QList<TCase> cases = {
        {"a file into its own folder", pathOf("top/single.txt"), pathOf("top"), false},
        {"a folder into its own parent", pathOf("top/folder"), pathOf("top"), false},
        {"a folder into itself", pathOf("top/folder"), pathOf("top/folder"), true},
        {"a folder into its child", pathOf("top/folder"), pathOf("top/folder/sub"), true},
        {"a folder below itself, not made yet", pathOf("top/folder"), pathOf("top/folder/new/deeper"), true},
        {"a folder into a link to itself", pathOf("top/folder"), pathOf("alias-of-folder/sub"), true},
        {"a file into a link to its folder", pathOf("top/single.txt"), pathOf("alias-of-top") + "/", false},
        {"a file onto a hard link of itself", pathOf("top/single.txt"), pathOf("hard"), false},
    };
    const auto before = TreeSnapshot(path());
    for (const TOperationKind kind : {okCopy, okMove}) {
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(kind == okMove ? "move: " : "copy: ") + c.Name);
            Asked.clear();
            Answers = {dmmrOK};
            auto operation = Operation(kind, {c.Source}, c.Destination);
            operation->Execute();
            Renew();

            ASSERT_EQ(Asked.size(), 1) << Asked.join(" | ").toStdString();
            EXPECT_TRUE(Asked.first().contains(c.Source)) << Asked.first().toStdString();
            EXPECT_TRUE(Asked.first().contains(c.IntoItself ? "into itself" : "onto itself"))
                << Asked.first().toStdString();
            EXPECT_TRUE(operation->LastOperOnError());
            EXPECT_EQ(TreeSnapshot(path()), before);
        }
        SCOPED_TRACE("pairs");
        Asked.clear();
        Answers = {dmmrOK};
        auto pairs = Operation(kind, {pathOf("top/single.txt"), pathOf("elsewhere.txt"), pathOf("top/folder"),
                                      pathOf("top/folder/sub/folder")});
        pairs->SrcAndDstPopulatedByCaller = true;
        pairs->Execute();
        Renew();
        ASSERT_EQ(Asked.size(), 1);
        EXPECT_TRUE(Asked.first().contains("into itself")) << Asked.first().toStdString();
        EXPECT_EQ(TreeSnapshot(path()), before) << "nothing of the list is done";
    }
}

// The same folder reached through a bind mount is the same folder.
TEST_F(DataSafetyTest, AFolderIntoItsOwnBindMountIsRefused)
{
    switch (RunInOwnMountNamespace()) {
    case TMountRun::Done:
        return;
    case TMountRun::NotAllowed:
        GTEST_SKIP() << "a mount namespace is not allowed here";
    case TMountRun::Inside:
        break;
    }
    writeFile("top/folder/file.txt", "inside");
    makeDir("top/folder/sub");
    const QString bound = makeDir("bound");
    if (::mount(Raw(pathOf("top/folder")).constData(), Raw(bound).constData(), nullptr, MS_BIND, nullptr) != 0) {
        std::puts("QM_NO_MOUNT");
        GTEST_SKIP();
    }
    const auto before = TreeSnapshot(pathOf("top"));
    Answers = {dmmrOK};
    auto operation = Operation(okMove, {pathOf("top/folder")}, bound + "/sub");
    operation->Execute();
    ::umount(Raw(bound).constData());

    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked.first().contains("into itself")) << Asked.first().toStdString();
    EXPECT_EQ(TreeSnapshot(pathOf("top")), before);
}

// A real full disk: a file of 5,000,000 bytes towards a 2 MiB file system
// that already holds an older file of that name, which the user agreed to
// replace. Enter on the full disk's question (Cancel) loses nothing; "as much as possible" keeps the cut copy under a
// name that says so beside the older file, and the operation ends as
// failed naming it; the source of a move stays whole.
TEST_F(DataSafetyTest, AFullDiskNeverLeavesACutFileUnderTheRealNameNorCallsItSuccess)
{
    switch (RunInOwnMountNamespace()) {
    case TMountRun::Done:
        return;
    case TMountRun::NotAllowed:
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    case TMountRun::Inside:
        break;
    }
    const QString volume = makeDir("volume");
    const TSmallFileSystem mounted(volume, "size=2m");
    if (!mounted.Mounted())
        GTEST_SKIP();
    const QByteArray data = Pattern(5000000);
    const QByteArray older = "an older file of that name";
    struct TCase {
        const char *Name;
        TOperationKind Kind;
        TDlgMessModalResult Answer;
        bool KeptCut;
        bool Failed;
    };
    const QList<TCase> cases = {
        {"copy, Enter", okCopy, dmmrCancel, false, true},
        {"copy, skip the file", okCopy, dmmrIgnore, false, false},
        {"copy as much as possible", okCopy, dmmrYes, true, true},
        {"move as much as possible", okMove, dmmrYes, true, true},
        {"move, Enter", okMove, dmmrCancel, false, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString source = writeFile(QString("src/%1/big.bin").arg(c.Name), data);
        const QString dst = volume + "/dst";
        QDir(dst).removeRecursively();
        QDir().mkpath(dst);
        writeFile("volume/dst/big.bin", older);
        Asked.clear();
        Questions.clear();
        // Yes, overwrite the older file; then the full disk.
        Answers = {dmmrYes, c.Answer};
        auto operation = Operation(c.Kind, {source}, dst);
        operation->Execute();
        Renew();

        ASSERT_EQ(Questions.size(), 2) << Asked.join(" | ").toStdString();
        EXPECT_TRUE(Questions.last().Text.contains(source)) << Asked.last().toStdString();
        EXPECT_TRUE(Questions.last().Text.contains("No space left on device")) << Asked.last().toStdString();
        EXPECT_EQ(Questions.last().DefaultButton, std::optional<TBtnType>(btCancel)) << "Enter must lose nothing";
        EXPECT_EQ(ContentOf(source), data) << "the source stays whole";
        EXPECT_EQ(ContentOf(dst + "/big.bin"), older) << "the older file is never lost";
        EXPECT_NE(operation->arrFileList.value(0).OperationStatus, osDone);
        EXPECT_EQ(operation->LastOperOnError(), c.Failed);
        if (!c.KeptCut) {
            EXPECT_EQ(EntriesOf(dst), QStringList{"big.bin"});
            // Skipping is told at the end; cancelling is the outcome itself.
            EXPECT_EQ(operation->EndNotes(),
                      c.Answer == dmmrIgnore ? QStringList{"Skipped: " + source} : QStringList());
            continue;
        }
        EXPECT_EQ(EntriesOf(dst), (QStringList{"big.bin", "big.bin.incomplete"}));
        const QByteArray cut = ContentOf(dst + "/big.bin.incomplete");
        EXPECT_GT(cut.size(), 0);
        EXPECT_LT(cut.size(), data.size());
        EXPECT_EQ(cut, data.left(cut.size()));
        EXPECT_EQ(LStatOf(dst + "/big.bin.incomplete").st_mode & 07777, LStatOf(source).st_mode & 07777);
        ASSERT_EQ(operation->EndNotes().size(), 1);
        const QString note = operation->EndNotes().first();
        EXPECT_TRUE(note.contains(source) && note.contains(dst + "/big.bin.incomplete")) << note.toStdString();
    }
}

namespace {

// Another process writes to the file, as a program still writing it would.
void AppendWithChild(const QString &File, const QByteArray &Data)
{
    QProcess::execute("sh", {"-c", "printf '%s' \"$1\" >>\"$2\"", "sh", QString::fromLatin1(Data), File});
}

} // namespace

// A move to another file system deletes its source only while the source
// is still what was copied: what another process appends during the copy,
// or after it before the deletion, is copied too; a source that keeps
// changing is asked about and never deleted. A copy of a growing file
// copies it to its end.
TEST_F(DataSafetyTest, WhatIsWrittenToASourceDuringACopyOrMoveIsNeverLost)
{
    const auto other = OtherFileSystemDir(path());
    if (!other)
        GTEST_SKIP() << "no second file system here";
    const QByteArray data = Pattern(3 * 1024 * 1024);
    enum TWhen { WhileCopied, AfterTheCopy, AfterEveryCopy };
    struct TCase {
        const char *Name;
        TOperationKind Kind;
        TWhen When;
        QList<TDlgMessModalResult> Answers;
        bool SourceKept;
        bool Failed;
    };
    const QList<TCase> cases = {
        {"move, appended while copied", okMove, WhileCopied, {}, false, false},
        {"move, appended after the copy", okMove, AfterTheCopy, {}, false, false},
        {"move, appended after every copy, cancelled", okMove, AfterEveryCopy, {dmmrCancel}, true, true},
        {"move, appended after every copy, kept as read", okMove, AfterEveryCopy, {dmmrIgnore}, true, true},
        {"copy, appended while copied", okCopy, WhileCopied, {}, true, false},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const TCase &c = cases.at(i);
        SCOPED_TRACE(c.Name);
        const QString source = writeFile(QString("src/%1/log.bin").arg(c.Name), data);
        const QString dst = other->path() + "/" + QString::number(i);
        QDir().mkpath(dst);
        Asked.clear();
        Answers = c.Answers;
        int appended = 0;
        auto operation = Operation(c.Kind, {source}, dst);
        if (c.When == WhileCopied)
            operation->OnBlockCopied = [&](const QString &, qint64) {
                if (appended < 3)
                    AppendWithChild(source, "line " + QByteArray::number(++appended) + "\n");
            };
        else
            operation->OnFileCopied = [&](const QString &) {
                if (c.When == AfterEveryCopy || appended == 0)
                    AppendWithChild(source, "line " + QByteArray::number(++appended) + "\n");
            };
        operation->Execute();
        Renew();

        QByteArray whole = data;
        for (int line = 1; line <= appended; ++line)
            whole += "line " + QByteArray::number(line) + "\n";
        ASSERT_GT(appended, 0);
        EXPECT_EQ(Asked.size(), c.Answers.size()) << Asked.join(" | ").toStdString();
        EXPECT_EQ(operation->LastOperOnError(), c.Failed);
        if (c.SourceKept) {
            EXPECT_EQ(ContentOf(source), whole) << "the source and all written to it stay";
        } else {
            EXPECT_FALSE(Exists(source));
        }
        if (!c.Failed) {
            EXPECT_EQ(ContentOf(dst + "/log.bin"), whole) << "the copy holds everything written";
        } else {
            ASSERT_EQ(Asked.size(), 1);
            EXPECT_TRUE(Asked.first().contains("kept changing")) << Asked.first().toStdString();
        }
        EXPECT_EQ(EntriesOf(dst).filter(".qmcopy"), QStringList());
    }
}

// The threads that copy the small files of a copy of many hand a file that
// grew meanwhile back to the operation, which copies it to its end.
TEST_F(DataSafetyTest, AGrowingFileAmongManyIsCopiedToItsEnd)
{
    QStringList sources;
    for (int i = 0; i < 100; ++i)
        sources << writeFile(QString("src/tree/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), Pattern(4000 + i));
    const QString growing = sources.at(50);
    bool appended = false;
    auto operation = Operation(okCopy, {pathOf("src/tree")}, makeDir("dst"));
    operation->OnBlockCopied = [&](const QString &Source, qint64) {
        if (Source == growing && !appended) {
            appended = true;
            AppendWithChild(growing, "appended while it was copied\n");
        }
    };
    operation->Execute();

    ASSERT_TRUE(appended);
    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(" | ").toStdString();
    EXPECT_FALSE(operation->LastOperOnError());
    EXPECT_EQ(TreeSnapshot(pathOf("dst/tree")), TreeSnapshot(pathOf("src/tree")));
}

// A folder of a copy replaced by a link to another place while the copy
// runs (as another user of a shared folder could) never leads the copy
// there: folders are opened relative to their open parents, never through
// a link. On the destination side a link planted where a folder is to be
// made is asked about; one swapped in after the folder was made changes
// nothing; on the source side of a move, the files of the place the link
// points to are neither copied nor deleted.
TEST_F(DataSafetyTest, AFolderSwappedForALinkDuringACopyNeverLeadsItElsewhere)
{
    const auto other = OtherFileSystemDir(path());
    enum TSide { PlantedAtTheDestination, SwappedAtTheDestination, SwappedAtTheSource };
    struct TCase {
        const char *Name;
        TSide Side;
        TOperationKind Kind;
        QList<TDlgMessModalResult> Answers;
    };
    const QList<TCase> cases = {
        {"a link planted where a folder is to be made", PlantedAtTheDestination, okCopy, {dmmrCancel}},
        {"a made folder swapped for a link", SwappedAtTheDestination, okCopy, {}},
        {"a source folder of a move swapped for a link", SwappedAtTheSource, okMove, {}},
    };
    const QByteArray big = Pattern(2 * 1024 * 1024);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const TCase &c = cases.at(i);
        SCOPED_TRACE(c.Name);
        if (c.Kind == okMove && !other)
            continue;
        const QString base = pathOf(QString::number(i));
        writeFile(QString("%1/src/t/0.bin").arg(i), big);
        writeFile(QString("%1/src/t/a/f1.bin").arg(i), big);
        writeFile(QString("%1/src/t/a/zsub/f3.txt").arg(i), "f3 of the copy");
        // What the link leads to: the same names, other data.
        writeFile(QString("%1/outside/zsub/f3.txt").arg(i), "f3 of someone else");
        writeFile(QString("%1/outside/f1.bin").arg(i), "f1 of someone else");
        const auto outsideBefore = TreeSnapshot(base + "/outside");
        const QString dst = c.Kind == okMove ? QString(other->path() + "/" + QString::number(i)) : QString(base + "/dst");
        QDir().mkpath(dst);
        const auto swapForLink = [&](const QString &Folder) {
            QFile::rename(Folder, Folder + "-real");
            QFile::link(base + "/outside", Folder);
        };
        bool swapped = false;
        Asked.clear();
        Answers = c.Answers;
        auto operation = Operation(c.Kind, {base + "/src/t"}, dst);
        operation->OnBlockCopied = [&](const QString &Source, qint64) {
            if (swapped)
                return;
            if (c.Side == PlantedAtTheDestination && Source.endsWith("/0.bin")) {
                QFile::link(base + "/outside", dst + "/t/a");
                swapped = true;
            } else if (c.Side == SwappedAtTheDestination && Source.endsWith("/f1.bin")) {
                swapForLink(dst + "/t/a");
                swapped = true;
            } else if (c.Side == SwappedAtTheSource && Source.endsWith("/f1.bin")) {
                swapForLink(base + "/src/t/a");
                swapped = true;
            }
        };
        operation->Execute();
        Renew();

        ASSERT_TRUE(swapped);
        EXPECT_EQ(TreeSnapshot(base + "/outside"), outsideBefore) << "nothing outside is touched";
        EXPECT_EQ(Asked.size(), c.Answers.size()) << Asked.join(" | ").toStdString();
        switch (c.Side) {
        case PlantedAtTheDestination:
            ASSERT_EQ(Asked.size(), 1);
            EXPECT_TRUE(Asked.first().contains(dst + "/t/a")) << Asked.first().toStdString();
            break;
        case SwappedAtTheDestination:
            EXPECT_EQ(ContentOf(dst + "/t/a-real/zsub/f3.txt"), "f3 of the copy");
            EXPECT_EQ(ContentOf(dst + "/t/a-real/f1.bin"), big);
            break;
        case SwappedAtTheSource:
            EXPECT_EQ(ContentOf(dst + "/t/a/zsub/f3.txt"), "f3 of the copy");
            EXPECT_EQ(ContentOf(dst + "/t/a/f1.bin"), big);
            EXPECT_FALSE(Exists(base + "/src/t/a-real/zsub/f3.txt")) << "the moved file went, from its own folder";
            break;
        }
    }
}

// A copy killed half-way (SIGKILL: no clean-up runs) leaves nothing in the
// destination: the copy has no name until it is complete.
TEST_F(DataSafetyTest, ACopyKilledHalfWayLeavesNothingBehind)
{
    if (qEnvironmentVariableIsSet("QM_TEST_KILLED_COPY")) {
        const QString source = writeFile("big.bin", Pattern(20 * 1024 * 1024));
        auto operation = Operation(okCopy, {source}, qEnvironmentVariable("QM_TEST_KILLED_COPY"));
        operation->OnBlockCopied = [](const QString &, qint64) {
            std::puts("COPYING");
            std::fflush(stdout);
            ::sleep(60);
        };
        operation->Execute();
        return;
    }
    const QString dst = makeDir("dst");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QM_TEST_KILLED_COPY", dst);
    child.setProcessEnvironment(environment);
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QFileInfo("/proc/self/exe").symLinkTarget(),
                {QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    while (!output.contains("COPYING") && child.waitForReadyRead(60000))
        output += child.readAllStandardOutput();
    ASSERT_TRUE(output.contains("COPYING")) << output.toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(60000));

    EXPECT_EQ(EntriesOf(dst), QStringList());
}

// Where a copy must name its unfinished file (a file system without
// unnamed files), what a killed copy left is removed by the next operation
// in that folder: the hidden files of processes no longer running, unless
// they changed in the last minutes; those of running processes and other
// names stay.
TEST_F(DataSafetyTest, LeftoversOfKilledCopiesGoAtTheNextOperationInTheirFolder)
{
    QProcess gone;
    gone.start("sleep", {"60"});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    ::kill(pid_t(gonePid), SIGKILL);
    ASSERT_TRUE(gone.waitForFinished(60000));
    QProcess running;
    running.start("sleep", {"60"});
    ASSERT_TRUE(running.waitForStarted());
    const QString dst = makeDir("dst");
    const QString deadOld = QString(".qmcopy-%1-0").arg(gonePid);
    const QString deadYoung = QString(".qmcopy-%1-1").arg(gonePid);
    const QString liveOld = QString(".qmcopy-%1-0").arg(running.processId());
    const QString other = ".qmcopy-notes";
    const struct timespec anHourAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    for (const QString &name : {deadOld, deadYoung, liveOld, other}) {
        writeFile("dst/" + name, "left");
        if (name != deadYoung)
            ASSERT_EQ(::utimensat(AT_FDCWD, Raw(dst + "/" + name).constData(), anHourAgo, 0), 0);
    }
    const QString source = writeFile("src/new.txt", "new");
    auto operation = Operation(okCopy, {source}, dst);
    operation->Execute();
    running.kill();
    running.waitForFinished(60000);

    QStringList expected{deadYoung, liveOld, other, "new.txt"};
    expected.sort();
    QStringList left = EntriesOf(dst);
    left.sort();
    EXPECT_EQ(left, expected);
}

// A folder moved onto a folder of the same name merges into it; every file
// the user kept (No, No to all, Ignore, a declined read-only file, one that
// cannot be read), and every file that appeared meanwhile, stays with its
// folders in the source, and the end says that items were skipped. Both on
// one file system (renames) and across two (copies).
TEST_F(DataSafetyTest, AFolderMovedOntoItsNamesakeKeepsEveryFileNotMoved)
{
    struct TCase {
        const char *Name;
        // Lays out what the case needs beside L/d/c/x.txt ("NEW"), L/d/c/y.txt
        // and R/d/c/x.txt ("old").
        std::function<void(const QString &Left, const QString &Right)> Layout;
        QList<TDlgMessModalResult> Answers;
        QStringList RenameTo;
        // Files that must still be in the source, relative to L/d.
        QStringList Kept;
        // Files that must be in the destination with the content given.
        QList<std::pair<QString, QByteArray>> Moved;
        qsizetype Skipped;
        bool SourceGone;
    };
    const auto none = [](const QString &, const QString &) {};
    const QList<TCase> cases = {
        {"No", none, {dmmrNo}, {}, {"c/x.txt"}, {{"c/x.txt", "old"}, {"c/y.txt", "y"}}, 1, false},
        {"No to all",
         [](const QString &Left, const QString &Right) {
             QDir().mkpath(Left + "/d/e");
             QFile::copy(Left + "/d/c/x.txt", Left + "/d/e/z.txt");
             QDir().mkpath(Right + "/d/e");
             QFile::copy(Right + "/d/c/x.txt", Right + "/d/e/z.txt");
         },
         {dmmrNoToAll},
         {},
         {"c/x.txt", "e/z.txt"},
         {{"c/x.txt", "old"}, {"e/z.txt", "old"}},
         2,
         false},
        {"Rename, the proposed name", none, {dmmrRename}, {QString()}, {},
         {{"c/x.txt", "old"}, {"c/x (2).txt", "NEW"}, {"c/y.txt", "y"}}, 0, true},
        {"Rename to the taken name, then No", none, {dmmrRename, dmmrNo}, {"<taken>"}, {"c/x.txt"},
         {{"c/x.txt", "old"}}, 1, false},
        {"Ignore where a folder has the name",
         [](const QString &, const QString &Right) {
             QFile::remove(Right + "/d/c/x.txt");
             QDir().mkpath(Right + "/d/c/x.txt");
         },
         {dmmrIgnore},
         {},
         {"c/x.txt"},
         {{"c/y.txt", "y"}},
         1,
         false},
        {"a declined read-only file",
         [](const QString &Left, const QString &Right) {
             QFile::remove(Right + "/d/c/x.txt");
             ::chmod(QFile::encodeName(Left + "/d/c/x.txt").constData(), 0444);
         },
         {dmmrNo},
         {},
         {"c/x.txt"},
         {{"c/y.txt", "y"}},
         1,
         false},
    };
    const auto other = OtherFileSystemDir(path());
    for (const bool acrossFileSystems : {false, true}) {
        if (acrossFileSystems && !other)
            continue;
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(acrossFileSystems ? "across file systems: " : "one file system: ") + c.Name);
            const QString left = pathOf("L");
            const QString right = (acrossFileSystems ? other->path() : path()) + "/R";
            QDir(left).removeRecursively();
            QDir(right).removeRecursively();
            writeFile("L/d/c/x.txt", "NEW");
            writeFile("L/d/c/y.txt", "y");
            QDir().mkpath(right + "/d/c");
            QFile old(right + "/d/c/x.txt");
            ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
            old.close();
            c.Layout(left, right);
            Answers = c.Answers;
            RenameTo.clear();
            for (const QString &name : c.RenameTo)
                RenameTo << (name == "<taken>" ? right + "/d/c/x.txt" : name);

            auto operation = Operation(okMove, {left + "/d"}, right);
            operation->Execute();

            EXPECT_TRUE(Answers.isEmpty()) << "questions asked: " << Asked.join(" | ").toStdString();
            for (const QString &kept : c.Kept)
                EXPECT_TRUE(Exists(left + "/d/" + kept)) << kept.toStdString() << " was not kept";
            for (const auto &[name, content] : c.Moved)
                EXPECT_EQ(ContentOf(right + "/d/" + name), content) << name.toStdString();
            EXPECT_EQ(Exists(left + "/d"), !c.SourceGone);
            EXPECT_FALSE(operation->LastOperOnError());
            EXPECT_EQ(operation->SkippedItems(), c.Skipped);
            EXPECT_EQ(operation->EndNotes().size(), c.Skipped);
            if (c.Answers.first() == dmmrRename)
                EXPECT_TRUE(Questions.first().FileToRenameIfAny.endsWith("/d/c/x (2).txt"))
                    << Questions.first().FileToRenameIfAny.toStdString();
            ::chmod(QFile::encodeName(left + "/d/c/x.txt").constData(), 0644);
            Questions.clear();
            Asked.clear();
            Renew();
        }
    }
}

// Files that cannot be read, or that appear in a source folder while it is
// moved, keep that folder: it is only ever removed once it is empty.
TEST_F(DataSafetyTest, AFolderHoldingWhatWasNotMovedIsNeverRemoved)
{
    const auto other = OtherFileSystemDir(path());
    if (!other)
        GTEST_SKIP() << "no second file system here";
    writeFile("L/d/c/x.txt", "NEW");
    writeFile("L/d/c/y.txt", "y");
    ASSERT_EQ(::mkfifo(Raw(pathOf("L/d/c/pipe")).constData(), 0644), 0);
    Answers = {dmmrIgnore};
    auto operation = Operation(okMove, {pathOf("L/d")}, other->path());
    // Written into the source while the move runs.
    operation->OnFileCopied = [this](const QString &Source) {
        if (Source.endsWith("x.txt"))
            writeFile("L/d/c/late.txt", "late");
    };
    operation->Execute();

    EXPECT_TRUE(Answers.isEmpty());
    EXPECT_EQ(ContentOf(other->path() + "/d/c/x.txt"), "NEW");
    EXPECT_EQ(ContentOf(other->path() + "/d/c/y.txt"), "y");
    EXPECT_TRUE(S_ISFIFO(LStatOf(pathOf("L/d/c/pipe")).st_mode));
    EXPECT_EQ(ContentOf(pathOf("L/d/c/late.txt")), "late");
    EXPECT_EQ(operation->SkippedItems(), 1);
}
