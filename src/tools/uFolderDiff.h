#pragma once

#include <QByteArray>
#include <QCollatorSortKey>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tools {

// Where a row exists; esUnk marks a folder that cannot be listed on one
// side (and everything below it).
enum TExistenceInSide : quint8 { esUnk, esLeft, esRight, esBoth };

// The synchronisation mark of a row; ordinals 1 to 12 are the tags of the
// folder frame's actions.
enum TOperationTodo : quint8 {
    otNone,
    otCopyLTR,
    otCopyRTL,
    otMoveLTR,
    otMoveRTL,
    otDelLeft,
    otDelRight,
    otDelBoth,
    otCompare,
    otQuickViewLeft,
    otQuickViewRight,
    otEditLeft,
    otEditRight,
};

// Outcome bits of a row: every row has cidPaired, a one-sided row adds its
// side, a pair adds one bit per difference.
enum : quint8 {
    cidPaired = 1,
    cidRightOnly = 2,
    cidLeftOnly = 4,
    cidContent = 8,
    cidSize = 16,
    cidDate = 32,
    cidNameCase = 64,
    cidContentSkipped = 0x80,
};

struct TFolderDiffItem;

// One entry listed on one side. Its path and name refer to text the
// comparison holds: a copy that outlives the comparison's results must be
// a deep one.
struct TFolderItem {
    const QString *Root = nullptr;  // the compared folder of its side, held by the comparison
    QString RelativePath;           // below the compared root, "/"-separated
    QString Name;
    qint64 Size = -1;    // -1 for folders
    qint64 ModDate = 0;  // modification time, nanoseconds since 1970 (UTC)
    bool IsFolder = false;
    bool IsSysOrHidden = false;
    bool IsReparse = false;     // a symbolic link or a mount point
    bool IsLink = false;        // a symbolic link: what is listed below it is not its own
    bool HasHardLinks = false;  // a non-folder with more than one link
    bool IsSpecial = false;     // a device, pipe or socket: no content to compare
    bool FolderCrawled = true;  // false: the folder's listing could not be opened
    TFolderItem *ParentItem = nullptr;
    TFolderItem *Partner = nullptr; // the entry of the other side it is paired with
    TFolderDiffItem *Row = nullptr; // the row that shows it

    // Root + "/" + RelativePath, made when asked: most entries never need it.
    QString AbsolutePath() const;
};

// One result row. Rows point at their entries; the comparison owns both.
struct TFolderDiffItem {
    TOperationTodo OperationTodo = otNone;
    TExistenceInSide Existence = esUnk;
    bool Modified = false;
    bool IsFolder = false;
    quint8 CommentID = cidPaired;
    QString DisplayName;
    TFolderDiffItem *ParentItem = nullptr;
    // Filled when the comparison ends, in the order of the sorted rows.
    QList<TFolderDiffItem *> ChildrenItems;
    TFolderItem *FolderItem1 = nullptr;
    TFolderItem *FolderItem2 = nullptr;
    bool IsVisible = true;
    // Why a content comparison failed (the pair then counts as different).
    QString ContentError;
};

struct TFolderDiffOptions {
    bool Recursive = true;
    bool IgnoreNameCase = true;
    bool IgnoreContent = true;
    bool IgnoreDate = true;
    bool IgnoreReparse = true;
    bool IgnoreHardLinks = true;
    bool IgnoreOnlineOnly = true;
    // Dot-entries take part only when asked (the ShowHiddenSystem setting).
    bool IncludeHidden = false;
    QString Mask = QStringLiteral("*");
    QString MaskExclude;
};

// The link between a running comparison and whoever watches it: progress
// counts, pause, abort and the rows as they are finished. Any thread may
// call every member.
class TCompareControl {
public:
    void Abort();
    bool Aborted() const { return FAborted; }
    void SetPaused(bool paused);
    bool Paused() const { return FPaused; }
    // Waits while paused; false once aborted. The comparison calls it at
    // every listed entry and classified row.
    bool CheckPoint();
    // Clears the counts, the flags and the rows not taken.
    void Reset();

    // Asked for before a comparison starts: each row is then handed over
    // once its classification is final. A row handed over is not written
    // again, except its ChildrenItems when the comparison ends; its parent
    // row was handed over before it.
    void SetHandOverRows(bool Value) { FHandOverRows = Value; }
    void HandOver(TFolderDiffItem *row);
    // The rows handed over since the last call, in the order they came.
    std::vector<TFolderDiffItem *> TakeFinishedRows();

    std::atomic<int> ItemsToCompare{0};
    std::atomic<int> ItemsCompared{0};

private:
    std::atomic<bool> FAborted{false};
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FHandOverRows{false};
    std::mutex FMutex;
    std::condition_variable FResumed;
    std::vector<TFolderDiffItem *> FFinished;
};

