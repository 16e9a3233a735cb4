#include "platform/DirectoryWatch.h"

#include "platform/FileNameCodec.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

// Closing a written file rather than each write: a file being written
// continuously would otherwise re-read the folder all the time.
constexpr quint32 WatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE
                                  | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

DirectoryWatch::DirectoryWatch(QObject *Parent)
    : QObject(Parent)
{
    FInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FInotify < 0)
        return;
    FNotifier = new QSocketNotifier(FInotify, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &DirectoryWatch::EventsArrived);
}

DirectoryWatch::~DirectoryWatch()
{
    delete FNotifier;
    if (FInotify >= 0)
        ::close(FInotify);
}

bool DirectoryWatch::SetDirectory(const QString &Path)
{
    // The same folder keeps its watch (the kernel answers its descriptor
    // again), so re-arming loses no event; a folder made anew under the same
    // name gets a new one, and the old one's last events are ignored.
    const int watch = Path.isEmpty() || FInotify < 0
                          ? -1
                          : inotify_add_watch(FInotify, TextToFileName(Path).constData(), WatchedEvents);
    return AdoptWatch(Path, watch);
}

std::function<int()> DirectoryWatch::WatchAdder(const QString &Path) const
{
    // A descriptor of its own keeps the kernel's instance open for the
    // adder, whatever becomes of this object meanwhile.
    const int instance = FInotify < 0 || Path.isEmpty() ? -1 : ::fcntl(FInotify, F_DUPFD_CLOEXEC, 0);
    if (instance < 0)
        return [] { return -1; };
    std::shared_ptr<int> owned(new int(instance), [](int *Descriptor) {
        ::close(*Descriptor);
        delete Descriptor;
    });
    return [owned, path = TextToFileName(Path)] { return inotify_add_watch(*owned, path.constData(), WatchedEvents); };
}

bool DirectoryWatch::AdoptWatch(const QString &Path, int Watch)
{
    if (FWatch >= 0 && FWatch != Watch)
        inotify_rm_watch(FInotify, FWatch);
    FWatch = Watch;
    FDirectory = Watch >= 0 ? Path : QString();
    const bool missed = FEarlyEvents.contains(Watch);
    FEarlyEvents.clear();
    if (missed && Watch >= 0)
        Q_EMIT Changed();
    return Watch >= 0;
}

void DirectoryWatch::EventsArrived()
{
    alignas(inotify_event) char buffer[16384];
    bool changed = false;
    for (;;) {
        const ssize_t got = ::read(FInotify, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (const char *at = buffer; at < buffer + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            at += sizeof(inotify_event) + event->len;
            // Events were lost: anything may have changed.
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true;
                continue;
            }
            // Events of a folder watched before still in the queue, or of one
            // whose watch is still to be adopted.
            if (event->wd != FWatch) {
                FEarlyEvents.insert(event->wd);
                continue;
            }
            changed = true;
            // The kernel dropped the watch: the folder is gone.
            if (event->mask & IN_IGNORED) {
                FWatch = -1;
                FDirectory.clear();
            }
        }
    }
    if (changed)
        Q_EMIT Changed();
}

} // namespace platform
