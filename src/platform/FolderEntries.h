#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <dirent.h>

#include <functional>
#include <memory>

namespace platform {

struct DirCloser {
    void operator()(DIR *Dir) const { ::closedir(Dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// A folder opened for reading its entries; null with errno set when it
// cannot be read.
UniqueDir OpenFolderEntries(const QByteArray &RawPath);
bool IsDotOrDotDot(const char *Name);

// The regular files in a folder given as text (links to files included),
// and with Recursive those in its subfolders, not entered through links.
// Dot-entries take part only with IncludeHidden. Entering is told of every
// folder before it is read and stops the walk by answering false. Paths are
// text that names the same bytes (see FileNameCodec.h).
QStringList FilesBelow(const QString &Folder, bool Recursive, bool IncludeHidden,
                       const std::function<bool(const QString &Folder)> &Entering = {});
// The names of all entries of a folder, hidden ones too, without "." and
// "..", sorted by their bytes; empty when it cannot be read. Names are text
// that names the same bytes (see FileNameCodec.h).
QStringList FolderEntryNames(const QString &Folder);
// The full paths of a folder's entries, folders (and links to folders)
// before the rest, each part in the order of FolderEntryNames; dot-entries
// only with IncludeHidden.
QStringList FolderEntryPaths(const QString &Folder, bool IncludeHidden);
// Every folder below the folder, hidden ones too, each before those it holds;
// links are not followed. Paths as with FilesBelow.
QStringList FoldersBelow(const QString &Folder);

} // namespace platform
