/*
 * Finds a text in a stream, forwards or backwards, by reading blocks that overlap so that a match
 * across a border is seen whole. FindFirst saves the text and options; FindNext works out a new
 * start from the last match and searches with them again. Search runs the loop: it gets a matcher,
 * which compares raw bytes where the encoding allows it and decoded text otherwise, and each block
 * yields either a match or the position to resume from. The cache keeps the matcher and the last
 * block between calls, so changing the source must mark that block invalid.
 */
#include "viewer/engine/NyStreamSearch.h"

#include "viewer/engine/NyxAssert.h"
#include "viewer/engine/NyxSProc.h"
#include "viewer/engine/NyxUTF8Detect.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace viewer {

namespace {

using foundation::IsWholeWord;
using foundation::LowerOf;
using foundation::NeighbourOf;
using foundation::TCaseForms;
using foundation::TNeighbour;
using foundation::TPhraseUnits;
using TMatch = TNyStreamSearch::TMatch;
using TBlock = foundation::TPhraseBlock;
using TBounds = foundation::TPhraseBounds;
using TBlockOutcome = foundation::TPhraseBlockOutcome;
using TBlockMatcher = foundation::TPhraseBlockMatcher;

// Decodes each block to UTF-16, with the byte offset of every unit, and
// compares there: any code page, any case, any text.
class TDecodeMatcher final : public TBlockMatcher {
public:
    TDecodeMatcher(const QString &text, TNyEncoding encoding,
                   std::unique_ptr<TNyCodepageConverter> converter, bool caseSens, bool wholeWords)
        : FPattern(caseSens ? text : LowerCaseWide(text)), FEncoding(encoding),
          FConverter(std::move(converter)), FCaseSens(caseSens), FWholeWords(wholeWords)
    {
    }

    // Two spare characters leave room for a neighbour on each side of the text: five UTF-16 units
    // need (5 + 2) * 2 = 14 bytes.
    qint64 Overlap() const override { return (FPattern.size() + 2) * MaxCharSize(); }

    // How many bytes Search reads ahead of the start position so that the whole-word check can see
    // the character before a match. With 0, Search treats the start position as following a
    // separator.
    qint64 ContextBefore() const override
    {
        if (!FConverter)
            return 2;
        switch (FConverter->Kind()) {
        case TNyCodepageKind::SingleByte: return 1;
        case TNyCodepageKind::Utf8: return 4;
        default: return 0; // no safe way back into multi-byte text
        }
    }

    qint64 MaxCharSize() const override { return FConverter ? FConverter->MaxCharSize() : 2; }

