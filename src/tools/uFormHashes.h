#pragma once

#include "tools/uHashThread.h"

#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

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
    // [SKIN]" adds the files and folders the list names and deletes it.
    void StartFromArguments(const QStringList &Arguments);
    void AddFile(const QString &Path);
    void AddFolder(const QString &Path);
    void ComputeHashes();
    // Writes the report of the last computation; "," or TAB.
    void SaveReport(const QString &Path, QChar Separator);
    // Writes the chooser's checked digests as check files beside Target.
    void SaveCheckFiles(const QString &Target);

    bool Computing() const { return FWorker && FWorker->isRunning(); }
    const QList<THashInput> &HashList() const { return FHashList; }
    QStringList ComputedDigests() const { return FComputedDigests; }
    QCheckBox *DigestCheckBox(int Index) const { return FDigestBoxes.value(Index); }
    QString UserKey();
    void SetUserKey(const QString &Key);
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
    QList<int> chosenDigests() const;
    QStringList gatherFiles();
    void listFolder(const QString &Folder, QStringList &Files);
    void showListingProgress(const QString &Folder);
    void clearResults();
    void cancelAndBack();
    void fileProgress(quint64 Run, int Index, int Percent);
    void fileHashed(quint64 Run, int Index, const tools::THashFileOutcome &Outcome);
    void hashingFinished(quint64 Run);
    void refreshRow(int Index);
    void sortResults(int Column);
    void lookUpOnVirusTotal();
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
    QSslConfiguration FVirusTotalSsl;
    QList<QCheckBox *> FDigestBoxes;
    QList<THashInput> FHashList;
    QList<QTreeWidgetItem *> FRows;
    QStringList FComputedDigests;
    std::unique_ptr<THashThread> FWorker;
    quint64 FRun = 0;
    bool FCancel = false;
    bool FListing = false;
    bool FBusyWithService = false;
    bool bVirusTotalFetched = false;
    bool FCheckVirusTotal = false;
    qint64 FLastListingTick = 0;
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
