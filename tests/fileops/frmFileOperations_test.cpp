/*
 * Drives the file operation dialog as a user would, with clicks, typed text, keys and drops, and
 * checks the outcome in its widgets, on disk and in the ini file. Tests that open it through
 * RunFileOperationDialog get control back at once and learn the outcome from the request's OnEnded
 * callback or from the disk. RunToEnd wraps that wait, so an action for the dialog has to be
 * queued with WhenDialogShown before RunToEnd is called. Other tests build a TformFileOp directly
 * and read its list and flags. Flags, icons and dropped destinations come from worker threads, so
 * tests wait for them with WaitUntil.
 */
#include "fileops/frmFileOperations.h"

#include "fileops/frmConfirmationdlg.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/uNotificationPopup.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/clsQMImageList.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettingsPaths.h"
#include "platform/KnownFolders.h"

#include "support/EndAlertsClosed.h"
#include "support/PrivateTrash.h"
#include "support/EventWait.h"
#include "support/SlowMount.h"
#include "support/StallWatch.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <QApplication>
#include <QDirIterator>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QStyle>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <future>

using namespace fileops;
using foundation::TOperationBetweenFrames;

namespace {

// Fills only the fields that the tests vary. The callbacks OnEnded and OnFrmFileOpLaunched stay
// unset, and a test that needs them sets them on the returned request.
TFileOpRequest Request(const QStringList &Items, const QString &CurrentDirectory, const QString &Destination,
                       foundation::TOperationBetweenFrames Operation, bool DoOnBackGround = false)
{
    TFileOpRequest request;
    request.Items = Items;
    request.CurrentDirectory = CurrentDirectory;
    request.Destination = Destination;
    request.Operation = Operation;
    request.DoOnBackGround = DoOnBackGround;
    return request;
}

// An unreadable file gives the marker text instead of an empty array. A comparison with ""
// therefore passes only when the file exists and is empty, which the slow mount test relies on for
// its copies.
QByteArray ContentOf(const QString &File)
{
    QFile file(File);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Shows the dialog and handles events until it is done with (closed, or its
// work ended); answers whether it started the work.
bool RunToEnd(TFileOpRequest Request)
{
    bool ended = false;
    bool started = false;
    // The request was taken by value, so this handler replaces one set by the caller only in the
    // local copy. It writes to the locals above, which is why the function waits for the end
    // before it returns.
    Request.OnEnded = [&ended, &started](bool Started) {
        ended = true;
        started = Started;
    };
    // The call returns while the dialog is still open. The wait on the next line is what handles
    // the events that let queued actions, workers and the dialog proceed.
    EXPECT_NE(RunFileOperationDialog(Request), nullptr);
    EXPECT_TRUE(WaitUntil([&ended] { return ended; }));
    return started;
}

// Drops local Paths on a widget of the dialog; answers whether the drop was
// taken.
bool Drop(QWidget *On, const QStringList &Paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : Paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    // Qt delivers a drop to the widget that accepted the drag before it, so the enter event has to
    // go first. Without it the drop would reach no widget.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(On, &enter);
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(On, &dropped);
    // Acceptance only tells that the widget took the data. What the drop changes may arrive later
    // from a worker, so callers wait for that separately.
    return dropped.isAccepted();
}

// The picture of an item's icon at the list's icon size.
QImage IconPictureOf(const TformFileOp &Dialog, int Row)
{
    // The icon test computes the same metric for the expected picture. Both pictures need equal
    // size and pixel format, because QImage comparison fails when either differs.
    const int size = Dialog.VT->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, Dialog.VT);
    return Dialog.VT->topLevelItem(Row)->icon(0).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The picture the system image list draws for the file at Path, read on a
// thread other than the window's.
QImage SystemIconPictureOf(const QString &Path, int Size)
{
    // The launch policy forces a real thread; a deferred task would run inside get() on the
    // calling thread. Since get() blocks until the index is there, capturing Path by reference is
    // fine.
    const int index =
        std::async(std::launch::async, [&Path] { return foundation::SystemImageIndexOfPath(QFile::encodeName(Path)); })
            .get();
    return foundation::SystemImageOfIndex(index, Size).convertToFormat(QImage::Format_ARGB32);
}

// Counts hidden windows as well as visible ones. The figure is meant to be compared before and
// after an action, not read as an absolute number.
int ProgressWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return int(std::count_if(windows.cbegin(), windows.cend(),
                             [](QWidget *Window) { return qobject_cast<TfrmFileOpProgr *>(Window) != nullptr; }));
}

// Runs Action on the visible operation dialog once it shows.
void WhenDialogShown(std::function<void(TformFileOp *)> Action)
{
    // Returns at once and polls from the event loop, so Action runs only while something handles
    // events, normally the wait in RunToEnd.
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, Action] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // A dialog that has ended can remain among the top-level widgets until it is freed, so
            // hidden ones are passed over. The first visible dialog found is taken.
            if (auto *dialog = qobject_cast<TformFileOp *>(widget); dialog && dialog->isVisible()) {
                // The timer stops before Action runs. Actions that wait handle events themselves,
                // and another tick would then run the same action a second time.
                timer->stop();
                timer->deleteLater();
                Action(dialog);
                return;
            }
        }
    });
    timer->start(10);
}

