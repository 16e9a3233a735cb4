#include "foundation/uSettingsSecrets.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>

#include <memory>

#include <qt6keychain/keychain.h>

namespace foundation {

namespace {

QHash<QString, QString> &Cache()
{
    static QHash<QString, QString> secrets;
    return secrets;
}

std::function<void(const QString &)> &NoticeReceiver()
{
    static std::function<void(const QString &)> notice;
    return notice;
}

bool KeyringUnavailable = false;

// Entries are filed under the application name, so a test program never
// touches the keys of the installed program.
QString ServiceName()
{
    return QCoreApplication::applicationName();
}

void RunToEnd(QKeychain::Job &Job)
{
    Job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&Job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    Job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void KeyringFailed(const QKeychain::Job &Job)
{
    if (KeyringUnavailable)
        return;
    KeyringUnavailable = true;
    const QString text = QStringLiteral(
        "The desktop keyring is not available (%1). Map access keys are kept until Quillenmark "
        "closes and will have to be entered again after a restart.").arg(Job.errorString());
    if (NoticeReceiver())
        NoticeReceiver()(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

// A missing entry is an answer, not a failure of the keyring.
bool IsKeyringFailure(QKeychain::Error Error)
{
    return Error != QKeychain::NoError && Error != QKeychain::EntryNotFound
        && Error != QKeychain::CouldNotDeleteEntry;
}

} // namespace

QString ReadSettingsSecret(const QString &Name)
{
    const auto cached = Cache().constFind(Name);
    if (cached != Cache().cend())
        return *cached;
    if (KeyringUnavailable)
        return {};
    QKeychain::ReadPasswordJob job(ServiceName());
    job.setKey(Name);
    RunToEnd(job);
    if (IsKeyringFailure(job.error())) {
        KeyringFailed(job);
        return {};
    }
    Cache().insert(Name, job.textData());
    return job.textData();
}

void WriteSettingsSecret(const QString &Name, const QString &Value)
{
    const auto cached = Cache().constFind(Name);
    if (cached != Cache().cend() && *cached == Value)
        return;
    Cache().insert(Name, Value);
    if (KeyringUnavailable)
        return;
    std::unique_ptr<QKeychain::Job> job;
    if (Value.isEmpty()) {
        job = std::make_unique<QKeychain::DeletePasswordJob>(ServiceName());
    } else {
        auto write = std::make_unique<QKeychain::WritePasswordJob>(ServiceName());
        write->setTextData(Value);
        job = std::move(write);
    }
    job->setKey(Name);
    RunToEnd(*job);
    if (IsKeyringFailure(job->error()))
        KeyringFailed(*job);
}

void SetSettingsSecretNotice(std::function<void(const QString &)> Notice)
{
    NoticeReceiver() = std::move(Notice);
}

} // namespace foundation
