#include "tools/uDiffReport.h"

#include <algorithm>
#include <cstdlib>

namespace tools {

namespace {

// Names with characters that would break the header line are written in
// the quoted form GNU patch reads back.
QByteArray QuotedFileName(const QString &name)
{
    const QByteArray raw = name.toUtf8();
    const bool plain = std::none_of(raw.begin(), raw.end(), [](char c) {
        return uchar(c) < 0x20 || c == 0x7F || c == '"' || c == '\\';
    });
    if (plain)
        return raw;
    QByteArray quoted = "\"";
    for (const char c : raw) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            if (uchar(c) < 0x20 || c == 0x7F)
                quoted += '\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
            else
                quoted += c;
        }
    }
    return quoted + '"';
}

QByteArray HeaderLine(const char *marker, const TDiffReportFile &file)
{
    return marker + QuotedFileName(file.FileName) + '\t' + DiffReportStamp(file.Modified).toUtf8() + '\n';
}

// The bytes that end line index of the file: none for a last line without
// its break.
QByteArray LineEnd(const TDiffReportFile &file, int index)
{
    if (index == file.Lines.size() - 1 && !file.FinalLineBreak)
        return {};
    return file.LineBreak;
}

// A hunk of the report: one run of steps of one change kind.
class THunk {
public:
    void Begin(TChangeKind kind, int before1, int before2)
    {
        // A side without lines in the hunk names the line after which it
        // applies, as GNU patch reads it.
        FStart1 = kind == ckAdd ? before1 : before1 + 1;
        FStart2 = kind == ckDelete ? before2 : before2 + 1;
    }

    void AddLine(char marker, const TDiffReportFile &file, int index)
    {
        const QByteArray end = LineEnd(file, index);
        FBody += marker + file.Lines.value(index).toUtf8() + end;
        if (end.isEmpty())
            FBody += "\n\\ No newline at end of file\n";
        ++(marker == '-' ? FCount1 : FCount2);
    }

    // The hunk as written, empty when it holds no lines; starts anew.
    QByteArray Take()
    {
        if (FBody.isEmpty())
            return {};
        const QByteArray text = QByteArray("@@ -") + QByteArray::number(FStart1) + ',' + QByteArray::number(FCount1)
            + " +" + QByteArray::number(FStart2) + ',' + QByteArray::number(FCount2) + " @@\n" + FBody;
        *this = THunk();
        return text;
    }

private:
    int FStart1 = 0;
    int FCount1 = 0;
    int FStart2 = 0;
    int FCount2 = 0;
    QByteArray FBody;
};

} // namespace

QString DiffReportStamp(const QDateTime &time)
{
    const int offsetMinutes = time.offsetFromUtc() / 60;
    const QChar sign = offsetMinutes < 0 ? u'-' : u'+';
    const int minutes = std::abs(offsetMinutes);
    return time.toString(u"yyyy-MM-dd hh:mm:ss.zzz") + u' ' + sign
        + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

QByteArray BuildDiffReport(const TDiffReportFile &file1, const TDiffReportFile &file2,
                           const QList<TCompareRec> &steps)
{
    QByteArray report = HeaderLine("--- ", file1) + HeaderLine("+++ ", file2);
    THunk hunk;
    int consumed1 = 0; // lines of each file before the current step
    int consumed2 = 0;
    TChangeKind previous = ckNone;
    for (const TCompareRec &step : steps) {
        TChangeKind kind = step.Kind;
        // Matching lines that end differently (line break style, or a
        // missing final break) are still a change for patch.
        if (kind == ckNone && LineEnd(file1, consumed1) != LineEnd(file2, consumed2))
            kind = ckModify;
        if (kind != previous && kind != ckNone) {
            report += hunk.Take();
            hunk.Begin(kind, consumed1, consumed2);
        }
        if (kind == ckDelete || kind == ckModify)
            hunk.AddLine('-', file1, consumed1);
        if (kind == ckAdd || kind == ckModify)
            hunk.AddLine('+', file2, consumed2);
        if (kind != ckAdd)
            ++consumed1;
        if (kind != ckDelete)
            ++consumed2;
        previous = kind;
    }
    return report + hunk.Take();
}

} // namespace tools
