/*
 * Drives the folder comparison frame on real folders and checks its two trees, its actions and its
 * behaviour while a comparison runs. DoCompare returns only when the run has ended or been
 * stopped, so tests that act in the middle queue a timer first, and it fires in the event loop
 * that DoCompare keeps going. A hook called for each row handed over lets them hold the worker at
 * a known row; it must be released again or the run cannot end. The last test covers the progress
 * window alone.
 */
#include "tools/frmDiffDir.h"

#include "tools/frmComparisonProgress.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/uColors.h"
#include "support/EventWait.h"
#include "support/FolderDiffFrameTest.h"
#include "support/ReapedThreads.h"
#include "support/SlowMount.h"
#include "support/StallWatch.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <semaphore>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tools;
using namespace foundation;

namespace {

class FrameDiffDirTest : public FolderDiffFrameTest {
protected:
    bool hidden(const TFolderDiffItem *item) const
    {
        // True only when both trees hide the row; a row hidden in one of them counts as shown.
        const QModelIndex index = frame.Model()->IndexOf(item);
        return frame.LeftTree()->isRowHidden(index.row(), index.parent())
               && frame.RightTree()->isRowHidden(index.row(), index.parent());
    }

    // Holds the comparison's worker once it has handed over HeldAfter rows
    // and runs WhileHeld in the progress window's loop as soon as the
    // views show that many rows (or a minute has passed); the worker goes
    // on afterwards.
    void compareHolding(int HeldAfter, const std::function<void()> &WhileHeld)
    {
        // The count starts at zero, so the worker blocks in acquire until the release below.
        std::binary_semaphore release{0};
        frame.SetRowHandedOverHook([&](int handedOver) {
            if (handedOver == HeldAfter)
                release.acquire();
        });
        // Queued before DoCompare, which does not return until the run is over. For the same
        // reason the lambdas can refer to local variables.
        QTimer::singleShot(0, &frame, [&] {
            WaitUntil([&] { return frame.Model()->RowsInTreeOrder().size() >= HeldAfter; });
            WhileHeld();
            // Comes after WhileHeld, so the set of rows cannot grow while that code looks at it.
            // WhileHeld has to return, or the worker stays blocked.
            release.release();
        });
        frame.DoCompare();
        // The hook refers to the local semaphore and must not outlive it.
        frame.SetRowHandedOverHook({});
    }

    // Each row in tree order as "depth name existence:comment hidden".
    static QStringList TreeText(const QList<TFolderDiffItem *> &rows,
                                const std::function<bool(const TFolderDiffItem *)> &isHidden)
    {
        QStringList lines;
        for (const TFolderDiffItem *item : rows) {
            int depth = 0;
            // Counts the parents, so a top-level row has depth 0 and a file in folder d has depth
            // 1.
            for (const TFolderDiffItem *up = item->ParentItem; up; up = up->ParentItem)
                ++depth;
            lines << QStringLiteral("%1 %2 %3:%4 %5")
                         .arg(depth)
                         .arg(item->DisplayName)
                         .arg(int(item->Existence))
                         .arg(item->CommentID)
                         .arg(isHidden(item));
        }
        return lines;
    }
};

} // namespace

TEST_F(FrameDiffDirTest, LeftOnlyFileIsColouredHatchedAndCopiesOnlyToTheRight)
{
    put("L/only.txt");
    makeDir("R");
    compare();
    TFolderDiffItem *only = row("only.txt");
    ASSERT_TRUE(only);
    const QModelIndex index = frame.Model()->IndexOf(only);
    // The colour is asked for per column: the left side shows the deleted colour, and the right
    // side, where the file is missing, a hatched pattern. No parent index is passed since the row
    // is at the top level.
    const QBrush left = frame.Model()->index(index.row(), TFolderDiffModel::colName1).data(Qt::BackgroundRole).value<QBrush>();
    const QBrush right = frame.Model()->index(index.row(), TFolderDiffModel::colName2).data(Qt::BackgroundRole).value<QBrush>();
    EXPECT_EQ(left.color(), ColorToQColor(frame.ColorDeleted()));
    EXPECT_EQ(right.style(), Qt::BDiagPattern);
    select({only});
    EXPECT_TRUE(frame.ActionForTag(otCopyLTR)->isEnabled());
    EXPECT_FALSE(frame.ActionForTag(otCopyRTL)->isEnabled());
    EXPECT_EQ(frame.StatusLine(), "- Item is missing on the right side ");
    EXPECT_TRUE(answers.Questions().isEmpty());
}