    // Searches one block and returns either a match in stream offsets or, with no match, the
    // Resume position from which Search places the next block. Text indexes become byte offsets
    // only where a position or bound has to be known.
    TBlockOutcome Find(const TBlock &block, const TBounds &bounds) override
    {
        const qsizetype start = block.NeedsSync ? SyncIndex(block) : 0;
        const QByteArrayView bytes = block.Bytes.sliced(start);
        const qint64 textStart = block.Start + start;
        QList<qint32> &offsets = FOffsets;
        // A block searched again (the next match) is decoded only once.
        if (block.Generation != FTextGeneration || FTextStart != textStart) {
            FText = Decode(bytes, block.AtDataEnd, nullptr, FDecodedEnd);
            // Only the text is folded, while the offsets come from a decoding without folding;
            // lower-casing therefore has to keep every unit at its index.
            if (!FCaseSens)
                LowerCaseWideInPlace(FText);
            FHaveOffsets = false;
            FTextGeneration = block.Generation;
            FTextStart = textStart;
        }
        const QString &text = FText;
        const qsizetype decodedEnd = FDecodedEnd;
        // The byte offsets cost a second decoding; most blocks never need them.
        const auto needOffsets = [&] {
            if (!FHaveOffsets)
                Decode(bytes, block.AtDataEnd, &offsets, FDecodedEnd);
            FHaveOffsets = true;
        };
        const qsizetype n = text.size();
        const qsizetype length = FPattern.size();
        const auto byteAt = [&](qsizetype unit) -> qsizetype {
            needOffsets();
            return unit < n ? offsets[unit] : decodedEnd;
        };
        // The flag speaks of the block's first byte, so it no longer holds once SyncIndex has
        // skipped some.
        const bool startIsSeparator = block.StartIsSeparator && start == 0;
        const bool endIsSeparator = block.AtDataEnd && decodedEnd == bytes.size();
        const auto accepted = [&](qsizetype i) {
            if (!bounds.Forward && textStart + byteAt(i + length) > bounds.MaxEnd)
                return false;
            if (!FWholeWords)
                return true;
            const TNeighbour before = i > 0 ? NeighbourOf(text[i - 1].unicode())
                                            : (startIsSeparator ? TNeighbour::Separator : TNeighbour::Unknown);
            const TNeighbour after = i + length < n ? NeighbourOf(text[i + length].unicode())
                                                    : (endIsSeparator ? TNeighbour::Separator : TNeighbour::Unknown);
            return IsWholeWord(before, after);
        };
        const auto found = [&](qsizetype i) {
            needOffsets();
            // Both units of a surrogate pair can share one offset, so the loop runs to the next
            // offset: a four-byte UTF-8 character gives FirstCharLength 4, not 0.
            qsizetype next = i + 1;
            while (next < n && offsets[next] == offsets[i])
                ++next;
            TBlockOutcome outcome;
            outcome.Match.Start = textStart + offsets[i];
            outcome.Match.Length = byteAt(i + length) - offsets[i];
            outcome.Match.FirstCharLength = byteAt(next) - offsets[i];
            return outcome;
        };

        if (bounds.Forward) {
            qsizetype first = 0;
            if (bounds.MinStart > textStart) {
                needOffsets();
                // Picks the first unit that starts at or after the bound. With offsets 0, 1, 3, 4
                // and a bound of 2, inside the second character, the search begins at index 2.
                first = std::lower_bound(offsets.cbegin(), offsets.cend(), bounds.MinStart - textStart)
                        - offsets.cbegin();
            }
            for (qsizetype i = text.indexOf(FPattern, first); i >= 0; i = text.indexOf(FPattern, i + 1)) {
                if (accepted(i))
                    return found(i);
            }
            return {TMatch(), ForwardResume(block, start, needOffsets)};
        }
        // Qt counts a negative start index from the end of the string, so both the first index and
        // i - 1 are kept from going below zero.
        for (qsizetype i = n >= length ? text.lastIndexOf(FPattern, n - length) : -1; i >= 0;
             i = i > 0 ? text.lastIndexOf(FPattern, i - 1) : -1) {
            if (accepted(i))
                return found(i);
        }
        // Bytes skipped before the first decoded character stay unsearched here; Search ends the
        // next block an overlap past this position and so covers them.
        return {TMatch(), textStart};
    }

private:
    // Turns bytes into UTF-16 and sets decodedEnd to the end of the last complete character: of
    // 101 bytes of UTF-16 data it decodes 100. Offsets are filled only when a list is given.
    QString Decode(QByteArrayView bytes, bool flush, QList<qint32> *offsets, qsizetype &decodedEnd)
    {
        QString text;
        if (!FConverter) {
            decodedEnd = bytes.size() - bytes.size() % 2;
            BufferToWideString(bytes, FEncoding == NyEncodingUtf16BE, text);
            if (offsets) {
                offsets->resize(text.size());
                for (qsizetype i = 0; i < text.size(); ++i)
                    (*offsets)[i] = qint32(2 * i);
            }
            return text;
        }
        FConverter->Reset();
        text = FConverter->ToUnicode(bytes, flush, offsets);
        // A character cut off by the block end stays pending and is not counted, unless flush
        // forced it out at the end of the data.
        decodedEnd = bytes.size() - (flush ? 0 : FConverter->Pending());
        return text;
    }

