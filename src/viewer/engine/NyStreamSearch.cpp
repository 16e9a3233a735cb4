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

using TMatch = TNyStreamSearch::TMatch;

// One block of the data as read, with what is known about its edges.
struct TBlock {
    QByteArrayView Bytes;
    qint64 Start = 0;                   // offset of Bytes[0] in the data
    bool StartIsSeparator = false;      // the data, or the search without context, starts here
    bool AtDataEnd = false;
    bool NeedsSync = false;             // Start may lie inside a character
    quint64 Generation = 0;             // the same for the same bytes read once
};

// Forward searches accept matches starting at MinStart or later, backward
// ones matches ending at MaxEnd or earlier.
struct TBounds {
    bool Forward = true;
    qint64 MinStart = 0;
    qint64 MaxEnd = 0;
};

struct TBlockOutcome {
    TMatch Match;
    // Forward: where the next block starts, a character boundary; backward:
    // where this block's characters began (the next block ends an overlap later).
    qint64 Resume = 0;
};

enum class TNeighbour { Separator, Word, Unknown };

TNeighbour NeighbourOf(char32_t c)
{
    return IsWordSeparator(c) ? TNeighbour::Separator : TNeighbour::Word;
}

bool IsWholeWord(TNeighbour before, TNeighbour after)
{
    return before == TNeighbour::Separator && after == TNeighbour::Separator;
}

class TBlockMatcher {
public:
    virtual ~TBlockMatcher() = default;
    // Consecutive blocks share this many bytes, so that a match with both its
    // neighbours lies whole in one of them.
    virtual qint64 Overlap() const = 0;
    // Bytes read before a forward search's start to see the character there.
    virtual qint64 ContextBefore() const = 0;
    virtual qint64 MaxCharSize() const = 0;
    virtual TBlockOutcome Find(const TBlock &block, const TBounds &bounds) = 0;
};

// Search for the text's one byte form: UTF-16, UTF-8 and single-byte pages
// whose characters each have exactly one byte. With foldAscii the pattern is
// lower-case ASCII and so is each block before the search, which is exact
// when no other byte of the page lowers to an ASCII letter.
class TByteMatcher final : public TBlockMatcher {
public:
    enum class TUnits { Utf16LE, Utf16BE, Utf8, SingleByte };

    TByteMatcher(QByteArray pattern, TUnits units, bool wholeWords,
                 std::array<bool, 256> separators = {}, bool foldAscii = false)
        : FPattern(std::move(pattern)), FUnits(units), FWholeWords(wholeWords),
          FSeparators(separators), FCharSize(IsUtf16() ? 2 : 1), FFoldAscii(foldAscii)
    {
    }

    qint64 Overlap() const override { return FPattern.size() + 2 * MaxCharSize(); }
    qint64 ContextBefore() const override { return FCharSize; }
    qint64 MaxCharSize() const override { return FUnits == TUnits::Utf8 ? 4 : FCharSize; }

    TBlockOutcome Find(const TBlock &block, const TBounds &bounds) override
    {
        TBlockOutcome outcome;
        const qsizetype length = block.Bytes.size();
        const QByteArrayView haystack = FFoldAscii ? FoldedCopy(block) : block.Bytes;
        if (bounds.Forward) {
            const qsizetype from = qsizetype(qMax<qint64>(0, bounds.MinStart - block.Start));
            for (qsizetype at = IndexOf(haystack, from); at >= 0;
                 at = IndexOf(haystack, at + 1)) {
                if (Accepted(block, at))
                    return Found(block, at);
            }
            outcome.Resume = block.Start + AlignDown(length - Overlap());
        } else {
            qsizetype endLimit = qsizetype(qMin<qint64>(length, bounds.MaxEnd - block.Start));
            for (qsizetype at = LastIndexOf(haystack, endLimit); at >= 0;
                 at = LastIndexOf(haystack, endLimit)) {
                if (Accepted(block, at))
                    return Found(block, at);
                endLimit = at + FPattern.size() - 1;
            }
            outcome.Resume = block.Start;
        }
        return outcome;
    }

private:
    bool IsUtf16() const { return FUnits == TUnits::Utf16LE || FUnits == TUnits::Utf16BE; }

    qsizetype AlignDown(qsizetype n) const { return n - n % FCharSize; }

