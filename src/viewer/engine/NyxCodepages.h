#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>

namespace viewer {

// An encoding of the engine: -2 UTF-16 big-endian, -1 UTF-16 little-endian,
// 0 and up an index into CodepageList.
using TNyEncoding = int;
constexpr TNyEncoding NyEncodingUtf16BE = -2;
constexpr TNyEncoding NyEncodingUtf16LE = -1;

struct TCodepageListEntry {
    const char *Group; // empty for no group
    const char *Name;  // menu caption; "&&" shows as one ampersand
    int ID;            // code-page number
};

// The indexes are stored values (settings, menus): the order never changes.
constexpr int CodepageCount = 131;
extern const TCodepageListEntry CodepageList[CodepageCount];

// Entries 0, 1 and 2 stand for the current ANSI, OEM and Mac code pages.
constexpr int CodepageIndexAnsi = 0;
constexpr int CodepageIndexOem = 1;
constexpr int CodepageIndexMac = 2;
constexpr int CodepageIndexUtf8 = 129;
// Its 256 bytes are 256 distinct characters: a hex phrase searched as
// ISO-8859-1 text, case-sensitively, matches byte for byte.
constexpr int CodepageIndexLatin1 = 27;
constexpr int CodepageNumberUtf8 = 65001;

int CodepageID(int index);
QByteArray CodepageName(TNyEncoding encoding);
bool IsCodepageSupported(int index);
// "?" for a non-empty text in an encoding this system cannot convert.
QString CodepageToUnicode(QByteArrayView s, int index);
// False when the page is unsupported or a character has no form in it.
bool UnicodeToCodepage(QStringView s, int index, QByteArray &bytes);

// The code pages the placeholders stand for. A UTF-8 locale (or none) makes
// ANSI UTF-8; otherwise, and for OEM and Mac always, the pages follow the
// locale's language as the platform the design was written for sets them.
struct TSystemCodepages {
    int Ansi;
    int Oem;
    int Mac;
};
TSystemCodepages SystemCodepagesForLocale(const QString &localeName);
// From LC_ALL, LC_CTYPE or LANG, in that order.
TSystemCodepages SystemCodepages();
// The code-page number behind an index, placeholders resolved.
int ResolvedCodepageNumber(int index);

enum class TNyCodepageKind {
    SingleByte, // one byte is one character
    Utf8,
    MultiByte,  // characters of several bytes, no shift state
    Stateful,   // escape or shift sequences change the meaning of later bytes
};

// A streaming conversion between one code page and UTF-16.
class TNyCodepageConverter {
public:
    explicit TNyCodepageConverter(int codepageNumber);
    ~TNyCodepageConverter();
    TNyCodepageConverter(const TNyCodepageConverter &) = delete;
    TNyCodepageConverter &operator=(const TNyCodepageConverter &) = delete;

    bool IsValid() const;
    TNyCodepageKind Kind() const;
    // The most bytes one UTF-16 unit takes in this page.
    int MaxCharSize() const;

    void Reset();
    // Decodes bytes after those of the previous call. Without flush an
    // incomplete character at the end is held back (Pending) for the next
    // call; with flush it becomes U+FFFD. Offsets, when asked for, receive
    // per UTF-16 unit the index in this call's bytes of the character it
    // came from, always below bytes.size() (-1 for a character begun in an
    // earlier call); a list kept by the caller from call to call is reused
    // without new allocations.
    QString ToUnicode(QByteArrayView bytes, bool flush, QList<qint32> *offsets = nullptr);
    qsizetype Pending() const;
    bool FromUnicode(QStringView text, QByteArray &bytes);

    struct Backend;

private:
    std::unique_ptr<Backend> FBackend;
};

} // namespace viewer