    // Where the first whole character of a block that may start inside one begins.
    qsizetype SyncIndex(const TBlock &block) const
    {
        if (block.Start == 0 || !FConverter)
            return 0;
        const QByteArrayView bytes = block.Bytes;
        const qsizetype reach = bytes.size() / 4;
        switch (FConverter->Kind()) {
        case TNyCodepageKind::SingleByte:
            return 0;
        case TNyCodepageKind::Utf8:
            // A UTF-8 character has at most three continuation bytes, so a lead or single byte
            // lies among any four consecutive bytes of valid text.
            for (qsizetype i = 0; i < qMin<qsizetype>(bytes.size(), 4); ++i) {
                if (IsUtf8LeadOrSingle(quint8(bytes[i])))
                    return i;
            }
            return 0;
        case TNyCodepageKind::MultiByte:
            // No byte below "0" is ever part of a longer character in these pages.
            for (qsizetype i = 0; i < reach; ++i) {
                if (quint8(bytes[i]) < 0x30)
                    return i + 1;
            }
            return 0;
        case TNyCodepageKind::Stateful:
            // These pages return to their initial state at a line end.
            for (qsizetype i = 0; i < reach; ++i) {
                if (bytes[i] == '\n')
                    return i + 1;
            }
            return 0;
        }
        return 0;
    }

    // The last character boundary an overlap before the block's end.
    template <typename NeedOffsets>
    qint64 ForwardResume(const TBlock &block, qsizetype start, NeedOffsets needOffsets)
    {
        // With a block of 1000 bytes and an overlap of 14 the next block starts at offset 986 or
        // just before it. A short last block can make this negative, but Search stops at the end
        // of the data without using the result.
        const qsizetype limit = block.Bytes.size() - Overlap();
        const TNyCodepageKind kind = FConverter ? FConverter->Kind() : TNyCodepageKind::SingleByte;
        if (!FConverter)
            return block.Start + limit - limit % 2;
        if (kind == TNyCodepageKind::SingleByte)
            return block.Start + limit;
        if (kind == TNyCodepageKind::Utf8) {
            qsizetype at = limit;
            while (at > start && !IsUtf8LeadOrSingle(quint8(block.Bytes[at])))
                --at;
            return block.Start + at;
        }
        needOffsets();
        // Takes the last character start at or before the limit; an offset of 0 would repeat the
        // same block, so then the limit itself is used.
        const auto after = std::upper_bound(FOffsets.cbegin(), FOffsets.cend(), limit - start);
        if (after != FOffsets.cbegin() && *(after - 1) > 0)
            return block.Start + start + *(after - 1);
        return block.Start + limit;
    }

