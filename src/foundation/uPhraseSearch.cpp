/*
 * Searches the raw bytes of data for a phrase, block by block. UnicodeCaseForms and the Make
 * functions turn a text into one of two matchers: one looks for a single fixed byte pattern, the
 * other for any mix of the forms each character may take. FindForward fills a buffer, hands each
 * block to the matcher's Find and moves the bytes from the outcome's Resume on to the front of the
 * next block. A matcher keeps state between calls, a folded copy of a block or the anchor chosen
 * from its first block, so two threads must not share one.
 */
#include "foundation/uPhraseSearch.h"

#include <QList>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace foundation {

namespace {

// The length of the UTF-8 sequence a lead byte starts.
qsizetype Utf8LeadLength(quint8 lead)
{
    // Trail bytes, 0x80 to 0xBF, count as one byte just as ASCII does. A lead of 0xC3 gives 2,
    // 0xE2 gives 3 and 0xF0 gives 4.
    if (lead < 0xC0)
        return 1;
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The first place of Pattern in Bytes. Candidates are the places where the
// pattern's first and last bytes both stand, tested sixteen at a time: in
// text, few places pass both, where the library's search stops at every
// place whose last two bytes match.
const char *FindBytes(const char *Bytes, size_t Size, const char *Pattern, size_t PatternSize)
{
    size_t at = 0;
#if defined(__SSE2__)
    // A one-byte pattern goes straight to memmem: PatternSize - 2 below would wrap round for it.
    if (PatternSize >= 2) {
        const __m128i first = _mm_set1_epi8(Pattern[0]);
        const __m128i last = _mm_set1_epi8(Pattern[PatternSize - 1]);
        // Both loads must end within Size. With 5 pattern bytes in 90, at may reach 70, so the
        // rounds run at 0, 16, 32, 48 and 64 and leave the last 10 bytes to memmem.
        for (; at + PatternSize - 1 + 16 <= Size; at += 16) {
            const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Bytes + at));
            const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Bytes + at + PatternSize - 1));
            auto candidates = unsigned(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
            // Bit n stands for the start at + n. Clearing the lowest set bit each round visits the
            // candidates in ascending order, so the first that matches is the leftmost.
            for (; candidates != 0; candidates &= candidates - 1) {
                const char *candidate = Bytes + at + std::countr_zero(candidates);
                // The outer two bytes are known to match, so only those between them are compared;
                // a two-byte pattern has none, and memcmp of zero bytes returns 0.
                if (std::memcmp(candidate + 1, Pattern + 1, PatternSize - 2) == 0)
                    return candidate;
            }
        }
    }
#endif
    // Every start before at has been ruled out, so only the tail is left. Without SSE2 at is still
    // 0 and memmem searches everything.
    return static_cast<const char *>(memmem(Bytes + at, Size - at, Pattern, PatternSize));
}

// Search for the text's one byte form: UTF-16, UTF-8 and single-byte pages
// whose characters each have exactly one byte. With foldAscii the pattern is
// lower-case ASCII and so is each block before the search, which is exact
// when no other byte of the page lowers to an ASCII letter.
class TByteMatcher final : public TPhraseBlockMatcher {
public:
    using TUnits = TPhraseUnits;

    // IsUtf16 reads FUnits, so FUnits has to stay declared, and thus initialised, before
    // FCharSize.
    TByteMatcher(QByteArray pattern, TUnits units, bool wholeWords,
                 std::array<bool, 256> separators = {}, bool foldAscii = false)
        : FPattern(std::move(pattern)), FUnits(units), FWholeWords(wholeWords),
          FSeparators(separators), FCharSize(IsUtf16() ? 2 : 1), FFoldAscii(foldAscii)
    {
    }

    // Room for the pattern and a character on each side. A 6-byte UTF-16 pattern gives 10: a match
    // in the last 6 bytes of a block, its right neighbour unseen, stands at offset 4 of the next
    // one with both neighbours in view.
    qint64 Overlap() const override { return FPattern.size() + 2 * MaxCharSize(); }
    qint64 ContextBefore() const override { return FCharSize; }
    qint64 MaxCharSize() const override { return FUnits == TUnits::Utf8 ? 4 : FCharSize; }

