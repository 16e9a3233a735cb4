/*
 * Builds the viewer's hexadecimal dumps, the bytes of a saved selection and the status bar's label
 * texts. The functions keep no state between calls: what they return follows from their arguments
 * and, for the labels, from the language texts. Both dumps take their offset width from
 * HexaOffsetWidth and write the offsets through OffsetText, so the two layouts stay alike.
 */
#include "viewer/uViewerTextOps.h"

#include "foundation/libFileFolderFcts.h"
#include "viewer/QMViewerSearch.h"

namespace viewer {

namespace {

constexpr int BytesPerHexaLine = 16;
constexpr int CharsPerUHexLine = 8;
constexpr QChar LeftToRightOverride(0x202D);
constexpr int AutomaticSizeUnit = -1;

// Pads with zeros up to AWidth but never cuts: 0x1F0 with width 4 gives "01F0", and a longer
// number stays whole.
template <typename T>
T OffsetText(qint64 AOffset, int AWidth)
{
    const QString text = QString::number(AOffset, 16).toUpper().rightJustified(AWidth, u'0');
    if constexpr (std::is_same_v<T, QByteArray>)
        return text.toLatin1();
    else
        return text;
}

// Replaces every "%s" in the text, so it does not suit a label with two different values.
QString WithValue(const char *AKey, const char *ADefault, const QString &AValue)
{
    return LangConstOr(AKey, ADefault).replace(QLatin1String("%s"), AValue);
}

} // namespace

int HexaOffsetWidth(qint64 AEndOffset)
{
    int width = 2;
    // End offset 255 fits in two digits, while 256 needs four. The limit of 16 also keeps the
    // shift at 56 bits or less, as shifting a 64-bit value by 64 is undefined.
    while (width < 16 && (quint64(1) << (4 * width)) - 1 < quint64(AEndOffset))
        width += 2;
    return width;
}

QByteArray HexaViewText(const QByteArray &ABytes, qint64 AStart)
{
    // The width comes from the end of the whole block, so the columns line up: 16 bytes from 0xF0
    // end at 0x100, and their line begins with "00F0".
    const int width = HexaOffsetWidth(AStart + ABytes.size());
    QByteArray text;
    for (qsizetype line = 0; line < ABytes.size(); line += BytesPerHexaLine) {
        const QByteArray bytes = ABytes.mid(line, BytesPerHexaLine);
        text += OffsetText<QByteArray>(AStart + line, width) + ": | ";
        for (const char byte : bytes)
            text += QByteArray(1, byte).toHex().toUpper() + ' ';
        // Each missing byte takes three spaces, two digits and a gap; a last line of 5 bytes gets
        // 33.
        text += QByteArray(3 * (BytesPerHexaLine - bytes.size()), ' ') + "| ";
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // turn into dots. They are copied unchanged.
        for (const char byte : bytes)
            text += quint8(byte) < 0x20 || byte == 0x7F ? '.' : byte;
        text += "\r\n";
    }
    return text;
}

QString UHexViewText(const QString &AText, qint64 AStartByte)
{
    const int width = HexaOffsetWidth(AStartByte + 2 * AText.size());
    QString text;
    for (qsizetype line = 0; line < AText.size(); line += CharsPerUHexLine) {
        const QString chars = AText.mid(line, CharsPerUHexLine);
        text += OffsetText<QString>(AStartByte + 2 * line, width) + QLatin1String(": | ");
        for (const QChar c : chars)
            text += QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0') + u' ';
        // Five spaces for each missing character: four digits and a gap.
        text += QString(5 * (CharsPerUHexLine - chars.size()), u' ') + QLatin1String("| ");
        // The override keeps right-to-left letters in the order of their codes in the dump.
        for (const QChar c : chars)
            text += QString(LeftToRightOverride) + (c.unicode() < 0x20 ? QChar(u'.') : c);
        text += QLatin1String("\r\n");
    }
    return text;
}

QByteArray SelectionFileBytes(const QByteArray &ASelection, bool AIsUtf16, bool AWantsUtf8Bom)
{
    static const QByteArray utf16Bom("\xFF\xFE", 2);
    static const QByteArray utf8Bom("\xEF\xBB\xBF", 3);
    // The UTF-8 wish has no effect on UTF-16 text. An empty selection still gets its mark, so the
    // result is then the mark alone.
    if (AIsUtf16 && !ASelection.startsWith(utf16Bom))
        return utf16Bom + ASelection;
    if (!AIsUtf16 && AWantsUtf8Bom && !ASelection.startsWith(utf8Bom))
        return utf8Bom + ASelection;
    return ASelection;
}

QColor FindFailTextColor(const QColor &ABackground)
{
    // A grey of 128, 128, 128 sums to exactly 384 and still gets white; one step more in any
    // channel gives black.
    return ABackground.red() + ABackground.green() + ABackground.blue() <= 384 ? QColor(Qt::white)
                                                                               : QColor(Qt::black);
}

QString StatusRowText(qint64 ARow)
{
    return WithValue("QMViewPosRow", "Row: %s", ARow > 0 ? QString::number(ARow) : QStringLiteral("--"));
}

QString StatusColumnText(qint64 AColumn)
{
    return WithValue("QMViewPosColumn", "Column: %s",
                     AColumn > 0 ? QString::number(AColumn) : QStringLiteral("--"));
}

QString StatusOffsetText(qint64 AOffset)
{
    QString text = LangConstOr("QMViewPosOffset", "Offset: %s (0x%s)");
    // Just the first "%s" is replaced here, leaving the second for the hexadecimal form: 255 gives
    // "Offset: 255 (0x000000FF)" with the default text.
    text.replace(text.indexOf(QLatin1String("%s")), 2, QString::number(AOffset));
    return text.replace(QLatin1String("%s"), QString::number(AOffset, 16).toUpper().rightJustified(8, u'0'));
}

QString StatusSelectionText(qint64 ALength)
{
    return WithValue("QMViewPosSelLength", "Selection length: %s", QString::number(ALength));
}

QString StatusFileSizeText(qint64 ASize)
{
    QString text = LangConstOr("QMViewPosFileSize", "File size: %s (%s)");
    // Filled in two steps like the offset: the plain number first, then the formatted size.
    text.replace(text.indexOf(QLatin1String("%s")), 2, QString::number(ASize));
    return text.replace(QLatin1String("%s"), foundation::FormatFileSize(AutomaticSizeUnit, double(ASize)));
}

} // namespace viewer
