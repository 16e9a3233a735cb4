/*
 * Plays a user against the confirmation dialog and checks what it shows and what it answers. Most
 * tests lay out a TfrmConfirmDialog with Design, show it without blocking, click its buttons and
 * read result(). Where a blocking window comes up, the reaction is queued first with WhenShown,
 * since the call that opens the window returns only after it is answered. The last test puts
 * scripted answers in place of the dialog and checks the questions they record.
 */
#include "fileops/frmConfirmationdlg.h"

#include "support/EventWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace fileops;

namespace {

// The order matters: VisibleButtons reports in this order and the tests compare whole lists, so an
// expected list must follow it too. The to-all types stay out because Button() is asked for each
// entry here.
const QList<TBtnType> ButtonTypesWithButton = {btYes,    btNo,     btOK,      btCancel,  btRetry,
                                               btIgnore, btRename, btElevate, btViewLog};

// Asks isVisibleTo rather than isVisible, so the result is right even for a dialog that was laid
// out but not yet shown.
QList<TBtnType> VisibleButtons(const TfrmConfirmDialog &dialog)
{
    QList<TBtnType> visible;
    for (const TBtnType type : ButtonTypesWithButton) {
        if (dialog.Button(type)->isVisibleTo(&dialog))
            visible.append(type);
    }
    return visible;
}

// Runs Action on the first visible top-level widget of type T other than
// Except, once the event loop of a modal window shows it.
template <typename T>
void WhenShown(std::function<void(T *)> Action, QWidget *Except = nullptr)
{
    // Polls every 10 ms and keeps polling until a match turns up. The application owns the timer,
    // so it outlives the call that queued it.
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, Action, Except] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *found = qobject_cast<T *>(widget);
            if (found && found != Except && found->isVisible()) {
                // Stopped before Action runs, because Action may open another modal loop in which
                // a live timer would fire again and act twice. deleteLater keeps the timer, and
                // with it this running lambda and its captures, alive until the handler has
                // returned.
                timer->deleteLater();
                timer->stop();
                Action(found);
                return;
            }
        }
    });
    timer->start(10);
}

// One round with the dialog: the types asked for, the buttons that must then show, whether the box
// is ticked first, the button clicked and the answer expected.
struct TAnswerCase {
    TBtnTypes Buttons;
    QList<TBtnType> Visible;
    bool Ticked;
    TBtnType Clicked;
    TDlgMessModalResult Expected;
};

} // namespace

TEST(ConfirmDialog, ButtonsShownAndTheAnswerEachGives)
{
    // The tick changes the answers of Yes, No and Ignore and leaves the others alone. With the box
    // ticked, No gives dmmrNoToAll and Ignore gives dmmrIgnoreAll, while Elevate still gives
    // dmmrTryElevated and Cancel and Retry keep their plain answers.
    const QList<TAnswerCase> cases = {
        // The to-all types have no button: the check box gives their answers.
        {{btYes, btNo, btNoToAll, btYesToAll}, {btYes, btNo}, false, btYes, dmmrYes},
        {{btYes, btNo, btNoToAll, btYesToAll}, {btYes, btNo}, true, btYes, dmmrYesToAll},
        {{btYes, btNo, btNoToAll, btYesToAll}, {btYes, btNo}, true, btNo, dmmrNoToAll},
        {{btYes, btNo, btNoToAll, btYesToAll}, {btYes, btNo}, false, btNo, dmmrNo},
        {{btCancel, btIgnore, btIgnoreAll, btElevate}, {btCancel, btIgnore, btElevate}, true, btIgnore, dmmrIgnoreAll},
        {{btCancel, btIgnore, btIgnoreAll, btElevate}, {btCancel, btIgnore, btElevate}, false, btIgnore, dmmrIgnore},
        {{btCancel, btIgnore, btIgnoreAll, btElevate}, {btCancel, btIgnore, btElevate}, true, btElevate,
         dmmrTryElevated},
        {{btCancel, btRetry, btIgnore}, {btCancel, btRetry, btIgnore}, true, btCancel, dmmrCancel},
        {{btCancel, btRetry, btIgnore}, {btCancel, btRetry, btIgnore}, true, btRetry, dmmrRetry},
        {{btOK, btCancel}, {btOK, btCancel}, false, btOK, dmmrOK},
        {{btYes, btNo, btCancel, btRename, btViewLog}, {btYes, btNo, btCancel, btRename, btViewLog}, false, btCancel,
         dmmrCancel},
    };
    for (const TAnswerCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "buttons " << c.Buttons.Bits() << " clicked " << c.Clicked);
        TfrmConfirmDialog dialog(nullptr);
        dialog.Design(c.Buttons, dtConfirmation, QStringLiteral("Overwrite?"), QString());
        dialog.show();
        EXPECT_EQ(VisibleButtons(dialog), c.Visible);
        if (c.Ticked)
            QTest::mouseClick(dialog.ApplyToAllBox(), Qt::LeftButton);
        // The click closes a dialog that was opened with show(), so result() can be read straight
        // away, with no event loop to leave.
        QTest::mouseClick(dialog.Button(c.Clicked), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), c.Expected);
    }
}

