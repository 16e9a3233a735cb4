#include "tools/uFolderDiff.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "platform/RawFile.h"
#include "tools/uDiffReport.h"

#include <QCollator>
#include <QHash>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <numeric>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace tools {

void TCompareControl::Abort()
{
    {
        const std::lock_guard lock(FMutex);
        FAborted = true;
    }
    FResumed.notify_all();
}

void TCompareControl::SetPaused(bool paused)
{
    {
        const std::lock_guard lock(FMutex);
        FPaused = paused;
    }
    FResumed.notify_all();
}

bool TCompareControl::CheckPoint()
{
    // Called for every entry from several threads: no lock unless paused.
    if (!FPaused.load(std::memory_order_relaxed))
        return !FAborted.load(std::memory_order_relaxed);
    std::unique_lock lock(FMutex);
    FResumed.wait(lock, [this] { return !FPaused || FAborted; });
    return !FAborted;
}

void TCompareControl::Reset()
{
    const std::lock_guard lock(FMutex);
    FAborted = false;
    FPaused = false;
    ItemsToCompare = 0;
    ItemsCompared = 0;
    FFinished.clear();
}

void TCompareControl::HandOver(TFolderDiffItem *row)
{
    if (!FHandOverRows.load(std::memory_order_relaxed))
        return;
    const std::lock_guard lock(FMutex);
    FFinished.push_back(row);
}

std::vector<TFolderDiffItem *> TCompareControl::TakeFinishedRows()
{
    std::vector<TFolderDiffItem *> rows;
    const std::lock_guard lock(FMutex);
    rows.swap(FFinished);
    return rows;
}

namespace {

// What the listing reads of every entry.
constexpr unsigned ListedFields = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_MTIME;

qint64 ModTimeOf(const struct statx &st)
{
    return qint64(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec;
}

dev_t DeviceOf(const struct statx &st)
{
    return makedev(st.stx_dev_major, st.stx_dev_minor);
}

bool IsMountRoot(const struct statx &st)
{
    return st.stx_attributes_mask & st.stx_attributes & STATX_ATTR_MOUNT_ROOT;
}

// A key that sorts names case-insensitively in the user's locale.
QCollator NameCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    return collator;
}

// Closes the file when the comparison of a pair ends, however it ends.
struct TFileHandle {
    explicit TFileHandle(int fd)
        : Fd(fd)
    {
    }
    TFileHandle(const TFileHandle &) = delete;
    TFileHandle &operator=(const TFileHandle &) = delete;
    ~TFileHandle() { ::close(Fd); }
    const int Fd;
};

const TFolderItem *ShownEntry(const TFolderDiffItem *row)
{
    return row->FolderItem2 ? row->FolderItem2 : row->FolderItem1;
}

QString ReportPath(const TFolderItem *item)
{
    return item ? item->AbsolutePath() : QString();
}

// The exact pairing key: a file never pairs with a folder.
struct TPairKey {
    QStringView Path;
    bool Folder;
    bool operator==(const TPairKey &other) const { return Folder == other.Folder && Path == other.Path; }
};

size_t qHash(const TPairKey &key, size_t seed)
{
    return qHash(key.Path, seed) ^ size_t(key.Folder);
}

// The case-blind pairing key, with folders apart from files.
QString FoldedKey(const TFolderItem &item)
{
    return (item.IsFolder ? u'/' + item.RelativePath : item.RelativePath).toCaseFolded();
}

// The names one read of a folder gave, in its order, in one block.
struct TListedNames {
    QByteArray Block;
    std::vector<qsizetype> Starts;

    qsizetype Count() const { return qsizetype(Starts.size()); }
    const char *Name(qsizetype Index) const { return Block.constData() + Starts[size_t(Index)]; }
    // The bytes of the names [First, Last) without their ends.
    qsizetype Bytes(qsizetype First, qsizetype Last) const
    {
        if (First == Last)
            return 0;
        const qsizetype end = Last < Count() ? Starts[size_t(Last)] : Block.size();
        return end - Starts[size_t(First)] - (Last - First);
    }
};

} // namespace

