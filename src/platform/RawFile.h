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
// A symbolic link itself, whatever it points to.
bool IsLinkPath(const QString &Path);
// "name (2).ext", "name (3).ext", ... beside Path: the first name not taken
// (empty when none of the first ten thousand is free).
QString FreeName(const QString &Path);

// The absolute path without links, "." or ".." (realpath(3)); empty with
// errno set when it cannot be resolved.
QString CanonicalPath(const QString &Path);

// Creates the folder and every missing one above it; true when it is a
// folder afterwards. False with errno set otherwise.
bool MakeFolderPath(const QString &Path);
// rename(2) and unlink(2) of paths held as text; false with errno set.
bool RenamePath(const QString &From, const QString &To);
bool RemoveFilePath(const QString &Path);
// Removes a folder with all it holds, never following links; true when
// nothing is left there.
bool RemoveFolderTree(const QString &Path);
// Opens with open(2) Flags (O_CLOEXEC added) and Mode for new files, as an
// unbuffered QFile whose access follows Flags; null with errno set.
std::unique_ptr<QFile> OpenFileWithFlags(const QString &Path, int Flags, mode_t Mode = 0666);

// Replaces the file with Bytes all at once: they are written beside it under
// a passing name and renamed over it only when every byte is on the disk, so
// a failure leaves the old file as it was. A link is followed to the file it
// names; an existing file keeps its permissions. False with the reason in
// Error when the file cannot be written.
bool WriteRawFileWhole(const QByteArray &RawPath, QByteArrayView Bytes, QString &Error);

// The folder the file system holding a path held as text is mounted on, by
// the path's own bytes with links resolved; empty when the path cannot be
// reached. QStorageInfo cannot be used for such paths, for the reason above.
QString MountRootOf(const QString &Path);

} // namespace platform
