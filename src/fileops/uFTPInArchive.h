#pragma once

#include "fileops/frmConfirmationdlg.h"
#include "fileops/uQMFTPSend.h"
#include "panels/uNonWinFSTypes.h"

#include <QMutex>
#include <QFile>
#include <QVariant>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// One FTP connection presented like an opened archive: the current remote
// folder's listing gives the items, downloads extract them.
namespace fileops {

using panels::TFTPSettings;

// The keyring entry of a connection's password.
QString FTPSecretName(const TFTPSettings &Settings);
QString ReadFTPPassword(const TFTPSettings &Settings);
// Stores the settings' password (an empty one removes the entry).
void StoreFTPPassword(const TFTPSettings &Settings);

// The FTP log; lines may come from an operation thread while the GUI
// thread reads.
class TFTPLog {
public:
    void Append(const QString &Line);
    QStringList Lines() const;

private:
    mutable QMutex FLock;
    QStringList FLines;
};

// Remote paths travel as UTF-8.
QByteArray EncodeServerText(const QString &Text);
QString DecodeServerText(const QByteArray &Text);
QString WithTrailingSlash(const QString &Path);
QByteArray WithTrailingSlash(const QByteArray &Path);

// Item results of the progress channel, reported as -1 - result.
constexpr int FTPResultOK = 0;
constexpr int FTPResultFailed = 1;
constexpr int FTPResultAborted = 10;

// Item property ids, as the archive layer numbers them.
enum TFTPItemProp { fpPath = 3, fpName = 4, fpIsFolder = 6, fpSize = 7, fpAttributes = 9, fpModified = 12, fpUser = 25 };

using T7zFTPLogCallback = std::function<void(const QString &Line)>;
// Buttons, kind and text of a question; RenameTo may receive a new name.
using T7zFTPConfirmAction =
    std::function<TDlgMessModalResult(TBtnTypes Buttons, TDlgType Kind, const QString &Text, QString &RenameTo)>;
// A downloaded file: written under a passing name beside its final one and
// given that name only once complete and on the disk, both names taken by
// their own bytes (which need not be UTF-8); dropped unless committed.
class TDownloadFile {
public:
    // Null, with errno set, when the passing file cannot be made.
    static std::unique_ptr<TDownloadFile> Create(const QString &FinalPath);
    ~TDownloadFile();
    TDownloadFile(const TDownloadFile &) = delete;
    TDownloadFile &operator=(const TDownloadFile &) = delete;

    QFile &File() { return *FFile; }
    QString FinalPath() const { return FFinal; }
    // Syncs the file and renames it to its final name; false with the
    // reason in Error, and nothing left behind.
    bool Commit(QString &Error);
    void Cancel();

private:
    TDownloadFile() = default;

    std::unique_ptr<QFile> FFile;
    QString FPassing;
    QString FFinal;
};

// The file a download writes: RelativeName uses a backslash between folders;
// EmptyFolder asks for an empty folder of that name instead. Null means
// nothing to write (a folder was made, or the user skipped the file); the
// file is committed only when the whole transfer arrived. Throws EFTPError
// to refuse the item.
using T7zGetDestStreamCallBack =
    std::function<std::unique_ptr<TDownloadFile>(const QString &RelativeName, bool EmptyFolder)>;
// Total true: Value is an expected total; else Value >= 0 is the amount
// done and Value < 0 an item result. Non-zero cancels.
using TFTPProgressCallback = std::function<int(bool Total, qint64 Value)>;
// Asked when the settings lack a user name or password: the answer is the
// password, or "user\npassword"; false refuses.
using TFTPPasswordCallback = std::function<bool(QString &Answer)>;

// A destination below Folder for downloads: folders are created, each
// name is checked to stay a plain name inside Folder.
T7zGetDestStreamCallBack LocalDestination(const QString &Folder);

// Why a transfer whose byte count is not the server's failed.
QString ShortTransferText(qint64 Transferred, qint64 Expected);

class TFTPInArchive {
public:
    TFTPInArchive();
    virtual ~TFTPInArchive();
    TFTPInArchive(const TFTPInArchive &) = delete;
    TFTPInArchive &operator=(const TFTPInArchive &) = delete;

    bool OpenFTP(TFTPSettings &Settings, TFTPLog *Log);
    bool Back(QString &NewCurrentFolder);
    // Path as typed: its percent escapes are resolved.
    bool FTPListPath(const QString &Path, QString &NewCurrentFolder);
    // Path as the server names it (a listed folder): its bytes are sent as
    // they are.
    bool FTPListFolder(const QByteArray &Path, QString &NewCurrentFolder);
    QString FTPCurrentDir() const { return FCurrentDir; }
    QByteArray FTPCurrentDirBytes() const { return FCurrentDirUTF8; }
    // The current listing.
    QList<TFTPListRec> ListedItems() const;
    bool FTPPathExists(const QString &Path);
    bool FTPFileExists(const QString &Path, const QString &FileName);
    void FTPClearCache();
    void Close();

