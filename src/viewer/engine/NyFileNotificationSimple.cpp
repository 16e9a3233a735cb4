/*
 * Compares a file's existence, size and write time with a stored record on each timer tick and
 * emits OnChanged when they differ. SetFileName takes the first record, TimerTick replaces it, and
 * both read through ReadRecord. With no file name both records are empty, so no signal comes.
 */
#include "viewer/engine/NyFileNotificationSimple.h"

#include "viewer/engine/NyFileNotification.h"
#include "viewer/engine/NyxAssert.h"
#include "viewer/engine/NyxFProc.h"

namespace viewer {

TNyFileNotificationSimple::TNyFileNotificationSimple(QObject *owner) : QObject(owner)
{
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, &TNyFileNotificationSimple::TimerTick);
}

void TNyFileNotificationSimple::SetFileName(const QString &fileName)
{
    const bool wasActive = FTimer.isActive();
    FTimer.stop();
    FFileName = fileName;
    FFileRec = ReadRecord();
    if (!fileName.isEmpty() && !FFileRec.Exist)
        throw ENyException(QStringLiteral("File to watch doesn't exist"));
    if (wasActive)
        FTimer.start();
}

TNyFileNotificationSimple::TNyFileSimpleRec TNyFileNotificationSimple::ReadRecord() const
{
    if (FFileName.isEmpty())
        return {};
    // Opening the file brings its size and time up to date first.
    OpenFileForRead(FFileName);
    const WatchedFileInfo info = ReadWatchedFileInfo(FFileName);
    return {info.Exists, info.Size, info.LastWrite};
}

void TNyFileNotificationSimple::TimerTick()
{
    // A handler that runs the event loop must not check again meanwhile.
    if (FTimerBusy)
        return;
    FTimerBusy = true;
    const TNyFileSimpleRec now = ReadRecord();
    const bool changed = !(now == FFileRec);
    // Stored before the signal, so a baseline that a handler sets through SetFileName is not
    // overwritten afterwards.
    FFileRec = now;
    if (changed)
        Q_EMIT OnChanged();
    FTimerBusy = false;
}

} // namespace viewer
