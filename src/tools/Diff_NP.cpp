#include "tools/Diff_NP.h"

#include <QScopeGuard>

#include <algorithm>
#include <stdexcept>

namespace tools {

namespace {

// The values of a list as four bits each in a table of words: a value any
// of whose bits is clear is surely absent, one with all four set most
// likely present (about one absent value in a hundred passes). All four bits
// lie in one word, so a test reads memory once.
class TValuePresence {
public:
    explicit TValuePresence(const QList<quint32> &Values)
        : FMask(WordsFor(Values.size()) - 1)
        , FWords(size_t(FMask) + 1, 0)
    {
        for (const quint32 value : Values) {
            const quint64 mixed = Mixed(value);
            FWords[WordOf(mixed)] |= BitsOf(mixed);
        }
    }
    bool MayContain(quint32 Value) const
    {
        const quint64 mixed = Mixed(Value);
        const quint64 bits = BitsOf(mixed);
        return (FWords[WordOf(mixed)] & bits) == bits;
    }

private:
    // Sixteen bits per value.
    static quint32 WordsFor(qsizetype Count)
    {
        quint32 words = 1u << 10;
        while (words < quint64(Count) / 4 && words < (1u << 24))
            words <<= 1;
        return words;
    }
    // Spreads every bit of the value over all bits of the result, so that
    // close values (small numbers, say) land far apart.
    static quint64 Mixed(quint32 Value)
    {
        quint64 mixed = Value;
        mixed ^= mixed >> 33;
        mixed *= 0xFF51AFD7ED558CCDull;
        mixed ^= mixed >> 33;
        mixed *= 0xC4CEB9FE1A85EC53ull;
        return mixed ^ (mixed >> 33);
    }
    quint32 WordOf(quint64 Mixed) const { return quint32(Mixed >> 40) & FMask; }
    static quint64 BitsOf(quint64 Mixed)
    {
        return (quint64(1) << (Mixed & 63)) | (quint64(1) << ((Mixed >> 6) & 63))
            | (quint64(1) << ((Mixed >> 12) & 63)) | (quint64(1) << ((Mixed >> 18) & 63));
    }

    quint32 FMask;
    std::vector<quint64> FWords;
};

// Which items of a list may match an item of the other, a bit each.
std::vector<bool> ItemsThatMayMatch(const QList<quint32> &List, const TValuePresence &Other)
{
    std::vector<bool> mayMatch(size_t(List.size()));
    for (qsizetype i = 0; i < List.size(); ++i)
        mayMatch[size_t(i)] = Other.MayContain(List[i]);
    return mayMatch;
}

QList<quint32> KeptValues(const QList<quint32> &List, const std::vector<bool> &kept)
{
    QList<quint32> values;
    values.reserve(std::count(kept.cbegin(), kept.cend(), true));
    for (qsizetype i = 0; i < List.size(); ++i) {
        if (kept[size_t(i)])
            values.append(List[i]);
    }
    return values;
}

// Positions in the whole list of the kept items.
QList<int> KeptPositions(const std::vector<bool> &kept)
{
    QList<int> positions;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i])
            positions.append(int(i));
    }
    return positions;
}

// Walks the kept items of a list in order, telling the position in the
// whole list of each.
class TKeptWalk {
public:
    explicit TKeptWalk(const std::vector<bool> &Kept)
        : FKept(Kept)
    {
    }
    // Positions asked for never go back.
    int PositionOf(int keptIndex)
    {
        while (FKeptIndex < keptIndex) {
            ++FPosition;
            if (FKept[size_t(FPosition)])
                ++FKeptIndex;
        }
        return FPosition;
    }

private:
    const std::vector<bool> &FKept;
    int FPosition = -1;
    int FKeptIndex = -1;
};

} // namespace

TNPDiff::TNPDiff(QObject *owner)
    : TDiffEngine(owner)
{
}

bool TNPDiff::Execute(const QString &s1, const QString &s2, bool bIgnoreCase)
{
    if (FExecuting)
        return false;
    FDiffList.reserve(1024);
    return Run(TChrSequences{s1, s2, bIgnoreCase});
}