// Points the global ini path at a file in the test's own folder, so recent destinations written by
// the dialog stay out of the real settings. The old path is put back afterwards because the
// variable outlives the test.
class FileOperationDialogTest : public TempDirTest {
protected:
    void SetUp() override
    {
        FOldIni = foundation::IniFilePath;
        foundation::IniFilePath = pathOf("Quillenmark.ini");
    }
    void TearDown() override { foundation::IniFilePath = FOldIni; }

    QStringList recentInIni() const { return ReadRecentDestinations(pathOf("Quillenmark.ini")); }

private:
    QString FOldIni;
};

} // namespace

TEST_F(FileOperationDialogTest, DestinationChecks)
{
    const QString cur = makeDir("cur");
    makeDir("cur/sub");
    struct Case {
        QString typed;
        QString current;
        QString error; // part of the message; empty when accepted
        QString dest;
        QString target;
    };
    // In the accepted rows Dest is the cleaned path with a closing slash, and Target is the
    // nearest folder that already exists. For cur/sub/../new/deeper, Dest becomes cur/new/deeper/
    // while Target stays cur, as new does not exist yet. The text "/tmp/.." reduces to the root
    // and is refused just like "/". A relative name needs a current folder, so "sub" without one
    // is ambiguous, while an absolute path is accepted without it.
    const Case cases[] = {
        {"", cur, "has not been specified", {}, {}},
        {"   ", cur, "has not been specified", {}, {}},
        {".", cur, {}, cur + "/", cur},
        {"..", cur, {}, path() + "/", path()},
        {"/", cur, "Cannot create the folder", {}, {}},
        {"/tmp/..", cur, "Cannot create the folder", {}, {}},
        {"sub", "", "ambiguous", {}, {}},
        {"sub", cur, {}, cur + "/sub/", cur + "/sub"},
        {cur + "/sub/../new/deeper", cur, {}, cur + "/new/deeper/", cur},
        {"  " + cur + "/sub  ", "", {}, cur + "/sub/", cur + "/sub"},
    };
    for (const Case &c : cases) {
        const TDestinationCheck check = CheckDestinationText(c.typed, c.current);
        SCOPED_TRACE(c.typed.toStdString());
        // For a refused text only the message is compared; Dest and Target are not looked at.
        if (c.error.isEmpty()) {
            EXPECT_TRUE(check.Error.isEmpty()) << check.Error.toStdString();
            EXPECT_EQ(check.Dest, c.dest);
            EXPECT_EQ(check.Target, c.target);
        } else {
            EXPECT_TRUE(check.Error.contains(c.error)) << check.Error.toStdString();
        }
    }
}