// Lists both trees at once on a few threads. Each folder is one job; the
// entries of a large folder are shared out in ranges, as the panel listing
// does. A folder's entries keep the order the file system gave, and the
// lists are assembled afterwards in the order of one walk that enters every
// folder where it is listed.
class TFolderDiff::TCrawl {
public:
    TCrawl(TFolderDiff &Diff, TCompareControl &Control)
        : FDiff(Diff)
        , FControl(Control)
    {
        // Followed links may lead into a folder listed elsewhere: one thread
        // keeps which of them lists it the same from run to run.
        FPool.setMaxThreadCount(Diff.Options.IgnoreReparse ? std::min(QThread::idealThreadCount(), MaxThreads) : 1);
    }

    void Run()
    {
        TSide *sides[] = {&FSide1, &FSide2};
        const QString *roots[] = {&FDiff.FRoot1, &FDiff.FRoot2};
        for (int i = 0; i < 2; ++i) {
            sides[i]->Root = roots[i];
            sides[i]->Listing = NewListing();
            Start({sides[i], *roots[i], QString(), nullptr, sides[i]->Listing});
        }
        FPool.waitForDone();
        FDiff.FItems1 = Assemble(FSide1);
        FDiff.FItems2 = Assemble(FSide2);
        FDiff.TotalsA = FSide1.Totals();
        FDiff.TotalsB = FSide2.Totals();
    }

private:
    static constexpr int MaxThreads = 8;
    // Below this many entries one thread reads a folder's entries: sharing
    // them out would cost more than it saves.
    static constexpr qsizetype EntriesPerRange = 4096;

    struct TSide {
        const QString *Root = nullptr;
        TListing *Listing = nullptr;
        std::atomic<quint32> Folders{0};
        std::atomic<quint32> Files{0};
        std::atomic<qint64> FileSize{0};

        TSideTotals Totals() const { return {Folders, Files, FileSize}; }
    };

    // One folder to list and where its entries go.
    struct TJob {
        TSide *Side;
        QString Path;
        QString RelativePrefix; // empty, or ending with "/"
        TFolderItem *ParentItem;
        TListing *Listing;
    };

    // A folder whose names are read; its entries are being listed.
    struct TOpenFolder {
        TJob Job;
        platform::UniqueDir Dir;
        dev_t Device = 0;
        TListedNames Names;
    };

    // Where an entry's relative path and name are in its range's text.
    struct TTextAt {
        qsizetype Start;
        qsizetype Name;
        qsizetype End;
    };

    // What one range of a folder's entries gave.
    struct TRange {
        std::vector<TFolderItem> Items;
        // The relative paths of Items one after the other: a single block
        // in place of two strings an entry, never larger than what the
        // range's names make.
        std::unique_ptr<char16_t[]> Text;
        qsizetype TextSize = 0;
        std::vector<TTextAt> TextOf;
        // Entries that are folders to enter: index in Items, identity.
        std::vector<std::pair<size_t, std::pair<quint64, quint64>>> Folders;
    };

    TListing *NewListing()
    {
        const std::lock_guard lock(FMutex);
        return &FDiff.FListings.emplace_back();
    }

    void Start(TJob Job)
    {
        FPool.start([this, job = std::move(Job)]() mutable { ListFolder(std::move(job)); });
    }

    void ListFolder(TJob Job)
    {
        if (FControl.Aborted())
            return;
        auto folder = std::make_shared<TOpenFolder>();
        folder->Job = std::move(Job);
        const bool opened = Open(*folder);
        if (TFolderItem *parent = folder->Job.ParentItem)
            parent->FolderCrawled = opened;
        if (!opened || !ReadNames(*folder))
            return;
        const qsizetype count = folder->Names.Count();
        const int ranges = int(std::clamp<qsizetype>(count / EntriesPerRange, 1, FPool.maxThreadCount()));
        if (ranges == 1) {
            std::vector<TRange> parts(1);
            ListRange(*folder, 0, count, parts[0]);
            Finish(*folder, parts);
            return;
        }
        // The last range to end finishes the folder.
        auto parts = std::make_shared<std::vector<TRange>>(size_t(ranges));
        auto left = std::make_shared<std::atomic<int>>(ranges);
        for (int r = 0; r < ranges; ++r) {
            const auto listRange = [this, folder, parts, left, r, ranges, count] {
                ListRange(*folder, count * r / ranges, count * (r + 1) / ranges, (*parts)[size_t(r)]);
                if (--*left == 0)
                    Finish(*folder, *parts);
            };
            if (r + 1 < ranges)
                FPool.start(listRange);
            else
                listRange();
        }
    }

