/*
 * Asks for a password, and for a user name too where ShowUserField is set. The constructor builds
 * the widgets and their layout once; what depends on the caller's fields is filled in when the
 * dialog shows. ExecutePasswordDialog runs it modally, unless a hook is set: then the hook answers
 * and no show event prepares the fields.
 */
#include "fileops/frmGetPassWord.h"

#include "fileops/uFileOpsTexts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/uSkinColors.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace fileops {

namespace {

// Holds the hook in a function-local static, so it exists from the first call on, whichever of the
// two functions below makes it.
TPasswordDialogAnswerHook &AnswerHook()
{
    static TPasswordDialogAnswerHook hook;
    return hook;
}

} // namespace

bool ExecutePasswordDialog(TformGetPassword &Dialog)
{
    // A copy: the hook may be replaced while it answers.
    if (const TPasswordDialogAnswerHook hook = AnswerHook())
        return hook(Dialog);
    return Dialog.exec() == QDialog::Accepted;
}

void SetPasswordDialogAnswerHook(TPasswordDialogAnswerHook Hook)
{
    AnswerHook() = std::move(Hook);
}

TformGetPassword::TformGetPassword(QWidget *Parent)
    : QDialog(Parent), TntlblMsg(new QLabel(this)), lbUser(new QLabel(QStringLiteral("&User"), this)),
      TntEdTypeUserName(new QLineEdit(this)), lbPassword(new QLabel(QStringLiteral("&Password"), this)),
      TntEdTypePwd(new QLineEdit(this)), TntChkShowPwd(new QCheckBox(QStringLiteral("&Show password"), this)),
      btnOK(new QPushButton(QStringLiteral("&Ok"), this)), btnCancel(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setObjectName(QStringLiteral("formGetPassword"));
    setWindowTitle(QStringLiteral("Enter Password"));
    setFixedSize(426, 158);
    TntlblMsg->setFixedSize(417, 33);
    TntlblMsg->setWordWrap(true);
    lbUser->setBuddy(TntEdTypeUserName);
    lbPassword->setBuddy(TntEdTypePwd);
    for (QLabel *label : {lbUser, lbPassword}) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFixedWidth(129);
    }
    TntEdTypeUserName->setFixedWidth(265);
    TntEdTypePwd->setFixedWidth(265);
    btnOK->setDefault(true);
    for (QPushButton *button : {btnOK, btnCancel})
        button->setFixedSize(100, 26);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // clicked comes from the user's clicks but not from setChecked(), so FormShow calls the
    // handler itself to bring the echo mode in line.
    connect(TntChkShowPwd, &QCheckBox::clicked, this, &TformGetPassword::TntChkShowPwdClick);

    auto *fields = new QGridLayout;
    fields->addWidget(lbUser, 0, 0);
    fields->addWidget(TntEdTypeUserName, 0, 1);
    fields->addWidget(lbPassword, 1, 0);
    fields->addWidget(TntEdTypePwd, 1, 1);
    fields->addWidget(TntChkShowPwd, 2, 1);
    auto *buttons = new QHBoxLayout;
    auto *lock = new QLabel(this);
    lock->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(36, 36));
    buttons->addWidget(lock);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TntlblMsg);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    setTabOrder(TntEdTypeUserName, TntEdTypePwd);
    setTabOrder(TntEdTypePwd, TntChkShowPwd);
}

void TformGetPassword::showEvent(QShowEvent *Event)
{
    // Runs at show time because ArcPathName and ShowUserField are set after construction.
    FormShow();
    QDialog::showEvent(Event);
}

void TformGetPassword::FormShow()
{
    // The path is shortened to the width of the label, measured with the label's own font.
    const QString path =
        foundation::EllipsizeText(TntlblMsg->fontMetrics(), ArcPathName, TntlblMsg->contentsRect().width(), false);
    TntlblMsg->setText(FileOpsText("QMArcPwdNeeded", "A password is needed for\n%1").arg(path.trimmed()));
    foundation::SkinControlTree(this);
    // Label and edit are hidden together; the user name keeps its text either way.
    lbUser->setVisible(ShowUserField);
    TntEdTypeUserName->setVisible(ShowUserField);
    TntChkShowPwdClick();
    // A password put in before the dialog shows is lost here, while a user name set by the caller
    // stays.
    TntEdTypePwd->clear();
    // The first field still to fill: typing never overwrites a user name
    // the address already gave.
    (ShowUserField && TntEdTypeUserName->text().isEmpty() ? TntEdTypeUserName : TntEdTypePwd)->setFocus();
}

void TformGetPassword::TntChkShowPwdClick()
{
    // Changes only how the typed text is drawn; the text itself is untouched.
    TntEdTypePwd->setEchoMode(TntChkShowPwd->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

} // namespace fileops
