/*
 * Tests the task dialog along two paths. Forms built directly from a prepared question are driven
 * by clicks and keys, while TTaskDialog::Execute is answered either by a zero-delay timer working
 * on the active modal form or by a TScriptedTaskDialogAnswers object that is in scope. The answer
 * is read from result() or Execute, and the other inputs reach a TTaskDialog through
 * CollectResults. Custom buttons answer from 100 upwards and radio buttons from 200, in the order
 * of their text lines. The last test changes the skin and dark mode for the whole process and sets
 * them back at its end.
 */
#include "foundation/SynTaskDialogVNX.h"

#include "foundation/uDarkMode.h"
#include "foundation/uSkinColors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace foundation;

namespace {

// Builds the question a form takes without going through Execute. PrepareTaskDialogQuestion runs
// last because it works on the filled-in fields; a test that wants its own default button sets
// ButtonDef on the returned copy.
TTaskDialogQuestion question(const TTaskDialog &dialog, TCommonButtons buttons = {}, TTaskDialogFlags flags = {},
                             int radioDef = 0)
{
    TTaskDialogQuestion q;
    q.Dialog = dialog;
    q.CommonButtons = buttons;
    q.Flags = flags;
    q.RadioDef = radioDef;
    PrepareTaskDialogQuestion(q);
    return q;
}

// Probes a fixed list of answers and counts those that have a button. A button with an answer
// outside the list, such as a fourth custom one (103), would not be counted.
int answerButtons(const TTaskDialogForm &form)
{
    int count = 0;
    for (const int answer : {mrOk, mrCancel, mrAbort, mrRetry, mrYes, mrNo, 100, 101, 102})
        count += form.ButtonForAnswer(answer) != nullptr;
    return count;
}

// Runs the dialog modally and, once it is up, lets `act` work on it.
template <typename Act>
int executeAndAct(TTaskDialog &dialog, TCommonButtons buttons, Act act)
{
    // The timer has to be queued before Execute, which blocks until the dialog is answered; it
    // then fires inside the dialog's own event loop. The lambda keeps its own copy of act.
    QTimer::singleShot(0, [act] {
        auto *form = qobject_cast<TTaskDialogForm *>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda, so act is skipped and Execute goes on waiting
        // for an answer.
        ASSERT_NE(form, nullptr);
        act(*form);
    });
    return dialog.Execute(buttons);
}

} // namespace

TEST(TaskDialogTest, ContentAloneGivesOneOkButtonThatEscapeAlsoPresses)
{
    TTaskDialog dialog;
    dialog.Content = QStringLiteral("Nothing more to say.");
    TTaskDialogForm form(question(dialog));
    // Neither common nor custom buttons were asked for, so the single OK button is supplied by the
    // dialog code.
    EXPECT_EQ(answerButtons(form), 1);
    ASSERT_NE(form.ButtonForAnswer(mrOk), nullptr);

    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), mrOk);

    // The same key on the modal path: Execute must return the value the form ends with.
    EXPECT_EQ(executeAndAct(dialog, {}, [](TTaskDialogForm &f) { QTest::keyClick(&f, Qt::Key_Escape); }), mrOk);
}

TEST(TaskDialogTest, EscapePressesCancelOrElseNoAndClosingAnswersCancel)
{
    TTaskDialog dialog;
    dialog.Content = QStringLiteral("Proceed?");
    TTaskDialogForm yesNo(question(dialog, cbYes | cbNo));
    yesNo.show();
    // There is no Cancel here, so Escape falls through to No.
    QTest::keyClick(&yesNo, Qt::Key_Escape);
    EXPECT_FALSE(yesNo.isVisible());
    EXPECT_EQ(yesNo.result(), mrNo);
    EXPECT_EQ(executeAndAct(dialog, cbYes | cbNo, [](TTaskDialogForm &f) { QTest::keyClick(&f, Qt::Key_Escape); }),
              mrNo);

    TTaskDialogForm retry(question(dialog, cbRetry));
    retry.show();
    QTest::keyClick(&retry, Qt::Key_Escape);
    // Retry is neither a Cancel, a No nor a lone OK, so Escape leaves the form open.
    EXPECT_TRUE(retry.isVisible()) << "nothing to say no or cancel with";
    // Closing the window answers mrCancel even though the form has no Cancel button.
    retry.close();
    EXPECT_EQ(retry.result(), mrCancel);

    TTaskDialogForm yesNoCancel(question(dialog, cbYes | cbNo | cbCancel));
    yesNoCancel.show();
    // With both No and Cancel present, Cancel wins.
    QTest::keyClick(&yesNoCancel, Qt::Key_Escape);
    EXPECT_EQ(yesNoCancel.result(), mrCancel);

    TTaskDialogForm okCancel(question(dialog, cbOK | cbCancel));
    okCancel.show();
    QTest::keyClick(&okCancel, Qt::Key_Escape);
    EXPECT_EQ(okCancel.result(), mrCancel);
}