    QByteArrayView FoldedCopy(const TBlock &block)
    {
        const QByteArrayView bytes = block.Bytes;
        if (block.Generation == FFoldedGeneration && FFolded.size() == bytes.size())
            return FFolded;
        FFoldedGeneration = block.Generation;
        FFolded.resize(bytes.size());
        const char *source = bytes.data();
        char *target = FFolded.data();
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto c = quint8(source[i]);
            target[i] = char(c | (quint8(c - 'A') < 26 ? 0x20 : 0));
        }
        return FFolded;
    }

    qsizetype IndexOf(QByteArrayView bytes, qsizetype from) const
    {
        if (from > bytes.size())
            return -1;
        const void *hit = memmem(bytes.data() + from, size_t(bytes.size() - from),
                                 FPattern.constData(), size_t(FPattern.size()));
        return hit ? static_cast<const char *>(hit) - bytes.data() : -1;
    }

    // The last match ending at endLimit or before.
    qsizetype LastIndexOf(QByteArrayView bytes, qsizetype endLimit) const
    {
        if (endLimit < FPattern.size())
            return -1;
        const auto begin = std::make_reverse_iterator(bytes.data() + endLimit);
        const auto end = std::make_reverse_iterator(bytes.data());
        const auto hit = std::search(begin, end, FReversedSearcher);
        if (hit == end)
            return -1;
        return endLimit - (hit - begin) - FPattern.size();
    }

    bool Accepted(const TBlock &block, qsizetype at) const
    {
        if ((block.Start + at) % FCharSize != 0)
            return false;
        return !FWholeWords || IsWholeWord(Before(block, at), After(block, at + FPattern.size()));
    }

    TBlockOutcome Found(const TBlock &block, qsizetype at) const
    {
        TBlockOutcome outcome;
        outcome.Match.Start = block.Start + at;
        outcome.Match.Length = FPattern.size();
        outcome.Match.FirstCharLength =
            FUnits == TUnits::Utf8 ? Utf8SequenceLength(quint8(FPattern[0])) : FCharSize;
        return outcome;
    }

    TNeighbour Before(const TBlock &block, qsizetype at) const
    {
        if (at < FCharSize)
            return block.StartIsSeparator ? TNeighbour::Separator : TNeighbour::Unknown;
        return CharAt(block.Bytes, at - FCharSize);
    }

    TNeighbour After(const TBlock &block, qsizetype end) const
    {
        if (end + FCharSize > block.Bytes.size())
            return block.AtDataEnd ? TNeighbour::Separator : TNeighbour::Unknown;
        return CharAt(block.Bytes, end);
    }

    TNeighbour CharAt(QByteArrayView bytes, qsizetype at) const
    {
        const auto b = quint8(bytes[at]);
        switch (FUnits) {
        case TUnits::Utf16LE: return NeighbourOf(qFromLittleEndian<char16_t>(bytes.data() + at));
        case TUnits::Utf16BE: return NeighbourOf(qFromBigEndian<char16_t>(bytes.data() + at));
        case TUnits::SingleByte:
            return FSeparators[b] ? TNeighbour::Separator : TNeighbour::Word;
        case TUnits::Utf8:
            // Bytes of multi-byte characters are all from 128 up: word characters.
            return b < 0x80 ? NeighbourOf(b) : TNeighbour::Word;
        }
        return TNeighbour::Unknown;
    }

    using TReversedSearcher = std::boyer_moore_horspool_searcher<std::reverse_iterator<const char *>>;

    QByteArray FPattern;
    TUnits FUnits;
    bool FWholeWords;
    std::array<bool, 256> FSeparators;
    qsizetype FCharSize;
    bool FFoldAscii;
    QByteArray FFolded; // kept from block to block
    quint64 FFoldedGeneration = 0;
    TReversedSearcher FReversedSearcher {
        std::make_reverse_iterator(FPattern.constData() + FPattern.size()),
        std::make_reverse_iterator(FPattern.constData())};
};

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

    qint64 Overlap() const override { return (FPattern.size() + 2) * MaxCharSize(); }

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

    TBlockOutcome Find(const TBlock &block, const TBounds &bounds) override
    {
        const qsizetype start = block.NeedsSync ? SyncIndex(block) : 0;
        const QByteArrayView bytes = block.Bytes.sliced(start);
        const qint64 textStart = block.Start + start;
        QList<qint32> &offsets = FOffsets;
        // A block searched again (the next match) is decoded only once.
        if (block.Generation != FTextGeneration || FTextStart != textStart) {
            FText = Decode(bytes, block.AtDataEnd, nullptr, FDecodedEnd);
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
                first = std::lower_bound(offsets.cbegin(), offsets.cend(), bounds.MinStart - textStart)
                        - offsets.cbegin();
            }
            for (qsizetype i = text.indexOf(FPattern, first); i >= 0; i = text.indexOf(FPattern, i + 1)) {
                if (accepted(i))
                    return found(i);
            }
            return {TMatch(), ForwardResume(block, start, needOffsets)};
        }
        for (qsizetype i = n >= length ? text.lastIndexOf(FPattern, n - length) : -1; i >= 0;
             i = i > 0 ? text.lastIndexOf(FPattern, i - 1) : -1) {
            if (accepted(i))
                return found(i);
        }
        return {TMatch(), textStart};
    }

