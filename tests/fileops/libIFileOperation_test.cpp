/*
 * Exercises TFileOperation on real files inside a temporary folder. A test queues copies, moves,
 * deletes, new items or renames by path or by identifier list, performs the queue, then compares
 * the returned code, the error text and what is on disk. Some errors come back from the add call
 * and leave the queue empty; others appear when the queue is performed and stop it there. Deletes
 * that allow undo end in a trash below a private home folder, which the test process sets through
 * environment variables before the tests run.
 */
#include "fileops/libIFileOperation.h"

#include "foundation/libQMPIDLFcts.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace fileops;
using platform::E_INVALIDARG;
using platform::S_OK;

namespace {

// GLib reads the user's folders once: the test trash is set up before
// anything runs. Home and data folder are private to this run.
QTemporaryDir &TestHome()
{
    // A local static is built on the first call, so the initialiser of TestTrashSetUp can use it
    // during static initialisation whatever the order of the globals. The folder lives until the
    // process exits.
    static QTemporaryDir home;
    return home;
}

// Initialising this constant runs the lambda ahead of the tests; its effect on the environment is
// what counts, not the value. Setting the variables in a fixture instead could come after GLib has
// already looked them up.
const bool TestTrashSetUp = [] {
    qputenv("HOME", QFile::encodeName(TestHome().path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(TestHome().filePath(QStringLiteral("data"))));
    return true;
}();

// A file that cannot be opened yields a marker text instead of an empty array, so a comparison
// with empty content still fails when the file does not exist.
QByteArray ContentOf(const QString &File)
{
    QFile file(File);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The base class supplies writeFile, makeDir, pathOf and path, which work relative to the test's
// temporary folder.
class FileOperationTest : public TempDirTest {};

} // namespace

TEST_F(FileOperationTest, CopyIntoAMissingFolderCreatesIt)
{
    writeFile(QStringLiteral("src/a.txt"), "alpha");
    writeFile(QStringLiteral("src/tree/sub/b.txt"), "beta");
    // An empty folder has no file that would cause its creation, so it shows that folders are
    // copied in their own right.
    makeDir(QStringLiteral("src/tree/empty"));
    // Links are copied as links: this one would make the copy endless.
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), pathOf(QStringLiteral("src/tree/sub/loop"))));
    // None of the three levels exists yet, so the copy has to create new, deeper and target.
    const QString target = pathOf(QStringLiteral("new/deeper/target"));

    TFileOperation operation;
    EXPECT_EQ(operation.AddCopyItemToQueue(pathOf(QStringLiteral("src/a.txt")), target), S_OK);
    // The wrapper owns the identifier list and get() only lends it; it stays alive until after the
    // queue has been performed.
    const platform::UniqueIDList tree(foundation::PathToPIDL(pathOf(QStringLiteral("src/tree"))));
    // The same destination with a trailing slash must mean the same folder: the tree arrives as
    // target/tree, next to target/a.txt.
    EXPECT_EQ(operation.AddCopyItemPIDLToQueue(tree.get(), target + u'/'), S_OK);
    ASSERT_EQ(operation.PerformOperationsInQueue(), S_OK) << operation.LastErrorText().toStdString();

    EXPECT_EQ(ContentOf(target + QStringLiteral("/a.txt")), "alpha");
    EXPECT_EQ(ContentOf(target + QStringLiteral("/tree/sub/b.txt")), "beta");
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/tree/empty")).isDir());
    // Qt resolves a relative link against the folder that holds it. The copy sits in
    // target/tree/sub and says "..", which gives target/tree; a link rewritten to an absolute path
    // would still point into src/tree.
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/tree/sub/loop")).symLinkTarget(),
              QFileInfo(target + QStringLiteral("/tree")).absoluteFilePath());
    EXPECT_EQ(ContentOf(pathOf(QStringLiteral("src/a.txt"))), "alpha");
    EXPECT_FALSE(operation.GetAnyOperationsAborted());
}

