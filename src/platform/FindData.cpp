/*
 * Fills a FindData record for one directory entry through statx, and converts between Unix times,
 * file times and QDateTime. ReadFindData looks at the entry itself first and, for a symbolic link,
 * asks again for the target; attributesOf merges both answers into attribute bits. The record is
 * replaced only once the first statx has succeeded, so a failure leaves the caller's data as it
 * was.
 */
#include "platform/FindData.h"

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr unsigned WantedFields = STATX_BASIC_STATS | STATX_BTIME;

quint64 fileTimeOf(const struct statx_timestamp &stamp)
{
    return UnixTimeToFileTime(stamp.tv_sec, stamp.tv_nsec);
}

bool isDotName(const QByteArray &name)
{
    // Without a slash lastIndexOf gives -1, so the first byte is tested; in "/home/.x" the slash
    // is at 5 and byte 6 decides.
    const qsizetype slash = name.lastIndexOf('/');
    return name.size() > slash + 1 && name[slash + 1] == '.';
}

quint32 attributesOf(const struct statx &entry, const struct statx *target, bool hidden)
{
    const struct statx &effective = target ? *target : entry;
    quint32 attributes = 0;
    if (S_ISDIR(effective.stx_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (S_ISREG(effective.stx_mode))
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    // Only the owner's write bit counts, not whether the current user may write.
    if (!(effective.stx_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (hidden)
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // A statx attribute bit means something only when the mask says the file system reports it.
    if (S_ISLNK(entry.stx_mode) || (entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT & entry.stx_attributes))
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (entry.stx_attributes_mask & STATX_ATTR_COMPRESSED & entry.stx_attributes)
        attributes |= FILE_ATTRIBUTE_COMPRESSED;
    // A real entry never has the all-zero word, which marks virtual items.
    if (attributes == 0)
        attributes = FILE_ATTRIBUTE_NORMAL;
    return attributes;
}

} // namespace

quint64 UnixTimeToFileTime(qint64 seconds, quint32 nanoseconds)
{
    // One second and 500 ns give 116444736000000000 + 10000000 + 5; moments before 1601 become 0,
    // the unknown time.
    const qint64 ticks = UnixEpochAsFileTime + seconds * 10000000LL + nanoseconds / 100;
    return ticks > 0 ? quint64(ticks) : 0;
}

QDateTime DateTimeFromFileTime(quint64 fileTime)
{
    if (fileTime == 0)
        return {};
    // Ticks below a millisecond are lost here, so a round trip through QDateTime is not exact.
    const qint64 msecs = (qint64(fileTime) - UnixEpochAsFileTime) / 10000;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
}

quint64 FileTimeFromDateTime(const QDateTime &dateTime)
{
    constexpr qint64 LatestMSecs = (std::numeric_limits<qint64>::max() - UnixEpochAsFileTime) / 10000;
    if (!dateTime.isValid())
        return 0;
    const qint64 msecs = dateTime.toMSecsSinceEpoch();
    // The upper bound keeps the multiplication below from overflowing.
    if (msecs > LatestMSecs || msecs <= -UnixEpochAsFileTime / 10000)
        return 0;
    return quint64(msecs * 10000 + UnixEpochAsFileTime);
}

int ReadFindData(int folderFd, const QByteArray &name, FindData &data)
{
    struct statx entry {};
    return ReadFindData(folderFd, name, data, entry);
}

int ReadFindData(int folderFd, const QByteArray &name, FindData &data, struct statx &entry)
{
    entry = {};
    if (::statx(folderFd, name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, WantedFields, &entry) != 0)
        return errno;
    struct statx target {};
    // A dangling link is no error: it is then described by its own status alone.
    const bool followed = S_ISLNK(entry.stx_mode)
        && ::statx(folderFd, name.constData(), AT_NO_AUTOMOUNT, WantedFields, &target) == 0;
    const struct statx &effective = followed ? target : entry;

    data = FindData();
    data.dwFileAttributes = attributesOf(entry, followed ? &target : nullptr, isDotName(name));
    data.nFileSize = S_ISDIR(effective.stx_mode) ? 0 : effective.stx_size;
    data.ftLastWriteTime = fileTimeOf(entry.stx_mtime);
    data.ftLastAccessTime = fileTimeOf(entry.stx_atime);
    if (entry.stx_mask & STATX_BTIME)
        data.ftCreationTime = fileTimeOf(entry.stx_btime);
    data.nMode = entry.stx_mode;
    data.cFileName = name.mid(name.lastIndexOf('/') + 1);
    return 0;
}

int ReadFindDataOfPath(const QByteArray &path, FindData &data)
{
    return ReadFindData(AT_FDCWD, path, data);
}

} // namespace platform
