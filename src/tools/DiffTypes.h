#pragma once

#include <QChar>
#include <QList>
#include <QObject>
#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace tools {

enum TDiffAlgorithm { algND = 0, algNP = 1 };

enum TChangeKind : quint8 {
    ckNone = 0,   // the two items match
    ckAdd = 1,    // the item exists only in the second sequence
    ckDelete = 2, // the item exists only in the first sequence
    ckModify = 3, // an item of the first sequence is replaced by one of the second
};

// One aligned step of a diff. Positions are 1-based in a character
// comparison and 0-based in a list comparison; the side without an item in
// an add or delete step keeps the position of the step before it and holds
// a zero item.
struct TCompareRec {
    TChangeKind Kind = ckNone;
    qint32 oldIndex1 = -1;
    qint32 oldIndex2 = -1;
    QChar chr1; // items of a character comparison
    QChar chr2;
    quint32 int1 = 0; // items of a list comparison
    quint32 int2 = 0;
};

// Number of steps of each kind; their sum is the number of steps.
struct TDiffStats {
    qint32 matches = 0;
    qint32 adds = 0;
    qint32 deletes = 0;
    qint32 modifies = 0;
};

// Diagonal values of a search, placed so that diagonal 0 is where the
// algorithm needs it.
using PDiags = qint32 *;
// The largest number of edit steps the O(ND) search looks for.
constexpr qint32 MaxDiagonal = 16777215;
constexpr qint32 UnreachedLow = -2147483647;
constexpr qint32 UnreachedHigh = 2147483647;

// A point one search of a range reached: X along the sequence a diagonal
// counts first (k = X - Y), Y along the other.
struct TReachedPoint {
    int X = 0;
    int Y = 0;
};

// Of the points the forward and backward searches reached on diagonals
// kLow..kHigh, the one furthest from the end its search started at that
// still leaves work on both sides; nullopt when there is none yet.
std::optional<TReachedPoint> FurthestReached(const qint32 *forward, const qint32 *backward, int kLow, int kHigh,
                                             int lenX, int lenY);

// Narrows two ranges to what lies between the items they start with alike
// and those they end with alike.
template <class TSeq>
void TrimMatchingEnds(const TSeq &seq, int &offset1, int &offset2, int &len1, int &len2)
{
    while (len1 > 0 && len2 > 0 && seq.Match(offset1, offset2)) {
        ++offset1;
        ++offset2;
        --len1;
        --len2;
    }
    while (len1 > 0 && len2 > 0 && seq.Match(offset1 + len1 - 1, offset2 + len2 - 1)) {
        --len1;
        --len2;
    }
}

// Memory touched for the first time costs a fault per page: a large block
// asks for pages of 2 MiB, where the system gives them, which cost few.
void AskForLargePages(const void *Begin, qsizetype Size);

// Confirms that two list items whose values are equal really are equal
// (the values are hashes); gets the 0-based positions of both items.
using TItemsMatch = std::function<bool(int index1, int index2)>;

// The two strings of a character comparison, 1-based.
struct TChrSequences {
    static constexpr int First = 1;
    QString Str1;
    QString Str2;
    bool IgnoreCase = false;

    int Length1() const { return int(Str1.size()); }
    int Length2() const { return int(Str2.size()); }
    bool Match(int pos1, int pos2) const
    {
        const QChar c1 = Str1[pos1 - 1];
        const QChar c2 = Str2[pos2 - 1];
        return c1 == c2 || (IgnoreCase && c1.toLower() == c2.toLower());
    }
    // Items of a modify step that are the same after all.
    bool SameItems(const TCompareRec &rec) const { return rec.chr1 == rec.chr2; }
    void StoreItem1(TCompareRec &rec) const { rec.chr1 = Item(Str1, rec.oldIndex1); }
    void StoreItem2(TCompareRec &rec) const { rec.chr2 = Item(Str2, rec.oldIndex2); }
    static void ClearItem1(TCompareRec &rec) { rec.chr1 = QChar(); }
    static void ClearItem2(TCompareRec &rec) { rec.chr2 = QChar(); }

private:
    static QChar Item(const QString &s, int pos) { return pos >= 1 && pos <= s.size() ? s[pos - 1] : QChar(); }
};

// The two value lists of a list comparison, 0-based. The lists belong to
// the caller and outlive the comparison.
struct TIntSequences {
    static constexpr int First = 0;
    const QList<quint32> &List1;
    const QList<quint32> &List2;
    const TItemsMatch &Confirm;

