#include "platform/FolderEntries.h"

#include "platform/FileNameCodec.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

UniqueDir OpenFolderEntries(const QByteArray &RawPath)
{
    const int fd = ::open(RawPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return UniqueDir(dir);
}

bool IsDotOrDotDot(const char *Name)
{
    return Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'));
}

QStringList FilesBelow(const QString &Folder, bool Recursive, bool IncludeHidden,
                       const std::function<bool(const QString &Folder)> &Entering)
{
    QStringList files;
    QList<QByteArray> pending{TextToFileName(Folder)};
    while (!pending.isEmpty()) {
        const QByteArray folder = pending.takeLast();
        if (Entering && !Entering(FileNameToText(folder)))
            break;
        const UniqueDir dir = OpenFolderEntries(folder);
        if (!dir)
            continue;
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        QList<QByteArray> below;
        while (const dirent *entry = ::readdir(dir.get())) {
            const char *name = entry->d_name;
            if (IsDotOrDotDot(name) || (name[0] == '.' && !IncludeHidden))
                continue;
            struct stat own {};
            struct stat target {};
            if (::fstatat(::dirfd(dir.get()), name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(own.st_mode) && Recursive)
                below << prefix + name;
            else if (S_ISREG(own.st_mode)
                     || (S_ISLNK(own.st_mode) && ::fstatat(::dirfd(dir.get()), name, &target, 0) == 0
                         && S_ISREG(target.st_mode)))
                files << FileNameToText(prefix + name);
        }
        // Entered in the order listed.
        std::move(below.rbegin(), below.rend(), std::back_inserter(pending));
    }
    return files;
}

QStringList FoldersBelow(const QString &Folder)
{
    QStringList folders;
    QList<QByteArray> pending{TextToFileName(Folder)};
    while (!pending.isEmpty()) {
        const QByteArray folder = pending.takeLast();
        const UniqueDir dir = OpenFolderEntries(folder);
        if (!dir)
            continue;
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        QList<QByteArray> below;
        while (const dirent *entry = ::readdir(dir.get())) {
            struct stat status {};
            if (!IsDotOrDotDot(entry->d_name)
                && ::fstatat(::dirfd(dir.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISDIR(status.st_mode))
                below << prefix + entry->d_name;
        }
        for (const QByteArray &path : std::as_const(below))
            folders << FileNameToText(path);
        std::move(below.rbegin(), below.rend(), std::back_inserter(pending));
    }
    return folders;
}

} // namespace platform
