/*
 * Lists folders through readdir, either one level deep or as a walk of everything below a starting
 * point. WalkBelow serves both recursive listings, and the callback it is given decides what is
 * collected and which folders are entered. In the walk, paths stay raw bytes and become text only
 * when handed out. A folder that cannot be opened adds nothing to a listing, and the listing
 * functions report no error for it.
 */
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
    // On success the stream owns the descriptor, and closedir releases both; on failure it must be
    // closed by hand, with errno saved because close may change it.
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
    // Each test runs only if the one before it held, so nothing past the terminator is read.
    return Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'));
}

QStringList FolderEntryNames(const QString &Folder)
{
    QList<QByteArray> names;
    if (const UniqueDir dir = OpenFolderEntries(TextToFileName(Folder))) {
        while (const dirent *entry = ::readdir(dir.get())) {
            if (!IsDotOrDotDot(entry->d_name))
                names << QByteArray(entry->d_name);
        }
    }
    // readdir promises no order; sorting the bytes puts "B" (0x42) before "a" (0x61) whatever the
    // locale.
    std::sort(names.begin(), names.end());
    QStringList texts;
    texts.reserve(names.size());
    for (const QByteArray &name : names)
        texts << FileNameToText(name);
    return texts;
}

QStringList FolderEntryPaths(const QString &Folder, bool IncludeHidden)
{
    const QString prefix = Folder.endsWith(u'/') ? Folder : Folder + u'/';
    QStringList folders;
    QStringList others;
    for (const QString &name : FolderEntryNames(Folder)) {
        if (!IncludeHidden && name.startsWith(u'.'))
            continue;
        struct stat status {};
        const QString path = prefix + name;
        // stat follows links, so a link to a folder sorts with the folders, while a dangling link
        // lands among the others.
        const bool folder = ::stat(TextToFileName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
        (folder ? folders : others) << path;
    }
    return folders + others;
}

namespace {

// Walks below Folder depth first, entering folders in the order listed.
// Visit sees every entry but "." and ".." with its own status and answers
// whether to enter it; Entering may stop the walk before a folder is read.
void WalkBelow(const QString &Folder, const std::function<bool(const QString &Folder)> &Entering,
               const std::function<bool(int Dir, const QByteArray &Path, const char *Name, const struct stat &Own)>
                   &Visit)
{
    QList<QByteArray> pending{TextToFileName(Folder)};
    while (!pending.isEmpty()) {
        const QByteArray folder = pending.takeLast();
        // A false answer ends the whole walk, not just this folder; what was collected so far is
        // still returned.
        if (Entering && !Entering(FileNameToText(folder)))
            return;
        // The stream closes at the end of each turn, so however deep the tree, the walk holds one
        // folder open at a time.
        const UniqueDir dir = OpenFolderEntries(folder);
        if (!dir)
            continue;
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        QList<QByteArray> below;
        while (const dirent *entry = ::readdir(dir.get())) {
            const char *name = entry->d_name;
            struct stat own {};
            if (IsDotOrDotDot(name) || ::fstatat(::dirfd(dir.get()), name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const QByteArray path = prefix + name;
            if (Visit(::dirfd(dir.get()), path, name, own))
                below << path;
        }
        // The list is used as a stack, so subfolders go on in reverse: for a and b, b is pushed
        // first, a is taken next, and all below a comes before b.
        std::move(below.rbegin(), below.rend(), std::back_inserter(pending));
    }
}

} // namespace

QStringList FilesBelow(const QString &Folder, bool Recursive, bool IncludeHidden,
                       const std::function<bool(const QString &Folder)> &Entering)
{
    QStringList files;
    WalkBelow(Folder, Entering, [&](int Dir, const QByteArray &Path, const char *Name, const struct stat &Own) {
        if (Name[0] == '.' && !IncludeHidden)
            return false;
        if (S_ISDIR(Own.st_mode))
            return Recursive;
        struct stat target {};
        // A link to a folder fails both tests, so it is neither listed nor entered, and links
        // cannot lead the walk in circles.
        if (S_ISREG(Own.st_mode)
            || (S_ISLNK(Own.st_mode) && ::fstatat(Dir, Name, &target, 0) == 0 && S_ISREG(target.st_mode)))
            files << FileNameToText(Path);
        return false;
    });
    return files;
}

QStringList FoldersBelow(const QString &Folder)
{
    QStringList folders;
    WalkBelow(Folder, {}, [&](int, const QByteArray &Path, const char *, const struct stat &Own) {
        if (!S_ISDIR(Own.st_mode))
            return false;
        // Siblings are recorded while their parent is read, so a and b both come before a/x.
        folders << FileNameToText(Path);
        return true;
    });
    return folders;
}

} // namespace platform
