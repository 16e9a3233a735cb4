#pragma once

#include "platform/FindData.h"
#include "platform/ItemIDList.h"
#include "platform/ShellTypes.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

// The shell namespace: folders that list, name and describe their children,
// each child a one-item list relative to its folder. The desktop is the root;
// below it lie the computer folder (mounted file systems, "/" first), the
// home folder, the trash and the files of the XDG desktop folder.
namespace platform {

class IEnumIDList {
public:
    virtual ~IEnumIDList() = default;
    // S_OK with the next child (the caller frees it), S_FALSE at the end.
    virtual HRESULT Next(PItemIDList &child) = 0;
};

class IShellFolder;
using PShellFolder = QSharedPointer<IShellFolder>;

class IShellFolder {
public:
    virtual ~IShellFolder() = default;

    // Turns a name relative to this folder (the desktop also takes absolute
    // paths and "::{GUID}" names) into a new relative list. The item must
    // exist.
    virtual HRESULT ParseDisplayName(const QString &displayName, PItemIDList &pidl) = 0;
    // SHCONTF_* flags choose folders, other items and hidden ones.
    virtual HRESULT EnumObjects(quint32 flags, QSharedPointer<IEnumIDList> &enumerator) = 0;
    // The folder named by a relative list of one or more items.
    virtual HRESULT BindToObject(PCItemIDList pidl, PShellFolder &folder) = 0;
    // Orders two relative lists by their names, item by item: <0, 0 or >0.
    virtual int CompareIDs(PCItemIDList first, PCItemIDList second) = 0;

    // The SFGAO_* bits asked for in `attributes` that hold for the child.
    virtual HRESULT GetAttributesOf(PCItemIDList child, quint32 &attributes) = 0;
    // SHGDN_* flags: the parsing name (SHGDN_FORPARSING) is the absolute
    // path or "::{GUID}", with SHGDN_INFOLDER the name inside the folder.
    virtual HRESULT GetDisplayNameOf(PCItemIDList child, quint32 flags, QString &name) = 0;

    // What the design asked of a child's user-interface objects.
    // The child's path as raw bytes; empty for a virtual item.
    virtual QByteArray GetPathOf(PCItemIDList child) = 0;
    // Type, size and dates as a few lines for a tooltip.
    virtual QString GetInfoTip(PCItemIDList child) = 0;
    // The MIME type's description ("Plain text document").
    virtual QString GetTypeName(PCItemIDList child) = 0;
    // Icon-theme names to try in order, the most specific first.
    virtual QStringList GetIconNames(PCItemIDList child) = 0;
    // The emblem drawn over the icon ("emblem-symbolic-link"), or empty.
    virtual QString GetOverlayIconName(PCItemIDList child) = 0;
    // The drop effect a drag would get over the child with the given keys,
    // `sourcePath` being where the first dragged item lives (may be empty).
    virtual quint32 GetDropEffect(PCItemIDList child, Qt::KeyboardModifiers modifiers, const QByteArray &sourcePath) = 0;
};

PShellFolder SHGetDesktopFolder();
// A new absolute list of a special folder; fails for the ones that have no
// counterpart here (network, control panel, system folder).
HRESULT SHGetSpecialFolderLocation(int csidl, PItemIDList &pidl);
HRESULT SHGetKnownFolderIDList(const QUuid &folderId, PItemIDList &pidl);
// The find data carried by a child (its first item).
bool GetFindDataOfChild(PCItemIDList child, FindData &data);
// The find data the last item of a list was stored with, when it is a
// file-system place that carries some: the kind of the place as it was
// when the list was made, without reading the place again.
bool GetStoredFindData(PCItemIDList pidl, FindData &data);

} // namespace platform
