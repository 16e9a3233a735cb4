#pragma once

#include "platform/ShellFolderBase.h"

#include <QDateTime>
#include <optional>

namespace platform {

// What the trash remembers of a trashed entry (its .trashinfo file).
struct TrashInfo {
    QByteArray OriginalPath;
    QDateTime DeletionDate;
};

// Reads info/<entry>.trashinfo of the trash at `trashPath`.
std::optional<TrashInfo> ReadTrashInfo(const QByteArray &trashPath, const QByteArray &entryName);
// The record a .trashinfo file holds; none without a usable original path.
std::optional<TrashInfo> ParseTrashInfo(const QByteArray &content);

// The user's trash after the freedesktop trash rules: the entries of
// <trash>/files, each shown with the name and place it had before.
class TrashShellFolder : public ShellFolderBase {
public:
    // Takes the name of an entry in the trash's files folder.
    HRESULT ParseDisplayName(const QString &displayName, PItemIDList &pidl) override;
    HRESULT EnumObjects(quint32 flags, QSharedPointer<IEnumIDList> &enumerator) override;

protected:
    HRESULT BindToChild(const ShellItem &item, PShellFolder &folder) override;
    QByteArray PathOfChild(const ShellItem &item) override;
    QString NameOfChild(const ShellItem &item, quint32 flags) override;
    quint32 AttributesOfChild(const ShellItem &item, quint32 asked) override;
    QString InfoTipOfChild(const ShellItem &item) override;
    quint32 DropEffectOnChild(const ShellItem &item, Qt::KeyboardModifiers modifiers, const QByteArray &sourcePath) override;
};

} // namespace platform
