#include "foundation/uSettingsWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace foundation {

namespace {

// The program's end waits this long for the settings still to be written;
// the exit watchdog ends the process a little later whatever still waits.
constexpr qint64 WritesAtExitTimeoutMs = 3000;

// Whether the file holds exactly these bytes; a file that cannot be read
// holds nothing.
bool FileHolds(const QString &FileName, const QByteArray &Bytes)
{
    QFile file(FileName);
    if (file.size() != Bytes.size() || !file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll() == Bytes;
}

void SyncFolder(const QString &Folder)
{
    const int fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void CloseAll(const QList<int> &Handles)
{
    for (const int handle : Handles)
        ::close(handle);
}

void WriteSettingsAtExit()
{
    TSettingsWriter::Instance().WriteRestAndStop(QDeadlineTimer(WritesAtExitTimeoutMs));
}

} // namespace

bool WriteSettingsFile(const QString &FileName, const QByteArray &Bytes, QString &Failure)
{
    // Settings saved unchanged (a window closed as it was opened) cost no
    // write and no wait for the disk.
    if (FileHolds(FileName, Bytes))
        return true;
    QSaveFile file(FileName);
    const auto fail = [&](const QString &reason) {
        Failure = QStringLiteral("The settings file \u201c%1\u201d could not be saved: %2")
                      .arg(QDir::toNativeSeparators(FileName), reason);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(Bytes) != Bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                    : QString::fromLocal8Bit(strerror(errno));
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    SyncFolder(QFileInfo(FileName).absolutePath());
    return true;
}

TSettingsWriter::TSettingsWriter() = default;

TSettingsWriter &TSettingsWriter::Instance()
{
    // Never destroyed: its thread may still be writing when the program ends.
    static auto *writer = new TSettingsWriter;
    return *writer;
}

// One name per file however it was spelled, without asking the disk.
QString TSettingsWriter::Key(const QString &FileName)
{
    return QDir::cleanPath(QFileInfo(FileName).absoluteFilePath());
}

bool TSettingsWriter::Save(const QString &FileName, const QByteArray &Bytes, int LockHandle, TFailed WhenFailed)
{
    QList<int> handles;
    if (LockHandle >= 0)
        handles << LockHandle;
    QMutexLocker lock(&FLock);
    if (FStopped) {
        lock.unlock();
        CloseAll(handles);
        return false;
    }
    if (!FThread.joinable()) {
        FThread = std::thread([this] { Run(); });
        qAddPostRoutine(WriteSettingsAtExit);
    }
    const QString key = Key(FileName);
    const auto waiting = std::find_if(FQueue.begin(), FQueue.end(),
                                      [&](const TSave &Save) { return !Save.Writing && Save.FileName == key; });
    if (waiting == FQueue.end()) {
        FQueue.push_back({key, Bytes, handles, std::move(WhenFailed), ++FLastNumber});
    } else {
        waiting->Bytes = Bytes;
        waiting->LockHandles << handles;
        waiting->WhenFailed = std::move(WhenFailed);
    }
    FChanged.wakeAll();
    return true;
}

std::optional<QByteArray> TSettingsWriter::WaitingBytes(const QString &FileName) const
{
    const QString key = Key(FileName);
    const QMutexLocker lock(&FLock);
    const auto newest = std::find_if(FQueue.rbegin(), FQueue.rend(),
                                     [&](const TSave &Save) { return Save.FileName == key; });
    if (newest == FQueue.rend())
        return std::nullopt;
    return newest->Bytes;
}

int TSettingsWriter::SharedLock(const QString &FileName) const
{
    const QString key = Key(FileName);
    const QMutexLocker lock(&FLock);
    for (const TSave &save : FQueue)
        if (save.FileName == key && !save.LockHandles.isEmpty())
            return ::fcntl(save.LockHandles.first(), F_DUPFD_CLOEXEC, 0);
    return -1;
}

int TSettingsWriter::Count() const
{
    const QMutexLocker lock(&FLock);
    return int(FQueue.size());
}

// The writer's thread: the saves one after the other, the oldest first. A
// save stays in the queue while it is written, so that a read still sees
// its bytes until the file holds them.
void TSettingsWriter::Run()
{
    QMutexLocker lock(&FLock);
    for (;;) {
        while (FQueue.empty() && !FStopped)
            FChanged.wait(&FLock);
        if (FQueue.empty())
            return;
        TSave &next = FQueue.front();
        next.Writing = true;
        const QString fileName = next.FileName;
        const QByteArray bytes = next.Bytes;
        const QList<int> lockHandles = next.LockHandles;
        lock.unlock();
        QString failure;
        const bool written = WriteSettingsFile(fileName, bytes, failure);
        lock.relock();
        if (!written)
            Tell(FQueue.front().WhenFailed, failure);
        FQueue.pop_front();
        ReleaseWaiters();
        FChanged.wakeAll();
        // Closed once no save shares them any more (see SharedLock).
        lock.unlock();
        CloseAll(lockHandles);
        lock.relock();
    }
}

void TSettingsWriter::WhenWritten(QObject *Context, std::function<void()> Then)
{
    {
        const QMutexLocker lock(&FLock);
        if (!FQueue.empty()) {
            FWaiters.push_back({FLastNumber, Context, std::move(Then)});
            return;
        }
    }
    Then();
}

// Called with the lock held, after a save left the queue: the waiters whose
// saves are all written go on, on the window's thread, where alone their
// context may be looked at. Saves leave the queue in the order of their
// numbers. At the program's end nobody is left to go on.
void TSettingsWriter::ReleaseWaiters()
{
    const quint64 oldestWaiting = FQueue.empty() ? FLastNumber + 1 : FQueue.front().Number;
    QCoreApplication *application = QCoreApplication::instance();
    while (!FWaiters.empty() && FWaiters.front().LastNumber < oldestWaiting) {
        TWaiter waiter = std::move(FWaiters.front());
        FWaiters.pop_front();
        if (FStopped || !application)
            continue;
        QMetaObject::invokeMethod(
            application,
            [Context = std::move(waiter.Context), Then = std::move(waiter.Then)] {
                if (Context)
                    Then();
            },
            Qt::QueuedConnection);
    }
}

// A failure is told on the window's thread while the program runs; at its
// end nobody is left to tell but the log.
void TSettingsWriter::Tell(const TFailed &WhenFailed, const QString &Failure) const
{
    QCoreApplication *application = QCoreApplication::instance();
    if (FStopped || !application || !WhenFailed) {
        qWarning("%s", qUtf8Printable(Failure));
        return;
    }
    QMetaObject::invokeMethod(
        application, [WhenFailed, Failure] { WhenFailed(Failure); }, Qt::QueuedConnection);
}

bool TSettingsWriter::WriteRestAndStop(QDeadlineTimer Deadline)
{
    QMutexLocker lock(&FLock);
    FStopped = true;
    FChanged.wakeAll();
    while (!FQueue.empty())
        if (!FChanged.wait(&FLock, Deadline))
            break;
    const qsizetype unwritten = qsizetype(FQueue.size());
    lock.unlock();
    if (unwritten > 0)
        qWarning("%lld settings files were still being written when the program ended; they may keep their "
                 "previous content.",
                 qint64(unwritten));
    if (FThread.joinable()) {
        if (unwritten == 0)
            FThread.join();
        else
            FThread.detach();
    }
    return unwritten == 0;
}

} // namespace foundation
