/*
 * Joins virtual folders, the home folder and the entries of the desktop directory into one root
 * folder. The kind of an item decides its treatment: virtual folders are told apart by their GUID
 * name and answered here, while items with a path go to FileSystemShellFolder or the base class.
 * Parsing picks one of three routes by how the name begins, and puts the virtual folder's item in
 * front of what that folder parsed. A further virtual item stands for the desktop itself, so the
 * same per-child methods can describe it.
 */
#include "platform/DesktopShellFolder.h"

#include "platform/ComputerShellFolder.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystemShellFolder.h"
#include "platform/KnownFolders.h"
#include "platform/TrashShellFolder.h"

#include <dirent.h>
#include <memory>

namespace platform {

namespace {

// Stands for the desktop itself; never part of a list.
constexpr char DesktopItselfName[] = "::{00021400-0000-0000-C000-000000000046}";

// The kind is compared too, so a file on the desktop that happens to bear a GUID name is not taken
// for the virtual folder.
bool isNamed(const ShellItem &item, const char *name)
{
    return item.Kind == ikVirtualFolder && item.Name == name;
}

ShellItem virtualFolder(const char *name)
{
    ShellItem item;
    item.Kind = ikVirtualFolder;
    item.Name = name;
    return item;
}

// Stops at the first entry other than "." and "..", so a full trash costs no more than a nearly
// empty one. A folder that cannot be opened counts as empty.
bool trashHasEntries()
{
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(QByteArray(TrashPath() + "/files").constData()), ::closedir);
    if (!dir)
        return false;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            return true;
    }
    return false;
}

// The folder of a "::{GUID}" name, compared without regard to case.
const char *virtualFolderNamed(const QByteArray &guidName)
{
    // Returns the constant, not the caller's spelling: items made from it then pass the exact
    // comparison in isNamed even when the GUID was typed in lower case.
    for (const char *name : {ComputerFolderName, TrashFolderName}) {
        if (guidName.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    }
    return nullptr;
}

// Takes ownership of below and frees it whether or not the combining succeeds, so callers must not
// use it afterwards. It may be null, when nothing follows the first item.
HRESULT prependItem(const ShellItem &item, PItemIDList below, PItemIDList &pidl)
{
    const UniqueIDList first(CreateItemIDList(item));
    const UniqueIDList rest(below);
    pidl = first ? ILCombine(first.get(), rest.get()) : nullptr;
    return pidl ? S_OK : E_OUTOFMEMORY;
}

} // namespace

HRESULT DesktopShellFolder::ParseDisplayName(const QString &displayName, PItemIDList &pidl)
{
    pidl = nullptr;
    const QByteArray name = TextToFileName(displayName);
    if (name.isEmpty())
        return E_INVALIDARG;
    if (name.startsWith("::{")) {
        // The name is cut after the brace: "::{GUID}\docs" gives the folder "::{GUID}" and the
        // rest "\docs", of which "docs" is parsed by that folder. Without a closing brace no
        // folder matches, and the name is reported as not found.
        const qsizetype close = name.indexOf('}');
        const char *folderName = close < 0 ? nullptr : virtualFolderNamed(name.left(close + 1));
        if (!folderName)
            return HResultFromWin32(ERROR_FILE_NOT_FOUND);
        const ShellItem item = virtualFolder(folderName);
        const QByteArray rest = name.mid(close + 1);
        if (rest.isEmpty())
            return prependItem(item, nullptr, pidl);
        // Text directly after the brace, with no separator, is malformed rather than a missing
        // file.
        if (!rest.startsWith('\\') && !rest.startsWith('/'))
            return E_INVALIDARG;
        PShellFolder folder;
        PItemIDList below = nullptr;
        HRESULT hr = BindToChild(item, folder);
        if (Succeeded(hr))
            hr = folder->ParseDisplayName(FileNameToText(rest.mid(1)), below);
        return Failed(hr) ? hr : prependItem(item, below, pidl);
    }
    // An absolute path is reached through the computer folder: "/usr" becomes the computer item,
    // the root item, then "usr".
    if (name.startsWith('/')) {
        PItemIDList below = nullptr;
        const HRESULT hr = ComputerShellFolder::ParseAbsolutePath(name, below);
        return Failed(hr) ? hr : prependItem(virtualFolder(ComputerFolderName), below, pidl);
    }
    // Entries of the desktop directory are direct children of this folder, so no item goes in
    // front.
    return FileSystemShellFolder::ParseRelativePath(DesktopDirectoryPath(), name, pidl);
}

HRESULT DesktopShellFolder::EnumObjects(quint32 flags, QSharedPointer<IEnumIDList> &enumerator)
{
    QList<ShellItem> items;
    // These fixed children are all folders, so a caller asking for files alone gets none of them.
    // The home folder is left out when its data cannot be read.
    if (flags & SHCONTF_FOLDERS) {
        items.append(virtualFolder(ComputerFolderName));
        ShellItem home;
        home.Kind = ikAbsolutePath;
        home.Name = HomePath();
        if (ReadFindDataOfPath(home.Name, home.Data) == 0)
            items.append(home);
        items.append(virtualFolder(TrashFolderName));
    }
    PShellFolder desktopDirectory;
    QSharedPointer<IEnumIDList> entries;
    // A desktop directory that cannot be opened or listed is no failure: the fixed children are
    // still returned.
    if (Succeeded(FileSystemShellFolder::Open(DesktopDirectoryPath(), desktopDirectory))
        && Succeeded(desktopDirectory->EnumObjects(flags, entries))) {
        PItemIDList entry = nullptr;
        while (entries->Next(entry) == S_OK) {
            // Each list from Next belongs to this loop; its first item is copied into items before
            // the list is freed.
            const UniqueIDList owned(entry);
            items.append(*FirstShellItem(owned.get()));
        }
    }
    enumerator.reset(new ItemListEnumerator(std::move(items)));
    return S_OK;
}

