/*
 * Shows the progress of a longer job in a window that appears only if the job outlasts a short
 * delay. Cancelling merely tells the owner through the callback; the window stays until the owner
 * calls Finish.
 */
#include "foundation/uWorkWaitDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace foundation {

namespace {

// Work that ends sooner leaves the window unseen.
constexpr int ShowDelayMs = 400;

} // namespace

TWorkWaitDialog::TWorkWaitDialog(QWidget *Parent, const QString &Title, int Steps, std::function<void()> OnCancel)
    : QDialog(Parent)
    , FOnCancel(std::move(OnCancel))
{
    setWindowTitle(Title);
    auto *layout = new QVBoxLayout(this);
    FLabel = new QLabel(this);
    FLabel->setMinimumWidth(360);
    FBar = new QProgressBar(this);
    FBar->setRange(0, Steps);
    // Work that cannot be stopped offers no cancel.
    FButtons = new QDialogButtonBox(FOnCancel ? QDialogButtonBox::Cancel : QDialogButtonBox::NoButton, this);
    layout->addWidget(FLabel);
    layout->addWidget(FBar);
    layout->addWidget(FButtons);
    connect(FButtons, &QDialogButtonBox::rejected, this, &TWorkWaitDialog::reject);
}

void TWorkWaitDialog::SetProgress(int Done, const QString &Current)
{
    FBar->setValue(Done);
    FLabel->setText(Current);
}

void TWorkWaitDialog::Finish()
{
    FFinished = true;
    accept();
}

void TWorkWaitDialog::ShowSoon()
{
    // With this as context, the timer is dropped if the dialog is destroyed first.
    QTimer::singleShot(ShowDelayMs, this, [this] {
        if (!FFinished)
            show();
    });
}

// Does not call the base method, so Escape leaves the window open as well. Disabling the buttons
// keeps the callback from running twice.
void TWorkWaitDialog::reject()
{
    if (FButtons->isEnabled() && FOnCancel)
        FOnCancel();
    FButtons->setEnabled(false);
}

} // namespace foundation
