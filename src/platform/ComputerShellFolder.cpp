/*
 * Presents mounted drives as the children of one folder, each an absolute-path item named by its
 * mount path. Listing takes the drives from MountedDrives and reads file data for each; parsing
 * instead starts at "/" and hands the remaining components to FileSystemShellFolder, so a path
 * below a drive is still spelled out from the root. Opening a child also goes to
 * FileSystemShellFolder, while labels and sizes are asked of QStorageInfo when needed.
 */
#include "platform/ComputerShellFolder.h"

#include "platform/Drives.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystemShellFolder.h"

#include <QLocale>
#include <QStorageInfo>

namespace platform {

namespace {

QString formattedSize(qint64 bytes)
{
    // The traditional format divides by 1024 but writes kB, MB and so on: 1536 bytes is 1.5 kB.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

HRESULT ComputerShellFolder::ParseAbsolutePath(const QByteArray &path, PItemIDList &pidl)
{
    pidl = nullptr;
    if (!path.startsWith('/'))
        return E_INVALIDARG;
    ShellItem root;
    root.Kind = ikAbsolutePath;
    root.Name = "/";
    if (const int error = ReadFindDataOfPath(root.Name, root.Data))
        return HResultFromErrno(error);
    const UniqueIDList rootList(CreateItemIDList(root));
    if (!rootList)
        return E_OUTOFMEMORY;
    // Leading slashes are skipped because the root item already stands for them: "//usr/bin"
    // leaves "usr/bin" to parse below "/". A path of slashes alone is the root itself.
    qsizetype firstComponent = 0;
    while (firstComponent < path.size() && path[firstComponent] == '/')
        ++firstComponent;
    if (firstComponent == path.size()) {
        pidl = ILClone(rootList.get());
        return pidl ? S_OK : E_OUTOFMEMORY;
    }
    PItemIDList below = nullptr;
    const HRESULT hr = FileSystemShellFolder::ParseRelativePath(root.Name, path.mid(firstComponent), below);
    if (Failed(hr))
        return hr;
    // Takes over the list the parser made; ILCombine builds a new one, so both halves are freed on
    // return.
    const UniqueIDList belowList(below);
    pidl = ILCombine(rootList.get(), belowList.get());
    return pidl ? S_OK : E_OUTOFMEMORY;
}

HRESULT ComputerShellFolder::ParseDisplayName(const QString &displayName, PItemIDList &pidl)
{
    return ParseAbsolutePath(TextToFileName(displayName), pidl);
}

HRESULT ComputerShellFolder::EnumObjects(quint32 flags, QSharedPointer<IEnumIDList> &enumerator)
{
    QList<ShellItem> items;
    for (const MountedDrive &drive : MountedDrives()) {
        ShellItem item;
        item.Kind = ikAbsolutePath;
        item.Name = drive.RootPath;
        // A drive whose data cannot be read is left out. Adding the hidden flag keeps a drive from
        // being filtered out for being hidden, whatever the caller asked.
        if (ReadFindDataOfPath(drive.RootPath, item.Data) == 0 && ItemMatchesEnumFlags(item, flags | SHCONTF_INCLUDEHIDDEN))
            items.append(item);
    }
    enumerator.reset(new ItemListEnumerator(std::move(items)));
    return S_OK;
}

HRESULT ComputerShellFolder::BindToChild(const ShellItem &item, PShellFolder &folder)
{
    if (item.Kind != ikAbsolutePath)
        return E_INVALIDARG;
    return FileSystemShellFolder::OpenItem(item.Name, item.Data, folder);
}

QByteArray ComputerShellFolder::PathOfChild(const ShellItem &item)
{
    return item.Kind == ikAbsolutePath ? item.Name : QByteArray();
}

QString ComputerShellFolder::NameOfChild(const ShellItem &item, quint32 flags)
{
    // The parsing name is the full mount path, which ParseDisplayName takes back; the volume's
    // label is for display only and may be empty.
    if (flags & SHGDN_FORPARSING)
        return FileNameToText(item.Name);
    const QString label = QStorageInfo(FileNameToText(item.Name)).name();
    return label.isEmpty() ? FileNameToText(item.Data.cFileName) : label;
}

// Hidden and ghosted are cleared as well, in keeping with EnumObjects, which lists hidden drives
// like the others.
quint32 ComputerShellFolder::AttributesOfChild(const ShellItem &item, quint32 asked)
{
    // A mount point is not renamed, moved or deleted through its drive.
    quint32 attributes = ShellFolderBase::AttributesOfChild(item, asked)
        & ~(SFGAO_CANRENAME | SFGAO_CANMOVE | SFGAO_CANDELETE | SFGAO_HIDDEN | SFGAO_GHOSTED);
    if (IsRemovableMount(item.Name))
        attributes |= SFGAO_REMOVABLE;
    return attributes;
}

QString ComputerShellFolder::InfoTipOfChild(const ShellItem &item)
{
    const QStorageInfo volume(FileNameToText(item.Name));
    if (!volume.isValid() || !volume.isReady())
        return {};
    // The free figure is what the current user may still use, which can be less than all free
    // blocks.
    return QStringLiteral("Free space: ") + formattedSize(volume.bytesAvailable())
        + QStringLiteral("\nTotal size: ") + formattedSize(volume.bytesTotal());
}

QStringList ComputerShellFolder::IconNamesOfChild(const ShellItem &item)
{
    if (IsRemovableMount(item.Name))
        return {QStringLiteral("drive-removable-media"), QStringLiteral("drive-harddisk")};
    return {QStringLiteral("drive-harddisk")};
}

} // namespace platform