    quint32 GetNumberOfItems() const;
    // The value of an item property; throws EFTPError for an unknown id.
    QVariant GetItemProp(quint32 Index, int PropID) const;
    // The same for an item listed in Folder (as the server names it).
    static QVariant ItemProp(const QByteArray &Folder, const TFTPListRec &Item, int PropID);

    // Downloads the items (folders with their contents) through the
    // destination callback. False when an item failed or the run stopped;
    // ItemErrors() then names each failure.
    bool ExtractItems(const QList<quint32> &Items, T7zGetDestStreamCallBack Destination);
    QStringList ItemErrors() const { return FItemErrors; }

    QString LastResult() const;
    TFTPLog *Log() const { return FLog; }
    bool UsesMLSD() const;
    bool ProcessAborted() const { return FProcessAborted; }

    void SetFTPLogCallback(T7zFTPLogCallback Callback) { FFTPLogCallback = std::move(Callback); }
    void SetFTPConfirmActionCallback(T7zFTPConfirmAction Callback) { FFTPConfirmActionCallback = std::move(Callback); }
    void AssignProgressCallback(TFTPProgressCallback Callback) { FProgressCallback = std::move(Callback); }
    void AssignPasswordCallback(TFTPPasswordCallback Callback) { FPasswordCallback = std::move(Callback); }
    // The user name and password were settled by the caller, an empty
    // password included: OpenFTP asks neither the keyring nor the user.
    void SetCredentialsSettled() { FCredentialsSettled = true; }
    void SetCertificateQuestion(TFTPCertificateQuestion Question) { FCertificateQuestion = std::move(Question); }
    // Digests of the certificates accepted for this connection: given to
    // the connections it opens, and to those of its workers.
    QStringList AcceptedCertificates() const { return FAcceptedCertificates; }
    void SetAcceptedCertificates(const QStringList &Digests) { FAcceptedCertificates = Digests; }
    // Trust store for the connections (tests name their own authority).
    void SetSslConfiguration(const QSslConfiguration &Configuration) { FSslConfiguration = Configuration; }
    // Cancels the running transfer; callable from any thread.
    void Cancel();
    // Set from any thread, it ends whatever waits on the server at once.
    void SetInterruptFlag(std::shared_ptr<const std::atomic_bool> Flag) { FInterrupted = std::move(Flag); }

protected:
    bool EnsureConnected(const QByteArray &Folder = {});
    TDlgMessModalResult Ask(TBtnTypes Buttons, TDlgType Kind, const QString &Text);
    bool HasQuestion() const { return bool(FFTPConfirmActionCallback); }
    bool ProcessCancelled() const { return FCancel; }
    void AddLogLine(const QString &Line);
    void AddStampedLine(const QString &Text);
    int ReportProgress(bool Total, qint64 Value);
    void ReportItemResult(int Result);
    void AddItemError(const QString &Text);
    void ResetCancel() { FCancel = false; }
    // The size the server gives the file (SIZE), else ListedSize (-1 when
    // none is known).
    qint64 ServerSizeOf(const QByteArray &Path, qint64 ListedSize);
    // The size the folder's listing gives the file Name; -1 when it is not
    // listed as a file.
    qint64 ListedSizeOf(const QByteArray &Folder, const QByteArray &Name);
    std::optional<TFTPListRec> ListedItemIn(const QByteArray &Folder, const QByteArray &Name);

    std::unique_ptr<TQMFTPSend> FTPObj;
    QString FCurrentDir;
    QByteArray FCurrentDirUTF8;
    TFTPLog *FLog = nullptr;
    bool FProcessAborted = false;
    QStringList FItemErrors;
    qint64 SizeIn = 0;
    qint64 SizeOut = 0;

private:
    void ListAfterCheck(const QByteArray &Path);
    bool LoadListingFromCache(const QByteArray &Key);
    void SaveListingToCache(const QByteArray &Key);
    bool DownloadFolder(const QByteArray &Path, int Depth);
    bool DownloadFile(const QByteArray &Path, bool EmptyFolder, qint64 ListedSize, const QDateTime &ListedTime);
    bool AskForCredentials(TFTPSettings &Settings);
    void DetectMLSD();
    void OnFTPStatus(bool Response, const QByteArray &Line);
    bool OnDataStatus(int Reason, qint64 Value);

    TFTPSettings FSaveRecFTP;
    T7zGetDestStreamCallBack FDestStreamCallBack;
    T7zFTPLogCallback FFTPLogCallback;
    T7zFTPConfirmAction FFTPConfirmActionCallback;
    TFTPProgressCallback FProgressCallback;
    TFTPPasswordCallback FPasswordCallback;
    TFTPCertificateQuestion FCertificateQuestion;
    QSslConfiguration FSslConfiguration;
    QStringList FAcceptedCertificates;
    QStringList FCachePaths;
    QByteArray FOriginOfOperation;
    QString FFTPType;
    TDlgMessModalResult FConfirmFileMissingOrForbidden = dmmrNone;
    std::atomic_bool FCancel = false;
    std::shared_ptr<const std::atomic_bool> FInterrupted;
    bool FCredentialsSettled = false;
};

} // namespace fileops
