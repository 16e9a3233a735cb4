#include "platform/Drives.h"

#include "platform/MountTable.h"

#include <QStorageInfo>

#include <sys/stat.h>

namespace platform {

namespace {

bool isBelow(const QByteArray &path, const char *folder)
{
    const QByteArray prefix(folder);
    return path == prefix || path.startsWith(QByteArray(prefix + '/'));
}

bool isFolder(const QByteArray &path)
{
    struct stat target {};
    return ::stat(path.constData(), &target) == 0 && S_ISDIR(target.st_mode);
}

} // namespace

bool IsRemovableMount(const QByteArray &rootPath)
{
    return isBelow(rootPath, "/media") || isBelow(rootPath, "/run/media");
}

bool IsDriveMount(const QByteArray &rootPath, const QByteArray &device, const QByteArray &fileSystemType)
{
    if (rootPath == "/")
        return true;
    if (!device.startsWith("/dev/") || fileSystemType == "squashfs")
        return false;
    if (IsRemovableMount(rootPath))
        return true;
    for (const char *systemPlace : {"/boot", "/snap", "/proc", "/sys", "/dev", "/run", "/var/lib", "/efi"}) {
        if (isBelow(rootPath, systemPlace))
            return false;
    }
    return true;
}

// The mount table alone tells which mounts are drives, so no other mount,
// a slow or hung network one among them, is ever asked.
QList<MountedDrive> MountedDrives()
{
    QList<MountedDrive> drives{{QByteArray("/"), QStorageInfo::root().name(), false}};
    for (const MountEntry &mount : ParseMountTable(ReadMountTable())) {
        const QByteArray &root = mount.MountPoint;
        if (root == "/" || !IsDriveMount(root, mount.Source, mount.FileSystemType))
            continue;
        // A mount point mounted over counts once, as the file system on top.
        drives.removeIf([&root](const MountedDrive &drive) { return drive.RootPath == root; });
        if (isFolder(root))
            drives.append({root, VolumeLabelOf(mount.Source), IsRemovableMount(root)});
    }
    return drives;
}

} // namespace platform
