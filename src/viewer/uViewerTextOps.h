#pragma once

#include "foundation/uColors.h"

#include <QByteArray>
#include <QColor>
#include <QString>

// Texts and bytes the viewer window's commands produce: the hexadecimal
// dumps of "Copy hexa view", the content of "Save selection to file", the
// find box's colours and the status bar's labels.
namespace viewer {

// The smallest even number of hexadecimal digits whose largest value
// reaches AEndOffset.
int HexaOffsetWidth(qint64 AEndOffset);
// 16 bytes a line: offset, ": | ", the bytes in hexadecimal, "| ", the
// bytes as characters (control characters as "."); lines end with CR LF.
QByteArray HexaViewText(const QByteArray &ABytes, qint64 AStart);
// 8 UTF-16 characters a line (16 bytes of offset), built like the above;
// each character of the text column comes after a left-to-right override.
QString UHexViewText(const QString &AText, qint64 AStartByte);

// What "Save selection to file" writes: UTF-16 text gets FF FE and a wanted
// UTF-8 text EF BB BF, unless the text starts with it already.
QByteArray SelectionFileBytes(const QByteArray &ASelection, bool AIsUtf16, bool AWantsUtf8Bom);

// The find box's text colour on a fail colour: white on dark colours (the
// sum of red, green and blue at most 384), else black.
QColor FindFailTextColor(const QColor &ABackground);
// Highlight-all is refused for files this large or larger.
constexpr qint64 HighlightAllSizeLimit = 0x1F400000;

// Status bar labels; a row or column below 1 shows "--".
QString StatusRowText(qint64 ARow);
QString StatusColumnText(qint64 AColumn);
QString StatusOffsetText(qint64 AOffset);
QString StatusSelectionText(qint64 ALength);
QString StatusFileSizeText(qint64 ASize);

} // namespace viewer