    bool Open(TOpenFolder &Folder)
    {
        const QString &path = Folder.Job.Path;
        if (FDiff.FolderOpenableHook && !FDiff.FolderOpenableHook(path))
            return false;
        Folder.Dir = platform::OpenFolderEntries(platform::TextToFileName(path));
        if (!Folder.Dir)
            return false;
        struct stat st {};
        if (::fstat(::dirfd(Folder.Dir.get()), &st) == 0) {
            Folder.Device = st.st_dev;
            if (!Folder.Job.ParentItem)
                Claim({quint64(st.st_dev), quint64(st.st_ino)});
        }
        return true;
    }

    bool ReadNames(TOpenFolder &Folder) const
    {
        const bool includeHidden = FDiff.Options.IncludeHidden;
        while (const dirent *entry = ::readdir(Folder.Dir.get())) {
            const char *name = entry->d_name;
            if (platform::IsDotOrDotDot(name) || (name[0] == '.' && !includeHidden))
                continue;
            Folder.Names.Starts.push_back(Folder.Names.Block.size());
            Folder.Names.Block.append(name, qsizetype(std::strlen(name)) + 1);
        }
        return !FControl.Aborted();
    }

    void ListRange(const TOpenFolder &Folder, qsizetype First, qsizetype Last, TRange &Range)
    {
        Range.Items.reserve(size_t(Last - First));
        Range.TextOf.reserve(size_t(Last - First));
        // UTF-8 never takes fewer code units than UTF-16.
        Range.Text = std::make_unique_for_overwrite<char16_t[]>(
            size_t((Last - First) * Folder.Job.RelativePrefix.size() + Folder.Names.Bytes(First, Last)));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        for (qsizetype i = First; i < Last; ++i) {
            ListEntry(Folder, Folder.Names.Name(i), decoder, Range);
            if (!FControl.CheckPoint())
                break;
        }
        // The text is complete: the entries may point into it now.
        const QChar *text = reinterpret_cast<const QChar *>(Range.Text.get());
        for (size_t i = 0; i < Range.Items.size(); ++i) {
            const TTextAt &at = Range.TextOf[i];
            Range.Items[i].RelativePath = QString::fromRawData(text + at.Start, at.End - at.Start);
            Range.Items[i].Name = QString::fromRawData(text + at.Name, at.End - at.Name);
        }
        FControl.ItemsToCompare += int(Range.Items.size());
    }

    // Appends the entry's relative path to the range's text; its name as a
    // string that is valid until the text grows.
    static QString AppendPath(const QString &Prefix, const char *RawName, QStringDecoder &Decoder, TRange &Range,
                              TTextAt &At)
    {
        QChar *text = reinterpret_cast<QChar *>(Range.Text.get());
        At.Start = Range.TextSize;
        std::copy_n(Prefix.constData(), Prefix.size(), text + At.Start);
        At.Name = At.Start + Prefix.size();
        const QByteArrayView name(RawName, qsizetype(std::strlen(RawName)));
        At.End = Decoder.appendToBuffer(text + At.Name, name) - text;
        if (Decoder.hasError()) {
            // Not UTF-8: decoded again so that every byte stays apart from
            // the others and the name still opens the same file.
            Decoder.resetState();
            const QString exact = platform::FileNameToText(name.toByteArray());
            At.End = std::copy_n(exact.constData(), exact.size(), text + At.Name) - text;
        }
        Range.TextSize = At.End;
        return QString::fromRawData(text + At.Name, At.End - At.Name);
    }

