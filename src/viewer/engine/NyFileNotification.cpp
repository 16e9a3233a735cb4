/*
 * Turns inotify events for a folder, or for one file through its parent folder, into a delayed
 * OnChanged signal. Start opens the descriptors, hands them to a TDirThread and returns. The
 * worker filters events, compares snapshots in file mode and calls Arm, which starts the timer on
 * its own thread; TimerFired then emits the signal. FStarted and FArmed are atomics shared by the
 * worker and the owner's thread, while FLock serialises Start and Stop. The worker has to be
 * joined before its descriptors close and before the object it calls back goes away.
 */
#include "viewer/engine/NyFileNotification.h"

#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "viewer/engine/NyxTimer.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <cerrno>
#include <functional>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace viewer {

namespace {

constexpr int HandOverDelayMs = 100;

// Each option adds the events that can reveal its kind of change, so one event may serve several
// options. The default options, filename, dirname and last write, give create, delete, both move
// events, modify and close-after-write, plus the two self events.
quint32 InotifyMaskOf(TNyFileNotifyOptions filter)
{
    quint32 mask = IN_DELETE_SELF | IN_MOVE_SELF; // the watched folder itself going
    if (filter & (foNotifyFilename | foNotifyDirname))
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (filter & (foNotifyAttributes | foNotifySecurity))
        mask |= IN_ATTRIB;
    if (filter & (foNotifySize | foNotifyLastWrite))
        mask |= IN_MODIFY | IN_CLOSE_WRITE;
    if (filter & foNotifyLastAccess)
        mask |= IN_ACCESS;
    if (filter & foNotifyCreation)
        mask |= IN_CREATE;
    return mask;
}

qint64 Nanoseconds(const statx_timestamp &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

WatchedFileInfo ReadWatchedFileInfo(const QString &fileName)
{
    struct statx info {};
    // Flags of 0 make statx follow symbolic links. Any failure, not only a missing file, gives the
    // default result with Exists false.
    if (::statx(AT_FDCWD, platform::TextToFileName(fileName).constData(), 0,
                STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return {};
    WatchedFileInfo result;
    result.Exists = true;
    result.Size = qint64(info.stx_size);
    result.Attributes = info.stx_mode;
    result.LastWrite = Nanoseconds(info.stx_mtime);
    // Not every file system records a birth time; without the mask bit the value is 0 in each
    // snapshot and cannot count as a change.
    result.Creation = (info.stx_mask & STATX_BTIME) ? Nanoseconds(info.stx_btime) : 0;
    result.LastAccess = Nanoseconds(info.stx_atime);
    return result;
}

bool WatchedFileChanged(const WatchedFileInfo &before, const WatchedFileInfo &now,
                        TNyFileNotifyOptions filter)
{
    return before.Exists != now.Exists
        || (filter.testFlag(foNotifyAttributes) && before.Attributes != now.Attributes)
        || (filter.testFlag(foNotifySize) && before.Size != now.Size)
        || (filter.testFlag(foNotifyLastWrite) && before.LastWrite != now.LastWrite)
        || (filter.testFlag(foNotifyLastAccess) && before.LastAccess != now.LastAccess)
        || (filter.testFlag(foNotifyCreation) && before.Creation != now.Creation);
}

// What the worker watches; the descriptors pass to it.
struct TWatchSetup {
    int InotifyFd = -1;
    int StopFd = -1;
    int RootWatch = -1;
    quint32 Mask = 0;
    QString Folder;
    QString FileName; // empty in folder mode
    bool Subtree = false;
    TNyFileNotifyOptions Filter;
};

// The worker: waits on the inotify descriptor and the stop event, and arms
// the hand-over timer for each change worth reporting.
class TDirThread final : public QThread {
public:
    TDirThread(const TWatchSetup &setup, std::atomic<bool> &started, std::function<void()> arm)
        : FInotify(setup.InotifyFd), FStop(setup.StopFd), FRootWatch(setup.RootWatch),
          FMask(setup.Mask), FFolder(setup.Folder), FFileName(setup.FileName),
          FSubtree(setup.Subtree), FFilter(setup.Filter), FStarted(started), FArm(std::move(arm))
    {
        FWatches.insert(FRootWatch, FFolder);
        // Subfolders are watched before Start returns, so a change made
        // right after it is never missed.
        if (FSubtree)
            WatchSubfolders(FFolder);
        if (!FFileName.isEmpty())
            FSnapshot = ReadWatchedFileInfo(FFileName);
    }

    ~TDirThread() override
    {
        // The worker has to leave poll before the descriptors close, or it could wait on a number
        // the system has already reused.
        RequestStop();
        wait();
        ::close(FInotify);
        ::close(FStop);
    }

    void RequestStop()
    {
        // Nobody reads the event counter back, so the stop request stays readable and the worker
        // sees it even when it was made before poll began.
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(FStop, &one, sizeof(one));
    }

protected:
    void run() override
    {
        pollfd fds[2] = {{FInotify, POLLIN, 0}, {FStop, POLLIN, 0}};
        alignas(inotify_event) char buffer[16384];
        bool folderGone = false;
        while (!folderGone) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents)
                break;
            const ssize_t length = ::read(FInotify, buffer, sizeof(buffer));
            if (length <= 0)
                continue;
            bool relevant = false;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // Records vary in length, with the name counted in len: after a 16-byte header and
                // a len of 16 the next one starts 32 bytes on.
                at += ssize_t(sizeof(inotify_event) + event->len);
                // The kernel sends IN_IGNORED when a watch has ended, for example after its folder
                // was deleted; for the root watch that ends the loop once this batch is handled.
                if (event->mask & IN_IGNORED) {
                    FWatches.remove(event->wd);
                    folderGone = folderGone || event->wd == FRootWatch;
                    continue;
                }
                if (FSubtree && (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                    WatchSubfolderTree(FWatches.value(event->wd) + u'/' + platform::FileNameToText(event->name));
                // Subfolder watches ask for create and move events even if the options do not, so
                // events are checked against FMask again. An overflowed queue has lost events and
                // therefore counts as a change.
                relevant = relevant || (event->mask & (FMask | IN_Q_OVERFLOW));
            }
            if (relevant && FileChanged())
                FArm();
        }
        FStarted = false;
    }

private:
    // Folder mode reports every notification; file mode only a changed file.
    bool FileChanged()
    {
        if (FFileName.isEmpty())
            return true;
        const WatchedFileInfo now = ReadWatchedFileInfo(FFileName);
        if (!WatchedFileChanged(FSnapshot, now, FFilter))
            return false;
        FSnapshot = now;
        return true;
    }

    void WatchSubfolderTree(const QString &folder)
    {
        // Watching comes before listing: a subfolder made in between is then either listed or
        // reported as an event.
        AddWatch(folder);
        WatchSubfolders(folder);
    }

    void WatchSubfolders(const QString &folder)
    {
        // Walked by the names' bytes: a folder whose name is not UTF-8 is
        // watched too.
        for (const QString &below : platform::FoldersBelow(folder))
            AddWatch(below);
    }

    void AddWatch(const QString &folder)
    {
        const int wd = inotify_add_watch(FInotify, platform::TextToFileName(folder).constData(),
                                         FMask | IN_ONLYDIR | IN_CREATE | IN_MOVED_TO);
        if (wd >= 0)
            FWatches.insert(wd, folder);
    }

    int FInotify;
    int FStop;
    int FRootWatch;
    quint32 FMask;
    QHash<int, QString> FWatches; // watch descriptor to folder
    QString FFolder;
    QString FFileName;
    bool FSubtree;
    TNyFileNotifyOptions FFilter;
    std::atomic<bool> &FStarted;
    std::function<void()> FArm;
    WatchedFileInfo FSnapshot;
};

TNyFileNotification::TNyFileNotification(QObject *owner)
    : QObject(owner), FTimer(new TOldTimer(this))
{
    FTimer->SetEnabled(false);
    FTimer->SetInterval(HandOverDelayMs);
    FTimer->SetOnTimer([this] { TimerFired(); });
}

TNyFileNotification::~TNyFileNotification()
{
    // Joins the worker while FArmed and FTimer, which Arm uses, still exist.
    Stop();
}

bool TNyFileNotification::Start()
{
    QMutexLocker lock(&FLock);
    if (FStarted)
        return true;
    FDirThread.reset(); // a worker that ended by itself
    const bool fileMode = !FFileName.isEmpty();
    // The parent folder is watched, not the file, so the watch outlives a file that is deleted or
    // replaced by a rename.
    const QString folder = fileMode ? QFileInfo(FFileName).absolutePath() : FDirectory;
    TNyFileNotifyOptions filter = FOptions;
    if (fileMode)
        filter &= ~TNyFileNotifyOptions(foNotifyDirname | foNotifySecurity);

    TWatchSetup setup;
    setup.Folder = folder;
    setup.FileName = fileMode ? QFileInfo(FFileName).absoluteFilePath() : QString();
    setup.Subtree = FSubtree && !fileMode;
    setup.Filter = filter;
    setup.Mask = InotifyMaskOf(filter);
    setup.InotifyFd = inotify_init1(IN_CLOEXEC);
    if (setup.InotifyFd < 0)
        return false;
    if (!folder.isEmpty())
        setup.RootWatch = inotify_add_watch(setup.InotifyFd, platform::TextToFileName(folder).constData(),
                                            setup.Mask | IN_ONLYDIR);
    // StopFd stays -1 when the root watch failed, so one check below covers both failures.
    if (setup.RootWatch >= 0)
        setup.StopFd = eventfd(0, EFD_CLOEXEC);
    if (setup.StopFd < 0) {
        ::close(setup.InotifyFd);
        return false;
    }
    FDirThread = std::make_unique<TDirThread>(setup, FStarted, [this] { Arm(); });
    // Set before the thread starts; a worker that ends at once would otherwise have its false
    // overwritten.
    FStarted = true;
    FDirThread->start();
    return true;
}

void TNyFileNotification::Stop()
{
    // Waiting under the lock cannot deadlock, because the worker never takes FLock.
    QMutexLocker lock(&FLock);
    FDirThread.reset();
    FStarted = false;
}

void TNyFileNotification::SetEnabled(bool enabled)
{
    if (enabled == Enabled())
        return;
    if (enabled)
        Start();
    else
        Stop();
}

void TNyFileNotification::SetDirectory(const QString &directory)
{
    if (directory == FDirectory)
        return;
    FDirectory = directory;
    FFileName.clear();
}

void TNyFileNotification::SetFileName(const QString &fileName)
{
    if (fileName == FFileName)
        return;
    FFileName = fileName;
    FDirectory.clear();
}

void TNyFileNotification::Arm()
{
    // Called on the worker; arming an armed timer does not restart it.
    if (!FArmed.exchange(true)) {
        // Queued so that SetEnabled runs on the timer's own thread and not on the worker.
        TOldTimer *timer = FTimer;
        QMetaObject::invokeMethod(timer, [timer] { timer->SetEnabled(true); }, Qt::QueuedConnection);
    }
}

void TNyFileNotification::TimerFired()
{
    FTimer->SetEnabled(false);
    // Cleared before the signal, so a change that arrives while handlers run arms the timer again.
    FArmed = false;
    Q_EMIT OnChanged();
}

} // namespace viewer
