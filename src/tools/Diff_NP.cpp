#include "tools/Diff_NP.h"

#include <QScopeGuard>

#include <stdexcept>

namespace tools {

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

bool TNPDiff::Execute(const QList<quint32> &alist1, const QList<quint32> &alist2, const TItemsMatch &confirm)
{
    if (FExecuting)
        return false;
    return RunSettingAside(alist1, alist2, confirm, [this](const TIntSequences &seq) { return Run(seq); });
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
