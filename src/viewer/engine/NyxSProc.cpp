/*
 * Searches, edits and converts strings held in memory. Both finders lower copies of pattern and
 * text when case is ignored, then run the same template on bytes or UTF-16 units. The file-name
 * helpers build on LastCharInSetPos, whose 1-based result doubles as the number of characters to
 * skip.
 */
#include "viewer/engine/NyxSProc.h"

#include "viewer/engine/NyxAssert.h"

#include <QtEndian>

namespace viewer {

namespace {

constexpr char32_t CodeOf(QChar c) { return c.unicode(); }
// The cast keeps bytes from 128 up in the range 128 to 255; a signed char would turn into a huge
// code.
constexpr char32_t CodeOf(char c) { return uchar(c); }

// Candidates are tried from the near edge on; see FindTextInBufferW.
template <typename View>
int FindInBuffer(View pattern, View text, bool forward, bool wholeWords, bool farEdge)
{
    // The number of possible start indexes: a text of 5 and a pattern of 2 give 4, indexes 0 to 3.
    // It drops below 1 when the pattern is longer than the text.
    const qsizetype count = text.size() - pattern.size() + 1;
    if (pattern.isEmpty() || text.isEmpty() || count < 1)
        return 0;
    const auto accepted = [&](qsizetype i) {
        if (!wholeWords)
            return true;
        const bool atStart = i == 0;
        const bool atEnd = i == count - 1;
        // A match touching the far edge is refused unless farEdge is set, as the word might go on
        // beyond this text. Searching "cat" forward in "a cat" gives 0 without farEdge and 3 with
        // it.
        if (!farEdge && (forward ? atEnd : atStart))
            return false;
        if (!atStart && !IsWordSeparator(CodeOf(text[i - 1])))
            return false;
        return atEnd || IsWordSeparator(CodeOf(text[i + pattern.size()]));
    };
    if (forward) {
        // Stepping by one, not by the pattern's length, also tries candidates that overlap a
        // rejected one.
        for (qsizetype i = text.indexOf(pattern); i >= 0; i = text.indexOf(pattern, i + 1)) {
            if (accepted(i))
                return int(i + 1);
        }
    } else {
        // The search starts at the last index where the pattern fits. Index 0 must end the loop
        // explicitly, because lastIndexOf takes -1 as the end of the text and would start over.
        for (qsizetype i = text.lastIndexOf(pattern, count - 1); i >= 0;
             i = i > 0 ? text.lastIndexOf(pattern, i - 1) : -1) {
            if (accepted(i))
                return int(i + 1);
        }
    }
    return 0;
}

} // namespace

QByteArray WordSeparatorChars()
{
    QByteArray separators;
    for (int c = 0; c < 128; ++c) {
        if (IsWordSeparator(char32_t(c)))
            separators.append(char(c));
    }
    return separators;
}

void ReplaceFirstWide(QString &s, const QString &pattern, const QString &replacement)
{
    // An empty pattern would be found at index 0 and put the replacement in front, so it counts as
    // not found.
    const qsizetype at = pattern.isEmpty() ? -1 : s.indexOf(pattern);
    if (at >= 0)
        s.replace(at, pattern.size(), replacement);
}

void ReplaceAllWide(QString &s, const QString &pattern, const QString &replacement)
{
    if (!pattern.isEmpty())
        s.replace(pattern, replacement);
}

QString FormatWide(const QString &templ, const QStringList &values)
{
    QString result = templ;
    qsizetype from = 0;
    for (const QString &value : values) {
        // Spare values are ignored and spare "%s" stay. "%s-%s" with the values "a%s" and "b"
        // gives "a%s-b".
        const qsizetype at = result.indexOf(u"%s", from);
        if (at < 0)
            break;
        result.replace(at, 2, value);
        from = at + value.size();
    }
    return result;
}

int LastCharInSetPos(QStringView set, QStringView s)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        if (set.contains(s[i]))
            return int(i + 1);
    }
    return 0;
}

QString ExtractFileExtPart(const QString &name)
{
    // Whichever of dot and slash comes last decides: "a.b/c" stops at the slash and has no
    // extension, while "x.tar.gz" gives ".gz".
    const int at = LastCharInSetPos(u"./", name);
    return at > 0 && name[at - 1] == u'.' ? name.mid(at - 1) : QString();
}

QString ExtractFileNamePart(const QString &name)
{
    return name.mid(LastCharInSetPos(u"/", name));
}

QString LowerCaseWide(QStringView s)
{
    QString result = s.toString();
    LowerCaseWideInPlace(result);
    return result;
}

void LowerCaseWideInPlace(QString &s)
{
    // The non-const data() detaches the string first, so copies sharing its buffer stay unchanged.
    char16_t *units = reinterpret_cast<char16_t *>(s.data());
    const qsizetype size = s.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        // The subtraction wraps in 16 bits, so codes below 'A' become large and one comparison
        // tests the whole range A to Z. Setting 0x20 turns 0x41 into 0x61.
        if (c < 128) {
            // Branch-free for ASCII, the bulk of most text.
            units[i] = c | char16_t(char16_t(c - u'A') < 26u ? 0x20 : 0);
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, units[i + 1]));
            // A mapping that would need a different number of units is skipped, here and in the
            // branch below, which keeps the length.
            if (QChar::requiresSurrogates(lower)) {
                units[i] = QChar::highSurrogate(lower);
                units[i + 1] = QChar::lowSurrogate(lower);
            }
            ++i;
        } else {
            const char32_t lower = QChar::toLower(char32_t(c));
            if (!QChar::requiresSurrogates(lower))
                units[i] = char16_t(lower);
        }
    }
}