// Folder same holds just an identical file and disappears with it, while mixed stays because b
// differs in size. The checks ask for b and not for a, as the name a occurs in both folders.
TEST_F(FrameDiffDirTest, HidingSimilarFilesHidesFoldersWithNothingElseToShow)
{
    put("L/same/a", "1");
    put("R/same/a", "1");
    put("L/mixed/a", "1");
    put("R/mixed/a", "1");
    put("L/mixed/b", "1");
    put("R/mixed/b", "22");
    compare();
    frame.SetShowSimilar(false);
    EXPECT_TRUE(hidden(row("same")));
    EXPECT_FALSE(hidden(row("mixed")));
    EXPECT_FALSE(hidden(row("b")));
    frame.SetShowSimilar(true);
    EXPECT_FALSE(hidden(row("same")));
}

TEST_F(FrameDiffDirTest, BothTreesShareSelectionAndScrolling)
{
    for (int i = 0; i < 200; ++i) {
        put(QStringLiteral("L/f%1").arg(i, 3, 10, QChar(u'0')));
        put(QStringLiteral("R/f%1").arg(i, 3, 10, QChar(u'0')));
    }
    compare();
    // The frame is shown so that the trees are laid out: a scroll bar without a range would not
    // take the value 42.
    frame.show();
    TFolderDiffItem *item = row("f100");
    select({item});
    EXPECT_TRUE(frame.RightTree()->selectionModel()->isRowSelected(frame.Model()->IndexOf(item).row(), {}));
    frame.LeftTree()->verticalScrollBar()->setValue(42);
    EXPECT_EQ(frame.RightTree()->verticalScrollBar()->value(), 42);
}

TEST_F(FrameDiffDirTest, DeclinedDeletionLeavesNoMarks)
{
    put("L/a");
    put("R/a");
    compare();
    select({row("a")});
    // The answer is queued first because the question is asked while trigger() is still running.
    answers.Push(Reply(mrNo));
    frame.ActionForTag(otDelLeft)->trigger();
    EXPECT_EQ(row("a")->OperationTodo, otNone);
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions().first().Dialog.Content, "Are you sure you want to delete?");
}

TEST_F(FrameDiffDirTest, TwoSelectedRowsDisableTheSingleFileRequests)
{
    put("L/a", "1");
    put("R/a", "22");
    put("L/b", "1");
    put("R/b", "22");
    compare();
    select({row("a")});
    EXPECT_TRUE(frame.ActionForTag(otCompare)->isEnabled());
    EXPECT_EQ(frame.StatusLine(), "- Sizes of the two items are different ");
    select({row("a"), row("b")});
    // These requests work on one file or one pair, so a second selected row switches them off,
    // while copying still takes several rows.
    for (int tag : {otCompare, otQuickViewLeft, otQuickViewRight, otEditLeft, otEditRight})
        EXPECT_FALSE(frame.ActionForTag(tag)->isEnabled()) << tag;
    EXPECT_TRUE(frame.ActionForTag(otCopyLTR)->isEnabled());
}

TEST_F(FrameDiffDirTest, RequestsCarryTheFocusedEntriesPaths)
{
    put("L/a", "1");
    put("R/a", "2");
    compare();
    select({row("a")});
    QStringList requests;
    // Both handlers write to one list, which therefore also shows the order of the requests and
    // that the left path comes before the right.
    frame.OnFileCompareWanted = [&](const QString &a, const QString &b) { requests << a << b; };
    frame.OnEditWanted = [&](const QString &a) { requests << "edit " + a; };
    frame.ActionForTag(otCompare)->trigger();
    frame.ActionForTag(otEditRight)->trigger();
    EXPECT_EQ(requests, (QStringList{pathOf("L/a"), pathOf("R/a"), "edit " + pathOf("R/a")}));
}

