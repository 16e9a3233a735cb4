/*
 * Sorts list records by binary keys made once per row, so that comparisons need no collation of
 * their own. ListSortRowOf first copies what the sort needs from each record, and the later steps
 * read only those copies. SortedEntries splits the rows into parts, makes the keys and sorts each
 * part on the thread pool, then merges the parts. Both public sorts turn the resulting entries
 * back into record pointers through the row number each entry carries.
 */
#include "panels/uListSort.h"

#include "panels/clsCommonFrmLVModel.h"
#include "panels/uCollationKeys.h"
#include "platform/FileNameCodec.h"
#include "platform/FindData.h"

#include <QByteArrayView>
#include <QCollator>
#include <QLocale>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <optional>

namespace panels {

TListSortRow ListSortRowOf(PFSItem Item, const TListOrder &Order, quint64 Number)
{
    TListSortRow row;
    row.Item = Item;
    if (!Item->IsUpDir) {
        // The groups run from ".." at 0 through folders (1) and files (2) without attributes to
        // folders (3) and files (4) with them. When attributes are not checked, only 0, 3 and 4
        // occur.
        const bool real = !Order.CheckAttributes || Item->FileData.dwFileAttributes != 0;
        row.Group = quint8(1 + (real ? 2 : 0) + (Item->IsFolder ? 0 : 1));
    }
    row.ByFolderName = Order.FoldersByName && Item->IsFolder;
    row.ByDisplayName = row.ByFolderName || Item->FileData.cFileName.isEmpty();
    // The file name stays in its raw bytes here and is decoded in MakeKeys, on the sorting
    // threads.
    if (row.ByDisplayName)
        row.DisplayName = Item->DisplayName;
    else
        row.FileName = Item->FileData.cFileName;
    row.Number = Number;
    return row;
}

// For example, -1 becomes 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000, so -1 still comes
// first.
quint64 SizeSortNumber(qint64 Size)
{
    // Flipping the sign bit keeps the order of signed sizes unsigned.
    return quint64(Size) ^ (quint64(1) << 63);
}

namespace {

// One row's place in the sort: small, so the sort moves little, with the
// first bytes of its name's key, which decide most comparisons.
struct TEntry {
    quint64 Number = 0;
    quint64 Prefix = 0;
    quint32 Row = 0;
    quint8 Group = 0;
    bool ByFolderName = false;
};

// The names' keys of a part of the rows, made by one thread.
struct TKeyPart {
    qsizetype First = 0;
    qsizetype Last = 0;
    QByteArray Bytes;
    // Holds one offset more than the part has rows, so that each key ends where the next offset
    // begins.
    std::vector<qsizetype> Starts;
};

struct TKeys {
    std::vector<TKeyPart> Parts;
    // The part of each row, by the row's position.
    qsizetype PartSize = 1;

