#include "panels/clsCommonFrmLVModel.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/clsQMImageList.h"
#include "foundation/uScopeGuards.h"
#include "foundation/uSettings.h"
#include "foundation/uThumbRequestFormats.h"
#include "panels/FindFileWMatching.h"
#include "panels/frmLVAlterBase.h"
#include "panels/uFolderListing.h"
#include "panels/uAltViewFilling.h"
#include "panels/uListRenumbering.h"
#include "panels/uRecordDisposal.h"
#include "platform/FileNameCodec.h"
#include "platform/WorkerResult.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

namespace panels {

namespace {

// The up-folder icon is taken once; its picture at every call.
bool UpDirIconIndexTaken = false;

constexpr quint32 FilterAttributeMask = platform::FILE_ATTRIBUTE_READONLY | platform::FILE_ATTRIBUTE_HIDDEN |
                                        platform::FILE_ATTRIBUTE_SYSTEM | platform::FILE_ATTRIBUTE_ARCHIVE |
                                        platform::FILE_ATTRIBUTE_COMPRESSED;

bool IsAsciiDigit(QChar C)
{
    return quint32(C.unicode()) - quint32(u'0') <= 9u;
}

char32_t FoldedChar(QChar C)
{
    const char16_t c = C.unicode();
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? c + 0x20 : c;
    return QChar::toCaseFolded(char32_t(c));
}

// One byte below 255, else 255 and four bytes, most significant first:
// a longer count is always the greater key.
void AppendOrderedLength(QByteArray &Key, qsizetype Length)
{
    if (Length < 0xFF) {
        Key.append(char(Length));
        return;
    }
    Key.append(char(0xFF));
    for (int shift = 24; shift >= 0; shift -= 8)
        Key.append(char((quint32(Length) >> shift) & 0xFF));
}

bool InRange(quint64 Value, quint64 From, quint64 To)
{
    return From <= Value && Value <= To;
}

QString FileNameOf(const TFSItem &Item)
{
    return platform::FileNameToText(Item.FileData.cFileName);
}

} // namespace

namespace {

void AppendLogicalSortKey(QByteArray &Key, QStringView Name)
{
    const QChar *name = Name.constData();
    const qsizetype size = Name.size();
    qsizetype i = 0;
    while (i < size) {
        if (!IsAsciiDigit(name[i])) {
            AppendOrderedCode(Key, FoldedChar(name[i]));
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < size && IsAsciiDigit(name[end]))
            ++end;
        while (i < end - 1 && name[i] == u'0')
            ++i;
        // A number sorts against a character where its first digit would,
        // against another number by its count of digits, then its digits.
        Key.append('0');
        AppendOrderedLength(Key, end - i);
        for (; i < end; ++i)
            Key.append(char(name[i].unicode()));
    }
}

} // namespace

QByteArray logicalSortKey(const QString &Name)
{
    QByteArray key;
    AppendLogicalSortKey(key, Name);
    return key;
}

int compareLogical(const QString &A, const QString &B)
{
    return qBound(-1, logicalSortKey(A).compare(logicalSortKey(B)), 1);
}

// Sorting

struct TCommonFrmLVModel::TSortPlan {
    int Column = 0;
    bool Ascending = true;
    bool ColumnsAreShell = false;
    bool ColumnIsDate = false;
    bool ColumnIsSize = false;
    bool CheckAttributes = false;
    bool FoldersByName = false;
    bool Logical = true;
};

// Where a name's key lies: in which block of keys' bytes (0 the sort's own,
// else that of a part of a sort in parts), and where in it.
struct TCommonFrmLVModel::TKeySpan {
    quint32 Begin = 0;
    quint32 Size : 24 = 0;
    quint32 Block : 8 = 0;
};

// The keys one thread writes, one after another, and the collator it makes
// those in the user's locale order with.
struct TCommonFrmLVModel::TKeyBlock {
    QByteArray Bytes;
    const TCollationKeys *Collation = nullptr;
    quint8 Number = 0;
};

// What a sort knows of one item beside its entry and its column text.
struct TCommonFrmLVModel::TSortKey {
    // The key of its name, which breaks ties of other columns: made at the
    // name's first comparison, or for all items before a sort in parts.
    // Not made yet while its block is NoBlock.
    static constexpr quint32 NoBlock = 0xFF;
    TKeySpan Name{0, 0, NoBlock};
    bool NameReady() const { return Name.Block != NoBlock; }
};

// Every item's keys, in the order of the list before the sort: the column
// texts' keys (for a folder among folders its display name's) apart from
// the rest, small, so a comparison of two texts reads no more than their
// places and the bytes. The blocks of a sort in parts stay where their
// threads wrote them, so their bytes are never copied into one.
// Names' keys are kept only for a column other than the name's, whose
// ties they break.
struct TCommonFrmLVModel::TSortKeys {
    // The items sorted, unchanged while the sort runs.
    const PFSItem *Items;
    std::vector<TSortKey> Names;
    std::vector<TKeySpan> TextSpans;
    TKeyBlock Block;
    std::vector<const TKeyBlock *> PartBlocks;