private:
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
    quint64 FTextGeneration = 0;
    qint64 FTextStart = -1;
};

// The lower case the searches compare, one character for one: a character
// keeps its UTF-16 length.
char32_t LowerOf(char32_t c)
{
    const char32_t lower = QChar::toLower(c);
    return QChar::requiresSurrogates(lower) == QChar::requiresSurrogates(c) ? lower : c;
}

// Every character whose lower case differs from it, by that lower case.
const std::multimap<char32_t, char32_t> &OtherCaseForms()
{
    static const std::multimap<char32_t, char32_t> forms = [] {
        std::multimap<char32_t, char32_t> result;
        for (char32_t c = 0; c <= QChar::LastValidCodePoint; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            if (const char32_t lower = LowerOf(c); lower != c)
                result.emplace(lower, c);
        }
        return result;
    }();
    return forms;
}

// The byte forms of each character of a text: every character of the same
// lower case, encoded.
using TCaseForms = std::vector<std::vector<QByteArray>>;

// Case-insensitive search on the bytes, without decoding: each character of
// the text may stand in the data as any of its forms. Candidates are the
// places of the first or last byte of one character's forms, whichever is
// rarest in the data; each is checked outwards from there.
class TCaseFormsMatcher final : public TBlockMatcher {
public:
    enum class TUnits { Utf8, Utf16LE, Utf16BE, SingleByte };

    TCaseFormsMatcher(TCaseForms forms, TUnits units, bool wholeWords, std::array<bool, 256> separators = {})
        : FForms(std::move(forms)), FUnits(units), FWholeWords(wholeWords), FSeparators(separators),
          FCharSize(units == TUnits::Utf16LE || units == TUnits::Utf16BE ? 2 : 1)
    {
        for (const std::vector<QByteArray> &charForms : FForms)
            FMaxLength += std::max_element(charForms.cbegin(), charForms.cend(), ShorterForm)->size();
    }

    qint64 Overlap() const override { return FMaxLength + 2 * MaxCharSize(); }
    qint64 ContextBefore() const override { return FCharSize; }
    qint64 MaxCharSize() const override { return FUnits == TUnits::SingleByte ? 1 : 4; }

    TBlockOutcome Find(const TBlock &block, const TBounds &bounds) override
    {
        if (FAnchorBytes.isEmpty())
            ChooseAnchor(block.Bytes);
        const QByteArrayView bytes = block.Bytes;
        const qsizetype from = bounds.Forward ? qsizetype(qMax<qint64>(0, bounds.MinStart - block.Start)) : 0;
        const qint64 endLimit = block.Start + qMin<qint64>(bytes.size(), bounds.MaxEnd - block.Start);
        std::vector<const char *> next(size_t(FAnchorBytes.size()));
        const char *const begin = bytes.data();
        const char *const end = begin + bytes.size();
        const auto find = [&](qsizetype i, const char *at) {
            next[size_t(i)] = at < end ? static_cast<const char *>(memchr(at, FAnchorBytes[i], size_t(end - at)))
                                       : nullptr;
        };
        for (qsizetype i = 0; i < FAnchorBytes.size(); ++i)
            find(i, begin + from);

        TMatch best;
        qsizetype stopAfter = bytes.size();
        for (;;) {
            qsizetype nearest = -1;
            for (qsizetype i = 0; i < FAnchorBytes.size(); ++i)
                if (next[size_t(i)] && (nearest < 0 || next[size_t(i)] < next[size_t(nearest)]))
                    nearest = i;
            if (nearest < 0)
                break;
            const qsizetype at = next[size_t(nearest)] - begin;
            if (at > stopAfter)
                break;
            find(nearest, next[size_t(nearest)] + 1);
            const TMatch match = MatchAround(block, at);
            if (match.Start < 0)
                continue;
            if (bounds.Forward ? match.Start < bounds.MinStart : match.Start + match.Length > endLimit)
                continue;
            if (best.Start < 0 || (bounds.Forward ? match.Start < best.Start : match.Start > best.Start))
                best = match;
            // Forms of different lengths before the anchor can put a later
            // candidate's start before this one's: look that far on.
            if (bounds.Forward && stopAfter == bytes.size())
                stopAfter = at + FPrefixSpread;
        }
        TBlockOutcome outcome;
        outcome.Match = best;
        const qsizetype resume = qMax<qsizetype>(0, bytes.size() - Overlap());
        outcome.Resume = bounds.Forward ? block.Start + resume - resume % FCharSize : block.Start;
        return outcome;
    }

private:
    static bool ShorterForm(const QByteArray &a, const QByteArray &b) { return a.size() < b.size(); }

