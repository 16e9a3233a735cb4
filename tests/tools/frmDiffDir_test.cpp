#include "tools/frmDiffDir.h"

#include "tools/frmComparisonProgress.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/uColors.h"
#include "support/FolderDiffFrameTest.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTreeView>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tools;
using namespace foundation;

namespace {

class FrameDiffDirTest : public FolderDiffFrameTest {
protected:
    bool hidden(const TFolderDiffItem *item) const
    {
        const QModelIndex index = frame.Model()->IndexOf(item);
        return frame.LeftTree()->isRowHidden(index.row(), index.parent())
               && frame.RightTree()->isRowHidden(index.row(), index.parent());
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
    for (int op = otNone; op <= otEditRight; ++op) {
        select({row("d")});
        frame.MarkOperation(TOperationTodo(op), false);
        for (const TExpect &expect : rows) {
            const TFolderDiffItem *item = row(expect.name);
            const bool pair = expect.existence == esBoth;
            const bool onLeft = expect.existence == esLeft || pair;
            const bool onRight = expect.existence == esRight || pair;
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

TEST_F(FrameDiffDirTest, SameOrMissingFoldersAreRefusedWithTheirReason)
{
    put("L/a");
    frame.OpenFolder1(pathOf("L"));
    frame.OpenFolder2(pathOf("L"));
    frame.DoCompare();
    frame.OpenFolder2(pathOf("missing"));
    frame.DoCompare();
    ASSERT_EQ(answers.Questions().size(), 2);
    EXPECT_EQ(answers.Questions()[0].Dialog.Content, QMDiffSamePath);
    EXPECT_EQ(answers.Questions()[1].Dialog.Content, QMDiffErrRightPath + '\n' + pathOf("missing"));
    EXPECT_TRUE(frame.Comparison().DiffItems().isEmpty());
}

TEST(ComparisonProgressTest, PauseHoldsAndOnlyAConfirmedAbortStopsTheRun)
{
    TScriptedTaskDialogAnswers answers;
    TCompareControl control;
    TformComparisonProgress progress(control);
    progress.SetIgnoreContent(true);
    progress.show();
    progress.PauseButton()->click();
    EXPECT_TRUE(control.Paused());
    EXPECT_EQ(progress.PauseButton()->text(), QMOpsPrgsResume);

    // Declined: the run goes on and the content switch returns.
    answers.Push(Reply(mrNo));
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
    progress.SetThreadFinished(true);
    progress.CancelButton()->click();
    EXPECT_FALSE(progress.isVisible());
    ASSERT_EQ(answers.Questions().size(), 2);
    EXPECT_EQ(answers.Questions().first().Dialog.Content, QMOpsConfirmAbort);
}
