/*
 * Runs a dialog that shows, edits or drops the user's VirusTotal key. Each edit of the text
 * rechecks it and switches Done on or off. The way the dialog closes is its state: UserKey() looks
 * at the result code as well as the text, so it is meant to be called after closing.
 */
#include "tools/uFormVTAPI.h"

#include "tools/clsVirusTotal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tools {

TfrmVirusTotalKey::TfrmVirusTotalKey(const QString &UserKey, QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("VirusTotal"));
    auto *layout = new QVBoxLayout(this);
    auto *explanation = new QLabel(
        QStringLiteral("Looking files up on VirusTotal needs an API key of your own. You can get one for free "
                       "on <a href=\"https://www.virustotal.com/\">virustotal.com</a>: after signing in, it is "
                       "shown in your profile under \"API Key\".<br>A free key allows 4 report requests per "
                       "minute.<br>Your key is kept in the desktop keyring and sent only to the service."),
        this);
    explanation->setWordWrap(true);
    explanation->setOpenExternalLinks(true);
    layout->addWidget(explanation);
    edUserKey = new QLineEdit(UserKey, this);
    // Longer input is cut at 64 characters, the length of a valid key.
    edUserKey->setMaxLength(64);
    layout->addWidget(edUserKey);
    auto *buttons = new QHBoxLayout;
    btnForgetKey = new QPushButton(QStringLiteral("Forget my key"), this);
    btnDone = new QPushButton(QStringLiteral("Done"), this);
    btnDone->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(btnForgetKey);
    buttons->addWidget(btnDone);
    layout->addLayout(buttons);
    connect(edUserKey, &QLineEdit::textChanged, this, &TfrmVirusTotalKey::edUserKeyChange);
    connect(btnDone, &QPushButton::clicked, this, &QDialog::accept);
    // Closes with a code that is neither Accepted (1) nor Rejected (0), so the caller can tell
    // forgetting the key from cancelling.
    connect(btnForgetKey, &QPushButton::clicked, this, [this] { done(ForgetKeyResult); });
    // The initial text was set before the connection, so no signal has checked it yet.
    edUserKeyChange();
}

QString TfrmVirusTotalKey::UserKey() const
{
    // Cancelling and forgetting both give an empty string, even if a key is still in the field.
    return result() == QDialog::Accepted ? edUserKey->text() : QString();
}

void TfrmVirusTotalKey::edUserKeyChange()
{
    btnDone->setEnabled(TVirusTotal::IsValidAPIKey(edUserKey->text()));
}

} // namespace tools