    void ListEntry(const TOpenFolder &Folder, const char *RawName, QStringDecoder &Decoder, TRange &Range) const
    {
        const TFolderDiffOptions &options = FDiff.Options;
        const int fd = ::dirfd(Folder.Dir.get());
        struct statx st {};
        if (::statx(fd, RawName, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, ListedFields, &st) != 0)
            return;
        const bool isLink = S_ISLNK(st.stx_mode);
        bool isReparse = isLink || IsMountRoot(st);
        if (isLink && !options.IgnoreReparse) {
            // A link that leads somewhere is compared as what it leads to.
            struct statx target {};
            if (::statx(fd, RawName, AT_NO_AUTOMOUNT, ListedFields, &target) == 0)
                st = target;
        }
        const bool isFolder = S_ISDIR(st.stx_mode);
        if (isFolder && DeviceOf(st) != Folder.Device)
            isReparse = true; // a mount point
        TTextAt at{};
        if (!isFolder && !FDiff.Kept(AppendPath(Folder.Job.RelativePrefix, RawName, Decoder, Range, at))) {
            Range.TextSize = at.Start;
            return;
        }
        if (isFolder)
            AppendPath(Folder.Job.RelativePrefix, RawName, Decoder, Range, at);
        Range.TextOf.push_back(at);
        TFolderItem &item = Range.Items.emplace_back();
        item.Root = Folder.Job.Side->Root;
        item.ParentItem = Folder.Job.ParentItem;
        item.IsFolder = isFolder;
        item.IsSysOrHidden = RawName[0] == '.';
        item.IsReparse = isReparse;
        item.IsLink = isLink;
        item.ModDate = ModTimeOf(st);
        if (!isFolder) {
            item.Size = qint64(st.stx_size);
            item.HasHardLinks = st.stx_nlink > 1;
            item.IsSpecial = !S_ISREG(st.stx_mode) && !S_ISLNK(st.stx_mode);
        }
        if (isFolder && options.Recursive && !(isReparse && options.IgnoreReparse))
            Range.Folders.push_back({Range.Items.size() - 1, {quint64(DeviceOf(st)), quint64(st.stx_ino)}});
    }

    // Joins the ranges in the folder's order, counts them and starts a job
    // for every folder to enter.
    void Finish(TOpenFolder &Folder, std::vector<TRange> &Parts)
    {
        const TJob &job = Folder.Job;
        std::vector<TFolderItem> &items = job.Listing->Items;
        std::vector<std::pair<size_t, std::pair<quint64, quint64>>> folders;
        if (Parts.size() == 1) {
            items = std::move(Parts[0].Items);
            folders = std::move(Parts[0].Folders);
        } else {
            size_t total = 0;
            for (const TRange &part : Parts)
                total += part.Items.size();
            items.reserve(total);
            for (TRange &part : Parts) {
                for (const auto &[index, identity] : part.Folders)
                    folders.push_back({items.size() + index, identity});
                std::move(part.Items.begin(), part.Items.end(), std::back_inserter(items));
            }
        }
        for (TRange &part : Parts)
            job.Listing->Texts.push_back(std::move(part.Text));
        Folder.Dir.reset();
        quint32 files = 0;
        qint64 size = 0;
        for (const TFolderItem &item : items) {
            if (!item.IsFolder) {
                ++files;
                size += item.Size;
            }
        }
        job.Side->Files += files;
        job.Side->Folders += quint32(items.size()) - files;
        job.Side->FileSize += size;
        const QString folderPrefix = job.Path.endsWith(u'/') ? job.Path : job.Path + u'/';
        for (const auto &[index, identity] : folders) {
            TFolderItem &item = items[index];
            if (!Claim(identity))
                continue;
            TListing *listing = NewListing();
            {
                const std::lock_guard lock(FMutex);
                FListingOf.insert(&item, listing);
            }
            Start({job.Side, folderPrefix + item.Name, item.RelativePath + u'/', &item, listing});
        }
    }

    // Whether the folder is entered for the first time on this run; a
    // folder reached again through a link is not listed twice, so loops end.
    bool Claim(std::pair<quint64, quint64> Identity)
    {
        const std::lock_guard lock(FMutex);
        return FVisited.insert(Identity).second;
    }

    std::vector<TFolderItem *> Assemble(const TSide &Side) const
    {
        std::vector<TFolderItem *> list;
        // The listings still to walk, each with the next entry to take.
        std::vector<std::pair<std::vector<TFolderItem> *, size_t>> walk{{&Side.Listing->Items, 0}};
        while (!walk.empty()) {
            auto &[listing, next] = walk.back();
            if (next == listing->size()) {
                walk.pop_back();
                continue;
            }
            TFolderItem *item = &(*listing)[next++];
            list.push_back(item);
            if (item->IsFolder)
                if (TListing *below = FListingOf.value(item))
                    walk.push_back({&below->Items, 0});
        }
        return list;
    }

    TFolderDiff &FDiff;
    TCompareControl &FControl;
    TSide FSide1;
    TSide FSide2;
    std::mutex FMutex;
    std::set<std::pair<quint64, quint64>> FVisited;
    QHash<const TFolderItem *, TListing *> FListingOf;
    QThreadPool FPool;
};

