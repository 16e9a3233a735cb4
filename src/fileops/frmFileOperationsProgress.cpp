/*
 * Shows a running file operation to the user and carries its answers back to the worker.
 * SetCurrentThread ties a worker to the window's FControl, whose handlers bring in progress
 * figures, questions and password requests. The latest figures are kept in FLatestState: the bars
 * follow each report, while the texts are held to about one refresh a second. Pause and cancel go
 * back through FControl, and the time spent waiting is taken out of the speed and time left.
 * Whether the worker reports its end or is given up as stuck, ShowEndOfOperation closes the window
 * and gives back its place in FileOpProgressCount, which all these windows share.
 */
#include "fileops/frmFileOperationsProgress.h"

#include "fileops/frmGetPassWord.h"

#include "fileops/uFileOpsHost.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uOperationEndAlert.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinColors.h"
#include "platform/LauncherEntry.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

namespace fileops {

// Progress windows whose operation has not ended. The constructor adds one; the end of the
// operation or the destructor takes it off, whichever comes first, with FEnded preventing a second
// decrement.
int FileOpProgressCount = 0;

namespace {

// An operation that ends within this delay never shows its window, unless it has to ask something.
constexpr int FirstShowDelayMs = 1000;
constexpr int VisibleTickMs = 500;
constexpr qint64 TextRefreshMs = 1000;
// The least time the work must have run before its speed is shown.
constexpr qint64 FirstSpeedSampleMs = 100;

// The size text of the progress labels: the scaled size, then the exact
// byte count.
QString SizeText(qint64 Bytes)
{
    return foundation::FormatFileSize(5, double(Bytes)) + QLatin1String(" (") + QLocale().toString(Bytes) + u' '
           + FileOpsText("QMUnitByte", "B") + u')';
}

// Kinds without a text of their own leave the switch and get the general text.
QString EndTextOf(TEndOfOperationKind Kind)
{
    switch (Kind) {
    case eokCopy: return FileOpsText("QMOpsEndCopy", "Copy finished");
    case eokMove: return FileOpsText("QMOpsEndMove", "Move finished");
    case eokRecycle: return FileOpsText("QMOpsEndRecycle", "Move to Recycle Bin finished");
    case eokKill: return FileOpsText("QMOpsEndKill", "Delete finished");
    case eokShortcut: return FileOpsText("QMOpsEndShortcut", "Shortcut creation finished");
    case eokExtract: return FileOpsText("QMOpsEndExtract", "Extraction finished");
    case eokInsert: return FileOpsText("QMOpsEndInsert", "Insertion finished");
    case eokRename: return FileOpsText("QMOpsEndRename", "Rename finished");
    case eokCreateDir: return FileOpsText("QMOpsEndCreateDir", "Folder creation finished");
    case eokOther: break;
    }
    return FileOpsText("QMOpsEnd", "Operation finished");
}

// Before the work has counted its items there is nothing to measure.
bool IsGathering(const TFileOpProgressState &State)
{
    // All four figures must be empty: work that counted 3 items of no volume has left this stage,
    // although VolTotal is still 0.
    return State.NbTotFiles <= 0 && State.VolTotal <= 0 && State.NbDoneFiles == 0 && State.VolDone == 0;
}

// Panel must already have its layout, as the label is added to it here. The label belongs to
// Panel, and plain text keeps a name containing markup from being rendered as such.
QLabel *AddInfoLabel(QWidget *Panel, const char *Name)
{
    auto *label = new QLabel(Panel);
    label->setObjectName(QLatin1String(Name));
    label->setTextFormat(Qt::PlainText);
    Panel->layout()->addWidget(label);
    return label;
}

} // namespace

// The average speed in KB/s, rounded down; 0 when no time has passed or the volume is negative.
// 5,000,000 bytes in 2,000 ms are 2,500,000 bytes per second, so 2441.
qint64 CalcTransfertDebit(qint64 TimeElapsed_ms, qint64 VolumeDone)
{
    if (TimeElapsed_ms <= 0 || VolumeDone < 0)
        return 0;
    // Bytes per millisecond first: VolumeDone × 1000 would overflow for
    // volumes above 9 PB.
    if (VolumeDone > std::numeric_limits<qint64>::max() / 1000)
        return VolumeDone / TimeElapsed_ms * 1000 / 1024;
    return VolumeDone * 1000 / TimeElapsed_ms / 1024;
}

// Milliseconds left at a given speed; 0 when the speed is unknown or nothing is left, so the two
// cases look the same to the caller.
qint64 CalcRemainingTime(qint64 VolumeLeft, qint64 SpeedKBs)
{
    if (SpeedKBs <= 0 || VolumeLeft <= 0)
        return 0;
    // Seconds are bytes over bytes per second; in milliseconds, computed
    // so that the product cannot overflow.
    const qint64 bytesPerSecond = SpeedKBs * 1024;
    // Whole seconds first, then the rest as a fraction. 3,000,000 bytes at 1000 KB/s (1,024,000
    // bytes per second) give 2 × 1000 plus 952,000 × 1000 / 1,024,000 = 929, so 2929 ms.
    return VolumeLeft / bytesPerSecond * 1000 + VolumeLeft % bytesPerSecond * 1000 / bytesPerSecond;
}

// Hours are not wrapped into days and take more digits when needed: 3,725,000 ms gives 01:02:05,
// 100 hours give 100:00:00. A negative time counts as zero.
QString FormatRemainingTime(qint64 RemainingMs)
{
    const qint64 seconds = qMax<qint64>(RemainingMs, 0) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Volume is preferred because it moves within a large file; the item count serves when no volume
// is known, and 0 when neither is. The result is rounded down (1 of 3 items is 33) and clamped, so
// a done figure above its total still fits the bars' range of 0 to 100.
int ProgressPercent(const TFileOpProgressState &State)
{
    if (State.VolTotal > 0)
        return int(std::clamp<qint64>(State.VolDone * 100 / State.VolTotal, 0, 100));
    if (State.NbTotFiles > 0)
        return int(std::clamp<qint64>(State.NbDoneFiles * 100 / State.NbTotFiles, 0, 100));
    return 0;
}

// Extends the pace since FromPercent to the rest of the work. Going from 20 to 45 percent in
// 10,000 ms leaves 55 percent, so 10,000 × 55 / 25 = 22,000 ms. -1 means unknown: no time worked,
// or no percent gained yet, which would divide by zero.
qint64 RemainingTimeAtPace(qint64 WorkedMs, double FromPercent, double Percent)
{
    if (WorkedMs <= 0 || Percent <= FromPercent)
        return -1;
    return qint64(double(WorkedMs) * (100.0 - Percent) / (Percent - FromPercent));
}

// A cancelled operation counts as an error. An error hides the number of skipped items, which is
// told just for work that completed; the notes are added in every case, one per line.
TEndOfOperationAlert EndOfOperationAlert(const TEndOfOperation &End)
{
    TEndOfOperationAlert alert;
    alert.Header = QApplication::applicationDisplayName() + QLatin1String(" - ") + EndTextOf(End.Kind);
    alert.IsError = End.Cancelled || End.LastOperOnError;
    if (alert.IsError)
        alert.Text = FileOpsText("QMOpsEndError", "The operation has been aborted or has encountered a problem.");
    else if (End.Skipped > 0)
        alert.Text = FileOpsText("QMOpsEndSkipped", "The operation completed; %1 item(s) were skipped and left as they were.")
                         .arg(End.Skipped);
    else
        alert.Text = FileOpsText("QMOpsEndSuccess", "The operation completed successfully");
    for (const QString &note : End.Notes)
        alert.Text += u'\n' + note;
    return alert;
}

// The window has no parent, so it is a top-level one. Unless Building is cbAtOnce, the controls
// wait for the first showing (EnsureControls), and code reached before that must cope with null
// controls.
TfrmFileOpProgr::TfrmFileOpProgr(TControlsBuilding Building)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint)
    , FControl(TFileOpControl::Create())
{
    setObjectName(QStringLiteral("frmFileOpProgr"));
    setWindowTitle(FileOpsText("QMOpsProgressCaption", "Operation"));
    setWindowIcon(QApplication::windowIcon());
    if (Building == cbAtOnce)
        BuildControls();

    Timer1 = new QTimer(this);
    // The first tick comes after the show delay; Timer1Timer shortens the interval once the window
    // is up.
    Timer1->setInterval(FirstShowDelayMs);
    connect(Timer1, &QTimer::timeout, this, &TfrmFileOpProgr::Timer1Timer);
    Timer1->start();
    FTextTimer = new QTimer(this);
    FTextTimer->setSingleShot(true);
    connect(FTextTimer, &QTimer::timeout, this, &TfrmFileOpProgr::RefreshTexts);

    // FControl is also handed to the worker and may outlive this window, so the handlers hold a
    // guarded pointer. Once the window is gone, a question is answered with cancel and a password
    // request with none.
    const QPointer<TfrmFileOpProgr> self(this);
    FControl->SetQuestionHandler([self](const TConfirmQuestion &Question) {
        return self ? self->AnswerWorker(Question) : TConfirmAnswer(dmmrCancel);
    });
    FControl->SetProgressHandler([self](const TFileOpProgressState &State) {
        if (self)
            self->UpdateProgressDisplay(State);
    });
    // No value means the user gave no password, which differs from a confirmed empty one.
    FControl->SetPasswordHandler([self](const QString &Container) -> std::optional<QString> {
        QString password;
        if (!self || self->AskForPassword(Container, password) != dmmrOK)
            return std::nullopt;
        return password;
    });
    ++FileOpProgressCount;
    SetTaskbar(tbpsNormal, 0);
}

TfrmFileOpProgr::~TfrmFileOpProgr()
{
    // The handlers go first: the guarded pointer in them is not yet null while this destructor
    // runs, so it would not hold back a call by itself.
    FControl->SetQuestionHandler({});
    FControl->SetProgressHandler({});
    FControl->SetPasswordHandler({});
    // A window that goes before its worker ended stops the work.
    FControl->RequestCancel();
    if (!FEnded)
        FileOpProgressCount = qMax(FileOpProgressCount - 1, 0);
}

// GgGenerale tells whether the controls exist. Reports and a pause may have come before them, so
// both are replayed on the new controls.
void TfrmFileOpProgr::EnsureControls()
{
    if (GgGenerale)
        return;
    BuildControls();
    if (bPaused())
        SetPausedDisplay(true);
    // Works on a copy, as UpdateProgressDisplay assigns its argument to FLatestState.
    if (const std::optional<TFileOpProgressState> state = FLatestState)
        UpdateProgressDisplay(*state);
}

// Both show() and hide() come through here. The controls are built before the centring because
// BuildControls sets the window's size; hiding does not use up the first placement.
void TfrmFileOpProgr::setVisible(bool Visible)
{
    if (Visible)
        EnsureControls();
    // Where the user looks; later, where the user put it.
    if (Visible && !std::exchange(FPlaced, true))
        CentreOnMainWindow(*this);
    QWidget::setVisible(Visible);
}

void TfrmFileOpProgr::BuildControls()
{
    // Set before the labels are made: their bold font is derived from the one they inherit, and
    // the size hint at the end depends on it.
    if (!foundation::GUIFont.isEmpty())
        setFont(QFont(foundation::GUIFont, foundation::GUIFontSize));
    lblFichierEnCours = new QLabel(this);
    lblFichierEnCours->setObjectName(QStringLiteral("lblFichierEnCours"));
    lblFichierEnCree = new QLabel(this);
    lblFichierEnCree->setObjectName(QStringLiteral("lblFichierEnCree"));
    for (QLabel *label : {lblFichierEnCours, lblFichierEnCree}) {
        label->setTextFormat(Qt::PlainText);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        // Elided to the width: a long path must not widen the window.
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    GroupBox1 = new QGroupBox(FileOpsText("QMOpsProgressStatus", "Status"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *pnlInfoLeft = new QWidget(GroupBox1);
    pnlInfoLeft->setObjectName(QStringLiteral("pnlInfoLeft"));
    // AddInfoLabel needs this layout in place.
    new QVBoxLayout(pnlInfoLeft);
    auto *pnlInfoRight = new QWidget(GroupBox1);
    pnlInfoRight->setObjectName(QStringLiteral("pnlInfoRight"));
    new QVBoxLayout(pnlInfoRight);
    lblNbFichiersTotal = AddInfoLabel(pnlInfoLeft, "lblNbFichiersTotal");
    lblNbFichierExecutes = AddInfoLabel(pnlInfoLeft, "lblNbFichierExecutes");
    lblVitesseMoyenne = AddInfoLabel(pnlInfoLeft, "lblVitesseMoyenne");
    lblTempsRestant = AddInfoLabel(pnlInfoLeft, "lblTempsRestant");
    lblVolumeTotal = AddInfoLabel(pnlInfoRight, "lblVolumeTotal");
    lblVolumeExecute = AddInfoLabel(pnlInfoRight, "lblVolumeExecute");
    lblCurrentFileSize = AddInfoLabel(pnlInfoRight, "lblCurrentFileSize");
    auto *halves = new QHBoxLayout(GroupBox1);
    // Two equal halves.
    halves->addWidget(pnlInfoLeft, 1);
    halves->addWidget(pnlInfoRight, 1);

    GgGenerale = new QProgressBar(this);
    GgGenerale->setObjectName(QStringLiteral("GgGenerale"));
    GgParFichier = new QProgressBar(this);
    GgParFichier->setObjectName(QStringLiteral("GgParFichier"));
    for (QProgressBar *bar : {GgGenerale, GgParFichier}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }

    BtnPause = new QPushButton(FileOpsText("QMOpsProgressPause", "&Pause"), this);
    BtnPause->setObjectName(QStringLiteral("BtnPause"));
    btnResume = new QPushButton(FileOpsText("QMOpsProgressResume", "&Resume"), this);
    btnResume->setObjectName(QStringLiteral("btnResume"));
    // Pause and Resume are never offered together; SetPausedDisplay swaps them.
    btnResume->hide();
    btnCancel = new QPushButton(FileOpsText("QMOpsProgressCancel", "&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(BtnPause, &QPushButton::clicked, this, &TfrmFileOpProgr::BtnPauseClick);
    connect(btnResume, &QPushButton::clicked, this, &TfrmFileOpProgr::btnResumeClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmFileOpProgr::btnCancelClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnPause);
    buttons->addWidget(btnResume);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblFichierEnCours);
    layout->addWidget(lblFichierEnCree);
    layout->addWidget(GgParFichier);
    layout->addWidget(GgGenerale);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // Wide enough for the byte counts of terabytes in either half.
    resize(qMax(sizeHint().width(), 680), sizeHint().height());
}

void TfrmFileOpProgr::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // setVisible has built the controls by the time this event comes, so the skin reaches them
    // too.
    foundation::SkinControlTree(this);
    // What shows is the latest, not what the last refresh a second ago saw.
    RefreshTexts();
}

// A thread of another class is just remembered: it gets neither the control nor the end callback.
// For a TThreadWithDesktopAlert, window and worker share one FControl, which is how pause, cancel
// and questions meet.
void TfrmFileOpProgr::SetCurrentThread(QThread *Thread)
{
    FCurrentThread = Thread;
    auto *worker = qobject_cast<TThreadWithDesktopAlert *>(Thread);
    if (!worker)
        return;
    worker->FProgressWindow = this;
    worker->FControl = FControl;
    const QPointer<TfrmFileOpProgr> self(this);
    worker->FOnThreadEnds = [self](TThreadWithDesktopAlert *Sender) {
        // An operation abandoned on abort has ended already.
        if (self && !self->FEnded)
            self->ShowEndOfOperation(
                {Sender->EndOfOperationKind(), self->bCancel(), Sender->LastOperOnError(), Sender->EndNotes(),
                 Sender->SkippedItems()});
    };
}

// Remembers state and value so that later calls can change one and resend the other. The launcher
// takes a fraction (40 becomes 0.4) and learns only whether to show progress and whether it is an
// error; a pause looks like normal progress there.
void TfrmFileOpProgr::SetTaskbar(TTaskbarProgressState State, int Value)
{
    FTaskbarState = State;
    FTaskbarValue = Value;
    platform::SetLauncherProgress(State != tbpsNone, Value / 100.0, State == tbpsError);
}

TConfirmAnswer TfrmFileOpProgr::AnswerWorker(const TConfirmQuestion &Question)
{
    // A question shows the window at once, before the first tick, with
    // the figures the work has reached.
    if (!isVisible())
        Timer1Timer();
    RefreshTexts();
    return Display(Question);
}

TDlgMessModalResult TfrmFileOpProgr::AskForPassword(const QString &Filename, QString &Password)
{
    if (!isVisible())
        Timer1Timer();
    // The dialog is this window's child: when the window goes while the
    // dialog is open, both pointers tell it and nothing of it is touched.
    const QPointer<TformGetPassword> dialog = new TformGetPassword(this);
    dialog->ArcPathName = Filename;
    const bool confirmed = ExecutePasswordDialog(*dialog);
    if (!dialog)
        return dmmrCancel;
    // Filled in after a cancel as well; callers must go by the result.
    Password = dialog->TntEdTypePwd->text();
    delete dialog;
    return confirmed ? dmmrOK : dmmrCancel;
}

TDlgMessModalResult TfrmFileOpProgr::DisplayMessage(TBtnTypes dmButtons, TDlgType dmMsgType, const QString &Text,
                                                    const QString &FileToRenameIfAny, const QString &Log,
                                                    const QString &aTitle)
{
    return Display({dmButtons, dmMsgType, Text, FileToRenameIfAny, Log, aTitle}).Result;
}

// Time spent on the question is kept out of the work time, and an error question colours the
// taskbar until it is answered.
TConfirmAnswer TfrmFileOpProgr::Display(const TConfirmQuestion &Question)
{
    const QPointer<TfrmFileOpProgr> self(this);
    if (Question.DialogType == dtError)
        SetTaskbar(tbpsError, FTaskbarValue);
    StartWaiting();
    const TConfirmAnswer answer = ExecuteConfirmQuestion(this, Question);
    // The window may be destroyed while the question is open; then only the local answer may be
    // used.
    if (self) {
        EndWaiting();
        SetTaskbar(tbpsNormal, FTaskbarValue);
    }
    return answer;
}

// Time since the first figures, less the finished waits and the one under way: 60 s elapsed with
// 10 s waited before and 5 s in the current wait give 45 s. 0 until the first figures start the
// clock.
qint64 TfrmFileOpProgr::WorkedMs() const
{
    if (!FWorkClock.isValid())
        return 0;
    return FWorkClock.elapsed() - FWaitedMs - (FWaitClock.isValid() ? FWaitClock.elapsed() : 0);
}

// Waits do not nest: a start during a wait keeps the earlier start, and the first EndWaiting ends
// it.
void TfrmFileOpProgr::StartWaiting()
{
    if (!FWaitClock.isValid())
        FWaitClock.start();
}

void TfrmFileOpProgr::EndWaiting()
{
    if (FWaitClock.isValid())
        FWaitedMs += FWaitClock.elapsed();
    // Without this the same wait would be subtracted twice, once from FWaitedMs and once as still
    // running.
    FWaitClock.invalidate();
}

// The main window is activated before the action is triggered, so that the action does not start
// from the hidden progress window.
void TfrmFileOpProgr::ExecuteTerminatingAction()
{
    hide();
    if (!LastActionToExecute)
        return;
    if (QWidget *mainWindow = FileOpsMainWindow())
        mainWindow->activateWindow();
    LastActionToExecute->trigger();
}

void TfrmFileOpProgr::Timer1Timer()
{
    // The timer keeps running, so a worker not yet under way is looked at again on the next tick.
    if (!ThreadRunning)
        return;
    if (!isVisible()) {
        show();
        Timer1->setInterval(VisibleTickMs);
    }
    // Keeps the division below from dividing by zero.
    if (FileOpProgressCount == 0) {
        FileOpProgressCount = 1;
        SetTaskbar(tbpsNormal, FTaskbarValue);
    }
    // Showing the window has built GgGenerale. Its percent is divided by the number of running
    // operations: 80 with two of them gives 40.
    SetTaskbar(FTaskbarState, GgGenerale->value() / FileOpProgressCount);
}

// May be called before the controls exist; EnsureControls calls it again for a pause made earlier.
void TfrmFileOpProgr::SetPausedDisplay(bool Paused)
{
    if (BtnPause) {
        BtnPause->setVisible(!Paused);
        btnResume->setVisible(Paused);
    }
    SetTaskbar(Paused ? tbpsPaused : tbpsNormal, FTaskbarValue);
}

// Stops the work clock along with the work; btnResumeClick undoes both.
void TfrmFileOpProgr::BtnPauseClick()
{
    FControl->SetPaused(true);
    StartWaiting();
    SetPausedDisplay(true);
}

void TfrmFileOpProgr::btnResumeClick()
{
    FControl->SetPaused(false);
    EndWaiting();
    SetPausedDisplay(false);
}

// The work is paused while the user decides. FAskingToAbort keeps a second press, Escape or close
// from opening another question over the first.
void TfrmFileOpProgr::btnCancelClick()
{
    if (bCancel() || FAskingToAbort)
        return;
    const QPointer<TfrmFileOpProgr> self(this);
    FAskingToAbort = true;
    if (!bPaused())
        BtnPauseClick();
    if (QWidget *mainWindow = FileOpsMainWindow())
        QApplication::alert(mainWindow, 1000);
    const int answer =
        foundation::AppMessageBox(FileOpsText("QMOpsConfirmAbort", "Are you sure you want to abort the operation?"),
                                  foundation::MB_YESNO | foundation::MB_ICONQUESTION);
    // The window can go while the message box is open; no member may be touched then.
    if (!self)
        return;
    FAskingToAbort = false;
    if (answer == foundation::mrYes)
        AbortOperation();
    // Runs for both answers. After a yes the cancel is already requested, so a worker released
    // from its pause finds it.
    btnResumeClick();
}

// The worker is asked to stop and given StuckWorkerGraceMs to do so; if it has not ended by then,
// the window ends the operation without it. The timer is bound to this window and dies with it.
void TfrmFileOpProgr::AbortOperation()
{
    FControl->RequestCancel();
    QTimer::singleShot(StuckWorkerGraceMs, this, [this] {
        if (FEnded)
            return;
        // The worker may still be running, and must no longer reach a window that is about to
        // close.
        FControl->SetQuestionHandler({});
        FControl->SetProgressHandler({});
        FControl->SetPasswordHandler({});
        const auto *worker = qobject_cast<TThreadWithDesktopAlert *>(FCurrentThread.data());
        // Reported as cancelled, so the alert is the error one. The kind falls back to eokOther
        // when the thread object is gone, and a late end from the worker is ignored through
        // FEnded.
        ShowEndOfOperation({worker ? worker->EndOfOperationKind() : eokOther, true, false, {}});
    });
}

void TfrmFileOpProgr::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Goes through closeEvent, so Escape asks before it stops running work.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A hidden window, or one whose work is over, closes without asking. ShowEndOfOperation relies on
// this: it clears ThreadRunning before it calls close().
void TfrmFileOpProgr::closeEvent(QCloseEvent *event)
{
    if (isVisible() && ThreadRunning) {
        // Closing a running operation's window is a cancel request.
        event->ignore();
        btnCancelClick();
        return;
    }
    FControl->RequestCancel();
    QWidget::closeEvent(event);
}

// No alert when alerts are turned off or elevation was asked for; the log entry is then left out
// too, as it is written along with the alert.
std::optional<TEndOfOperationAlert> TfrmFileOpProgr::EndAlertFor(const TEndOfOperation &End) const
{
    if (!ShowDesktopAlert || bAskedForElevation)
        return std::nullopt;
    return EndOfOperationAlert(End);
}

void TfrmFileOpProgr::ShowEndOfOperation(const TEndOfOperation &End)
{
    ThreadRunning = false;
    Timer1->stop();
    hide();
    // Counts the operation out once, even if the end is reported again; the destructor checks the
    // same flag. The taskbar progress is cleared only when the last running operation ends.
    if (!FEnded) {
        FEnded = true;
        FileOpProgressCount = qMax(FileOpProgressCount - 1, 0);
        if (FileOpProgressCount == 0)
            SetTaskbar(tbpsNone, 0);
    }
    if (const std::optional<TEndOfOperationAlert> alert = EndAlertFor(End)) {
        ShowOperationEndAlert(FileOpsMainWindow(), alert->Header, alert->Text, alert->IsError);
        // The alert fades; what went wrong or was left stays in the log.
        if (alert->IsError || End.Skipped > 0)
            if (IFileOpsHost *host = FileOpsHost())
                host->LogEvent(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) +
                               QLatin1String(" - ") + alert->Header + u'\n' + alert->Text);
    }
    close();
}

void TfrmFileOpProgr::UpdateProgressDisplay(const TFileOpProgressState &State)
{
    // The speed is measured from the first figures on.
    if (!FWorkClock.isValid()) {
        FWorkClock.start();
        // What was done before the first report is not credited to the measured time, or the pace
        // would come out too high.
        FFirstVolDone = State.VolDone;
        FFirstPercent = ProgressPercent(State);
    }
    // Kept even without controls, so that EnsureControls can show it later.
    FLatestState = State;
    if (!GgGenerale)
        return;
    // The bar and the caption move together.
    GgGenerale->setValue(ProgressPercent(State));
    // An item of size 0 leaves the bar as it was and avoids a division by zero.
    if (State.CurrentFileSize > 0)
        GgParFichier->setValue(
            int(std::clamp<qint64>(State.CurrentFileProgress * 100 / State.CurrentFileSize, 0, 100)));
    // During gathering the caption is set by UpdateProgressTexts instead.
    if (!IsGathering(State))
        setWindowTitle(State.Operation + u' ' + QString::number(GgGenerale->value()) + u'%');
    GgGenerale->setToolTip(windowTitle());
    // With the last refresh 300 ms ago, the timer is set to 701 ms, just past the limit. Reports
    // in between leave it running, so a steady stream cannot put the refresh off.
    if (FTickLastUpdate.isValid() && FTickLastUpdate.elapsed() <= TextRefreshMs) {
        // The texts follow once the second is over, also when no more
        // figures come (the work waits for an answer, or ends).
        if (!FTextTimer->isActive())
            FTextTimer->start(int(TextRefreshMs - FTickLastUpdate.elapsed() + 1));
        return;
    }
    RefreshTexts();
}

// Shows the kept figures at once, whatever the limit. A pending refresh is dropped as no longer
// needed, and the next second counts from here.
void TfrmFileOpProgr::RefreshTexts()
{
    if (!GgGenerale || !FLatestState)
        return;
    FTextTimer->stop();
    UpdateProgressTexts(*FLatestState);
    FTickLastUpdate.start();
}

// Cutting in the middle keeps both the start of a path and its file name; the tooltip has it
// whole. The floor of 200 pixels serves a label whose layout has not given it a width yet.
void TfrmFileOpProgr::ShowElided(QLabel *Label, const QString &Text)
{
    Label->setToolTip(Text);
    Label->setText(Label->fontMetrics().elidedText(Text, Qt::ElideMiddle, qMax(Label->width(), 200)));
}

// Chooses between three displays: placeholders while items are being counted, dashes for work that
// does not count volume, and real figures otherwise. The item counts and the two path lines are
// set in all three.
void TfrmFileOpProgr::UpdateProgressTexts(const TFileOpProgressState &State)
{
    const QLocale locale;
    lblNbFichiersTotal->setText(
        FileOpsText("QMOpsTrdDlgItemsToDo", "Number of items to do: %1").arg(locale.toString(State.NbTotFiles)));
    lblNbFichierExecutes->setText(
        FileOpsText("QMOpsTrdDlgItemsDone", "Number of items done: %1").arg(locale.toString(State.NbDoneFiles)));
    ShowElided(lblFichierEnCours, State.SourceLine);
    ShowElided(lblFichierEnCree, State.DestinationLine);
    const QString speed = FileOpsText("QMOpsTrdDlgAvgSpeed", "Average speed: %1 KB/s");
    const QString remaining = FileOpsText("QMOpsTrdDlgRemainTime", "Remaining time: %1");
    const QString volToDo = FileOpsText("QMOpsTrdDlgVolToDo", "Volume to do: %1");
    const QString volDone = FileOpsText("QMOpsTrdDlgVolDone", "Volume done: %1");
    const QString curSize = FileOpsText("QMOpsTrdDlgCurSize", "Current item size: %1");
    if (IsGathering(State)) {
        lblVitesseMoyenne->setText(speed.arg(QStringLiteral("0")));
        lblTempsRestant->setText(remaining.arg(QStringLiteral("?")));
        setWindowTitle(FileOpsText("QMOpsTrdDlgGather", "Quillenmark [gathering info]"));
        lblVolumeTotal->setText(volToDo.arg(SizeText(State.VolTotal)));
        lblVolumeExecute->setText(volDone.arg(QStringLiteral("0")));
        lblCurrentFileSize->setText(curSize.arg(QStringLiteral("0")));
        return;
    }
    if (!State.CountsVolume) {
        const QString none = QStringLiteral("--");
        for (const auto &[label, text] : {std::pair{lblVolumeTotal, volToDo}, std::pair{lblVolumeExecute, volDone},
                                          std::pair{lblCurrentFileSize, curSize}, std::pair{lblVitesseMoyenne, speed},
                                          std::pair{lblTempsRestant, remaining}})
            label->setText(text.arg(none));
        return;
    }
    lblVolumeTotal->setText(volToDo.arg(SizeText(State.VolTotal)));
    lblVolumeExecute->setText(volDone.arg(SizeText(State.VolDone)));
    lblCurrentFileSize->setText(curSize.arg(SizeText(State.CurrentFileSize)));
    UpdateVolumeTexts(State);
}

// With 20,480,000 bytes and 25 percent done in 10 s, both from zero, the speed is 2000 KB/s and
// the time left 10,000 × 75 / 25 = 30,000 ms, shown as 00:00:30.
void TfrmFileOpProgr::UpdateVolumeTexts(const TFileOpProgressState &State)
{
    // A speed and a time left are worth showing once the work has run a
    // moment; both are averages over the time worked, so a question or a
    // pause does not make them up.
    const qint64 worked = WorkedMs();
    const bool measured = worked >= FirstSpeedSampleMs;
    const qint64 speed = CalcTransfertDebit(worked, State.VolDone - FFirstVolDone);
    // Taken from the percent and not from the speed, so it agrees with the bar. It stays at -1,
    // shown as a question mark, until the percent has risen above its first value.
    const qint64 remaining = measured ? RemainingTimeAtPace(worked, FFirstPercent, ProgressPercent(State)) : -1;
    const QString unknown = QStringLiteral("?");
    lblVitesseMoyenne->setText(FileOpsText("QMOpsTrdDlgAvgSpeed", "Average speed: %1 KB/s")
                                   .arg(measured && State.VolDone > FFirstVolDone ? QLocale().toString(speed) : unknown));
    lblTempsRestant->setText(FileOpsText("QMOpsTrdDlgRemainTime", "Remaining time: %1")
                                 .arg(remaining >= 0 ? FormatRemainingTime(remaining) : unknown));
}

} // namespace fileops