TEST_F(FileOperationTest, MoveThereAndBack)
{
    writeFile(QStringLiteral("a/report.txt"), "report");
    writeFile(QStringLiteral("a/photos/p1.jpg"), "jpeg");
    const QString a = pathOf(QStringLiteral("a"));
    const QString b = pathOf(QStringLiteral("b"));

    // One object serves both rounds. The second perform must handle just the items added after the
    // first, since the earlier moves would find their sources gone.
    TFileOperation operation;
    operation.AddMoveItemToQueue(a + QStringLiteral("/report.txt"), b);
    operation.AddMoveItemToQueue(a + QStringLiteral("/photos"), b);
    ASSERT_EQ(operation.PerformOperationsInQueue(), S_OK) << operation.LastErrorText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(a + QStringLiteral("/report.txt")));
    EXPECT_FALSE(QFileInfo::exists(a + QStringLiteral("/photos")));
    EXPECT_EQ(ContentOf(b + QStringLiteral("/photos/p1.jpg")), "jpeg");

    // The list is made after the first perform, when b/report.txt exists. This round mixes an
    // identifier list and a path in one queue.
    const platform::UniqueIDList report(foundation::PathToPIDL(b + QStringLiteral("/report.txt")));
    operation.AddMoveItemPIDLToQueue(report.get(), a);
    operation.AddMoveItemToQueue(b + QStringLiteral("/photos"), a);
    ASSERT_EQ(operation.PerformOperationsInQueue(), S_OK) << operation.LastErrorText().toStdString();
    EXPECT_EQ(ContentOf(a + QStringLiteral("/report.txt")), "report");
    EXPECT_EQ(ContentOf(a + QStringLiteral("/photos/p1.jpg")), "jpeg");
    // Anything left in b would mean that a move had copied its item and kept the source.
    EXPECT_TRUE(QDir(b).isEmpty());
}

TEST_F(FileOperationTest, DeleteWithUndoGoesToTheTrash)
{
    // The space in the name matters below: the trashed file keeps it as it is, while the Path
    // entry and the trash address carry it as %20.
    const QString file = writeFile(QStringLiteral("trash me.txt"), "gone");
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");

    // FAllowUndo is left untouched, so this also pins down that deleting to the trash is the
    // default.
    TFileOperation operation;
    ASSERT_EQ(operation.AddDeleteItemToQueue(file), S_OK);
    ASSERT_EQ(operation.PerformOperationsInQueue(), S_OK) << operation.LastErrorText().toStdString();

    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(ContentOf(trash + QStringLiteral("/files/trash me.txt")), "gone");
    const QByteArray info = ContentOf(trash + QStringLiteral("/info/trash me.txt.trashinfo"));
    EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
    // The slash is excluded from the encoding, so a path ending in /trash me.txt becomes one
    // ending in /trash%20me.txt with its separators intact.
    const QByteArray expectedPath = "Path=" + QFile::encodeName(file).toPercentEncoding("/") + '\n';
    EXPECT_TRUE(info.contains(expectedPath))
        << info.toStdString();
    EXPECT_TRUE(info.contains("DeletionDate=")) << info.toStdString();

    // The desktop's own trash listing sees it (its service needs a session bus).
    QProcess list;
    list.start(QStringLiteral("dbus-run-session"),
               {QStringLiteral("--"), QStringLiteral("gio"), QStringLiteral("trash"), QStringLiteral("--list")});
    // The wait also fails when the program cannot be started, so this test needs both
    // dbus-run-session and gio installed.
    ASSERT_TRUE(list.waitForFinished(30000));
    // A listing line holds the encoded trash address, a tab and the plain original path. Searching
    // for this one line tolerates other entries in the trash, which outlives the single test.
    const QByteArray listed = "trash:///trash%20me.txt\t" + QFile::encodeName(file);
    EXPECT_TRUE(list.readAllStandardOutput().contains(listed));
}

