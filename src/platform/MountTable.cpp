/*
 * Turns the text of the kernel's mount table into the list of drives a user sees, and looks up
 * details of single drives. The text from ReadMountTable goes through ParseMountTable to
 * UserMounts; DriveKindOf and VolumeLabelOf then take an entry or its source. These steps keep no
 * state between calls, and paths stay raw bytes because mount points need not be UTF-8.
 * QueryVolumeFigures stands apart: it asks the file system itself, so it can block where the table
 * functions do not.
 */
#include "platform/MountTable.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

// "\ooo" escapes of space, tab, newline and backslash in a table field.
QByteArray Unescape(const QByteArray &Field)
{
    QByteArray text;
    text.reserve(Field.size());
    for (qsizetype i = 0; i < Field.size(); ++i) {
        const auto isOctal = [&](qsizetype at) { return at < Field.size() && Field[at] >= '0' && Field[at] <= '7'; };
        // Three octal digits must follow, or the backslash is kept as it stands. "\134" gives (1
        // << 6) | (3 << 3) | 4 = 92, a backslash, and the loop then skips its digits.
        if (Field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            text.append(char(((Field[i + 1] - '0') << 6) | ((Field[i + 2] - '0') << 3) | (Field[i + 3] - '0')));
            i += 3;
        } else {
            text.append(Field[i]);
        }
    }
    return text;
}

// "\xHH" escapes of the names udev gives its links.
QString DecodeHexEscapes(const QByteArray &Name)
{
    QByteArray text;
    for (qsizetype i = 0; i < Name.size(); ++i) {
        bool isHex = false;
        const int value = Name.mid(i + 2, 2).toInt(&isHex, 16);
        // "My\x20Disk" becomes "My Disk": "20" read as hexadecimal is 32, a space. Bytes are
        // gathered first and decoded as UTF-8 at the end, since one character may span several
        // escapes.
        if (Name.mid(i, 2) == "\\x" && i + 3 < Name.size() && isHex) {
            text.append(char(value));
            i += 3;
        } else {
            text.append(Name[i]);
        }
    }
    return QString::fromUtf8(text);
}

// A line: id, parent id, major:minor, root, mount point, options, optional
// fields, "-", type, source, super options.
std::optional<MountEntry> ParseLine(const QByteArray &Line)
{
    // Splitting comes before unescaping, so a space inside a mount point, still written "\040"
    // here, cannot break the field count.
    const QList<QByteArray> fields = Line.split(' ');
    // The optional fields vary in number and may be absent, so the "-" that ends them is searched
    // from index 6; type and source are counted from it.
    const qsizetype separator = fields.indexOf(QByteArray("-"), 6);
    if (fields.size() < 6 || separator < 0 || separator + 2 >= fields.size())
        return std::nullopt;
    MountEntry entry;
    entry.MountPoint = Unescape(fields[4]);
    entry.FileSystemType = Unescape(fields[separator + 1]);
    entry.Source = Unescape(fields[separator + 2]);
    // Whole options are compared, so "errors=remount-ro" does not pass for "ro".
    entry.ReadOnly = fields[5].split(',').contains("ro");
    if (!entry.MountPoint.startsWith('/') || entry.FileSystemType.isEmpty())
        return std::nullopt;
    return entry;
}

bool IsBelow(const QByteArray &Path, const char *Folder)
{
    const QByteArray prefix(Folder);
    // The added slash keeps "/media" from matching "/mediacenter".
    return Path == prefix || Path.startsWith(QByteArray(prefix + '/'));
}

bool IsRemovablePlace(const QByteArray &MountPoint)
{
    return IsBelow(MountPoint, "/media") || IsBelow(MountPoint, "/run/media");
}

bool IsSystemPlace(const QByteArray &MountPoint)
{
    // Must come first: "/run/media" lies below "/run", which the list beneath excludes.
    if (IsRemovablePlace(MountPoint))
        return false;
    for (const char *place : {"/proc", "/sys", "/dev", "/run", "/boot", "/efi", "/snap", "/var/lib", "/var/run",
                              "/var/lock", "/var/snap"}) {
        if (IsBelow(MountPoint, place))
            return true;
    }
    return false;
}

// A file of the block device's folder in /sys, or of its disk's folder for
// a partition; empty when neither has it.
QByteArray ReadBlockDeviceFile(dev_t Device, const char *Name)
{
    const QString folder = QStringLiteral("/sys/dev/block/%1:%2/").arg(major(Device)).arg(minor(Device));
    // The device's entry in /sys is a link into the device tree, where a partition's folder sits
    // inside its disk's; ".." therefore reaches the disk, which holds files such as "removable"
    // and "queue/logical_block_size".
    for (const QString &candidate : QStringList{folder + QLatin1String(Name), folder + QLatin1String("../") + QLatin1String(Name)}) {
        QFile file(candidate);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll().trimmed();
    }
    return {};
}