TEST_F(FileOperationDialogTest, FailedChecksAreToldAndKeepTheDialogOpen)
{
    const QString file = writeFile("cur/a.txt", "a");
    foundation::TScriptedTaskDialogAnswers answers;
    bool started = true;
    WhenDialogShown([&](TformFileOp *Dialog) {
        Dialog->BEdDestination->clear();
        Dialog->btOK->click();
        // The message is awaited rather than expected right after the click, and the number of
        // questions tells the two refusals apart.
        EXPECT_TRUE(WaitUntil([&answers] { return answers.Questions().size() == 1; }));
        EXPECT_TRUE(Dialog->isVisible());
        Dialog->BEdDestination->setText(pathOf("dst"));
        Dialog->AddDroppedItems({pathOf("cur/gone.txt")});
        // Row 0 is the existing a.txt, as dropped items are appended. Removing it leaves only the
        // missing file, so the second OK passes the destination check and fails for want of an
        // item.
        Dialog->RemoveFO(0);
        Dialog->btOK->click();
        EXPECT_TRUE(WaitUntil([&answers] { return answers.Questions().size() == 2; }));
        EXPECT_TRUE(Dialog->isVisible());
        EXPECT_EQ(Dialog->BEdDestination->text(), pathOf("dst")) << "what was typed stays";
        Dialog->btCancel->click();
    });
    started = RunToEnd(Request({file}, pathOf("cur"), {}, foundation::opCopy));
    EXPECT_FALSE(started);
    ASSERT_EQ(answers.Questions().size(), 2);
    EXPECT_TRUE(answers.Questions().at(0).Dialog.Content.contains("has not been specified"));
    EXPECT_TRUE(answers.Questions().at(1).Dialog.Content.contains("There is no file to handle"));
    EXPECT_TRUE(answers.Questions().at(1).Dialog.Content.contains(
        "\"" + pathOf("cur/gone.txt") + "\": No such file or directory"))
        << "each item is named with the reason";
    // A refused start must not have created the destination folder either.
    EXPECT_FALSE(QFileInfo::exists(pathOf("dst")));
}

// A copy or move of a folder onto itself or into its own child is
// refused at OK, naming the folder; the dialog stays for another choice.
TEST_F(FileOperationDialogTest, AFolderOntoOrIntoItselfIsRefusedAndTheDialogStays)
{
    writeFile("cur/folder/file.txt", "inside");
    makeDir("cur/folder/empty");
    const QString folder = pathOf("cur/folder");
    const auto before = TreeSnapshot(pathOf("cur"));
    for (const TOperationBetweenFrames operation : {foundation::opCopy, foundation::opMoveRename}) {
        // With two operations and two destinations this makes four rounds. Copying cur/folder to
        // cur would land on cur/folder itself, hence "onto itself"; cur/folder/empty lies inside
        // the source, hence "into itself".
        for (const QString &destination : {pathOf("cur"), pathOf("cur/folder/empty")}) {
            SCOPED_TRACE(destination.toStdString());
            // A new recorder for each round keeps the count of one question from including those
            // of earlier rounds.
            foundation::TScriptedTaskDialogAnswers answers;
            WhenDialogShown([&](TformFileOp *Dialog) {
                Dialog->btOK->click();
                EXPECT_TRUE(WaitUntil([&answers] { return !answers.Questions().isEmpty(); }));
                EXPECT_TRUE(Dialog->isVisible());
                Dialog->btCancel->click();
            });
            EXPECT_FALSE(RunToEnd(Request({folder}, pathOf("cur"), destination, operation)));
            ASSERT_EQ(answers.Questions().size(), 1);
            const QString told = answers.Questions().first().Dialog.Content;
            EXPECT_TRUE(told.contains(folder)) << told.toStdString();
            EXPECT_TRUE(told.contains(destination == pathOf("cur") ? "onto itself" : "into itself"))
                << told.toStdString();
            EXPECT_EQ(TreeSnapshot(pathOf("cur")), before);
        }
    }
}

TEST_F(FileOperationDialogTest, OperationChoiceWarningAndTrashTarget)
{
    const QString file = writeFile("cur/a.txt", "a");
    TformFileOp dialog;
    dialog.AddFOToList(file);
    // The target is set before the dialog is shown, and the destination box is checked for it only
    // afterwards.
    dialog.PIDLTarget = pathOf("dst");
    dialog.show();
    EXPECT_FALSE(dialog.rgDelete->isEnabled());
    EXPECT_EQ(dialog.BEdDestination->text(), pathOf("dst"));

    dialog.rbDelete->click();
    dialog.rbDefinitely->click();
    EXPECT_EQ(dialog.OperationType, foundation::opKill);
    // isVisibleTo asks whether the label would show within the dialog, whatever the state of the
    // dialog itself.
    EXPECT_TRUE(dialog.lblWarning->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.gbDest->isEnabled());
    dialog.rbCopy->click();
    EXPECT_EQ(dialog.OperationType, foundation::opCopy);
    EXPECT_FALSE(dialog.lblWarning->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.gbDest->isEnabled());
    dialog.hide();

    // The trash is given in two spellings, its special folder name and the real path of its files
    // folder. Each is tried with three requested operations, and all six dialogs must turn the
    // request into a recycle when shown.
    for (const QString &trash : QStringList{QString(platform::TrashFolderName),
                                 QFile::decodeName(platform::TrashPath()) + "/files"}) {
        for (const TOperationBetweenFrames asked : {foundation::opCopy, foundation::opMoveRename, foundation::opLink}) {
            TformFileOp toTrash;
            toTrash.AddFOToList(file);
            toTrash.PIDLTarget = trash;
            toTrash.OperationType = asked;
            toTrash.show();
            EXPECT_EQ(toTrash.OperationType, foundation::opRecycle) << trash.toStdString();
            EXPECT_TRUE(toTrash.rbDelete->isChecked() && toTrash.rbToTrash->isChecked());
            EXPECT_FALSE(toTrash.lblWarning->isVisibleTo(&toTrash));
        }
    }
}

