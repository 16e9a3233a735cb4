#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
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

// One entry listed on one side.
struct TFolderItem {
    QString Root;                   // the compared folder of its side
    QString RelativePath;           // below the compared root, "/"-separated
    QString RelativePathForCompare; // RelativePath; "/" + RelativePath for folders
    QString Name;
    qint64 Size = -1;    // -1 for folders
    qint64 ModDate = 0;  // modification time, nanoseconds since 1970 (UTC)
    bool IsFolder = false;
    bool IsSysOrHidden = false;
    bool IsReparse = false;     // a symbolic link or a mount point
    bool IsLink = false;        // a symbolic link: what is listed below it is not its own
    bool HasHardLinks = false;  // a non-folder with more than one link
    bool FolderCrawled = true;  // false: the folder's listing could not be opened
    TFolderItem *ParentItem = nullptr;
    TFolderItem *Partner = nullptr; // the entry of the other side it is paired with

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
// counts, pause and abort. Any thread may call every member.
class TCompareControl {
public:
    void Abort();
    bool Aborted() const { return FAborted; }
    void SetPaused(bool paused);
    bool Paused() const;
    // Waits while paused; false once aborted. The comparison calls it at
    // every listed entry and classified row.
    bool CheckPoint();
    void Reset();

    std::atomic<int> ItemsToCompare{0};
    std::atomic<int> ItemsCompared{0};

private:
    std::atomic<bool> FAborted{false};
    mutable std::mutex FMutex;
    std::condition_variable FResumed;
    bool FPaused = false;
};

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
    // of the file system's answer (which root always gets).
    std::function<bool(const QString &folder)> FolderOpenableHook;

    // Discards every result.
    void Clear();
    // Lists, pairs, classifies, links and sorts; false when aborted (the
    // results are then cleared).
    bool CompareFolders(TCompareControl &control);

    // Rows sorted: folders first, then by display name (case-insensitive, in
    // the user's locale). Children lists follow the same order.
    const QList<TFolderDiffItem *> &DiffItems() const { return FRows; }
    const QList<TFolderDiffItem *> &TreeRootList() const { return FRoots; }

    // The report as UTF-8 with CR LF line ends; Now is the stamp of both
    // header lines.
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
    // Folders already descended into on one side, by device and inode:
    // followed links never list a folder twice nor loop.
    using TVisited = std::set<std::pair<quint64, quint64>>;

    // Whether a file name passes the mask and the exclusion mask.
    bool Kept(const QString &name) const;
    bool CrawlFolder(const QString &Root, const QString &Folder, const QString &RelativePrefix,
                     std::deque<TFolderItem> &List,
                     TFolderItem *ParentItem, TSideTotals &Totals, TVisited &Visited,
                     TCompareControl &control);
    void PairItems();
    TFolderDiffItem *AddRow(TFolderItem *left, TFolderItem *right);
    // Classifies the row by what was listed; true when its content is to
    // be compared.
    bool CompareFolderItems(TFolderDiffItem &row) const;
    static void Differ(TFolderDiffItem &row, quint8 bit);
    void CompareContents(const std::vector<TFolderDiffItem *> &rows, TCompareControl &control) const;
    bool ContentMustBeCompared(TFolderDiffItem &row) const;
    void LinkParents();
    void SortRows();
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

    std::deque<TFolderItem> FItems1;
    std::deque<TFolderItem> FItems2;
    std::deque<TFolderDiffItem> FRowStore;
    QList<TFolderDiffItem *> FRows;
    QList<TFolderDiffItem *> FRoots;
};

} // namespace tools
