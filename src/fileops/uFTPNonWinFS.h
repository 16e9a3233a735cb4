#pragma once

#include "fileops/trdNonFS.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uArcBaseNonWinFS.h"
#include "fileops/uArchiveChanges.h"
#include "fileops/uFTPOutArchive.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// One FTP connection browsed like a folder: its current remote folder gives
// the items; downloads, uploads, renames, deletes and new folders each run
// on a worker thread with a connection of their own, so browsing goes on
// while they transfer.
namespace fileops {

// Texts; the language module replaces them at start-up.
extern QString QMListConfirmReconnectFTP;
extern QString QMListErrListing;
extern QString QMOpsTrdDownload;
extern QString QMOpsTrdUpload;
extern QString QMOpsTrdErrViewLog;
extern QString QMFTPCertificateUntrusted;
extern QString QMFTPCertificateDetails;

// The question about a server certificate that does not verify: who it
// names, who signed it, its SHA-256 fingerprint and what is wrong with it;
// the details alone go under a heading that names the host.
QString CertificateDetailsText(const QSslCertificate &Certificate, const QList<QSslError> &Errors);
QString CertificateQuestionText(const QString &Host, const QSslCertificate &Certificate,
                                const QList<QSslError> &Errors);

// Receives every log line of a connection; called from the browsing and
// from the worker threads.
using TFTPLogSink = std::function<void(const QString &Line)>;

class TFTPNonWinFS : public TArcBaseNonWinFS {
public:
    TFTPNonWinFS();
    ~TFTPNonWinFS() override;

    // The connection's address as the panel shows it: "ftp://" or "ftps://"
    // (explicit or implicit TLS), "user@" when there is a user other than
    // the anonymous one, the host,
    // and ":port" when the port is not the scheme's usual one. Never the
    // password.
    static QString ConnectionDisplayName(const panels::TFTPSettings &Settings);

    // Logs in and lists the login folder. Settings take the user name and
    // password entered in the credentials question. A refused login shows
    // its reason (unless Quiet) and answers false.
    bool OpenNonWinFSFTP(panels::TFTPSettings &recFTP, TFTPLogSink Log, bool Quiet = false);
    // The same for a worker that changes the server.
    bool OpenNonWinFSFTPForUpdate(panels::TFTPSettings &recFTP, TFTPLogSink Log, bool Quiet = false);
    // Enters a remote folder; ".." goes up. A lost connection asks whether
    // to reconnect; refusing raises EFTPConnectionLost.
    bool Navigate(const QString &Path);

    void SetPath(const QString &Value) override;
    void CloseNonWinFS() override;
    void ThreadGetFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths, const QString &ContainerPath,
                        const QString &DstFullPath, const QString &NonFSRootDir) override;
    void ThreadRenameItem(TTrdNonFS &Thread, const QString &ItemPath, const QString &NewFullPath) override;
    void ThreadAddItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths, bool CreateDir) override;
    void ThreadDeleteItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths) override;
    bool GetFiles(const QStringList &srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &NonFSRootDir, const QString &FilesMask, QAction *ActionToEnd, bool BackGround,
                  bool NoConfirmCollision) override;
    bool PutFiles(const QStringList &srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &FilesMask, QAction *ActionToEnd, bool BackGround) override;
    bool RenameItem(PFSItem Item, const QString &NewFullPath, QAction *ActionToEnd, bool BackGround) override;
    bool DeleteItems(const QList<PFSItem> &srcArcItem, const QString &FilesMask, QAction *ActionToEnd,
                     bool BackGround) override;
    bool CreateDir(const QString &NewDirName, QAction *ActionToEnd, bool BackGround) override;
    void GetHeaders(THeaderCol &HeaderCol) override;
    QString GetItemText(PFSItem Item, int ColumnIndex) override;
    bool IsOperationThreadRunning() const override { return *FRunningThreads > 0; }
    bool FolderIsSubfolderOfThisPath(const QString &RelativePath) const override;
    bool FolderIsSubfolderOfThisArc(const QString &AbsolutePath) const override;
    bool EnumerateSubFolders(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                             QStringList &ItemList) const override;
    bool HasSubFolder(const QString &aFullPath) const override;

    TFTPInArchive *Connection() const { return FArchive.get(); }
    QString CurrentDir() const { return FCurrentDir; }
    // Trust store of this connection and of its workers.
    QSslConfiguration SslConfiguration = QSslConfiguration::defaultConfiguration();
    // Whether the last operation that was waited for ended in error.
    bool LastOperationFailed() const { return FLastOperationFailed; }
    // Run on the GUI thread when an upload that was not waited for ends,
    // so the panel can list the changed folder again.
    std::function<void()> OnBackgroundUploadEnds;

private:
    bool Open(std::unique_ptr<TFTPInArchive> Archive, panels::TFTPSettings &recFTP, TFTPLogSink Log, bool Quiet);
    void AskOnScreen();
    void ReadListing();
    bool EnterFolder(const QString &Path);
    bool FolderExists(const QString &Path);
    // Asks whether to reconnect a lost connection and does: false when
    // declined or failed.
    bool ReconnectAfterLoss();
    // A worker's own handler, told where to connect; it logs in on the
    // worker thread, where its sockets must live.
    std::unique_ptr<TFTPNonWinFS> MakeWorkerHandler() const;
    bool RunWorker(std::unique_ptr<TFTPNonWinFS> Handler, TThreadOperation Operation, const QString &Title,
                   const QStringList &Sources, const QString &Destination, QAction *ActionToEnd, bool Waits,
                   bool NoConfirmCollision = false, const std::function<void()> &WhenEndedUnwaited = {});
    void ConnectOnWorker(TTrdNonFS &Thread, bool ForUpdate);
    void HandOverCallbacks(TTrdNonFS &Thread);
    void FailWithLog(TTrdNonFS &Thread);
    bool ProbeFolder(const QString &Path) const;
    TFTPOutArchive &Writer();

    std::unique_ptr<TFTPInArchive> FArchive;
    TFTPOutArchive *OutArchive = nullptr;
    QString FCurrentDir;
    panels::TFTPSettings FLastRecFTP;
    TFTPLogSink FLog;
    // Certificates the user accepted for this connection; its workers get
    // them too and do not ask again.
    QStringList FAcceptedCertificates;
    // A worker asks about a certificate through its progress window.
    TFTPCertificateQuestion FWorkerCertificateQuestion;
    // Where a worker starts: the folder its creator showed.
    QString FWorkerFolder;
    bool FLastOperationFailed = false;
    // Opened for a worker: failures are raised, nothing is shown.
    bool FQuiet = false;
    // Cleared when the handler goes: a wait that handles events checks it.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<int>> FRunningThreads = std::make_shared<std::atomic<int>>(0);
};

} // namespace fileops