    TPhraseBlockOutcome Find(const TPhraseBlock &block, const TPhraseBounds &bounds) override
    {
        TPhraseBlockOutcome outcome;
        const qsizetype length = block.Bytes.size();
        // Folding keeps the length, so a position in the folded copy is the same position in the
        // block.
        const QByteArrayView haystack = FFoldAscii ? FoldedCopy(block) : block.Bytes;
        if (bounds.Forward) {
            const qsizetype from = qsizetype(qMax<qint64>(0, bounds.MinStart - block.Start));
            // Going on by one byte, not by the pattern's length, keeps overlapping places in play:
            // in UTF-16 the bytes 00 61 61 61 hold U+6161 at offset 1, which is misaligned, and
            // again at offset 2, which counts.
            for (qsizetype at = IndexOf(haystack, from); at >= 0;
                 at = IndexOf(haystack, at + 1)) {
                if (Accepted(block, at))
                    return Found(block, at);
            }
            outcome.Resume = block.Start + AlignDown(length - Overlap());
        } else {
            // MaxEnd may lie before this block or within the pattern's length of its start;
            // LastIndexOf then finds nothing.
            qsizetype endLimit = qsizetype(qMin<qint64>(length, bounds.MaxEnd - block.Start));
            for (qsizetype at = LastIndexOf(haystack, endLimit); at >= 0;
                 at = LastIndexOf(haystack, endLimit)) {
                if (Accepted(block, at))
                    return Found(block, at);
                // The next candidate must end at least one byte before the rejected one, which may
                // still overlap it.
                endLimit = at + FPattern.size() - 1;
            }
            outcome.Resume = block.Start;
        }
        return outcome;
    }

private:
    bool IsUtf16() const { return FUnits == TUnits::Utf16LE || FUnits == TUnits::Utf16BE; }

    qsizetype AlignDown(qsizetype n) const { return n - n % FCharSize; }

    QByteArrayView FoldedCopy(const TPhraseBlock &block)
    {
        const QByteArrayView bytes = block.Bytes;
        // A repeated Find on the same block reuses the copy. Different blocks of equal length must
        // therefore carry different generations, or the second would be searched in the bytes of
        // the first.
        if (block.Generation == FFoldedGeneration && FFolded.size() == bytes.size())
            return FFolded;
        FFoldedGeneration = block.Generation;
        FFolded.resize(bytes.size());
        const char *source = bytes.data();
        char *target = FFolded.data();
        const qsizetype size = bytes.size();
        qsizetype i = 0;
        // Eight bytes at a time: in each byte below 0x80, bit 7 of its low
        // seven bits plus (0x80 - c) tells whether it is c or above.
        constexpr quint64 Ones = 0x0101010101010101;
        constexpr quint64 High = 0x80 * Ones;
        for (; i + 8 <= size; i += 8) {
            quint64 word;
            std::memcpy(&word, source + i, 8);
            // With bit 7 cleared, the sums below stay under 0x100 in each byte (at most 0x7F +
            // 0x3F = 0xBE), so no carry spills into the next byte.
            const quint64 low = word & ~High;
            // Adds 0x3F: 'A' (0x41) becomes 0x80 and sets bit 7, '@' (0x40) becomes 0x7F and does
            // not.
            const quint64 atLeastA = low + (0x80 - 'A') * Ones;
            // Adds 0x25: 'Z' (0x5A) becomes 0x7F, '[' (0x5B) becomes 0x80.
            const quint64 aboveZ = low + (0x80 - 'Z' - 1) * Ones;
            // The ~word term leaves out bytes from 0x80 up, whose low bits can look like a letter:
            // 0xC1 would pass as 'A'. Shifting the remaining 0x80 right by two gives 0x20, the bit
            // that turns 0x41 into 0x61.
            word |= (atLeastA & ~aboveZ & ~word & High) >> 2;
            std::memcpy(target + i, &word, 8);
        }
        for (; i < size; ++i) {
            const auto c = quint8(source[i]);
            // The cast wraps bytes below 'A' to large values ('@' gives 255), so one comparison
            // tests both ends of the range.
            target[i] = char(c | (quint8(c - 'A') < 26 ? 0x20 : 0));
        }
        return FFolded;
    }

    qsizetype IndexOf(QByteArrayView bytes, qsizetype from) const
    {
        // A MinStart beyond the block would make the size below negative and, as size_t, huge.
        if (from > bytes.size())
            return -1;
        const char *hit = FindBytes(bytes.data() + from, size_t(bytes.size() - from), FPattern.constData(),
                                    size_t(FPattern.size()));
        return hit ? hit - bytes.data() : -1;
    }