TEST_F(FileOperationTest, DeleteWithoutUndoRemovesForGood)
{
    const QString file = writeFile(QStringLiteral("kill.txt"), "x");
    writeFile(QStringLiteral("folder/sub/deep.txt"), "y");
    const QString folder = pathOf(QStringLiteral("folder"));
    const QString trashFiles = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
    // A link inside goes, never what it points to.
    const QString outside = writeFile(QStringLiteral("outside/keep.txt"), "keep");
    ASSERT_TRUE(QFile::link(pathOf(QStringLiteral("outside")), folder + QStringLiteral("/link")));

    TFileOperation operation;
    // This switches from trashing to removal and applies to both items queued below.
    operation.FAllowUndo = false;
    operation.AddDeleteItemToQueue(file);
    operation.AddDeleteItemToQueue(folder);
    ASSERT_EQ(operation.PerformOperationsInQueue(), S_OK) << operation.LastErrorText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // An entry under either name would mean the delete had gone through the trash in spite of the
    // flag.
    EXPECT_FALSE(QFileInfo::exists(trashFiles + QStringLiteral("/kill.txt")));
    EXPECT_FALSE(QFileInfo::exists(trashFiles + QStringLiteral("/folder")));
    EXPECT_EQ(ContentOf(outside), "keep");
}

TEST_F(FileOperationTest, FailuresStopTheQueueAndSayWhy)
{
    // The result of the add call is not looked at in these cases. An item refused at that point
    // would still be noticed: the delete queued after it would run alone and the perform would
    // return S_OK.
    struct TCase {
        const char *Name;
        std::function<void(TFileOperation &)> Queue;
        HRESULT Expected;
        QString Names; // what the message must name
    };
    // The contents "new" and "old" tell the two files named a.txt apart, so an overwrite in either
    // direction shows up.
    writeFile(QStringLiteral("a.txt"), "new");
    writeFile(QStringLiteral("dest/a.txt"), "old");
    writeFile(QStringLiteral("plainfile"), "not a folder");
    makeDir(QStringLiteral("folder/inner"));
    const QString a = pathOf(QStringLiteral("a.txt"));
    // What the message names differs by case: a copy or move reports the taken destination, a
    // rename reports its source. With plainfile/sub the parent is a file, so the folder cannot be
    // created and the message names that folder.
    const QList<TCase> cases = {
        {"copy onto a taken name",
         [&](TFileOperation &op) { op.AddCopyItemToQueue(a, pathOf(QStringLiteral("dest"))); },
         HRESULT_ERROR_ALREADY_EXISTS, pathOf(QStringLiteral("dest/a.txt"))},
        {"move onto a taken name",
         [&](TFileOperation &op) { op.AddMoveItemToQueue(a, pathOf(QStringLiteral("dest"))); },
         HRESULT_ERROR_ALREADY_EXISTS, pathOf(QStringLiteral("dest/a.txt"))},
        {"a file where the folder should be",
         [&](TFileOperation &op) { op.AddCopyItemToQueue(a, pathOf(QStringLiteral("plainfile/sub"))); },
         platform::E_FAIL, pathOf(QStringLiteral("plainfile/sub"))},
        {"a folder into itself",
         [&](TFileOperation &op) {
             // The destination lies inside the source, so a copy that went ahead would keep
             // meeting its own output.
             op.AddCopyItemToQueue(pathOf(QStringLiteral("folder")), pathOf(QStringLiteral("folder/inner")));
         },
         E_INVALIDARG, pathOf(QStringLiteral("folder"))},
        {"a new item whose name is taken",
         [&](TFileOperation &op) { op.AddNewItemToQueue(path(), QStringLiteral("a.txt"), QString(), 0); },
         HRESULT_ERROR_ALREADY_EXISTS, a},
        {"a rename onto a taken name",
         [&](TFileOperation &op) { op.AddRenameItemToQueue(a, QStringLiteral("plainfile")); },
         HRESULT_ERROR_ALREADY_EXISTS, a},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new object per case keeps flags, queue and error text from carrying over. The files on
        // disk are shared, though, so the checks at the end of the loop also guard the starting
        // state of the next case.
        TFileOperation operation;
        c.Queue(operation);
        // A second item after the failing one must not run.
        operation.AddDeleteItemToQueue(pathOf(QStringLiteral("plainfile")));
        EXPECT_EQ(operation.PerformOperationsInQueue(), c.Expected);
        EXPECT_TRUE(operation.LastErrorText().contains(c.Names)) << operation.LastErrorText().toStdString();
        // A failure is not an abort: this flag stays false here and turns true in the cancel test.
        EXPECT_FALSE(operation.GetAnyOperationsAborted());
        EXPECT_EQ(ContentOf(pathOf(QStringLiteral("dest/a.txt"))), "old");
        EXPECT_EQ(ContentOf(a), "new");
        EXPECT_TRUE(QFileInfo::exists(pathOf(QStringLiteral("plainfile"))));
    }
    // The refused copy must not have created even its first folder.
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("folder/inner/folder"))));
}

