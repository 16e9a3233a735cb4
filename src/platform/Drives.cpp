#include "platform/Drives.h"

#include "platform/FileNameCodec.h"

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

QList<MountedDrive> MountedDrives()
{
    QList<MountedDrive> drives{{QByteArray("/"), QStorageInfo::root().name(), false}};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QByteArray root = TextToFileName(volume.rootPath());
        if (root == "/" || !volume.isValid() || !IsDriveMount(root, volume.device(), volume.fileSystemType())
            || !isFolder(root))
            continue;
        drives.append({root, volume.name(), IsRemovableMount(root)});
    }
    return drives;
}

} // namespace platform