TEST_F(FileOperationDialogTest, ItemsRefusedForTheOperationStayListedButAreNotAllowed)
{
    const QString file = writeFile("cur/a.txt", "a");
    TformFileOp dialog;
    dialog.AddFOToList(file);
    dialog.AddFOToList(pathOf("cur/gone.txt"));
    dialog.SortFOList();
    // Flags depend on the operation. A missing source rules out a copy, so that item is marked
    // virtual, red and struck out but keeps its row.
    dialog.UpdateItemFlags(foundation::opCopy);
    // The items are read in the list's order.
    ASSERT_TRUE(WaitUntil([&dialog] { return dialog.GetFO(1).FOVirtual; }));
    ASSERT_EQ(dialog.FOCount(), 2);
    EXPECT_TRUE(dialog.GetFO(0).FOAllowed && !dialog.GetFO(0).FOVirtual);
    EXPECT_TRUE(!dialog.GetFO(1).FOAllowed && dialog.GetFO(1).FOVirtual);
    EXPECT_EQ(dialog.VT->topLevelItem(1)->foreground(0).color(), QColor(Qt::red));
    EXPECT_TRUE(dialog.VT->topLevelItem(1)->font(0).strikeOut());
    dialog.UpdateItemFlags(foundation::opLink);
    // The flag was false under the copy, so seeing it true proves that the second pass has reached
    // this item.
    ASSERT_TRUE(WaitUntil([&dialog] { return dialog.GetFO(1).FOAllowed; }));
    EXPECT_TRUE(dialog.GetFO(1).FOAllowed && !dialog.GetFO(1).FOVirtual) << "a link may point anywhere";
}

TEST_F(FileOperationDialogTest, DropsAddNewItemsToTheListAndSetTheDestination)
{
    const QString a = writeFile("cur/a.txt", "a");
    const QString b = writeFile("other/b.txt", "b");
    const QString folder = makeDir("target");
    TformFileOp dialog;
    dialog.AddFOToList(a);
    dialog.show();
    // Of the three dropped paths one is already listed and repeated, so only b is new and the
    // count goes from one to two.
    EXPECT_TRUE(Drop(dialog.VT->viewport(), {a, b, a}));
    ASSERT_EQ(dialog.FOCount(), 2) << "a listed item is not added again";
    EXPECT_EQ(dialog.GetFO(1).FOFilePath, b);
    EXPECT_TRUE(Drop(dialog.gbDest, {folder}));
    EXPECT_TRUE(WaitUntil([&] { return dialog.BEdDestination->text() == folder; }))
        << dialog.BEdDestination->text().toStdString();
}

TEST_F(FileOperationDialogTest, RecentDestinationsAreCappedAndMovedToTheTop)
{
    QStringList recent;
    for (int i = 0; i < 60; ++i)
        recent = WithRecentDestination(recent, QStringLiteral("/d%1").arg(i));
    // Adding /d0 to /d59 puts each new path on top and drops the oldest. What remains runs from
    // /d59 down to /d10, which is 50 entries.
    ASSERT_EQ(recent.size(), MaxRecentDestinations);
    EXPECT_EQ(recent.first(), "/d59");
    EXPECT_EQ(recent.last(), "/d10");
    // A path already in the list moves to the top instead of being added again, so the size stays
    // the same and nothing falls off the end.
    recent = WithRecentDestination(recent, "/d30");
    EXPECT_EQ(recent.size(), MaxRecentDestinations);
    EXPECT_EQ(recent.first(), "/d30");
    EXPECT_EQ(recent.count("/d30"), 1);

    // The extra entry makes the list one longer than the limit. Reading back the original list
    // shows that the limit holds in the file too, and that the end is what gets cut.
    WriteRecentDestinations(pathOf("Quillenmark.ini"), recent + QStringList{"/over"});
    EXPECT_EQ(recentInIni(), recent);
}