TEST_F(FileOperationTest, WhatCannotBeQueuedIsRefused)
{
    // Here the callback hands back the result of the add call, because these items are rejected
    // before they reach the queue.
    struct TCase {
        const char *Name;
        std::function<HRESULT(TFileOperation &)> Queue;
        HRESULT Expected;
    };
    // The folder is not created. A missing destination is no reason for refusal, and the last
    // check shows that adding items leaves the disk alone.
    const QString dest = pathOf(QStringLiteral("dest"));
    const QString file = writeFile(QStringLiteral("f.txt"), "f");
    // Sources must exist and paths must be absolute. A new name must be a plain, non-empty name:
    // "../up.txt" would otherwise turn a rename into a move to the parent folder.
    const QList<TCase> cases = {
        {"missing source",
         [&](TFileOperation &op) { return op.AddCopyItemToQueue(pathOf(QStringLiteral("none.txt")), dest); },
         HRESULT_ERROR_FILE_NOT_FOUND},
        {"missing source to delete",
         [&](TFileOperation &op) { return op.AddDeleteItemToQueue(pathOf(QStringLiteral("none.txt"))); },
         HRESULT_ERROR_FILE_NOT_FOUND},
        {"relative source", [&](TFileOperation &op) { return op.AddMoveItemToQueue(QStringLiteral("f.txt"), dest); },
         E_INVALIDARG},
        {"relative destination",
         [&](TFileOperation &op) { return op.AddCopyItemToQueue(file, QStringLiteral("dest")); }, E_INVALIDARG},
        {"identifier list without a path",
         [&](TFileOperation &op) {
             // This list stands for a place that has no path in the file system, so there is
             // nothing a delete could work on.
             const platform::UniqueIDList desktop(foundation::GetSpecialFolderPIDL(platform::CSIDL_DRIVES));
             return op.AddDeleteItemPIDLToQueue(desktop.get());
         },
         E_INVALIDARG},
        {"name with a slash",
         [&](TFileOperation &op) { return op.AddRenameItemToQueue(file, QStringLiteral("../up.txt")); },
         E_INVALIDARG},
        {"empty new name", [&](TFileOperation &op) { return op.AddNewItemToQueue(dest, QString(), QString(), 0); },
         E_INVALIDARG},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFileOperation operation;
        EXPECT_EQ(c.Queue(operation), c.Expected);
        // A refusal sets the error text right away, without a perform.
        EXPECT_FALSE(operation.LastErrorText().isEmpty());
        // Nothing was queued: the queue performs as empty.
        EXPECT_EQ(operation.PerformOperationsInQueue(), S_OK);
    }
    EXPECT_EQ(ContentOf(file), "f");
    EXPECT_FALSE(QFileInfo::exists(dest));
}