    TSortKeys(const PFSItem *Items, qsizetype Count, const TCollationKeys &Collation, bool NamesBreakTies)
        : Items(Items)
        , Names(NamesBreakTies ? size_t(Count) : 0)
        , TextSpans(size_t(Count))
    {
        Block.Collation = &Collation;
    }
    const char *BytesOf(TKeySpan Span) const
    {
        const TKeyBlock &block = Span.Block == 0 ? Block : *PartBlocks[Span.Block - 1];
        return block.Bytes.constData() + Span.Begin;
    }
};

// One item's place in a sort: small, so the sort moves little, and holding
// what most comparisons need, so they never reach the item or its names.
struct TCommonFrmLVModel::TSortEntry {
    // The date, or the size in unsigned order, of the column; for a name
    // the first eight bytes of its key, which decide most comparisons.
    quint64 Number = 0;
    // Its place in the list before the sort.
    quint32 Key = 0;
    // The rank that decides before the column does: ".." first, then
    // virtual items (where the place checks attributes), folders, files.
    quint8 Group = 0;
    // A folder among folders sorts by its display name, whatever the column.
    bool ByFolderName = false;
};

namespace {

QCollator CaseSensitiveCollator()
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
}

} // namespace

TCommonFrmLVModel::TCommonFrmLVModel()
    : FCollator(CaseSensitiveCollator())
    , FCollationKeys(FCollator)
{
    Filter = QStringLiteral("*.*");
    FDraggingOverListDropEffect = -1;
}

TCommonFrmLVModel::~TCommonFrmLVModel()
{
    ClearFSItems();
}

TCommonFrmLVModel::TSortPlan TCommonFrmLVModel::MakeSortPlan()
{
    TSortPlan plan;
    plan.Column = FSortColumnIndex;
    plan.Ascending = FSortOrderAsc;
    plan.ColumnsAreShell = ColumnsAreShell();
    plan.ColumnIsDate = !plan.ColumnsAreShell && ColumnIsDate(plan.Column);
    plan.ColumnIsSize = !plan.ColumnsAreShell && !plan.ColumnIsDate && ColumnIsSize(plan.Column);
    plan.CheckAttributes = !PathIsVirtualFolder;
    const bool inDrivesFolder =
        FullPIDL && foundation::DrivesPIDL && platform::ILIsEqual(FullPIDL.get(), foundation::DrivesPIDL);
    plan.FoldersByName = !FbSortFolders && !inDrivesFolder;
    plan.Logical = FSortWithLogicalOrder;
    return plan;
}

std::optional<TListOrder> TCommonFrmLVModel::WorkerListOrder()
{
    const TSortPlan plan = MakeSortPlan();
    if (plan.ColumnsAreShell || (plan.Column != 0 && !plan.ColumnIsDate && !plan.ColumnIsSize))
        return std::nullopt;
    TListOrder order;
    order.Column = plan.Column;
    order.Ascending = plan.Ascending;
    order.ByNumber = plan.ColumnIsDate || plan.ColumnIsSize;
    order.FoldersByName = plan.FoldersByName;
    order.CheckAttributes = plan.CheckAttributes;
    order.Logical = plan.Logical;
    return order;
}

TListSortRow TCommonFrmLVModel::ListSortRow(PFSItem Item, const TListOrder &Order)
{
    quint64 number = 0;
    if (Order.ByNumber && ColumnIsDate(Order.Column))
        GetItemColumnDate(Item, Order.Column, number);
    else if (Order.ByNumber)
        number = SizeSortNumber(GetItemColumnSize(Item, Order.Column));
    return ListSortRowOf(Item, Order, number);
}

void TCommonFrmLVModel::AddSortKey(PFSItem Item, quint32 Index, const TSortPlan &Plan, TSortEntry &Entry,
                                   TSortKeys &Keys, TKeyBlock &Block)
{
    Entry.Key = Index;
    if (!Item->IsUpDir) {
        const bool real = !Plan.CheckAttributes || Item->FileData.dwFileAttributes != 0;
        Entry.Group = quint8(1 + (real ? 2 : 0) + (Item->IsFolder ? 0 : 1));
    }
    Entry.ByFolderName = Plan.FoldersByName && Item->IsFolder;
    TKeySpan &text = Keys.TextSpans[Index];
    if (Entry.ByFolderName) {
        text = AppendNameKey(Item->DisplayName, Plan, Block);
        Entry.Number = KeyPrefix(text, Block.Bytes);
    } else if (Plan.ColumnIsDate) {
        GetItemColumnDate(Item, Plan.Column, Entry.Number);
    } else if (Plan.ColumnIsSize) {
        // Flipping the sign bit keeps the order of signed sizes unsigned.
        Entry.Number = quint64(GetItemColumnSize(Item, Plan.Column)) ^ (quint64(1) << 63);
    } else if (!Plan.ColumnsAreShell) {
        QString columnText;
        GetItemColumnText(Item, Plan.Column, columnText);
        text = AppendNameKey(columnText, Plan, Block);
        Entry.Number = KeyPrefix(text, Block.Bytes);
    }
}

TCommonFrmLVModel::TKeySpan TCommonFrmLVModel::AppendNameKey(const QString &Text, const TSortPlan &Plan,
                                                             TKeyBlock &Block)
{
    TKeySpan span;
    span.Begin = quint32(Block.Bytes.size());
    span.Block = Block.Number;
    if (Plan.Logical)
        AppendLogicalSortKey(Block.Bytes, Text);
    else
        Block.Collation->Append(Block.Bytes, Text);
    // A key longer than a size can say compares by the part it can.
    span.Size = std::min<quint32>(quint32(Block.Bytes.size()) - span.Begin, 0xFFFFFF);
    return span;
}

void TCommonFrmLVModel::PrepareNameKey(TSortKeys &Keys, quint32 Index, const TSortPlan &Plan, TKeyBlock &Block)
{
    QString name;
    GetItemColumnText(Keys.Items[Index], 0, name);
    Keys.Names[Index].Name = AppendNameKey(name, Plan, Block);
}

