/*
 * Polls a condition while handling the calling thread's events.
 */
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

bool WaitUntil(const std::function<bool()> &Done, int LimitMs)
{
    const QDeadlineTimer deadline(LimitMs);
    while (!Done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // Asked again: the last round may have fulfilled it.
    return Done();
}