TEST_F(FileOperationDialogTest, CopiesThroughTheDialogAndRemembersOnlyCopyDestinations)
{
    WriteRecentDestinations(pathOf("Quillenmark.ini"), {"/older"});
    writeFile("left/tree/top.txt", "top level");
    // The length 3 has to be given because the literal begins with a zero byte and would otherwise
    // count as empty. The file is 300003 bytes long and ends in bytes that a text copy could
    // damage.
    writeFile("left/tree/sub/deep/data.bin", QByteArray(300000, '\x5a') + QByteArray("\0\1\2", 3));
    writeFile("left/tree/sub/.hidden", "dot");
    makeDir("left/tree/empty");
    writeFile("left/single.txt", "single");
    const QString right = makeDir("right");
    WhenDialogShown([&](TformFileOp *Dialog) { Dialog->btOK->click(); });
    EXPECT_TRUE(RunToEnd(
        Request({pathOf("left/tree"), pathOf("left/single.txt")}, pathOf("left"), right, foundation::opCopy)));
    // The two requested items are everything in left, so the whole folders can be compared,
    // including the hidden file and the empty folder.
    EXPECT_EQ(TreeSnapshot(right), TreeSnapshot(pathOf("left")));
    EXPECT_EQ(recentInIni(), (QStringList{right, "/older"}));

    WhenDialogShown([&](TformFileOp *Dialog) { Dialog->btOK->click(); });
    EXPECT_TRUE(RunToEnd(Request({pathOf("right/single.txt")}, right, right, foundation::opRecycle)));
    EXPECT_FALSE(QFileInfo::exists(pathOf("right/single.txt")));
    EXPECT_EQ(recentInIni(), (QStringList{right, "/older"})) << "a deletion leaves the list alone";
}

TEST_F(FileOperationDialogTest, EveryWayOfEndingTheDialogTellsItsEnd)
{
    const QString file = writeFile("cur/a.txt", "a");
    const QString notAFolder = writeFile("blocker", "x");
    // Questions raised during the runs are met by scripted answers, so no round waits for a
    // person.
    TScriptedConfirmAnswers confirmations;
    struct Case {
        const char *name;
        std::function<void(TformFileOp *)> action;
        bool started;
    };
    const Case cases[] = {
        {"cancel button", [](TformFileOp *Dialog) { Dialog->btCancel->click(); }, false},
        {"window closed", [](TformFileOp *Dialog) { Dialog->close(); }, false},
        {"escape", [](TformFileOp *Dialog) { QTest::keyClick(Dialog, Qt::Key_Escape); }, false},
        {"dialog deleted", [](TformFileOp *Dialog) { Dialog->deleteLater(); }, false},
        // The worker cannot make its destination and stops early.
        {"worker fails",
         [&](TformFileOp *Dialog) {
             // The parent of this destination is a regular file, so the folder cannot be made. The
             // work still counts as started, and its failure must report an end like any other.
             Dialog->BEdDestination->setText(notAFolder + "/inside");
             Dialog->btOK->click();
         },
         true},
    };
    for (const Case &c : cases) {
        WhenDialogShown(c.action);
        EXPECT_EQ(RunToEnd(Request({file}, pathOf("cur"), pathOf("dst"), foundation::opCopy)),
                  c.started)
            << c.name;
        EXPECT_FALSE(QFileInfo::exists(pathOf("dst"))) << c.name;
    }
    EXPECT_EQ(ContentOf(notAFolder), "x");
}

// A modal dialog returns to the caller at once: nothing waits on the GUI
// thread for the dialog or its work, whose end is told by a signal.
TEST_F(FileOperationDialogTest, AModalDialogAndItsWorkNeverHoldTheCaller)
{
    const QString file = writeFile("cur/a.txt", "modal");
    const QString dst = makeDir("dst");
    bool ended = false;
    bool started = false;
    TFileOpRequest request = Request({file}, pathOf("cur"), dst, foundation::opCopy);
    request.OnEnded = [&](bool Started) {
        ended = true;
        started = Started;
    };
    // The guarded pointer turns null when the dialog is destroyed, which lets the last check see
    // that without touching freed memory.
    const QPointer<TformFileOp> dialog = RunFileOperationDialog(request);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(ended);
    dialog->btOK->click();
    EXPECT_FALSE(ended) << "the work runs on after the click returned";
    EXPECT_TRUE(WaitUntil([&ended] { return ended; }));
    EXPECT_TRUE(started);
    EXPECT_EQ(ContentOf(dst + "/a.txt"), "modal");
    EXPECT_TRUE(WaitUntil([&dialog] { return dialog.isNull(); })) << "the dialog frees itself";
}