bool DeviceIsRemovable(const QByteArray &Source)
{
    struct stat device {};
    if (!Source.startsWith("/dev/") || ::stat(Source.constData(), &device) != 0 || !S_ISBLK(device.st_mode))
        return false;
    return ReadBlockDeviceFile(device.st_rdev, "removable") == "1";
}

quint64 SectorSizeOf(const QByteArray &RootPath)
{
    struct stat root {};
    // Major number 0 marks a file system without a block device of its own, such as tmpfs, so
    // there is no sector size to read.
    if (::stat(RootPath.constData(), &root) != 0 || major(root.st_dev) == 0)
        return 0;
    return ReadBlockDeviceFile(root.st_dev, "queue/logical_block_size").toULongLong();
}

} // namespace

QList<MountEntry> ParseMountTable(const QByteArray &Table)
{
    QList<MountEntry> entries;
    for (const QByteArray &line : Table.split('\n')) {
        // The empty piece after the last newline has too few fields and drops out here.
        if (std::optional<MountEntry> entry = ParseLine(line))
            entries.append(*entry);
    }
    return entries;
}

bool IsPseudoFileSystem(const QByteArray &FileSystemType)
{
    static const QSet<QByteArray> pseudo{
        "proc",      "sysfs",      "cgroup",     "cgroup2",   "devpts",    "devtmpfs",     "mqueue",
        "debugfs",   "tracefs",    "securityfs", "pstore",    "bpf",       "configfs",     "fusectl",
        "hugetlbfs", "autofs",     "binfmt_misc", "efivarfs", "nsfs",      "rpc_pipefs",   "overlay",
        "squashfs",  "selinuxfs",  "rootfs",     "nfsd",      "fuse.portal", "fuse.gvfsd-fuse", "fuse.lxcfs"};
    return pseudo.contains(FileSystemType);
}

QList<MountEntry> UserMounts(const QList<MountEntry> &Entries)
{
    QList<MountEntry> mounts;
    for (const MountEntry &entry : Entries) {
        const bool root = entry.MountPoint == "/";
        // "/" is exempt from both tests: in a container the root itself is an overlay, and it
        // still has to be listed.
        if (!root && (IsPseudoFileSystem(entry.FileSystemType) || IsSystemPlace(entry.MountPoint)))
            continue;
        // The earlier entry is removed rather than overwritten, so a place mounted over moves to
        // the position of its latest mount.
        mounts.removeIf([&](const MountEntry &kept) { return kept.MountPoint == entry.MountPoint; });
        if (root)
            mounts.prepend(entry);
        else
            mounts.append(entry);
    }
    return mounts;
}

DriveKind DriveKindOf(const MountEntry &Entry)
{
    static const QSet<QByteArray> network{"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ceph"};
    const QByteArray &type = Entry.FileSystemType;
    // The order of the tests decides: a share or a disc mounted under /media is Network or
    // Optical, not Removable. Types are also tested before DeviceIsRemovable, which has to read
    // the disk's data in /sys.
    if (network.contains(type))
        return DriveKind::Network;
    if (type == "iso9660" || type == "udf")
        return DriveKind::Optical;
    if (type == "tmpfs" || type == "ramfs")
        return DriveKind::Ram;
    if (IsRemovablePlace(Entry.MountPoint) || DeviceIsRemovable(Entry.Source))
        return DriveKind::Removable;
    if (Entry.Source.startsWith("/dev/") || Entry.MountPoint == "/")
        return DriveKind::Fixed;
    return DriveKind::Unknown;
}

QString VolumeLabelOf(const QByteArray &Source)
{
    if (!Source.startsWith("/dev/"))
        return {};
    // Both sides are resolved to the real device node, so a source that is itself a link, as under
    // /dev/mapper, still matches. A source that does not exist resolves to an empty text, which
    // must not equal that of a dangling label link.
    const QString device = QFileInfo(QString::fromLocal8Bit(Source)).canonicalFilePath();
    QDirIterator labels(QStringLiteral("/dev/disk/by-label"), QDir::System | QDir::Files);
    while (labels.hasNext()) {
        const QFileInfo label(labels.next());
        if (!device.isEmpty() && label.canonicalFilePath() == device)
            return DecodeHexEscapes(label.fileName().toUtf8());
    }
    return {};
}

QByteArray ReadMountTable()
{
    // A sequential file: QFile::readAll reads it to its end.
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

std::optional<VolumeFigures> QueryVolumeFigures(const QByteArray &RootPath)
{
    struct statvfs info {};
    if (::statvfs(RootPath.constData(), &info) != 0)
        return std::nullopt;
    VolumeFigures figures;
    // The block counts are in units of f_frsize; f_bsize stands in only when that is zero.
    figures.ClusterSize = info.f_frsize ? info.f_frsize : info.f_bsize;
    figures.TotalClusters = info.f_blocks;
    figures.FreeClusters = info.f_bfree;
    figures.AvailableClusters = info.f_bavail;
    figures.SerialNumber = info.f_fsid & 0xFFFFFFFFu;
    figures.MaxNameLength = info.f_namemax;
    figures.SectorSize = SectorSizeOf(RootPath);
    return figures;
}

} // namespace platform
