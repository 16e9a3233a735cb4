#pragma once

#include "fileops/frmConfirmationdlg.h"
#include "fileops/uFileOpControl.h"
#include "fileops/uThreadWithDesktopAlert.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The progress window of a file operation, bound to a worker of
// TThreadWithDesktopAlert: items, bytes, speed and time left, pause,
// resume and cancel, the worker's questions, and the alert when the work
// ends.
namespace fileops {

// Progress windows created and not yet ended; the taskbar progress is
// shared between them. GUI thread only.
extern int FileOpProgressCount;

// Kilobytes (of 1024 bytes) per second; 0 for a time that is not positive.
qint64 CalcTransfertDebit(qint64 TimeElapsed_ms, qint64 VolumeDone);
// Milliseconds left for VolumeLeft bytes at SpeedKBs; 0 without a speed.
qint64 CalcRemainingTime(qint64 VolumeLeft, qint64 SpeedKBs);
// "hh:nn:ss"; the hours do not wrap at a day.
QString FormatRemainingTime(qint64 RemainingMs);
// The share of the work done, in percent: by volume where there is one,
// else by items. The bar, the caption and the time left all read it.
int ProgressPercent(const TFileOpProgressState &State);
// Milliseconds left when WorkedMs of work moved the share done from
// FromPercent to Percent, at the same pace; -1 when unknown.
qint64 RemainingTimeAtPace(qint64 WorkedMs, double FromPercent, double Percent);

struct TEndOfOperationAlert {
    QString Header;
    QString Text;
    bool IsError = false;
    bool operator==(const TEndOfOperationAlert &) const = default;
};

// What ends the operation: the work, and whether it was cancelled or its
// last step failed.
struct TEndOfOperation {
    TEndOfOperationKind Kind = eokOther;
    bool Cancelled = false;
    bool LastOperOnError = false;
    // What the worker has to tell beside the outcome (an item left
    // incomplete, by name).
    QStringList Notes = {};
    // Items left as they were, as the user answered or as a policy said.
    qsizetype Skipped = 0;
};

// The alert for the end of an operation: "<application> - <end text>",
// and the success or failure text followed by the worker's notes.
TEndOfOperationAlert EndOfOperationAlert(const TEndOfOperation &End);

enum TTaskbarProgressState { tbpsNone, tbpsNormal, tbpsPaused, tbpsError, tbpsIndeterminate };

class TfrmFileOpProgr : public QWidget {
    Q_OBJECT
public:
    // When the controls are built: at once, or when the window first
    // shows (the controls and their fonts are most of its cost, and a short
    // operation never shows its window).
    enum TControlsBuilding { cbAtOnce, cbWhenShown };

    // A top-level window of its own, apart from the main window.
    explicit TfrmFileOpProgr(TControlsBuilding Building = cbAtOnce);
    ~TfrmFileOpProgr() override;

    // Builds the controls of a window made with cbWhenShown, showing the
    // latest figures; nothing once they are there.
    void EnsureControls();
    void setVisible(bool Visible) override;

    // What the worker uses: cancel, pause, questions, progress.
    const PFileOpControl &Control() const { return FControl; }

    QThread *CurrentThread() const { return FCurrentThread; }
    // Binds the worker; a TThreadWithDesktopAlert then ends through
    // ShowEndOfOperation and deletes this window when it goes.
    void SetCurrentThread(QThread *Thread);

    bool bCancel() const { return FControl->IsCancelled(); }
    bool bPaused() const { return FControl->IsPaused(); }

    // The worker does its own work and wants the window.
    bool ThreadRunning = false;
    // The work was handed to an elevated copy: no end alert.
    bool bAskedForElevation = false;
    bool ShowDesktopAlert = true;
    QPointer<QAction> LastActionToExecute;