TEST_F(FileOperationDialogTest, InTheBackgroundTheDialogClosesOnceTheWorkStarted)
{
    const QString file = writeFile("cur/a.txt", "background");
    const QString dst = makeDir("dst");
    EXPECT_NE(RunFileOperationDialog(Request({file}, pathOf("cur"), dst, foundation::opMoveRename, true)), nullptr);
    TformFileOp *dialog = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<TformFileOp *>(widget); found && found->isVisible())
            dialog = found;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->rbMove->isChecked());
    // The dialog goes away by itself after OK, so from here on it is watched through the guard and
    // the raw pointer is not used again.
    const QPointer<TformFileOp> guard(dialog);
    dialog->btOK->click();
    EXPECT_TRUE(WaitUntil([&guard] { return guard.isNull(); }));
    // This is a separate wait because the dialog closes when the work starts, not when it ends. A
    // move is finished only when the new file exists and the old one is gone.
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(dst + "/a.txt") && !QFileInfo::exists(file); }));
    EXPECT_EQ(ContentOf(dst + "/a.txt"), "background");
}

// The dialog opened on items of a file system that answers each call
// slowly: the window's thread never calls it. The names show at once; each
// item's icon and flags arrive from a worker; OK checks the start on a
// worker too and, pressed twice, starts the copy once.
TEST_F(FileOperationDialogTest, TheItemsOfASlowMountAreReadOnAWorker)
{
    const TSlowMount mount(pathOf("mnt"), 2, 20, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString dst = makeDir("dst");
    const QStringList items{mount.FilePath(0), mount.FilePath(1)};
    const TStallWatch watch;
    // Calls recorded so far belong to the test's own preparation. Later checks skip that many
    // entries and compare the rest as text, so a failure prints the offending calls.
    const qsizetype callsBefore = mount.CallsFrom().size();
    bool ended = false;
    bool started = false;
    int launched = 0;
    // absolutePath only works on the text of an absolute path, so it does not call the mount from
    // this thread.
    TFileOpRequest request = Request(items, QFileInfo(items[0]).absolutePath(), dst, foundation::opCopy);
    request.OnFrmFileOpLaunched = [&launched](QObject *) { ++launched; };
    request.OnEnded = [&](bool Started) {
        ended = true;
        started = Started;
    };
    const QPointer<TformFileOp> dialog = RunFileOperationDialog(request);
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->VT->topLevelItemCount(), 2);
    EXPECT_EQ(dialog->VT->topLevelItem(0)->text(0), "f0");
    EXPECT_EQ(dialog->VT->topLevelItem(1)->text(0), "f1");
    ASSERT_TRUE(WaitUntil([&dialog] { return dialog->GetFO(0).FOAllowed && dialog->GetFO(1).FOAllowed; }));
    EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "") << "calls from the window's thread";

    dialog->btOK->click();
    // No events are handled between the two clicks, so the second one comes while the first start
    // is still being checked.
    dialog->btOK->click();
    ASSERT_TRUE(WaitUntil([&ended] { return ended; }));
    EXPECT_TRUE(started);
    EXPECT_EQ(launched, 1) << "started once";
    EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "") << "calls from the window's thread";
    EXPECT_EQ(ContentOf(dst + "/f0"), "");
    EXPECT_EQ(ContentOf(dst + "/f1"), "");
    EXPECT_LE(watch.Longest(), TStallWatch::Allowed());
}