    // The anchor is the character, and the end of its forms, whose bytes
    // are rarest in a sample of the data.
    void ChooseAnchor(QByteArrayView sample)
    {
        std::array<qint64, 256> counts {};
        for (const char b : sample.first(qMin<qsizetype>(sample.size(), 1 << 16)))
            ++counts[quint8(b)];
        qint64 bestCount = std::numeric_limits<qint64>::max();
        for (size_t k = 0; k < FForms.size(); ++k) {
            for (const bool atStart : {false, true}) {
                QByteArray anchorBytes;
                for (const QByteArray &form : FForms[k]) {
                    const char b = atStart ? form.front() : form.back();
                    if (!anchorBytes.contains(b))
                        anchorBytes.append(b);
                }
                qint64 count = 0;
                for (const char b : anchorBytes)
                    count += counts[quint8(b)];
                if (count < bestCount) {
                    bestCount = count;
                    FAnchor = k;
                    FAnchorAtStart = atStart;
                    FAnchorBytes = anchorBytes;
                }
            }
        }
        FPrefixSpread = 0;
        for (size_t k = 0; k < FAnchor + (FAnchorAtStart ? 0 : 1); ++k) {
            const auto [shortest, longest] = std::minmax_element(FForms[k].cbegin(), FForms[k].cend(), ShorterForm);
            FPrefixSpread += longest->size() - shortest->size();
        }
    }

    // The match whose anchor character starts or ends with the byte at AAt.
    TMatch MatchAround(const TBlock &block, qsizetype at) const
    {
        const QByteArrayView bytes = block.Bytes;
        const qsizetype anchorLength = FAnchorAtStart ? FormStartingAt(FForms[FAnchor], bytes, at)
                                                      : FormEndingAt(FForms[FAnchor], bytes, at + 1);
        if (anchorLength < 0)
            return {};
        qsizetype start = FAnchorAtStart ? at : at + 1 - anchorLength;
        qsizetype end = start + anchorLength;
        qsizetype firstLength = anchorLength;
        for (size_t k = FAnchor; k-- > 0;) {
            const qsizetype length = FormEndingAt(FForms[k], bytes, start);
            if (length < 0)
                return {};
            start -= length;
            firstLength = length;
        }
        for (size_t k = FAnchor + 1; k < FForms.size(); ++k) {
            const qsizetype length = FormStartingAt(FForms[k], bytes, end);
            if (length < 0)
                return {};
            end += length;
        }
        if ((block.Start + start) % FCharSize != 0)
            return {};
        if (FWholeWords && !IsWholeWord(Before(block, start), After(block, end)))
            return {};
        TMatch match;
        match.Start = block.Start + start;
        match.Length = end - start;
        match.FirstCharLength = firstLength;
        return match;
    }

    // No form is a tail or a head of another (UTF-8 and UTF-16 keep their
    // lead and trail units apart), so at most one matches.
    static qsizetype FormEndingAt(const std::vector<QByteArray> &forms, QByteArrayView bytes, qsizetype end)
    {
        for (const QByteArray &form : forms)
            if (form.size() <= end && bytes.sliced(end - form.size(), form.size()) == form)
                return form.size();
        return -1;
    }

    static qsizetype FormStartingAt(const std::vector<QByteArray> &forms, QByteArrayView bytes, qsizetype start)
    {
        for (const QByteArray &form : forms)
            if (start >= 0 && start + form.size() <= bytes.size() && bytes.sliced(start, form.size()) == form)
                return form.size();
        return -1;
    }

    TNeighbour Before(const TBlock &block, qsizetype at) const
    {
        if (at < FCharSize)
            return block.StartIsSeparator ? TNeighbour::Separator : TNeighbour::Unknown;
        return UnitAt(block.Bytes, at - FCharSize);
    }

