/*
 * Runs one keychain job per request and hands the outcome to a callback. The exported entry point
 * gets a configured job from MakeJob, connects a handler to its finished signal and starts it. The
 * handler turns the library's error code into an answer, schedules the job's deletion and calls
 * Done.
 */
#include "foundation/uKeyringJobs.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

std::unique_ptr<QKeychain::Job> MakeJob(foundation::TKeyringJobKind Kind, const QString &Service, const QString &Key,
                                        const QString &Value)
{
    std::unique_ptr<QKeychain::Job> job;
    switch (Kind) {
    case foundation::TKeyringJobKind::kjRead:
        job = std::make_unique<QKeychain::ReadPasswordJob>(Service);
        break;
    case foundation::TKeyringJobKind::kjWrite: {
        auto write = std::make_unique<QKeychain::WritePasswordJob>(Service);
        write->setTextData(Value);
        job = std::move(write);
        break;
    }
    case foundation::TKeyringJobKind::kjDelete:
        job = std::make_unique<QKeychain::DeletePasswordJob>(Service);
        break;
    }
    job->setKey(Key);
    // The finished handler deletes the job itself, so the library must not do it as well.
    job->setAutoDelete(false);
    return job;
}

// A missing entry is an answer, not a failure of the keyring.
bool IsKeyringFailure(QKeychain::Error Error)
{
    return Error != QKeychain::NoError && Error != QKeychain::EntryNotFound
        && Error != QKeychain::CouldNotDeleteEntry;
}

} // namespace

extern "C" void qm_keyring_start_job(foundation::TKeyringJobKind Kind, const QString &Service, const QString &Key,
                                     const QString &Value, foundation::TKeyringDone Done)
{
    QKeychain::Job *job = MakeJob(Kind, Service, Key, Value).release();
    // Kind is captured because the job's base type does not tell a read from the others; the cast
    // to ReadPasswordJob holds since MakeJob creates that type for kjRead.
    QObject::connect(job, &QKeychain::Job::finished, job, [job, Kind, Done = std::move(Done)] {
        foundation::TKeyringAnswer answer;
        answer.Failed = IsKeyringFailure(job->error());
        if (answer.Failed)
            answer.ErrorText = job->errorString();
        else if (Kind == foundation::TKeyringJobKind::kjRead)
            answer.Secret = static_cast<const QKeychain::ReadPasswordJob *>(job)->textData();
        // The job is still emitting its signal here, so deletion has to wait for the event loop.
        job->deleteLater();
        Done(answer);
    });
    job->start();
}
