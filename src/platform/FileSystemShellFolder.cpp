/*
 * Turns a directory path held as raw bytes into a shell folder that can parse text, list its
 * entries and bind to its children. Open and OpenItem create the folder object; ParseDisplayName
 * and EnumObjects then yield items named relative to FPath, and BindToChild joins such a name to
 * FPath again to make the next folder. Failures come back as HRESULTs, many built from errno,
 * which has to be read before another system call changes it.
 */
#include "platform/FileSystemShellFolder.h"

#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace platform {

FileSystemShellFolder::FileSystemShellFolder(QByteArray path)
    : FPath(std::move(path))
{
}

HRESULT FileSystemShellFolder::Open(const QByteArray &path, PShellFolder &folder)
{
    folder.reset();
    struct stat target {};
    // stat follows links, so a link to a directory opens as a folder and keeps the link's own
    // path.
    if (::stat(path.constData(), &target) != 0)
        return HResultFromErrno(errno);
    if (!S_ISDIR(target.st_mode))
        return HResultFromWin32(ERROR_DIRECTORY);
    folder = PShellFolder(new FileSystemShellFolder(path));
    return S_OK;
}

HRESULT FileSystemShellFolder::OpenItem(const QByteArray &path, const FindData &stored, PShellFolder &folder)
{
    // A record without the directory bit may be out of date, so the disk is asked again.
    if (!(stored.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Open(path, folder);
    folder = PShellFolder(new FileSystemShellFolder(path));
    return S_OK;
}

HRESULT FileSystemShellFolder::ParseRelativePath(const QByteArray &base, const QByteArray &relative, PItemIDList &pidl)
{
    pidl = nullptr;
    if (relative.startsWith('/'))
        return E_INVALIDARG;
    QList<ShellItem> items;
    for (const QByteArray &part : relative.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            // "a/../b" gives the single item b, though a must exist because it is read before it
            // is dropped; "a/../../b" fails here at the second "..".
            if (items.isEmpty())
                return E_INVALIDARG;
            items.removeLast();
            continue;
        }
        ShellItem item;
        item.Name = part;
        QByteArray path = base;
        for (const ShellItem &above : items)
            path = JoinPath(path, above.Name);
        if (const int error = ReadFindDataOfPath(JoinPath(path, part), item.Data))
            return HResultFromErrno(error);
        items.append(item);
    }
    // An empty text, "." and "a/.." all end here, since no item list can name the base itself.
    if (items.isEmpty())
        return E_INVALIDARG;
    QByteArray bytes;
    for (const ShellItem &item : items)
        bytes += EncodeShellItem(item);
    pidl = ILCreateFromBytes(bytes + QByteArray(2, '\0'));
    return pidl ? S_OK : E_OUTOFMEMORY;
}

HRESULT FileSystemShellFolder::ParseDisplayName(const QString &displayName, PItemIDList &pidl)
{
    return ParseRelativePath(FPath, TextToFileName(displayName), pidl);
}

HRESULT FileSystemShellFolder::EnumObjects(quint32 flags, QSharedPointer<IEnumIDList> &enumerator)
{
    enumerator.reset();
    const UniqueDir dir = OpenFolderEntries(FPath);
    if (!dir)
        return HResultFromErrno(errno);
    QList<ShellItem> items;
    for (;;) {
        // readdir answers null both at the end and on failure, and only errno tells them apart;
        // ReadFindData may have left an old value in it.
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry)
            break;
        ShellItem item;
        item.Name = QByteArray(entry->d_name);
        // An entry that vanished between listing and reading is skipped.
        if (item.Name == "." || item.Name == ".." || ReadFindData(::dirfd(dir.get()), item.Name, item.Data) != 0)
            continue;
        if (ItemMatchesEnumFlags(item, flags))
            items.append(item);
    }
    // A listing that fails halfway is dropped whole rather than handed out as complete.
    if (errno != 0)
        return HResultFromErrno(errno);
    enumerator.reset(new ItemListEnumerator(std::move(items)));
    return S_OK;
}

HRESULT FileSystemShellFolder::BindToChild(const ShellItem &item, PShellFolder &folder)
{
    if (item.Kind != ikFileSystem)
        return E_INVALIDARG;
    return OpenItem(PathOfChild(item), item.Data, folder);
}

QByteArray FileSystemShellFolder::PathOfChild(const ShellItem &item)
{
    return item.Kind == ikFileSystem ? JoinPath(FPath, item.Name) : QByteArray();
}

} // namespace platform
