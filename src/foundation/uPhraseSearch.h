#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// Finding a phrase in data read block by block, on the bytes themselves:
// UTF-8, UTF-16 in either byte order, and pages of one byte per character,
// with case folding and whole words. The viewer's stream search and the file
// search both stand on it.
namespace foundation {

// Separators of whole-word search: codes 0-47, 58-64, 91-94, 96 and 123-127.
// Digits, letters, the underscore and every code from 128 up are word characters.
constexpr bool IsWordSeparator(char32_t c)
{
    return c <= 47 || (c >= 58 && c <= 64) || (c >= 91 && c <= 94) || c == 96
        || (c >= 123 && c <= 127);
}

// The lower case the searches compare, one character for one: a character
// keeps its UTF-16 length.
char32_t LowerOf(char32_t c);

struct TPhraseMatch {
    qint64 Start = -1;
    qint64 Length = 0;
    qint64 FirstCharLength = 0; // the step of the next forward search
};

// One block of the data as read, with what is known about its edges.
struct TPhraseBlock {
    QByteArrayView Bytes;
    qint64 Start = 0;              // offset of Bytes[0] in the data
    bool StartIsSeparator = false; // the data, or the search without context, starts here
    bool AtDataEnd = false;
    bool NeedsSync = false;        // Start may lie inside a character
    quint64 Generation = 0;        // the same for the same bytes read once
};

// Forward searches accept matches starting at MinStart or later, backward
// ones matches ending at MaxEnd or earlier.
struct TPhraseBounds {
    bool Forward = true;
    qint64 MinStart = 0;
    qint64 MaxEnd = 0;
};

struct TPhraseBlockOutcome {
    TPhraseMatch Match;
    // Forward: where the next block starts, a character boundary; backward:
    // where this block's characters began (the next block ends an overlap later).
    qint64 Resume = 0;
};

enum class TNeighbour { Separator, Word, Unknown };

inline TNeighbour NeighbourOf(char32_t c)
{
    return IsWordSeparator(c) ? TNeighbour::Separator : TNeighbour::Word;
}

inline bool IsWholeWord(TNeighbour before, TNeighbour after)
{
    return before == TNeighbour::Separator && after == TNeighbour::Separator;
}

class TPhraseBlockMatcher {
public:
    virtual ~TPhraseBlockMatcher() = default;
    // Consecutive blocks share this many bytes, so that a match with both its
    // neighbours lies whole in one of them.
    virtual qint64 Overlap() const = 0;
    // Bytes read before a forward search's start to see the character there.
    virtual qint64 ContextBefore() const = 0;
    virtual qint64 MaxCharSize() const = 0;
    virtual TPhraseBlockOutcome Find(const TPhraseBlock &block, const TPhraseBounds &bounds) = 0;
};

enum class TPhraseUnits { Utf8, Utf16LE, Utf16BE, SingleByte };

// The byte forms of each character of a text: every character of the same
// lower case, encoded, its own lower case first.
using TCaseForms = std::vector<std::vector<QByteArray>>;

// The forms of each character of a text in UTF-8 or UTF-16.
TCaseForms UnicodeCaseForms(const QString &text, TPhraseUnits units);

// Searches for the pattern's one byte form. With foldAscii the pattern is
// lower-case ASCII and so is each block before the search, which is exact
// when no other byte of the data lowers to an ASCII letter. Separators tell
// the word separators of a page of one byte per character.
std::unique_ptr<TPhraseBlockMatcher> MakeBytePhraseMatcher(QByteArray pattern, TPhraseUnits units, bool wholeWords,
                                                           std::array<bool, 256> separators = {},
                                                           bool foldAscii = false);
// Case-insensitive search on the bytes, without decoding: each character of
// the text may stand in the data as any of its forms.
std::unique_ptr<TPhraseBlockMatcher> MakeCaseFormsPhraseMatcher(TCaseForms forms, TPhraseUnits units,
                                                                bool wholeWords,
                                                                std::array<bool, 256> separators = {});
// The matcher for a text in UTF-8 or UTF-16 data, searched on the bytes;
// null when the text has no exact byte form (a lone surrogate, or U+FFFD,
// which stands for bytes that were lost).
std::unique_ptr<TPhraseBlockMatcher> MakeUnicodePhraseMatcher(const QString &text, TPhraseUnits units,
                                                              bool caseSens, bool wholeWords);

// A forward search through data read in order, block after block, without
// seeking: files searched once from start to end.
enum class TPhraseScanResult { Found, NotFound, Stopped, Failed };

// Reads up to maxSize bytes into data: the count read, 0 at the end of the
// data, -1 on failure.
using TPhraseRead = std::function<qint64(char *data, qint64 maxSize)>;

// What one scanner keeps from search to search: its buffer.
struct TPhraseScanner {
    QByteArray Buffer;
    // Bytes read at a time, besides the overlap kept from the block before.
    qint64 BlockSize = qint64(1) << 20;

    // Whether the phrase occurs in the data. Stopped is asked after every
    // block: true ends the search at once.
    TPhraseScanResult FindForward(TPhraseBlockMatcher &matcher, const TPhraseRead &read,
                                  const std::function<bool()> &stopped);
};

} // namespace foundation