// Marking a folder marks every row below it, each as far as its own state
// allows, for every mark over every kind of row.
TEST_F(FrameDiffDirTest, MarkingAFolderMarksItsSubtreeAsEachRowAllows)
{
    put("L/d/left");
    put("R/d/right");
    put("L/d/same", "1");
    put("R/d/same", "1");
    put("L/d/changed", "1");
    put("R/d/changed", "22");
    makeDir("L/d/sub");
    makeDir("R/d/sub");
    compare();
    // What the comparison must find for each name. It is checked before any marking, since the
    // allowed marks are worked out from it.
    struct TExpect {
        const char *name;
        TExistenceInSide existence;
        bool modified;
        bool folder;
    };
    const TExpect rows[] = {{"d", esBoth, false, true},        {"sub", esBoth, false, true},
                            {"left", esLeft, false, false},    {"right", esRight, false, false},
                            {"same", esBoth, false, false},    {"changed", esBoth, true, false}};
    for (const TExpect &expect : rows) {
        ASSERT_EQ(row(expect.name)->Existence, expect.existence) << expect.name;
        ASSERT_EQ(row(expect.name)->Modified, expect.modified) << expect.name;
    }
    // The marks of the previous round are still set when the next begins, so a row that does not
    // allow the new mark must also lose its old one.
    for (int op = otNone; op <= otEditRight; ++op) {
        select({row("d")});
        frame.MarkOperation(TOperationTodo(op), false);
        for (const TExpect &expect : rows) {
            const TFolderDiffItem *item = row(expect.name);
            const bool pair = expect.existence == esBoth;
            const bool onLeft = expect.existence == esLeft || pair;
            const bool onRight = expect.existence == esRight || pair;
            // Indexed by the operation's number, so the entries must keep the order of the
            // enumeration, and a new operation needs its entry at the same place. The row "left",
            // a file on one side, allows 1, 3, 5, 9 and 11 besides 0; the folder "d", an unchanged
            // pair, allows 5, 6 and 7.
            const bool allowed[] = {true,
                                    expect.existence == esLeft || (pair && expect.modified),
                                    expect.existence == esRight || (pair && expect.modified),
                                    expect.existence == esLeft || (pair && expect.modified),
                                    expect.existence == esRight || (pair && expect.modified),
                                    onLeft,
                                    onRight,
                                    pair,
                                    pair && !expect.folder,
                                    onLeft && !expect.folder,
                                    onRight && !expect.folder,
                                    onLeft && !expect.folder,
                                    onRight && !expect.folder};
            EXPECT_EQ(item->OperationTodo, allowed[op] ? op : otNone) << "op " << op << " row " << expect.name;
        }
    }
}

// The first comparison is given the same folder twice, the second a folder that does not exist.
// Each asks one question and leaves no items; for the missing folder the text also names the path.
TEST_F(FrameDiffDirTest, SameOrMissingFoldersAreRefusedWithTheirReason)
{
    put("L/a");
    frame.OpenFolder1(pathOf("L"));
    frame.OpenFolder2(pathOf("L"));
    frame.DoCompare();
    frame.OpenFolder2(pathOf("missing"));
    frame.DoCompare();
    ASSERT_EQ(answers.Questions().size(), 2);
    EXPECT_EQ(answers.Questions()[0].Dialog.Content, QMDiffSamePath());
    EXPECT_EQ(answers.Questions()[1].Dialog.Content, QMDiffErrRightPath() + '\n' + pathOf("missing"));
    EXPECT_TRUE(frame.Comparison().DiffItems().isEmpty());
}

