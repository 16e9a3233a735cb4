#pragma once

#include "shell/trdAutoUpdate.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The update check started on the chosen schedule or on request, and its
// dialog: a page that offers a newer release (with the choices to postpone
// it), and a page that shows its download.
namespace shell {

extern QString QMWebSiteNoUpdate;
extern QString QMWebSiteDownloadError;
extern QString QMWebSiteCheckError;
extern QString QMWebSiteNoAddress;
extern QString QMWebSiteDigestMismatch;
extern QString QMWebSiteDownloaded;
// The maker's download page: in portable mode OK leads there (when set)
// instead of downloading, so a portable copy is never updated from here.
extern QString QMWebSiteDownload;
// The maker's page of what changed; the offer links to it when set.
extern QString QMWebSiteChangeLog;

// The address of the update description (settings key VersionInfoURL of
// section AutoUpdate); empty turns the check off.
extern QString AutoUpdateVersionInfoURL;
// Where a release is saved: the user's download folder unless set (tests
// point it at a folder of their own).
extern QString AutoUpdateDownloadFolder;
// Called with the saved file once a release is downloaded and verified:
// the main window shows its folder. Unset, the desktop opens the folder.
extern std::function<void(const QString &)> OnReleaseDownloaded;

// True while a check is decided or runs.
bool UpdateCheckRunning();
// Manual: always checks, and says what it found. Automatic: only when
// AutoUpdateCheckDue says so, and silent unless a newer release is there.
// A second call while a check runs does nothing. Every check that ran
// stores its time as the last check.
void CheckForUpdates(bool Manual);

class TfrmAutoUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAutoUpdate(QWidget *Parent = nullptr);

    bool ProcessAborted = false;
    qint64 SizeTotal = 0;
    qint64 SizeDone = 0;
    QString Filename;
    QString ActualVersion;
    QString NewVersion;

    // Asks, on the first page, whether the newer release of Check
    // (ActualVersion to NewVersion) is taken.
    void ConfirmUpdate(TTrdAutoUpdate *Check);
    // The download page: shown before and after the transfer, and at most
    // once a second while it runs.
    void ShowProgress(bool Downloading);

    QStackedWidget *pcAutoUpdate = nullptr;
    QLabel *lblVersionFrom = nullptr;
    QLabel *lblVersionTo = nullptr;
    QLabel *lblWhatsNew = nullptr;
    QPushButton *btnOK = nullptr;
    QToolButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;
    QMenu *popAUPostpone = nullptr;
    QAction *itAUNextDay = nullptr;
    QAction *itAUNextWeek = nullptr;
    QAction *itAUNextMonth = nullptr;
    QLabel *lblDownloadVersion = nullptr;
    QLabel *lblDownloadPath = nullptr;
    QLabel *lblDownloadSize = nullptr;
    QProgressBar *prgDownload = nullptr;
    QPushButton *btnAbort = nullptr;

private:
    QWidget *CreateConfirmPage();
    QWidget *CreateDownloadPage();
    void RemindLater(const std::function<QDateTime(const QDateTime &)> &When);
    void FormFinished(int Result);
    void btnAbortClick();
    void btnOKClick();

    QPointer<TTrdAutoUpdate> FCheck;
    QElapsedTimer FLastTick;
};

// The dialog of the process, made on first use.
TfrmAutoUpdate &AutoUpdateForm();

} // namespace shell
