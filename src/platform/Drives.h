#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The drives of the computer folder: mounted file systems a user stores
// files on. The root "/" is always the first one.
namespace platform {

struct MountedDrive {
    QByteArray RootPath;
    QString Label;
    bool Removable = false;
};

QList<MountedDrive> MountedDrives();

// A mount counts as a drive when it is the root, or a block device's file
// system mounted outside the system's own places (boot, snaps, /proc ...).
bool IsDriveMount(const QByteArray &rootPath, const QByteArray &device, const QByteArray &fileSystemType);
// Mounted under /media or /run/media, where removable media appear.
bool IsRemovableMount(const QByteArray &rootPath);

} // namespace platform