    // The last match ending at endLimit or before.
    qsizetype LastIndexOf(QByteArrayView bytes, qsizetype endLimit) const
    {
        if (endLimit < FPattern.size())
            return -1;
        // Searching the reversed pattern in the reversed bytes makes the first hit the last match.
        const auto begin = std::make_reverse_iterator(bytes.data() + endLimit);
        const auto end = std::make_reverse_iterator(bytes.data());
        const auto hit = std::search(begin, end, FReversedSearcher);
        if (hit == end)
            return -1;
        // The hit's distance from begin is the gap between the match's end and endLimit. With
        // endLimit 20, a gap of 4 and 3 pattern bytes, the match starts at 13 and ends before 16.
        return endLimit - (hit - begin) - FPattern.size();
    }

    bool Accepted(const TPhraseBlock &block, qsizetype at) const
    {
        // Alignment is judged by the offset in the data, not in the block. An odd offset in UTF-16
        // would pair the second half of one unit with the first half of the next.
        if ((block.Start + at) % FCharSize != 0)
            return false;
        // An Unknown neighbour fails the test as a word character does. A forward search meets
        // such a match again in the next block, thanks to the overlap.
        return !FWholeWords || IsWholeWord(Before(block, at), After(block, at + FPattern.size()));
    }

    TPhraseBlockOutcome Found(const TPhraseBlock &block, qsizetype at) const
    {
        TPhraseBlockOutcome outcome;
        outcome.Match.Start = block.Start + at;
        outcome.Match.Length = FPattern.size();
        // In UTF-16 this is one unit, 2 bytes, even when the pattern starts with a surrogate pair.
        outcome.Match.FirstCharLength =
            FUnits == TUnits::Utf8 ? Utf8LeadLength(quint8(FPattern[0])) : FCharSize;
        return outcome;
    }

    TNeighbour Before(const TPhraseBlock &block, qsizetype at) const
    {
        // No whole unit precedes the match in this block, so only the block's flag can tell what
        // stands there.
        if (at < FCharSize)
            return block.StartIsSeparator ? TNeighbour::Separator : TNeighbour::Unknown;
        return CharAt(block.Bytes, at - FCharSize);
    }

    TNeighbour After(const TPhraseBlock &block, qsizetype end) const
    {
        // A lone odd byte at the end of UTF-16 data is no unit, so a match before it counts as
        // standing at the end.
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
    // The searcher keeps iterators into FPattern's buffer. FPattern must be declared before it and
    // must not be changed afterwards.
    TReversedSearcher FReversedSearcher {
        std::make_reverse_iterator(FPattern.constData() + FPattern.size()),
        std::make_reverse_iterator(FPattern.constData())};
};

// Every character whose lower case differs from it, by that lower case.
const std::multimap<char32_t, char32_t> &OtherCaseForms()
{
    // Built at the first call by walking all code points, then shared. Initialisation of a
    // function's static is thread-safe, and the map is only read later.
    static const std::multimap<char32_t, char32_t> forms = [] {
        std::multimap<char32_t, char32_t> result;
        for (char32_t c = 0; c <= QChar::LastValidCodePoint; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            // The key "k", for one, gets both "K" and the Kelvin sign, U+212A. Characters that are
            // their own lower case are left out, so callers add the key itself.
            if (const char32_t lower = LowerOf(c); lower != c)
                result.emplace(lower, c);
        }
        return result;
    }();
    return forms;
}

// Case-insensitive search on the bytes, without decoding: each character of
// the text may stand in the data as any of its forms. Candidates are the
// places of the first or last byte of one character's forms, whichever is
// rarest in the data; each is checked outwards from there.
class TCaseFormsMatcher final : public TPhraseBlockMatcher {
public:
    using TUnits = TPhraseUnits;

    TCaseFormsMatcher(TCaseForms forms, TUnits units, bool wholeWords, std::array<bool, 256> separators = {})
        : FForms(std::move(forms)), FUnits(units), FWholeWords(wholeWords), FSeparators(separators),
          FCharSize(units == TUnits::Utf16LE || units == TUnits::Utf16BE ? 2 : 1)
    {
        // Forms of one character can differ in length: in UTF-8 "k" takes 1 byte and the Kelvin
        // sign 3. Overlap has to allow for the longest match. Each character needs at least one
        // form, and no form may be empty.
        for (const std::vector<QByteArray> &charForms : FForms)
            FMaxLength += std::max_element(charForms.cbegin(), charForms.cend(), ShorterForm)->size();
    }