    TNeighbour After(const TBlock &block, qsizetype end) const
    {
        if (end + FCharSize > block.Bytes.size())
            return block.AtDataEnd ? TNeighbour::Separator : TNeighbour::Unknown;
        return UnitAt(block.Bytes, end);
    }

    TNeighbour UnitAt(QByteArrayView bytes, qsizetype at) const
    {
        const auto b = quint8(bytes[at]);
        switch (FUnits) {
        case TUnits::Utf16LE: return NeighbourOf(qFromLittleEndian<char16_t>(bytes.data() + at));
        case TUnits::Utf16BE: return NeighbourOf(qFromBigEndian<char16_t>(bytes.data() + at));
        case TUnits::SingleByte: return FSeparators[b] ? TNeighbour::Separator : TNeighbour::Word;
        case TUnits::Utf8: return b < 0x80 ? NeighbourOf(b) : TNeighbour::Word;
        }
        return TNeighbour::Unknown;
    }

    TCaseForms FForms; // per character of the text, its own lower case first
    TUnits FUnits;
    bool FWholeWords;
    std::array<bool, 256> FSeparators;
    qsizetype FCharSize;
    qsizetype FMaxLength = 0;
    size_t FAnchor = 0;
    bool FAnchorAtStart = false;
    QByteArray FAnchorBytes;
    qsizetype FPrefixSpread = 0;
};

// The forms of each character of a text in UTF-8 or UTF-16.
TCaseForms UnicodeCaseForms(const QString &text, TCaseFormsMatcher::TUnits units)
{
    const auto encode = [units](char32_t c) {
        if (units == TCaseFormsMatcher::TUnits::Utf8)
            return QString::fromUcs4(&c, 1).toUtf8();
        const QString unitsOf = QString::fromUcs4(&c, 1);
        QByteArray bytes(unitsOf.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < unitsOf.size(); ++i) {
            if (units == TCaseFormsMatcher::TUnits::Utf16BE)
                qToBigEndian(unitsOf[i].unicode(), bytes.data() + 2 * i);
            else
                qToLittleEndian(unitsOf[i].unicode(), bytes.data() + 2 * i);
        }
        return bytes;
    };
    TCaseForms forms;
    for (const char32_t c : text.toUcs4()) {
        const char32_t lower = LowerOf(c);
        std::vector<QByteArray> charForms{encode(lower)};
        const auto [first, last] = OtherCaseForms().equal_range(lower);
        for (auto it = first; it != last; ++it)
            charForms.push_back(encode(it->second));
        forms.push_back(std::move(charForms));
    }
    return forms;
}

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
        const auto count = std::count(decoded.cbegin(), decoded.cend(), QString(c));
        if (count != 1)
            return {};
        bytes.append(char(std::find(decoded.cbegin(), decoded.cend(), QString(c)) - decoded.cbegin()));
    }
    return bytes;
}

// Whether lower-casing ASCII bytes is exact case folding for the text in
// this page: the text is ASCII without "k" (the Kelvin sign lowers to it),
// the page keeps ASCII as it is and no other byte lowers to an ASCII letter.
bool AsciiFoldingIsExact(TNyCodepageConverter &converter, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || c.toLower() == u'k')
            return false;
    }
    if (converter.Kind() == TNyCodepageKind::Utf8)
        return true;
    if (converter.Kind() != TNyCodepageKind::SingleByte)
        return false;
    for (int b = 0; b < 256; ++b) {
        converter.Reset();
        const QString decoded = LowerCaseWide(converter.ToUnicode(QByteArray(1, char(b)), true));
        const bool ascii = decoded.size() == 1 && decoded[0].unicode() < 0x80;
        if (b < 0x80 ? decoded != QChar(b).toLower() : ascii && decoded[0].isLetter())
            return false;
    }
    return true;
}

