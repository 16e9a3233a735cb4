#pragma once

#include "platform/ShellFolderBase.h"

namespace platform {

// A folder of the file system, named by its absolute path in raw bytes.
// Its children are its entries, listed with openat/statx.
class FileSystemShellFolder : public ShellFolderBase {
public:
    explicit FileSystemShellFolder(QByteArray path);

    HRESULT ParseDisplayName(const QString &displayName, PItemIDList &pidl) override;
    HRESULT EnumObjects(quint32 flags, QSharedPointer<IEnumIDList> &enumerator) override;

    const QByteArray &Path() const { return FPath; }

    // A folder for an existing directory (following links), or the reason
    // there is none.
    static HRESULT Open(const QByteArray &path, PShellFolder &folder);
    // The same for an item of a list. An item stored as a folder binds
    // without reading the path again, so a location is not read twice
    // before it is listed; one that has gone or changed kind since still
    // binds (so it can be named), and listing it fails.
    static HRESULT OpenItem(const QByteArray &path, const FindData &stored, PShellFolder &folder);
    // Parses the relative path `relative` below `base` into items that must
    // all exist; ".." may only go back over what the text itself entered.
    static HRESULT ParseRelativePath(const QByteArray &base, const QByteArray &relative, PItemIDList &pidl);

protected:
    HRESULT BindToChild(const ShellItem &item, PShellFolder &folder) override;
    QByteArray PathOfChild(const ShellItem &item) override;

private:
    QByteArray FPath;
};

} // namespace platform
