#pragma once

#include "platform/ShellFolder.h"
#include "platform/ShellItem.h"

#include <QList>

// What every folder of the namespace shares: lists of several items are
// walked through the folders they pass, and a child that has a file-system
// path is named, described and judged as a file or folder at that path.
// A folder only says how it binds, locates and lists its own children, and
// overrides what differs for them.
namespace platform {

class ShellFolderBase : public IShellFolder {
public:
    HRESULT BindToObject(PCItemIDList pidl, PShellFolder &folder) override;
    int CompareIDs(PCItemIDList first, PCItemIDList second) override;
    HRESULT GetAttributesOf(PCItemIDList child, quint32 &attributes) override;
    HRESULT GetDisplayNameOf(PCItemIDList child, quint32 flags, QString &name) override;
    QByteArray GetPathOf(PCItemIDList child) override;
    QString GetInfoTip(PCItemIDList child) override;
    QString GetTypeName(PCItemIDList child) override;
    QStringList GetIconNames(PCItemIDList child) override;
    QString GetOverlayIconName(PCItemIDList child) override;
    quint32 GetDropEffect(PCItemIDList child, Qt::KeyboardModifiers modifiers, const QByteArray &sourcePath) override;

protected:
    virtual HRESULT BindToChild(const ShellItem &item, PShellFolder &folder) = 0;
    // Empty for a child without a file-system place.
    virtual QByteArray PathOfChild(const ShellItem &item) = 0;

    // The item that stands for the folder itself when it is asked about the
    // empty list; none by default.
    virtual std::optional<ShellItem> ItemForItself() { return std::nullopt; }
    virtual QString NameOfChild(const ShellItem &item, quint32 flags);
    virtual quint32 AttributesOfChild(const ShellItem &item, quint32 asked);
    virtual QString InfoTipOfChild(const ShellItem &item);
    virtual QString TypeNameOfChild(const ShellItem &item);
    virtual QStringList IconNamesOfChild(const ShellItem &item);
    virtual quint32 DropEffectOnChild(const ShellItem &item, Qt::KeyboardModifiers modifiers, const QByteArray &sourcePath);
};

// Lists items prepared in advance.
class ItemListEnumerator : public IEnumIDList {
public:
    explicit ItemListEnumerator(QList<ShellItem> items) : FItems(std::move(items)) {}
    HRESULT Next(PItemIDList &child) override;

private:
    QList<ShellItem> FItems;
    qsizetype FNext = 0;
};

// Whether a listed item passes the SHCONTF_* flags.
bool ItemMatchesEnumFlags(const ShellItem &item, quint32 flags);

// The drop effect for a container with the given keys: Ctrl+Shift or Alt
// link, Ctrl copies, Shift moves, and without keys a drag moves within one
// file system and copies across file systems.
quint32 ChooseDropEffect(Qt::KeyboardModifiers modifiers, bool sameFileSystem);

QByteArray JoinPath(const QByteArray &folder, const QByteArray &name);

} // namespace platform
