#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The small modal question for the password of an archive and, for an FTP
// connection, also for the user name. The caller sets ArcPathName and
// ShowUserField, runs exec(), reads the edit fields and frees the dialog.
namespace fileops {

class TformGetPassword : public QDialog {
public:
    explicit TformGetPassword(QWidget *Parent = nullptr);

    // The archive or connection the password is for.
    QString ArcPathName;
    bool ShowUserField = false;

    QLabel *TntlblMsg;
    QLabel *lbUser;
    QLineEdit *TntEdTypeUserName;
    QLabel *lbPassword;
    QLineEdit *TntEdTypePwd;
    QCheckBox *TntChkShowPwd;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    void TntChkShowPwdClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void FormShow();
};

// Shows the dialog modally and answers whether it was confirmed with OK.
bool ExecutePasswordDialog(TformGetPassword &Dialog);

// Test hook: while set, ExecutePasswordDialog shows nothing and answers
// what the hook returns (the hook may fill the fields). An empty function
// removes it.
using TPasswordDialogAnswerHook = std::function<bool(TformGetPassword &Dialog)>;
void SetPasswordDialogAnswerHook(TPasswordDialogAnswerHook Hook);

} // namespace fileops
