#pragma once

#include "tools/DiffTextLines.h"
#include "tools/DiffTypes.h"

#include <QByteArray>
#include <QDateTime>

namespace tools {

// One compared file as the report needs it: its lines without their line
// breaks, the break they end with and whether the last one has it.
struct TDiffReportFile {
    QString FileName;
    QDateTime Modified;
    TDiffTxtLines Lines;
    QByteArray LineBreak = "\n";
    bool FinalLineBreak = true;
};

// The comparison as a unified diff without context lines, UTF-8 without a
// byte-order mark, that GNU patch applies to the first file to give the
// second. Each hunk holds one run of steps of one change kind; steps are
// those of a line-list comparison of file1.Lines with file2.Lines.
QByteArray BuildDiffReport(const TDiffReportFile &file1, const TDiffReportFile &file2,
                           const QList<TCompareRec> &steps);

// "yyyy-mm-dd hh:nn:ss.zzz +hhmm": the time as it reads in its own time
// zone, with the offset from UTC in force at that moment.
QString DiffReportStamp(const QDateTime &time);

} // namespace tools