    qint64 Overlap() const override { return FMaxLength + 2 * MaxCharSize(); }
    qint64 ContextBefore() const override { return FCharSize; }
    qint64 MaxCharSize() const override { return FUnits == TUnits::SingleByte ? 1 : 4; }

    TPhraseBlockOutcome Find(const TPhraseBlock &block, const TPhraseBounds &bounds) override
    {
        // Chosen once, from the first block given, and kept for the matcher's life. The choice
        // affects speed, not which matches are found.
        if (FAnchorBytes.isEmpty())
            ChooseAnchor(block.Bytes);
        const QByteArrayView bytes = block.Bytes;
        const qsizetype from = bounds.Forward ? qsizetype(qMax<qint64>(0, bounds.MinStart - block.Start)) : 0;
        // An offset in the data, used by backward searches only; the default MaxEnd of 0 does no
        // harm in a forward one.
        const qint64 endLimit = block.Start + qMin<qint64>(bytes.size(), bounds.MaxEnd - block.Start);
        // For each anchor byte, its next place in the block not yet tried, or null when there is
        // none left.
        std::vector<const char *> next(size_t(FAnchorBytes.size()));
        const char *const begin = bytes.data();
        const char *const end = begin + bytes.size();
        const auto find = [&](qsizetype i, const char *at) {
            next[size_t(i)] = at < end ? static_cast<const char *>(memchr(at, FAnchorBytes[i], size_t(end - at)))
                                       : nullptr;
        };
        for (qsizetype i = 0; i < FAnchorBytes.size(); ++i)
            find(i, begin + from);

        TPhraseMatch best;
        qsizetype stopAfter = bytes.size();
        for (;;) {
            // Merges the places of the anchor bytes in ascending order. The anchor bytes are
            // distinct, so no two entries point to the same place.
            qsizetype nearest = -1;
            for (qsizetype i = 0; i < FAnchorBytes.size(); ++i)
                if (next[size_t(i)] && (nearest < 0 || next[size_t(i)] < next[size_t(nearest)]))
                    nearest = i;
            if (nearest < 0)
                break;
            const qsizetype at = next[size_t(nearest)] - begin;
            if (at > stopAfter)
                break;
            // Moved on before the candidate is checked, since the continues below would otherwise
            // meet the same place for ever.
            find(nearest, next[size_t(nearest)] + 1);
            const TPhraseMatch match = MatchAround(block, at);
            if (match.Start < 0)
                continue;
            if (bounds.Forward ? match.Start < bounds.MinStart : match.Start + match.Length > endLimit)
                continue;
            // A backward search also runs from the block's start to its end and keeps the match
            // that starts last.
            if (best.Start < 0 || (bounds.Forward ? match.Start < best.Start : match.Start > best.Start))
                best = match;
            // Forms of different lengths before the anchor can put a later
            // candidate's start before this one's: look that far on.
            if (bounds.Forward && stopAfter == bytes.size())
                stopAfter = at + FPrefixSpread;
        }
        TPhraseBlockOutcome outcome;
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
        // The first 64 KiB are enough for an estimate and bound the cost on large blocks.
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
                // A tie keeps the earlier choice: the earlier character, and its last byte rather
                // than its first.
                if (count < bestCount) {
                    bestCount = count;
                    FAnchor = k;
                    FAnchorAtStart = atStart;
                    FAnchorBytes = anchorBytes;
                }
            }
        }
        // How far the distance from a match's start to its anchor byte can vary. For "kx" in UTF-8
        // anchored on the "x", the "k" takes 1 or 3 bytes, so the spread is 2. The anchor's own
        // forms count only when the anchor is their last byte.
        FPrefixSpread = 0;
        for (size_t k = 0; k < FAnchor + (FAnchorAtStart ? 0 : 1); ++k) {
            const auto [shortest, longest] = std::minmax_element(FForms[k].cbegin(), FForms[k].cend(), ShorterForm);
            FPrefixSpread += longest->size() - shortest->size();
        }
    }

    // The match whose anchor character starts or ends with the byte at AAt.
    TPhraseMatch MatchAround(const TPhraseBlock &block, qsizetype at) const
    {
        const QByteArrayView bytes = block.Bytes;
        const qsizetype anchorLength = FAnchorAtStart ? FormStartingAt(FForms[FAnchor], bytes, at)
                                                      : FormEndingAt(FForms[FAnchor], bytes, at + 1);
        // The byte found may belong to some other character, so the whole form is compared first.
        if (anchorLength < 0)
            return {};
        qsizetype start = FAnchorAtStart ? at : at + 1 - anchorLength;
        qsizetype end = start + anchorLength;
        qsizetype firstLength = anchorLength;
        // Walks left from the anchor to the first character; firstLength ends as the length of the
        // form found for that one.
        for (size_t k = FAnchor; k-- > 0;) {
            const qsizetype length = FormEndingAt(FForms[k], bytes, start);
            if (length < 0)
                return {};
            start -= length;
            firstLength = length;
        }
        // Then right to the last one. Each character picks its form on its own, so one match can
        // mix cases and lengths.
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
        TPhraseMatch match;
        match.Start = block.Start + start;
        match.Length = end - start;
        match.FirstCharLength = firstLength;
        return match;
    }

    // No form is a tail or a head of another (UTF-8 and UTF-16 keep their
    // lead and trail units apart), so at most one matches.
    static qsizetype FormEndingAt(const std::vector<QByteArray> &forms, QByteArrayView bytes, qsizetype end)
    {
        // The size test comes first because sliced requires its range to lie within the bytes.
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

    TNeighbour Before(const TPhraseBlock &block, qsizetype at) const
    {
        // StartIsSeparator settles it only at the block's edge; elsewhere the unit just before the
        // match decides.
        if (at < FCharSize)
            return block.StartIsSeparator ? TNeighbour::Separator : TNeighbour::Unknown;
        return UnitAt(block.Bytes, at - FCharSize);
    }

    TNeighbour After(const TPhraseBlock &block, qsizetype end) const
    {
        if (end + FCharSize > block.Bytes.size())
            return block.AtDataEnd ? TNeighbour::Separator : TNeighbour::Unknown;
        return UnitAt(block.Bytes, end);
    }

    // One unit is enough: surrogates and the bytes of multi-byte UTF-8 characters are all 128 or
    // above and so count as word characters.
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

} // namespace

