#pragma once

#include "foundation/uPhraseSearch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace viewer {

using foundation::IsWordSeparator;
QByteArray WordSeparatorChars();

// Positions are 1-based; 0 means none.
void ReplaceFirstWide(QString &s, const QString &pattern, const QString &replacement);
// One pass from the left, continuing after each inserted replacement, so a
// replacement that holds the pattern cannot loop.
void ReplaceAllWide(QString &s, const QString &pattern, const QString &replacement);
inline void ReplaceAllWideStr(QString &s, const QString &pattern, const QString &replacement)
{
    ReplaceAllWide(s, pattern, replacement);
}
// Each "%s" in turn takes the next value; text inside a value is never
// taken for a later "%s".
QString FormatWide(const QString &templ, const QStringList &values);
int LastCharInSetPos(QStringView set, QStringView s);
// From the last "." after the last "/" to the end, the dot included.
QString ExtractFileExtPart(const QString &name);
QString ExtractFileNamePart(const QString &name);
// Lower case per character with the simple mapping, so the length and every
// index stay as they were.
QString LowerCaseWide(QStringView s);
void LowerCaseWideInPlace(QString &s);

// The in-memory finder: 1-based index of a match, 0 for none. With whole
// words the characters around a match must be separators; the text's near
// edge counts as one, its far edge (in the search direction) only when
// farEdge is set.
int FindTextInBufferA(QByteArrayView pattern, QByteArrayView text, bool forward, bool wholeWords,
                      bool caseSens, bool farEdge);
int FindTextInBufferW(QStringView pattern, QStringView text, bool forward, bool wholeWords,
                      bool caseSens, bool farEdge);

constexpr int SmallerInt(int a, int b) { return a < b ? a : b; }
constexpr int LargerInt(int a, int b) { return a > b ? a : b; }
constexpr qint64 SmallerInt64(qint64 a, qint64 b) { return a < b ? a : b; }
constexpr qint64 LargerInt64(qint64 a, qint64 b) { return a > b ? a : b; }
inline void ClampLow(int &x, int bound) { x = LargerInt(x, bound); }
inline void ClampHigh(int &x, int bound) { x = SmallerInt(x, bound); }
inline void ClampLow64(qint64 &x, qint64 bound) { x = LargerInt64(x, bound); }
inline void ClampHigh64(qint64 &x, qint64 bound) { x = SmallerInt64(x, bound); }

void ReplaceZerosA(QByteArray &s);
void ReplaceZerosW(QString &s);
// Drops one trailing space or tab.
void TrimTrailingBlank(QString &s);
// Drops one trailing path separator.
void DropTrailingBackslashA(QByteArray &s);
QString RepeatWideChar(QChar c, int n);

struct TNyTabOptions {
    int TabSize = 8;
    int Column = 1; // 1-based column of the tab
    bool FixedPitch = true;
    bool ShowMarks = false;
    QChar MarkChar = QChar(0x00BB);
};
void TabPadding(const TNyTabOptions &options, QString &padding);
void ExpandTabs(QString &s, TNyTabOptions &options);

// UTF-16 units of the buffer, swapped when big-endian; an odd last byte is dropped.
void BufferToWideString(QByteArrayView buffer, bool bigEndian, QString &s);
// The list is written like "txt,log,ini".
bool IsExtensionInList(const QString &name, const QByteArray &list);
void CutAtSubstringA(QByteArray &s, QByteArrayView pattern);
void CutAtSubstringW(QString &s, QStringView pattern);
constexpr bool IsLineBreakChar(QChar c) { return c == u'\r' || c == u'\n'; }
// Replaces %NAME% by the variable's value; unknown names stay as written.
QString ExpandEnvVars(const QString &s);

} // namespace viewer