// Rows reach both views while the worker runs (here held after ten rows),
// with the display filters applied to them; a second comparison first
// drops the rows of the first. After the end the views hold exactly the
// rows of a run nobody watched, in its order.
TEST_F(FrameDiffDirTest, RowsShowWhileTheComparisonRunsAndEndAsWithoutWatching)
{
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("d/f%1").arg(i, 2, 10, QChar(u'0'));
        put("L/" + name, "1");
        // Every third file differs in size: 10 of the 30 pairs are modified and 20 are identical.
        put("R/" + name, i % 3 ? "1" : "22");
    }
    put("L/only");
    put("R/sub/right");
    // This first run fills the views with rows that the watched run has to drop; only then is the
    // filter switched on.
    compare();
    frame.show();
    frame.SetShowSimilar(false);

    constexpr int HeldAfter = 10;
    qsizetype shownWhileHeld = 0;
    bool progressOpen = false;
    QStringList wronglyShown;
    compareHolding(HeldAfter, [&] {
        const QList<TFolderDiffItem *> rows = frame.Model()->RowsInTreeOrder();
        shownWhileHeld = rows.size();
        progressOpen = frame.ProgressWindow()->isVisible();
        for (const TFolderDiffItem *item : rows) {
            // While the run goes on, only identical files are hidden. Folders stay visible, as a
            // differing file may still turn up below them.
            const bool identicalFile = item->Existence == esBoth && !item->Modified && !item->IsFolder;
            if (identicalFile != hidden(item))
                wronglyShown << item->DisplayName;
        }
        // Paints every row shown: none may be one the worker freed.
        frame.grab();
    });
    EXPECT_EQ(shownWhileHeld, HeldAfter);
    EXPECT_TRUE(progressOpen);
    EXPECT_EQ(wronglyShown, QStringList());
    EXPECT_FALSE(frame.ProgressWindow()->isVisible());

    // The reference run uses the same folders but no frame, hook or filter.
    TFolderDiff unwatched;
    unwatched.FolderPath1 = pathOf("L");
    unwatched.FolderPath2 = pathOf("R");
    TCompareControl control;
    ASSERT_TRUE(unwatched.CompareFolders(control));
    QList<TFolderDiffItem *> unwatchedOrder;
    // A std::function, because a lambda has to be able to name itself to recurse. Each row is
    // noted before its children, which is the tree order of the model.
    const std::function<void(const QList<TFolderDiffItem *> &)> visit = [&](const QList<TFolderDiffItem *> &rows) {
        for (TFolderDiffItem *item : rows) {
            unwatchedOrder << item;
            visit(item->ChildrenItems);
        }
    };
    visit(unwatched.TreeRootList());
    // What the filter hides once all is known: identical files, and folders
    // with nothing else below them.
    const std::function<bool(const TFolderDiffItem *)> finallyHidden = [&](const TFolderDiffItem *item) {
        // For a file the list of children is empty and all_of is true, so being identical is
        // enough. Folder d stays because f00 differs, and sub because it exists on one side only.
        return item->Existence == esBoth && !item->Modified
               && std::all_of(item->ChildrenItems.cbegin(), item->ChildrenItems.cend(), finallyHidden);
    };
    EXPECT_EQ(TreeText(frame.Model()->RowsInTreeOrder(), [&](const TFolderDiffItem *item) { return hidden(item); }),
              TreeText(unwatchedOrder, finallyHidden));
    // Both reports get the same time, so a difference can come only from the results.
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(frame.Comparison().DiffReport(now), unwatched.DiffReport(now));
    EXPECT_EQ(frame.StatusLine(), "- Both items are identical ");
}

// Abort while rows are shown: the partial results go, and the views keep
// no row of them.
TEST_F(FrameDiffDirTest, AbortWhileRowsAreShownLeavesNoRows)
{
    for (int i = 0; i < 20; ++i) {
        put(QStringLiteral("L/f%1").arg(i));
        put(QStringLiteral("R/f%1").arg(i));
    }
    frame.show();
    frame.OpenFolder1(pathOf("L"));
    frame.OpenFolder2(pathOf("R"));
    qsizetype shownBeforeAbort = 0;
    compareHolding(5, [&] {
        shownBeforeAbort = frame.Model()->RowsInTreeOrder().size();
        // Aborting asks for confirmation, so the answer has to be waiting before the click.
        answers.Push(Reply(mrYes));
        frame.ProgressWindow()->CancelButton()->click();
    });
    EXPECT_EQ(shownBeforeAbort, 5);
    EXPECT_EQ(frame.Model()->rowCount(), 0);
    EXPECT_TRUE(frame.Comparison().DiffItems().isEmpty());
    EXPECT_TRUE(frame.TotalItemsLabel()->text().isEmpty());
    EXPECT_FALSE(frame.ProgressWindow()->isVisible());
    // Painting again would reach for any row the views had wrongly kept.
    frame.grab();
}

// A folder opened while a comparison runs stops it: its rows leave the
// views, the progress window closes, and the next comparison runs as usual.
TEST_F(FrameDiffDirTest, OpeningAFolderDuringAComparisonStopsIt)
{
    for (int i = 0; i < 20; ++i) {
        put(QStringLiteral("L/f%1").arg(i));
        put(QStringLiteral("R/f%1").arg(i));
        put(QStringLiteral("R2/f%1").arg(i), "22");
    }
    frame.show();
    frame.OpenFolder1(pathOf("L"));
    frame.OpenFolder2(pathOf("R"));
    int compared = 0;
    // Counts the finished comparisons that the frame announces; a stopped one must not be among
    // them.
    QObject::connect(&frame, &TFrameDiffDir::Compared, [&] { ++compared; });
    std::binary_semaphore release{0};
    frame.SetRowHandedOverHook([&](int handedOver) {
        if (handedOver == 5)
            release.acquire();
    });
    QTimer::singleShot(0, &frame, [&] {
        WaitUntil([&] { return frame.Model()->rowCount() >= 5; });
        // The worker is let go first: blocked in the hook it could not notice that the run is
        // being stopped.
        release.release();
        frame.OpenFolder2(pathOf("R2"));
        frame.grab();
    });
    frame.DoCompare();
    frame.SetRowHandedOverHook({});
    EXPECT_EQ(frame.Folder2(), pathOf("R2"));
    EXPECT_EQ(frame.Model()->rowCount(), 0);
    EXPECT_FALSE(frame.ProgressWindow()->isVisible());
    // The stopped run's end is not taken for a result.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(compared, 0);
    EXPECT_EQ(frame.Model()->rowCount(), 0);

    // Now L is compared with R2, where all 20 files have other contents than in L, so each one
    // counts as modified.
    frame.DoCompare();
    EXPECT_EQ(compared, 1);
    EXPECT_EQ(frame.Comparison().ItemsModified, 20u);
    EXPECT_EQ(frame.Model()->rowCount(), 20);
}

