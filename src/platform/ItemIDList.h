#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// Item-identifier lists: a run of items, each a 16-bit little-endian byte
// count (counting itself) and that many bytes less two, ended by a 16-bit
// zero. The empty list (only the terminator) is the desktop. Lists are
// allocated with malloc and released with ILFree.
struct ITEMIDLIST;
using PItemIDList = ITEMIDLIST *;
using PCItemIDList = const ITEMIDLIST *;

namespace platform {

// Bytes of the whole list, terminator included; 0 for null.
quint32 ILGetSize(PCItemIDList pidl);
// The item after the first one, or null when the list is null or empty.
PCItemIDList ILGetNext(PCItemIDList pidl);
bool ILIsEmpty(PCItemIDList pidl);
int ILGetCount(PCItemIDList pidl);

PItemIDList ILClone(PCItemIDList pidl);
PItemIDList ILCloneFirst(PCItemIDList pidl);
// A new list: `parent` followed by the items of `child` (either may be null).
PItemIDList ILCombine(PCItemIDList parent, PCItemIDList child);
// Points at the last item of the list (at the terminator when it is empty).
PCItemIDList ILFindLastID(PCItemIDList pidl);
// Cuts the last item off in place; false when there was none.
bool ILRemoveLastID(PItemIDList pidl);
void ILFree(PItemIDList pidl);

// Two lists name the same item: item by item, a folder path reached through
// a mount point or through the desktop names the same place as the same path
// reached from the root, and the find data an item carries does not count.
// False when either list is null.
bool ILIsEqual(PCItemIDList first, PCItemIDList second);
// `parent` lies above `child` (or is it, unless `immediate`); with
// `immediate`, exactly one level above.
bool ILIsParent(PCItemIDList parent, PCItemIDList child, bool immediate);

// A malloc'ed copy of raw list bytes; no check of their shape.
PItemIDList ILCreateFromBytes(const QByteArray &bytes);
QByteArray ILToBytes(PCItemIDList pidl);

// The bytes form a list this program can walk safely: at least the
// terminator, every item count chains to a zero terminator that ends
// exactly at the last byte, and every item is a well-formed item of ours.
bool IsWellFormedIDList(const QByteArray &bytes);

struct IDListDeleter {
    void operator()(ITEMIDLIST *pidl) const { ILFree(pidl); }
};
using UniqueIDList = std::unique_ptr<ITEMIDLIST, IDListDeleter>;

// An owned copy of the list; null for null.
UniqueIDList ILCloneUnique(PCItemIDList pidl);

} // namespace platform