    QString FPattern;
    TNyEncoding FEncoding;
    std::unique_ptr<TNyCodepageConverter> FConverter;
    bool FCaseSens;
    bool FWholeWords;
    QList<qint32> FOffsets; // kept from block to block
    QString FText;
    qsizetype FDecodedEnd = 0;
    bool FHaveOffsets = false;
    // Names the block FText came from. Search numbers blocks from 1, so 0 fits none of them.
    quint64 FTextGeneration = 0;
    qint64 FTextStart = -1;
};

// The bytes of a single-byte page that lower to each character of a text,
// and which bytes are word separators; empty when a character has no byte.
TCaseForms SingleByteCaseForms(TNyCodepageConverter &converter, const QString &text,
                               std::array<bool, 256> &separators)
{
    std::array<char32_t, 256> lowered {};
    for (int b = 0; b < 256; ++b) {
        converter.Reset();
        const QString decoded = converter.ToUnicode(QByteArray(1, char(b)), true);
        separators[b] = decoded.size() == 1 && IsWordSeparator(decoded[0].unicode());
        // A byte that does not decode to exactly one unit gets the replacement character, which
        // the loop below leaves out of every form list.
        lowered[b] = decoded.size() == 1 ? LowerOf(decoded[0].unicode()) : char32_t(QChar::ReplacementCharacter);
    }
    TCaseForms forms;
    for (const char32_t c : text.toUcs4()) {
        std::vector<QByteArray> charForms;
        for (int b = 0; b < 256; ++b)
            if (lowered[b] == LowerOf(c) && lowered[b] != QChar::ReplacementCharacter)
                charForms.push_back(QByteArray(1, char(b)));
        if (charForms.empty())
            return {};
        forms.push_back(std::move(charForms));
    }
    return forms;
}

// The one byte of a single-byte page for each character of the text, and
// which bytes are word separators; empty when a character has no byte or
// several bytes.
QByteArray SingleByteForm(TNyCodepageConverter &converter, const QString &text,
                          std::array<bool, 256> &separators)
{
    std::array<QString, 256> decoded;
    for (int b = 0; b < 256; ++b) {
        converter.Reset();
        decoded[b] = converter.ToUnicode(QByteArray(1, char(b)), true);
        separators[b] = decoded[b].size() == 1 && IsWordSeparator(decoded[b][0].unicode());
    }
    QByteArray bytes;
    for (const QChar c : text) {
        // A character found on two bytes cannot be searched as one byte pattern, since the data
        // could hold either; the caller then falls back to decoding.
        const auto count = std::count(decoded.cbegin(), decoded.cend(), QString(c));
        if (count != 1)
            return {};
        bytes.append(char(std::find(decoded.cbegin(), decoded.cend(), QString(c)) - decoded.cbegin()));
    }
    return bytes;
}

// Whether lower-casing ASCII bytes is exact case folding for the text in
// this page of one byte per character: the text is ASCII without "k" (the
// Kelvin sign lowers to it), the page keeps ASCII as it is and no other byte
// lowers to an ASCII letter.
bool AsciiFoldingIsExact(TNyCodepageConverter &converter, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || c.toLower() == u'k')
            return false;
    }
    for (int b = 0; b < 256; ++b) {
        converter.Reset();
        const QString decoded = LowerCaseWide(converter.ToUnicode(QByteArray(1, char(b)), true));
        const bool ascii = decoded.size() == 1 && decoded[0].unicode() < 0x80;
        // Below 0x80 a byte has to decode to its own character, lowered, as 0x41 does to "a"; from
        // 0x80 up, a byte must not lower to an ASCII letter.
        if (b < 0x80 ? decoded != QChar(b).toLower() : ascii && decoded[0].isLetter())
            return false;
    }
    return true;
}

// The matcher on the bytes of a page of one byte per character; null when a
// character of the text has no byte of its own there.
std::unique_ptr<TBlockMatcher> MakeSingleByteMatcher(TNyCodepageConverter &converter, const QString &text,
                                                     bool caseSens, bool wholeWords)
{
    std::array<bool, 256> separators {};
    const bool foldAscii = !caseSens && AsciiFoldingIsExact(converter, text);
    // Three routes: one exact pattern when case counts, a lowered pattern when ASCII folding is
    // exact, and otherwise a list of bytes for each character.
    if (!caseSens && !foldAscii) {
        TCaseForms forms = SingleByteCaseForms(converter, text, separators);
        if (forms.empty())
            return nullptr;
        return foundation::MakeCaseFormsPhraseMatcher(std::move(forms), TPhraseUnits::SingleByte, wholeWords,
                                                      separators);
    }
    const QByteArray pattern = SingleByteForm(converter, foldAscii ? text.toLower() : text, separators);
    if (pattern.isEmpty())
        return nullptr;
    return foundation::MakeBytePhraseMatcher(pattern, TPhraseUnits::SingleByte, wholeWords, separators, foldAscii);
}