int FindTextInBufferA(QByteArrayView pattern, QByteArrayView text, bool forward, bool wholeWords,
                      bool caseSens, bool farEdge)
{
    if (caseSens)
        return FindInBuffer(pattern, text, forward, wholeWords, farEdge);
    // ASCII letters only: lowering other bytes would break multi-byte text.
    const QByteArray lowerPattern = pattern.toByteArray().toLower();
    const QByteArray lowerText = text.toByteArray().toLower();
    return FindInBuffer(QByteArrayView(lowerPattern), QByteArrayView(lowerText), forward,
                        wholeWords, farEdge);
}

int FindTextInBufferW(QStringView pattern, QStringView text, bool forward, bool wholeWords,
                      bool caseSens, bool farEdge)
{
    if (caseSens)
        return FindInBuffer(pattern, text, forward, wholeWords, farEdge);
    // Lowering keeps the length, so a position found in the copies also holds in the caller's
    // text.
    const QString lowerPattern = LowerCaseWide(pattern);
    const QString lowerText = LowerCaseWide(text);
    return FindInBuffer(QStringView(lowerPattern), QStringView(lowerText), forward, wholeWords,
                        farEdge);
}

void ReplaceZerosA(QByteArray &s)
{
    s.replace('\0', ' ');
}

void ReplaceZerosW(QString &s)
{
    s.replace(QChar(0), u' ');
}

void TrimTrailingBlank(QString &s)
{
    if (s.endsWith(u' ') || s.endsWith(u'\t'))
        s.chop(1);
}

void DropTrailingBackslashA(QByteArray &s)
{
    // Unlike DropTrailingBackslashW, this turns a lone "/" into an empty string.
    if (s.endsWith('/'))
        s.chop(1);
}

QString RepeatWideChar(QChar c, int n)
{
    return n > 0 ? QString(n, c) : QString();
}

void TabPadding(const TNyTabOptions &options, QString &padding)
{
    NyAssert(options.TabSize >= 1, "Tab size too small");
    // With fixed pitch the padding reaches the next tab stop: at size 8, column 1 gives 8 spaces,
    // column 6 gives 3 and column 8 gives 1. Otherwise it is the full tab size.
    const int size = options.FixedPitch
                         ? options.TabSize - (options.Column - 1) % options.TabSize
                         : options.TabSize;
    padding = RepeatWideChar(u' ', size);
    if (options.ShowMarks)
        padding[padding.size() / 2] = options.MarkChar;
}

void ExpandTabs(QString &s, TNyTabOptions &options)
{
    // Tabs must be expanded from the left, since a tab's column depends on the padding inserted
    // before it. With size 4, "ab" and a tab give column 3 and two spaces. The caller's Column is
    // overwritten and keeps the last tab's value.
    for (qsizetype at = s.indexOf(u'\t'); at >= 0; at = s.indexOf(u'\t', at)) {
        options.Column = int(at + 1);
        QString padding;
        TabPadding(options, padding);
        s.replace(at, 1, padding);
    }
}

void BufferToWideString(QByteArrayView buffer, bool bigEndian, QString &s)
{
    const qsizetype units = buffer.size() / 2;
    s.resize(units);
    char16_t *target = reinterpret_cast<char16_t *>(s.data());
    for (qsizetype i = 0; i < units; ++i) {
        const char *unit = buffer.data() + 2 * i;
        // These Qt readers accept unaligned addresses, so the buffer may start anywhere.
        target[i] = bigEndian ? qFromBigEndian<char16_t>(unit) : qFromLittleEndian<char16_t>(unit);
    }
}

bool IsExtensionInList(const QString &name, const QByteArray &list)
{
    if (name.isEmpty() || list.isEmpty())
        return false;
    const QString extension = ExtractFileExtPart(name).mid(1);
    if (extension.isEmpty())
        return false;
    // Commas around both sides make whole items match: "tx" is not found in ",txt,log,". Spaces in
    // the list are not trimmed.
    const QString items = u',' + QString::fromLocal8Bit(list).toLower() + u',';
    return items.contains(u',' + extension.toLower() + u',');
}

void CutAtSubstringA(QByteArray &s, QByteArrayView pattern)
{
    const qsizetype at = s.indexOf(pattern);
    if (at >= 0)
        s.truncate(at);
}

void CutAtSubstringW(QString &s, QStringView pattern)
{
    // An empty pattern is found at index 0 and so empties the string.
    const qsizetype at = s.indexOf(pattern);
    if (at >= 0)
        s.truncate(at);
}

QString ExpandEnvVars(const QString &s)
{
    QString result;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = s.indexOf(u'%', from);
        const qsizetype close = open < 0 ? -1 : s.indexOf(u'%', open + 1);
        if (close < 0)
            break;
        const QString name = s.mid(open + 1, close - open - 1);
        // A variable that is set but empty is replaced by nothing. Inserted values are not
        // expanded again, as the scan runs over s.
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            result += QStringView(s).mid(from, open - from);
            result += qEnvironmentVariable(name.toLocal8Bit().constData());
            from = close + 1;
        } else {
            // The closing sign may open the next reference.
            result += QStringView(s).mid(from, close - from);
            // In "100% of %HOME%" the first pair encloses " of ", which is normally no variable;
            // restarting at its closing sign lets HOME still be found.
            from = close;
        }
    }
    result += QStringView(s).mid(from);
    return result;
}

} // namespace viewer
