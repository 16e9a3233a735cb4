/*
 * Runs one update check at a time and drives the dialog that offers and downloads a newer release.
 * CheckForUpdates creates a TTrdAutoUpdate, wires its signals to the dialog and starts it;
 * UpdateAvailable opens the offer page, and the user's answer comes back through FormFinished as
 * Download or Postpone. BeforeDownload and DownloadProgress feed the download page, and Finished
 * ends in CheckEnded, which hides the dialog, stores the date and reports. CheckRunning is taken
 * at the start and must be released on each way out, or no further check can start.
 */
#include "shell/frmAutoUpdate.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uWindowsVersion.h"
#include "shell/uWebFetch.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

QString QMWebSiteNoUpdate = QStringLiteral("Congratulations! Quillenmark is up to date.");
QString QMWebSiteDownloadError =
    QStringLiteral("Sorry. An error occured during the download.\r\nThe update process is postponed.");
QString QMWebSiteCheckError = QStringLiteral("The update description at \"%1\" could not be read: %2.");
QString QMWebSiteNoAddress = QStringLiteral(
    "No address is set for the update check, so it is off. Set it in Options, page General, \"Update description "
    "address\" (the key VersionInfoURL of the section [AutoUpdate] in the settings file \"%1\").");
// %1 is the name from Filename(), not SavedFile(), since nothing was kept in this case.
QString QMWebSiteDigestMismatch = QStringLiteral(
    "The downloaded file was not the release the update description announces (its size or its SHA-256 "
    "digest differ). It has been deleted, and nothing was saved as \"%1\".");
QString QMWebSiteDownloaded = QStringLiteral(
    "The new release was saved as \"%1\" and matches its SHA-256 digest. Quillenmark does not install it: "
    "install it the way your system installs programs.");
// The maker's change log; its link shows only when an address is set.
QString QMWebSiteChangeLog;
QString QMWebSiteDownload;

QString AutoUpdateVersionInfoURL;
QString AutoUpdateDownloadFolder;
std::function<void(const QString &)> OnReleaseDownloaded;

namespace {

// Set on entry to CheckForUpdates, cleared by its early returns or by CheckEnded. It is a plain
// bool without a lock, so checks have to be started on the GUI thread, where the dialog lives too.
bool CheckRunning = false;
constexpr int ProgressRefreshMs = 1000;
constexpr int UnitMB = 2;

// The folder set in AutoUpdateDownloadFolder wins, then the desktop's download folder, then the
// home folder when Qt can name no download folder and returns an empty string.
QString DownloadFolder()
{
    if (!AutoUpdateDownloadFolder.isEmpty())
        return AutoUpdateDownloadFolder;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return downloads.isEmpty() ? QDir::homePath() : downloads;
}

// A failure to write is only logged. CheckEnded calls this before it clears CheckRunning, so an
// exception let through here would leave the flag set and block further checks until the program
// ends.
void SaveDates()
{
    try {
        foundation::SaveAutoUpdateDates();
    } catch (const std::exception &error) {
        qWarning("Quillenmark: the update dates were not saved: %s", error.what());
    }
}

// Text and Icon are captured by value, because the lambda runs from the event loop after the
// caller's strings are gone.
void ShowMessage(const QString &Text, quint32 Icon)
{
    // Shown once the network's signal has returned, never inside it.
    QTimer::singleShot(0, qApp, [Text, Icon] { foundation::AppMessageBox(Text, foundation::MB_OK | Icon); });
}

// Without a handler the folder is opened, not the file, so the desktop does not launch the
// download: for /tmp/a/b.bin it opens /tmp/a.
void ShowDownloadedRelease(const QString &File)
{
    if (OnReleaseDownloaded)
        OnReleaseDownloaded(File);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(File).path()));
}

