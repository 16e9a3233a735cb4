/*
 * Builds, measures, cuts and compares item lists, each a single run of bytes. Walking adds an
 * item's byte count to its address until a zero count, with no check of bounds, so bytes of
 * unknown shape need IsWellFormedIDList first. Functions that make a new list leave it to the
 * caller to free, while ILGetNext and ILFindLastID point into the list they were given and are
 * valid only as long as it is. Comparison goes by IdentityOf, not by raw bytes.
 */
#include "platform/ItemIDList.h"

#include "platform/ShellItem.h"

#include <QtEndian>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

const unsigned char *bytesOf(PCItemIDList pidl)
{
    return reinterpret_cast<const unsigned char *>(pidl);
}

quint16 itemSize(const unsigned char *item)
{
    // Reads byte by byte in effect, so an item of odd length may leave the next count at an odd
    // address.
    return qFromLittleEndian<quint16>(item);
}

PItemIDList allocateList(const unsigned char *items, quint32 itemBytes)
{
    // itemBytes leaves out the terminator, which is added here; with 0 the result is the empty
    // list.
    auto *list = static_cast<unsigned char *>(std::malloc(itemBytes + 2));
    if (!list)
        return nullptr;
    if (itemBytes > 0)
        std::memcpy(list, items, itemBytes);
    list[itemBytes] = list[itemBytes + 1] = 0;
    return reinterpret_cast<PItemIDList>(list);
}

} // namespace

quint32 ILGetSize(PCItemIDList pidl)
{
    if (!pidl)
        return 0;
    // Starts with the terminator's two bytes: items of 6 and 10 bytes give 18.
    quint32 size = 2;
    for (const unsigned char *item = bytesOf(pidl); itemSize(item) != 0; item += itemSize(item))
        size += itemSize(item);
    return size;
}

PCItemIDList ILGetNext(PCItemIDList pidl)
{
    if (!pidl || itemSize(bytesOf(pidl)) == 0)
        return nullptr;
    // After the last item this is the terminator, not null, so loops must end on ILIsEmpty.
    return reinterpret_cast<PCItemIDList>(bytesOf(pidl) + itemSize(bytesOf(pidl)));
}

bool ILIsEmpty(PCItemIDList pidl)
{
    return !pidl || itemSize(bytesOf(pidl)) == 0;
}

int ILGetCount(PCItemIDList pidl)
{
    int count = 0;
    for (PCItemIDList item = pidl; !ILIsEmpty(item); item = ILGetNext(item))
        ++count;
    return count;
}

PItemIDList ILClone(PCItemIDList pidl)
{
    if (!pidl)
        return nullptr;
    return allocateList(bytesOf(pidl), ILGetSize(pidl) - 2);
}

UniqueIDList ILCloneUnique(PCItemIDList pidl)
{
    return UniqueIDList(ILClone(pidl));
}

PItemIDList ILCloneFirst(PCItemIDList pidl)
{
    if (!pidl)
        return nullptr;
    return allocateList(bytesOf(pidl), itemSize(bytesOf(pidl)));
}

PItemIDList ILCombine(PCItemIDList parent, PCItemIDList child)
{
    if (!parent && !child)
        return nullptr;
    // Both terminators are left out and one is written at the end: lists of 18 and 8 bytes combine
    // into 16 + 6 + 2 = 24.
    const quint32 parentBytes = parent ? ILGetSize(parent) - 2 : 0;
    const quint32 childBytes = child ? ILGetSize(child) - 2 : 0;
    auto *combined = static_cast<unsigned char *>(std::malloc(parentBytes + childBytes + 2));
    if (!combined)
        return nullptr;
    if (parentBytes > 0)
        std::memcpy(combined, bytesOf(parent), parentBytes);
    if (childBytes > 0)
        std::memcpy(combined + parentBytes, bytesOf(child), childBytes);
    combined[parentBytes + childBytes] = combined[parentBytes + childBytes + 1] = 0;
    return reinterpret_cast<PItemIDList>(combined);
}

PCItemIDList ILFindLastID(PCItemIDList pidl)
{
    if (!pidl)
        return nullptr;
    PCItemIDList last = pidl;
    // For an empty list ILGetNext gives null, the loop does not run and the list itself is
    // returned.
    for (PCItemIDList next = ILGetNext(pidl); !ILIsEmpty(next); next = ILGetNext(next))
        last = next;
    return last;
}

bool ILRemoveLastID(PItemIDList pidl)
{
    if (ILIsEmpty(pidl))
        return false;
    auto *last = const_cast<unsigned char *>(bytesOf(ILFindLastID(pidl)));
    // A zero count turns the start of the last item into the terminator; the block keeps its size
    // until it is freed.
    last[0] = last[1] = 0;
    return true;
}

void ILFree(PItemIDList pidl)
{
    std::free(pidl);
}

bool ILIsEqual(PCItemIDList first, PCItemIDList second)
{
    if (!first || !second)
        return false;
    return IdentityOf(first) == IdentityOf(second);
}

bool ILIsParent(PCItemIDList parent, PCItemIDList child, bool immediate)
{
    if (!parent || !child)
        return false;
    // The desktop lists every item of the first level, also those whose
    // place lies deeper (a file of the Desktop folder): one level below it.
    if (immediate && ILIsEmpty(parent))
        return ILGetCount(child) == 1;
    const QByteArrayList above = IdentityOf(parent);
    const QByteArrayList below = IdentityOf(child);
    // The parent's steps must be the first steps of the child: 2 steps against 4 make a parent,
    // but not an immediate one.
    if (below.size() < above.size() || below.mid(0, above.size()) != above)
        return false;
    return immediate ? below.size() == above.size() + 1 : true;
}

PItemIDList ILCreateFromBytes(const QByteArray &bytes)
{
    // malloc may answer null for 0 bytes, so at least one is asked for and null means only that
    // memory ran out.
    auto *list = static_cast<char *>(std::malloc(std::max<qsizetype>(bytes.size(), 1)));
    if (list && !bytes.isEmpty())
        std::memcpy(list, bytes.constData(), bytes.size());
    return reinterpret_cast<PItemIDList>(list);
}

QByteArray ILToBytes(PCItemIDList pidl)
{
    return QByteArray(reinterpret_cast<const char *>(pidl), ILGetSize(pidl));
}

bool IsWellFormedIDList(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    qsizetype at = 0;
    while (at + 2 <= bytes.size()) {
        const quint16 size = itemSize(data + at);
        // The terminator must be the last two bytes: an item of 6 bytes passes in an array of 8
        // and fails in one of 9.
        if (size == 0)
            return at + 2 == bytes.size();
        // The length is checked first, so the decoder is not handed a range that runs past the
        // array.
        if (size > bytes.size() - at || !DecodeShellItem(data + at, size))
            return false;
        at += size;
    }
    return false;
}

} // namespace platform
