#include "tools/frmDiffOps.h"

#include "fileops/frmConfirmationdlg.h"
#include "foundation/SynTaskDialogVNX.h"
#include "platform/FileNameCodec.h"
#include "support/PrivateTrash.h"
#include "support/EventWait.h"
#include "support/FolderDiffFrameTest.h"
#include "tools/frmDiffDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tools;

namespace {

bool IsLink(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// diff's verdict on two trees: its output, empty when they are equal
// (contents, link targets, names).
QString TreeDifferences(const QString &left, const QString &right)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("--no-dereference"), left, right});
    diff.waitForFinished();
    return QString::fromLocal8Bit(diff.readAllStandardOutput());
}

class DiffOpsTest : public FolderDiffFrameTest {
protected:
    void link(const QString &relative, const QByteArray &target)
    {
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(pathOf(relative)).constData()), 0);
    }

    // Runs Act on the sync dialog from inside its modal loop, then presses
    // OK unless Act closed it.
    void onSyncDialog(const std::function<void(TfrmDiffOps &)> &Act)
    {
        auto *poll = new QTimer(&frame);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, Act] {
            auto *dialog = qobject_cast<TfrmDiffOps *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll->deleteLater();
            poll->stop();
            Act(*dialog);
            if (dialog->isVisible())
                dialog->BtnOK->click();
        });
        poll->start();
    }

};

} // namespace

TEST_F(DiffOpsTest, SyncInEitherDirectionLeavesEqualTreesAndDeletesOnlyWhatWasChosen)
{
    for (const bool toRight : {true, false}) {
        SCOPED_TRACE(toRight ? "left to right" : "right to left");
        const QString from = toRight ? "L" : "R";
        const QString to = toRight ? "R" : "L";
        QDir(path()).removeRecursively();
        QDir().mkpath(path());
        put(from + "/onlyHere/f1", "one");
        put(from + "/onlyHere/f2", "two");
        put(from + "/different.txt", "source");
        put(to + "/different.txt", "destination");
        put(from + "/same.txt");
        put(to + "/same.txt");
        link(from + "/link", "same.txt");
        put(to + "/extra.txt");
        put(to + "/extraFolder/g");
        compare();
        fileops::TScriptedConfirmAnswers fileOpAnswers;

        frame.MarkOperation(toRight ? otCopyLTR : otCopyRTL, true);
        QString caption;
        bool otherWayEnabled = true;
        onSyncDialog([&](TfrmDiffOps &dialog) {
            caption = (toRight ? dialog.chkCpLTR : dialog.chkCpRTL)->text();
            otherWayEnabled = (toRight ? dialog.chkCpRTL : dialog.chkCpLTR)->isEnabled();
        });
        fileOpAnswers.Push(fileops::dmmrYes); // overwrite different.txt
        frame.SynchronizeAction()->trigger();
        EXPECT_EQ(caption, QStringLiteral("Copy 5 item(s) from %1").arg(toRight ? "left to right" : "right to left"));
        EXPECT_FALSE(otherWayEnabled);
        ASSERT_EQ(fileOpAnswers.Questions().size(), 1);
        EXPECT_TRUE(fileOpAnswers.Questions().first().Text.contains(pathOf(to + "/different.txt")));
        EXPECT_TRUE(IsLink(pathOf(to + "/link")));
        // What only the destination had is still there.
        const QString onlyThere = TreeDifferences(pathOf(from), pathOf(to));
        EXPECT_EQ(onlyThere.count(QStringLiteral("Only in %1").arg(pathOf(to))), 2) << onlyThere.toStdString();
        EXPECT_EQ(onlyThere.count(u'\n'), 2) << onlyThere.toStdString();

        select({row("extra.txt"), row("extraFolder")});
        answers.Push(Reply(foundation::mrYes));
        onSyncDialog([](TfrmDiffOps &dialog) { dialog.chkDel2Recycle->setChecked(false); });
        frame.ActionForTag(toRight ? otDelRight : otDelLeft)->trigger();
        EXPECT_EQ(TreeDifferences(pathOf("L"), pathOf("R")), QString());
        // The comparison ran again after the dialog.
        EXPECT_EQ(frame.Comparison().ItemsLeftOnly + frame.Comparison().ItemsRightOnly
                      + frame.Comparison().ItemsModified,
                  0u);
    }
}

