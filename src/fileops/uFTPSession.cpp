#include "fileops/uFTPSession.h"

#include "foundation/uThreadReaper.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QThread>

namespace fileops {

namespace {

// How long the program's end gives the sessions to end.
constexpr int SessionEndAtExitMs = 2000;

// The threads of sessions still running, each with its interruption flag;
// the end of the program interrupts them.
struct TRunningSessions {
    QMutex Lock;
    QHash<QThread *, std::shared_ptr<std::atomic_bool>> Threads;
};

TRunningSessions &Running()
{
    static TRunningSessions running;
    return running;
}

void EndSessionsAtExit()
{
    TFTPSession::EndAllSessions();
}

} // namespace

// ---- GUI side ----

TFTPSession::TFTPSession(std::function<void(const QString &Line)> Log,
                         const std::optional<QSslConfiguration> &Configuration)
{
    static const bool registered = [] {
        qRegisterMetaType<TFTPBrowseResult>();
        qAddPostRoutine(EndSessionsAtExit);
        return true;
    }();
    Q_UNUSED(registered);
    FThread = new QThread;
    FThread->setObjectName(QStringLiteral("FTP session"));
    auto *worker = new TFTPSessionWorker(std::move(Log), Configuration, FInterrupted);
    worker->moveToThread(FThread);
    FWorker = worker;
    connect(worker, &TFTPSessionWorker::Answered, this, &TFTPSession::Answered, Qt::QueuedConnection);
    // The worker goes with its thread's end, on that thread; the thread
    // object once the GUI thread hears of it.
    connect(FThread, &QThread::finished, worker, &QObject::deleteLater);
    QThread *thread = FThread;
    connect(FThread, &QThread::finished, FThread, [thread] {
        {
            const QMutexLocker lock(&Running().Lock);
            Running().Threads.remove(thread);
        }
        thread->deleteLater();
    });
    {
        const QMutexLocker lock(&Running().Lock);
        Running().Threads.insert(FThread, FInterrupted);
    }
    FThread->start();
}

TFTPSession::~TFTPSession()
{
    Close(QString());
}

void TFTPSession::Close(const QString &LastLine)
{
    if (FClosed)
        return;
    FClosed = true;
    // A request still waiting on the server is cut short; an idle
    // connection logs out politely.
    if (!FWaiting.isEmpty())
        *FInterrupted = true;
    FWaiting.clear();
    disconnect(FWorker, nullptr, this, nullptr);
    QMetaObject::invokeMethod(
        FWorker, [worker = FWorker, LastLine] { worker->Close(LastLine); }, Qt::QueuedConnection);
}

int TFTPSession::RunningSessions()
{
    const QMutexLocker lock(&Running().Lock);
    return int(Running().Threads.size());
}

void TFTPSession::EndAllSessions()
{
    QList<QThread *> threads;
    {
        const QMutexLocker lock(&Running().Lock);
        for (auto it = Running().Threads.cbegin(); it != Running().Threads.cend(); ++it) {
            *it.value() = true;
            it.key()->quit();
            threads.append(it.key());
        }
        Running().Threads.clear();
    }
    // Every wait of an interrupted session ends within a slice; one stuck
    // in a call to a dead server is left to the process's end.
    for (QThread *thread : std::as_const(threads))
        foundation::ReapWhenFinished(thread);
    foundation::EndReapedThreads(QDeadlineTimer(SessionEndAtExitMs));
}

quint64 TFTPSession::Remember(TDone Done)
{
    const quint64 id = FNextId++;
    FWaiting.insert(id, std::move(Done));
    return id;
}

void TFTPSession::Open(const TFTPSettings &Settings, const QStringList &AcceptedCertificates,
                       const QByteArray &Folder, TDone Done)
{
    const quint64 id = Remember(std::move(Done));
    QMetaObject::invokeMethod(
        FWorker, [worker = FWorker, id, Settings, AcceptedCertificates, Folder] {
            worker->Open(id, Settings, AcceptedCertificates, Folder);
        },
        Qt::QueuedConnection);
}

void TFTPSession::List(const QByteArray &Folder, TDone Done)
{
    const quint64 id = Remember(std::move(Done));
    QMetaObject::invokeMethod(
        FWorker, [worker = FWorker, id, Folder] { worker->List(id, Folder); }, Qt::QueuedConnection);
}

void TFTPSession::ClearCache()
{
    QMetaObject::invokeMethod(FWorker, &TFTPSessionWorker::ClearCache, Qt::QueuedConnection);
}

void TFTPSession::Answered(quint64 Id, const TFTPBrowseResult &Result)
{
    const TDone done = FWaiting.take(Id);
    // The callback may free this session: nothing here is touched after it.
    if (done)
        done(Result);
}

// ---- Session thread ----

TFTPSessionWorker::TFTPSessionWorker(std::function<void(const QString &Line)> Log,
                                     const std::optional<QSslConfiguration> &Configuration,
                                     std::shared_ptr<std::atomic_bool> Interrupted)
    : FLog(std::move(Log)), FConfiguration(Configuration), FInterrupted(std::move(Interrupted))
{
}

TFTPSessionWorker::~TFTPSessionWorker() = default;

TFTPBrowseResult TFTPSessionWorker::Failure(TFTPBrowseResult::TOutcome Outcome, const QString &Error) const
{
    TFTPBrowseResult result;
    result.Outcome = Outcome;
    result.Error = Error;
    return result;
}

void TFTPSessionWorker::Open(quint64 Id, const TFTPSettings &Settings, const QStringList &AcceptedCertificates,
                             const QByteArray &Folder)
{
    FArchive.reset();
    auto archive = std::make_unique<TFTPInArchive>();
    if (FConfiguration)
        archive->SetSslConfiguration(*FConfiguration);
    archive->SetAcceptedCertificates(AcceptedCertificates);
    archive->SetFTPLogCallback(FLog);
    archive->SetInterruptFlag(FInterrupted);
    // The credentials were settled on the GUI thread, an empty password
    // included.
    archive->SetCredentialsSettled();
    // A certificate that does not verify is asked about on the GUI thread;
    // the login fails here and is tried again once it is accepted.
    QSslCertificate untrusted;
    QList<QSslError> untrustedErrors;
    archive->SetCertificateQuestion(
        [&](const QString &, const QSslCertificate &Certificate, const QList<QSslError> &Errors) {
            untrusted = Certificate;
            untrustedErrors = Errors;
            return false;
        });
    TFTPSettings settings = Settings;
    try {
        if (!archive->OpenFTP(settings, nullptr)) {
            Q_EMIT Answered(Id, Failure(TFTPBrowseResult::brFailed, QStringLiteral("LOGIN FAILED")));
            return;
        }
    } catch (const EFTPError &error) {
        TFTPBrowseResult result = Failure(untrusted.isNull() ? TFTPBrowseResult::brFailed
                                                             : TFTPBrowseResult::brUntrustedCertificate,
                                          error.Text());
        result.Certificate = untrusted;
        result.CertificateErrors = untrustedErrors;
        Q_EMIT Answered(Id, result);
        return;
    }
    FArchive = std::move(archive);
    TFTPBrowseResult result = Listed(Folder);
    // A first folder that cannot be entered leaves the login folder shown.
    if (result.Outcome == TFTPBrowseResult::brFailed && !Folder.isEmpty())
        result = Listed({});
    result.Settings = settings;
    result.AcceptedCertificates = FArchive ? FArchive->AcceptedCertificates() : AcceptedCertificates;
    Q_EMIT Answered(Id, result);
}

void TFTPSessionWorker::List(quint64 Id, const QByteArray &Folder)
{
    Q_EMIT Answered(Id, Listed(Folder));
}

TFTPBrowseResult TFTPSessionWorker::Listed(const QByteArray &Folder)
{
    if (!FArchive)
        return Failure(TFTPBrowseResult::brConnectionLost, QStringLiteral("Not connected"));
    try {
        QString shown;
        const bool listed = Folder == ".." ? FArchive->Back(shown)
                            : Folder.isEmpty() ? FArchive->FTPListPath(QString(), shown)
                                               : FArchive->FTPListFolder(Folder, shown);
        if (!listed) {
            const QString reply = FArchive->LastResult();
            return Failure(TFTPBrowseResult::brFailed, reply);
        }
    } catch (const EFTPConnectionLost &error) {
        FArchive.reset();
        return Failure(TFTPBrowseResult::brConnectionLost, error.what());
    } catch (const std::exception &error) {
        return Failure(TFTPBrowseResult::brFailed, QString::fromUtf8(error.what()));
    }
    TFTPBrowseResult result;
    result.Outcome = TFTPBrowseResult::brListed;
    result.FolderBytes = FArchive->FTPCurrentDirBytes();
    result.Items = FArchive->ListedItems();
    return result;
}

void TFTPSessionWorker::ClearCache()
{
    if (FArchive)
        FArchive->FTPClearCache();
}

void TFTPSessionWorker::Close(const QString &LastLine)
{
    FArchive.reset();
    if (!LastLine.isEmpty() && FLog)
        FLog(LastLine);
    QThread::currentThread()->quit();
}

} // namespace fileops
