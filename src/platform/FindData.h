#pragma once

#include "platform/WinConstants.h"

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <sys/stat.h>

// The find-data record of one directory entry, filled from statx. Times are
// file times: 100-ns ticks since 1601-01-01 UTC, 0 when unknown.
namespace platform {

struct FindData {
    quint32 dwFileAttributes = 0;
    // st_mode of the entry itself (a symbolic link keeps S_IFLNK).
    quint32 nMode = 0;
    quint64 ftCreationTime = 0;
    quint64 ftLastAccessTime = 0;
    quint64 ftLastWriteTime = 0;
    quint64 nFileSize = 0;
    QByteArray cFileName;
    // There are no short names: one empty text for all, not a field that
    // every listed entry would carry.
    static inline const QByteArray cAlternateFileName{};
};

// Ticks between 1601-01-01 and 1970-01-01.
constexpr qint64 UnixEpochAsFileTime = 116444736000000000LL;

quint64 UnixTimeToFileTime(qint64 seconds, quint32 nanoseconds);
// The local date-time of a file time; invalid for 0.
QDateTime DateTimeFromFileTime(quint64 fileTime);
// The file time of a date-time; 0 for an invalid one or one before 1601.
quint64 FileTimeFromDateTime(const QDateTime &dateTime);

// Fills `data` for the entry `name` of the open folder `folderFd` (or of
// the path `name` when `folderFd` is AT_FDCWD). A symbolic link keeps its
// own times and mode and carries the reparse bit; when its target is a
// folder it also carries the directory bit and reports the target's size.
// Answers 0 or the errno of the failure.
int ReadFindData(int folderFd, const QByteArray &name, FindData &data);
// The same, also handing out the status of the entry itself (a link not
// followed), for what the find data does not carry.
int ReadFindData(int folderFd, const QByteArray &name, FindData &data, struct statx &entry);
int ReadFindDataOfPath(const QByteArray &path, FindData &data);

} // namespace platform