// Big-endian, padded with zero bytes: two prefixes that differ order their
// keys the same way; equal ones leave it to the whole keys.
quint64 TCommonFrmLVModel::KeyPrefix(TKeySpan Span, const QByteArray &Bytes)
{
    quint64 prefix = 0;
    const char *key = Bytes.constData() + Span.Begin;
    for (quint32 i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < Span.Size ? quint8(key[i]) : 0u);
    return prefix;
}

int TCommonFrmLVModel::CompareSpans(TKeySpan A, TKeySpan B, const TSortKeys &Keys)
{
    const int result = QByteArrayView(Keys.BytesOf(A), A.Size).compare(QByteArrayView(Keys.BytesOf(B), B.Size));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int TCommonFrmLVModel::CompareKeyNames(quint32 A, quint32 B, const TSortPlan &Plan, TSortKeys &Keys)
{
    for (const quint32 index : {A, B})
        if (!Keys.Names[index].NameReady())
            PrepareNameKey(Keys, index, Plan, Keys.Block);
    return CompareSpans(Keys.Names[A].Name, Keys.Names[B].Name, Keys);
}

int TCommonFrmLVModel::CompareEntryTexts(const TSortEntry &Entry1, const TSortEntry &Entry2,
                                         const TSortKeys &Keys)
{
    if (Entry1.Number != Entry2.Number)
        return Entry1.Number < Entry2.Number ? -1 : 1;
    return CompareSpans(Keys.TextSpans[Entry1.Key], Keys.TextSpans[Entry2.Key], Keys);
}

int TCommonFrmLVModel::CompareEntries(const TSortEntry &Entry1, const TSortEntry &Entry2,
                                      TSortKeys &Keys, const TSortPlan &Plan)
{
    if (Entry1.Group != Entry2.Group)
        return Entry1.Group < Entry2.Group ? -1 : 1;
    if (Entry1.ByFolderName && Entry2.ByFolderName)
        return CompareEntryTexts(Entry1, Entry2, Keys);

    int result;
    if (Plan.ColumnsAreShell)
        result = ComparePIDLs(Plan.Column, Keys.Items[Entry1.Key]->ID(), Keys.Items[Entry2.Key]->ID());
    else if (Plan.ColumnIsDate || Plan.ColumnIsSize)
        result = Entry1.Number < Entry2.Number ? -1 : (Entry1.Number > Entry2.Number ? 1 : 0);
    else
        result = CompareEntryTexts(Entry1, Entry2, Keys);
    if (!Plan.Ascending)
        result = -result;
    if (Plan.Column == 0 || result != 0)
        return result;
    return CompareKeyNames(Entry1.Key, Entry2.Key, Plan, Keys);
}

int TCommonFrmLVModel::CompareItems(PFSItem Item1, PFSItem Item2)
{
    if (!Item1 || !Item2 || Item1 == Item2)
        return 0;
    if (FSortColumnIndex != 0 && (Item1->Empty || Item2->Empty))
        InitFSItems(0, Count() - 1);
    const TSortPlan plan = MakeSortPlan();
    std::vector<TSortEntry> entries(2);
    const PFSItem items[] = {Item1, Item2};
    TSortKeys keys(items, 2, FCollationKeys, true);
    AddSortKey(Item1, 0, plan, entries[0], keys, keys.Block);
    AddSortKey(Item2, 1, plan, entries[1], keys, keys.Block);
    return CompareEntries(entries[0], entries[1], keys, plan);
}

// Hoare partitioning around the middle entry. The scans also stop at the
// range ends, so a source whose own comparison is not a strict order
// cannot walk out of the list.
void TCommonFrmLVModel::QuickSort(std::vector<TSortEntry> &Entries, TSortKeys &Keys,
                                  const TSortPlan &Plan, int L, int R)
{
    while (L < R) {
        int i = L;
        int j = R;
        const TSortEntry pivot = Entries[(L + R) / 2];
        do {
            while (i < R && Entries[i].Key != pivot.Key && CompareEntries(Entries[i], pivot, Keys, Plan) < 0)
                ++i;
            while (j > L && Entries[j].Key != pivot.Key && CompareEntries(Entries[j], pivot, Keys, Plan) > 0)
                --j;
            if (i <= j) {
                std::swap(Entries[i], Entries[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        // The smaller part recursively, the larger one in this loop, so
        // the depth stays logarithmic.
        if (j - L < R - i) {
            if (L < j)
                QuickSort(Entries, Keys, Plan, L, j);
            L = i;
        } else {
            if (i < R)
                QuickSort(Entries, Keys, Plan, i, R);
            R = j;
        }
    }
}

namespace {

// Below this many items one thread sorts: starting others would cost more
// than it saves.
constexpr qsizetype ItemsPerSortingThread = 16384;
constexpr int MaxSortingThreads = 4;

int SortingThreadsFor(qsizetype Items)
{
    const qsizetype wanted = Items / ItemsPerSortingThread;
    return int(std::clamp<qsizetype>(wanted, 1, std::min(MaxSortingThreads, QThread::idealThreadCount())));
}

} // namespace

// Details are loaded once for the whole list and every item is read once;
// then the comparisons only look at the entries and the names' keys.
void TCommonFrmLVModel::SortItems()
{
    if (!FItems.isEmpty()) {
        if (FSortColumnIndex != 0)
            InitFSItems(0, Count() - 1);
        const TSortPlan plan = MakeSortPlan();
        std::vector<TSortEntry> entries(size_t(FItems.size()));
        {
            TSortKeys keys(FItems.constData(), FItems.size(), FCollationKeys, plan.Column != 0);
            // A shell folder's own comparison may not be called from several
            // threads; numbers sort fast enough on one, which also makes name
            // keys only for the rare ties.
            const bool byNumbers = plan.ColumnIsDate || plan.ColumnIsSize;
            const int threads = plan.ColumnsAreShell || byNumbers ? 1 : SortingThreadsFor(FItems.size());
            if (threads == 1) {
                // About two dozen bytes for a usual name, its digits in one byte each.
                keys.Block.Bytes.reserve(FItems.size() * 24);
                for (qsizetype i = 0; i < FItems.size(); ++i)
                    AddSortKey(FItems[i], quint32(i), plan, entries[size_t(i)], keys, keys.Block);
                QuickSort(entries, keys, plan, 0, int(entries.size()) - 1);
            } else {
                SortInParts(plan, threads, entries, keys);
            }
        }
        // The keys are gone; each entry's number, no longer needed, carries
        // its item while the list is put in order.
        for (TSortEntry &entry : entries)
            entry.Number = quintptr(FItems[entry.Key]);
        for (qsizetype i = 0; i < FItems.size(); ++i)
            FItems[i] = reinterpret_cast<PFSItem>(quintptr(entries[size_t(i)].Number));
    }
    if (FAlternativeView)
        RefreshAlternativeView();
}

// Several threads each make the keys of one contiguous part of the list in
// a block of their own, names that only break ties included, so no
// comparison has to make one; the blocks are joined, each part is sorted on
// its thread, and the sorted parts are merged pairwise.
void TCommonFrmLVModel::SortInParts(const TSortPlan &Plan, int Parts, std::vector<TSortEntry> &Entries,
                                    TSortKeys &Keys)
{
    struct TPart {
        qsizetype First = 0;
        qsizetype Last = 0;
        TKeyBlock Block;
        std::unique_ptr<TCollationKeys> Collation;
    };
    const qsizetype count = FItems.size();
    std::vector<TPart> parts(static_cast<size_t>(Parts));
    for (int p = 0; p < Parts; ++p) {
        TPart &part = parts[size_t(p)];
        part.First = count * p / Parts;
        part.Last = count * (p + 1) / Parts;
        part.Collation = std::make_unique<TCollationKeys>(FCollationKeys);
        part.Block.Collation = part.Collation.get();
        part.Block.Number = quint8(p + 1);
        Keys.PartBlocks.push_back(&part.Block);
    }
    QtConcurrent::blockingMap(parts, [&](TPart &Part) {
        Part.Block.Bytes.reserve((Part.Last - Part.First) * 48);
        for (qsizetype i = Part.First; i < Part.Last; ++i)
            AddSortKey(FItems[i], quint32(i), Plan, Entries[size_t(i)], Keys, Part.Block);
        // A folder among folders never falls back to its name.
        if (Plan.Column != 0)
            for (qsizetype i = Part.First; i < Part.Last; ++i)
                if (!Entries[size_t(i)].ByFolderName)
                    PrepareNameKey(Keys, quint32(i), Plan, Part.Block);
    });

    std::vector<qsizetype> bounds{0};
    for (const TPart &part : parts)
        bounds.push_back(part.Last);
    QtConcurrent::blockingMap(parts, [&](TPart &Part) {
        QuickSort(Entries, Keys, Plan, int(Part.First), int(Part.Last) - 1);
    });
    MergeSortedParts(Entries, bounds, [&](const TSortEntry &A, const TSortEntry &B) {
        return CompareEntries(A, B, Keys, Plan) < 0;
    });
    Keys.PartBlocks.clear();
}

template <typename TLess>
void TCommonFrmLVModel::MergeSortedParts(std::vector<TSortEntry> &Entries, std::vector<qsizetype> Bounds,
                                         TLess Less)
{
    std::vector<TSortEntry> merged(Entries.size());
    while (Bounds.size() > 2) {
        struct TMerge {
            qsizetype First, Middle, Last;
        };
        std::vector<TMerge> merges;
        std::vector<qsizetype> next{0};
        for (size_t b = 0; b + 1 < Bounds.size(); b += 2) {
            const qsizetype last = b + 2 < Bounds.size() ? Bounds[b + 2] : Bounds[b + 1];
            merges.push_back({Bounds[b], Bounds[b + 1], last});
            next.push_back(last);
        }
        QtConcurrent::blockingMap(merges, [&](const TMerge &Merge) {
            std::merge(Entries.begin() + Merge.First, Entries.begin() + Merge.Middle, Entries.begin() + Merge.Middle,
                       Entries.begin() + Merge.Last, merged.begin() + Merge.First, Less);
        });
        Entries.swap(merged);
        Bounds = std::move(next);
    }
}

void TCommonFrmLVModel::SetSortOrderAsc(bool Value)
{
    FSortOrderAsc = Value;
}

void TCommonFrmLVModel::SetbSortFolders(bool Value)
{
    FbSortFolders = Value;
}

void TCommonFrmLVModel::SetSortColumnIndex(int Value)
{
    FSortColumnIndex = Value;
}

void TCommonFrmLVModel::SetHeaderIcon(int ColumnIndex, bool bSortOrderAsc)
{
    if (LVSync)
        LVSync->SetSortingHeaderIcon(ColumnIndex, bSortOrderAsc ? FImageSortAscIdx : FImageSortDescIdx);
}

// Filtering

bool TCommonFrmLVModel::ItemMatchesFilter(const platform::FindData &FindData, const TFilterAttributes &Filter)
{
    const quint32 attributes = FindData.dwFileAttributes;
    const bool passesAsFolder =
        !Filter.bFilterOnFNIncFolder && ((attributes & platform::FILE_ATTRIBUTE_DIRECTORY) || attributes == 0);
    // The name filter last applied, for the panel to show.
    if (!passesAsFolder && Filter.bFilterOnFN && this->Filter.compare(Filter.CurFilterFN, Qt::CaseInsensitive) != 0)
        this->Filter = Filter.CurFilterFN;
    return FindDataMatchesFilter(FindData, Filter);
}

bool FindDataMatchesFilter(const platform::FindData &FindData, const TFilterAttributes &Filter)
{
    const quint32 attributes = FindData.dwFileAttributes;
    if (!Filter.bFilterOnFNIncFolder && ((attributes & platform::FILE_ATTRIBUTE_DIRECTORY) || attributes == 0))
        return true;
    if (Filter.bFilterOnFN && !NameMatchesMaskList(FindData.cFileName, Filter.CurFilterFN))
        return false;
    if (Filter.bFilterOnModDate &&
        !InRange(FindData.ftLastWriteTime, Filter.CurFilterModDateFrom, Filter.CurFilterModDateTo))
        return false;
    if (Filter.bFilterOnCreatDate &&
        !InRange(FindData.ftCreationTime, Filter.CurFilterCreatDateFrom, Filter.CurFilterCreatDateTo))
        return false;
    if (Filter.bFilterOnLastAccDate &&
        !InRange(FindData.ftLastAccessTime, Filter.CurFilterLastAccDateFrom, Filter.CurFilterLastAccDateTo))
        return false;
    if (Filter.bFilterOnAttr) {
        const quint32 required = quint32(Filter.CurFilterAttributes) & FilterAttributeMask;
        if ((attributes & required) != required)
            return false;
    }
    return true;
}

// Items and the alternative view

bool TCommonFrmLVModel::ShowsAlternativeView() const
{
    return FAlternativeView && FAlternativeView->CurrentSource == this;
}

void TCommonFrmLVModel::SetAlternativeView(TfrmLVAlterBase *Value)
{
    FAltViewFilling.reset();
    FAlternativeView = Value;
}

void TCommonFrmLVModel::ClearFSItems()
{
    FAltViewFilling.reset();
    if (ShowsAlternativeView())
        FAlternativeView->Clear();
    // A highlighted drop target must not outlive its record.
    BoldedListItem = nullptr;
    FDropEffects.Clear();
    FRenumbering.reset();
    DisposeOfRecords(std::exchange(FItems, {}), TakeItemArena());
}

std::unique_ptr<TFSItemArena> TCommonFrmLVModel::TakeItemArena()
{
    return nullptr;
}

void TCommonFrmLVModel::RefreshAlternativeView()
{
    if (!FAlternativeView)
        return;
    // The focus set while the view filled may have been past its items.
    FAltViewFilling.reset();
    FAltViewFilling = std::make_unique<TAltViewFilling>(*FAlternativeView, this, FItems, [this] {
        FAltViewFilling.release()->deleteLater();
        if (ShowsAlternativeView() && FocusedIndex >= 0)
            FAlternativeView->SetFocusedItem(quint32(FocusedIndex));
    });
}

void TCommonFrmLVModel::InvalidateNodeIcon(PFSItem FSItem)
{
    if (FSItem && LVSync)
        LVSync->RepaintItem(RowOf(*FSItem));
}

int TCommonFrmLVModel::RowOf(const TFSItem &Item) const
{
    return FRenumbering ? FRenumbering->RowOf(Item) : Item.IndexInList;
}

std::pair<int, int> TCommonFrmLVModel::RowsOfFormerRow(int Row) const
{
    return {Row, FRenumbering ? FRenumbering->NewRowOf(Row) : -1};
}

void TCommonFrmLVModel::TakeReorderedList(QList<PFSItem> &Sorted, std::vector<int> NewRowOfOld,
                                          std::function<void()> Numbered)
{
    FRenumbering.reset();
    FItems.swap(Sorted);
    FSelectionTally.Reordered(FItems);
    FRenumbering = std::make_unique<TListRenumbering>(FItems, std::move(NewRowOfOld), [this, Numbered] {
        FRenumbering.release()->deleteLater();
        if (Numbered)
            Numbered();
    });
}

void TCommonFrmLVModel::ItemThumbGenerated(PFSItem Item)
{
    InvalidateNodeIcon(Item);
    if (Item && ShowsAlternativeView())
        FAlternativeView->ThumbGenerated(*Item);
}

void TCommonFrmLVModel::ItemIconGenerated(PFSItem Item)
{
    InvalidateNodeIcon(Item);
    if (Item && ShowsAlternativeView())
        FAlternativeView->IconGenerated(*Item);
}

void TCommonFrmLVModel::InitFS(ILVSyncsHost *LVSyncsManager, QObject *ThreadCallbackDestinator)
{
    FCanCalcDirSize = true;
    LVSync = LVSyncsManager;
    FThreadCallbackDestinator = ThreadCallbackDestinator;
    FilterAttrs.bFilterOnFN = false;
    FilterAttrs.bFilterOnModDate = false;
    FilterAttrs.bFilterOnCreatDate = false;
    FilterAttrs.bFilterOnLastAccDate = false;
    FilterAttrs.bFilterOnAttr = false;
    SetSortOrderAsc(true);
    FSortWithLogicalOrder = true;
    PathIsVirtualFolder = true;
    FIsWindowsFS = true;
    BoldedListItem = nullptr;
}

void TCommonFrmLVModel::CloseFS()
{
}

PFSItem TCommonFrmLVModel::GetFSItemFocused()
{
    const int focused = LVSync ? LVSync->FocusedItemIndex() : -1;
    return focused == -1 ? nullptr : GetFSItem(focused);
}

PFSItem TCommonFrmLVModel::GetFSItem(int ItemIdx)
{
    return ItemIdx >= 0 && ItemIdx < Count() ? FItems[ItemIdx] : nullptr;
}

PFSItem TCommonFrmLVModel::GetFSItem(PCItemIDList PIDL)
{
    for (PFSItem item : std::as_const(FItems))
        if (item->FullID.Equals(PIDL))
            return item;
    return nullptr;
}

// Display

// Only the ".." entry goes without a file colour: index 0 is a real file in
// a list without one (the desktop, a root folder, search results).
TColor TCommonFrmLVModel::GetItemTextColor(quint32 ItemIndex)
{
    const PFSItem item = GetFSItem(int(qMin<quint32>(ItemIndex, quint32(INT_MAX))));
    if (!item || item->IsUpDir)
        return foundation::clNone;
    if (item->TextColor == foundation::clNone && foundation::CustomizeColors) {
        const QString name = FileNameOf(*item);
        for (const foundation::TFileColor &fileColor : std::as_const(foundation::FileColors)) {
            const QStringList masks = foundation::FromDelimitedText(fileColor.FileExtension, QLatin1Char(';'));
            const bool matches = std::any_of(masks.begin(), masks.end(), [&name](const QString &mask) {
                const QString trimmed = mask.trimmed();
                return !trimmed.isEmpty() && PathMatchSpec(name, trimmed);
            });
            if (matches) {
                item->TextColor = TColor(fileColor.FileColor);
                break;
            }
        }
    }
    return item->TextColor;
}

void TCommonFrmLVModel::ListviewGetImageIndex(quint32 Index, int Column, bool Overlay, bool &vGhosted,
                                              int &vImageIndex)
{
    const PFSItem item = GetFSItem(int(qMin<quint32>(Index, quint32(INT_MAX))));
    if (Column != 0 || !item)
        return;
    if (item->ImageIndex == -1)
        CreateRightIcone(int(Index));
    vImageIndex = Overlay ? item->OverlayIndex : item->ImageIndex;
    vGhosted = item->IsGhosted;
}

void TCommonFrmLVModel::CreateRightIcone(int)
{
}

void TCommonFrmLVModel::SetUpDirIcons(const QString &UpIcon16, const QString &UpIcon256)
{
    if (!UpDirIconIndexTaken) {
        const QFileInfo icon16(UpIcon16);
        if (!UpIcon16.isEmpty() && icon16.isFile() && icon16.size() > 0) {
            UpDirIconIndex = foundation::SystemImageIndexOfIconName(icon16.absoluteFilePath());
            UpDirIconIndexTaken = true;
        } else {
            UpDirIconIndex = -1;
        }
    }
    if (UpIcon256.isEmpty() || !QFileInfo(UpIcon256).isFile())
        return;
    if (!UpDirThumbRequest)
        UpDirThumbRequest = std::make_unique<foundation::TThumbRequestFormats>();
    UpDirThumbRequest->Bitmap = QImage();
    UpDirThumbRequest->AllowIcon = true;
    UpDirThumbRequest->Width = foundation::ThumbnailSize;
    UpDirThumbRequest->Height = foundation::ThumbnailSize;
    foundation::GetShellThumbnail(QFileInfo(UpIcon256).absoluteFilePath(), *UpDirThumbRequest);
}

void TCommonFrmLVModel::SetUpDirPictures(const QImage &Icon, const QImage &Thumbnail)
{
    if (!Icon.isNull() && !UpDirIconIndexTaken) {
        UpDirIconIndex = foundation::SystemImageIndexOfPicture(QStringLiteral("quillenmark-up-folder"), Icon);
        UpDirIconIndexTaken = true;
    }
    if (Thumbnail.isNull())
        return;
    if (!UpDirThumbRequest)
        UpDirThumbRequest = std::make_unique<foundation::TThumbRequestFormats>();
    UpDirThumbRequest->AllowIcon = true;
    UpDirThumbRequest->Width = foundation::ThumbnailSize;
    UpDirThumbRequest->Height = foundation::ThumbnailSize;
    UpDirThumbRequest->Bitmap = Thumbnail.scaled(foundation::ThumbnailSize, foundation::ThumbnailSize,
                                                 Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QStringList TCommonFrmLVModel::ConsistencyProblems()
{
    QStringList problems;
    qint64 folders = 0, files = 0, size = 0;
    for (int i = 0; i < Count(); ++i) {
        const PFSItem item = FItems[i];
        if (item->IndexInList != i)
            problems << QStringLiteral("item %1 (%2) says it is at %3")
                            .arg(i)
                            .arg(item->DisplayName)
                            .arg(item->IndexInList);
        if (item->IsUpDir && i != 0)
            problems << QStringLiteral("\"..\" is at %1, not first").arg(i);
        if (i > 0 && !FItems[i - 1]->IsUpDir && CompareItems(FItems[i - 1], item) > 0)
            problems << QStringLiteral("%1 (%2) sorts after %3 (%4)")
                            .arg(i - 1)
                            .arg(FItems[i - 1]->DisplayName)
                            .arg(i)
                            .arg(item->DisplayName);
        if (item->IsUpDir)
            continue;
        ++(item->IsFolder ? folders : files);
        size += foundation::FindDataFileSize(item->FileData, true);
    }
    if (LVSync && LVSync->ItemsCount() != quint32(Count()))
        problems << QStringLiteral("the host shows %1 items of %2").arg(LVSync->ItemsCount()).arg(Count());
    if (const TSelectionStats kept = FSelectionTally.Of(FItems); !(kept == TSelectionTally::Recount(FItems)))
        problems << QStringLiteral("the selection statistics kept differ from a recount");
    if (NbrOfFolders != folders || NbrOfFiles != files || TotFileSize != size)
        problems << QStringLiteral("counters say %1 folders, %2 files, %3 bytes; a recount %4, %5, %6")
                        .arg(NbrOfFolders)
                        .arg(NbrOfFiles)
                        .arg(TotFileSize)
                        .arg(folders)
                        .arg(files)
                        .arg(size);
    return problems;
}

// Selection

void TCommonFrmLVModel::SelectAll(bool WithFolders)
{
    for (PFSItem item : std::as_const(FItems))
        if (item->IsFileSystem || PathIsVirtualFolder)
            MarkSelected(item, WithFolders || !item->IsFolder);
    if (!FItems.isEmpty() && FItems[0]->IsUpDir)
        MarkSelected(FItems[0], false);
}

void TCommonFrmLVModel::InvertSelection()
{
    for (PFSItem item : std::as_const(FItems))
        MarkSelected(item, !item->Selected);
    if (!FItems.isEmpty() && FItems[0]->IsUpDir)
        MarkSelected(FItems[0], false);
}

void TCommonFrmLVModel::DeselectAll()
{
    for (PFSItem item : std::as_const(FItems))
        MarkSelected(item, false);
}

void TCommonFrmLVModel::SelectByFilter()
{
    for (PFSItem item : std::as_const(FItems))
        if (!item->IsUpDir && !item->IsFolder && item->FileData.dwFileAttributes != 0 &&
            ItemMatchesFilter(item->FileData, SelectionAttrs))
            MarkSelected(item, true);
}

void TCommonFrmLVModel::DeselectByFilter()
{
    for (PFSItem item : std::as_const(FItems))
        if (!item->IsUpDir && !item->IsFolder && ItemMatchesFilter(item->FileData, SelectionAttrs))
            MarkSelected(item, false);
}

void TCommonFrmLVModel::ReturnSelectionStats(qint64 &NbShellItems, qint64 &NbFiles, qint64 &NbFolders,
                                             qint64 &NbVirtuals, qint64 &SizeFiles, qint64 &SizeFolders)
{
    const TSelectionStats &stats = FSelectionTally.Of(FItems);
    NbShellItems = stats.Items;
    NbFiles = stats.Files;
    NbFolders = stats.Folders;
    NbVirtuals = stats.Virtuals;
    SizeFiles = stats.SizeFiles;
    SizeFolders = stats.SizeFolders;
    NbrOfSelectedItems = NbShellItems;
}

void TCommonFrmLVModel::SetItemSelected(int ItemIdx, bool Value)
{
    if (const PFSItem item = GetFSItem(ItemIdx))
        MarkSelected(item, Value);
}

void TCommonFrmLVModel::MarkSelected(PFSItem Item, bool Value)
{
    FSelectionTally.Of(FItems);
    FSelectionTally.Select(*Item, Value);
    if (ShowsAlternativeView())
        FAlternativeView->SetSelectedItem(quint32(RowOf(*Item)), Value);
}

void TCommonFrmLVModel::SetItemSize(PFSItem Item, qint64 Size)
{
    FSelectionTally.Of(FItems);
    FSelectionTally.SetSize(*Item, Size);
}

// Focus

bool TCommonFrmLVModel::SetFocusedItem(int Ind, bool ScrollToIt)
{
    if (FItems.isEmpty() || !LVSync || Ind < 0 || Ind >= Count() || qint64(Ind) > qint64(LVSync->ItemsCount()) - 1)
        return false;
    if (Ind != 0 && FItems[0]->IsUpDir)
        FItems[0]->Focused = false;
    if (FocusedIndex >= 0 && FocusedIndex < Count())
        FItems[FocusedIndex]->Focused = false;
    FItems[Ind]->Focused = true;
    FocusedIndex = Ind;
    LVSync->SetFocusedItemIndex(Ind);
    if (ScrollToIt && LVSync->FocusedItemIndex() >= 0)
        LVSync->MakeVisible(LVSync->FocusedItemIndex(), false);
    if (ShowsAlternativeView())
        FAlternativeView->SetFocusedItem(quint32(Ind));
    return true;
}

bool TCommonFrmLVModel::FocusFirstMatch(const std::function<bool(const TFSItem &)> &Matches)
{
    if (!FItems.isEmpty())
        SetFocusedItem(0, true);
    for (int i = 0; i < FItems.size(); ++i)
        if (!FItems[i]->IsUpDir && Matches(*FItems[i]))
            return SetFocusedItem(i, true);
    return false;
}

bool TCommonFrmLVModel::SetFocusedByPidl(PCItemIDList PIDL)
{
    // A whole comparison decodes both lists, which over a folder of a
    // million items holds the window for seconds: a file system item is
    // compared whole only when it has the file name the place ends in.
    const QString place = foundation::PIDLToParsingName(PIDL);
    const QByteArray name =
        foundation::IsAbsolutePath(place) ? platform::TextToFileName(QFileInfo(place).fileName()) : QByteArray();
    return FocusFirstMatch([PIDL, &name](const TFSItem &Item) {
        if (!name.isEmpty() && Item.IsFileSystem && !Item.FileData.cFileName.isEmpty() &&
            Item.FileData.cFileName != name)
            return false;
        return Item.FullID.Equals(PIDL);
    });
}

bool TCommonFrmLVModel::SetFocusedByFileName(const QString &FileName)
{
    return FocusFirstMatch([&](const TFSItem &Item) { return FCollator.compare(FileNameOf(Item), FileName) == 0; });
}

bool TCommonFrmLVModel::SetFocusedByCaption(const QString &Caption)
{
    return FocusFirstMatch([&](const TFSItem &Item) { return FCollator.compare(Item.DisplayName, Caption) == 0; });
}

bool TCommonFrmLVModel::SetFocusedByFullPath(const QString &FullPath)
{
    return FocusFirstMatch([&](const TFSItem &Item) { return FCollator.compare(Item.FullPath(), FullPath) == 0; });
}

int TCommonFrmLVModel::FindLVIndexByCaption(const QString &wCaption)
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FCollator.compare(FItems[i]->DisplayName, wCaption) == 0)
            return i;
    return LVSync ? LVSync->FocusedItemIndex() : -1;
}

int TCommonFrmLVModel::FindLVIndexByFileName(const QString &wFilename)
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FCollator.compare(FileNameOf(*FItems[i]), wFilename) == 0)
            return i;
    return LVSync ? LVSync->FocusedItemIndex() : -1;
}

// Drop-target feedback

void TCommonFrmLVModel::ClearDropHighlight()
{
    if (!BoldedListItem)
        return;
    PFSItem item = BoldedListItem;
    item->Bolded = false;
    FBoldedDropEffect = -1;
    FBoldedShiftState = {};
    BoldedListItem = nullptr;
    InvalidateNodeIcon(item);
}

void TCommonFrmLVModel::DoDragOver(const QMimeData *DDTarget, TShiftState ShiftState, const QPoint &Point,
                                   quint32 &Effect)
{
    const int index = LVSync ? LVSync->GetItemAt(Point.x(), Point.y()) : -1;
    const PFSItem item = GetFSItem(index);
    if (!item) {
        if (BoldedListItem || FDraggingOverListDropEffect == -1 || FDraggingOverListShiftState != ShiftState) {
            ClearDropHighlight();
            GetDropEffectOnPath(DDTarget, Effect, ShiftState, Point);
            const bool pending = Effect & DROPEFFECT_PENDING;
            Effect &= ~DROPEFFECT_PENDING;
            FDraggingOverListDropEffect = pending ? -1 : int(Effect & ~DROPEFFECT_SCROLL);
            FDraggingOverListShiftState = ShiftState;
            Effect |= DROPEFFECT_SCROLL;
        } else {
            Effect = quint32(FDraggingOverListDropEffect);
        }
        return;
    }
    if (BoldedListItem && BoldedListItem == item && item->Bolded &&
        FBoldedShiftState == ShiftState) {
        Effect = quint32(FBoldedDropEffect);
        return;
    }
    if (BoldedListItem && BoldedListItem != item) {
        PFSItem previous = BoldedListItem;
        previous->Bolded = false;
        BoldedListItem = nullptr;
        InvalidateNodeIcon(previous);
    }
    BoldedListItem = item;
    GetDropEffectOnItem(DDTarget, RowOf(*item), Effect, ShiftState, Point);
    const bool pending = Effect & DROPEFFECT_PENDING;
    Effect &= ~DROPEFFECT_PENDING;
    item->Bolded = !pending && Effect != 0;
    FBoldedDropEffect = pending ? -1 : int(Effect & ~DROPEFFECT_SCROLL);
    FBoldedShiftState = ShiftState;
    InvalidateNodeIcon(item);
    Effect |= DROPEFFECT_SCROLL;
}

void TCommonFrmLVModel::ShowLookedUpDropEffect()
{
    if (!BoldedListItem || FBoldedDropEffect != -1)
        return;
    const std::optional<quint32> effect = KnownDropEffectOnItem(*BoldedListItem, FBoldedShiftState);
    if (!effect)
        return;
    BoldedListItem->Bolded = *effect != 0;
    FBoldedDropEffect = int(*effect);
    InvalidateNodeIcon(BoldedListItem);
}

void TCommonFrmLVModel::DoDragLeave()
{
    FDropEffects.Clear();
    ClearDropHighlight();
    FDraggingOverListDropEffect = -1;
    FDraggingOverListShiftState = {};
}

int TCommonFrmLVModel::DragOverWichItem()
{
    return BoldedListItem ? RowOf(*BoldedListItem) : -1;
}

// Drops without item identifiers

void TCommonFrmLVModel::ReportDropError(const QString &Error)
{
    foundation::AppMessageBox(Error, foundation::MB_OK | foundation::MB_ICONERROR);
}

// A dropped link or file is always written as a new file inside the target
// folder: a name from the drop cannot climb out of it, and an existing file
// of that name is kept ("name (2).url" is written beside it).
void TCommonFrmLVModel::DoDropDataNoPIDL(const QMimeData *Target, PCItemIDList TargetID)
{
    if (!Target)
        return;
    const QString folder = foundation::PIDLToParsingName(TargetID);
    if (!foundation::IsAbsolutePath(folder)) {
        ReportDropError(foundation::SysErrorText(ENOTDIR));
        return;
    }
    QString error;
    const std::optional<TDroppedFile> file = DroppedFileOf(Target, error);
    if (!file) {
        if (!error.isEmpty())
            ReportDropError(error);
        return;
    }
    struct TWritten {
        QString Path;
        QString Error;
    };
    platform::RunOwnedWork<TWritten>(
        *FDropWrites,
        [folder, file = *file] {
            TWritten written;
            written.Path = WriteDroppedFile(folder, file, written.Error);
            return written;
        },
        [this](TWritten &Written) {
            if (Written.Path.isEmpty())
                ReportDropError(Written.Error);
            else
                DroppedDataWritten(Written.Path);
        });
}

} // namespace panels
