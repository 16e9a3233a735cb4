#include "foundation/uThreadReaper.h"

#include <QMutex>
#include <QSet>
#include <QThread>

namespace foundation {

namespace {

struct TReapedThreads {
    QMutex Lock;
    QSet<QThread *> Threads;
};

TReapedThreads &Reaped()
{
    static TReapedThreads reaped;
    return reaped;
}

void Forget(QThread *Worker)
{
    const QMutexLocker lock(&Reaped().Lock);
    Reaped().Threads.remove(Worker);
}

} // namespace

void ReapWhenFinished(QThread *Worker)
{
    if (!Worker)
        return;
    {
        const QMutexLocker lock(&Reaped().Lock);
        if (Reaped().Threads.contains(Worker))
            return;
        Reaped().Threads.insert(Worker);
    }
    // A parent going first would delete a worker still running.
    Worker->setParent(nullptr);
    QObject::connect(Worker, &QObject::destroyed, [Worker] { Forget(Worker); });
    QObject::connect(Worker, &QThread::finished, Worker, &QObject::deleteLater);
    // Ended before the connection: no finished signal comes any more (a
    // second deleteLater of one that ends meanwhile is harmless).
    if (Worker->isFinished())
        Worker->deleteLater();
}

int ReapedThreadCount()
{
    const QMutexLocker lock(&Reaped().Lock);
    return int(Reaped().Threads.size());
}

bool EndReapedThreads(QDeadlineTimer Deadline)
{
    QSet<QThread *> workers;
    {
        const QMutexLocker lock(&Reaped().Lock);
        workers = Reaped().Threads;
    }
    bool allEnded = true;
    for (QThread *worker : std::as_const(workers)) {
        if (worker->wait(Deadline))
            delete worker;
        else
            allEnded = false;
    }
    return allEnded;
}

} // namespace foundation
