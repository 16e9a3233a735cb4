#pragma once

#include "fileops/uFTPInArchive.h"

#include <QHash>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;

// The browsing connection of an FTP panel. Its sockets live on a thread of
// their own, where the protocol client may block; the GUI thread only hands
// it requests and takes the answers by queued signal, so a slow or silent
// server never stops the window.
namespace fileops {

// What a browsing request brought back.
struct TFTPBrowseResult {
    enum TOutcome {
        brListed,
        // The request failed; Error says why.
        brFailed,
        // The connection is gone and no reconnection was tried.
        brConnectionLost,
        // The login met a certificate that does not verify; the user is
        // asked on the GUI thread and the login tried again when accepted.
        brUntrustedCertificate,
    };
    TOutcome Outcome = brFailed;
    QString Error;
    // The folder listed, as the server named it (ending in "/").
    QByteArray FolderBytes;
    QList<TFTPListRec> Items;
    // After a login: the settings with the credentials used.
    TFTPSettings Settings;
    QStringList AcceptedCertificates;
    QSslCertificate Certificate;
    QList<QSslError> CertificateErrors;
};

class TFTPSessionWorker;

class TFTPSession : public QObject {
    Q_OBJECT
public:
    using TDone = std::function<void(const TFTPBrowseResult &Result)>;

    // Log receives every line of the connection, from the session's thread.
    // Configuration: the trust store, the system's when there is none.
    TFTPSession(std::function<void(const QString &Line)> Log, const std::optional<QSslConfiguration> &Configuration);
    // Returns at once, as Close does.
    ~TFTPSession() override;
    // Returns at once: a request still running is interrupted, no answer
    // comes any more, and the connection logs out and writes LastLine (when
    // there is one) to the log on its own thread, which then ends.
    void Close(const QString &LastLine);

    // Logs in, then lists Folder (the login folder when empty, or when
    // Folder cannot be entered).
    void Open(const TFTPSettings &Settings, const QStringList &AcceptedCertificates, const QByteArray &Folder,
              TDone Done);
    // Lists Folder (an absolute remote path), or the parent folder for "..".
    // Answers from the connection's listing cache when it can.
    void List(const QByteArray &Folder, TDone Done);
    // Forgets the cached listings: the next List asks the server.
    void ClearCache();
    // Requests not yet answered.
    qsizetype Pending() const { return FWaiting.size(); }

    // Session threads not ended yet (those of sessions gone included).
    static int RunningSessions();
    // Every session thread still running is interrupted and given a moment
    // to end: for the end of the program, when no window is left to keep
    // free.
    static void EndAllSessions();

private:
    void Answered(quint64 Id, const TFTPBrowseResult &Result);
    quint64 Remember(TDone Done);

    QThread *FThread = nullptr;
    // Lives on FThread until that thread ends.
    TFTPSessionWorker *FWorker = nullptr;
    std::shared_ptr<std::atomic_bool> FInterrupted = std::make_shared<std::atomic_bool>(false);
    QHash<quint64, TDone> FWaiting;
    quint64 FNextId = 1;
    bool FClosed = false;
};

// Lives on the session's thread and owns the connection there.
class TFTPSessionWorker : public QObject {
    Q_OBJECT
public:
    TFTPSessionWorker(std::function<void(const QString &Line)> Log,
                      const std::optional<QSslConfiguration> &Configuration,
                      std::shared_ptr<std::atomic_bool> Interrupted);
    ~TFTPSessionWorker() override;

    void Open(quint64 Id, const TFTPSettings &Settings, const QStringList &AcceptedCertificates,
              const QByteArray &Folder);
    void List(quint64 Id, const QByteArray &Folder);
    void ClearCache();
    void Close(const QString &LastLine);

Q_SIGNALS:
    void Answered(quint64 Id, const TFTPBrowseResult &Result);

private:
    TFTPBrowseResult Listed(const QByteArray &Folder);
    TFTPBrowseResult Failure(TFTPBrowseResult::TOutcome Outcome, const QString &Error) const;

    std::function<void(const QString &Line)> FLog;
    std::optional<QSslConfiguration> FConfiguration;
    std::shared_ptr<std::atomic_bool> FInterrupted;
    std::unique_ptr<TFTPInArchive> FArchive;
};

} // namespace fileops

Q_DECLARE_METATYPE(fileops::TFTPBrowseResult)
