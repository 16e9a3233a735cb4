#pragma once

#include "foundation/uPhraseSearch.h"

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The text tests of the file search: name masks, the include and exclude
// filters on full paths, and the phrase search in a file's contents.
namespace panels {

// A file descriptor, closed when the object goes.
class TOpenFd {
public:
    explicit TOpenFd(int fd) : FFd(fd) {}
    ~TOpenFd();
    TOpenFd(const TOpenFd &) = delete;
    TOpenFd &operator=(const TOpenFd &) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// A name mask: "*" stands for any run of characters, "?" for one character,
// every other character for itself without regard to case. Testing a name
// takes at most (name length x mask length) steps, whatever the mask.
class TSearchMask {
public:
    enum TKind {
        // The masks a folder is listed with: "*.*" matches every name, also
        // one without a dot.
        mkListing,
        // The masks of the filters: a "?" right after a "*" or at the end
        // of the mask may also match nothing.
        mkFilter,
    };

    TSearchMask(QStringView mask, TKind kind);

    const QString &Text() const { return FText; }
    bool Matches(QStringView name) const;
    // A raw file name, read as FileNameToText reads it.
    bool Matches(QByteArrayView rawName) const;

private:
    template <typename TCursor> bool MatchesFrom(TCursor name) const;

    QString FText;
    std::u32string FPattern; // lower case; '*' and '?' are the wildcards
    bool FMatchesEverything = false;
    bool FEndQuestionMayBeEmpty = false;
};

// The mask test of the filters, for one name and one mask.
bool MaskMatches(QStringView name, QStringView mask);
// Whether a raw name matches one of the masks of a list separated by ";"
// (blanks around a mask ignored) as a folder is listed with them: "*.*"
// matches every name.
bool NameMatchesMaskList(QByteArrayView rawName, const QString &masks);

// The parts of a text split at the separator: trimmed, not empty, each once
// (compared as told), in their order.
QStringList SplitUniqueParts(const QString &text, QChar separator, Qt::CaseSensitivity sensitivity);

// The ordered filters of a search on full paths. A filter starting with ">"
// includes what its mask (the rest) matches; any other excludes (a leading
// "<" is dropped from its mask); the first filter that matches decides, and
// a path no filter matches passes.
class TPathFilters {
public:
    explicit TPathFilters(const QStringList &filters);
    // The folder ends with a separator. A name without an extension is tested
    // with a "." after it, so that a mask ending in "." selects it.
    bool Matches(const QString &folder, const QString &fileName) const;

private:
    struct TFilter {
        TSearchMask Mask;
        bool Include;
    };
    std::vector<TFilter> FFilters;
};

enum TContentSearchOption {
    csoCaseSensitive = 0x1,
    csoWholeWord = 0x2,
    csoNegate = 0x4,
};
Q_DECLARE_FLAGS(TContentSearchOptions, TContentSearchOption)

// One phrase in the three forms a content search compares: the system's
// "ANSI" bytes (UTF-8 here), UTF-16 and UTF-8. A phrase of raw bytes keeps
// them as its ANSI and UTF-8 forms.
struct TStringVariants {
    QByteArray Ansi;
    QString Unicode;
    QByteArray Utf8;
};
TStringVariants VariantsOfText(const QString &phrase);
TStringVariants VariantsOfBytes(const QByteArray &bytes);

// Searches files for one phrase. A file starting with a byte-order mark is
// searched as UTF-16 (either order) or UTF-8 text after it; any other as
// bytes of the "ANSI" page, which is UTF-8 here. A phrase of raw bytes (a
// hexadecimal phrase) is searched byte for byte from the file's first byte,
// case and all. Only regular files are read: a FIFO, socket or device is
// never opened for reading.
class TContentSearch {
public:
    // With rawBytes the phrase is its ANSI bytes, else its text.
    TContentSearch(const TStringVariants &phrase, bool rawBytes, TContentSearchOptions options);
    ~TContentSearch();
    TContentSearch(const TContentSearch &) = delete;
    TContentSearch &operator=(const TContentSearch &) = delete;

    // Whether the file holds the phrase, the negation applied. A file that
    // cannot be opened or read, or is not a regular file, does not match
    // whatever the options; nor does one whose search the abort flag ended
    // (it is tested after every block read).
    bool Matches(const QByteArray &rawPath, const std::atomic<bool> *aborted = nullptr);

    // Bytes read at a time (the overlap between blocks comes on top).
    void SetBlockSize(qint64 size) { FScanner.BlockSize = size; }

private:
    enum TForm { tfUtf8, tfUtf16LE, tfUtf16BE, tfRawBytes, tfCount };

    foundation::TPhraseBlockMatcher *MatcherFor(TForm form);
    // The form of the file's text after its byte-order mark, and the mark's length.
    static TForm FormOf(const unsigned char *start, qint64 size, qint64 &markLength);
    foundation::TPhraseScanResult Search(int fd, TForm form, const std::atomic<bool> *aborted);

    TStringVariants FPhrase;
    bool FRawBytes;
    TContentSearchOptions FOptions;
    std::unique_ptr<foundation::TPhraseBlockMatcher> FMatchers[tfCount];
    bool FMatcherMade[tfCount] = {};
    foundation::TPhraseScanner FScanner;
};

} // namespace panels

Q_DECLARE_OPERATORS_FOR_FLAGS(panels::TContentSearchOptions)
