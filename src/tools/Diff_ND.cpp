/*
 * Computes an edit script between two strings or two value lists with a search run from both ends
 * at once. Each Execute strips the common tail and head, and Run prepares the diagonal buffers and
 * calls RecursiveDiff on what is left. That finds a point where the two searches meet, or settles
 * for SplitAtFurthest past the cost limit, and recurses into the left part before the right. The
 * order matters because AddChange only appends steps, filling in as matches the items skipped
 * since the last change.
 */
#include "tools/Diff_ND.h"

#include <QScopeGuard>

#include <stdexcept>

namespace tools {

namespace {

// The common tail of both ranges, shortening them.
template <class TSeq>
void StripCommonTail(const TSeq &seq, int &len1, int &len2)
{
    // Runs before the head is stripped, so that no item counts twice: [7, 7] against [7] leaves
    // lengths 1 and 0, and the head loop then does nothing.
    while (len1 > 0 && len2 > 0 && seq.Match(TSeq::First + len1 - 1, TSeq::First + len2 - 1)) {
        --len1;
        --len2;
    }
}

// The largest k not above limit with the parity of from.
int HighestWithParity(int from, int limit)
{
    // From 7 with limit 4 this gives 3, from 6 it gives 4.
    return from <= limit ? from : from - ((from - limit + 1) / 2) * 2;
}

} // namespace

TNDDiff::TNDDiff(QObject *owner)
    : TDiffEngine(owner)
{
}

bool TNDDiff::Execute(const QString &s1, const QString &s2, bool bIgnoreCase)
{
    if (FExecuting)
        return false;
    const TChrSequences seq{s1, s2, bIgnoreCase};
    int len1 = seq.Length1();
    int len2 = seq.Length2();
    StripCommonTail(seq, len1, len2);
    const int tail1 = len1;
    const int tail2 = len2;
    // Compares two characters of the same string, which seq.Match cannot do.
    const auto sameChars = [bIgnoreCase](QChar c1, QChar c2) {
        return c1 == c2 || (bIgnoreCase && c1.toLower() == c2.toLower());
    };
    int k = 1;
    while (len1 > 0 && len2 > 0 && seq.Match(k, k)) {
        // A repeated first character makes the head ambiguous ("aab" against
        // "ab"); leave its alignment to the search.
        if (k + 1 <= tail1 && k + 1 <= tail2 && !seq.Match(k + 1, k + 1)
            && (sameChars(s1[k - 1], s1[k]) || seq.Match(k, k + 1))) {
            // Gives back the whole head, not just the repeated character: "xaac" against "xabd"
            // restarts at 1 with lengths 4 and 4.
            k = 1;
            len1 = tail1;
            len2 = tail2;
            break;
        }
        --len1;
        --len2;
        ++k;
    }
    return Run(seq, k, len1, len2);
}

bool TNDDiff::Execute(const QList<quint32> &alist1, const QList<quint32> &alist2, const TItemsMatch &confirm)
{
    if (FExecuting)
        return false;
    return RunSettingAside(alist1, alist2, confirm, [this](const TIntSequences &seq) { return RunLists(seq); });
}

bool TNDDiff::RunLists(const TIntSequences &seq)
{
    int len1 = seq.Length1();
    int len2 = seq.Length2();
    StripCommonTail(seq, len1, len2);
    int k = 0;
    // Afterwards one side is empty or the ranges differ at both ends, which RecursiveDiff requires
    // of lists.
    while (len1 > 0 && len2 > 0 && seq.Match(k, k)) {
        --len1;
        --len2;
        ++k;
    }
    return Run(seq, k, len1, len2);
}

template <class TSeq>
bool TNDDiff::Run(const TSeq &seq, int start, int len1, int len2)
{
    FCancelled = false;
    FExecuting = true;
    // Runs on each way out, also when RecursiveDiff throws, so the engine never stays marked as
    // executing.
    const auto idle = qScopeGuard([this] {
        FExecuting = false;
        FDiagBuffer = {};
        bDiagBuffer = {};
    });
    Clear();
    ReserveSteps(qsizetype(len1) + len2);
    // Every diagonal from -(len2 + 1) to len1 + 1 may be read.
    FDiagBuffer.assign(size_t(len1) + size_t(len2) + 3, 0);
    bDiagBuffer.assign(size_t(len1) + size_t(len2) + 3, 0);
    if (len1 > 0 || len2 > 0)
        RecursiveDiff(seq, start, start, len1, len2);
    // A cancelled search leaves a partial script, which is dropped.
    if (FCancelled) {
        Clear();
        return false;
    }
    // A count of 0 adds no change but emits the matches still due after the last one, the stripped
    // tail included.
    AddChange(seq, TSeq::First + seq.Length1(), 0, ckNone);
    return true;
}

template <class TSeq>
void TNDDiff::RecursiveDiff(const TSeq &seq, int offset1, int offset2, int len1, int len2)
{
    constexpr bool compareInts = TSeq::First == 0;
    if (FCancelled)
        return;
    if (compareInts && len1 == 0 && len2 == 0)
        throw std::logic_error("oops!");
    if (len1 == 0) {
        AddChange(seq, offset1, len2, ckAdd);
        return;
    }
    if (len2 == 0) {
        AddChange(seq, offset1, len1, ckDelete);
        return;
    }
    if (len1 == 1 && len2 == 1) {
        if (compareInts && seq.Match(offset1, offset2))
            throw std::logic_error("oops!");
        // The delete has already moved the first position to offset1, so the add starts one
        // further on; otherwise identical positions would not line up. After a match the two pair
        // into one modify.
        AddChange(seq, offset1, 1, ckDelete);
        AddChange(seq, offset1 + 1, 1, ckAdd);
        return;
    }

    // A diagonal k = x - y joins position x of the first range with
    // position y of the second; a stored value is the x of the last item
    // consumed (forward) or of the first item not yet consumed (backward).
    const int M = std::min(std::max(len1, len2), MaxDiagonal);
    // Shifted so that negative diagonals can be indexed. The recursive calls refill these same
    // buffers, so nothing may be read from them after the first such call.
    const PDiags fDiag = FDiagBuffer.data() + len2 + 1;
    const PDiags bDiag = bDiagBuffer.data() + len2 + 1;
    std::fill(fDiag - (len2 + 1), fDiag + len1 + 2, UnreachedLow);
    std::fill(bDiag - (len2 + 1), bDiag + len1 + 2, UnreachedHigh);
    const int delta = len1 - len2;
    const bool deltaOdd = (delta & 1) != 0;
    fDiag[0] = -1;
    bDiag[delta] = len1 - 1;

    const int costLimit = CostLimit(len1, len2);
    for (int D = 1; D <= M; ++D) {
        if (D % 200 == 0 && !PumpMessages())
            return;
        // Round D has not begun, so D - 1 is the last one whose points are complete. Without a
        // usable point the search simply goes on.
        if (D > costLimit && SplitAtFurthest(seq, offset1, offset2, len1, len2, D - 1))
            return;
        for (int k = HighestWithParity(D, len1); k >= std::max(-D, -len2); k -= 2) {
            // Either one more item of the first range is deleted (from k - 1) or one of the second
            // is added (from k + 1), whichever gets further; a tie deletes.
            int x = fDiag[k - 1] >= fDiag[k + 1] ? fDiag[k - 1] + 1 : fDiag[k + 1];
            int y = x - k;
            while (x + 1 < len1 && y + 1 < len2 && seq.Match(offset1 + x + 1, offset2 + y + 1)) {
                ++x;
                ++y;
            }
            fDiag[k] = x;
            // In this round the backward values date from round D - 1, whose diagonals share the
            // parity of k only when delta is odd. Lists [1, 2] and [3] meet at D = 2 on k = 2 with
            // x = 1, y = -1, giving parts of 2 and 0, then 0 and 1 items.
            if (deltaOdd && fDiag[k] >= bDiag[k]) {
                int xs = x + 1;
                int ys = y + 1;
                // Keeps the left part from ending in a match; the items passed over are emitted as
                // matches by a later AddChange.
                while (xs > 0 && ys > 0 && seq.Match(offset1 + xs - 1, offset2 + ys - 1)) {
                    --xs;
                    --ys;
                }
                RecursiveDiff(seq, offset1, offset2, xs, ys);
                RecursiveDiff(seq, offset1 + x + 1, offset2 + y + 1, len1 - x - 1, len2 - y - 1);
                return;
            }
        }
        for (int k = HighestWithParity(delta + D, len1); k >= std::max(delta - D, -len2); k -= 2) {
            int x = std::min(bDiag[k - 1], bDiag[k + 1] - 1);
            int y = x - k;
            while (x >= 0 && y >= 0 && seq.Match(offset1 + x, offset2 + y)) {
                --x;
                --y;
            }
            bDiag[k] = x;
            if (fDiag[k] >= bDiag[k]) {
                RecursiveDiff(seq, offset1, offset2, x + 1, y + 1);
                int xe = x + 1;
                int ye = y + 1;
                // The mirror case: the right part must not begin with a match.
                while (xe < len1 && ye < len2 && seq.Match(offset1 + xe, offset2 + ye)) {
                    ++xe;
                    ++ye;
                }
                RecursiveDiff(seq, offset1 + xe, offset2 + ye, len1 - xe, len2 - ye);
                return;
            }
        }
    }
    throw std::runtime_error(compareInts ? "oops - error in RecursiveDiffInt()" : "oops - error in RecursiveDiffChr()");
}

template <class TSeq>
bool TNDDiff::SplitAtFurthest(const TSeq &seq, int offset1, int offset2, int len1, int len2, int D)
{
    const PDiags fDiag = FDiagBuffer.data() + len2 + 1;
    const PDiags bDiag = bDiagBuffer.data() + len2 + 1;
    const int delta = len1 - len2;
    // Covers the diagonals of both searches, around 0 and around delta, clipped to those inside
    // the ranges.
    const int kLow = std::max(-len2, std::min(-D, delta - D));
    const int kHigh = std::min(len1, std::max(D, delta + D));
    const std::optional<TReachedPoint> furthest = FurthestReached(fDiag, bDiag, kLow, kHigh, len1, len2);
    if (!furthest)
        return false;
    // X and Y are the last positions before the split, so one more is the number of items on the
    // left. Neither part holds everything, so the recursion ends.
    const int splitX = furthest->X + 1;
    const int splitY = furthest->Y + 1;
    DiffPart(seq, offset1, offset2, splitX, splitY);
    DiffPart(seq, offset1 + splitX, offset2 + splitY, len1 - splitX, len2 - splitY);
    return true;
}

template <class TSeq>
void TNDDiff::DiffPart(const TSeq &seq, int offset1, int offset2, int len1, int len2)
{
    // Unlike a meeting point, this split can leave parts that begin or end alike, or match
    // entirely; RecursiveDiff throws on an empty pair of list ranges.
    TrimMatchingEnds(seq, offset1, offset2, len1, len2);
    if (len1 > 0 || len2 > 0)
        RecursiveDiff(seq, offset1, offset2, len1, len2);
}

} // namespace tools
