#pragma once

#include "tools/uHashThread.h"

#include <QFutureWatcher>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tools {

class TfrmPopupChooseHash;
class TVirusTotal;

// The files of the hash tool's inputs: a file as it is, a folder's files
// (sorted, recursively when asked); inputs that are neither are Ignored.
struct THashInputGathering {
    QStringList Files;
    QStringList Ignored;
};
// Lists on the caller's thread until Cancel; Listing is told of a folder
// being entered at most every 300 ms.
THashInputGathering GatherHashInputs(const QStringList &Paths, bool Recursive, bool IncludeHidden,
                                     const std::atomic<bool> &Cancel,
                                     const std::function<void(const QString &Folder)> &Listing);

// The hash tool: files and folders to hash and the digests to compute on
// the Settings tab; the values, the look-up on the scanning service and
// the outputs on the Results tab.
class TformHashes : public QWidget {
    Q_OBJECT
public:
    // Settings are read from and saved to SettingsFile, section HashTool.
    explicit TformHashes(const QString &SettingsFile, QWidget *Parent = nullptr);
    ~TformHashes() override;

    // "-QMHash PATH [SKIN]" adds the file or folder; "-QMHash --list FILE
    // [SKIN]" adds the files and folders the list names, and deletes the
    // list only when it is the file manager's own hand-over list.
    void StartFromArguments(const QStringList &Arguments);
    void AddFile(const QString &Path);
    void AddFolder(const QString &Path);
    void ComputeHashes();
    // Writes the report of the last computation; "," or TAB.
    void SaveReport(const QString &Path, QChar Separator);
    // Writes the chooser's checked digests as check files beside Target.
    void SaveCheckFiles(const QString &Target);

    bool Computing() const { return FWorker && FWorker->isRunning(); }
    // Whether the look-up or an upload is waiting for the service.
    bool BusyWithService() const { return FBusyWithService; }
    const QList<THashInput> &HashList() const { return FHashList; }
    QStringList ComputedDigests() const { return FComputedDigests; }
    QCheckBox *DigestCheckBox(int Index) const { return FDigestBoxes.value(Index); }
    QString UserKey() const { return FUserKey; }
    void SetUserKey(const QString &Key);
    // Selects the skin of that name (when given) and recolours the window.
    void ApplySkin(const QString &SkinName);
    // For tests: the service's certificates to trust.
    void SetVirusTotalSsl(const QSslConfiguration &Configuration) { FVirusTotalSsl = Configuration; }

    QTabWidget *tabs = nullptr;
    QTreeWidget *lvInput = nullptr;
    QTreeWidget *VTV = nullptr;
    QCheckBox *chkRecursiveInFolders = nullptr;
    QCheckBox *chkVirusTotal = nullptr;
    QPushButton *btnComputeHashes = nullptr;
    QPushButton *btnRemoveItems = nullptr;
    QPushButton *btnCancelBack = nullptr;
    QPushButton *btnSaveCSV = nullptr;
    QToolButton *btnSaveFiles = nullptr;
    QPushButton *btnVTChangeAPIKey = nullptr;
    QPushButton *btnVTSubmit = nullptr;
    QPushButton *btnHelp = nullptr;
    QPushButton *btnHelp2 = nullptr;
    QLabel *lblFolderListing = nullptr;
    QLabel *lblVTNumberOfFilesSubmitted = nullptr;
    QLabel *lblVTNumberOfReports = nullptr;
    QLabel *lblVTNbrPositives = nullptr;
    QLabel *lblVTUnknownFiles = nullptr;
    QLabel *lblVTReportSelectOneFile = nullptr;
    QLabel *lblVTReportFileName = nullptr;
    QLabel *lblVTReportResult = nullptr;
    QLabel *lblVTReportUrl = nullptr;
    TfrmPopupChooseHash *Chooser = nullptr;
    QMenu *popupCopyToClipboard = nullptr;

    // The report address to open for a file, or an empty one when it does
    // not lie on the service's web site.
    QUrl VTReportLink(const THashInput &File) const;
    // The copy menu as it stands for the current selection.
    void RebuildCopyMenu();
    void SubmitSelectedFile();

Q_SIGNALS:
    void ComputationFinished();

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    QWidget *buildSettingsTab();
    QWidget *buildResultsTab();
    QWidget *buildVirusTotalPanel();
    void loadSettings();
    void saveSettings();
    void chkVirusTotalClick();
    bool askForKeyWhenNeeded();
    void showKeyDialog();
    // Runs Next once the user's key was read from the keyring.
    void WithUserKey(const std::function<void()> &Next);
    void computeWithKnownKey();
    QList<int> chosenDigests() const;
    void startListing(const QList<int> &Digests);
    void stopListing();
    void listingFinished(const THashInputGathering &Gathered, const QList<int> &Digests);
    void showListingProgress(const QString &Folder);
    void clearResults();
    void cancelAndBack();
    void fileProgress(quint64 Run, int Index, int Percent);
    void fileHashed(quint64 Run, int Index, const tools::THashFileOutcome &Outcome);
    void hashingFinished(quint64 Run);
    void refreshRow(int Index);
    void sortResults(int Column);
    void computationDone();
    void lookUpOnVirusTotal();
    void reportsArrived(bool Answered);
    void lookUpDone();
    void submitted(int Index, const QString &Path, int Status, int ResponseCode, const QString &Message,
                   const QString &Permalink);
    void fillVirusTotalSummary();
    void refreshVirusTotalPanel();
    int selectedFileIndex() const;
    void btnSaveCSVClick();
    void btnSaveFilesClick();
    void copyValue(int DigestIndex);

    QString FSettingsFile;
    QString FUserKey;
    bool FUserKeyLoaded = false;
    bool FUserKeyChanged = false;
    QUrl FVirusTotalApi;
    QUrl FVirusTotalWeb;
    // Unset but under test: making a configuration starts the TLS back-end,
    // which only a request to the service needs.
    std::optional<QSslConfiguration> FVirusTotalSsl;
    QList<QCheckBox *> FDigestBoxes;
    QList<THashInput> FHashList;
    QList<QTreeWidgetItem *> FRows;
    QStringList FComputedDigests;
    std::unique_ptr<THashThread> FWorker;
    QFutureWatcher<THashInputGathering> *FListingWatcher = nullptr;
    std::shared_ptr<std::atomic<bool>> FListingCancel;
    QPointer<TVirusTotal> FVirusTotal;
    quint64 FRun = 0;
    bool FCancel = false;
    bool FListing = false;
    bool FBusyWithService = false;
    bool bVirusTotalFetched = false;
    bool FCheckVirusTotal = false;
    int FSortedColumn = -1;
    bool FSortDescending = false;
    int iVTNbrSubmission = 0;
    int iVTNbrReported = 0;
    int iVTNbrPositive = 0;
    int iVTNbrScans = 0;
    int iVTNbrOfUnk = 0;
};

// The "-QMHash" process role: the tool's window on the settings file of
// the user, until it closes; answers the exit code.
int RunHashToolRole(const QStringList &Arguments);

} // namespace tools
