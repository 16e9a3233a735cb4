#pragma once

#include "fileops/uFileWorkPool.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

// The folders of one side of an operation (its sources, or its
// destination). Only the roots, the folders the user or the caller named,
// are opened by their paths; every folder below one is opened relative to
// its already-open parent and never through a symbolic link, so that a
// folder swapped for a link while the operation runs cannot lead it
// elsewhere. The folders last reached stay open: an operation walks a tree
// depth first, and each step is then one open at most.
namespace fileops {

class TOpenFolders {
public:
    // A folder whose path is followed as it is given; nothing happens to
    // it until it is used.
    void AddRoot(const QString &Folder);

    // The open folder, or null with errno set: ENOENT where a folder is
    // missing, ELOOP or ENOTDIR where a link or a file stands in a folder's
    // place, EINVAL for a "." or ".." below a root. A folder under no root
    // becomes a root of its own.
    PFolderFd Open(const QString &Folder);
    // The open folder holding Path, and Path's last name.
    PFolderFd Holding(const QString &Path, QByteArray &Name);
    // Open, making the folders that are missing (mode 0777 less the
    // umask); Made tells whether Folder itself was made.
    PFolderFd Make(const QString &Folder, bool &Made);

private:
    struct TEntry {
        QString Path;
        PFolderFd Fd;
    };
    PFolderFd Make(const QString &Folder, bool &Made, bool MakeMissing);
    PFolderFd OpenBelow(TEntry Base, const QString &Folder, bool MakeMissing, bool &Made);

    QList<TEntry> FRoots;
    // The folders last reached below one root, outermost first, each the
    // parent of the next.
    QList<TEntry> FChain;
};

// The deepest folder that holds all of Paths (their common parent).
QString CommonFolderOf(const QStringList &Paths);

} // namespace fileops