// Enter chooses the first button unless the question names the safe one
// (a full disk's "copy as much as possible?" names Cancel).
TEST(ConfirmDialog, EnterChoosesTheDefaultTheQuestionNames)
{
    // The to-all types are in the set although they have no button, so Enter must land on a real
    // button whichever default is named.
    const TBtnTypes buttons{btYes, btCancel, btIgnore, btYesToAll, btIgnoreAll};
    const QList<std::pair<std::optional<TBtnType>, TDlgMessModalResult>> cases = {
        {std::nullopt, dmmrYes},
        {btCancel, dmmrCancel},
        {btIgnore, dmmrIgnore},
    };
    for (const auto &[chosen, expected] : cases) {
        // -1 in a failure message stands for a question that names no default.
        SCOPED_TRACE(chosen ? int(*chosen) : -1);
        TConfirmQuestion question;
        question.Buttons = buttons;
        question.DialogType = dtConfirmation;
        question.Text = QStringLiteral("No space left on device. Copy as much as possible?");
        question.DefaultButton = chosen;
        // Queued before ExecuteConfirmDialog, which blocks until the dialog is answered. The key
        // goes to the widget with the focus, as a real Enter would, and to the dialog itself if
        // nothing has the focus.
        WhenShown<TfrmConfirmDialog>([](TfrmConfirmDialog *Dialog) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Dialog, Qt::Key_Return);
        });
        EXPECT_EQ(ExecuteConfirmDialog(nullptr, question), expected);
    }
}

TEST(ConfirmDialog, ApplyToAllRowOnlyWithYesNoOrIgnore)
{
    // One of Yes, No or Ignore is enough to bring the row: No alone shows it, while Cancel,
    // Elevate and Retry together do not.
    const QList<QPair<TBtnTypes, bool>> cases = {
        {{btOK}, false},
        {{btOK, btCancel}, false},
        {{btCancel, btRename}, false},
        {{btCancel, btElevate, btRetry}, false},
        {{btYes, btCancel, btElevate}, true},
        {{btNo}, true},
        {{btIgnore, btRename}, true},
    };
    for (const auto &[buttons, rowShown] : cases) {
        TfrmConfirmDialog dialog(nullptr);
        dialog.Design(buttons, dtWarning, QStringLiteral("Text"), QString());
        // The dialog is never shown here, so isVisible() would be false for every case;
        // isVisibleTo tells whether the row would appear with its dialog.
        EXPECT_EQ(dialog.ApplyToAllRow()->isVisibleTo(&dialog), rowShown) << buttons.Bits();
    }
}

TEST(ConfirmDialog, EscapeAndClosingAnswerCancel)
{
    // The second set has no Cancel button, yet Escape must still answer Cancel. The box is ticked
    // first to show that the tick does not alter that answer.
    for (const TBtnTypes buttons : {TBtnTypes{btYes, btNo, btCancel}, TBtnTypes{btIgnore, btRename}}) {
        TfrmConfirmDialog dialog(nullptr);
        dialog.Design(buttons, dtError, QStringLiteral("Failed"), QString());
        dialog.show();
        QTest::mouseClick(dialog.ApplyToAllBox(), Qt::LeftButton);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), dmmrCancel);
        EXPECT_FALSE(dialog.isVisible());
    }
    // Closing the window counts as Cancel even when OK is the sole button, so a caller cannot take
    // a closed message for a confirmed one.
    TfrmConfirmDialog dialog(nullptr);
    dialog.Design({btOK}, dtInformation, QStringLiteral("Done"), QString());
    dialog.show();
    dialog.close();
    EXPECT_EQ(dialog.result(), dmmrCancel);
}