// A comparison whose worker is stuck in a call to a file system that
// answers after 3 s stops at once, whether another folder is opened or the
// frame closes: the window does not wait for the worker, which ends on its
// own later and is cleaned up then.
TEST_F(FrameDiffDirTest, AComparisonStuckOnASlowMountStopsWithoutWaiting)
{
    TSlowMount mount(pathOf("mnt"), 2, 3000);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    put("R/f0");
    put("other/f0");
    const struct {
        const char *Name;
        // Takes the owning pointer by reference, so that a case may destroy the frame.
        std::function<void(std::unique_ptr<TFrameDiffDir> &)> Stop;
    } stops[] = {
        {"another folder opened", [&](std::unique_ptr<TFrameDiffDir> &Frame) { Frame->OpenFolder1(pathOf("other")); }},
        {"the frame closed", [](std::unique_ptr<TFrameDiffDir> &Frame) { Frame.reset(); }},
    };
    for (const auto &stop : stops) {
        SCOPED_TRACE(stop.Name);
        auto stuck = std::make_unique<TFrameDiffDir>();
        stuck->OpenFolder1(pathOf("mnt/slow"));
        stuck->OpenFolder2(pathOf("R"));
        std::chrono::milliseconds longest{};
        // The timer hangs on the application and not on the frame, because its own handler may
        // destroy the frame.
        QTimer::singleShot(0, qApp, [&] {
            // The worker is in its first call to the slow mount by now.
            QTest::qWait(500);
            // The watch covers just the stopping. Longest is read straight afterwards, so the wait
            // of 500 ms above does not count.
            TStallWatch watch;
            stop.Stop(stuck);
            longest = watch.Longest();
        });
        stuck->DoCompare();
        EXPECT_LT(longest, TStallWatch::Allowed()) << longest.count() << " ms";
        // In the second case the frame was destroyed during DoCompare, and there is nothing left
        // to look at.
        if (stuck) {
            EXPECT_EQ(stuck->Model()->rowCount(), 0);
            EXPECT_FALSE(stuck->ProgressWindow()->isVisible());
        }
        // The worker may sit in its call for another few seconds. It has to be gone before the
        // next pass and before the mount goes away at the end of the test.
        EXPECT_TRUE(WaitUntil(ReapedThreadsGone, 60000));
    }
}

TEST(ComparisonProgressTest, PauseHoldsAndOnlyAConfirmedAbortStopsTheRun)
{
    TScriptedTaskDialogAnswers answers;
    TCompareControl control;
    TformComparisonProgress progress(control);
    // Switched on at first, so that the click further down tries to switch it off.
    progress.SetIgnoreContent(true);
    progress.show();
    progress.PauseButton()->click();
    EXPECT_TRUE(control.Paused());
    EXPECT_EQ(progress.PauseButton()->text(), QMOpsPrgsResume());

    // Declined: the run goes on and the content switch returns.
    answers.Push(Reply(mrNo));
    // Changing the switch during a run means aborting it, so it asks the same question as Cancel.
    progress.IgnoreContentToggle()->click();
    EXPECT_FALSE(control.Aborted());
    EXPECT_TRUE(progress.IgnoreContent());
    EXPECT_TRUE(progress.IgnoreContentToggle()->isChecked());
    EXPECT_TRUE(control.Paused());

    // Confirmed: the run is told to stop; the window waits for its end.
    answers.Push(Reply(mrYes));
    progress.CancelButton()->click();
    EXPECT_TRUE(control.Aborted());
    EXPECT_TRUE(progress.isVisible());
    // With the worker reported as finished, the same button closes the window without asking; the
    // count of two questions below confirms that.
    progress.SetThreadFinished(true);
    progress.CancelButton()->click();
    EXPECT_FALSE(progress.isVisible());
    ASSERT_EQ(answers.Questions().size(), 2);
    EXPECT_EQ(answers.Questions().first().Dialog.Content, QMOpsConfirmAbort());
}