    int Length1() const { return int(List1.size()); }
    int Length2() const { return int(List2.size()); }
    bool Match(int pos1, int pos2) const { return List1[pos1] == List2[pos2] && (!Confirm || Confirm(pos1, pos2)); }
    bool SameItems(const TCompareRec &rec) const
    {
        return rec.int1 == rec.int2 && (!Confirm || Confirm(rec.oldIndex1, rec.oldIndex2));
    }
    void StoreItem1(TCompareRec &rec) const { rec.int1 = Item(List1, rec.oldIndex1); }
    void StoreItem2(TCompareRec &rec) const { rec.int2 = Item(List2, rec.oldIndex2); }
    static void ClearItem1(TCompareRec &rec) { rec.int1 = 0; }
    static void ClearItem2(TCompareRec &rec) { rec.int2 = 0; }

private:
    static quint32 Item(const QList<quint32> &l, int pos) { return pos >= 0 && pos < l.size() ? l[pos] : 0; }
};

// The items of two value lists that may match an item of the other list, a
// flag each, and how many match nothing for sure.
struct TItemsThatMayMatch {
    std::vector<bool> Kept1;
    std::vector<bool> Kept2;
    qsizetype SetAside = 0;
};

TItemsThatMayMatch ItemsThatMayMatch(const QList<quint32> &List1, const QList<quint32> &List2);
// The values of the kept items, and their positions in the whole list.
QList<quint32> KeptValues(const QList<quint32> &List, const std::vector<bool> &Kept);
QList<int> KeptPositions(const std::vector<bool> &Kept);

// What both diff engines share: the step list with its cursor and
// statistics, cancellation and the guard against re-entry.
class TDiffEngine : public QObject {
public:
    bool Cancelled() const { return FCancelled; }
    // Whether a comparison runs now (on any thread).
    bool Executing() const { return FExecuting; }
    int Count() const { return int(FCompareList.size()); }
    // A copy of the step; a default step for an index out of range.
    TCompareRec GetCompare(int index) const { return FCompareList.value(index); }
    TDiffStats DiffStats() const { return FDiffStats; }
    const QList<TCompareRec> &CompareList() const { return FCompareList; }

    // May be called from any thread; the comparison notices it at its next
    // pump point.
    void Cancel() { FCancelled = true; }
    void Clear();

    // How far one search for a meeting point may go before it settles for
    // the furthest point reached: the result stays a correct script, no
    // longer always the shortest, and long runs of changes cost no more than
    // the square of the limit per range. 0 picks the limit from the lengths.
    void SetCostLimit(int Value) { FCostLimit = Value; }

protected:
    explicit TDiffEngine(QObject *owner);

    void ReserveSteps(qsizetype count)
    {
        FCompareList.reserve(count);
        AskForLargePages(FCompareList.constData(), FCompareList.capacity() * qsizetype(sizeof(TCompareRec)));
    }
    // The cost limit for ranges of these lengths.
    int CostLimit(int len1, int len2) const;

    // The engines' check points: false once cancelled (from any thread).
    bool PumpMessages();

    // Emits count steps of the given kind starting at position start of the
    // first sequence, after the matches that lead up to it. A run of deletes
    // directly followed by adds (or the reverse) pairs into modifies.
    template <class TSeq>
    void AddChange(const TSeq &seq, int start, int count, TChangeKind kind);
    // Turns modify steps whose two items are the same into matches.
    template <class TSeq>
    void MatchEqualModifies(const TSeq &seq);

    // A list comparison that leaves out of the search the items that match
    // nothing on the other side, when there are enough of them to matter;
    // run(seq) is the engine's own comparison of two value lists.
    template <class TRun>
    bool RunSettingAside(const QList<quint32> &alist1, const QList<quint32> &alist2, const TItemsMatch &confirm,
                         TRun run);

    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FExecuting{false};
    int FCostLimit = 0;

private:
    template <class TSeq>
    void AppendMatch(const TSeq &seq);
    template <class TSeq>
    void AppendAdd(const TSeq &seq);
    template <class TSeq>
    void AppendDelete(const TSeq &seq);
    void Append(const TCompareRec &rec);
    // Turns the first unpaired record of the trailing run into a modify.
    TCompareRec &PairWithTrailingRun();
    // Replaces the steps of a search over the kept items by a script over
    // the whole lists with the same matches; every other item is a change.
    void LayOutAroundMatches(const TIntSequences &whole, const TItemsThatMayMatch &kept);

    QList<TCompareRec> FCompareList;
    TCompareRec FLastCompareRec;
    TDiffStats FDiffStats;
    // First record of the trailing run of equal kinds not yet paired.
    qsizetype FRunStart = 0;
};

