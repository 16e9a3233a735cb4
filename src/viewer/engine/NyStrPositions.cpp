#include "viewer/engine/NyStrPositions.h"

#include "viewer/engine/NyxSProc.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <optional>

namespace viewer {

namespace {

// The marks of spaces, tabs and line ends. The OEM font shows its own glyphs
// at the OEM codes 250, 249 and 254; these are the same glyphs.
constexpr QChar MarkSpace(0x00B7);
constexpr QChar MarkTab(0x00BB);
constexpr QChar MarkCR(0x00B6);
constexpr QChar MarkSpaceOem(0x00B7);
constexpr QChar MarkTabOem(0x2219);
constexpr QChar MarkCROem(0x25A0);

// Drawn and measured with a left-to-right override in front, so that text of
// right-to-left scripts keeps the file's order and every character edge grows
// from left to right.
constexpr QChar LeftToRightOverride(0x202D);

QString DrawnText(const QString &ADisplay) { return LeftToRightOverride + ADisplay; }

// The mark of a character no installed font can draw, as the fixed modes
// mark non-printable bytes.
constexpr QChar MarkUndrawable(u'.');

// The writing system of a script that Qt shapes only through a font's
// OpenType tables; Any for the others.
QFontDatabase::WritingSystem ShapedWritingSystem(QChar::Script AScript)
{
    switch (AScript) {
    case QChar::Script_Syriac: return QFontDatabase::Syriac;
    case QChar::Script_Thaana: return QFontDatabase::Thaana;
    case QChar::Script_Devanagari: return QFontDatabase::Devanagari;
    case QChar::Script_Bengali: return QFontDatabase::Bengali;
    case QChar::Script_Gurmukhi: return QFontDatabase::Gurmukhi;
    case QChar::Script_Gujarati: return QFontDatabase::Gujarati;
    case QChar::Script_Oriya: return QFontDatabase::Oriya;
    case QChar::Script_Tamil: return QFontDatabase::Tamil;
    case QChar::Script_Telugu: return QFontDatabase::Telugu;
    case QChar::Script_Kannada: return QFontDatabase::Kannada;
    case QChar::Script_Malayalam: return QFontDatabase::Malayalam;
    case QChar::Script_Sinhala: return QFontDatabase::Sinhala;
    case QChar::Script_Khmer: return QFontDatabase::Khmer;
    case QChar::Script_Nko: return QFontDatabase::Nko;
    default: return QFontDatabase::Any;
    }
}

// A character of such a script with no installed font for its writing
// system would make Qt try every font, warn for each on standard error and
// draw nothing readable: a binary file read as UTF-16 is full of them.
bool IsDrawable(QChar AChar)
{
    const QFontDatabase::WritingSystem system = ShapedWritingSystem(AChar.script());
    if (system == QFontDatabase::Any)
        return true;
    // Drawing happens on the GUI thread; the fonts installed do not change
    // while the viewer runs.
    static std::array<std::optional<bool>, QFontDatabase::WritingSystemsCount> covered;
    std::optional<bool> &known = covered[system];
    if (!known)
        known = !QFontDatabase::families(system).isEmpty();
    return *known;
}

} // namespace

QString NyDrawnString(const QString &AStr, const TNyBinHexOutputOptions &AOptions)
{
    return DrawnText(NyDisplayString(AStr, AOptions));
}

QString NyDisplayString(const QString &AStr, const TNyBinHexOutputOptions &AOptions, QList<int> *ACharEnds)
{
    TNyTabOptions tabOptions;
    tabOptions.TabSize = AOptions.TabSize;
    tabOptions.FixedPitch = AOptions.IsFontFixed;
    tabOptions.ShowMarks = AOptions.ShowNonPrintable;
    tabOptions.MarkChar = AOptions.IsFontOem ? MarkTabOem : MarkTab;
    const QChar spaceMark = AOptions.IsFontOem ? MarkSpaceOem : MarkSpace;

    QString result;
    result.reserve(AStr.length() + 16);
    if (ACharEnds) {
        ACharEnds->clear();
        ACharEnds->reserve(AStr.length());
    }
    for (const QChar c : AStr) {
        if (c == u'\t') {
            tabOptions.Column = int(result.length()) + 1;
            QString padding;
            TabPadding(tabOptions, padding);
            result += padding;
        } else if (c == u' ' && AOptions.ShowNonPrintable) {
            result += spaceMark;
        } else {
            result += IsDrawable(c) ? c : MarkUndrawable;
        }
        if (ACharEnds)
            ACharEnds->append(int(result.length()));
    }
    if (AOptions.ShowNonPrintable && AOptions.ShowCR)
        result += AOptions.IsFontOem ? MarkCROem : MarkCR;
    return result;
}

QList<int> NyCharEdges(const TNyCanvas &ACanvas, const QString &AStr, const TNyBinHexOutputOptions &AOptions)
{
    QList<int> charEnds;
    const QString drawn = DrawnText(NyDisplayString(AStr, AOptions, &charEnds));
    const int count = std::min<int>(int(AStr.length()), NyMaxEdgeChars);

    QTextLayout layout(drawn, ACanvas.Font, const_cast<QPaintDevice *>(ACanvas.Device));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();

    QList<int> edges;
    edges.reserve(count + 1);
    edges.append(0);
    int last = 0;
    for (int k = 0; k < count; ++k) {
        // +1 steps over the override in front.
        last = std::max(last, qRound(line.cursorToX(charEnds[k] + 1)));
        edges.append(last);
    }
    return edges;
}

int NyStringWidth(const TNyCanvas &ACanvas, const QString &AStr, const TNyBinHexOutputOptions &AOptions)
{
    return QFontMetrics(ACanvas.Font, ACanvas.Device).horizontalAdvance(NyDrawnString(AStr, AOptions));
}

qint64 TStrPosRecord::PosOfChar(int AIndex, int ACharSize) const
{
    if (Offsets.isEmpty())
        return Pos + qint64(AIndex) * ACharSize;
    return Pos + Offsets[std::clamp<int>(AIndex, 0, int(Offsets.size()) - 1)];
}

int TStrPosRecord::CharOfPos(qint64 APos, int ACharSize) const
{
    const qint64 offset = APos - Pos;
    const int length = int(Str.length());
    if (Offsets.isEmpty())
        return int(std::clamp<qint64>(offset / ACharSize, 0, length));
    auto after = std::upper_bound(Offsets.cbegin(), Offsets.cend(), offset);
    int index = std::clamp<int>(int(after - Offsets.cbegin()) - 1, 0, length);
    // Both units of a surrogate pair come from one character: take the first.
    while (index > 0 && Offsets[index - 1] == Offsets[index])
        --index;
    return index;
}

void TStrPositions::Clear(int ACharSize, int ALineHeight)
{
    for (int i = 0; i < FNum; ++i)
        FArray[i] = TStrPosRecord();
    FNum = 0;
    FHex.fill(0);
    FHexNum = 0;
    FHexLen = 0;
    FHexMargin = 0;
    FCharSize = ACharSize;
    FLineHeight = ALineHeight;
}

void TStrPositions::Add(const QString &AStr, int AX, int AY, qint64 APos, const QList<qint32> &AOffsets)
{
    if (FNum >= MaxStrings)
        return;
    FArray[FNum] = TStrPosRecord{AStr, QPoint(AX, AY), APos, AOffsets};
    ++FNum;
}

void TStrPositions::AddHex(int APos, int AX, int ALen, int ANum)
{
    if (APos >= 0 && APos < MaxHexCells)
        FHex[APos] = AX;
    FHexLen = ALen;
    FHexNum = std::min(ANum, int(MaxHexCells));
}

void TStrPositions::AddHexMargin(int AX)
{
    FHexMargin = AX;
}

qint64 TStrPositions::GetPosFromCoord(const TNyCanvas &ACanvas, int AX, int AY,
                                      const TNyBinHexOutputOptions &AOptions, bool AStrict) const
{
    if (FNum == 0)
        return -1;
    if (AY < FArray[0].Pnt.y())
        return AStrict ? -1 : FArray[0].Pos;

    const auto found = std::find_if(FArray.cbegin(), FArray.cbegin() + FNum, [&](const TStrPosRecord &r) {
        return AY >= r.Pnt.y() && AY < r.Pnt.y() + FLineHeight;
    });
    if (found == FArray.cbegin() + FNum)
        return AStrict ? -1 : FArray[FNum - 1].EndPos(FCharSize);
    const TStrPosRecord &record = *found;

    if (AX <= record.Pnt.x()) {
        if (FHexNum > 0 && FHexMargin > 0 && AX <= FHexMargin) {
            for (int j = FHexNum - 1; j >= 0; --j)
                if (FHex[j] + FHexLen / 2 <= AX)
                    return record.Pos + qint64(j + 1) * FCharSize;
        }
        return AStrict ? -1 : record.Pos;
    }

    const QList<int> edges = NyCharEdges(ACanvas, record.Str, AOptions);
    for (int k = 1; k < edges.size(); ++k)
        if (AX < record.Pnt.x() + (edges[k - 1] + edges[k]) / 2)
            return record.PosOfChar(k - 1, FCharSize);
    return AStrict ? -1 : record.EndPos(FCharSize);
}

bool TStrPositions::HoldsPos(const TStrPosRecord &ARecord, qint64 APos) const
{
    return ARecord.Pos <= APos && APos <= ARecord.EndPos(FCharSize);
}

bool TStrPositions::GetCoordFromPos(const TNyCanvas &ACanvas, qint64 APos, const TNyBinHexOutputOptions &AOptions,
                                    int &AX, int &AY) const
{
    for (int i = 0; i < FNum; ++i) {
        const TStrPosRecord &record = FArray[i];
        if (!HoldsPos(record, APos))
            continue;
        const QList<int> edges = NyCharEdges(ACanvas, record.Str, AOptions);
        const int index = std::min<int>(record.CharOfPos(APos, FCharSize), int(edges.size()) - 1);
        AX = record.Pnt.x() + edges[index];
        AY = record.Pnt.y();
        return true;
    }
    return false;
}

int TStrPositions::GetScreenWidth(const TNyCanvas &ACanvas, const TNyBinHexOutputOptions &AOptions) const
{
    int width = 0;
    for (int i = 0; i < FNum; ++i)
        width = std::max(width, FArray[i].Pnt.x() + NyStringWidth(ACanvas, FArray[i].Str, AOptions));
    return width;
}

TStrPosRecord TStrPositions::GetStrPosRecord(qint64 APos) const
{
    for (int i = 0; i < FNum; ++i)
        if (HoldsPos(FArray[i], APos))
            return FArray[i];
    return TStrPosRecord();
}

} // namespace viewer