TEST_F(DiffOpsTest, DeletionToTheTrashTakesContentsBeforeTheirFolderAndWarnsOfUnlistedEntries)
{
    put("L/gone/a");
    put("L/gone/b");
    put("L/gone/.hidden");
    put("L/kept");
    put("R/kept");
    compare();
    select({row("gone")});
    answers.Push(Reply(foundation::mrYes));
    QStringList list;
    QString caption;
    QString warning;
    onSyncDialog([&](TfrmDiffOps &dialog) {
        list = dialog.lstDelL;
        caption = dialog.chkDelL->text();
        warning = dialog.lblUnlisted->isVisible() ? dialog.lblUnlisted->text() : QString();
        EXPECT_TRUE(dialog.chkDel2Recycle->isChecked());
        EXPECT_FALSE(dialog.chkDelR->isEnabled());
    });
    frame.ActionForTag(otDelLeft)->trigger();
    EXPECT_EQ(list, (QStringList{pathOf("L/gone/b"), "", pathOf("L/gone/a"), "", pathOf("L/gone"), ""}));
    EXPECT_EQ(caption, "Delete 3 item(s) from left");
    EXPECT_TRUE(warning.contains(pathOf("L/gone"))) << warning.toStdString();
    EXPECT_FALSE(QFile::exists(pathOf("L/gone")));
    EXPECT_TRUE(QFile::exists(pathOf("L/kept")));
    const QString trash = TestDataHome().filePath("Trash");
    for (const QString name : {"a", "b", "gone"}) {
        EXPECT_TRUE(QFile::exists(trash + "/files/" + name)) << name.toStdString();
        EXPECT_TRUE(QFile::exists(trash + "/info/" + name + ".trashinfo")) << name.toStdString();
    }
    EXPECT_TRUE(QFile::exists(trash + "/files/gone/.hidden"));
}

