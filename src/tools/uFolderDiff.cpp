#include "tools/uFolderDiff.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/FolderEntries.h"
#include "tools/uDiffReport.h"

#include <QCollator>
#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <sys/stat.h>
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

bool TCompareControl::Paused() const
{
    const std::lock_guard lock(FMutex);
    return FPaused;
}

bool TCompareControl::CheckPoint()
{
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
}

namespace {

qint64 ModTimeOf(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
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

} // namespace

void TFolderDiff::Clear()
{
    FRows.clear();
    FRoots.clear();
    FRowStore.clear();
    FItems1.clear();
    FItems2.clear();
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
    TVisited visited1;
    TVisited visited2;
    CrawlFolder(FolderPath1, FolderPath1, QString(), FItems1, nullptr, TotalsA, visited1, control);
    if (!control.Aborted())
        CrawlFolder(FolderPath2, FolderPath2, QString(), FItems2, nullptr, TotalsB, visited2, control);
    control.ItemsToCompare = int(FItems1.size() + FItems2.size());
    control.ItemsCompared = 0;
    if (!control.Aborted())
        PairItems();
    if (control.Aborted()) {
        Clear();
        return false;
    }
    std::vector<TFolderDiffItem *> contentRows;
    const auto classify = [&](TFolderDiffItem *row) {
        if (CompareFolderItems(*row))
            contentRows.push_back(row);
    };
    for (TFolderItem &left : FItems1) {
        classify(AddRow(&left, left.Partner));
        ++control.ItemsCompared;
        if (!control.CheckPoint())
            break;
    }
    for (TFolderItem &right : FItems2) {
        if (!right.Partner && !control.Aborted())
            classify(AddRow(nullptr, &right));
        ++control.ItemsCompared;
        if (!control.CheckPoint())
            break;
    }
    if (!control.Aborted()) {
        control.ItemsToCompare += int(contentRows.size());
        CompareContents(contentRows, control);
    }
    if (control.Aborted()) {
        Clear();
        return false;
    }
    LinkParents();
    SortRows();
    CountResults();
    return true;
}

QString TFolderItem::AbsolutePath() const
{
    return Root.endsWith(u'/') ? QString(Root + RelativePath) : QString(Root + u'/' + RelativePath);
}

bool TFolderDiff::CrawlFolder(const QString &Root, const QString &Folder, const QString &RelativePrefix,
                              std::deque<TFolderItem> &List,
                              TFolderItem *ParentItem, TSideTotals &Totals, TVisited &Visited,
                              TCompareControl &control)
{
    if (FolderOpenableHook && !FolderOpenableHook(Folder))
        return false;
    const platform::UniqueDir dir = platform::OpenFolderEntries(QFile::encodeName(Folder));
    if (!dir)
        return false;
    const int fd = ::dirfd(dir.get());
    struct stat folderStat {};
    if (::fstat(fd, &folderStat) == 0)
        Visited.emplace(quint64(folderStat.st_dev), quint64(folderStat.st_ino));
    const QString folderPrefix = Folder.endsWith(u'/') ? Folder : Folder + u'/';
    while (const dirent *entry = ::readdir(dir.get())) {
        const char *rawName = entry->d_name;
        if (platform::IsDotOrDotDot(rawName))
            continue;
        const bool hidden = rawName[0] == '.';
        if (hidden && !Options.IncludeHidden)
            continue;
        struct stat st {};
        if (::fstatat(fd, rawName, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool isLink = S_ISLNK(st.st_mode);
        bool isReparse = isLink;
        if (isReparse && !Options.IgnoreReparse) {
            // A link that leads somewhere is compared as what it leads to.
            struct stat target {};
            if (::fstatat(fd, rawName, &target, 0) == 0)
                st = target;
        }
        const bool isFolder = S_ISDIR(st.st_mode);
        if (isFolder && !isReparse && st.st_dev != folderStat.st_dev)
            isReparse = true; // a mount point
        const QString name = QFile::decodeName(rawName);
        if (!isFolder) {
            if (!Kept(name)) {
                if (!control.CheckPoint())
                    break;
                continue;
            }
        }
        TFolderItem &item = List.emplace_back();
        item.ParentItem = ParentItem;
        item.IsFolder = isFolder;
        item.IsSysOrHidden = hidden;
        item.IsReparse = isReparse;
        item.IsLink = isLink;
        item.Name = name;
        item.Root = Root;
        item.RelativePath = RelativePrefix + name;
        item.RelativePathForCompare = isFolder ? u'/' + item.RelativePath : item.RelativePath;
        item.ModDate = ModTimeOf(st);
        if (isFolder) {
            ++Totals.Folders;
        } else {
            item.Size = qint64(st.st_size);
            item.HasHardLinks = st.st_nlink > 1;
            ++Totals.Files;
            Totals.FileSize += item.Size;
        }
        control.ItemsToCompare = int(FItems1.size() + FItems2.size());
        const bool descend = isFolder && Options.Recursive && !(isReparse && Options.IgnoreReparse)
                             && !Visited.count({quint64(st.st_dev), quint64(st.st_ino)});
        if (descend)
            item.FolderCrawled = CrawlFolder(Root, folderPrefix + name, item.RelativePath + u'/', List, &item, Totals,
                                             Visited, control);
        if (!control.CheckPoint())
            break;
    }
    return true;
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
    QHash<QString, TFolderItem *> exact;
    exact.reserve(qsizetype(FItems2.size()));
    for (TFolderItem &right : FItems2)
        exact.insert(right.RelativePathForCompare, &right);
    QList<TFolderItem *> unpairedLeft;
    for (TFolderItem &left : FItems1) {
        TFolderItem *right = exact.value(left.RelativePathForCompare);
        if (right) {
            left.Partner = right;
            right->Partner = &left;
        } else {
            unpairedLeft << &left;
        }
    }
    if (unpairedLeft.isEmpty())
        return;
    QHash<QString, QList<TFolderItem *>> folded1;
    QHash<QString, QList<TFolderItem *>> folded2;
    for (TFolderItem *left : unpairedLeft)
        folded1[left->RelativePathForCompare.toCaseFolded()] << left;
    for (TFolderItem &right : FItems2)
        if (!right.Partner)
            folded2[right.RelativePathForCompare.toCaseFolded()] << &right;
    // Left list order puts every folder before its contents.
    for (TFolderItem *left : unpairedLeft) {
        const QString key = left->RelativePathForCompare.toCaseFolded();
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

void TFolderDiff::Differ(TFolderDiffItem &row, quint8 bit)
{
    row.Modified = true;
    row.CommentID |= bit;
}

void TFolderDiff::CompareContents(const std::vector<TFolderDiffItem *> &rows, TCompareControl &control) const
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
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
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
    const bool skipped = (Options.IgnoreReparse && (L->IsReparse || R->IsReparse))
                         || (Options.IgnoreHardLinks && (L->HasHardLinks || R->HasHardLinks));
    if (skipped)
        row.CommentID |= cidContentSkipped;
    return !skipped;
}

void TFolderDiff::LinkParents()
{
    QHash<const TFolderItem *, TFolderDiffItem *> rowOf;
    rowOf.reserve(FRows.size() * 2);
    for (TFolderDiffItem *row : std::as_const(FRows)) {
        if (row->FolderItem1)
            rowOf.insert(row->FolderItem1, row);
        if (row->FolderItem2)
            rowOf.insert(row->FolderItem2, row);
    }
    // Rows come in listing order, so a parent row is always linked (and its
    // unreadable state settled) before its children.
    for (TFolderDiffItem *row : std::as_const(FRows)) {
        const TFolderItem *entry = row->FolderItem1 ? row->FolderItem1 : row->FolderItem2;
        if (!entry->ParentItem)
            continue;
        TFolderDiffItem *parent = rowOf.value(entry->ParentItem);
        row->ParentItem = parent;
        parent->ChildrenItems << row;
        if (parent->Existence == esUnk)
            row->Existence = esUnk;
    }
}

void TFolderDiff::SortRows()
{
    const QCollator collator = NameCollator();
    // A key per distinct name: names repeat from folder to folder, and a
    // collation key costs far more than a look-up.
    std::vector<QCollatorSortKey> distinctKeys;
    QHash<QString, size_t> keyOfName;
    std::vector<size_t> keyOfRow;
    keyOfRow.reserve(size_t(FRows.size()));
    for (const TFolderDiffItem *row : std::as_const(FRows)) {
        auto found = keyOfName.constFind(row->DisplayName);
        if (found == keyOfName.cend()) {
            distinctKeys.push_back(collator.sortKey(row->DisplayName));
            found = keyOfName.insert(row->DisplayName, distinctKeys.size() - 1);
        }
        keyOfRow.push_back(*found);
    }
    std::vector<int> order(size_t(FRows.size()));
    std::iota(order.begin(), order.end(), 0);
    // Names equal but for letter case, and equal names in different folders,
    // keep one order whatever order the folders listed them in.
    const auto before = [&](int a, int b) {
        const TFolderDiffItem *rowA = FRows[a];
        const TFolderDiffItem *rowB = FRows[b];
        if (rowA->IsFolder != rowB->IsFolder)
            return rowA->IsFolder;
        const size_t keyA = keyOfRow[size_t(a)];
        const size_t keyB = keyOfRow[size_t(b)];
        if (const int byName = keyA == keyB ? 0 : distinctKeys[keyA].compare(distinctKeys[keyB]))
            return byName < 0;
        if (const int byCase = rowA->DisplayName.compare(rowB->DisplayName))
            return byCase < 0;
        return ShownEntry(rowA)->RelativePath < ShownEntry(rowB)->RelativePath;
    };
    std::sort(order.begin(), order.end(), before);
    QList<TFolderDiffItem *> sorted;
    sorted.reserve(FRows.size());
    for (const int index : order)
        sorted << FRows[index];
    FRows = sorted;
    // Children in the same order: filled again from the sorted list.
    for (TFolderDiffItem *row : std::as_const(FRows))
        row->ChildrenItems.clear();
    for (TFolderDiffItem *row : std::as_const(FRows)) {
        if (row->ParentItem)
            row->ParentItem->ChildrenItems << row;
        else
            FRoots << row;
    }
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
    return text.toUtf8();
}

void TFolderDiff::SaveDiffReport(const QString &ReportPath) const
{
    QSaveFile file(ReportPath);
    const QByteArray report = DiffReport(QDateTime::currentDateTime());
    if (!file.open(QIODevice::WriteOnly) || file.write(report) != report.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write the report \"%1\": %2").arg(ReportPath, file.errorString()).toStdString());
}

} // namespace tools