// Negative encodings are the UTF-16 byte orders, others are code pages. Byte matchers are tried
// first; multi-byte and stateful pages, and a text a byte matcher cannot take, end up with
// TDecodeMatcher.
std::unique_ptr<TBlockMatcher> MakeMatcher(const QString &text, TNyEncoding encoding, bool caseSens,
                                           bool wholeWords)
{
    if (encoding < 0) {
        const TPhraseUnits units = encoding == NyEncodingUtf16BE ? TPhraseUnits::Utf16BE : TPhraseUnits::Utf16LE;
        if (auto matcher = foundation::MakeUnicodePhraseMatcher(text, units, caseSens, wholeWords))
            return matcher;
        return std::make_unique<TDecodeMatcher>(text, encoding, nullptr, caseSens, wholeWords);
    }
    auto converter = std::make_unique<TNyCodepageConverter>(ResolvedCodepageNumber(encoding));
    // Undecodable bytes turn into the replacement character, so a text containing it can match
    // them only after decoding; a lone surrogate has no valid byte form either.
    const bool bytesWork = QStringView(text).isValidUtf16() && !text.contains(QChar::ReplacementCharacter);
    if (bytesWork && converter->IsValid()) {
        std::unique_ptr<TBlockMatcher> matcher;
        if (converter->Kind() == TNyCodepageKind::Utf8)
            matcher = foundation::MakeUnicodePhraseMatcher(text, TPhraseUnits::Utf8, caseSens, wholeWords);
        else if (converter->Kind() == TNyCodepageKind::SingleByte)
            matcher = MakeSingleByteMatcher(*converter, text, caseSens, wholeWords);
        if (matcher)
            return matcher;
    }
    return std::make_unique<TDecodeMatcher>(text, encoding, std::move(converter), caseSens,
                                            wholeWords);
}

} // namespace

// What survives from one call to the next: the matcher with the parameters it was built for, and
// the last block read. Block.Bytes views Buffer, so Buffer may change only while BlockValid is
// false.
struct TNyStreamSearch::TSearchCache {
    QString Text;
    TNyEncoding Encoding = 0;
    bool CaseSens = false;
    bool WholeWords = false;
    std::unique_ptr<TBlockMatcher> Matcher;

    QByteArray Buffer;
    TBlock Block; // over Buffer while BlockValid
    bool BlockValid = false;
    qint64 DataEnd = 0;
    quint64 Generation = 0;

    TBlockMatcher &MatcherFor(const QString &text, TNyEncoding encoding, bool caseSens, bool wholeWords)
    {
        if (!Matcher || text != Text || encoding != Encoding || caseSens != CaseSens || wholeWords != WholeWords) {
            Matcher = MakeMatcher(text, encoding, caseSens, wholeWords);
            Text = text;
            Encoding = encoding;
            CaseSens = caseSens;
            WholeWords = wholeWords;
            BlockValid = false;
        }
        return *Matcher;
    }
};

TNyStreamSearch::TNyStreamSearch()
    : FCache(std::make_unique<TSearchCache>())
{
}

TNyStreamSearch::~TNyStreamSearch() = default;

void TNyStreamSearch::CloseOwnedStream()
{
    FCache->BlockValid = false;
    if (FOwnedStream && FStream == FOwnedStream.get())
        FStream = nullptr;
    FOwnedStream.reset();
}

void TNyStreamSearch::ClearSavedSearch()
{
    FSavedText.clear();
    FSavedEncoding = 0;
    FSavedOptions = {};
    FFoundStart = -1;
    FFoundLength = 0;
    FFoundStep = 0;
}

// An empty name closes the owned file but keeps the saved search; any other name drops the search
// before the open, which may throw.
void TNyStreamSearch::SetFileName(const QString &fileName)
{
    CloseOwnedStream();
    FFileName = fileName;
    if (fileName.isEmpty())
        return;
    ClearSavedSearch();
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        FFileName.clear();
        throw ENyException(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file->errorString()));
    }
    FOwnedStream = std::move(file);
    FStream = FOwnedStream.get();
}

void TNyStreamSearch::CloseSource()
{
    CloseOwnedStream();
    FStream = nullptr;
    FFileName.clear();
}

void TNyStreamSearch::SetStream(QIODevice *stream)
{
    CloseOwnedStream();
    FCache->BlockValid = false;
    ClearSavedSearch();
    FFileName.clear();
    FStream = stream;
}

// Without a callback the search goes on. A callback that clears the flag makes Search return no
// match, the same result as a text not found.
bool TNyStreamSearch::ReportProgress(qint64 currentPos, qint64 maximalPos)
{
    bool continueSearching = true;
    if (FOnProgress)
        FOnProgress(currentPos, maximalPos, continueSearching);
    return continueSearching;
}

