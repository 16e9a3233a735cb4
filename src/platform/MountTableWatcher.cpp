/*
 * Keeps one descriptor of the mount table open for the object's life and re-reads it whenever the
 * notifier fires. TableChanged reads before it emits, so slots find the new table in MountTable().
 */
#include "platform/MountTableWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char MountTableFile[] = "/proc/self/mountinfo";

} // namespace

MountTableWatcher::MountTableWatcher(QObject *Parent)
    : QObject(Parent)
{
    FFile = ::open(MountTableFile, O_RDONLY | O_CLOEXEC);
    if (FFile < 0)
        return;
    // The first full read arms the change mark.
    ReRead();
    FNotifier = new QSocketNotifier(FFile, QSocketNotifier::Exception, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &MountTableWatcher::TableChanged);
}

MountTableWatcher::~MountTableWatcher()
{
    // The notifier goes before the descriptor it watches is closed.
    delete FNotifier;
    if (FFile >= 0)
        ::close(FFile);
}

bool MountTableWatcher::ReRead()
{
    if (FFile < 0 || ::lseek(FFile, 0, SEEK_SET) < 0)
        return false;
    QByteArray table;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(FFile, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        table.append(buffer, got);
    }
    // Replaced only after a complete read; a failure midway leaves the previous table in place.
    FTable = table;
    return true;
}

void MountTableWatcher::TableChanged()
{
    ReRead();
    Q_EMIT MountsChanged();
}

} // namespace platform
