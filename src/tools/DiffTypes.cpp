#include "tools/DiffTypes.h"

#include <algorithm>

#include <sys/mman.h>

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

std::vector<bool> ItemsOfListThatMayMatch(const QList<quint32> &List, const TValuePresence &Other)
{
    std::vector<bool> mayMatch(size_t(List.size()));
    for (qsizetype i = 0; i < List.size(); ++i)
        mayMatch[size_t(i)] = Other.MayContain(List[i]);
    return mayMatch;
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

void AskForLargePages(const void *Begin, qsizetype Size)
{
    constexpr quintptr Large = 2 * 1024 * 1024;
    const quintptr begin = (quintptr(Begin) + Large - 1) & ~(Large - 1);
    const quintptr end = (quintptr(Begin) + quintptr(Size)) & ~(Large - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

TItemsThatMayMatch ItemsThatMayMatch(const QList<quint32> &List1, const QList<quint32> &List2)
{
    TItemsThatMayMatch kept;
    kept.Kept1 = ItemsOfListThatMayMatch(List1, TValuePresence(List2));
    kept.Kept2 = ItemsOfListThatMayMatch(List2, TValuePresence(List1));
    kept.SetAside = std::count(kept.Kept1.cbegin(), kept.Kept1.cend(), false)
        + std::count(kept.Kept2.cbegin(), kept.Kept2.cend(), false);
    return kept;
}

QList<quint32> KeptValues(const QList<quint32> &List, const std::vector<bool> &Kept)
{
    QList<quint32> values(std::count(Kept.cbegin(), Kept.cend(), true));
    quint32 *next = values.data();
    const quint32 *const all = List.constData();
    for (qsizetype i = 0; i < List.size(); ++i) {
        if (Kept[size_t(i)])
            *next++ = all[i];
    }
    return values;
}

QList<int> KeptPositions(const std::vector<bool> &Kept)
{
    QList<int> positions(std::count(Kept.cbegin(), Kept.cend(), true));
    int *next = positions.data();
    for (size_t i = 0; i < Kept.size(); ++i) {
        if (Kept[i])
            *next++ = int(i);
    }
    return positions;
}

TDiffEngine::TDiffEngine(QObject *owner)
    : QObject(owner)
{
}

void TDiffEngine::Clear()
{
    FCompareList.clear();
    FLastCompareRec = TCompareRec();
    FDiffStats = TDiffStats();
    FRunStart = 0;
}

std::optional<TReachedPoint> FurthestReached(const qint32 *forward, const qint32 *backward, int kLow, int kHigh,
                                             int lenX, int lenY)
{
    std::optional<TReachedPoint> furthest;
    qint64 best = -1;
    const qint64 total = qint64(lenX) + lenY;
    for (int k = kLow; k <= kHigh; ++k) {
        for (const bool fromStart : {true, false}) {
            const int x = fromStart ? forward[k] : backward[k];
            if (x == UnreachedLow || x == UnreachedHigh)
                continue;
            const int y = x - k;
            if (x < -1 || x >= lenX || y < -1 || y >= lenY)
                continue;
            const qint64 before = qint64(x) + y + 2;
            if (before == 0 || before == total)
                continue;
            const qint64 progress = fromStart ? before : total - before;
            if (progress > best) {
                best = progress;
                furthest = TReachedPoint{x, y};
            }
        }
    }
    return furthest;
}

int TDiffEngine::CostLimit(int len1, int len2) const
{
    if (FCostLimit > 0)
        return FCostLimit;
    // About the square root of the lengths, never below a floor that keeps
    // ordinary files minimal.
    constexpr int Floor = 4096;
    int limit = 1;
    for (qint64 total = qint64(len1) + len2; total > 0; total >>= 2)
        limit <<= 1;
    return std::max(Floor, limit);
}

bool TDiffEngine::PumpMessages()
{
    // Comparisons run on workers: nothing is pumped, only a cancel is seen.
    return !FCancelled;
}

TCompareRec &TDiffEngine::PairWithTrailingRun()
{
    TCompareRec &rec = FCompareList[FRunStart];
    rec.Kind = ckModify;
    ++FDiffStats.modifies;
    ++FRunStart;
    // Once the whole run is paired, the next step of the other kind stands
    // alone.
    if (FRunStart == FCompareList.size())
        FLastCompareRec.Kind = ckModify;
    return rec;
}

// The k-th matched item of the first list pairs with the k-th of the
// second.
void TDiffEngine::LayOutAroundMatches(const TIntSequences &whole, const TItemsThatMayMatch &kept)
{
    std::vector<bool> matched1(kept.Kept1.size());
    std::vector<bool> matched2(kept.Kept2.size());
    TKeptWalk walk1(kept.Kept1);
    TKeptWalk walk2(kept.Kept2);
    for (const TCompareRec &rec : std::as_const(FCompareList)) {
        if (rec.Kind == ckNone) {
            matched1[size_t(walk1.PositionOf(rec.oldIndex1))] = true;
            matched2[size_t(walk2.PositionOf(rec.oldIndex2))] = true;
        }
    }
    Clear();
    ReserveSteps(qsizetype(whole.Length1()) + whole.Length2());
    int next1 = 0;
    int next2 = 0;
    const auto changesUpTo = [&](int end1, int end2) {
        AddChange(whole, next1, end1 - next1, ckDelete);
        AddChange(whole, end1, end2 - next2, ckAdd);
    };
    for (int match1 = 0, match2 = 0;; ++match1, ++match2) {
        while (match1 < whole.Length1() && !matched1[size_t(match1)])
            ++match1;
        while (match2 < whole.Length2() && !matched2[size_t(match2)])
            ++match2;
        if (match1 == whole.Length1() || match2 == whole.Length2())
            break;
        changesUpTo(match1, match2);
        next1 = match1 + 1;
        next2 = match2 + 1;
    }
    changesUpTo(whole.Length1(), whole.Length2());
    MatchEqualModifies(whole);
    AddChange(whole, whole.Length1(), 0, ckNone);
}

} // namespace tools