TEST_F(FileOperationTest, CollisionsAreRenamedOrReplacedOnlyWhenAsked)
{
    const QString a = writeFile(QStringLiteral("a.txt"), "new");
    writeFile(QStringLiteral("dest/a.txt"), "old");
    // With a.txt and a (2).txt both taken in dest, the next free name there is a (3).txt. In the
    // test's own folder just a.txt is taken, so the second copy becomes a (2).txt.
    writeFile(QStringLiteral("dest/a (2).txt"), "older");
    const QString dest = pathOf(QStringLiteral("dest"));

    TFileOperation renaming;
    renaming.FRenameOnCollision = true;
    renaming.AddCopyItemToQueue(a, dest);
    // A copy into its own folder gets a free name too.
    renaming.AddCopyItemToQueue(a, path());
    ASSERT_EQ(renaming.PerformOperationsInQueue(), S_OK) << renaming.LastErrorText().toStdString();
    EXPECT_EQ(ContentOf(dest + QStringLiteral("/a (3).txt")), "new");
    EXPECT_EQ(ContentOf(pathOf(QStringLiteral("a (2).txt"))), "new");
    EXPECT_EQ(ContentOf(dest + QStringLiteral("/a.txt")), "old");

    TFileOperation replacing;
    // Without FRenameOnCollision this flag makes the copy replace the existing file. With neither
    // flag set, the same copy fails with HRESULT_ERROR_ALREADY_EXISTS.
    replacing.FNoConfirmation = true;
    replacing.AddCopyItemToQueue(a, dest);
    ASSERT_EQ(replacing.PerformOperationsInQueue(), S_OK) << replacing.LastErrorText().toStdString();
    EXPECT_EQ(ContentOf(dest + QStringLiteral("/a.txt")), "new");

    // Replacing never copies a file onto itself.
    TFileOperation ontoItself;
    // Even with replacing allowed, source and target are the same file here, and clearing the
    // target first would destroy the data to be copied.
    ontoItself.FNoConfirmation = true;
    ontoItself.AddCopyItemToQueue(a, path());
    EXPECT_EQ(ontoItself.PerformOperationsInQueue(), HRESULT_ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ContentOf(a), "new");
}

TEST_F(FileOperationTest, NewItemsAndRenames)
{
    const QString templ = writeFile(QStringLiteral("Templates/letter.odt"), "template");
    const QString dest = pathOf(QStringLiteral("made"));

    TFileOperation operation;
    // The attribute makes a folder; without it an empty template path gives an empty file, and a
    // template path gives a file with the template's content. The folder made does not exist yet,
    // so the first item has to bring it into being.
    operation.AddNewItemToQueue(dest, QStringLiteral("folder"), QString(), FILE_ATTRIBUTE_DIRECTORY);
    operation.AddNewItemToQueue(dest, QStringLiteral("empty.txt"), QString(), 0);
    operation.AddNewItemToQueue(dest, QStringLiteral("letter.odt"), templ, 0);
    ASSERT_EQ(operation.PerformOperationsInQueue(), S_OK) << operation.LastErrorText().toStdString();
    EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/folder")).isDir());
    EXPECT_EQ(ContentOf(dest + QStringLiteral("/empty.txt")), QByteArray());
    EXPECT_EQ(ContentOf(dest + QStringLiteral("/letter.odt")), "template");

    // The new name is a bare name: the item stays in its folder.
    operation.AddRenameItemToQueue(dest + QStringLiteral("/letter.odt"), QStringLiteral("Letter to Ann.odt"));
    const platform::UniqueIDList folder(foundation::PathToPIDL(dest + QStringLiteral("/folder")));
    operation.AddRenameItemPIDLToQueue(folder.get(), QStringLiteral("renamed"));
    ASSERT_EQ(operation.PerformOperationsInQueue(), S_OK) << operation.LastErrorText().toStdString();
    EXPECT_EQ(ContentOf(dest + QStringLiteral("/Letter to Ann.odt")), "template");
    EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/renamed")).isDir());
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/folder")));
}

