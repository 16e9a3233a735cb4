/*
 * Tests file names, full paths and file contents against what a search asks for. Masks are
 * compiled once into folded characters and matched through a cursor, so names held as text and
 * names held as raw bytes go through one matching routine. Path filters build on those masks and
 * let the first one that matches decide. The content search opens a file, picks the form of the
 * phrase from the file's first bytes, and feeds those bytes and the rest to a matcher that it
 * makes once per form and keeps for later files.
 */
#include "panels/FindFileWMatching.h"

#include "platform/FileNameCodec.h"

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace panels {

namespace {

// Folds one character to one character, so pattern and name stay in step. ASCII letters are
// handled without a Unicode lookup.
char32_t FoldCase(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    return QChar::toLower(c);
}

// The characters of a name held as text; a lone surrogate (a byte of a raw
// name that is not UTF-8) is a character of its own.
struct TTextCursor {
    QStringView Text;
    qsizetype At = 0;

    bool AtEnd() const { return At >= Text.size(); }
    // Must not be called at the end: it reads before it checks anything. The callers test AtEnd
    // first.
    char32_t Take()
    {
        const char16_t unit = Text[At++].unicode();
        if (QChar::isHighSurrogate(unit) && At < Text.size() && QChar::isLowSurrogate(Text[At].unicode()))
            return QChar::surrogateToUcs4(unit, Text[At++].unicode());
        return unit;
    }
};

// The characters of a raw name, as FileNameToText reads them.
struct TRawCursor {
    QByteArrayView Name;
    qsizetype At = 0;

    bool AtEnd() const { return At >= Name.size(); }
    char32_t Take()
    {
        const auto byte = static_cast<unsigned char>(Name[At]);
        if (byte < 0x80) {
            ++At;
            return byte;
        }
        return platform::NextFileNameChar(Name, At);
    }
};

// Repeats a read that a signal interrupted. The result may be less than maxSize; 0 is the end of
// the file and a negative count is a real error.
qint64 ReadSome(int fd, char *data, qint64 maxSize)
{
    for (;;) {
        const ssize_t count = ::read(fd, data, size_t(maxSize));
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

// Word separators of raw bytes: those of ASCII; every byte from 0x80 up is
// part of a word.
const std::array<bool, 256> &ByteSeparators()
{
    static const std::array<bool, 256> separators = [] {
        std::array<bool, 256> result {};
        for (int b = 0; b < 0x80; ++b)
            result[size_t(b)] = foundation::IsWordSeparator(char32_t(b));
        return result;
    }();
    return separators;
}

} // namespace

TOpenFd::~TOpenFd()
{
    if (FFd >= 0)
        ::close(FFd);
}

// Compiles the mask: letters are folded and a run of "*" becomes one. A filter also drops each "?"
// in such a run, so "A*?*b" becomes "a*b" for a filter but stays "a*?*b" for a listing, where the
// "?" still demands a character.
TSearchMask::TSearchMask(QStringView mask, TKind kind)
    : FText(mask.toString()),
      FMatchesEverything(kind == mkListing && mask == u"*.*"),
      FEndQuestionMayBeEmpty(kind == mkFilter)
{
    bool afterStar = false;
    for (TTextCursor cursor{mask}; !cursor.AtEnd();) {
        const char32_t c = cursor.Take();
        if (c == U'*') {
            if (!afterStar)
                FPattern += U'*';
            afterStar = true;
        } else if (c == U'?') {
            // A filter's "?" that follows a "*" adds nothing to it.
            if (kind == mkListing || !afterStar)
                FPattern += U'?';
            if (kind == mkListing)
                afterStar = false;
        } else {
            FPattern += FoldCase(c);
            afterStar = false;
        }
    }
}

bool TSearchMask::Matches(QStringView name) const
{
    return MatchesFrom(TTextCursor{name});
}

bool TSearchMask::Matches(QByteArrayView rawName) const
{
    return MatchesFrom(TRawCursor{rawName});
}

// Greedy matching with one way back: a "*" first takes nothing, and when
// the rest fails it takes one character more, from the last "*" only. A
// later "*" can always stand in for what an earlier one would take.
template <typename TCursor> bool TSearchMask::MatchesFrom(TCursor name) const
{
    if (FMatchesEverything)
        return true;
    const std::u32string &pattern = FPattern;
    constexpr size_t NoStar = std::u32string::npos;
    size_t at = 0;
    size_t afterStar = NoStar;
    TCursor starName = name;
    while (!name.AtEnd()) {
        // Tested before the literal comparison, so that a name which itself holds a "*" cannot use
        // up the pattern's wildcard as an ordinary character.
        if (at < pattern.size() && pattern[at] == U'*') {
            afterStar = ++at;
            starName = name;
            continue;
        }
        if (at < pattern.size()) {
            // A copy takes the character, so a failed comparison leaves the name where it was.
            TCursor next = name;
            const char32_t c = FoldCase(next.Take());
            if (pattern[at] == U'?' || pattern[at] == c) {
                name = next;
                ++at;
                continue;
            }
        }
        if (afterStar == NoStar)
            return false;
        // Cannot run past the end, as starName is never ahead of name. For "*ab" against "aab",
        // the second "a" fails against "b"; the star then takes the first "a", and "ab" matches
        // the rest.
        starName.Take();
        name = starName;
        at = afterStar;
    }
    while (at < pattern.size() && (pattern[at] == U'*' || (FEndQuestionMayBeEmpty && pattern[at] == U'?')))
        ++at;
    return at == pattern.size();
}

bool MaskMatches(QStringView name, QStringView mask)
{
    return TSearchMask(mask, TSearchMask::mkFilter).Matches(name);
}

bool NameMatchesMaskList(QByteArrayView rawName, const QString &masks)
{
    // Lists test every name of a folder with the same few masks.
    thread_local QString compiledText;
    thread_local std::vector<TSearchMask> compiled;
    // Compiled again only when the list differs from this thread's last one. Blank parts are
    // skipped, so a list without masks matches no name.
    if (compiledText != masks) {
        compiled.clear();
        for (const QStringView mask : QStringView(masks).split(u';')) {
            if (!mask.trimmed().isEmpty())
                compiled.emplace_back(mask.trimmed(), TSearchMask::mkListing);
        }
        compiledText = masks;
    }
    return std::any_of(compiled.cbegin(), compiled.cend(), [rawName](const TSearchMask &mask) {
        return mask.Matches(rawName);
    });
}

// Keeps the first spelling and the order of the parts: "a; B ;b;;A" compared without case gives
// "a" and "B".
QStringList SplitUniqueParts(const QString &text, QChar separator, Qt::CaseSensitivity sensitivity)
{
    QStringList parts;
    QSet<QString> seen;
    for (const QStringView part : QStringView(text).split(separator)) {
        const QString trimmed = part.trimmed().toString();
        const QString key = sensitivity == Qt::CaseSensitive ? trimmed : trimmed.toCaseFolded();
        if (!trimmed.isEmpty() && !seen.contains(key)) {
            seen.insert(key);
            parts.append(trimmed);
        }
    }
    return parts;
}

TPathFilters::TPathFilters(const QStringList &filters)
{
    FFilters.reserve(size_t(filters.size()));
    for (const QString &filter : filters) {
        // Only ">" makes an including filter; with "<" or no sign in front it excludes. The sign
        // is not part of the mask.
        const bool include = filter.startsWith(u'>');
        const QStringView mask = include || filter.startsWith(u'<') ? QStringView(filter).mid(1) : QStringView(filter);
        FFilters.push_back({TSearchMask(mask, TSearchMask::mkFilter), include});
    }
}

// Order matters: with ">*.txt" before "*", "/a/b.txt" is taken and "/a/b.c" is not. A path that no
// filter matches is taken.
bool TPathFilters::Matches(const QString &folder, const QString &fileName) const
{
    if (FFilters.empty())
        return true;
    QString path = folder + fileName;
    // Looks at the name alone, since a folder may hold a dot. "README" is tested as "README.",
    // which lets a mask such as "*.*" match it.
    if (!fileName.contains(u'.'))
        path += u'.';
    for (const TFilter &filter : FFilters) {
        if (filter.Mask.Matches(path))
            return filter.Include;
    }
    return true;
}

TStringVariants VariantsOfText(const QString &phrase)
{
    // The "ANSI" page is UTF-8 here.
    return {phrase.toUtf8(), phrase, phrase.toUtf8()};
}

TStringVariants VariantsOfBytes(const QByteArray &bytes)
{
    // Bytes that are not UTF-8 are replaced in the text variant, so the raw search takes its
    // phrase from the byte variant.
    return {bytes, QString::fromUtf8(bytes), bytes};
}

TContentSearch::TContentSearch(const TStringVariants &phrase, bool rawBytes, TContentSearchOptions options)
    : FPhrase(phrase), FRawBytes(rawBytes), FOptions(options)
{
}

TContentSearch::~TContentSearch() = default;

foundation::TPhraseBlockMatcher *TContentSearch::MatcherFor(TForm form)
{
    // A separate flag is needed because null is a valid outcome, as for an empty byte phrase, and
    // must not be worked out again. The matcher stays owned by this object.
    if (FMatcherMade[form])
        return FMatchers[form].get();
    FMatcherMade[form] = true;
    using foundation::TPhraseUnits;
    const bool caseSens = FOptions.testFlag(csoCaseSensitive);
    const bool wholeWords = FOptions.testFlag(csoWholeWord);
    switch (form) {
    case tfRawBytes:
        if (!FPhrase.Ansi.isEmpty())
            FMatchers[form] = foundation::MakeBytePhraseMatcher(FPhrase.Ansi, TPhraseUnits::SingleByte, wholeWords,
                                                                ByteSeparators());
        break;
    case tfUtf8:
        FMatchers[form] =
            foundation::MakeUnicodePhraseMatcher(FPhrase.Unicode, TPhraseUnits::Utf8, caseSens, wholeWords);
        break;
    case tfUtf16LE:
    case tfUtf16BE:
        FMatchers[form] = foundation::MakeUnicodePhraseMatcher(
            FPhrase.Unicode, form == tfUtf16LE ? TPhraseUnits::Utf16LE : TPhraseUnits::Utf16BE, caseSens, wholeWords);
        break;
    case tfCount:
        break;
    }
    return FMatchers[form].get();
}

// Reads the byte order mark, if there is one, and gives its length so that the caller can leave it
// out of the search.
TContentSearch::TForm TContentSearch::FormOf(const unsigned char *start, qint64 size, qint64 &markLength)
{
    markLength = 0;
    if (size >= 2 && start[0] == 0xFF && start[1] == 0xFE) {
        markLength = 2;
        return tfUtf16LE;
    }
    if (size >= 2 && start[0] == 0xFE && start[1] == 0xFF) {
        markLength = 2;
        return tfUtf16BE;
    }
    if (size >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF)
        markLength = 3;
    // Text without a mark is in the "ANSI" page, which is UTF-8 here.
    return tfUtf8;
}

foundation::TPhraseScanResult TContentSearch::Search(int fd, TForm form, const std::atomic<bool> *aborted)
{
    using foundation::TPhraseScanResult;
    unsigned char head[3];
    qint64 headSize = 0;
    // A read may return less than asked, so it is repeated until three bytes are there or the file
    // ends.
    while (headSize < qint64(sizeof head)) {
        const qint64 count = ReadSome(fd, reinterpret_cast<char *>(head) + headSize, qint64(sizeof head) - headSize);
        if (count < 0)
            return TPhraseScanResult::Failed;
        if (count == 0)
            break;
        headSize += count;
    }
    // Counts the head bytes already dealt with. After a UTF-8 mark it starts at 3 and nothing of
    // the head is searched; for FF FE 41 it starts at 2 and the 41 is still handed out. A raw
    // search starts at 0, so a mark is searched like other bytes.
    qint64 handedOut = 0;
    if (form != tfRawBytes)
        form = FormOf(head, headSize, handedOut);
    foundation::TPhraseBlockMatcher *const matcher = MatcherFor(form);
    if (!matcher)
        return TPhraseScanResult::NotFound;
    // Gives back the bytes read ahead before going on with the file, as the descriptor already
    // stands behind them.
    const auto read = [&](char *data, qint64 maxSize) -> qint64 {
        if (handedOut < headSize) {
            const qint64 count = qMin(maxSize, headSize - handedOut);
            std::memcpy(data, head + handedOut, size_t(count));
            handedOut += count;
            return count;
        }
        return ReadSome(fd, data, maxSize);
    };
    // Relaxed order is enough, since the flag guards no other data. Without a flag the scan is
    // never stopped.
    const auto stopped = [aborted] { return aborted && aborted->load(std::memory_order_relaxed); };
    return FScanner.FindForward(*matcher, read, stopped);
}

bool TContentSearch::Matches(const QByteArray &rawPath, const std::atomic<bool> *aborted)
{
    using foundation::TPhraseScanResult;
    // Non-blocking, so that a FIFO put in place of the file cannot hold the
    // open; only what fstat calls a regular file is read.
    const int fd = ::open(rawPath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const TOpenFd closer(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // For text, the form passed is only a start: Search replaces it by what the mark says.
    const TPhraseScanResult result = Search(fd, FRawBytes ? tfRawBytes : tfUtf8, aborted);
    // Handled before the negation, so a file that was not read to a result is no match even when
    // files without the phrase are wanted.
    if (result == TPhraseScanResult::Failed || result == TPhraseScanResult::Stopped)
        return false;
    // Negation turns the answer round: with csoNegate set, a phrase not found gives false != true,
    // a match.
    return (result == TPhraseScanResult::Found) != FOptions.testFlag(csoNegate);
}

} // namespace panels
