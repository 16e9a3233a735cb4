/*
 * Converts items to and from their stored bytes, builds lists in one allocation and reduces a list
 * to the segments that identify its place. Writer and reader must agree field by field, since
 * stored lists are read back through DecodeShellItem, which rejects anything that does not fit the
 * layout. IdentityOf works on decoded names alone, so different routes to the same file can yield
 * equal segments.
 */
#include "platform/ShellItem.h"

#include "platform/KnownFolders.h"

#include <QtEndian>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Returns the position after the value so that writes can be chained. The value is stored as
// bytes, so `out` needs no alignment, which matters behind a name of odd length.
template <typename T>
unsigned char *putLittleEndian(unsigned char *out, T value)
{
    qToLittleEndian(value, out);
    return out + sizeof(T);
}

qsizetype encodedSize(const ShellItem &item)
{
    return ShellItemFixedSize + item.Name.size();
}

// Writes the item's encodedSize(item) bytes at `out`.
void writeShellItem(unsigned char *out, const ShellItem &item)
{
    // The writer does not check the name. Within ShellItemMaxNameLength the count is at most 46 +
    // 4096 = 4142 and fits in 16 bits.
    out = putLittleEndian<quint16>(out, quint16(encodedSize(item)));
    *out++ = ShellItemLayoutVersion;
    *out++ = item.Kind;
    out = putLittleEndian<quint16>(out, quint16(item.Name.size()));
    if (!item.Name.isEmpty())
        std::memcpy(out, item.Name.constData(), size_t(item.Name.size()));
    out += item.Name.size();
    out = putLittleEndian<quint32>(out, item.Data.dwFileAttributes);
    out = putLittleEndian<quint64>(out, item.Data.nFileSize);
    out = putLittleEndian<quint64>(out, item.Data.ftCreationTime);
    out = putLittleEndian<quint64>(out, item.Data.ftLastAccessTime);
    out = putLittleEndian<quint64>(out, item.Data.ftLastWriteTime);
    putLittleEndian<quint32>(out, item.Data.nMode);
}

// The file name is not stored but derived: "/mnt/usb" gives "usb", and "/" stays whole because
// nothing follows its slash. A virtual folder has none.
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

// The root is a segment of its own and empty parts are dropped, so "/home//a/" and "/home/a" both
// give "/", "home", "a".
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
        // Whole segments are compared, so "/a/.." is refused while "/a..b" passes.
        return name.startsWith('/') && !pathSegments(name).contains("..");
    case ikFileSystem:
    case ikTrashEntry:
        return !name.contains('/') && name != "." && name != "..";
    }
    // Reached when the kind, cast from a stored byte, is none of the enumerators.
    return false;
}

QByteArray EncodeShellItem(const ShellItem &item)
{
    QByteArray bytes(encodedSize(item), Qt::Uninitialized);
    writeShellItem(reinterpret_cast<unsigned char *>(bytes.data()), item);
    return bytes;
}

std::optional<ShellItem> DecodeShellItem(const unsigned char *item, qsizetype available)
{
    if (available < ShellItemFixedSize)
        return std::nullopt;
    const quint16 size = qFromLittleEndian<quint16>(item);
    const quint16 nameLength = qFromLittleEndian<quint16>(item + 4);
    // A 5-byte name needs a count of exactly 51. The sum is computed as int and cannot wrap, and
    // once it matches a count within `available`, the reads below stay inside the item.
    if (size > available || size != ShellItemFixedSize + nameLength || item[2] != ShellItemLayoutVersion)
        return std::nullopt;
    const auto kind = static_cast<TShellItemKind>(item[3]);
    const QByteArray name(reinterpret_cast<const char *>(item + 6), nameLength);
    if (!IsValidShellItemName(kind, name))
        return std::nullopt;
    // The offsets below count from the end of the name; the last field ends at 36 + 4 = 40, which
    // with the 6 bytes before the name makes the fixed 46.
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
    return CreateChildItemIDList(nullptr, item);
}

PItemIDList CreateChildItemIDList(PCItemIDList parent, const ShellItem &item)
{
    // The parent's two terminator bytes are left out, since the new item goes in their place. A
    // 53-byte parent and a 48-byte item take 51 + 48 + 2 = 101 bytes.
    const quint32 parentBytes = parent ? ILGetSize(parent) - 2 : 0;
    const qsizetype itemBytes = encodedSize(item);
    auto *list = static_cast<unsigned char *>(std::malloc(parentBytes + itemBytes + 2));
    if (!list)
        return nullptr;
    if (parentBytes > 0)
        std::memcpy(list, parent, parentBytes);
    writeShellItem(list + parentBytes, item);
    // A zero count ends the list; without it a walk would run past the allocation.
    list[parentBytes + itemBytes] = list[parentBytes + itemBytes + 1] = 0;
    return reinterpret_cast<PItemIDList>(list);
}

std::optional<ShellItem> FirstShellItem(PCItemIDList pidl)
{
    if (ILIsEmpty(pidl))
        return std::nullopt;
    const auto *item = reinterpret_cast<const unsigned char *>(pidl);
    // The item's own count serves as the limit, so the list must already be whole in memory.
    return DecodeShellItem(item, qFromLittleEndian<quint16>(item));
}

// Walks the list from the desktop, tracking what sort of place it has reached, because the same
// kind of item means different things in different places.
QByteArrayList IdentityOf(PCItemIDList pidl)
{
    enum class Place { Desktop, Computer, Trash, FileSystem, Other };
    Place place = Place::Desktop;
    QByteArrayList segments;
    for (PCItemIDList at = pidl; !ILIsEmpty(at); at = ILGetNext(at)) {
        const std::optional<ShellItem> item = FirstShellItem(at);
        if (!item) {
            const auto *raw = reinterpret_cast<const char *>(at);
            // The leading zero byte keeps this segment from equalling a valid name, which cannot
            // contain one.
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
            // Replaces what was gathered, so "/home/a" has the same identity directly on the
            // desktop and inside the computer folder.
            segments = QByteArrayList{ComputerFolderName} + pathSegments(item->Name);
            place = Place::FileSystem;
        } else if (place == Place::Desktop && kind == ikFileSystem) {
            // A file on the desktop is spelled out by its real path: with the desktop at
            // "/home/a/Desktop", "x" gets the same segments as when reached from "/".
            segments = QByteArrayList{ComputerFolderName} + pathSegments(DesktopDirectoryPath()) << item->Name;
            place = Place::FileSystem;
        } else if ((place == Place::FileSystem && kind == ikFileSystem) || (place == Place::Trash && kind == ikTrashEntry)) {
            segments.append(item->Name);
            // Below a trash entry come ordinary files, so the walk goes on as in a file-system
            // folder; the trash segment stays in front.
            place = Place::FileSystem;
        } else {
            // An item out of place is marked with its kind. No branch above accepts Place::Other,
            // so later items that decode end up here too.
            segments.append(QByteArray(1, char(kind)) + item->Name);
            place = Place::Other;
        }
    }
    return segments;
}

} // namespace platform