TEST(TaskDialogTest, EveryButtonAnswersItsOwnValue)
{
    TTaskDialog dialog;
    dialog.Content = QStringLiteral("Choose.");
    // Lines may end in \n or \r\n; the check on button 101 below proves that no carriage return
    // stays in the caption.
    dialog.CustomButtons = QStringLiteral("First\nSecond\r\nThird");
    const TCommonButtons all = cbOK | cbYes | cbNo | cbCancel | cbRetry | cbClose;
    // mrAbort is the answer of the cbClose button. Each answer gets a new form, because a click
    // ends the one it is made on.
    for (const int answer : {100, 101, 102, mrOk, mrYes, mrNo, mrCancel, mrRetry, mrAbort}) {
        TTaskDialogForm form(question(dialog, all));
        QAbstractButton *button = form.ButtonForAnswer(answer);
        ASSERT_NE(button, nullptr) << answer;
        button->click();
        EXPECT_EQ(form.result(), answer);
    }
    TTaskDialogForm form(question(dialog, all));
    EXPECT_EQ(form.ButtonForAnswer(101)->text(), QStringLiteral("Second"));
    EXPECT_EQ(form.ButtonForAnswer(mrYes)->text(), QStringLiteral("Yes"));
}

// Return answers the default button the caller names, as in the desktop's
// own task dialog; a dialog that asks for a text keeps the focus in it.
TEST(TaskDialogTest, ReturnAnswersTheDefaultButton)
{
    TTaskDialog dialog;
    dialog.Content = QStringLiteral("Go on?");
    dialog.CustomButtons = QStringLiteral("First\nSecond");
    // The last case has no common buttons and names the second custom button, 101, as its default.
    const struct {
        TCommonButtons Buttons;
        int Default;
    } cases[] = {
        {cbYes | cbNo, mrYes}, {cbYes | cbNo, mrNo}, {cbOK | cbCancel, mrCancel}, {cbOK | cbCancel, mrOk}, {{}, 101},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Default);
        // Capturing by reference is fine here because Execute runs the lambda before this
        // iteration ends, while c is still alive.
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<TTaskDialogForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            // Focus is checked before the key is sent, since Return closes the dialog.
            EXPECT_EQ(form->focusWidget(), form->ButtonForAnswer(c.Default));
            QTest::keyClick(form, Qt::Key_Return);
        });
        EXPECT_EQ(dialog.Execute(c.Buttons, c.Default), c.Default);
    }

    TTaskDialogQuestion query = question(dialog, cbOK | cbCancel, tdfQuery);
    // Set after question() has prepared the rest, so the form sees Cancel as the caller's choice.
    query.ButtonDef = mrCancel;
    TTaskDialogForm form(query);
    // With a text to enter, Cancel does not take the focus but must still be the default button,
    // so that Return in the edit can reach it.
    EXPECT_NE(form.focusWidget(), form.ButtonForAnswer(mrCancel));
    auto *cancel = qobject_cast<QPushButton *>(form.ButtonForAnswer(mrCancel));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isDefault());
}

TEST(TaskDialogTest, DefaultRadioWinsOverTheFirst)
{
    TTaskDialog dialog;
    dialog.RadioButtons = QStringLiteral("Keep both\nReplace\nSkip");
    struct Case {
        int RadioDef;
        int Clicked;
        int Expected;
    };
    // Clicked is an index into the radio buttons, -1 for no click. Defaults 0 and 299 match no
    // button and fall back to the first, 200; in the last case the form opens on 201 and the click
    // on index 2 turns the result into 202.
    const Case cases[] = {{0, -1, 200}, {201, -1, 201}, {202, -1, 202}, {299, -1, 200}, {201, 2, 202}};
    for (const Case &c : cases) {
        TTaskDialogForm form(question(dialog, cbOK, {}, c.RadioDef));
        ASSERT_EQ(form.RadioButtons().size(), 3);
        if (c.Clicked >= 0)
            form.RadioButtons().at(c.Clicked)->click();
        form.ButtonForAnswer(mrOk)->click();
        // Results go into a copy, so every case starts from the same unanswered dialog.
        TTaskDialog results = dialog;
        form.CollectResults(results);
        EXPECT_EQ(results.RadioResult, c.Expected) << "default " << c.RadioDef;
    }
}