    // GUI thread: asks the question on a confirmation dialog owned by this
    // window; the taskbar shows an error while an error question is open.
    TDlgMessModalResult DisplayMessage(TBtnTypes dmButtons, TDlgType dmMsgType, const QString &Text,
                                       const QString &FileToRenameIfAny, const QString &Log,
                                       const QString &aTitle);
    // GUI thread: shows this window, then the password dialog for Filename;
    // Password gets what was typed. OK or Cancel (also when the window goes
    // while the dialog is open).
    TDlgMessModalResult AskForPassword(const QString &Filename, QString &Password);
    // Hides the window, brings the main window forward and runs the
    // terminating action when there is one.
    void ExecuteTerminatingAction();
    // The end of the work: hides, and announces it unless the work went to
    // an elevated copy or alerts are off; a failure is also written to the
    // main window's events log. Then closes the window.
    void ShowEndOfOperation(const TEndOfOperation &End);
    // Shows the figures: the bars at once, the texts at most once a second;
    // kept for the controls while they are not built.
    void UpdateProgressDisplay(const TFileOpProgressState &State);

    // The alert ShowEndOfOperation would show; none when it shows none.
    std::optional<TEndOfOperationAlert> EndAlertFor(const TEndOfOperation &End) const;

    // The timer's tick: shows the window of a running worker and feeds
    // the taskbar.
    void Timer1Timer();
    void BtnPauseClick();
    void btnResumeClick();
    // Asks whether to abort; the work is paused while the question is open
    // and goes on afterwards unless the answer was Yes.
    void btnCancelClick();
    // Cancels the work. A worker still running StuckWorkerGraceMs later is
    // stuck where no cancel reaches it (a plug-in, a library, a system
    // call): the operation then ends as cancelled without it, and whatever
    // it asks or reports afterwards goes nowhere.
    void AbortOperation();
    static constexpr int StuckWorkerGraceMs = 3000;

    TTaskbarProgressState TaskbarState() const { return FTaskbarState; }
    int TaskbarValue() const { return FTaskbarValue; }

    QPushButton *BtnPause = nullptr;
    QPushButton *btnResume = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *lblFichierEnCours = nullptr;
    QLabel *lblFichierEnCree = nullptr;
    QLabel *lblNbFichiersTotal = nullptr;
    QLabel *lblNbFichierExecutes = nullptr;
    QLabel *lblVitesseMoyenne = nullptr;
    QLabel *lblTempsRestant = nullptr;
    QLabel *lblVolumeTotal = nullptr;
    QLabel *lblVolumeExecute = nullptr;
    QLabel *lblCurrentFileSize = nullptr;
    QProgressBar *GgGenerale = nullptr;
    QProgressBar *GgParFichier = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildControls();
    void SetTaskbar(TTaskbarProgressState State, int Value);
    void SetPausedDisplay(bool Paused);
    void UpdateProgressTexts(const TFileOpProgressState &State);
    // The texts from the latest figures, now.
    void RefreshTexts();
    void UpdateVolumeTexts(const TFileOpProgressState &State);
    void ShowElided(QLabel *Label, const QString &Text);
    TConfirmAnswer AnswerWorker(const TConfirmQuestion &Question);
    // The question on a confirmation dialog of this window, whole.
    TConfirmAnswer Display(const TConfirmQuestion &Question);

    PFileOpControl FControl;
    QPointer<QThread> FCurrentThread;
    QGroupBox *GroupBox1 = nullptr;
    TTaskbarProgressState FTaskbarState = tbpsNone;
    int FTaskbarValue = 0;
    bool FEnded = false;
    bool FAskingToAbort = false;
    bool FPlaced = false;
    // Time spent working since the first figures: the clock, less what
    // questions and pauses held the work.
    qint64 WorkedMs() const;
    void StartWaiting();
    void EndWaiting();
    QElapsedTimer FWorkClock;
    QElapsedTimer FWaitClock;
    qint64 FWaitedMs = 0;
    // The figures the clock started at.
    qint64 FFirstVolDone = 0;
    double FFirstPercent = 0;
    QElapsedTimer FTickLastUpdate;
    // Refreshes the texts once their second is over.
    QTimer *FTextTimer = nullptr;
    // The latest figures; the controls show them once built.
    std::optional<TFileOpProgressState> FLatestState;
};

} // namespace fileops