// What synchronising does with a row nobody marked: an entry one side
// lacks is copied from the side that has it, a different pair of files
// from its newer side; a pair of the same age, a folder pair and an
// unreadable row are left alone.
TOperationTodo ProposedOperation(const TFolderDiffItem &row);

// Lists two folder trees, pairs their entries by relative path and
// classifies every pair. Headless: the folder frame runs it on a worker.
class TFolderDiff {
public:
    TFolderDiff() = default;
    TFolderDiff(const TFolderDiff &) = delete;
    TFolderDiff &operator=(const TFolderDiff &) = delete;

    TFolderDiffOptions Options;
    QString FolderPath1;
    QString FolderPath2;

    // Tests only: decides whether a folder's listing can be opened, in place
    // of the file system's answer (which root always gets). Called from
    // several threads at once.
    std::function<bool(const QString &folder)> FolderOpenableHook;
    // Tests only: runs on the comparison's threads each time a row is
    // handed over, with the number handed over so far.
    std::function<void(int handedOver)> RowHandedOverHook;

    // Discards every result; rows handed over are freed here.
    void Clear();
    // Lists, pairs, classifies, links and sorts; false when aborted (the
    // row lists are then empty, while rows handed over stay valid until
    // Clear or the next comparison).
    bool CompareFolders(TCompareControl &control);

    // Rows sorted: folders first, then by display name (case-insensitive, in
    // the user's locale). Children lists follow the same order.
    const QList<TFolderDiffItem *> &DiffItems() const { return FRows; }
    const QList<TFolderDiffItem *> &TreeRootList() const { return FRoots; }

    // The report as UTF-8 with CR LF line ends, but for names that are not
    // UTF-8: they keep their own bytes. Now is the stamp of both header
    // lines.
    QByteArray DiffReport(const QDateTime &Now) const;
    // Writes DiffReport atomically; raises std::runtime_error naming the
    // file and the reason.
    void SaveDiffReport(const QString &ReportPath) const;

    struct TSideTotals {
        quint32 Folders = 0;
        quint32 Files = 0;
        qint64 FileSize = 0;
    };
    TSideTotals TotalsA, TotalsB;
    quint32 ItemsModified = 0;
    quint32 ItemsRightOnly = 0;
    quint32 ItemsLeftOnly = 0;

private:
    class TCrawl;

    // Whether a file name passes the mask and the exclusion mask.
    bool Kept(const QString &name) const;
    void PairItems();
    TFolderDiffItem *AddRow(TFolderItem *left, TFolderItem *right);
    // Classifies the row by what was listed; true when its content is to
    // be compared.
    bool CompareFolderItems(TFolderDiffItem &row) const;
    static void LinkToParent(TFolderDiffItem &row);
    static void Differ(TFolderDiffItem &row, quint8 bit);
    void HandOver(TFolderDiffItem *row, TCompareControl &control);
    void CompareContents(const std::vector<TFolderDiffItem *> &rows, TCompareControl &control);
    bool ContentMustBeCompared(TFolderDiffItem &row) const;
    void DiscardRows();
    void SortRows();
    // The position of each name in the final order of names.
    static std::vector<int> NameRanks(const QStringList &Names);
    static std::vector<QCollatorSortKey> SortKeys(const QStringList &Names);
    void CountResults();

    // The masks split once per comparison, not once per file.
    QStringList FMasks;
    QStringList FExcludeMasks;
    struct TContentBuffers {
        QByteArray Block1;
        QByteArray Block2;
    };
    // Whether two files hold the same bytes; raises std::runtime_error naming
    // the file that cannot be opened or read.
    static bool SameContent(const TFolderItem &Item1, const TFolderItem &Item2, TContentBuffers &buffers);

    // The roots as listed, which every entry refers to.
    QString FRoot1;
    QString FRoot2;
    // The entries of one listed folder and the text of their paths.
    struct TListing {
        std::vector<TFolderItem> Items;
        std::vector<std::unique_ptr<char16_t[]>> Texts;
    };
    // Entries of each side in listing order: a folder comes before what it
    // holds. They live in FListings.
    std::vector<TFolderItem *> FItems1;
    std::vector<TFolderItem *> FItems2;
    std::deque<TListing> FListings;
    // Reserved for as many rows as there are entries, so rows never move.
    std::vector<TFolderDiffItem> FRowStore;
    std::atomic<int> FHandedOver{0};
    QList<TFolderDiffItem *> FRows;
    QList<TFolderDiffItem *> FRoots;
};

} // namespace tools