bool TNyStreamSearch::SetFound(const TMatch &match)
{
    FFoundStart = match.Start;
    FFoundLength = match.Start >= 0 ? match.Length : 0;
    FFoundStep = match.Start >= 0 ? match.FirstCharLength : 0;
    return match.Start >= 0;
}

bool TNyStreamSearch::FindFirst(const QString &text, qint64 startPos, TNyEncoding encoding,
                                TNyStreamSearchOptions options)
{
    ClearSavedSearch();
    FSavedText = text;
    FSavedEncoding = encoding;
    FSavedOptions = options;
    const bool backward = options.testFlag(asoBackward);
    // Position 0 going backward means from the end; Search lowers the huge value to the last
    // character, 99 for 100 one-byte characters.
    if (backward && startPos == 0)
        startPos = std::numeric_limits<qint64>::max();
    // A new search reads the stream again, since its data may have changed after the block was
    // cached.
    FCache->BlockValid = false;
    return SetFound(Search(text, encoding, options, startPos, backward, false));
}

bool TNyStreamSearch::FindNext(bool findPrevious)
{
    NyAssert(!FSavedText.isEmpty(), "Search text is empty");
    // findPrevious reverses the saved direction, so in a backward search it goes forward.
    const bool backward = FSavedOptions.testFlag(asoBackward) != findPrevious;
    const qint64 charSize = FSavedEncoding < 0 ? 2 : 1;
    qint64 startPos = 0;
    if (backward) {
        // Matches ending at least one character before the last match ends.
        const qint64 length = FFoundLength > 0 ? FFoundLength : FSavedText.size() * charSize;
        // For a match at 100 of length 5 with one-byte characters this is 103, and Search allows
        // ends up to 104, one before the old end of 105.
        startPos = FFoundStart + length - 2 * charSize;
    } else {
        // Steps over the first character only, so overlapping matches are found: "aa" in "aaaa" at
        // 0, then 1, then 2.
        startPos = FFoundStart + (FFoundStep > 0 ? FFoundStep : charSize);
    }
    return SetFound(Search(FSavedText, FSavedEncoding, FSavedOptions, startPos, backward, true));
}

// Keeps a copy that ClearSavedSearch does not touch, so a search can be carried over a change of
// source with RestoreOptions.
void TNyStreamSearch::SaveOptions()
{
    FSavStart = FFoundStart;
    FSavLen = FFoundLength;
    FSavStep = FFoundStep;
    FSavEnc = FSavedEncoding;
    FSavText = FSavedText;
    FSavOpt = FSavedOptions;
}

void TNyStreamSearch::RestoreOptions()
{
    if (FSavText.isEmpty())
        return;
    FFoundStart = FSavStart;
    FFoundLength = FSavLen;
    FFoundStep = FSavStep;
    FSavedEncoding = FSavEnc;
    FSavedText = FSavText;
    FSavedOptions = FSavOpt;
}