    QByteArrayView Of(quint32 Row) const
    {
        const TKeyPart &part = Parts[size_t(qsizetype(Row) / PartSize)];
        const qsizetype local = qsizetype(Row) - part.First;
        const qsizetype begin = part.Starts[size_t(local)];
        return {part.Bytes.constData() + begin, part.Starts[size_t(local) + 1] - begin};
    }
};

// The first byte lands in the highest place, so comparing two prefixes as numbers orders them as
// their bytes would. Short keys are filled with zeros: the bytes 61 62 give 0x6162000000000000.
quint64 KeyPrefix(QByteArrayView Key)
{
    quint64 prefix = 0;
    for (qsizetype i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < Key.size() ? quint8(Key[i]) : 0u);
    return prefix;
}

QCollator ListCollator()
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
}

// Below this many rows one thread makes the keys and sorts: starting
// others would cost more than it saves.
constexpr qsizetype RowsPerThread = 16384;
constexpr int MaxThreads = 4;

// With enough processors, 40000 rows give 40000 / 16384 = 2 threads; fewer than 32768 rows stay on
// one.
int ThreadsFor(qsizetype Rows)
{
    return int(std::clamp<qsizetype>(Rows / RowsPerThread, 1, std::min(MaxThreads, QThread::idealThreadCount())));
}

// Writes only the entries from Part.First up to Part.Last, so parts can be filled side by side in
// one vector without a lock. Entries must already have its full size.
void MakeKeys(const std::vector<TListSortRow> &Rows, bool Logical, TKeyPart &Part, std::vector<TEntry> &Entries)
{
    std::optional<TCollationKeys> collation;
    if (!Logical)
        collation.emplace(ListCollator());
    Part.Starts.reserve(size_t(Part.Last - Part.First) + 1);
    Part.Bytes.reserve((Part.Last - Part.First) * 24);
    for (qsizetype i = Part.First; i < Part.Last; ++i) {
        const TListSortRow &row = Rows[size_t(i)];
        const QString text = row.ByDisplayName ? row.DisplayName : platform::FileNameToText(row.FileName);
        const qsizetype begin = Part.Bytes.size();
        Part.Starts.push_back(begin);
        if (collation)
            collation->Append(Part.Bytes, text);
        else
            Part.Bytes += logicalSortKey(text);
        TEntry &entry = Entries[size_t(i)];
        entry.Row = quint32(i);
        entry.Group = row.Group;
        entry.ByFolderName = row.ByFolderName;
        entry.Number = row.Number;
        entry.Prefix = KeyPrefix(QByteArrayView(Part.Bytes.constData() + begin, Part.Bytes.size() - begin));
    }
    Part.Starts.push_back(Part.Bytes.size());
}

int CompareNames(const TEntry &A, const TEntry &B, const TKeys &Keys)
{
    if (A.Prefix != B.Prefix)
        return A.Prefix < B.Prefix ? -1 : 1;
    // Equal prefixes do not prove equal names, so the whole keys decide.
    const int result = Keys.Of(A.Row).compare(Keys.Of(B.Row));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// The model's comparison: group, a folder among folders by its name, the
// column in the order's direction, then the name.
int CompareEntries(const TEntry &A, const TEntry &B, const TKeys &Keys, const TListOrder &Order)
{
    if (A.Group != B.Group)
        return A.Group < B.Group ? -1 : 1;
    // Returns before the direction is applied, so these folders stay in ascending name order even
    // in a descending sort.
    if (A.ByFolderName && B.ByFolderName)
        return CompareNames(A, B, Keys);
    int result;
    if (Order.ByNumber)
        result = A.Number < B.Number ? -1 : (A.Number > B.Number ? 1 : 0);
    else
        result = CompareNames(A, B, Keys);
    if (!Order.Ascending)
        result = -result;
    if (Order.Column == 0 || result != 0)
        return result;
    // Reached only on a tie in another column; names break it in ascending order whatever the
    // direction.
    return CompareNames(A, B, Keys);
}

} // namespace

namespace {

// The entries of the rows in the order.
std::vector<TEntry> SortedEntries(const std::vector<TListSortRow> &Rows, const TListOrder &Order)
{
    const qsizetype count = qsizetype(Rows.size());
    const int threads = ThreadsFor(count);
    TKeys keys;
    // Rounded up so that the parts cover every row: 40001 rows on two threads give parts of 20001
    // and 20000. TKeys::Of divides by the same size to find a row's part.
    keys.PartSize = std::max<qsizetype>(1, (count + threads - 1) / threads);
    // An empty list still gets one empty part.
    for (qsizetype first = 0; first < count || keys.Parts.empty(); first += keys.PartSize)
        keys.Parts.push_back({first, std::min(count, first + keys.PartSize), {}, {}});
    std::vector<TEntry> entries(Rows.size());
    const auto less = [&](const TEntry &A, const TEntry &B) { return CompareEntries(A, B, keys, Order) < 0; };
    // Sorting a part compares only its own rows, so it needs no keys from the others. The call
    // returns once all parts are done, and the merges below rely on that because they read keys
    // across parts.
    QtConcurrent::blockingMap(keys.Parts, [&](TKeyPart &Part) {
        MakeKeys(Rows, Order.Logical, Part, entries);
        std::sort(entries.begin() + Part.First, entries.begin() + Part.Last, less);
    });
    // The sorted parts are merged pairwise, the pairs side by side.
    for (qsizetype width = keys.PartSize; width < count; width *= 2) {
        std::vector<qsizetype> starts;
        // A last run without a partner is left for a later, wider pass. Four parts of 17500 rows
        // merge as two pairs, then once at width 35000.
        for (qsizetype first = 0; first + width < count; first += 2 * width)
            starts.push_back(first);
        QtConcurrent::blockingMap(starts, [&](qsizetype First) {
            std::inplace_merge(entries.begin() + First, entries.begin() + First + width,
                               entries.begin() + std::min(count, First + 2 * width), less);
        });
    }
    return entries;
}

} // namespace

std::vector<PFSItem> SortedListItems(const std::vector<TListSortRow> &Rows, const TListOrder &Order)
{
    std::vector<PFSItem> sorted;
    sorted.reserve(Rows.size());
    for (const TEntry &entry : SortedEntries(Rows, Order))
        sorted.push_back(Rows[entry.Row].Item);
    return sorted;
}

TSortedList SortedListWithRows(const std::vector<TListSortRow> &Rows, const TListOrder &Order)
{
    TSortedList sorted;
    sorted.Items.reserve(qsizetype(Rows.size()));
    sorted.NewRowOfOld.resize(Rows.size());
    for (const TEntry &entry : SortedEntries(Rows, Order)) {
        // The size before the append is the record's new row: if old row 1 sorts before old row 0,
        // the result is {1, 0}.
        sorted.NewRowOfOld[entry.Row] = int(sorted.Items.size());
        sorted.Items.push_back(Rows[entry.Row].Item);
    }
    return sorted;
}

// The worker's function owns the rows and its own copy of the order, so neither depends on the
// caller's variables while the sort runs.
TBackgroundListSort::TBackgroundListSort(std::vector<TListSortRow> Rows, const TListOrder &Order, TDone Done)
    : TWorkerResult([rows = std::move(Rows), Order] { return SortedListWithRows(rows, Order); }, std::move(Done))
    , FOrder(Order)
{
}

} // namespace panels