// The item for the desktop itself, like an unknown virtual name, matches no branch and is refused.
HRESULT DesktopShellFolder::BindToChild(const ShellItem &item, PShellFolder &folder)
{
    folder.reset();
    if (isNamed(item, ComputerFolderName))
        folder.reset(new ComputerShellFolder);
    else if (isNamed(item, TrashFolderName))
        folder.reset(new TrashShellFolder);
    else if (item.Kind == ikAbsolutePath || item.Kind == ikFileSystem)
        return FileSystemShellFolder::OpenItem(PathOfChild(item), item.Data, folder);
    return folder ? S_OK : E_INVALIDARG;
}

// An empty result means the item has no place of its own on disk, as with the computer folder and
// the trash; the desktop itself answers with its directory.
QByteArray DesktopShellFolder::PathOfChild(const ShellItem &item)
{
    switch (item.Kind) {
    case ikAbsolutePath:
        return item.Name;
    case ikFileSystem:
        return JoinPath(DesktopDirectoryPath(), item.Name);
    case ikVirtualFolder:
        return isNamed(item, DesktopItselfName) ? DesktopDirectoryPath() : QByteArray();
    case ikTrashEntry:
        break;
    }
    return {};
}

std::optional<ShellItem> DesktopShellFolder::ItemForItself()
{
    return virtualFolder(DesktopItselfName);
}

QString DesktopShellFolder::NameOfChild(const ShellItem &item, quint32 flags)
{
    // The parsing names can be given back to ParseDisplayName: the GUID names lead to their
    // folders, whereas "Computer" would be looked up as a desktop entry.
    const bool forParsing = flags & SHGDN_FORPARSING;
    if (isNamed(item, DesktopItselfName))
        return forParsing ? FileNameToText(DesktopDirectoryPath()) : QStringLiteral("Desktop");
    if (isNamed(item, ComputerFolderName))
        return forParsing ? QString::fromLatin1(ComputerFolderName) : QStringLiteral("Computer");
    if (isNamed(item, TrashFolderName))
        return forParsing ? QString::fromLatin1(TrashFolderName) : QStringLiteral("Trash");
    // Only an item with the exact home path gets this name; for parsing it keeps the base class's
    // answer.
    if (item.Kind == ikAbsolutePath && item.Name == HomePath() && !forParsing)
        return QStringLiteral("Home");
    return ShellFolderBase::NameOfChild(item, flags);
}

quint32 DesktopShellFolder::AttributesOfChild(const ShellItem &item, quint32 asked)
{
    // Virtual folders get fixed attributes without regard to what was asked, and are dealt with
    // before the base class is called.
    if (isNamed(item, DesktopItselfName) || isNamed(item, ComputerFolderName))
        return SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSANCESTOR | SFGAO_HASPROPSHEET
            | (isNamed(item, DesktopItselfName) ? SFGAO_DROPTARGET : 0);
    if (isNamed(item, TrashFolderName))
        return SFGAO_FOLDER | SFGAO_DROPTARGET | SFGAO_HASPROPSHEET;
    if (item.Kind == ikVirtualFolder)
        return 0;
    const quint32 attributes = ShellFolderBase::AttributesOfChild(item, asked);
    // The home folder is reached here, not renamed or removed from here.
    return item.Kind == ikAbsolutePath ? attributes & ~(SFGAO_CANRENAME | SFGAO_CANMOVE | SFGAO_CANDELETE) : attributes;
}

QString DesktopShellFolder::InfoTipOfChild(const ShellItem &item)
{
    return item.Kind == ikVirtualFolder ? QString() : ShellFolderBase::InfoTipOfChild(item);
}

QString DesktopShellFolder::TypeNameOfChild(const ShellItem &item)
{
    return item.Kind == ikVirtualFolder ? QStringLiteral("System Folder") : ShellFolderBase::TypeNameOfChild(item);
}

QStringList DesktopShellFolder::IconNamesOfChild(const ShellItem &item)
{
    if (isNamed(item, DesktopItselfName))
        return {QStringLiteral("user-desktop"), QStringLiteral("folder")};
    if (isNamed(item, ComputerFolderName))
        return {QStringLiteral("computer")};
    // The trash is looked at anew on each call, so the icon follows its present state.
    if (isNamed(item, TrashFolderName))
        return {trashHasEntries() ? QStringLiteral("user-trash-full") : QStringLiteral("user-trash")};
    return ShellFolderBase::IconNamesOfChild(item);
}

// Dropping on the trash is a move whatever keys are held and wherever the source lies.
quint32 DesktopShellFolder::DropEffectOnChild(const ShellItem &item, Qt::KeyboardModifiers modifiers, const QByteArray &sourcePath)
{
    if (isNamed(item, TrashFolderName))
        return DROPEFFECT_MOVE;
    return ShellFolderBase::DropEffectOnChild(item, modifiers, sourcePath);
}

} // namespace platform
