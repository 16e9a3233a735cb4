#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <memory>

#include <sys/stat.h>

namespace platform {

// Opens a file for reading through the raw bytes of its name, which need not
// be UTF-8; null with errno set when it cannot be opened or is a folder.
// Mode may add
// QIODevice::Unbuffered.
std::unique_ptr<QFile> OpenRawFileForReading(const QByteArray &RawPath,
                                             QIODevice::OpenMode Mode = QIODevice::ReadOnly);
// The same for a path held as text (see FileNameCodec.h).
std::unique_ptr<QFile> OpenFileForReading(const QString &Path, QIODevice::OpenMode Mode = QIODevice::ReadOnly);

// The status of what a path held as text names, links followed; false with
// errno set when nothing can be reached there. QFileInfo cannot be used for
// such paths: it encodes a name that is not UTF-8 into another name.
bool StatPath(const QString &Path, struct stat &Status);
bool IsFolderPath(const QString &Path);
// A regular file, or a link to one.
bool IsFilePath(const QString &Path);
// Anything at all, a broken link included.
bool PathExists(const QString &Path);

// Replaces the file with Bytes all at once: they are written beside it under
// a passing name and renamed over it only when every byte is on the disk, so
// a failure leaves the old file as it was. A link is followed to the file it
// names; an existing file keeps its permissions. False with the reason in
// Error when the file cannot be written.
bool WriteRawFileWhole(const QByteArray &RawPath, QByteArrayView Bytes, QString &Error);

} // namespace platform

namespace platform {

// The folder the file system holding a path held as text is mounted on, by
// the path's own bytes with links resolved; empty when the path cannot be
// reached. QStorageInfo cannot be used for such paths, for the reason above.
QString MountRootOf(const QString &Path);

} // namespace platform
