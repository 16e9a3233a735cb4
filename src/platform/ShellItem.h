#pragma once

#include "platform/FindData.h"
#include "platform/ItemIDList.h"

#include <QByteArrayList>

#include <optional>

// The data of one item of our lists. It is a stored format: lists reach
// settings files through their text form, so the layout below never changes
// without a new version number. All numbers are little-endian.
//
//   offset  size  field
//   0       2     item byte count (46 + n)
//   2       1     layout version (1)
//   3       1     kind (TShellItemKind)
//   4       2     name length n
//   6       n     name, raw bytes
//   6+n     4     file attributes
//   10+n    8     size
//   18+n    8     creation time   (100-ns ticks since 1601, UTC)
//   26+n    8     last access time
//   34+n    8     last write time
//   42+n    4     st_mode
namespace platform {

constexpr quint8 ShellItemLayoutVersion = 1;
constexpr int ShellItemFixedSize = 46;
constexpr int ShellItemMaxNameLength = 4096;

enum TShellItemKind : quint8 {
    // A folder of the desktop without a file-system place; its name is its
    // parsing name "::{GUID}".
    ikVirtualFolder = 1,
    // A file-system place named by its absolute path: a mount point in the
    // computer folder, the home folder on the desktop.
    ikAbsolutePath = 2,
    // One entry of a file-system folder, named by its file name.
    ikFileSystem = 3,
    // One entry of the trash, named by its file name in the trash's files
    // folder.
    ikTrashEntry = 4,
};

struct ShellItem {
    TShellItemKind Kind = ikFileSystem;
    QByteArray Name;
    FindData Data;
};

bool IsValidShellItemName(TShellItemKind kind, const QByteArray &name);

// The bytes of one item, its count first, no terminator.
QByteArray EncodeShellItem(const ShellItem &item);
// Reads the item starting at `item`, whose count must fit in `available`
// bytes; nothing when it is not a well-formed item of ours.
std::optional<ShellItem> DecodeShellItem(const unsigned char *item, qsizetype available);

// A new one-item list holding `item`.
PItemIDList CreateItemIDList(const ShellItem &item);
// A new list: `parent`'s items (none when null), then `item`; one
// allocation, for listings that make one per entry.
PItemIDList CreateChildItemIDList(PCItemIDList parent, const ShellItem &item);
// The first item of a list (the child of a one-item relative list).
std::optional<ShellItem> FirstShellItem(PCItemIDList pidl);

// The identity of a list: the segments ILIsEqual and ILIsParent compare.
QByteArrayList IdentityOf(PCItemIDList pidl);

} // namespace platform