TMatch TNyStreamSearch::Search(const QString &text, TNyEncoding encoding,
                               TNyStreamSearchOptions options, qint64 startPos, bool backward,
                               bool continuing)
{
    if (text.isEmpty())
        return {};
    NyAssert(FStream != nullptr, "Stream object not initialized");
    TSearchCache &cache = *FCache;
    TBlockMatcher *const matcher = &cache.MatcherFor(text, encoding, options.testFlag(asoCaseSens),
                                                     options.testFlag(asoWholeWords));
    const qint64 overlap = matcher->Overlap();
    const qint64 charSize = encoding < 0 ? 2 : 1;
    // The next match forward usually lies in the block the last one came
    // from; the size read with that block holds while it is searched.
    const TBlock &cached = cache.Block;
    const qint64 alignedStart = startPos / charSize * charSize;
    // The start has to lie past the block's first byte, so the character before it is there for
    // the whole-word check, and a full overlap has to follow it.
    const bool inCachedBlock = continuing && !backward && cache.BlockValid && cached.Start < alignedStart
                               && alignedStart + overlap < cached.Start + cached.Bytes.size();
    const qint64 size = inCachedBlock ? cache.DataEnd : FStream->size();
    if (size < charSize)
        return {};
    // A trailing half unit is ignored: 7 bytes of UTF-16 give dataEnd 6 and a last start of 4.
    qint64 dataEnd = size - size % charSize;
    const qint64 last = qMax<qint64>(0, dataEnd - charSize);
    qint64 pos = startPos / charSize * charSize;
    if (pos > last) {
        if (!backward)
            return {};
        pos = last;
    }
    if (pos < 0) {
        if (backward)
            return {};
        pos = 0;
    }
    if (!ReportProgress(pos, size))
        return {};

    // At least four overlaps, so that each step gains about three quarters of a block or more even
    // for a long text.
    qint64 blockSize = qMax(NyStreamSearchBlockSize, 4 * overlap);
    blockSize += blockSize % 2;
    const TBounds bounds {!backward, pos, pos + charSize};
    qint64 blockStart = backward ? 0 : qMax<qint64>(0, pos - matcher->ContextBefore());
    // The extra room past the start lets the whole-word check see the character that follows a
    // match.
    qint64 blockEnd = backward ? qMin(dataEnd, pos + charSize + matcher->MaxCharSize()) : 0;
    QByteArray &buffer = cache.Buffer;
    for (bool first = true;; first = false) {
        if (first && inCachedBlock) {
            const TBlockOutcome outcome = matcher->Find(cached, bounds);
            if (outcome.Match.Start >= 0)
                return outcome.Match;
            if (cached.AtDataEnd)
                return {};
            blockStart = qMax(outcome.Resume, cached.Start + charSize);
            continue;
        }
        // Cleared before the buffer changes, so a read error cannot leave a half-filled block
        // marked as usable.
        cache.BlockValid = false;
        if (backward)
            blockStart = qMax<qint64>(0, blockEnd - blockSize);
        else
            blockEnd = qMin(dataEnd, blockStart + blockSize);
        const qint64 wanted = blockEnd - blockStart;
        buffer.resize(wanted);
        qint64 got = 0;
        if (!FStream->seek(blockStart))
            throw EReadError(QStringLiteral("Read error at offset %1").arg(blockStart));
        while (got < wanted) {
            const qint64 n = FStream->read(buffer.data() + got, wanted - got);
            if (n < 0)
                throw EReadError(QStringLiteral("Read error at offset %1").arg(blockStart));
            if (n == 0)
                break;
            got += n;
        }
        if (got < wanted) { // the data ended early: it shrank while we searched
            buffer.truncate(got - got % charSize);
            blockEnd = dataEnd = blockStart + buffer.size();
        }

        TBlock block;
        block.Bytes = buffer;
        block.Start = blockStart;
        block.StartIsSeparator =
            blockStart == 0 || (!backward && first && matcher->ContextBefore() == 0);
        block.AtDataEnd = blockEnd == dataEnd;
        // Backward blocks and a first block widened by context can start inside a character; later
        // forward blocks normally start at a Resume position.
        block.NeedsSync = backward || (first && matcher->ContextBefore() > 0);
        block.Generation = ++cache.Generation;
        cache.Block = block;
        cache.BlockValid = true;
        cache.DataEnd = dataEnd;
        const TBlockOutcome outcome = matcher->Find(block, bounds);
        if (outcome.Match.Start >= 0)
            return outcome.Match;
        if (backward ? blockStart == 0 : blockEnd == dataEnd)
            return {};
        if (!ReportProgress(backward ? blockEnd - charSize : blockStart, size))
            return {};
        // The next block reaches an overlap past the resume point, so a match across the border is
        // read whole: resuming at 10000 with an overlap of 14 it ends at 10014. Both limits force
        // a step of at least one character, so the loop ends.
        if (backward)
            blockEnd = qMin(outcome.Resume + overlap, blockEnd - charSize);
        else
            blockStart = qMax(outcome.Resume, blockStart + charSize);
    }
}

} // namespace viewer