// The dates are stored and the flag cleared before anything is said.
void CheckEnded(TTrdAutoUpdate *Check, TAutoUpdateOutcome Outcome, const QString &Address)
{
    const bool manual = Check->ShowMessageIfNoUpdate;
    const bool silent = Check->Silent;
    const QString error = Check->ErrorText();
    const QString saved = Check->SavedFile();
    const QString filename = Check->Filename();
    // This runs inside the check's own Finished signal, so the object may go only once control is
    // back in the event loop. The dialog's FCheck is a QPointer and turns null then.
    Check->deleteLater();
    // hide() does not emit finished, so FormFinished is not entered and the ended check gets no
    // Postpone or Abort.
    AutoUpdateForm().hide();
    // Set for each outcome, failures and aborts included, so the schedule counts from this moment
    // even when the check failed.
    foundation::AutoUpdateLastChecked = QDateTime::currentDateTime();
    SaveDates();
    CheckRunning = false;
    switch (Outcome) {
    case auNoUpdate:
        if (manual)
            ShowMessage(QMWebSiteNoUpdate, foundation::MB_ICONINFORMATION);
        break;
    case auCheckFailed:
        // One arg call fills both places in a single pass. With two chained calls, an escaped
        // slash (%2F) in the address would be taken for the place of the error text.
        if (manual)
            ShowMessage(QMWebSiteCheckError.arg(Address, error), foundation::MB_ICONERROR);
        break;
    case auDownloadFailed:
        // Goes by the check's Silent, not by manual: an automatic check can get here too, once the
        // user has accepted its offer.
        if (!silent)
            ShowMessage(QMWebSiteDownloadError + QLatin1String("\r\n") + error, foundation::MB_ICONERROR);
        break;
    case auDigestMismatch:
        // Told after an automatic check as well, because the user agreed to the download and would
        // otherwise look for a file that is not there.
        ShowMessage(QMWebSiteDigestMismatch.arg(filename), foundation::MB_ICONERROR);
        break;
    case auDownloaded:
        ShowDownloadedRelease(saved);
        ShowMessage(QMWebSiteDownloaded.arg(saved), foundation::MB_ICONINFORMATION);
        break;
    case auPostponed:
    case auAborted:
        break;
    }
}

} // namespace

bool UpdateCheckRunning()
{
    return CheckRunning;
}

// The flag is taken before anything is decided, and both early returns give it back. From Start
// onwards only CheckEnded does so.
void CheckForUpdates(bool Manual)
{
    if (CheckRunning)
        return;
    CheckRunning = true;
    // Manual short-circuits the schedule test, so a check on request also runs before the date in
    // AutoUpdateDontAskBefore.
    if (!Manual
        && !AutoUpdateCheckDue(QDateTime::currentDateTime(), foundation::AutoUpdateFrequency,
                               foundation::AutoUpdateLastChecked, foundation::AutoUpdateDontAskBefore)) {
        CheckRunning = false;
        return;
    }
    // Copied, so that the message in CheckEnded names the address really used, even if the setting
    // changes during the check.
    const QString address = AutoUpdateVersionInfoURL;
    if (address.isEmpty()) {
        CheckRunning = false;
        if (Manual)
            ShowMessage(QMWebSiteNoAddress.arg(foundation::SettingsIniPath), foundation::MB_ICONINFORMATION);
        return;
    }
    // Created without a parent; CheckEnded releases it through deleteLater.
    auto *check = new TTrdAutoUpdate(Manual);
    TfrmAutoUpdate &form = AutoUpdateForm();
    // The versions are filled in before ConfirmUpdate, which reads them for its labels. With the
    // form as context, Qt drops the connection when the form is destroyed, so the captured
    // reference is not used after that.
    QObject::connect(check, &TTrdAutoUpdate::UpdateAvailable, &form,
                     [&form, check](const QString &Actual, const QString &New) {
                         form.ActualVersion = Actual;
                         form.NewVersion = New;
                         form.ConfirmUpdate(check);
                     });
    QObject::connect(check, &TTrdAutoUpdate::BeforeDownload, &form, [&form](const QString &File) {
        form.Filename = File;
        // Clears the figures of an earlier download, so the page opens at zero.
        form.SizeTotal = form.SizeDone = 0;
        form.ShowProgress(false);
    });
    QObject::connect(check, &TTrdAutoUpdate::DownloadProgress, &form, [&form](qint64 Total, qint64 Done) {
        form.SizeTotal = Total;
        form.SizeDone = Done;
        form.ShowProgress(true);
    });
    // The context here is the check, not the form, so the outcome is handled even when the dialog
    // is gone. It is connected before Start, so that an early end is not missed.
    QObject::connect(check, &TTrdAutoUpdate::Finished, check,
                     [check, address](TAutoUpdateOutcome Outcome) { CheckEnded(check, Outcome, address); });
    check->Start(QUrl(address), foundation::TCEVersionInfo(QCoreApplication::applicationFilePath()).ProductVersion());
}