// Items that match nothing on the other side may be set aside before the
// search: no common subsequence can hold them, so the longest one stays
// the same, while a long file whose changes are spread evenly comes down
// to a search with few differences left. The script is then laid out
// again over the whole lists around the matches found. Each set-aside item
// is a difference, so with fewer of them than the cost limit the search is
// cheap already and the second layout is not worth it.
bool TNPDiff::Execute(const QList<quint32> &alist1, const QList<quint32> &alist2, const TItemsMatch &confirm)
{
    if (FExecuting)
        return false;
    const TIntSequences whole{alist1, alist2, confirm};
    const std::vector<bool> kept1 = ItemsThatMayMatch(alist1, TValuePresence(alist2));
    const std::vector<bool> kept2 = ItemsThatMayMatch(alist2, TValuePresence(alist1));
    const qsizetype setAside = std::count(kept1.cbegin(), kept1.cend(), false)
        + std::count(kept2.cbegin(), kept2.cend(), false);
    if (setAside <= CostLimit(int(alist1.size()), int(alist2.size())))
        return Run(whole);
    const QList<quint32> values1 = KeptValues(alist1, kept1);
    const QList<quint32> values2 = KeptValues(alist2, kept2);
    QList<int> positions1;
    QList<int> positions2;
    TItemsMatch keptConfirm;
    if (confirm) {
        positions1 = KeptPositions(kept1);
        positions2 = KeptPositions(kept2);
        keptConfirm = [&](int index1, int index2) { return confirm(positions1[index1], positions2[index2]); };
    }
    // Room for the final layout already, so that it reuses the memory the
    // search's steps were written to.
    ReserveSteps(alist1.size() + alist2.size());
    if (!Run(TIntSequences{values1, values2, keptConfirm}))
        return false;
    std::vector<bool> matched1(kept1.size());
    std::vector<bool> matched2(kept2.size());
    TKeptWalk walk1(kept1);
    TKeptWalk walk2(kept2);
    for (const TCompareRec &rec : CompareList()) {
        if (rec.Kind == ckNone) {
            matched1[size_t(walk1.PositionOf(rec.oldIndex1))] = true;
            matched2[size_t(walk2.PositionOf(rec.oldIndex2))] = true;
        }
    }
    LayOutAroundMatches(whole, matched1, matched2);
    return true;
}

// The k-th matched item of the first list pairs with the k-th of the
// second.
void TNPDiff::LayOutAroundMatches(const TIntSequences &seq, const std::vector<bool> &matched1,
                                  const std::vector<bool> &matched2)
{
    Clear();
    ReserveSteps(qsizetype(seq.Length1()) + seq.Length2());
    int next1 = 0;
    int next2 = 0;
    const auto changesUpTo = [&](int end1, int end2) {
        AddChange(seq, next1, end1 - next1, ckDelete);
        AddChange(seq, end1, end2 - next2, ckAdd);
    };
    for (int match1 = 0, match2 = 0;; ++match1, ++match2) {
        while (match1 < seq.Length1() && !matched1[size_t(match1)])
            ++match1;
        while (match2 < seq.Length2() && !matched2[size_t(match2)])
            ++match2;
        if (match1 == seq.Length1() || match2 == seq.Length2())
            break;
        changesUpTo(match1, match2);
        next1 = match1 + 1;
        next2 = match2 + 1;
    }
    changesUpTo(seq.Length1(), seq.Length2());
    MatchEqualModifies(seq);
    AddChange(seq, seq.Length1(), 0, ckNone);
}

template <class TSeq>
bool TNPDiff::Run(const TSeq &seq)
{
    FCancelled = false;
    FExecuting = true;
    const auto idle = qScopeGuard([this] {
        FExecuting = false;
        FDiffList.clear();
        DiagBufferF.reset();
        DiagBufferB.reset();
    });
    Clear();
    const int len1 = seq.Length1();
    const int len2 = seq.Length2();
    ReserveSteps(qsizetype(len1) + len2);
    // Left uninitialised: each range sets up only the diagonals its search
    // reaches, so untouched parts of the buffers cost nothing.
    DiagBufferF = std::make_unique_for_overwrite<qint32[]>(size_t(len1) + size_t(len2) + 3);
    DiagBufferB = std::make_unique_for_overwrite<qint32[]>(size_t(len1) + size_t(len2) + 3);

    FDiffList.push_back({TSeq::First, TSeq::First, len1, len2});
    while (!FDiffList.empty() && !FCancelled) {
        const TDiffRange range = FDiffList.back();
        FDiffList.pop_back();
        DiffRange(seq, range);
    }
    if (FCancelled) {
        Clear();
        return false;
    }
    MatchEqualModifies(seq);
    AddChange(seq, TSeq::First + len1, 0, ckNone);
    return true;
}