char32_t LowerOf(char32_t c)
{
    const char32_t lower = QChar::toLower(c);
    // A lower case that would change the number of UTF-16 units is not used; the character then
    // stands for itself.
    return QChar::requiresSurrogates(lower) == QChar::requiresSurrogates(c) ? lower : c;
}

TCaseForms UnicodeCaseForms(const QString &text, TPhraseUnits units)
{
    const auto encode = [units](char32_t c) {
        if (units == TPhraseUnits::Utf8)
            return QString::fromUcs4(&c, 1).toUtf8();
        const QString unitsOf = QString::fromUcs4(&c, 1);
        QByteArray bytes(unitsOf.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < unitsOf.size(); ++i) {
            if (units == TPhraseUnits::Utf16BE)
                qToBigEndian(unitsOf[i].unicode(), bytes.data() + 2 * i);
            else
                qToLittleEndian(unitsOf[i].unicode(), bytes.data() + 2 * i);
        }
        return bytes;
    };
    TCaseForms forms;
    // toUcs4 joins surrogate pairs, so each entry of the result is one whole character.
    for (const char32_t c : text.toUcs4()) {
        const char32_t lower = LowerOf(c);
        std::vector<QByteArray> charForms{encode(lower)};
        // For "K" in UTF-8 this gives 6B, then 4B, then E2 84 AA. The typed character is always
        // among them, as the lower case itself or as one of the map's entries for it.
        const auto [first, last] = OtherCaseForms().equal_range(lower);
        for (auto it = first; it != last; ++it)
            charForms.push_back(encode(it->second));
        forms.push_back(std::move(charForms));
    }
    return forms;
}

// With foldAscii the caller must pass the pattern already in lower case: the folded blocks hold no
// "A" to "Z", so a pattern with one would match nothing.
std::unique_ptr<TPhraseBlockMatcher> MakeBytePhraseMatcher(QByteArray pattern, TPhraseUnits units, bool wholeWords,
                                                           std::array<bool, 256> separators, bool foldAscii)
{
    return std::make_unique<TByteMatcher>(std::move(pattern), units, wholeWords, separators, foldAscii);
}