void TFolderDiff::Clear()
{
    DiscardRows();
    FRowStore = {};
    FItems1.clear();
    FItems2.clear();
    FListings.clear();
    FHandedOver = 0;
}

void TFolderDiff::DiscardRows()
{
    FRows.clear();
    FRoots.clear();
    TotalsA = TotalsB = {};
    ItemsModified = ItemsRightOnly = ItemsLeftOnly = 0;
}

bool TFolderDiff::CompareFolders(TCompareControl &control)
{
    Clear();
    control.ItemsToCompare = 0;
    control.ItemsCompared = 0;
    if (FolderPath1.isEmpty() || FolderPath2.isEmpty())
        return false;
    const auto split = [](const QString &masks) {
        QStringList list;
        for (const QString &mask : masks.split(u';'))
            if (!mask.trimmed().isEmpty())
                list << mask.trimmed();
        return list;
    };
    FMasks = split(Options.Mask);
    FExcludeMasks = split(Options.MaskExclude);
    FRoot1 = FolderPath1;
    FRoot2 = FolderPath2;
    TCrawl(*this, control).Run();
    control.ItemsToCompare = int(FItems1.size() + FItems2.size());
    control.ItemsCompared = 0;
    if (!control.Aborted())
        PairItems();
    if (control.Aborted()) {
        DiscardRows();
        return false;
    }
    // Never more rows than entries: the rows stay where they are made.
    FRowStore.reserve(FItems1.size() + FItems2.size());
    std::vector<TFolderDiffItem *> contentRows;
    const auto classify = [&](TFolderDiffItem *row) {
        const bool compareContent = CompareFolderItems(*row);
        LinkToParent(*row);
        if (compareContent)
            contentRows.push_back(row);
        else
            HandOver(row, control);
    };
    for (TFolderItem *left : FItems1) {
        classify(AddRow(left, left->Partner));
        ++control.ItemsCompared;
        if (!control.CheckPoint())
            break;
    }
    for (TFolderItem *right : FItems2) {
        if (!right->Partner && !control.Aborted())
            classify(AddRow(nullptr, right));
        ++control.ItemsCompared;
        if (!control.CheckPoint())
            break;
    }
    if (!control.Aborted()) {
        control.ItemsToCompare += int(contentRows.size());
        CompareContents(contentRows, control);
    }
    if (control.Aborted()) {
        DiscardRows();
        return false;
    }
    SortRows();
    CountResults();
    return true;
}

QString TFolderItem::AbsolutePath() const
{
    return Root->endsWith(u'/') ? QString(*Root + RelativePath) : QString(*Root + u'/' + RelativePath);
}

bool TFolderDiff::Kept(const QString &name) const
{
    const auto matchesAny = [&name](const QStringList &masks) {
        return std::any_of(masks.cbegin(), masks.cend(),
                           [&name](const QString &mask) { return foundation::MaskMatches(name, mask); });
    };
    return matchesAny(FMasks) && !matchesAny(FExcludeMasks);
}

void TFolderDiff::PairItems()
{
    // Exact names first; a partner differing only in letter case pairs only
    // when it is the one such candidate on both sides and its folder is
    // paired with the entry's folder. Otherwise a case-only partner on a
    // case-sensitive file system could take the place of an unrelated file.
    QHash<TPairKey, TFolderItem *> exact;
    exact.reserve(qsizetype(FItems2.size()));
    for (TFolderItem *right : FItems2)
        exact.insert({right->RelativePath, right->IsFolder}, right);
    QList<TFolderItem *> unpairedLeft;
    for (TFolderItem *left : FItems1) {
        TFolderItem *right = exact.value({left->RelativePath, left->IsFolder});
        if (right) {
            left->Partner = right;
            right->Partner = left;
        } else {
            unpairedLeft << left;
        }
    }
    if (unpairedLeft.isEmpty())
        return;
    QHash<QString, QList<TFolderItem *>> folded1;
    QHash<QString, QList<TFolderItem *>> folded2;
    for (TFolderItem *left : unpairedLeft)
        folded1[FoldedKey(*left)] << left;
    for (TFolderItem *right : FItems2)
        if (!right->Partner)
            folded2[FoldedKey(*right)] << right;
    // Left list order puts every folder before its contents.
    for (TFolderItem *left : unpairedLeft) {
        const QString key = FoldedKey(*left);
        const QList<TFolderItem *> &lefts = folded1[key];
        const auto candidates = folded2.constFind(key);
        if (lefts.size() != 1 || candidates == folded2.cend() || candidates->size() != 1)
            continue;
        TFolderItem *right = candidates->first();
        const bool parentsPaired = left->ParentItem ? left->ParentItem->Partner == right->ParentItem && right->ParentItem
                                                    : !right->ParentItem;
        if (!parentsPaired)
            continue;
        left->Partner = right;
        right->Partner = left;
    }
}

