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