std::unique_ptr<TPhraseBlockMatcher> MakeCaseFormsPhraseMatcher(TCaseForms forms, TPhraseUnits units,
                                                                bool wholeWords, std::array<bool, 256> separators)
{
    return std::make_unique<TCaseFormsMatcher>(std::move(forms), units, wholeWords, separators);
}

std::unique_ptr<TPhraseBlockMatcher> MakeUnicodePhraseMatcher(const QString &text, TPhraseUnits units,
                                                              bool caseSens, bool wholeWords)
{
    // Callers have to check for this null before they search.
    if (!QStringView(text).isValidUtf16() || text.contains(QChar::ReplacementCharacter))
        return nullptr;
    if (units == TPhraseUnits::Utf8) {
        if (caseSens)
            return MakeBytePhraseMatcher(text.toUtf8(), units, wholeWords);
        // Without a "k" (which the Kelvin sign also lowers to) folding the
        // ASCII bytes of the data is exact case folding for an ASCII text.
        const bool foldAscii = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.unicode() < 0x80 && c.toLower() != u'k';
        });
        if (foldAscii)
            return MakeBytePhraseMatcher(text.toLower().toUtf8(), units, wholeWords, {}, true);
        return MakeCaseFormsPhraseMatcher(UnicodeCaseForms(text, units), units, wholeWords);
    }
    // Folding bytes as above would not do for UTF-16, where a byte from 0x41 to 0x5A may be half
    // of another character, such as U+4100.
    if (!caseSens)
        return MakeCaseFormsPhraseMatcher(UnicodeCaseForms(text, units), units, wholeWords);
    // Copied unit by unit, so a surrogate pair stays two units in their order. Any units value
    // other than Utf8 and Utf16BE is written little-endian.
    QByteArray pattern(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (units == TPhraseUnits::Utf16BE)
            qToBigEndian(text[i].unicode(), pattern.data() + 2 * i);
        else
            qToLittleEndian(text[i].unicode(), pattern.data() + 2 * i);
    }
    return MakeBytePhraseMatcher(pattern, units, wholeWords);
}

TPhraseScanResult TPhraseScanner::FindForward(TPhraseBlockMatcher &matcher, const TPhraseRead &read,
                                              const std::function<bool()> &stopped)
{
    // At least four overlaps, so that a full block brings in new bytes for three quarters of its
    // size or more, even for a very long phrase.
    const qint64 blockSize = qMax(BlockSize, 4 * matcher.Overlap());
    if (Buffer.size() < blockSize)
        Buffer.resize(blockSize);
    char *const data = Buffer.data();
    qint64 blockStart = 0;
    qint64 filled = 0; // from the block before, then what is read
    for (;;) {
        bool atEnd = false;
        // A read may return less than asked; only a count of 0 marks the end. Data that ends
        // exactly with a full block is noticed one round later, and the kept overlap is then
        // searched again with AtDataEnd set.
        while (filled < blockSize) {
            const qint64 count = read(data + filled, blockSize - filled);
            if (count < 0)
                return TPhraseScanResult::Failed;
            if (count == 0) {
                atEnd = true;
                break;
            }
            filled += count;
        }
        TPhraseBlock block;
        block.Bytes = QByteArrayView(data, filled);
        block.Start = blockStart;
        block.StartIsSeparator = blockStart == 0;
        block.AtDataEnd = atEnd;
        // Matchers keep what they made of a block by its generation: one
        // count for the process keeps the blocks of any two scans apart.
        static std::atomic<quint64> generations;
        block.Generation = ++generations;
        const TPhraseBlockOutcome outcome = matcher.Find(block, TPhraseBounds{});
        if (outcome.Match.Start >= 0)
            return TPhraseScanResult::Found;
        // Empty data ends here too, after one Find on an empty block.
        if (atEnd)
            return TPhraseScanResult::NotFound;
        if (stopped && stopped())
            return TPhraseScanResult::Stopped;
        // What the next block must see again starts at the matcher's resume point.
        const qint64 keepFrom = qBound<qint64>(1, outcome.Resume - blockStart, filled);
        std::memmove(data, data + keepFrom, size_t(filled - keepFrom));
        filled -= keepFrom;
        blockStart += keepFrom;
    }
}

} // namespace foundation