// The QPointer turns null if the dialog gets deleted, and the next call then makes a new one.
TfrmAutoUpdate &AutoUpdateForm()
{
    static QPointer<TfrmAutoUpdate> form;
    if (!form)
        form = new TfrmAutoUpdate;
    return *form;
}

TfrmAutoUpdate::TfrmAutoUpdate(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmAutoUpdate"));
    setWindowTitle(QStringLiteral("Quillenmark update"));
    // Closing this dialog as the last visible window must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    pcAutoUpdate = new QStackedWidget(this);
    // The order matters: the offer is page 0 and the download page 1, and ConfirmUpdate,
    // ShowProgress and FormFinished use these numbers.
    pcAutoUpdate->addWidget(CreateConfirmPage());
    pcAutoUpdate->addWidget(CreateDownloadPage());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcAutoUpdate);
    // finished comes after accept and reject alike, and closing the window counts as reject, so
    // FormFinished sees every answer.
    connect(this, &QDialog::finished, this, &TfrmAutoUpdate::FormFinished);
}

QWidget *TfrmAutoUpdate::CreateConfirmPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabConfirm"));
    auto *title = new QLabel(QStringLiteral("A new version of Quillenmark is available for download"), page);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    lblVersionFrom = new QLabel(page);
    lblVersionFrom->setObjectName(QStringLiteral("lblVersionFrom"));
    lblVersionTo = new QLabel(page);
    lblVersionTo->setObjectName(QStringLiteral("lblVersionTo"));
    auto *versions = new QFormLayout;
    versions->addRow(QStringLiteral("Current version:"), lblVersionFrom);
    versions->addRow(QStringLiteral("New version:"), lblVersionTo);
    auto *question = new QLabel(QStringLiteral("Do you want to download it? It is saved in your download folder "
                                               "and checked; you install it yourself."),
                                page);
    question->setWordWrap(true);
    lblWhatsNew = new QLabel(page);
    lblWhatsNew->setObjectName(QStringLiteral("lblWhatsNew"));
    lblWhatsNew->setTextFormat(Qt::RichText);
    lblWhatsNew->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(lblWhatsNew, &QLabel::linkActivated, this, [](const QString &Link) { OpenWebLink(QUrl(Link)); });

    btnOK = new QPushButton(QStringLiteral("&OK"), page);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAutoUpdate::btnOKClick);
    btnCancel = new QToolButton(page);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setText(QStringLiteral("&Postpone"));
    // The button itself postpones without touching AutoUpdateDontAskBefore; only the arrow beside
    // it opens the menu with the waiting times.
    btnCancel->setPopupMode(QToolButton::MenuButtonPopup);
    btnCancel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(btnCancel, &QToolButton::clicked, this, &QDialog::reject);
    popAUPostpone = new QMenu(btnCancel);
    popAUPostpone->setObjectName(QStringLiteral("popAUPostpone"));
    // Exactly 24 hours, so across a clock change the local time of day shifts by an hour, while
    // addDays below keeps it.
    itAUNextDay = popAUPostpone->addAction(QStringLiteral("Remind me as of tomorrow"), this,
                                           [this] { RemindLater([](const QDateTime &Now) { return Now.addSecs(24 * 3600); }); });
    itAUNextWeek = popAUPostpone->addAction(QStringLiteral("Remind me as of next week"), this,
                                            [this] { RemindLater([](const QDateTime &Now) { return Now.addDays(7); }); });
    // addMonths falls back to the last day of a shorter month: 31 January becomes 28 or 29
    // February.
    itAUNextMonth = popAUPostpone->addAction(QStringLiteral("Remind me as of next month"), this,
                                             [this] { RemindLater([](const QDateTime &Now) { return Now.addMonths(1); }); });
    btnCancel->setMenu(popAUPostpone);
    btnHelp = new QPushButton(QStringLiteral("&Help"), page);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setToolTip(QStringLiteral("What the update check does"));
    // The folder is asked for at each click, so the text follows a changed
    // AutoUpdateDownloadFolder.
    connect(btnHelp, &QPushButton::clicked, this, [] {
        foundation::AppMessageBox(
            QStringLiteral("Quillenmark compares its version with the one its maker publishes. OK downloads the new "
                           "release into \"%1\", checks its size and SHA-256 digest, and shows it; a file that does "
                           "not match is deleted. Nothing downloaded is run. Postpone asks again at the next check; "
                           "its menu waits a day, a week or a month.")
                .arg(DownloadFolder()),
            foundation::MB_OK | foundation::MB_ICONINFORMATION);
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addLayout(versions);
    layout->addWidget(question);
    layout->addWidget(lblWhatsNew);
    layout->addStretch();
    layout->addLayout(buttons);
    return page;
}

QWidget *TfrmAutoUpdate::CreateDownloadPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabDownload"));
    auto *title = new QLabel(QStringLiteral("Downloading new release"), page);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    lblDownloadVersion = new QLabel(page);
    lblDownloadVersion->setObjectName(QStringLiteral("lblDownloadVersion"));
    lblDownloadPath = new QLabel(page);
    lblDownloadPath->setObjectName(QStringLiteral("lblDownloadPath"));
    lblDownloadPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDownloadSize = new QLabel(page);
    lblDownloadSize->setObjectName(QStringLiteral("lblDownloadSize"));
    auto *facts = new QFormLayout;
    facts->addRow(QStringLiteral("Version:"), lblDownloadVersion);
    facts->addRow(QStringLiteral("Path:"), lblDownloadPath);
    facts->addRow(QStringLiteral("Size:"), lblDownloadSize);
    prgDownload = new QProgressBar(page);
    prgDownload->setObjectName(QStringLiteral("prgDownload"));
    // Thousandths instead of bytes, because the bar takes int values and a size above
    // 2,147,483,647 bytes would not fit.
    prgDownload->setRange(0, 1000);
    btnAbort = new QPushButton(QStringLiteral("&Abort"), page);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    connect(btnAbort, &QPushButton::clicked, this, &TfrmAutoUpdate::btnAbortClick);
    auto *pnlButtons = new QHBoxLayout;
    pnlButtons->addStretch();
    pnlButtons->addWidget(btnAbort);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addLayout(facts);
    layout->addWidget(prgDownload);
    layout->addStretch();
    layout->addLayout(pnlButtons);
    return page;
}