// Each item shows its own type's icon once it was read.
TEST_F(FileOperationDialogTest, TheItemsIconsArriveFromAWorker)
{
    const QStringList items{makeDir("cur/folder"), writeFile("cur/page.html", "<html></html>"),
                            writeFile("cur/picture.png", "\x89PNG\r\n\x1a\n")};
    TformFileOp dialog;
    for (const QString &item : items)
        dialog.AddFOToList(item);
    dialog.SortFOList();
    dialog.show();
    // Items are read in list order, so once the last row is allowed the icons of the rows above it
    // have arrived too.
    ASSERT_TRUE(WaitUntil([&dialog] { return dialog.GetFO(dialog.FOCount() - 1).FOAllowed; }));
    const int size = dialog.VT->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, dialog.VT);
    for (int row = 0; row < dialog.FOCount(); ++row) {
        // Sorting may have changed the order in which items were added, so the path is taken from
        // the row and not from the items list.
        SCOPED_TRACE(dialog.GetFO(row).FOFilePath.toStdString());
        EXPECT_EQ(IconPictureOf(dialog, row), SystemIconPictureOf(dialog.GetFO(row).FOFilePath, size));
    }
    // The loop above would also pass if every file got one and the same generic picture; this
    // comparison rules that out.
    EXPECT_NE(IconPictureOf(dialog, 0), IconPictureOf(dialog, 1)) << "a folder and a page look apart";
}

// Items and a destination dropped from a file system that answers each
// call slowly are read on a worker: the window's thread never calls it.
TEST_F(FileOperationDialogTest, DropsOfASlowMountAreReadOnAWorker)
{
    const TSlowMount mount(pathOf("mnt"), 2, 20, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString slow = QFileInfo(mount.FilePath(0)).absolutePath();
    TformFileOp dialog;
    dialog.AddFOToList(writeFile("cur/a.txt", "a"));
    dialog.show();
    const qsizetype callsBefore = mount.CallsFrom().size();
    EXPECT_TRUE(Drop(dialog.VT->viewport(), {mount.FilePath(0)}));
    EXPECT_TRUE(Drop(dialog.gbDest, {slow}));
    // The new row, its flag and the destination text arrive separately, so one wait covers all
    // three.
    ASSERT_TRUE(WaitUntil([&] {
        return dialog.FOCount() == 2 && dialog.GetFO(1).FOAllowed && dialog.BEdDestination->text() == slow;
    })) << dialog.BEdDestination->text().toStdString();
    EXPECT_EQ(dialog.GetFO(1).FOFilePath, mount.FilePath(0));
    // The box already holds the folder expected below. Without clearing it, the next wait would
    // succeed before the second drop had any effect.
    dialog.BEdDestination->clear();
    EXPECT_TRUE(Drop(dialog.gbDest, {mount.FilePath(1)}));
    EXPECT_TRUE(WaitUntil([&] { return dialog.BEdDestination->text() == slow; })) << "a file stands for its folder";
    EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "") << "calls from the window's thread";
}

// The dialog closed or freed while its start is checked on a worker starts
// nothing, and the check's answer finds nothing freed.
TEST_F(FileOperationDialogTest, ClosedWhileItsStartIsCheckedItStartsNothing)
{
    const TSlowMount mount(pathOf("mnt"), 1, 20, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString dst = makeDir("dst");
    const struct {
        const char *name;
        std::function<void(TformFileOp *)> end;
    } cases[] = {
        {"cancelled", [](TformFileOp *Dialog) { Dialog->btCancel->click(); }},
        {"freed", [](TformFileOp *Dialog) { delete Dialog; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool ended = false;
        // Starts as true, so the later check passes only if the callback really reported false.
        bool started = true;
        TFileOpRequest request =
            Request({mount.FilePath(0)}, QFileInfo(mount.FilePath(0)).absolutePath(), dst, foundation::opCopy);
        request.OnEnded = [&](bool Started) {
            ended = true;
            started = Started;
        };
        const int windowsBefore = ProgressWindows();
        TformFileOp *dialog = RunFileOperationDialog(request);
        ASSERT_NE(dialog, nullptr);
        dialog->btOK->click();
        // Ends the dialog before any event is handled, so the answer to the start check cannot
        // have been delivered yet. In the second case the pointer is dangling afterwards and must
        // not be used.
        c.end(dialog);
        ASSERT_TRUE(WaitUntil([&ended] { return ended; }));
        EXPECT_FALSE(started);
        // The check's answer, had it been kept, is delivered by now.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
        // Workers have to finish first and their posted answers be delivered next. Counting the
        // windows any earlier could miss an operation that a late answer was about to create.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(ProgressWindows(), windowsBefore) << "no operation was made";
        EXPECT_FALSE(QFileInfo::exists(dst + "/f0"));
    }
}