TEST(ConfirmDialog, TextIsShownLiterallyAndTitleDefaultsToTheApplication)
{
    // This sets the name for the whole test program, not just for this dialog, and it stays set
    // after the test.
    QApplication::setApplicationDisplayName(QStringLiteral("Quillenmark"));
    // The ampersand and the tags are there to be misread: rich text would make the x bold and
    // swallow the tags, and a label with a buddy would take the ampersand for a shortcut mark.
    const QString text = QStringLiteral("Overwrite \"Tom & Jerry <b>x</b>.txt\"?");
    TfrmConfirmDialog dialog(nullptr);
    dialog.Design({btYes, btNo}, dtConfirmation, text, QString());
    EXPECT_EQ(dialog.TextLabel()->text(), text);
    EXPECT_EQ(dialog.TextLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.TextLabel()->buddy(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quillenmark"));
    // Design may be called again on the same dialog; a given title then replaces the default one.
    dialog.Design({btYes, btNo}, dtConfirmation, text, QStringLiteral("Copy"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Copy"));
}

TEST(ConfirmDialog, SizeFollowsTheTextAndTheButtons)
{
    TfrmConfirmDialog shortText(nullptr);
    shortText.Design({btOK}, dtInformation, QStringLiteral("One line."), QString());
    shortText.show();
    // Even a single line gets a label at least 100 pixels high, so short questions do not shrink
    // the window to a strip.
    EXPECT_GE(shortText.TextLabel()->height(), 100);

    // 22 characters repeated 60 times make 1320 characters without a line break, so any extra
    // height must come from word wrapping.
    const QString longText = QStringLiteral("a long file name part ").repeated(60);
    TfrmConfirmDialog longOne(nullptr);
    longOne.Design({btOK}, dtInformation, longText, QString());
    longOne.show();
    const int lineHeight = longOne.TextLabel()->fontMetrics().height();
    // Long text widens the label to somewhere above 600 and up to 750 pixels, then wraps; more
    // than five line heights proves that it did.
    EXPECT_LE(longOne.TextLabel()->minimumWidth(), 750);
    EXPECT_GT(longOne.TextLabel()->minimumWidth(), 600);
    EXPECT_GT(longOne.TextLabel()->height(), 5 * lineHeight);

    TfrmConfirmDialog manyButtons(nullptr);
    manyButtons.Design({btYes, btNo, btOK, btCancel, btRetry, btIgnore, btRename, btElevate, btViewLog}, dtWarning,
                       QStringLiteral("x"), QString());
    manyButtons.show();
    int buttonsWidth = 0;
    for (const TBtnType type : ButtonTypesWithButton)
        buttonsWidth += manyButtons.Button(type)->width();
    // The sum leaves out margins and spacing, so it is a lower bound: a narrower window would have
    // to cut or overlap buttons.
    EXPECT_GE(manyButtons.width(), buttonsWidth);
    EXPECT_GE(manyButtons.Button(btElevate)->width(), 100);
}

TEST(ConfirmDialog, TickingTheBoxGivesTheFocusBack)
{
    TfrmConfirmDialog dialog(nullptr);
    dialog.Design({btYes, btNo}, dtConfirmation, QStringLiteral("?"), QString());
    dialog.show();
    // Keyboard focus belongs to the active window, so without this focusWidget() could not report
    // the dialog's button.
    QApplication::setActiveWindow(&dialog);
    dialog.Button(btNo)->setFocus();
    QTest::mouseClick(dialog.ApplyToAllBox(), Qt::LeftButton);
    EXPECT_TRUE(dialog.ApplyToAllBox()->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), dialog.Button(btNo));
    // Enter presses No, which had the focus before the tick. Design was given no to-all type, and
    // the answer is still dmmrNoToAll: the ticked box alone decides.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), dmmrNoToAll);
}

TEST(ConfirmDialog, ViewLogShowsTheLogOnce)
{
    TfrmConfirmDialog dialog(nullptr);
    // The log is filled before Design, and the layout must keep it.
    dialog.LogMemo()->setPlainText(QStringLiteral("copied a\nfailed b"));
    dialog.Design({btOK, btViewLog}, dtError, QStringLiteral("Failed"), QString());
    dialog.show();
    // Taken once the dialog is shown, so that the growth measured below comes from the log and not
    // from the first layout.
    const int height = dialog.height();
    QTest::mouseClick(dialog.Button(btViewLog), Qt::LeftButton);
    EXPECT_TRUE(dialog.LogMemo()->isVisible());
    EXPECT_FALSE(dialog.Button(btViewLog)->isEnabled());
    EXPECT_GE(dialog.height(), height + 96);
    // View Log is the button that gives no answer: it opens the log, disables itself and leaves
    // the question waiting.
    EXPECT_TRUE(dialog.isVisible());
}

TEST(ConfirmDialog, RenameAnswersTheChosenPath)
{
    const QTemporaryDir folder;
    const QString proposed = folder.filePath(QStringLiteral("report.txt"));
    const QString chosen = folder.filePath(QStringLiteral("report (copy).txt"));
    TfrmConfirmDialog dialog(nullptr);
    dialog.SetRenamedItemName(proposed);
    dialog.Design({btIgnore, btRename}, dtWarning, QStringLiteral("Exists"), QString());
    dialog.show();
    QStringList offered;
    // Must be queued before the click on Rename, which does not return until the file dialog is
    // closed. That is also why the lambda may refer to locals of this test.
    WhenShown<QFileDialog>([&](QFileDialog *save) {
        offered = save->selectedFiles();
        save->selectFile(chosen);
        // QFileDialog declares accept() protected while QDialog has it public; the call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog *>(save)->accept();
    });
    QTest::mouseClick(dialog.Button(btRename), Qt::LeftButton);
    EXPECT_EQ(offered, QStringList{proposed});
    EXPECT_EQ(dialog.result(), dmmrRename);
    EXPECT_EQ(dialog.RenamedItemName(), chosen);
}

TEST(ConfirmDialog, AnAbandonedRenameAsksWhatToDo)
{
    const QList<QPair<TBtnType, TDlgMessModalResult>> cases = {
        {btCancel, dmmrCancel}, {btIgnore, dmmrIgnore}, {btRename, dmmrRename}};
    for (const auto &[button, expected] : cases) {
        // A plain copy for the lambdas below, since a structured binding cannot be captured before
        // C++20.
        const TBtnType secondButton = button;
        TfrmConfirmDialog dialog(nullptr);
        dialog.SetRenamedItemName(QStringLiteral("/tmp/report.txt"));
        dialog.Design({btCancel, btRename}, dtWarning, QStringLiteral("Exists"), QString());
        dialog.show();
        QList<TBtnType> secondButtons;
        WhenShown<QFileDialog>([&](QFileDialog *save) {
            // Queued before reject(), because the second dialog opens only after the file dialog
            // has gone. The first dialog is still visible and of the same type, so it is passed as
            // the one to skip.
            WhenShown<TfrmConfirmDialog>(
                [&](TfrmConfirmDialog *second) {
                    secondButtons = VisibleButtons(*second);
                    QTest::mouseClick(second->Button(secondButton), Qt::LeftButton);
                },
                &dialog);
            save->reject();
        });
        QTest::mouseClick(dialog.Button(btRename), Qt::LeftButton);
        // The second question offers Ignore although the first was laid out without it.
        EXPECT_EQ(secondButtons, (QList<TBtnType>{btCancel, btIgnore, btRename}));
        EXPECT_EQ(dialog.result(), expected) << secondButton;
        // Without a chosen file the proposed path stays, even when the second answer is Rename.
        EXPECT_EQ(dialog.RenamedItemName(), QStringLiteral("/tmp/report.txt"));
    }
}

TEST(ConfirmDialog, ScriptedAnswersReplaceTheDialog)
{
    // While this object lives, ExecuteConfirmDialog takes its answers from here and opens no
    // window.
    TScriptedConfirmAnswers answers;
    answers.Push(dmmrYesToAll);
    TConfirmQuestion question;
    question.Buttons = {btYes, btNo, btYesToAll};
    question.Text = QStringLiteral("Overwrite?");
    question.FileToRenameIfAny = QStringLiteral("/x/y.txt");
    EXPECT_EQ(ExecuteConfirmDialog(nullptr, question), dmmrYesToAll);
    // With the queue empty the answer is dmmrCancel, and the question is recorded all the same,
    // hence two entries.
    EXPECT_EQ(ExecuteConfirmDialog(nullptr, question), dmmrCancel);
    ASSERT_EQ(answers.Questions().size(), 2);
    EXPECT_EQ(answers.Questions().at(0).Buttons, question.Buttons);
    EXPECT_EQ(answers.Questions().at(0).FileToRenameIfAny, QStringLiteral("/x/y.txt"));
}