TFolderDiffItem *TFolderDiff::AddRow(TFolderItem *left, TFolderItem *right)
{
    TFolderDiffItem &row = FRowStore.emplace_back();
    row.FolderItem1 = left;
    row.FolderItem2 = right;
    for (TFolderItem *entry : {left, right})
        if (entry)
            entry->Row = &row;
    FRows << &row;
    return &row;
}

bool TFolderDiff::CompareFolderItems(TFolderDiffItem &row) const
{
    const TFolderItem *L = row.FolderItem1;
    const TFolderItem *R = row.FolderItem2;
    row.Existence = esUnk;
    row.Modified = false;
    row.CommentID = cidPaired;
    row.ParentItem = nullptr;
    const TFolderItem *shown = R ? R : L;
    if (!shown)
        return false;
    row.IsFolder = shown->IsFolder;
    row.DisplayName = shown->Name;
    if (!L || !R) {
        row.Existence = shown->IsFolder && !shown->FolderCrawled ? esUnk : (R ? esRight : esLeft);
        row.CommentID = R ? cidRightOnly : cidLeftOnly;
        return false;
    }
    row.Existence = R->IsFolder && (!L->FolderCrawled || !R->FolderCrawled) ? esUnk : esBoth;
    if (!Options.IgnoreDate && L->ModDate != R->ModDate)
        Differ(row, cidDate);
    if (L->Size != R->Size)
        Differ(row, cidSize);
    if (!Options.IgnoreNameCase && L->RelativePath != R->RelativePath)
        Differ(row, cidNameCase);
    return ContentMustBeCompared(row);
}

// Rows come in listing order, so a parent row is always linked (and its
// unreadable state settled) before its children.
void TFolderDiff::LinkToParent(TFolderDiffItem &row)
{
    const TFolderItem *entry = row.FolderItem1 ? row.FolderItem1 : row.FolderItem2;
    if (!entry || !entry->ParentItem)
        return;
    TFolderDiffItem *parent = entry->ParentItem->Row;
    row.ParentItem = parent;
    if (parent->Existence == esUnk)
        row.Existence = esUnk;
}

void TFolderDiff::HandOver(TFolderDiffItem *row, TCompareControl &control)
{
    control.HandOver(row);
    if (RowHandedOverHook)
        RowHandedOverHook(++FHandedOver);
}

void TFolderDiff::Differ(TFolderDiffItem &row, quint8 bit)
{
    row.Modified = true;
    row.CommentID |= bit;
}

void TFolderDiff::CompareContents(const std::vector<TFolderDiffItem *> &rows, TCompareControl &control)
{
    // The pairs are shared out between a few threads, which keeps the disk
    // and the cores busy while one of them waits for a read.
    std::atomic<size_t> next{0};
    const auto work = [&] {
        TContentBuffers buffers;
        for (size_t i = next++; i < rows.size(); i = next++) {
            TFolderDiffItem &row = *rows[i];
            try {
                if (!SameContent(*row.FolderItem1, *row.FolderItem2, buffers))
                    Differ(row, cidContent);
            } catch (const std::exception &error) {
                // What cannot be read is never taken for the same.
                row.ContentError = QString::fromStdString(error.what());
                Differ(row, cidContent);
            }
            HandOver(&row, control);
            ++control.ItemsCompared;
            if (!control.CheckPoint())
                return;
        }
    };
    constexpr size_t PairsPerThread = 64;
    const size_t threads =
        std::clamp<size_t>(rows.size() / PairsPerThread, 1, std::max(2u, std::thread::hardware_concurrency()));
    std::vector<std::jthread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
}