TEST_F(DiffOpsTest, ACollisionIsReportedByNameAndStopsTheOperationsAfterIt)
{
    fileops::TScriptedConfirmAnswers fileOpAnswers;
    put("L/a/inside");
    put("R/a", "a file");
    put("R/b");
    compare();
    frame.MarkOperation(otCopyLTR, true);
    select({row("b")});
    frame.MarkOperation(otCopyRTL, false);
    fileOpAnswers.Push(fileops::dmmrCancel);
    onSyncDialog([](TfrmDiffOps &) {});
    frame.SynchronizeAction()->trigger();
    ASSERT_EQ(fileOpAnswers.Questions().size(), 1);
    EXPECT_TRUE(fileOpAnswers.Questions().first().Text.contains(pathOf("R/a")))
        << fileOpAnswers.Questions().first().Text.toStdString();
    QFile kept(pathOf("R/a"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "a file");
    EXPECT_FALSE(QFile::exists(pathOf("L/b")));
}

// With nothing marked, the differences are proposed: what a side lacks
// comes from the other, a different pair from its newer side; a pair of
// the same age is left alone. Unticking every box runs nothing.
TEST_F(DiffOpsTest, NothingMarkedProposesTheDifferencesAndUntickedBoxesRunNothing)
{
    for (const bool untick : {true, false}) {
        SCOPED_TRACE(untick ? "every box unticked" : "as proposed");
        QDir(path()).removeRecursively();
        QDir().mkpath(path());
        fileops::TScriptedConfirmAnswers fileOpAnswers;
        put("L/leftOnly.txt", "left");
        put("R/rightOnly/inside.txt", "right");
        put("L/newerRight.txt", "old");
        put("R/newerRight.txt", "newer");
        const struct timespec later[2] = {{1700000100, 0}, {1700000100, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(pathOf("R/newerRight.txt")).constData(), later, 0), 0);
        put("L/sameAge.txt", "1");
        put("R/sameAge.txt", "22");
        compare();
        int comparisons = 0;
        const auto counting =
            QObject::connect(&frame, &TFrameDiffDir::Compared, [&comparisons] { ++comparisons; });
        QStringList captions;
        QList<bool> states;
        onSyncDialog([&](TfrmDiffOps &dialog) {
            for (QCheckBox *box : {dialog.chkCpLTR, dialog.chkCpRTL, dialog.chkMvLTR, dialog.chkMvRTL}) {
                captions << box->text();
                states << box->isEnabled() << box->isChecked();
                if (untick)
                    box->setChecked(false);
            }
        });
        if (!untick)
            fileOpAnswers.Push(fileops::dmmrYes); // replace the older newerRight.txt
        frame.SynchronizeAction()->trigger();
        QObject::disconnect(counting);
        EXPECT_EQ(captions.mid(0, 2), (QStringList{"Copy 1 item(s) from left to right",
                                                   "Copy 3 item(s) from right to left"}));
        EXPECT_EQ(states, (QList<bool>{true, true, true, true, false, false, false, false}));
        EXPECT_EQ(comparisons, 1);
        EXPECT_EQ(fileOpAnswers.Questions().size(), untick ? 0 : 1);
        const auto content = [this](const char *file) {
            QFile read(pathOf(file));
            return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray("(missing)");
        };
        EXPECT_EQ(content("L/sameAge.txt"), "1");
        EXPECT_EQ(content("R/sameAge.txt"), "22");
        EXPECT_EQ(content("R/leftOnly.txt"), untick ? "(missing)" : "left");
        EXPECT_EQ(content("L/rightOnly/inside.txt"), untick ? "(missing)" : "right");
        EXPECT_EQ(content("L/newerRight.txt"), untick ? "old" : "newer");
    }
}

// Nothing marked and nothing to propose: the user is told so, no dialog
// opens and nothing changes.
TEST_F(DiffOpsTest, NothingToDoIsSaidWithoutADialog)
{
    put("L/same.txt");
    put("R/same.txt");
    put("L/sameAge.txt", "1");
    put("R/sameAge.txt", "22");
    compare();
    bool dialogShown = false;
    onSyncDialog([&](TfrmDiffOps &) { dialogShown = true; });
    frame.SynchronizeAction()->trigger();
    EXPECT_FALSE(dialogShown);
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions().first().Dialog.Content, QMDiffSyncNothingToDo());
    for (const auto &[file, content] : {std::pair{"L/sameAge.txt", "1"}, std::pair{"R/sameAge.txt", "22"}}) {
        QFile unchanged(pathOf(file));
        ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
        EXPECT_EQ(unchanged.readAll(), content);
    }
}

TEST_F(DiffOpsTest, AFollowedLinkIsCopiedAndDeletedAsALinkNeverThroughIt)
{
    put("outside/t.txt", "outside");
    makeDir("L");
    makeDir("R");
    link("L/lnk", "../outside");
    TFolderDiffOptions options = frame.Options();
    options.IgnoreReparse = false;
    frame.SetOptions(options);
    compare();
    ASSERT_EQ(row("t.txt")->ParentItem, row("lnk"));
    frame.MarkOperation(otCopyLTR, true);
    QStringList copies;
    onSyncDialog([&](TfrmDiffOps &dialog) { copies = dialog.lstCopyLTR; });
    frame.SynchronizeAction()->trigger();
    EXPECT_EQ(copies, (QStringList{pathOf("L/lnk"), pathOf("R/lnk")}));
    EXPECT_TRUE(IsLink(pathOf("R/lnk")));

    select({row("lnk")});
    answers.Push(Reply(foundation::mrYes));
    QStringList deletions;
    onSyncDialog([&](TfrmDiffOps &dialog) {
        deletions = dialog.lstDelL;
        dialog.chkDel2Recycle->setChecked(false);
    });
    frame.ActionForTag(otDelLeft)->trigger();
    EXPECT_EQ(deletions, (QStringList{pathOf("L/lnk"), ""}));
    EXPECT_FALSE(IsLink(pathOf("L/lnk")));
    EXPECT_TRUE(QFile::exists(pathOf("outside/t.txt")));
}