// ActualVersion and NewVersion must be set before the call. It returns at once, and the answer
// arrives later in FormFinished, which acts on the check remembered here.
void TfrmAutoUpdate::ConfirmUpdate(TTrdAutoUpdate *Check)
{
    FCheck = Check;
    pcAutoUpdate->setCurrentIndex(0);
    lblVersionFrom->setText(ActualVersion);
    lblVersionTo->setText(NewVersion);
    lblWhatsNew->setVisible(!QMWebSiteChangeLog.isEmpty());
    // Escaped, so that a quote or an ampersand in the address cannot break the href attribute.
    lblWhatsNew->setText(QStringLiteral("<a href=\"%1\">What's new in this version?</a>").arg(QMWebSiteChangeLog.toHtmlEscaped()));
    lblWhatsNew->setToolTip(QMWebSiteChangeLog);
    btnOK->setToolTip(foundation::IsPortable ? QMWebSiteDownload : QString());
    ProcessAborted = false;
    adjustSize();
    // open() makes the dialog modal without a nested event loop, so the signal handler that called
    // this can return.
    open();
    btnOK->setFocus();
}

// A portable copy opens the download page, if one is set, and then rejects, so FormFinished
// postpones the check and Download is not reached.
void TfrmAutoUpdate::btnOKClick()
{
    if (!foundation::IsPortable) {
        accept();
        return;
    }
    if (!QMWebSiteDownload.isEmpty())
        OpenWebLink(QUrl(QMWebSiteDownload));
    reject();
}

