#pragma once

#include "fileops/trdNonFS.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uArcBaseNonWinFS.h"
#include "fileops/uArchiveChanges.h"
#include "fileops/uFTPOutArchive.h"
#include "fileops/uFTPSession.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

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
    QString ContainerKindText() const override;

    // A worker's connection: logs in with the credentials settled by its
    // creator and lists the folder its creator showed (blocking, on the
    // worker's thread). A refused login shows its reason (unless Quiet)
    // and answers false.
    bool OpenNonWinFSFTP(panels::TFTPSettings &recFTP, TFTPLogSink Log, bool Quiet = false);
    // The same for a worker that changes the server.
    bool OpenNonWinFSFTPForUpdate(panels::TFTPSettings &recFTP, TFTPLogSink Log, bool Quiet = false);
    // A worker's connection enters a remote folder; ".." goes up. A lost
    // connection raises EFTPConnectionLost (its progress window tells).
    bool Navigate(const QString &Path);

    // Browsing from the GUI thread: the connection lives on a thread of its
    // own, each call returns at once and Done runs on the GUI thread once
    // the server answered (never after this handler went). Ok: the folder
    // is listed; otherwise Error says why, and ConnectionLost tells that
    // the user declined to reconnect.
    using TBrowseDone = std::function<void(bool Ok, const QString &Error, bool ConnectionLost)>;
    // Settles a missing user name or password on the GUI thread: the
    // keyring, else the credentials question. False when declined.
    bool SettleCredentials(panels::TFTPSettings &Settings);
    // Logs in and lists Folder (the login folder when it is empty or
    // cannot be entered).
    void StartBrowsing(const panels::TFTPSettings &Settings, const QByteArray &Folder, TFTPLogSink Log,
                       TBrowseDone Done);
    // Lists Folder as the server names it; ".." goes up.
    void StartListing(const QByteArray &Folder, TBrowseDone Done);
    // Requests of the browsing connection not answered yet.
    bool IsBusy() const { return FSession && FSession->Pending() > 0; }
    bool IsBrowsing() const { return FSession != nullptr; }
    // The next listing of any folder asks the server again.
    void ClearListingCache();
    // Closes the connection; LastLine goes to the log after its logout.
    void CloseBrowsing(const QString &LastLine);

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
    // Every operation runs on a worker and returns at once; none is waited
    // for. Downloads into Destination on a worker; WhenEnded (when given)
    // runs on the GUI thread when it ends, even after this handler went.
    void DownloadThen(const QStringList &RemotePaths, const QString &Destination, QAction *ActionToEnd,
                      bool NoConfirmCollision, std::function<void(bool Failed)> WhenEnded);
    // An upload; Move deletes each local source once the server holds all
    // of it.
    bool UploadFiles(const QStringList &LocalPaths, const QString &RemoteFolder, QAction *ActionToEnd, bool Move,
                     std::function<void(bool Failed)> WhenEnded = {});
    bool RenameItem(PFSItem Item, const QString &NewFullPath, QAction *ActionToEnd, bool BackGround) override;
    bool DeleteItems(const QList<PFSItem> &srcArcItem, const QString &FilesMask, QAction *ActionToEnd,
                     bool BackGround) override;
    void DeleteItemsThen(const QList<PFSItem> &Items, std::function<void(bool Failed)> WhenEnded);
    bool CreateDir(const QString &NewDirName, QAction *ActionToEnd, bool BackGround) override;
    void GetHeaders(THeaderCol &HeaderCol) override;
    QString GetItemText(PFSItem Item, int ColumnIndex) override;
    bool IsOperationThreadRunning() const override { return *FRunningThreads > 0; }
    bool FolderIsSubfolderOfThisPath(const QString &RelativePath) const override;
    bool FolderIsSubfolderOfThisArc(const QString &AbsolutePath) const override;
    bool EnumerateSubFolders(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                             QStringList &ItemList) const override;
    bool HasSubFolder(const QString &aFullPath) const override;

    QString CurrentDir() const { return FCurrentDir; }
    // Trust store of this connection and of its workers.
    // None: the system's, made where the connection runs.
    std::optional<QSslConfiguration> SslConfiguration;
    // Whether the last operation that ended failed.
    bool LastOperationFailed() const { return FLastOperationFailed; }
    // Run on the GUI thread when a change of the server ends (upload,
    // rename, delete, new folder), so the panel lists the folder again and
    // focuses Name (empty: what was focused).
    std::function<void(const QString &Name)> OnChangeEnds;
    // Run on the GUI thread before a listing that arrived replaces the
    // records, which the panel may still show.
    std::function<void()> BeforeListingChanges;

private:
    bool Open(std::unique_ptr<TFTPInArchive> Archive, panels::TFTPSettings &recFTP, TFTPLogSink Log, bool Quiet);
    void OpenSession(const QByteArray &Folder, TBrowseDone Done);
    void TakeListing(const TFTPBrowseResult &Result);
    void ReadListing(const QByteArray &Folder, const QList<TFTPListRec> &Items);
    // Asks whether to reconnect a lost connection and does: false when
    // declined or failed.
    bool ReconnectAfterLoss();
    // A worker's own handler, told where to connect; it logs in on the
    // worker thread, where its sockets must live.
    std::unique_ptr<TFTPNonWinFS> MakeWorkerHandler() const;
    // Starts the worker and returns. A change (ChangeFocus set) is reported
    // through OnChangeEnds when it ends, then WhenEnded runs.
    void RunWorker(std::unique_ptr<TFTPNonWinFS> Handler, TThreadOperation Operation, const QString &Title,
                   const QStringList &Sources, const QString &Destination, QAction *ActionToEnd,
                   bool NoConfirmCollision = false, std::optional<QString> ChangeFocus = std::nullopt,
                   std::function<void(bool Failed)> WhenEnded = {});
    void ConnectOnWorker(TTrdNonFS &Thread, bool ForUpdate);
    void HandOverCallbacks(TTrdNonFS &Thread);
    void FailWithLog(TTrdNonFS &Thread);
    bool ProbeFolder(const QString &Path) const;
    TFTPOutArchive &Writer();

    // A worker's connection, on the worker's thread.
    std::unique_ptr<TFTPInArchive> FArchive;
    // The browsing connection; freed through the event loop, since its
    // answer may be what ends this handler.
    struct TLaterDeleter {
        void operator()(QObject *Object) const { Object->deleteLater(); }
    };
    std::unique_ptr<TFTPSession, TLaterDeleter> FSession;
    // The browsing listing shown.
    QList<TFTPListRec> FListed;
    QByteArray FListedFolder;
    // Only the answer to the last listing asked for is shown.
    quint64 FListingRequest = 0;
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
    // A worker's upload moves its sources.
    bool FMoveSources = false;
    // Opened for a worker: failures are raised, nothing is shown.
    bool FQuiet = false;
    // Cleared when the handler goes: what runs after a worker checks it.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<int>> FRunningThreads = std::make_shared<std::atomic<int>>(0);
};

} // namespace fileops
