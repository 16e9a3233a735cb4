/*
 * Shows the progress of a folder comparison and passes the user's wishes to pause or abort to the
 * TCompareControl shared with the worker. A timer polls the counters of that control, so the
 * worker need not call into the window. Closing takes two stages: until SetThreadFinished(true) a
 * close request only asks whether to abort and the window stays, so the owner has to set that flag
 * before closing it.
 */
#include "tools/frmComparisonProgress.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/SynTaskDialogVNX.h"
#include "tools/uFolderDiff.h"
#include "tools/uToolTexts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

namespace tools {

QString QMOpsPrgsPause()
{
    return ToolText("QMOpsPrgsPause", "&Pause");
}
QString QMOpsPrgsResume()
{
    return ToolText("QMOpsPrgsResume", "&Resume");
}
QString QMOpsConfirmAbort()
{
    return ToolText("QMOpsConfirmAbort", "Are you sure you want to abort the operation?");
}

TformComparisonProgress::TformComparisonProgress(TCompareControl &Control, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint)
    , FControl(&Control)
    , lblNumberOfItemsValue(new QLabel(QStringLiteral("0"), this))
    , lblNumberOfItemsComparedValue(new QLabel(QStringLiteral("0"), this))
    , prgComparison(new QProgressBar(this))
    , btnCancel(new QPushButton(QStringLiteral("Cancel"), this))
    , btnPause(new QPushButton(QMOpsPrgsPause(), this))
    , ToggleIgnoreContent(new QCheckBox(this))
{
    setWindowTitle(QStringLiteral("Folder comparison"));
    setModal(true);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Number of items :"), this), 0, 0);
    grid->addWidget(lblNumberOfItemsValue, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Compared items :"), this), 1, 0);
    grid->addWidget(lblNumberOfItemsComparedValue, 1, 1);
    grid->addWidget(prgComparison, 2, 0, 1, 2);
    grid->addWidget(ToggleIgnoreContent, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPause);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    // An empty range makes the bar a busy indicator until RefreshProgress sets a maximum above 0.
    prgComparison->setRange(0, 0);
    // Cancel goes through closeEvent, so it asks the same question as closing the window.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(btnPause, &QPushButton::clicked, this, &TformComparisonProgress::TogglePause);
    // A changed switch takes effect by aborting the running comparison,
    // which the frame then starts again; declined, the switch goes back.
    connect(ToggleIgnoreContent, &QCheckBox::clicked, this, [this](bool checked) {
        // The new value is stored before the question, so IgnoreContent() already returns it once
        // the abort takes effect. After the worker has ended there is nothing to abort and the
        // change simply stays.
        const bool previous = FIgnoreContent;
        FIgnoreContent = checked;
        if (!FThreadFinished && !ConfirmAbort())
            SetIgnoreContent(previous);
    });
    FRefresh.setInterval(500);
    connect(&FRefresh, &QTimer::timeout, this, &TformComparisonProgress::RefreshProgress);
}

void TformComparisonProgress::SetIgnoreContent(bool Value)
{
    FIgnoreContent = Value;
    const QSignalBlocker quiet(ToggleIgnoreContent);
    ToggleIgnoreContent->setChecked(Value);
}

void TformComparisonProgress::SetLabelIgnoreContent(const QString &Text)
{
    ToggleIgnoreContent->setText(Text);
}

void TformComparisonProgress::RefreshProgress()
{
    // The counters are read one after the other and need not agree. QProgressBar ignores a value
    // above its maximum, hence the min below: 12 compared of 10 puts the bar at 10.
    const int total = FControl->ItemsToCompare;
    const int compared = FControl->ItemsCompared;
    lblNumberOfItemsValue->setText(QString::number(total));
    lblNumberOfItemsComparedValue->setText(QString::number(compared));
    prgComparison->setMaximum(total);
    prgComparison->setValue(std::min(compared, total));
}

void TformComparisonProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FRefresh.start();
}

void TformComparisonProgress::reject()
{
    // Escape arrives here, and QDialog's own reject would hide the window without asking. In turn
    // closeEvent must not call the base version, which calls reject.
    close();
}

void TformComparisonProgress::closeEvent(QCloseEvent *event)
{
    if (FThreadFinished) {
        FRefresh.stop();
        event->accept();
        return;
    }
    // The window closes when the aborted worker has ended.
    event->ignore();
    ConfirmAbort();
}

bool TformComparisonProgress::ConfirmAbort()
{
    // The earlier state is remembered so that a comparison the user had already paused stays
    // paused after a declined abort.
    const bool wasPaused = FControl->Paused();
    FControl->SetPaused(true);
    const bool abort =
        foundation::AppMessageBox(QMOpsConfirmAbort(), foundation::MB_YESNO | foundation::MB_ICONQUESTION)
        == foundation::mrYes;
    // Abort comes before the pause state is put back, so a worker released below resumes with the
    // abort already requested.
    if (abort)
        FControl->Abort();
    FControl->SetPaused(wasPaused);
    return abort;
}

void TformComparisonProgress::TogglePause()
{
    // The button names the next action, so it reads Resume while paused. ConfirmAbort leaves the
    // text alone because it restores the state it found.
    const bool pause = !FControl->Paused();
    FControl->SetPaused(pause);
    btnPause->setText(pause ? QMOpsPrgsResume() : QMOpsPrgsPause());
}

} // namespace tools
