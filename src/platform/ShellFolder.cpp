/*
 * Hands out the desktop folder and builds absolute lists for special folders. Computer and trash
 * become a one-item virtual list, the desktop an empty one, and other folders are looked up as a
 * path that the desktop folder parses. The two find-data readers decode only the list they are
 * given and never touch the disk.
 */
#include "platform/ShellFolder.h"

#include "platform/DesktopShellFolder.h"
#include "platform/FileNameCodec.h"
#include "platform/KnownFolders.h"
#include "platform/ShellItem.h"

namespace platform {

namespace {

HRESULT virtualFolderList(const char *name, PItemIDList &pidl)
{
    ShellItem item;
    item.Kind = ikVirtualFolder;
    item.Name = name;
    pidl = CreateItemIDList(item);
    return pidl ? S_OK : E_OUTOFMEMORY;
}

HRESULT pathList(const QByteArray &path, PItemIDList &pidl)
{
    // An empty path fails here, before the parser sees it.
    if (path.isEmpty())
        return E_INVALIDARG;
    return SHGetDesktopFolder()->ParseDisplayName(FileNameToText(path), pidl);
}

} // namespace

PShellFolder SHGetDesktopFolder()
{
    return PShellFolder(new DesktopShellFolder);
}

HRESULT SHGetSpecialFolderLocation(int csidl, PItemIDList &pidl)
{
    pidl = nullptr;
    switch (csidl) {
    case CSIDL_DESKTOP:
        // Two zero bytes are a list holding only its terminator: the desktop is the root, so its
        // absolute list has no items.
        pidl = ILCreateFromBytes(QByteArray(2, '\0'));
        return pidl ? S_OK : E_OUTOFMEMORY;
    case CSIDL_DRIVES:
        return virtualFolderList(ComputerFolderName, pidl);
    case CSIDL_BITBUCKET:
        return virtualFolderList(TrashFolderName, pidl);
    default:
        return pathList(SpecialFolderPath(csidl), pidl);
    }
}

HRESULT SHGetKnownFolderIDList(const QUuid &folderId, PItemIDList &pidl)
{
    pidl = nullptr;
    return pathList(KnownFolderPath(folderId), pidl);
}

bool GetFindDataOfChild(PCItemIDList child, FindData &data)
{
    const std::optional<ShellItem> item = FirstShellItem(child);
    if (!item)
        return false;
    data = item->Data;
    return true;
}

bool GetStoredFindData(PCItemIDList pidl, FindData &data)
{
    if (!pidl || ILIsEmpty(pidl))
        return false;
    const std::optional<ShellItem> item = FirstShellItem(ILFindLastID(pidl));
    // Zero attributes count as no find data, so the caller cannot mistake an unfilled item for a
    // plain file.
    if (!item || (item->Kind != ikFileSystem && item->Kind != ikAbsolutePath) || item->Data.dwFileAttributes == 0)
        return false;
    data = item->Data;
    return true;
}

} // namespace platform
