#include "foundation/uSettingsSecrets.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <future>
#include <optional>
#include <memory>

#include <qt6keychain/keychain.h>

namespace foundation {

namespace {

// Everything below is shared by the callers' threads and the keyring's.
QMutex StateLock;
QHash<QString, QString> Secrets;
std::function<void(const QString &)> NoticeReceiver;
bool KeyringUnavailable = false;
int JobsRunning = 0;
QWaitCondition JobsDone;

// Time a finished process gives the keyring to take the last writes.
constexpr unsigned long WritesAtExitTimeoutMs = 5000;

// Entries are filed under the application name, so a test program never
// touches the keys of the installed program.
QString ServiceName()
{
    return QCoreApplication::applicationName();
}

void KeyringFailed(const QKeychain::Job &Job)
{
    std::function<void(const QString &)> notice;
    {
        const QMutexLocker lock(&StateLock);
        if (KeyringUnavailable)
            return;
        KeyringUnavailable = true;
        notice = NoticeReceiver;
    }
    const QString text = QStringLiteral(
        "The desktop keyring is not available (%1). Map access keys are kept until Quillenmark "
        "closes and will have to be entered again after a restart.").arg(Job.errorString());
    if (notice)
        notice(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

// A missing entry is an answer, not a failure of the keyring.
bool IsKeyringFailure(QKeychain::Error Error)
{
    return Error != QKeychain::NoError && Error != QKeychain::EntryNotFound
        && Error != QKeychain::CouldNotDeleteEntry;
}

void StopKeyringThread();

// The thread whose own event loop drives the keyring's D-Bus calls, and an
// object living there to queue work to.
QObject *KeyringWorker()
{
    static QThread *thread = [] {
        auto *started = new QThread;
        started->setObjectName(QStringLiteral("Keyring"));
        started->start();
        qAddPostRoutine(StopKeyringThread);
        return started;
    }();
    static QObject *worker = [] {
        auto *object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return worker;
}

void StopKeyringThread()
{
    QObject *worker = KeyringWorker();
    QThread *thread = worker->thread();
    {
        // The last writes of a closing program still reach the keyring.
        QMutexLocker lock(&StateLock);
        if (JobsRunning > 0)
            JobsDone.wait(&StateLock, WritesAtExitTimeoutMs);
    }
    thread->quit();
    thread->wait();
}

// Runs the job on the keyring's thread; Finished sees it there once done.
void RunJob(std::function<std::unique_ptr<QKeychain::Job>()> Make,
            std::function<void(const QKeychain::Job &)> Finished)
{
    {
        const QMutexLocker lock(&StateLock);
        ++JobsRunning;
    }
    QMetaObject::invokeMethod(
        KeyringWorker(),
        [Make = std::move(Make), Finished = std::move(Finished)] {
            QKeychain::Job *job = Make().release();
            job->setAutoDelete(false);
            QObject::connect(job, &QKeychain::Job::finished, job, [job, Finished] {
                if (IsKeyringFailure(job->error()))
                    KeyringFailed(*job);
                Finished(*job);
                job->deleteLater();
                const QMutexLocker lock(&StateLock);
                if (--JobsRunning == 0)
                    JobsDone.wakeAll();
            });
            job->start();
        },
        Qt::QueuedConnection);
}

// Reads the secret on the keyring's thread; Answer gets it there.
void ReadFromKeyring(const QString &Name, std::function<void(const QString &)> Answer)
{
    RunJob(
        [Name] {
            auto job = std::make_unique<QKeychain::ReadPasswordJob>(ServiceName());
            job->setKey(Name);
            return job;
        },
        [Name, Answer = std::move(Answer)](const QKeychain::Job &Job) {
            QString secret;
            if (!IsKeyringFailure(Job.error()))
                secret = static_cast<const QKeychain::ReadPasswordJob &>(Job).textData();
            {
                const QMutexLocker lock(&StateLock);
                // A write made meanwhile is newer than what the keyring held.
                secret = *Secrets.insert(Name, Secrets.value(Name, secret));
            }
            Answer(secret);
        });
}

std::optional<QString> KnownSecret(const QString &Name)
{
    const QMutexLocker lock(&StateLock);
    const auto known = Secrets.constFind(Name);
    if (known != Secrets.cend())
        return *known;
    if (KeyringUnavailable)
        return QString();
    return std::nullopt;
}

} // namespace

void ReadSettingsSecret(const QString &Name, QObject *Context, std::function<void(const QString &)> Done)
{
    Q_ASSERT(Context && Context->thread() == QCoreApplication::instance()->thread());
    // The pointer is only looked at on the GUI thread, where the context
    // lives and dies.
    const QPointer<QObject> context(Context);
    const auto deliver = [context, Done = std::move(Done)](const QString &Secret) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context, Done, Secret] {
                if (context)
                    Done(Secret);
            },
            Qt::QueuedConnection);
    };
    if (const std::optional<QString> known = KnownSecret(Name))
        deliver(*known);
    else
        ReadFromKeyring(Name, deliver);
}

QString ReadSettingsSecret(const QString &Name)
{
    if (const std::optional<QString> known = KnownSecret(Name))
        return *known;
    auto answered = std::make_shared<std::promise<QString>>();
    std::future<QString> secret = answered->get_future();
    ReadFromKeyring(Name, [answered](const QString &Secret) { answered->set_value(Secret); });
    return secret.get();
}

void WriteSettingsSecret(const QString &Name, const QString &Value)
{
    {
        const QMutexLocker lock(&StateLock);
        const auto known = Secrets.constFind(Name);
        if (known != Secrets.cend() && *known == Value)
            return;
        Secrets.insert(Name, Value);
        if (KeyringUnavailable)
            return;
    }
    RunJob(
        [Name, Value]() -> std::unique_ptr<QKeychain::Job> {
            if (Value.isEmpty()) {
                auto job = std::make_unique<QKeychain::DeletePasswordJob>(ServiceName());
                job->setKey(Name);
                return job;
            }
            auto job = std::make_unique<QKeychain::WritePasswordJob>(ServiceName());
            job->setKey(Name);
            job->setTextData(Value);
            return job;
        },
        [](const QKeychain::Job &) {});
}

void SetSettingsSecretNotice(std::function<void(const QString &)> Notice)
{
    const QMutexLocker lock(&StateLock);
    NoticeReceiver = std::move(Notice);
}

} // namespace foundation