TEST(TaskDialogTest, SelectionListOpensOnTheQueryText)
{
    TTaskDialog dialog;
    dialog.SelectionList = QStringLiteral("alpha\nbeta\ngamma");
    dialog.QueryText = QStringLiteral("beta");
    // Without tdfQuery the list is a plain choice, hence not editable. QueryText only picks the
    // starting entry: "beta" is the second line, so index 1.
    TTaskDialogForm form(question(dialog, cbOK | cbCancel));
    ASSERT_NE(form.SelectionCombo(), nullptr);
    EXPECT_FALSE(form.SelectionCombo()->isEditable());
    EXPECT_EQ(form.SelectionCombo()->currentIndex(), 1);
    form.ButtonForAnswer(mrOk)->click();
    // CollectResults writes the choice back both as an index and as its text.
    form.CollectResults(dialog);
    EXPECT_EQ(dialog.SelectionResult, 1);
    EXPECT_EQ(dialog.QueryText, QStringLiteral("beta"));
}

TEST(TaskDialogTest, MaskedQueryShowsStarsAndReturnsTheEditedText)
{
    TTaskDialog dialog;
    dialog.MainInstruction = QStringLiteral("Password");
    dialog.QueryText = QStringLiteral("abc");
    // The mask changes only what is displayed, one star per character; the collected text is the
    // real one.
    TTaskDialogForm form(question(dialog, cbOK | cbCancel, TTaskDialogFlags(tdfQuery) | tdfQueryMasked));
    QLineEdit *edit = form.QueryEdit();
    ASSERT_NE(edit, nullptr);
    form.show();
    EXPECT_EQ(edit->displayText(), QStringLiteral("***"));
    edit->setText(QStringLiteral("s3cret"));
    EXPECT_EQ(edit->displayText(), QStringLiteral("******"));
    form.ButtonForAnswer(mrOk)->click();
    form.CollectResults(dialog);
    EXPECT_EQ(dialog.QueryText, QStringLiteral("s3cret"));
}

TEST(TaskDialogTest, CommandLinksSplitCaptionAndHintAndTheCheckBoxReportsBack)
{
    TTaskDialog dialog;
    dialog.Content = QStringLiteral("The file exists.");
    // The escaped \\n is a literal backslash and n, which parts a caption from its hint, while a
    // real newline parts two buttons. This text therefore gives button 100 with a hint and button
    // 101 without.
    dialog.CustomButtons = QStringLiteral("Replace\\nThe old file is lost\nSkip");
    dialog.VerificationText = QStringLiteral("Remember my choice");
    TTaskDialogForm form(question(dialog, {}, tdfUseCommandLinks));
    QAbstractButton *replace = form.ButtonForAnswer(100);
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->text(), QStringLiteral("Replace"));
    EXPECT_EQ(replace->toolTip(), QStringLiteral("The old file is lost"));
    EXPECT_EQ(replace->height(), 40);
    ASSERT_NE(form.VerificationBox(), nullptr);
    EXPECT_FALSE(form.VerificationBox()->isChecked());
    // The box is ticked before the link is clicked, because the link ends the dialog.
    form.VerificationBox()->click();
    replace->click();
    EXPECT_EQ(form.result(), 100);
    form.CollectResults(dialog);
    EXPECT_TRUE(dialog.VerificationChecked);
}

TEST(TaskDialogTest, LongCustomButtonsWrapToASecondRow)
{
    TTaskDialog dialog;
    dialog.Content = QStringLiteral("Where shall the copies go?");
    dialog.CustomButtons = QStringLiteral("Copy everything into the chosen folder now\nMove everything into the chosen folder now");
    TTaskDialogForm form(question(dialog));
    QAbstractButton *first = form.ButtonForAnswer(100);
    QAbstractButton *second = form.ButtonForAnswer(101);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(form.width(), 480);
    // The two captions do not fit side by side, and it is the first button that moves to the lower
    // row, 32 pixels below the second.
    EXPECT_EQ(first->y(), second->y() + 32);
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge. With a
    // 12 pixel margin and a width of 480, both buttons end at 468.
    EXPECT_EQ(first->geometry().right() + 1 + 12, form.width());
    EXPECT_EQ(second->geometry().right() + 1 + 12, form.width());
}

