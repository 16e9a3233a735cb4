#pragma once

#include "platform/ShellFolderBase.h"

namespace platform {

// The computer folder: one child per drive, named by its mount path.
class ComputerShellFolder : public ShellFolderBase {
public:
    // Takes absolute paths; they are parsed from the root "/".
    HRESULT ParseDisplayName(const QString &displayName, PItemIDList &pidl) override;
    HRESULT EnumObjects(quint32 flags, QSharedPointer<IEnumIDList> &enumerator) override;

    // The relative list of an absolute path: the root item, then one item
    // per path component.
    static HRESULT ParseAbsolutePath(const QByteArray &path, PItemIDList &pidl);

protected:
    HRESULT BindToChild(const ShellItem &item, PShellFolder &folder) override;
    QByteArray PathOfChild(const ShellItem &item) override;
    QString NameOfChild(const ShellItem &item, quint32 flags) override;
    quint32 AttributesOfChild(const ShellItem &item, quint32 asked) override;
    QString InfoTipOfChild(const ShellItem &item) override;
    QStringList IconNamesOfChild(const ShellItem &item) override;
};

} // namespace platform
