#include "tools/Diff.h"

#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>

#include <libdeflate.h>

namespace tools {

TDiff::TDiff(QObject *owner)
    : QObject(owner)
{
}

template <class TRun>
bool TDiff::ExecuteWith(TDiffAlgorithm aDiffAlgorithm, TRun run)
{
    if (FExecuting)
        return false;
    FCancelled = false;
    FExecuting = true;
    const auto idle = qScopeGuard([this] { FExecuting = false; });
    FDiffAlgorithm = aDiffAlgorithm;
    if (FDiffAlgorithm == algND)
        run(FDiff_ND);
    else
        run(FDiff_NP);
    // A cancel from another thread may come after the engine's last check:
    // a cancelled comparison never leaves results.
    if (FCancelled)
        Engine().Clear();
    return true;
}

namespace {

bool MatchesHold(const QList<TCompareRec> &steps, const TItemsMatch &confirm)
{
    return std::all_of(steps.cbegin(), steps.cend(), [&](const TCompareRec &step) {
        return step.Kind != ckNone || confirm(step.oldIndex1, step.oldIndex2);
    });
}

} // namespace

// Equal values are nearly always equal items, so the values alone are
// compared first and only the matches of the result are confirmed; the
// search that confirms every comparison runs only when one of them fails.
// A script whose matches all hold is as short for the items as for their
// values: no common subsequence of the items is longer than the longest
// one of their values.
bool TDiff::Execute(const QList<quint32> &alist1, const QList<quint32> &alist2, TDiffAlgorithm aDiffAlgorithm,
                    const TItemsMatch &confirm)
{
    return ExecuteWith(aDiffAlgorithm, [&](auto &engine) {
        if (!engine.Execute(alist1, alist2) || !confirm || MatchesHold(engine.CompareList(), confirm))
            return;
        engine.Execute(alist1, alist2, confirm);
    });
}

bool TDiff::Execute(const QString &s1, const QString &s2, TDiffAlgorithm aDiffAlgorithm, bool bIgnoreCase)
{
    return ExecuteWith(aDiffAlgorithm, [&](auto &engine) { engine.Execute(s1, s2, bIgnoreCase); });
}

void TDiff::Cancel()
{
    FCancelled = true;
    Engine().Cancel();
}

void TDiff::Clear()
{
    Engine().Clear();
}

const TDiffEngine &TDiff::Engine() const
{
    if (FDiffAlgorithm == algND)
        return FDiff_ND;
    return FDiff_NP;
}

TDiffEngine &TDiff::Engine()
{
    if (FDiffAlgorithm == algND)
        return FDiff_ND;
    return FDiff_NP;
}

namespace {

bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= 0xFF)
        return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0;
    const QChar::Category category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

} // namespace

QString NormalizeLine(const QString &Line, bool IgnoreCase, bool IgnoreBlanks)
{
    QString result = Line;
    if (IgnoreBlanks)
        result.removeIf(IsBlank);
    if (IgnoreCase)
        result = result.toUpper();
    return result;
}

quint32 HashLine(const QString &Line, bool IgnoreCase, bool IgnoreBlanks)
{
    return HashUtf16(NormalizeLine(Line, IgnoreCase, IgnoreBlanks));
}

quint32 HashUtf16(QStringView Line)
{
    if (Line.isEmpty())
        return 0;
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        QString littleEndian(Line.size(), Qt::Uninitialized);
        qToLittleEndian<char16_t>(Line.utf16(), Line.size(), littleEndian.data());
        return libdeflate_crc32(0, littleEndian.utf16(), size_t(Line.size()) * 2);
    }
    return libdeflate_crc32(0, Line.utf16(), size_t(Line.size()) * 2);
}

bool SameLine(const QString &Line1, const QString &Line2, bool IgnoreCase, bool IgnoreBlanks)
{
    if (!IgnoreCase && !IgnoreBlanks)
        return Line1 == Line2;
    return NormalizeLine(Line1, IgnoreCase, IgnoreBlanks) == NormalizeLine(Line2, IgnoreCase, IgnoreBlanks);
}

} // namespace tools
