#include "foundation/uSettingsSecrets.h"

#include "foundation/uKeyringJobs.h"
#include "foundation/uThreadReaper.h"
#include "platform/ModuleLibrary.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <future>
#include <optional>
#include <memory>

namespace foundation {

namespace {

// Everything below is shared by the callers' threads and the keyring's.
QMutex StateLock;
QHash<QString, QString> Secrets;
std::function<void(const QString &)> NoticeReceiver;
bool KeyringUnavailable = false;
QString UnavailableReason;
bool UnavailableTold = false;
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

void KeyringFailed(const QString &Reason)
{
    const QMutexLocker lock(&StateLock);
    if (KeyringUnavailable)
        return;
    KeyringUnavailable = true;
    UnavailableReason = Reason;
}

// Told once, when a secret is to be stored: only then does the user lose
// something (it has to be typed again after a restart); a secret looked
// for and not found is no news.
void TellUnavailableOnce()
{
    std::function<void(const QString &)> notice;
    QString reason;
    {
        const QMutexLocker lock(&StateLock);
        if (!KeyringUnavailable || UnavailableTold)
            return;
        UnavailableTold = true;
        notice = NoticeReceiver;
        reason = UnavailableReason;
    }
    const QString text = QStringLiteral(
        "The desktop keyring is not available (%1). Passwords and keys are kept until Quillenmark "
        "closes and will have to be entered again after a restart.").arg(reason);
    if (notice)
        notice(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

// The keyring library's entry, loaded on the keyring's thread when first
// needed; null (Error saying why) when it cannot be loaded.
TStartKeyringJobEntry StartKeyringJobEntry(QString &Error)
{
    static QString loadError;
    static const TStartKeyringJobEntry entry =
        platform::ModuleEntryAs<TStartKeyringJobEntry>(KeyringLibraryName, StartKeyringJobEntryName, loadError);
    Error = loadError;
    return entry;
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
    ReapWhenFinished(thread);
    EndReapedThreads(QDeadlineTimer(qint64(WritesAtExitTimeoutMs)));
}

void JobFinished(TKeyringJobKind Kind, const TKeyringAnswer &Answer, const TKeyringDone &Finished)
{
    if (Answer.Failed) {
        KeyringFailed(Answer.ErrorText);
        if (Kind == TKeyringJobKind::kjWrite)
            TellUnavailableOnce();
    }
    Finished(Answer);
    const QMutexLocker lock(&StateLock);
    if (--JobsRunning == 0)
        JobsDone.wakeAll();
}

// Runs the job on the keyring's thread; Finished sees its answer there.
void RunJob(TKeyringJobKind Kind, const QString &Name, const QString &Value, TKeyringDone Finished)
{
    {
        const QMutexLocker lock(&StateLock);
        ++JobsRunning;
    }
    QMetaObject::invokeMethod(
        KeyringWorker(),
        [Kind, Name, Value, Finished = std::move(Finished)] {
            QString error;
            const TStartKeyringJobEntry start = StartKeyringJobEntry(error);
            if (!start) {
                TKeyringAnswer failed;
                failed.Failed = true;
                failed.ErrorText = error;
                JobFinished(Kind, failed, Finished);
                return;
            }
            start(Kind, ServiceName(), Name, Value,
                  [Kind, Finished](const TKeyringAnswer &Answer) { JobFinished(Kind, Answer, Finished); });
        },
        Qt::QueuedConnection);
}

// Reads the secret on the keyring's thread; Answer gets it there.
void ReadFromKeyring(const QString &Name, std::function<void(const QString &)> Answer)
{
    RunJob(TKeyringJobKind::kjRead, Name, QString(), [Name, Answer = std::move(Answer)](const TKeyringAnswer &Read) {
        QString secret = Read.Secret;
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
    bool unavailable = false;
    {
        const QMutexLocker lock(&StateLock);
        const auto known = Secrets.constFind(Name);
        if (known != Secrets.cend() && *known == Value)
            return;
        Secrets.insert(Name, Value);
        unavailable = KeyringUnavailable;
    }
    if (unavailable) {
        if (!Value.isEmpty())
            TellUnavailableOnce();
        return;
    }
    RunJob(Value.isEmpty() ? TKeyringJobKind::kjDelete : TKeyringJobKind::kjWrite, Name, Value,
           [](const TKeyringAnswer &) {});
}

void SetSettingsSecretNotice(std::function<void(const QString &)> Notice)
{
    const QMutexLocker lock(&StateLock);
    NoticeReceiver = std::move(Notice);
}

} // namespace foundation
