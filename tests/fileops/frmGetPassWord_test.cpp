#include "fileops/frmGetPassWord.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace fileops;

namespace {

TEST(GetPasswordTest, LongPathIsShortenedInTheMiddleOnTheSecondLine)
{
    TformGetPassword dialog;
    const QString folder = QStringLiteral("/home/user/") + QStringLiteral("a-rather-long-folder-name/").repeated(8);
    dialog.ArcPathName = folder + QStringLiteral("backup.7z");
    dialog.show();
    const QStringList lines = dialog.TntlblMsg->text().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("A password is needed for"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("/home"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("/backup.7z"))) << lines[1].toStdString();
    EXPECT_LT(lines[1].size(), dialog.ArcPathName.size());
    EXPECT_LE(dialog.TntlblMsg->fontMetrics().horizontalAdvance(lines[1]), dialog.TntlblMsg->contentsRect().width());
}

TEST(GetPasswordTest, EscapeCancelsAndTheFieldsStayReadable)
{
    TformGetPassword dialog;
    dialog.ShowUserField = true;
    dialog.open();
    QTest::keyClicks(dialog.TntEdTypeUserName, QStringLiteral("anna"));
    QTest::keyClicks(dialog.TntEdTypePwd, QStringLiteral("s3cret"));
    QTest::keyClick(dialog.TntEdTypePwd, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.TntEdTypeUserName->text(), QStringLiteral("anna"));
    EXPECT_EQ(dialog.TntEdTypePwd->text(), QStringLiteral("s3cret"));
}

TEST(GetPasswordTest, EnterAccepts)
{
    TformGetPassword dialog;
    dialog.open();
    QTest::keyClicks(dialog.TntEdTypePwd, QStringLiteral("pw"));
    QTest::keyClick(dialog.TntEdTypePwd, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.TntEdTypePwd->text(), QStringLiteral("pw"));
}

TEST(GetPasswordTest, ShowPasswordRevealsThePassword)
{
    TformGetPassword dialog;
    EXPECT_EQ(dialog.TntChkShowPwd->text(), QStringLiteral("&Show password"));
    dialog.show();
    EXPECT_EQ(dialog.TntEdTypePwd->echoMode(), QLineEdit::Password);
    QTest::mouseClick(dialog.TntChkShowPwd, Qt::LeftButton, {}, QPoint(4, dialog.TntChkShowPwd->height() / 2));
    EXPECT_EQ(dialog.TntEdTypePwd->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(dialog.TntChkShowPwd, Qt::LeftButton, {}, QPoint(4, dialog.TntChkShowPwd->height() / 2));
    EXPECT_EQ(dialog.TntEdTypePwd->echoMode(), QLineEdit::Password);
}

// Each showing starts without a password; the user field is there only
// when asked for and keeps what the caller put in.
TEST(GetPasswordTest, EveryShowingStartsWithAnEmptyPassword)
{
    TformGetPassword dialog;
    for (const bool withUser : {false, true}) {
        dialog.ShowUserField = withUser;
        dialog.TntEdTypeUserName->setText(QStringLiteral("kept"));
        dialog.TntEdTypePwd->setText(QStringLiteral("left over"));
        dialog.show();
        EXPECT_TRUE(dialog.TntEdTypePwd->text().isEmpty());
        EXPECT_EQ(dialog.TntEdTypeUserName->isVisible(), withUser);
        EXPECT_EQ(dialog.lbUser->isVisible(), withUser);
        EXPECT_EQ(dialog.TntEdTypeUserName->text(), QStringLiteral("kept"));
        dialog.hide();
    }
}

// Typing goes to the first empty field: a user name the address gave is
// never overwritten by the password typed after it.
TEST(GetPasswordTest, FocusIsOnTheFirstEmptyField)
{
    const struct {
        bool WithUser;
        const char *User;
        bool OnUser;
    } rows[] = {{true, "", true}, {true, "anna", false}, {false, "", false}};
    for (const auto &row : rows) {
        TformGetPassword dialog;
        dialog.ShowUserField = row.WithUser;
        dialog.TntEdTypeUserName->setText(QString::fromLatin1(row.User));
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QWidget *expected = row.OnUser ? static_cast<QWidget *>(dialog.TntEdTypeUserName) : dialog.TntEdTypePwd;
        EXPECT_EQ(dialog.focusWidget(), expected) << row.User;
        QTest::keyClicks(dialog.focusWidget(), QStringLiteral("typed"));
        EXPECT_EQ(dialog.TntEdTypeUserName->text(), QString::fromLatin1(row.OnUser ? "typed" : row.User));
    }
}

} // namespace