bool TFolderDiff::SameContent(const TFolderItem &Item1, const TFolderItem &Item2, TContentBuffers &buffers)
{
    constexpr qint64 BlockSize = 256 * 1024;
    if (buffers.Block1.size() != BlockSize) {
        buffers.Block1.resize(BlockSize);
        buffers.Block2.resize(BlockSize);
    }
    const auto failure = [](const QString &path, const char *what) {
        return std::runtime_error(
            QStringLiteral("Cannot %1 file \"%2\". %3")
                .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)))
                .toStdString());
    };
    const auto open = [&failure](const QString &path) {
        const int fd = ::open(platform::TextToFileName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw failure(path, "open");
        return TFileHandle(fd);
    };
    // Reads a whole block unless the file ends first; a failed read is
    // never taken for the end of the file.
    const auto readBlock = [&failure](int fd, char *buffer, qint64 wanted, const QString &path) {
        qint64 got = 0;
        while (got < wanted) {
            const ssize_t n = ::read(fd, buffer + got, size_t(wanted - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw failure(path, "read");
            if (n == 0)
                break;
            got += n;
        }
        return got;
    };
    const QString path1 = Item1.AbsolutePath();
    const QString path2 = Item2.AbsolutePath();
    const TFileHandle file1 = open(path1);
    const TFileHandle file2 = open(path2);
    // Read to the end, whatever size was listed: a file may have changed
    // since, and some files tell no true size.
    for (;;) {
        const qint64 got1 = readBlock(file1.Fd, buffers.Block1.data(), BlockSize, path1);
        const qint64 got2 = readBlock(file2.Fd, buffers.Block2.data(), BlockSize, path2);
        if (got1 != got2 || std::memcmp(buffers.Block1.constData(), buffers.Block2.constData(), size_t(got1)) != 0)
            return false;
        if (got1 < BlockSize)
            return true;
    }
}

bool TFolderDiff::ContentMustBeCompared(TFolderDiffItem &row) const
{
    const TFolderItem *L = row.FolderItem1;
    const TFolderItem *R = row.FolderItem2;
    if (Options.IgnoreContent || L->IsFolder || R->IsFolder || L->Size != R->Size)
        return false;
    // A pipe or a device has no content to compare: reading one could wait
    // for ever.
    const bool skipped = (Options.IgnoreReparse && (L->IsReparse || R->IsReparse))
                         || (Options.IgnoreHardLinks && (L->HasHardLinks || R->HasHardLinks))
                         || L->IsSpecial || R->IsSpecial;
    if (skipped)
        row.CommentID |= cidContentSkipped;
    return !skipped;
}

void TFolderDiff::SortRows()
{
    // Names repeat from folder to folder, and a collation key costs far more
    // than a look-up: each distinct name gets a rank once, by its key and,
    // for names equal but for letter case, by its code points. The rows then
    // sort by that rank, folders first, and equal names in different
    // folders by their paths, so that the order does not depend on the
    // order the folders were listed in.
    struct TSortEntry {
        int Key;
        bool Folder;
        TFolderDiffItem *Row;
        QStringView Path;
    };
    std::vector<TSortEntry> entries;
    entries.reserve(size_t(FRows.size()));
    QHash<QString, int> distinctOf;
    QStringList distinct;
    for (TFolderDiffItem *row : std::as_const(FRows)) {
        auto found = distinctOf.constFind(row->DisplayName);
        if (found == distinctOf.cend()) {
            found = distinctOf.insert(row->DisplayName, int(distinct.size()));
            distinct << row->DisplayName;
        }
        entries.push_back({*found, row->IsFolder, row, ShownEntry(row)->RelativePath});
    }
    const std::vector<int> rankOf = NameRanks(distinct);
    const int filesAfter = int(distinct.size());
    for (TSortEntry &entry : entries)
        entry.Key = rankOf[size_t(entry.Key)] + (entry.Folder ? 0 : filesAfter);
    std::sort(entries.begin(), entries.end(), [](const TSortEntry &a, const TSortEntry &b) {
        return a.Key != b.Key ? a.Key < b.Key : a.Path < b.Path;
    });
    // Children in the same order.
    FRows.clear();
    for (const TSortEntry &entry : entries) {
        FRows << entry.Row;
        if (TFolderDiffItem *parent = entry.Row->ParentItem)
            parent->ChildrenItems << entry.Row;
        else
            FRoots << entry.Row;
    }
}

std::vector<int> TFolderDiff::NameRanks(const QStringList &Names)
{
    const std::vector<QCollatorSortKey> keys = SortKeys(Names);
    std::vector<int> order(size_t(Names.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (const int byName = keys[size_t(a)].compare(keys[size_t(b)]))
            return byName < 0;
        return Names[a] < Names[b];
    });
    std::vector<int> rank(order.size());
    for (size_t position = 0; position < order.size(); ++position)
        rank[size_t(order[position])] = int(position);
    return rank;
}

std::vector<QCollatorSortKey> TFolderDiff::SortKeys(const QStringList &Names)
{
    // Many distinct names share their keys out between a few threads, each
    // with a collator of its own.
    constexpr qsizetype NamesPerThread = 4096;
    const qsizetype parts = std::clamp<qsizetype>(Names.size() / NamesPerThread, 1, QThread::idealThreadCount());
    std::vector<std::vector<QCollatorSortKey>> keys(static_cast<size_t>(parts));
    std::vector<qsizetype> partIndexes(static_cast<size_t>(parts));
    std::iota(partIndexes.begin(), partIndexes.end(), 0);
    QtConcurrent::blockingMap(partIndexes, [&](qsizetype part) {
        const QCollator collator = NameCollator();
        const qsizetype first = Names.size() * part / parts;
        const qsizetype last = Names.size() * (part + 1) / parts;
        keys[size_t(part)].reserve(size_t(last - first));
        for (qsizetype i = first; i < last; ++i)
            keys[size_t(part)].push_back(collator.sortKey(Names[i]));
    });
    std::vector<QCollatorSortKey> joined;
    joined.reserve(size_t(Names.size()));
    for (std::vector<QCollatorSortKey> &part : keys)
        std::move(part.begin(), part.end(), std::back_inserter(joined));
    return joined;
}

void TFolderDiff::CountResults()
{
    for (const TFolderDiffItem *row : std::as_const(FRows)) {
        if (row->Existence == esLeft)
            ++ItemsLeftOnly;
        else if (row->Existence == esRight)
            ++ItemsRightOnly;
        else if (row->Existence == esBoth && row->Modified)
            ++ItemsModified;
    }
}

QByteArray TFolderDiff::DiffReport(const QDateTime &Now) const
{
    const QString stamp = DiffReportStamp(Now);
    QString text = QStringLiteral("--- %1 %2\r\n+++ %3 %2\r\n\r\n").arg(FolderPath1, stamp, FolderPath2);
    for (const TFolderDiffItem *row : FRows) {
        const QString kind = row->IsFolder ? QStringLiteral("Folder") : QStringLiteral("File");
        switch (row->Existence) {
        case esBoth:
            text += kind + (row->Modified ? QStringLiteral("s are different ") : QStringLiteral("s are identical "))
                    + ReportPath(row->FolderItem1) + QStringLiteral(" and ") + ReportPath(row->FolderItem2);
            break;
        case esLeft:
            text += kind + QStringLiteral(" only in ") + ReportPath(row->FolderItem1);
            break;
        case esRight:
            text += kind + QStringLiteral(" only in ") + ReportPath(row->FolderItem2);
            break;
        case esUnk:
            text += QStringLiteral("Left and/or right unreadable ./")
                    + (row->FolderItem1 ? row->FolderItem1 : row->FolderItem2)->RelativePath;
            break;
        }
        text += QStringLiteral("\r\n");
    }
    // Names that are not UTF-8 keep their own bytes, so that the report
    // names the very files compared, as a terminal shows them.
    return platform::TextToFileName(text);
}

void TFolderDiff::SaveDiffReport(const QString &ReportPath) const
{
    const QByteArray report = DiffReport(QDateTime::currentDateTime());
    QString error;
    if (!platform::WriteRawFileWhole(platform::TextToFileName(ReportPath), report, error))
        throw std::runtime_error(
            QStringLiteral("Cannot write the report \"%1\": %2").arg(ReportPath, error).toStdString());
}

TOperationTodo ProposedOperation(const TFolderDiffItem &row)
{
    switch (row.Existence) {
    case esLeft:
        return otCopyLTR;
    case esRight:
        return otCopyRTL;
    case esBoth:
        break;
    case esUnk:
        return otNone;
    }
    if (!row.Modified || row.IsFolder || !row.FolderItem1 || !row.FolderItem2)
        return otNone;
    if (row.FolderItem1->ModDate == row.FolderItem2->ModDate)
        return otNone;
    return row.FolderItem1->ModDate > row.FolderItem2->ModDate ? otCopyLTR : otCopyRTL;
}

} // namespace tools
