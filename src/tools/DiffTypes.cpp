#include "tools/DiffTypes.h"

#include <QCoreApplication>

namespace tools {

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
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    return !FCancelled;
}

void TDiffEngine::Append(const TCompareRec &rec)
{
    if (FCompareList.isEmpty() || FCompareList.last().Kind != rec.Kind)
        FRunStart = FCompareList.size();
    FCompareList.append(rec);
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

} // namespace tools
