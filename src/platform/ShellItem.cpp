#include "platform/ShellItem.h"

#include "platform/KnownFolders.h"

#include <QtEndian>

namespace platform {

namespace {

template <typename T>
void appendLittleEndian(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

QByteArray fileNameFor(TShellItemKind kind, const QByteArray &name)
{
    switch (kind) {
    case ikFileSystem:
    case ikTrashEntry:
        return name;
    case ikAbsolutePath:
        return name == "/" ? name : name.mid(name.lastIndexOf('/') + 1);
    case ikVirtualFolder:
        break;
    }
    return {};
}

QByteArrayList pathSegments(const QByteArray &absolutePath)
{
    QByteArrayList segments{QByteArray("/")};
    for (const QByteArray &part : absolutePath.split('/')) {
        if (!part.isEmpty())
            segments.append(part);
    }
    return segments;
}

} // namespace

bool IsValidShellItemName(TShellItemKind kind, const QByteArray &name)
{
    if (name.isEmpty() || name.size() > ShellItemMaxNameLength || name.contains('\0'))
        return false;
    switch (kind) {
    case ikVirtualFolder:
        return name.startsWith("::{") && name.endsWith('}');
    case ikAbsolutePath:
        return name.startsWith('/') && !pathSegments(name).contains("..");
    case ikFileSystem:
    case ikTrashEntry:
        return !name.contains('/') && name != "." && name != "..";
    }
    return false;
}

QByteArray EncodeShellItem(const ShellItem &item)
{
    QByteArray bytes;
    bytes.reserve(ShellItemFixedSize + item.Name.size());
    appendLittleEndian<quint16>(bytes, quint16(ShellItemFixedSize + item.Name.size()));
    bytes.append(char(ShellItemLayoutVersion));
    bytes.append(char(item.Kind));
    appendLittleEndian<quint16>(bytes, quint16(item.Name.size()));
    bytes.append(item.Name);
    appendLittleEndian<quint32>(bytes, item.Data.dwFileAttributes);
    appendLittleEndian<quint64>(bytes, item.Data.nFileSize);
    appendLittleEndian<quint64>(bytes, item.Data.ftCreationTime);
    appendLittleEndian<quint64>(bytes, item.Data.ftLastAccessTime);
    appendLittleEndian<quint64>(bytes, item.Data.ftLastWriteTime);
    appendLittleEndian<quint32>(bytes, item.Data.nMode);
    return bytes;
}

std::optional<ShellItem> DecodeShellItem(const unsigned char *item, qsizetype available)
{
    if (available < ShellItemFixedSize)
        return std::nullopt;
    const quint16 size = qFromLittleEndian<quint16>(item);
    const quint16 nameLength = qFromLittleEndian<quint16>(item + 4);
    if (size > available || size != ShellItemFixedSize + nameLength || item[2] != ShellItemLayoutVersion)
        return std::nullopt;
    const auto kind = static_cast<TShellItemKind>(item[3]);
    const QByteArray name(reinterpret_cast<const char *>(item + 6), nameLength);
    if (!IsValidShellItemName(kind, name))
        return std::nullopt;
    const unsigned char *fields = item + 6 + nameLength;
    ShellItem decoded;
    decoded.Kind = kind;
    decoded.Name = name;
    decoded.Data.dwFileAttributes = qFromLittleEndian<quint32>(fields);
    decoded.Data.nFileSize = qFromLittleEndian<quint64>(fields + 4);
    decoded.Data.ftCreationTime = qFromLittleEndian<quint64>(fields + 12);
    decoded.Data.ftLastAccessTime = qFromLittleEndian<quint64>(fields + 20);
    decoded.Data.ftLastWriteTime = qFromLittleEndian<quint64>(fields + 28);
    decoded.Data.nMode = qFromLittleEndian<quint32>(fields + 36);
    decoded.Data.cFileName = fileNameFor(kind, name);
    return decoded;
}

PItemIDList CreateItemIDList(const ShellItem &item)
{
    return ILCreateFromBytes(EncodeShellItem(item) + QByteArray(2, '\0'));
}

std::optional<ShellItem> FirstShellItem(PCItemIDList pidl)
{
    if (ILIsEmpty(pidl))
        return std::nullopt;
    const auto *item = reinterpret_cast<const unsigned char *>(pidl);
    return DecodeShellItem(item, qFromLittleEndian<quint16>(item));
}

QByteArrayList IdentityOf(PCItemIDList pidl)
{
    enum class Place { Desktop, Computer, Trash, FileSystem, Other };
    Place place = Place::Desktop;
    QByteArrayList segments;
    for (PCItemIDList at = pidl; !ILIsEmpty(at); at = ILGetNext(at)) {
        const std::optional<ShellItem> item = FirstShellItem(at);
        if (!item) {
            const auto *raw = reinterpret_cast<const char *>(at);
            segments.append(QByteArray(1, '\0') + QByteArray(raw, qFromLittleEndian<quint16>(raw)));
            place = Place::Other;
            continue;
        }
        const TShellItemKind kind = item->Kind;
        if (place == Place::Desktop && kind == ikVirtualFolder) {
            segments.append(item->Name);
            place = item->Name == ComputerFolderName ? Place::Computer
                  : item->Name == TrashFolderName    ? Place::Trash
                                                     : Place::Other;
        } else if ((place == Place::Desktop || place == Place::Computer) && kind == ikAbsolutePath) {
            segments = QByteArrayList{ComputerFolderName} + pathSegments(item->Name);
            place = Place::FileSystem;
        } else if (place == Place::Desktop && kind == ikFileSystem) {
            segments = QByteArrayList{ComputerFolderName} + pathSegments(DesktopDirectoryPath()) << item->Name;
            place = Place::FileSystem;
        } else if ((place == Place::FileSystem && kind == ikFileSystem) || (place == Place::Trash && kind == ikTrashEntry)) {
            segments.append(item->Name);
            place = Place::FileSystem;
        } else {
            segments.append(QByteArray(1, char(kind)) + item->Name);
            place = Place::Other;
        }
    }
    return segments;
}

} // namespace platform