// The page showing tells what the closing means: on the offer it is the answer, on the download
// page a rejection (Escape or the window's close button) aborts the transfer. A check that is
// already gone leaves nothing to do.
void TfrmAutoUpdate::FormFinished(int Result)
{
    const QPointer<TTrdAutoUpdate> check = FCheck;
    if (!check)
        return;
    if (pcAutoUpdate->currentIndex() == 0) {
        ProcessAborted = Result != QDialog::Accepted;
        if (ProcessAborted)
            check->Postpone();
        else
            check->Download(DownloadFolder());
    } else if (Result != QDialog::Accepted) {
        btnAbortClick();
    }
}

// The date is set before reject(), which leads through FormFinished to Postpone; the saving in
// CheckEnded comes after that and finds the new date.
void TfrmAutoUpdate::RemindLater(const std::function<QDateTime(const QDateTime &)> &When)
{
    foundation::AutoUpdateDontAskBefore = When(QDateTime::currentDateTime());
    reject();
}

void TfrmAutoUpdate::ShowProgress(bool Downloading)
{
    if (!Downloading) {
        pcAutoUpdate->setCurrentIndex(1);
        lblDownloadVersion->setText(NewVersion);
        lblDownloadPath->setText(Filename);
        prgDownload->setValue(0);
        // The offer was modal; the download is not, so work can go on meanwhile. Qt applies a
        // change of modality only to a hidden window, and accept() has hidden this one.
        setModal(false);
        show();
        btnAbort->setFocus();
        FLastTick.start();
    }
    // Drops updates within a second of the last one, but not the final one: with SizeDone equal to
    // SizeTotal the test fails and the bar reaches its end.
    if (FLastTick.isValid() && FLastTick.elapsed() <= ProgressRefreshMs && Downloading && SizeDone < SizeTotal)
        return;
    lblDownloadSize->setText(foundation::FormatFileSize(UnitMB, double(SizeTotal)));
    // Multiplied first, since the integer division would otherwise give 0 until the end: 2,000,000
    // of 8,000,000 bytes gives 250 of 1000. A total of zero or less shows 0 and avoids a division
    // by zero.
    prgDownload->setValue(SizeTotal > 0 ? int(SizeDone * 1000 / SizeTotal) : 0);
    prgDownload->setFormat(foundation::FormatFileSize(UnitMB, double(SizeDone)) + QLatin1String(" / ")
                           + foundation::FormatFileSize(UnitMB, double(SizeTotal)));
    FLastTick.start();
}

// Only asks the check to stop. The button leaves the dialog open until CheckEnded hides it.
void TfrmAutoUpdate::btnAbortClick()
{
    ProcessAborted = true;
    if (FCheck)
        FCheck->Abort();
}

} // namespace shell
