#pragma once

#include "tools/DiffTypes.h"
#include "tools/Diff_ND.h"
#include "tools/Diff_NP.h"

namespace tools {

// One facade over both diff engines; results are read from the engine of
// the algorithm used last.
class TDiff : public QObject {
public:
    explicit TDiff(QObject *owner = nullptr);

    // Both return False only when a comparison is already running; a
    // cancellation shows in Cancelled.
    bool Execute(const QList<quint32> &alist1, const QList<quint32> &alist2, TDiffAlgorithm aDiffAlgorithm,
                 const TItemsMatch &confirm = {});
    bool Execute(const QString &s1, const QString &s2, TDiffAlgorithm aDiffAlgorithm, bool bIgnoreCase);

    void Cancel();
    void Clear();
    int Count() const { return Engine().Count(); }
    TCompareRec GetCompare(int index) const { return Engine().GetCompare(index); }
    TDiffStats DiffStats() const { return Engine().DiffStats(); }
    const QList<TCompareRec> &CompareList() const { return Engine().CompareList(); }
    bool Cancelled() const { return FCancelled; }
    // Whether a comparison runs now (on any thread).
    bool Executing() const { return FExecuting; }
    TDiffAlgorithm DiffAlgorithm() const { return FDiffAlgorithm; }
    void SetDiffAlgorithm(TDiffAlgorithm value) { FDiffAlgorithm = value; }

private:
    const TDiffEngine &Engine() const;
    TDiffEngine &Engine();
    template <class TRun>
    bool ExecuteWith(TDiffAlgorithm aDiffAlgorithm, TRun run);

    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FExecuting{false};
    TDiffAlgorithm FDiffAlgorithm = algNP;
    TNDDiff FDiff_ND;
    TNPDiff FDiff_NP;
};

// The line as the line comparison sees it: without white space when
// IgnoreBlanks, upper-cased when IgnoreCase.
QString NormalizeLine(const QString &Line, bool IgnoreCase, bool IgnoreBlanks);
// CRC-32 of the UTF-16LE bytes of the normalized line; 0 for an empty one.
quint32 HashLine(const QString &Line, bool IgnoreCase, bool IgnoreBlanks);
// The same of a line taken as it is.
quint32 HashUtf16(QStringView Line);
// Whether two lines are equal under the same normalization; confirms a
// match of their hashes.
bool SameLine(const QString &Line1, const QString &Line2, bool IgnoreCase, bool IgnoreBlanks);

} // namespace tools