// Each operation of a synchronisation runs after the one before it has
// ended well, not only the first.
TEST_F(DiffOpsTest, EveryChosenOperationRunsInTurn)
{
    put("L/copied", "c");
    put("L/moved", "m");
    put("R/moved back", "b");
    compare();
    select({row("copied")});
    frame.ActionForTag(otCopyLTR)->trigger();
    select({row("moved")});
    frame.ActionForTag(otMoveLTR)->trigger();
    select({row("moved back")});
    frame.ActionForTag(otMoveRTL)->trigger();
    onSyncDialog([](TfrmDiffOps &) {});
    frame.SynchronizeAction()->trigger();
    EXPECT_EQ(TreeDifferences(pathOf("L"), pathOf("R")).toStdString(),
              QStringLiteral("Only in %1: moved\nOnly in %2: moved back\n").arg(pathOf("R"), pathOf("L")).toStdString());
}

// Synchronisation copies, moves and deletes the very items listed, whatever
// bytes their names hold.
TEST_F(DiffOpsTest, ItemsWhoseNamesAreNotUtf8AreCopiedMovedAndDeleted)
{
    const QString e9 = platform::FileNameToText("\xe9");
    const QString ff = platform::FileNameToText("\xff");
    put("L/caf" + e9 + ".txt", "copied");
    put("L/dir" + ff + "/inner" + e9, "inside");
    put("L/dir" + ff + "/moved" + ff, "moved");
    put("R/dir" + ff + "/inner" + e9, "older");
    put("R/gone" + e9, "deleted");
    compare();
    fileops::TScriptedConfirmAnswers fileOpAnswers;

    select({row("caf" + e9 + ".txt"), row("inner" + e9)});
    frame.ActionForTag(otCopyLTR)->trigger();
    select({row("moved" + ff)});
    frame.ActionForTag(otMoveLTR)->trigger();
    fileOpAnswers.Push(fileops::dmmrYes); // overwrite the older inner file
    QStringList moves;
    onSyncDialog([&moves](TfrmDiffOps &dialog) { moves = dialog.lstMoveLTR; });
    frame.SynchronizeAction()->trigger();
    ASSERT_EQ(fileOpAnswers.Questions().size(), 1);
    EXPECT_EQ(moves, (QStringList{pathOf("L/dir" + ff + "/moved" + ff), pathOf("R/dir" + ff + "/moved" + ff)}));

    select({row("gone" + e9)});
    answers.Push(Reply(foundation::mrYes));
    onSyncDialog([](TfrmDiffOps &dialog) { dialog.chkDel2Recycle->setChecked(false); });
    frame.ActionForTag(otDelRight)->trigger();

    // What was moved left the left side; everything else is now the same.
    const QChar shown(QChar::ReplacementCharacter);
    const QString expected = "Only in " + pathOf("R/dir") + shown + ": moved" + shown + "\n";
    EXPECT_EQ(TreeDifferences(pathOf("L"), pathOf("R")).toStdString(), expected.toStdString());
    struct stat st {};
    EXPECT_NE(::lstat(platform::TextToFileName(pathOf("L/dir" + ff + "/moved" + ff)).constData(), &st), 0);
    EXPECT_NE(::lstat(platform::TextToFileName(pathOf("R/gone" + e9)).constData(), &st), 0);
}