std::unique_ptr<TBlockMatcher> MakeMatcher(const QString &text, TNyEncoding encoding, bool caseSens,
                                           bool wholeWords)
{
    using TUnits = TByteMatcher::TUnits;
    const bool bytesWork = QStringView(text).isValidUtf16()
                           && !text.contains(QChar::ReplacementCharacter);
    using TFormUnits = TCaseFormsMatcher::TUnits;
    if (encoding < 0) {
        if (!bytesWork)
            return std::make_unique<TDecodeMatcher>(text, encoding, nullptr, caseSens, wholeWords);
        if (!caseSens) {
            const TFormUnits units = encoding == NyEncodingUtf16BE ? TFormUnits::Utf16BE : TFormUnits::Utf16LE;
            return std::make_unique<TCaseFormsMatcher>(UnicodeCaseForms(text, units), units, wholeWords);
        }
        QByteArray pattern(text.size() * 2, Qt::Uninitialized);
        const bool bigEndian = encoding == NyEncodingUtf16BE;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (bigEndian)
                qToBigEndian(text[i].unicode(), pattern.data() + 2 * i);
            else
                qToLittleEndian(text[i].unicode(), pattern.data() + 2 * i);
        }
        return std::make_unique<TByteMatcher>(pattern, bigEndian ? TUnits::Utf16BE : TUnits::Utf16LE,
                                              wholeWords);
    }
    auto converter = std::make_unique<TNyCodepageConverter>(ResolvedCodepageNumber(encoding));
    const bool foldAscii = !caseSens && bytesWork && converter->IsValid()
                           && AsciiFoldingIsExact(*converter, text);
    const QString form = foldAscii ? text.toLower() : text;
    if (!caseSens && !foldAscii && bytesWork && converter->IsValid()) {
        if (converter->Kind() == TNyCodepageKind::Utf8)
            return std::make_unique<TCaseFormsMatcher>(UnicodeCaseForms(text, TFormUnits::Utf8), TFormUnits::Utf8,
                                                       wholeWords);
        if (converter->Kind() == TNyCodepageKind::SingleByte) {
            std::array<bool, 256> separators {};
            TCaseForms forms = SingleByteCaseForms(*converter, text, separators);
            if (!forms.empty())
                return std::make_unique<TCaseFormsMatcher>(std::move(forms), TFormUnits::SingleByte, wholeWords,
                                                           separators);
        }
    }
    if ((caseSens || foldAscii) && bytesWork && converter->IsValid()) {
        std::array<bool, 256> separators {};
        if (converter->Kind() == TNyCodepageKind::Utf8)
            return std::make_unique<TByteMatcher>(form.toUtf8(), TUnits::Utf8, wholeWords, separators,
                                                  foldAscii);
        if (converter->Kind() == TNyCodepageKind::SingleByte) {
            const QByteArray pattern = SingleByteForm(*converter, form, separators);
            if (!pattern.isEmpty())
                return std::make_unique<TByteMatcher>(pattern, TUnits::SingleByte, wholeWords,
                                                      separators, foldAscii);
        }
    }
    return std::make_unique<TDecodeMatcher>(text, encoding, std::move(converter), caseSens,
                                            wholeWords);
}

} // namespace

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
    if (backward && startPos == 0)
        startPos = std::numeric_limits<qint64>::max();
    FCache->BlockValid = false;
    return SetFound(Search(text, encoding, options, startPos, backward, false));
}

bool TNyStreamSearch::FindNext(bool findPrevious)
{
    NyAssert(!FSavedText.isEmpty(), "Search text is empty");
    const bool backward = FSavedOptions.testFlag(asoBackward) != findPrevious;
    const qint64 charSize = FSavedEncoding < 0 ? 2 : 1;
    qint64 startPos = 0;
    if (backward) {
        // Matches ending at least one character before the last match ends.
        const qint64 length = FFoundLength > 0 ? FFoundLength : FSavedText.size() * charSize;
        startPos = FFoundStart + length - 2 * charSize;
    } else {
        startPos = FFoundStart + (FFoundStep > 0 ? FFoundStep : charSize);
    }
    return SetFound(Search(FSavedText, FSavedEncoding, FSavedOptions, startPos, backward, true));
}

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
    const bool inCachedBlock = continuing && !backward && cache.BlockValid && cached.Start < alignedStart
                               && alignedStart + overlap < cached.Start + cached.Bytes.size();
    const qint64 size = inCachedBlock ? cache.DataEnd : FStream->size();
    if (size < charSize)
        return {};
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

    qint64 blockSize = qMax(NyStreamSearchBlockSize, 4 * overlap);
    blockSize += blockSize % 2;
    const TBounds bounds {!backward, pos, pos + charSize};
    qint64 blockStart = backward ? 0 : qMax<qint64>(0, pos - matcher->ContextBefore());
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
        if (backward)
            blockEnd = qMin(outcome.Resume + overlap, blockEnd - charSize);
        else
            blockStart = qMax(outcome.Resume, blockStart + charSize);
    }
}

} // namespace viewer