TEST(TaskDialogTest, ScriptedAnswersReplaceThePersonAndRecordTheQuestions)
{
    TTaskDialog ask;
    ask.Content = QStringLiteral("Delete %s?");
    ask.RadioButtons = QStringLiteral("Now\nLater");
    ask.VerificationText = QStringLiteral("Remember my choice");
    ask.SelectionList = QStringLiteral("one\ntwo");
    ask.QueryText = QStringLiteral("two");
    {
        // While this object lives, Execute takes its answers from it and shows no form; the inner
        // block ends that before the last check.
        TScriptedTaskDialogAnswers answers;
        TTaskDialogAnswer yes;
        yes.Answer = mrYes;
        yes.VerificationChecked = true;
        // Answers are used in the order they are pushed. This one leaves radio, selection and text
        // unset.
        answers.Push(yes);
        TTaskDialogAnswer custom;
        custom.Answer = 100;
        custom.RadioResult = 200;
        custom.QueryText = QStringLiteral("typed");
        custom.SelectionResult = 0;
        answers.Push(custom);

        // Each run works on a copy, so the results of one do not become the input of the next.
        TTaskDialog first = ask;
        EXPECT_EQ(first.Execute(cbYes | cbNo, 0, {}, tdiQuestion, tfiNone, 201), mrYes);
        EXPECT_TRUE(first.VerificationChecked);
        // Whatever the answer leaves unset comes from the question: the default radio 201, and
        // index 1 because "two" is the second list entry.
        EXPECT_EQ(first.RadioResult, 201);
        EXPECT_EQ(first.SelectionResult, 1);
        EXPECT_EQ(first.QueryText, QStringLiteral("two"));

        TTaskDialog second = ask;
        EXPECT_EQ(second.Execute(cbOK), 100);
        EXPECT_EQ(second.RadioResult, 200);
        EXPECT_EQ(second.QueryText, QStringLiteral("typed"));
        EXPECT_EQ(second.SelectionResult, 0);
        EXPECT_FALSE(second.VerificationChecked);

        TTaskDialog unexpected;
        // Both answers are used up, so a further question is cancelled, yet it is still recorded
        // as the third.
        EXPECT_EQ(unexpected.Execute(), mrCancel);

        ASSERT_EQ(answers.Questions().size(), 3);
        const TTaskDialogQuestion &asked = answers.Questions().first();
        EXPECT_EQ(asked.Dialog.Content, QStringLiteral("Delete %s?"));
        EXPECT_EQ(asked.CommonButtons, cbYes | cbNo);
        EXPECT_EQ(asked.DialogIcon, tdiQuestion);
        // Questions are recorded after preparation: Execute() without arguments shows up with an
        // OK button, mrOk as default and the application's name as title.
        EXPECT_EQ(answers.Questions().at(2).CommonButtons, TCommonButtons(cbOK));
        EXPECT_EQ(answers.Questions().at(2).ButtonDef, mrOk);
        EXPECT_EQ(answers.Questions().at(2).Dialog.Title, QApplication::applicationDisplayName());
    }
    TTaskDialog shown;
    shown.Content = QStringLiteral("A person answers this one.");
    // The scripted answers are gone, so a real form appears again and needs the timer to answer
    // it.
    EXPECT_EQ(executeAndAct(shown, cbOK | cbCancel, [](TTaskDialogForm &f) { f.ButtonForAnswer(mrCancel)->click(); }),
              mrCancel);
}

TEST(TaskDialogTest, DarkSkinGivesLightTextOnADarkBackground)
{
    InitDarkModeSupport();
    InitSkinColors(96);
    // Starts from default colour settings, so the skin chosen next is not mixed with changes made
    // earlier in the process.
    SkinColorSettings = TSkinColorSettings();
    SkinManager().SetSkin(QStringLiteral("Dark"));

    TTaskDialog dialog;
    dialog.MainInstruction = QStringLiteral("Replace the file?");
    dialog.Content = QStringLiteral("The destination already holds a file named \"report.txt\".");
    dialog.VerificationText = QStringLiteral("Remember my choice");
    dialog.Footer = QStringLiteral("Files are compared by name.");
    TTaskDialogForm form(question(dialog, cbYes | cbNo, {}, 0));
    form.show();
    const QImage shot = form.grab().toImage();
    const QString saved = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("TaskDialogDark.png"));
    EXPECT_TRUE(shot.save(saved));

    // Widget coordinates are logical but the image is addressed in device pixels; at a ratio of 2,
    // point (4, 4) is read at (8, 8).
    const qreal ratio = shot.devicePixelRatio();
    const QColor background = shot.pixelColor(QPoint(4, 4) * ratio);
    EXPECT_LT(background.lightness(), 80);
    const QRect content = form.ContentLabel()->geometry();
    // Most pixels of a label are background and glyph edges are blended, so the brightest pixel
    // stands for the text colour.
    int brightest = 0;
    for (int y = content.top(); y <= content.bottom(); ++y)
        for (int x = content.left(); x <= content.right(); ++x)
            brightest = qMax(brightest, shot.pixelColor(QPoint(x, y) * ratio).lightness());
    EXPECT_GT(brightest, 180);

    // The skin is shared by the whole process. The checks above are EXPECTs, which do not leave
    // the test, so this reset is reached even when one fails.
    SkinManager().SetSkin(QStringLiteral("Default"));
    SetAppDarkMode(false);
}