TEST_F(FileOperationTest, CancelAbortsAndIsReported)
{
    // The content is 8 * 1024 * 1024 = 8388608 bytes, the number the progress callback and the
    // final size check expect.
    const QString big = writeFile(QStringLiteral("big.bin"), QByteArray(8 * 1024 * 1024, 'b'));
    const QString dest = pathOf(QStringLiteral("dest"));

    TFileOperation operation;
    // Progress values start at 0, so a value still at -1 after the perform would show that the
    // callback was not called.
    qint64 lastDone = -1;
    // The callback cancels from inside the running perform. Two copies of the big file are queued,
    // yet Total must be the size of one, so progress is counted per item and not over the queue.
    operation.OnProgress = [&](qint64 Done, qint64 Total) {
        lastDone = Done;
        EXPECT_EQ(Total, 8 * 1024 * 1024);
        operation.Cancel();
    };
    operation.AddCopyItemToQueue(big, dest);
    operation.AddCopyItemToQueue(big, pathOf(QStringLiteral("second")));
    EXPECT_EQ(operation.PerformOperationsInQueue(), COPYENGINE_E_USER_CANCELLED);
    EXPECT_TRUE(operation.GetAnyOperationsAborted());
    EXPECT_GE(lastDone, 0);
    // Cancelling also drops the items behind the running one: not even the destination folder of
    // the second copy may appear.
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("second"))));

    // The next perform starts afresh.
    operation.OnProgress = nullptr;
    operation.AddCopyItemToQueue(big, pathOf(QStringLiteral("third")));
    EXPECT_EQ(operation.PerformOperationsInQueue(), S_OK);
    EXPECT_FALSE(operation.GetAnyOperationsAborted());
    EXPECT_EQ(QFileInfo(pathOf(QStringLiteral("third/big.bin"))).size(), 8 * 1024 * 1024);
}

TEST_F(FileOperationTest, ClearQueueDropsWhatWasQueued)
{
    const QString file = writeFile(QStringLiteral("keep.txt"), "k");
    TFileOperation operation;
    operation.FAllowUndo = false;
    operation.AddDeleteItemToQueue(file);
    operation.ClearQueue();
    // An empty queue also returns S_OK, so the proof is the file that still exists afterwards.
    EXPECT_EQ(operation.PerformOperationsInQueue(), S_OK);
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(FileOperationTest, WithoutAQueueEveryCallRaises)
{
    const QString file = writeFile(QStringLiteral("f.txt"), "f");
    const platform::UniqueIDList pidl(foundation::PathToPIDL(file));
    TFileOperation original;
    // Moving hands the queue to the new object and leaves the old one without any. The calls below
    // use the old one deliberately, as its methods must raise instead of reaching for a queue that
    // is gone.
    TFileOperation taken(std::move(original));
    const QList<std::function<void()>> calls = {
        [&] { original.AddCopyItemToQueue(file, path()); },
        [&] { original.AddCopyItemPIDLToQueue(pidl.get(), path()); },
        [&] { original.AddMoveItemToQueue(file, path()); },
        [&] { original.AddMoveItemPIDLToQueue(pidl.get(), path()); },
        [&] { original.AddDeleteItemToQueue(file); },
        [&] { original.AddDeleteItemPIDLToQueue(pidl.get()); },
        [&] { original.AddNewItemToQueue(path(), QStringLiteral("n"), QString(), 0); },
        [&] { original.AddRenameItemToQueue(file, QStringLiteral("g.txt")); },
        [&] { original.AddRenameItemPIDLToQueue(pidl.get(), QStringLiteral("g.txt")); },
        [&] { original.ClearQueue(); },
        [&] { original.PerformOperationsInQueue(); },
        [&] { original.GetAnyOperationsAborted(); },
        [&] { original.Cancel(); },
    };
    // ADD_FAILURE records the problem and goes on, so one call that does not raise does not hide
    // the others. The index in the message is the position in the list above.
    for (qsizetype i = 0; i < calls.size(); ++i) {
        try {
            calls.at(i)();
            ADD_FAILURE() << "call " << i << " did not raise";
        } catch (const EFileOperation &error) {
            EXPECT_STREQ(error.what(), "Cannot perform the requested operations") << i;
        }
    }
    // The new owner still accepts items. The delete is queued but not performed.
    EXPECT_EQ(taken.AddDeleteItemToQueue(file), S_OK);
}
