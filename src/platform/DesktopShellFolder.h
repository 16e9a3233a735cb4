#pragma once

#include "platform/ShellFolderBase.h"

namespace platform {

// The root of the namespace. Its children: the computer folder, the home
// folder, the trash, then the entries of the XDG desktop folder.
class DesktopShellFolder : public ShellFolderBase {
public:
    // Takes "::{GUID}" names (optionally followed by "\" and a name inside
    // that folder), absolute paths, and names relative to the desktop folder.
    HRESULT ParseDisplayName(const QString &displayName, PItemIDList &pidl) override;
    HRESULT EnumObjects(quint32 flags, QSharedPointer<IEnumIDList> &enumerator) override;

protected:
    HRESULT BindToChild(const ShellItem &item, PShellFolder &folder) override;
    QByteArray PathOfChild(const ShellItem &item) override;
    std::optional<ShellItem> ItemForItself() override;
    QString NameOfChild(const ShellItem &item, quint32 flags) override;
    quint32 AttributesOfChild(const ShellItem &item, quint32 asked) override;
    QString InfoTipOfChild(const ShellItem &item) override;
    QString TypeNameOfChild(const ShellItem &item) override;
    QStringList IconNamesOfChild(const ShellItem &item) override;
    quint32 DropEffectOnChild(const ShellItem &item, Qt::KeyboardModifiers modifiers, const QByteArray &sourcePath) override;
};

} // namespace platform