template <class TSeq>
void TNPDiff::DiffRange(const TSeq &seq, TDiffRange range)
{
    // Plain variables, not a structured binding: the search lambdas below
    // capture them, which clang 14 does not allow for bindings.
    qint32 offset1 = range.offset1;
    qint32 offset2 = range.offset2;
    qint32 len1 = range.len1;
    qint32 len2 = range.len2;
    len1 = std::max(0, std::min(len1, seq.Length1() - (offset1 - TSeq::First)));
    len2 = std::max(0, std::min(len2, seq.Length2() - (offset2 - TSeq::First)));
    TrimMatchingEnds(seq, offset1, offset2, len1, len2);
    if (len1 == 0) {
        AddChange(seq, offset1, len2, ckAdd);
        return;
    }
    if (len2 == 0) {
        AddChange(seq, offset1, len1, ckDelete);
        return;
    }
    if (len1 == 1 && len2 == 1) {
        AddChange(seq, offset1, 1, ckDelete);
        AddChange(seq, offset1 + 1, 1, ckAdd);
        return;
    }

    // A diagonal k = i - j joins position i of the second range with
    // position j of the first; a stored value is an i.
    const int delta = len2 - len1;
    const PDiags DiagF = DiagBufferF.get() + len1 + 1;
    const PDiags DiagB = DiagBufferB.get() + len1 + 1;
    // The diagonals set up so far. The search at p visits those from
    // min(-p, delta - p) to max(p, delta + p) and reads one more on each
    // side; setting them up only as it widens keeps a range that needs few
    // steps from paying for its whole length.
    int readyLow = std::max(-(len1 + 1), std::min(0, delta) - 1);
    int readyHigh = std::min(len2 + 1, std::max(0, delta) + 1);
    std::fill(DiagF + readyLow, DiagF + readyHigh + 1, UnreachedLow);
    std::fill(DiagB + readyLow, DiagB + readyHigh + 1, UnreachedHigh);
    const auto widenDiagonals = [&](int p) {
        const int low = std::max(-(len1 + 1), std::min(-p, delta - p) - 1);
        const int high = std::min(len2 + 1, std::max(p, delta + p) + 1);
        for (; readyLow > low; --readyLow) {
            DiagF[readyLow - 1] = UnreachedLow;
            DiagB[readyLow - 1] = UnreachedHigh;
        }
        for (; readyHigh < high; ++readyHigh) {
            DiagF[readyHigh + 1] = UnreachedLow;
            DiagB[readyHigh + 1] = UnreachedHigh;
        }
    };
    DiagF[1] = -1;
    DiagB[delta + 1] = len2;

    int j = 0; // the pair where the two searches meet
    int i = 0;
    const auto forward = [&](int k) {
        i = DiagF[k - 1] >= DiagF[k + 1] ? DiagF[k - 1] + 1 : DiagF[k + 1];
        j = i - k;
        while (j + 1 < len1 && i + 1 < len2 && seq.Match(offset1 + j + 1, offset2 + i + 1)) {
            ++i;
            ++j;
        }
        DiagF[k] = i;
        return DiagF[k] >= DiagB[k];
    };
    const auto backward = [&](int k) {
        i = std::min(DiagB[k - 1], DiagB[k + 1] - 1);
        j = i - k;
        while (j >= 0 && i >= 0 && seq.Match(offset1 + j, offset2 + i)) {
            --i;
            --j;
        }
        DiagB[k] = i;
        return DiagF[k] >= DiagB[k];
    };
    // The visiting order decides which of several equally good meeting
    // points splits the range, and so the shape of the result.
    const auto meet = [&](int p) {
        if (delta >= 0) {
            for (int k = -p; k <= delta - 1; ++k)
                if (forward(k))
                    return true;
            for (int k = delta + p; k >= delta + 1; --k)
                if (forward(k))
                    return true;
            for (int k = delta + p; k >= 1; --k)
                if (backward(k))
                    return true;
            for (int k = -p; k <= -1; ++k)
                if (backward(k))
                    return true;
        } else {
            for (int k = p; k >= delta + 1; --k)
                if (forward(k))
                    return true;
            for (int k = delta - p; k <= delta - 1; ++k)
                if (forward(k))
                    return true;
            for (int k = delta - p; k <= -1; ++k)
                if (backward(k))
                    return true;
            for (int k = p; k >= 1; --k)
                if (backward(k))
                    return true;
        }
        return forward(delta) || backward(0);
    };
    // The point reached furthest by either search, as a split (j, i) that
    // leaves work on both sides; false when there is none yet.
    const auto furthest = [&](int p) {
        const int kLow = std::max(-(len1 + 1), std::min(-p, delta - p));
        const int kHigh = std::min(len2 + 1, std::max(p, delta + p));
        const std::optional<TReachedPoint> point = FurthestReached(DiagF, DiagB, kLow, kHigh, len2, len1);
        if (point) {
            i = point->X;
            j = point->Y;
        }
        return point.has_value();
    };
    // The searches meet before p passes the shorter length; the diagonal
    // buffers hold no more.
    const int pLimit = std::min(len1, len2);
    const int costLimit = CostLimit(len1, len2);
    for (int p = 0;; ++p) {
        if (p % 1024 == 1023 && !PumpMessages())
            return;
        if (p > pLimit)
            throw std::logic_error("oops - error in DiffRange()");
        widenDiagonals(p);
        if (meet(p) || (p >= costLimit && furthest(p)))
            break;
    }
    // Pushed right part first: the left part is popped and emitted first.
    FDiffList.push_back({offset1 + j + 1, offset2 + i + 1, len1 - j - 1, len2 - i - 1});
    FDiffList.push_back({offset1, offset2, j + 1, i + 1});
}

} // namespace tools