template <class TSeq>
void TDiffEngine::AddChange(const TSeq &seq, int start, int count, TChangeKind kind)
{
    if constexpr (TSeq::First == 1) {
        FLastCompareRec.oldIndex1 = std::max(FLastCompareRec.oldIndex1, 0);
        FLastCompareRec.oldIndex2 = std::max(FLastCompareRec.oldIndex2, 0);
    }
    while (FLastCompareRec.oldIndex1 < start - 1)
        AppendMatch(seq);
    for (int n = 0; n < count; ++n) {
        switch (kind) {
        case ckNone:
            AppendMatch(seq);
            break;
        case ckAdd:
            AppendAdd(seq);
            break;
        case ckDelete:
            AppendDelete(seq);
            break;
        case ckModify:
            break;
        }
    }
}

// Called for every step of a comparison: kept beside its callers.
inline void TDiffEngine::Append(const TCompareRec &rec)
{
    if (FCompareList.isEmpty() || FCompareList.constLast().Kind != rec.Kind)
        FRunStart = FCompareList.size();
    FCompareList.append(rec);
}

template <class TSeq>
void TDiffEngine::AppendMatch(const TSeq &seq)
{
    FLastCompareRec.Kind = ckNone;
    ++FLastCompareRec.oldIndex1;
    ++FLastCompareRec.oldIndex2;
    seq.StoreItem1(FLastCompareRec);
    seq.StoreItem2(FLastCompareRec);
    Append(FLastCompareRec);
    ++FDiffStats.matches;
}

template <class TSeq>
void TDiffEngine::AppendAdd(const TSeq &seq)
{
    ++FLastCompareRec.oldIndex2;
    if (FLastCompareRec.Kind == ckDelete) {
        TCompareRec &rec = PairWithTrailingRun();
        --FDiffStats.deletes;
        rec.oldIndex2 = FLastCompareRec.oldIndex2;
        seq.StoreItem2(rec);
        return;
    }
    FLastCompareRec.Kind = ckAdd;
    TSeq::ClearItem1(FLastCompareRec);
    seq.StoreItem2(FLastCompareRec);
    Append(FLastCompareRec);
    ++FDiffStats.adds;
}

template <class TSeq>
void TDiffEngine::AppendDelete(const TSeq &seq)
{
    ++FLastCompareRec.oldIndex1;
    if (FLastCompareRec.Kind == ckAdd) {
        TCompareRec &rec = PairWithTrailingRun();
        --FDiffStats.adds;
        rec.oldIndex1 = FLastCompareRec.oldIndex1;
        seq.StoreItem1(rec);
        return;
    }
    FLastCompareRec.Kind = ckDelete;
    seq.StoreItem1(FLastCompareRec);
    TSeq::ClearItem2(FLastCompareRec);
    Append(FLastCompareRec);
    ++FDiffStats.deletes;
}

// Items that match nothing on the other side may be set aside before the
// search: no common subsequence can hold them, so the longest one stays
// the same, while a long file whose changes are spread evenly comes down
// to a search with few differences left. The script is then laid out
// again over the whole lists around the matches found. Each set-aside item
// is a difference, so with fewer of them than the cost limit the search is
// cheap already and the second layout is not worth it.
template <class TRun>
bool TDiffEngine::RunSettingAside(const QList<quint32> &alist1, const QList<quint32> &alist2,
                                  const TItemsMatch &confirm, TRun run)
{
    const TIntSequences whole{alist1, alist2, confirm};
    const TItemsThatMayMatch kept = ItemsThatMayMatch(alist1, alist2);
    if (kept.SetAside <= CostLimit(int(alist1.size()), int(alist2.size())))
        return run(whole);
    const QList<quint32> values1 = KeptValues(alist1, kept.Kept1);
    const QList<quint32> values2 = KeptValues(alist2, kept.Kept2);
    QList<int> positions1;
    QList<int> positions2;
    TItemsMatch keptConfirm;
    if (confirm) {
        positions1 = KeptPositions(kept.Kept1);
        positions2 = KeptPositions(kept.Kept2);
        keptConfirm = [&](int index1, int index2) { return confirm(positions1[index1], positions2[index2]); };
    }
    // Room for the final layout already, so that it reuses the memory the
    // search's steps were written to.
    ReserveSteps(alist1.size() + alist2.size());
    if (!run(TIntSequences{values1, values2, keptConfirm}))
        return false;
    LayOutAroundMatches(whole, kept);
    return true;
}

template <class TSeq>
void TDiffEngine::MatchEqualModifies(const TSeq &seq)
{
    for (TCompareRec &rec : FCompareList) {
        if (rec.Kind == ckModify && seq.SameItems(rec)) {
            rec.Kind = ckNone;
            --FDiffStats.modifies;
            ++FDiffStats.matches;
        }
    }
}

} // namespace tools
