/*
 * Checks how go-to text becomes a number and how the dialog around it accepts, refuses or cancels
 * input. The parser is tested alone with a table of modes and texts. The dialog tests set the real
 * widgets and click the real buttons, while a scripted answers object records the error messages
 * raised on the way. The last test goes through ShowGotoDialog and checks what comes back in the
 * caller's params.
 */
#include "viewer/frmGoto.h"

#include "foundation/SynTaskDialogVNX.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

TEST(GotoValueTest, ModesParseTheirForms)
{
    struct Case {
        quint8 Mode;
        const char *Text;
        std::optional<qint64> Value;
    };
    // Hex takes bare digits in either case, so 1F is 1*16+15 = 31, while a 0x or $ prefix, an
    // inner blank or empty text gives no value. 9000000000 does not fit in 32 bits, so offsets
    // need the full qint64.
    const Case cases[] = {
        {gmHexOffset, "1F", 31},         {gmHexOffset, "1f", 31},         {gmHexOffset, "0x1F", std::nullopt},
        {gmHexOffset, "", std::nullopt}, {gmHexOffset, "$1F", std::nullopt}, {gmHexOffset, "7FFFFFFFFFFFFFFF", INT64_MAX},
        {gmHexOffset, "1 F", std::nullopt}, {gmLine, "12", 12},           {gmLine, " 12 ", 12},
        {gmLine, "abc", std::nullopt},   {gmLine, "1F", std::nullopt},    {gmPercent, "50", 50},
        {gmOffset, "9000000000", 9000000000}, {gmOffset, "", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseGotoValue(c.Mode, QLatin1String(c.Text)), c.Value) << int(c.Mode) << " " << c.Text;
}

TEST(GotoDialogTest, InvalidValueShowsWhyAndKeepsTheDialogOpen)
{
    foundation::TScriptedTaskDialogAnswers answers;
    TQMFrmGoto dialog;
    dialog.show();
    dialog.cbGotoMode->setCurrentIndex(gmHexOffset);
    dialog.edGotoValue->setText(QStringLiteral("0x1F"));
    dialog.btnOK->click();
    EXPECT_TRUE(dialog.isVisible());
    // The count grows by one for each refused value, so 1 here and 2 below also prove that no
    // extra message appeared.
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions().at(0).Dialog.Title, QStringLiteral("Hexadecimal value error"));
    EXPECT_TRUE(answers.Questions().at(0).Dialog.Content.startsWith(
        QStringLiteral("0x1F is not a valid hexadecimal expression.")));

    dialog.cbGotoMode->setCurrentIndex(gmLine);
    dialog.edGotoValue->setText(QStringLiteral("abc"));
    dialog.btnOK->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(answers.Questions().size(), 2);
    EXPECT_EQ(answers.Questions().at(1).Dialog.Content,
              QStringLiteral("abc is not a valid value. The value must be numeric."));
    EXPECT_EQ(answers.Questions().at(1).Dialog.Title, QStringLiteral("Invalid numeric value"));

    dialog.cbGotoMode->setCurrentIndex(gmHexOffset);
    dialog.edGotoValue->setText(QStringLiteral("1f"));
    dialog.btnOK->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Value(), 31);
}

TEST(GotoDialogTest, ShowGotoDialogReusesTheOwnersDialogAndReturnsTheChoice)
{
    QWidget owner;
    GotoParams params{gmPercent, 0};
    // Queued before the call because ShowGotoDialog does not return until the dialog closes. The
    // lambda runs in that dialog's event loop, and its click ends the call.
    QTimer::singleShot(0, [&owner] {
        auto *dialog = owner.findChild<TQMFrmGoto *>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->cbGotoMode->currentIndex(), int(gmPercent));
        // The Value of 0 passed in appears as 1 in the field.
        EXPECT_EQ(dialog->edGotoValue->text(), QStringLiteral("1"));
        dialog->edGotoValue->setText(QStringLiteral("75"));
        dialog->btnOK->click();
    });
    EXPECT_EQ(ShowGotoDialog(&owner, params), QDialog::Accepted);
    EXPECT_EQ(params.Mode, gmPercent);
    EXPECT_EQ(params.Value, 75);

    params.Mode = gmOffset;
    QTimer::singleShot(0, [&owner] { owner.findChild<TQMFrmGoto *>()->btnCancel->click(); });
    EXPECT_EQ(ShowGotoDialog(&owner, params), QDialog::Rejected);
    EXPECT_EQ(params.Mode, gmOffset);
    // Two calls with the same owner leave one child dialog, so the second call found and reused
    // the first.
    EXPECT_EQ(owner.findChildren<TQMFrmGoto *>().size(), 1);
}

} // namespace
