#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The mounted file systems as the kernel lists them in the process's mount
// table (/proc/self/mountinfo), the ones a user keeps files on, and the
// figures of one of them.
namespace platform {

struct MountEntry {
    QByteArray MountPoint;
    QByteArray FileSystemType;
    QByteArray Source;
    bool ReadOnly = false;
};

// What kind of drive a file system is, by its type and device.
enum class DriveKind { Fixed, Removable, Network, Optical, Ram, Unknown };

// The entries of a mount table text, in its order; lines that do not have
// the table's shape are skipped. Escaped characters ("\040" for a space)
// are decoded.
QList<MountEntry> ParseMountTable(const QByteArray &Table);

// The mounts a user stores files on: "/" first, then the others in mount
// order. Pseudo file systems (proc, sysfs, cgroup, container overlays, snap
// images ...) and the system's own places (/proc, /sys, /dev, /run, /boot
// ...) are left out; a mount point mounted over again counts once, with
// the file system mounted last.
QList<MountEntry> UserMounts(const QList<MountEntry> &Entries);
bool IsPseudoFileSystem(const QByteArray &FileSystemType);
DriveKind DriveKindOf(const MountEntry &Entry);

// The label of the file system on a block device (/dev/disk/by-label), or
// empty. Reads no file system.
QString VolumeLabelOf(const QByteArray &Source);

// The process's mount table read now; empty when it cannot be read.
QByteArray ReadMountTable();

// What statvfs tells of a file system, with the sector size of its block
// device where there is one (0 otherwise).
struct VolumeFigures {
    quint64 ClusterSize = 0; // fragment size
    quint64 TotalClusters = 0;
    quint64 FreeClusters = 0;
    quint64 AvailableClusters = 0; // free to an unprivileged caller
    quint64 SectorSize = 0;
    quint64 SerialNumber = 0; // low 32 bits of the file-system id
    quint64 MaxNameLength = 0;
    quint64 TotalBytes() const { return ClusterSize * TotalClusters; }
    quint64 FreeBytes() const { return ClusterSize * FreeClusters; }
    quint64 AvailableBytes() const { return ClusterSize * AvailableClusters; }
};

// Nothing when the file system cannot be queried. The call may block on a
// hung network mount: never make it on the GUI thread for such a mount.
std::optional<VolumeFigures> QueryVolumeFigures(const QByteArray &RootPath);

} // namespace platform
