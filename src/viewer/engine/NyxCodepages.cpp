/*
 * Converts text between 8-bit code pages and UTF-16, and works out which pages stand for the
 * system's own ones. An index into CodepageList becomes a page number through
 * ResolvedCodepageNumber, the number becomes a converter name, and OpenBackend wraps the matching
 * ICU or iconv converter, or a 256-entry table built from it, behind TNyCodepageConverter. A
 * converter object keeps incomplete characters between ToUnicode calls, so one stream needs one
 * object, its bytes in order, and a Reset before another stream. The free conversion functions at
 * the end open a fresh converter for each call.
 */
#include "viewer/engine/NyxCodepages.h"

#include "viewer/engine/NyxAssert.h"

#include <QHash>
#include <QtEndian>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <cerrno>
#include <iconv.h>
#include <limits>
#include <utility>

namespace viewer {

// The position in this list is the index passed to CodepageID, so inserting or moving a row
// changes what the indexes after it select. Rows 0 to 2 hold their own index as ID and get a real
// page number in ResolvedCodepageNumber. A page may be listed under two regions, as 28593 and
// 28599 are, so a number does not lead back to a single row.
const TCodepageListEntry CodepageList[CodepageCount] = {
    {"", "ANSI (Windows)", 0},
    {"", "OEM (DOS)", 1},
    {"", "Mac", 2},
    {"Central European", "ANSI (Windows-1250)", 1250},
    {"Central European", "IBM EBCDIC (Multilingual Latin-2)", 870},
    {"Central European", "ISO-8859-2", 28592},
    {"Central European", "Mac", 10029},
    {"Central European", "Mac (Croatian)", 10082},
    {"Central European", "Mac (Romanian)", 10010},
    {"Central European", "OEM (IBM852)", 852},
    {"Western European", "ANSI (Windows-1252)", 1252},
    {"Western European", "IA5 German (7-bit)", 20106},
    {"Western European", "IA5 Norwegian (7-bit)", 20108},
    {"Western European", "IA5 Swedish (7-bit)", 20107},
    {"Western European", "IA5 IRV International Alphabet No.5", 20105},
    {"Western European", "IBM EBCDIC (Denmark-Norway)", 1142},
    {"Western European", "IBM EBCDIC (Finland-Sweden)", 1143},
    {"Western European", "IBM EBCDIC (France)", 1147},
    {"Western European", "IBM EBCDIC (Germany)", 1141},
    {"Western European", "IBM EBCDIC (Icelandic)", 1149},
    {"Western European", "IBM EBCDIC (International)", 1148},
    {"Western European", "IBM EBCDIC (Italy)", 1144},
    {"Western European", "IBM EBCDIC (Spain)", 1145},
    {"Western European", "IBM EBCDIC (UK)", 1146},
    {"Western European", "IBM EBCDIC (US-Canada)", 1140},
    {"Western European", "IBM EBCDIC (Latin-1/Open System)", 20924},
    {"Western European", "ISO-6937 (Non-Spacing Accent)", 20269},
    {"Western European", "ISO-8859-1 (Latin-1)", 28591},
    {"Western European", "ISO-8859-3 (Latin-3)", 28593},
    {"Western European", "ISO-8859-9 (Latin-5)", 28599},
    {"Western European", "ISO-8859-15 (Latin-9)", 28605},
    {"Western European", "Mac (Icelandic)", 10079},
    {"Western European", "Mac (Roman)", 10000},
    {"Western European", "OEM (French Canadian)", 863},
    {"Western European", "OEM (Icelandic)", 861},
    {"Western European", "OEM (Nordic)", 865},
    {"Western European", "OEM (Multilingual Latin-1)", 858},
    {"Western European", "OEM (Portuguese)", 860},
    {"Western European", "OEM (United States)", 437},
    {"Western European", "T.61", 20261},
    {"Western European", "US-ASCII (7-bit)", 20127},
    {"Baltic", "ANSI (Windows-1257)", 1257},
    {"Baltic", "ISO-8859-4", 28594},
    {"Baltic", "ISO-8859-13 (Lithuanian)", 28603},
    {"Baltic", "OEM (IBM775)", 775},
    {"Cyrillic", "ANSI (Windows-1251)", 1251},
    {"Cyrillic", "IBM EBCDIC (Russian)", 20880},
    {"Cyrillic", "IBM EBCDIC (Serbian-Bulgarian)", 21025},
    {"Cyrillic", "ISO-8859-5", 28595},
    {"Cyrillic", "KOI8-R", 20866},
    {"Cyrillic", "KOI8-U", 21866},
    {"Cyrillic", "Mac", 10007},
    {"Cyrillic", "Mac (Ukrainian)", 10017},
    {"Cyrillic", "OEM (Russian)", 866},
    {"Cyrillic", "OEM (primarily Russian)", 855},
    {"Cyrillic", "RUSCII (IBM-1125)", 1125},
    {"Greek", "ANSI (Windows-1253)", 1253},
    {"Greek", "IBM EBCDIC (IBM423)", 20423},
    {"Greek", "IBM EBCDIC (Modern)", 875},
    {"Greek", "ISO-8859-7", 28597},
    {"Greek", "Mac", 10006},
    {"Greek", "OEM (IBM737)", 737},
    {"Greek", "OEM (Modern)", 869},
    {"Turkey", "ANSI (Windows-1254)", 1254},
    {"Turkey", "IBM EBCDIC (Latin-5)", 1026},
    {"Turkey", "IBM EBCDIC (IBM905)", 20905},
    {"Turkey", "ISO-8859-3 (Latin-3)", 28593},
    {"Turkey", "ISO-8859-9 (Latin-5)", 28599},
    {"Turkey", "Mac", 10081},
    {"Turkey", "OEM (IBM857)", 857},
    {"Indian", "ISCII Devanagari", 57002},
    {"Indian", "ISCII Bengali", 57003},
    {"Indian", "ISCII Tamil", 57004},
    {"Indian", "ISCII Telugu", 57005},
    {"Indian", "ISCII Assamese", 57006},
    {"Indian", "ISCII Oriya", 57007},
    {"Indian", "ISCII Kannada", 57008},
    {"Indian", "ISCII Malayalam", 57009},
    {"Indian", "ISCII Gujarati", 57010},
    {"Indian", "ISCII Punjabi", 57011},
    {"Arabic", "ANSI (Windows-1256)", 1256},
    {"Arabic", "ASMO 708", 708},
    {"Arabic", "ASMO 449+, BCON V4", 709},
    {"Arabic", "IBM EBCDIC (IBM420)", 20420},
    {"Arabic", "ISO-8859-6", 28596},
    {"Arabic", "Mac", 10004},
    {"Arabic", "OEM (IBM864)", 864},
    {"Arabic", "Transparent ASMO (DOS-720)", 720},
    {"Hebrew", "ANSI (Windows-1255)", 1255},
    {"Hebrew", "IBM EBCDIC (IBM424)", 20424},
    {"Hebrew", "ISO-8859-8 (Logical Ordering)", 38598},
    {"Hebrew", "ISO-8859-8 (Visual Ordering)", 28598},
    {"Hebrew", "Mac", 10005},
    {"Hebrew", "OEM (DOS-862)", 862},
    {"Chinese Simplified", "EUC", 51936},
    {"Chinese Simplified", "GB18030", 54936},
    {"Chinese Simplified", "GB2312", 936},
    {"Chinese Simplified", "GB2312-80", 20936},
    {"Chinese Simplified", "HZ", 52936},
    {"Chinese Simplified", "ISO-2022", 50227},
    {"Chinese Simplified", "Mac", 10008},
    {"Chinese Traditional", "Big5", 950},
    {"Chinese Traditional", "CNS (Taiwan)", 20000},
    {"Chinese Traditional", "Eten", 20002},
    {"Chinese Traditional", "EUC", 51950},
    {"Chinese Traditional", "IBM5550 (Taiwan)", 20003},
    {"Chinese Traditional", "ISO-2022", 50229},
    {"Chinese Traditional", "Mac", 10002},
    {"Chinese Traditional", "TCA (Taiwan)", 20001},
    {"Chinese Traditional", "TeleText (Taiwan)", 20004},
    {"Chinese Traditional", "Wang (Taiwan)", 20005},
    {"Japanese", "ANSI/OEM (Shift-JIS)", 932},
    {"Japanese", "EUC", 51932},
    {"Japanese", "IBM EBCDIC (Katakana Extended)", 20290},
    {"Japanese", "ISO-2022 (no halfwidth Katakana)", 50220},
    {"Japanese", "ISO-2022 (halfwidth Katakana)", 50221},
    {"Japanese", "ISO-2022 (JIS X 0201-1989)", 50222},
    {"Japanese", "JIS X 0208-1990 && 0121-1990", 20932},
    {"Japanese", "Mac", 10001},
    {"Korean", "ANSI/OEM (Unified Hangul Code)", 949},
    {"Korean", "EUC", 51949},
    {"Korean", "IBM EBCDIC (Korean Extended)", 20833},
    {"Korean", "ISO-2022", 50225},
    {"Korean", "Johab", 1361},
    {"Korean", "Mac", 10003},
    {"Korean", "Wansung", 20949},
    {"Thai", "ANSI (Windows-874)", 874},
    {"Thai", "IBM EBCDIC", 20838},
    {"Vietnamese", "ANSI (Windows-1258)", 1258},
    {"Unicode", "Unicode (UTF-8)", 65001},
    {"Unicode", "Unicode (UTF-7)", 65000},
};

namespace {

// None marks a page number without a converter; OpenConverter then returns null and the page
// counts as unsupported.
enum class TConverterLibrary { None, Icu, Iconv };

// Name points to a string literal, which TIconvBackend relies on: it keeps the pointer to open its
// encoder later. With None the name is null.
struct TConverterName {
    TConverterLibrary Library;
    const char *Name;
};

// Code-page number to converter. ICU covers most pages; glibc iconv the
// 7-bit national variants and a few pages ICU lacks. Numbers missing here
// (several Mac and Taiwanese pages, 709, 20833, 20924) have no converter.
TConverterName ConverterNameOf(int number)
{
    constexpr auto icu = TConverterLibrary::Icu;
    constexpr auto iconv = TConverterLibrary::Iconv;
    // The numbers 0, 1 and 2 of the list's first rows have no case, so they must be resolved
    // before they get here. Numbers may share a converter: 20932 and 51932 both open EUC-JP and so
    // decode alike. 850 is handled although CodepageList has no row for it, because
    // WesternCodepages names it as the OEM page.
    switch (number) {
    case 1250: return {icu, "windows-1250"};
    case 1251: return {icu, "windows-1251"};
    case 1252: return {icu, "windows-1252"};
    case 1253: return {icu, "windows-1253"};
    case 1254: return {icu, "windows-1254"};
    case 1255: return {icu, "windows-1255"};
    case 1256: return {icu, "windows-1256"};
    case 1257: return {icu, "windows-1257"};
    case 1258: return {icu, "windows-1258"};
    case 874: return {icu, "windows-874"};
    case 932: return {icu, "windows-932"};
    case 936: return {icu, "windows-936"};
    case 949: return {icu, "windows-949"};
    case 950: return {icu, "windows-950"};
    case 437: return {icu, "ibm-437"};
    case 720: return {icu, "ibm-720"};
    case 737: return {icu, "ibm-737"};
    case 775: return {icu, "ibm-775"};
    case 850: return {icu, "ibm-850"};
    case 852: return {icu, "ibm-852"};
    case 855: return {icu, "ibm-855"};
    case 857: return {icu, "ibm-857"};
    case 858: return {icu, "ibm-858"};
    case 860: return {icu, "ibm-860"};
    case 861: return {icu, "ibm-861"};
    case 862: return {icu, "ibm-862"};
    case 863: return {icu, "ibm-863"};
    case 864: return {icu, "ibm-864"};
    case 865: return {icu, "ibm-865"};
    case 866: return {icu, "ibm-866"};
    case 869: return {icu, "ibm-869"};
    case 1125: return {icu, "ibm-1125"};
    case 870: return {icu, "ibm-870"};
    case 875: return {icu, "ibm-875"};
    case 1026: return {icu, "ibm-1026"};
    case 1140: return {icu, "ibm-1140"};
    case 1141: return {icu, "ibm-1141"};
    case 1142: return {icu, "ibm-1142"};
    case 1143: return {icu, "ibm-1143"};
    case 1144: return {icu, "ibm-1144"};
    case 1145: return {icu, "ibm-1145"};
    case 1146: return {icu, "ibm-1146"};
    case 1147: return {icu, "ibm-1147"};
    case 1148: return {icu, "ibm-1148"};
    case 1149: return {icu, "ibm-1149"};
    case 20290: return {icu, "ibm-290"};
    case 20420: return {icu, "ibm-420"};
    case 20424: return {icu, "ibm-424"};
    case 20838: return {icu, "ibm-838"};
    case 21025: return {icu, "ibm-1025"};
    case 20423: return {iconv, "IBM423"};
    case 20880: return {iconv, "IBM880"};
    case 20905: return {iconv, "IBM905"};
    case 20105: return {icu, "US-ASCII"};
    case 20127: return {icu, "US-ASCII"};
    case 20106: return {iconv, "DIN_66003"};
    case 20107: return {iconv, "SEN_850200_B"};
    case 20108: return {iconv, "NS_4551-1"};
    case 20261: return {iconv, "T.61-8BIT"};
    case 20269: return {iconv, "ISO_6937"};
    case 28591: return {icu, "ISO-8859-1"};
    case 28592: return {icu, "ISO-8859-2"};
    case 28593: return {icu, "ISO-8859-3"};
    case 28594: return {icu, "ISO-8859-4"};
    case 28595: return {icu, "ISO-8859-5"};
    case 28596: return {icu, "ISO-8859-6"};
    case 28597: return {icu, "ISO-8859-7"};
    case 28598: return {icu, "ISO-8859-8"};
    case 28599: return {icu, "ISO-8859-9"};
    case 28603: return {icu, "ISO-8859-13"};
    case 28605: return {icu, "ISO-8859-15"};
    case 38598: return {icu, "ISO-8859-8-I"};
    case 708: return {icu, "ASMO-708"};
    case 10000: return {icu, "macintosh"};
    case 10006: return {icu, "x-mac-greek"};
    case 10007: return {icu, "x-mac-cyrillic"};
    case 10029: return {icu, "x-mac-centraleurroman"};
    case 10081: return {icu, "x-mac-turkish"};
    case 10017: return {iconv, "MAC-UK"};
    case 10079: return {icu, "macintosh"}; // corrected to Icelandic below
    case 20866: return {icu, "KOI8-R"};
    case 21866: return {icu, "KOI8-U"};
    case 57002: return {icu, "windows-57002"};
    case 57003: return {icu, "windows-57003"};
    case 57004: return {icu, "windows-57004"};
    case 57005: return {icu, "windows-57005"};
    case 57006: return {icu, "windows-57006"};
    case 57007: return {icu, "windows-57007"};
    case 57008: return {icu, "windows-57008"};
    case 57009: return {icu, "windows-57009"};
    case 57010: return {icu, "windows-57010"};
    case 57011: return {icu, "windows-57011"};
    case 20936: return {icu, "GB2312"};
    case 51936: return {icu, "EUC-CN"};
    case 54936: return {icu, "GB18030"};
    case 52936: return {icu, "HZ-GB-2312"};
    case 50227: return {icu, "ISO-2022-CN"};
    case 50229: return {icu, "ISO-2022-CN-EXT"};
    case 51950: return {icu, "EUC-TW"};
    case 20932: return {icu, "EUC-JP"};
    case 51932: return {icu, "EUC-JP"};
    case 50220: return {icu, "ISO-2022-JP"};
    case 50221: return {icu, "ISO_2022,locale=ja,version=4"};
    case 50222: return {icu, "ISO_2022,locale=ja,version=3"};
    case 20949: return {icu, "EUC-KR"};
    case 51949: return {icu, "EUC-KR"};
    case 50225: return {icu, "ISO-2022-KR"};
    case 1361: return {iconv, "JOHAB"};
    case 65001: return {icu, "UTF-8"};
    case 65000: return {icu, "UTF-7"};
    default: return {TConverterLibrary::None, nullptr};
    }
}

// Per-unit offsets need a counterpart for units that come before the
// current call's bytes.
constexpr qint32 OffsetBeforeCall = -1;
// What an offset holds until the converter writes it.
constexpr qint32 OffsetUnwritten = std::numeric_limits<qint32>::min();

// One byte of a single-byte page whose character differs between the
// converter's table and the Windows code page.
struct TByteCorrection {
    quint8 Byte;
    char16_t Unit;
};
using TCorrections = QList<TByteCorrection>;

// U+FFFD, the replacement character, which in a page's table marks a byte without a character.
// Such bytes are left out of the encoding direction.
constexpr char16_t Undefined = 0xFFFD;

// IBM's PC tables rotate three control codes; Windows keeps them in place.
const TCorrections PcControls = {{0x1A, 0x1A}, {0x1C, 0x1C}, {0x7F, 0x7F}};

// The corrections that make a page decode as Windows does. The IBM tables
// behind the DOS pages differ in a few bytes (micro sign, not sign, ...);
// Mac Icelandic is Mac Roman with six letters replaced.
TCorrections CorrectionsOf(int number)
{
    // A non-empty list makes OpenBackend replace the converter by a table of 256 single units, so
    // only single-byte pages may be given corrections here. Page 437, for example, gets four: the
    // three control codes and byte 0xE6 as U+00B5.
    switch (number) {
    case 437:
    case 860:
    case 861:
    case 862:
    case 863:
    case 865: return PcControls + TCorrections{{0xE6, 0x00B5}};
    case 737:
    case 775:
    case 850:
    case 855:
    case 857:
    case 858:
    case 866: return PcControls;
    case 720:
        return PcControls + TCorrections{{0x80, 0x80}, {0x81, 0x81}, {0x84, 0x84}, {0x86, 0x86},
                                         {0x8D, 0x8D}, {0x8E, 0x8E}, {0x8F, 0x8F}, {0x90, 0x90}};
    case 852: return PcControls + TCorrections{{0xAA, 0x00AC}};
    case 864:
        return PcControls + TCorrections{{0x25, 0x066A}, {0x9F, Undefined}, {0xD7, 0xFEC1},
                                         {0xD8, 0xFEC5}, {0xF1, 0x0651}};
    case 869: return PcControls + TCorrections{{0x88, 0x00B7}, {0xEF, 0x0384}};
    case 1125: return PcControls + TCorrections{{0xFA, 0x00B7}, {0xFB, 0x221A}};
    case 874:
        return {{0xDB, Undefined}, {0xDC, Undefined}, {0xDD, Undefined}, {0xDE, Undefined},
                {0xFC, Undefined}, {0xFD, Undefined}, {0xFE, Undefined}, {0xFF, Undefined}};
    case 875: return {{0xDC, 0x1A}, {0xE1, 0x1A}, {0xEC, 0x1A}, {0xED, 0x1A}, {0xFC, 0x1A}, {0xFD, 0x1A}};
    case 1026: return {{0x9A, 0x00AA}};
    case 1253: return {{0xAA, Undefined}};
    case 20420: return {{0x45, Undefined}};
    case 20424: return {{0xB3, 0x00B7}, {0xBC, 0x00AF}};
    case 10079:
        return {{0xA0, 0x00DD}, {0xDC, 0x00D0}, {0xDD, 0x00F0}, {0xDE, 0x00DE}, {0xDF, 0x00FE}, {0xE0, 0x00FD}};
    default: return {};
    }
}

} // namespace

// What TNyCodepageConverter needs from a library or a table. ToUnicode may be called piece by
// piece: unless flush is set, an incomplete character at the end stays in the backend and is
// counted by Pending. When offsets is given, it receives one entry per UTF-16 unit of the result,
// the index of the character's first byte in this call, or -1 if that byte came in an earlier
// call. FromUnicode returns false rather than substituting a character the page lacks.
struct TNyCodepageConverter::Backend {
    virtual ~Backend() = default;
    virtual TNyCodepageKind Kind() const = 0;
    virtual int MaxCharSize() const = 0;
    virtual void Reset() = 0;
    virtual QString ToUnicode(QByteArrayView bytes, bool flush, QList<qint32> *offsets) = 0;
    virtual qsizetype Pending() const = 0;
    virtual bool FromUnicode(QStringView text, QByteArray &bytes) = 0;
};

namespace {

// Owns one ICU converter, which also holds the decoding state between calls.
class TIcuBackend final : public TNyCodepageConverter::Backend {
public:
    explicit TIcuBackend(UConverter *converter) : FConverter(converter) {}
    ~TIcuBackend() override { ucnv_close(FConverter); }

    TNyCodepageKind Kind() const override
    {
        // The converter type is asked first because the maximum character size cannot tell a
        // stateful page, where earlier bytes change the meaning of later ones, from an ordinary
        // multi-byte page. What is left is single-byte exactly when no character needs more than
        // one byte.
        switch (ucnv_getType(FConverter)) {
        case UCNV_UTF8:
            return TNyCodepageKind::Utf8;
        case UCNV_ISO_2022:
        case UCNV_HZ:
        case UCNV_ISCII:
        case UCNV_UTF7:
        case UCNV_EBCDIC_STATEFUL:
            return TNyCodepageKind::Stateful;
        default:
            return ucnv_getMaxCharSize(FConverter) == 1 ? TNyCodepageKind::SingleByte
                                                         : TNyCodepageKind::MultiByte;
        }
    }

    int MaxCharSize() const override { return ucnv_getMaxCharSize(FConverter); }

    // Returns both directions to their initial state, held back bytes included.
    void Reset() override { ucnv_reset(FConverter); }

    QString ToUnicode(QByteArrayView bytes, bool flush, QList<qint32> *offsets) override
    {
        // ICU's ISO-2022 converters leave the offsets of some units unwritten
        // once a broken escape sequence was cut between two calls; the state
        // before the call is kept so that such a call can be decoded again
        // byte by byte.
        UConverter *before = nullptr;
        // Only stateful pages pay for the copy. If cloning fails, before stays null and the first
        // result is kept with the offsets it has.
        if (offsets && Kind() == TNyCodepageKind::Stateful) {
            UErrorCode error = U_ZERO_ERROR;
            before = ucnv_clone(FConverter, &error);
        }
        // Read before the conversion, which changes the count; a second attempt needs to know
        // whether its first character began in an earlier call.
        const auto carried = qint32(Pending());
        bool offsetsWritten = true;
        QString result = ConvertAll(bytes, flush, offsets, offsetsWritten);
        // Both tests are needed: RebaseOffsets turns an unwritten offset into -1, and at the start
        // of the list that looks like a valid value.
        if (before && (!offsetsWritten || !OffsetsFollowTheBytes(*offsets, bytes.size()))) {
            // The first attempt has already moved FConverter past these bytes, so it is closed and
            // the clone, still in the state before them, takes its place. The exchange leaves
            // before null, which ucnv_close below accepts.
            ucnv_close(FConverter);
            FConverter = std::exchange(before, nullptr);
            result = ConvertByteByByte(bytes, flush, *offsets, carried);
        }
        ucnv_close(before);
        return result;
    }

    qsizetype Pending() const override
    {
        // Counts the bytes ICU has taken in but not yet turned into a character; an error counts
        // as none.
        UErrorCode error = U_ZERO_ERROR;
        const int32_t pending = ucnv_toUCountPending(FConverter, &error);
        return U_SUCCESS(error) ? pending : 0;
    }

private:
    // Offsets must not go back and must lie between -1 and the last byte. For 5 bytes {-1, 0, 2,
    // 2, 4} passes, with two units sharing byte 2, while {0, 3, 1} fails at the 1 and an offset of
    // 5 fails as past the end.
    static bool OffsetsFollowTheBytes(const QList<qint32> &Offsets, qsizetype ByteCount)
    {
        qint32 previous = OffsetBeforeCall;
        for (const qint32 offset : Offsets) {
            if (offset < previous || offset >= ByteCount)
                return false;
            previous = offset;
        }
        return true;
    }

    // One byte a call: each unit gets the first byte of the character that
    // gave it, that is the byte after the one that completed the previous
    // character (-1 while a character begun in the previous call goes on).
    QString ConvertByteByByte(QByteArrayView bytes, bool flush, QList<qint32> &offsets, qint32 carried)
    {
        QString result;
        offsets.clear();
        // Pass two bytes while one is carried, each new byte ending a character: byte 0 completes
        // the carried character, whose unit gets -1, and the start moves to 1, which is the offset
        // of the next character.
        qint32 characterStart = carried > 0 ? OffsetBeforeCall : 0;
        std::array<UChar, 64> units{};
        // When flush is set the loop runs once more after the last byte, with no input, so that
        // the converter gives out what it still holds.
        for (qsizetype i = 0; i < bytes.size() || (flush && i == bytes.size()); ++i) {
            const bool final = i == bytes.size();
            const char *source = bytes.data() + i;
            const char *const sourceEnd = final ? source : source + 1;
            UChar *target = units.data();
            UErrorCode error = U_ZERO_ERROR;
            ucnv_toUnicode(FConverter, &target, units.data() + units.size(), &source, sourceEnd, nullptr, final,
                           &error);
            const qsizetype produced = target - units.data();
            // Units that appear only on the extra flush pass could otherwise point one past the
            // end, so they are held to the last byte. With no bytes at all they belong to an
            // earlier call.
            const qint32 offset = bytes.isEmpty() ? OffsetBeforeCall
                                                  : std::min(characterStart, qint32(bytes.size() - 1));
            for (qsizetype unit = 0; unit < produced; ++unit) {
                result += QChar(units[size_t(unit)]);
                offsets.append(offset);
            }
            // A byte that gave no unit but left nothing pending was used up by itself, so the next
            // character starts after it. While bytes are pending without output, the start stays
            // put.
            if (produced > 0 || Pending() == 0)
                characterStart = qint32(i + 1);
        }
        return result;
    }

    // OffsetsWritten is cleared when the converter left the offset of a
    // unit unwritten.
    QString ConvertAll(QByteArrayView bytes, bool flush, QList<qint32> *offsets, bool &OffsetsWritten)
    {
        // Most pages give at most one unit a byte; the buffer grows for the rest.
        QString result(bytes.size() + 16, Qt::Uninitialized);
        // ICU writes offsets in step with the units, so both buffers need the same length, here
        // and after growing.
        if (offsets)
            offsets->resize(result.size());
        const char *source = bytes.data();
        const char *const sourceEnd = source + bytes.size();
        qsizetype produced = 0;
        // The overflow value first serves to enter the loop; after a pass it means that ICU
        // stopped for lack of room and has to be called again for the rest.
        UErrorCode error = U_BUFFER_OVERFLOW_ERROR;
        while (error == U_BUFFER_OVERFLOW_ERROR) {
            // Ten bytes start with room for 26 units, and a full buffer doubles to 52. Units
            // already written are kept, and the next pass continues after them.
            if (produced == result.size()) {
                result.resize(result.size() * 2);
                if (offsets)
                    offsets->resize(result.size());
            }
            // Taken anew in each pass, since resizing may move the buffer.
            auto *const targetStart = reinterpret_cast<UChar *>(result.data());
            UChar *target = targetStart + produced;
            // ICU counts offsets from the source pointer of its own call. After a pass that used
            // 26 bytes callBase is 26, and an offset of 2 in the next pass becomes 28.
            const auto callBase = qint32(source - bytes.data());
            const qsizetype firstUnit = produced;
            const auto carried = qint32(Pending());
            error = U_ZERO_ERROR;
            // ICU may leave an offset unwritten without reporting it, so the entries are filled
            // with a mark beforehand and searched for it afterwards.
            if (offsets)
                std::fill(offsets->begin() + produced, offsets->end(), OffsetUnwritten);
            ucnv_toUnicode(FConverter, &target, targetStart + result.size(), &source, sourceEnd,
                           offsets ? offsets->data() + produced : nullptr, flush, &error);
            produced = target - targetStart;
            if (offsets) {
                // This search has to come before RebaseOffsets, which maps negative offsets, the
                // unwritten mark included, to -1.
                const auto unitsOfCall = offsets->begin() + firstUnit;
                if (std::find(unitsOfCall, offsets->begin() + produced, OffsetUnwritten) != offsets->begin() + produced)
                    OffsetsWritten = false;
                RebaseOffsets(offsets->data() + firstUnit, produced - firstUnit, carried, callBase);
            }
        }
        // A conversion error leaves an empty result. Malformed bytes do not normally cause one,
        // because ICU's default callback substitutes them and goes on.
        result.truncate(U_SUCCESS(error) ? produced : 0);
        if (offsets)
            offsets->resize(result.size());
        return result;
    }

public:

    // Makes ICU's offsets of one conversion call count from the first byte
    // of the whole ToUnicode call (CallBase bytes before this one), with -1
    // for a character begun in an earlier call. Most converters already give
    // such a character -1; the UTF-8 one counts the Carried bytes it held
    // back as if they began this call, which puts every later offset
    // Carried bytes too far.
    static void RebaseOffsets(qint32 *Offsets, qsizetype Count, qint32 Carried, qint32 CallBase)
    {
        // Take the UTF-8 bytes E2 82 AC 41, cut after 82: two bytes are carried, and ICU gives the
        // offsets 0 and 3. The first is not negative, so shift is 2; 0 becomes -2 and is stored as
        // -1, and 3 becomes 1, the place of 41 in this call. A converter that already starts with
        // -1 gets no shift.
        const qint32 shift = Carried > 0 && Count > 0 && Offsets[0] >= 0 ? Carried : 0;
        for (qsizetype i = 0; i < Count; ++i) {
            const qint32 offset = Offsets[i] - shift;
            Offsets[i] = Offsets[i] < 0 || offset < 0 ? OffsetBeforeCall : offset + CallBase;
        }
    }

    bool FromUnicode(QStringView text, QByteArray &bytes) override
    {
        UErrorCode error = U_ZERO_ERROR;
        // By default ICU writes a substitution character for what the page lacks; the stop
        // callback makes it fail instead, so the caller learns that the text does not fit the
        // page. It stays set on the converter but concerns encoding only.
        ucnv_setFromUCallBack(FConverter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &error);
        const auto *source = reinterpret_cast<const UChar *>(text.utf16());
        const auto length = int32_t(text.size());
        error = U_ZERO_ERROR;
        // The first call has no buffer and only measures. Needing room is reported as an overflow
        // error, which is expected here; another failure means that the text cannot be encoded.
        // Both calls restart just the encoding side, so a decoding in progress keeps its state.
        const int32_t needed = ucnv_fromUChars(FConverter, nullptr, 0, source, length, &error);
        if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error))
            return false;
        bytes.resize(needed);
        error = U_ZERO_ERROR;
        ucnv_fromUChars(FConverter, bytes.data(), needed, source, length, &error);
        // A buffer of exactly the measured size has no room for a terminating zero. ICU reports
        // that as a warning, which is no failure, since QByteArray knows its own length.
        if (error == U_STRING_NOT_TERMINATED_WARNING)
            error = U_ZERO_ERROR;
        return U_SUCCESS(error);
    }

private:
    UConverter *FConverter;
};

// The byte order is spelled out so that iconv's output can be read directly as char16_t and
// carries no byte order mark, which plain UTF-16 would bring.
constexpr const char *Utf16HostName = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "UTF-16LE" : "UTF-16BE";

// Owns up to two iconv descriptors, one for each direction. Incomplete input is kept in FPending
// and not in the descriptor, because each character is tried again from its first byte.
class TIconvBackend final : public TNyCodepageConverter::Backend {
public:
    TIconvBackend(iconv_t decoder, const char *name) : FDecoder(decoder), FName(name) {}
    ~TIconvBackend() override
    {
        iconv_close(FDecoder);
        // The encoder exists only once something has been encoded. iconv marks a missing
        // descriptor by -1, not by null.
        if (FEncoder != InvalidDescriptor())
            iconv_close(FEncoder);
    }

    // The iconv pages used here are single-byte, except Johab (two bytes)
    // and the two pages whose accents come as a byte before the letter.
    TNyCodepageKind Kind() const override
    {
        return MaxCharSize() == 1 ? TNyCodepageKind::SingleByte : TNyCodepageKind::MultiByte;
    }

    int MaxCharSize() const override
    {
        // A further multi-byte iconv page has to be named here, or Kind would report it as
        // single-byte.
        const QByteArrayView name(FName);
        return name == "JOHAB" || name == "T.61-8BIT" || name == "ISO_6937" ? 2 : 1;
    }

    void Reset() override
    {
        // Null arguments put the descriptor back into its initial state. FPending has to go with
        // it, or held back bytes would join the next stream.
        iconv(FDecoder, nullptr, nullptr, nullptr, nullptr);
        FPending.clear();
    }

    QString ToUnicode(QByteArrayView bytes, bool flush, QList<qint32> *offsets) override
    {
        // Bytes held back earlier go in front, so positions in input run ahead of the caller's by
        // carried. With one carried byte and two new ones, a two-byte character at 0 gets offset
        // -1 and the one at 2 gets offset 1.
        const QByteArray input = FPending + bytes.toByteArray();
        const qsizetype carried = FPending.size();
        FPending.clear();
        QString result;
        result.reserve(input.size() + 1);
        if (offsets)
            offsets->clear();
        qsizetype pos = 0;
        while (pos < input.size()) {
            const qsizetype step = DecodeOne(input, pos, result);
            if (step == 0) { // incomplete character at the end
                // At the end of the stream the unfinished bytes together become one U+FFFD.
                // Otherwise they wait for the next call and give no unit, so AppendOffsets then
                // adds nothing.
                if (flush)
                    result.append(QChar::ReplacementCharacter);
                else
                    FPending = input.mid(pos);
                AppendOffsets(offsets, result.size(), pos - carried);
                break;
            }
            AppendOffsets(offsets, result.size(), pos - carried);
            pos += step;
        }
        return result;
    }

    qsizetype Pending() const override { return FPending.size(); }

    bool FromUnicode(QStringView text, QByteArray &bytes) override
    {
        // Opened on first use, with the two names swapped against the decoder; a failed attempt is
        // repeated at the next call.
        if (FEncoder == InvalidDescriptor())
            FEncoder = iconv_open(FName, Utf16HostName);
        if (FEncoder == InvalidDescriptor())
            return false;
        // Clears what an earlier encoding, perhaps a failed one, may have left in the descriptor.
        iconv(FEncoder, nullptr, nullptr, nullptr, nullptr);
        // Four bytes a unit and eight to spare: 10 units get 48 bytes. If that were too little
        // iconv would report an error, and the result would be false, as it is for a character the
        // page lacks.
        bytes.resize(text.size() * 4 + 8);
        char *in = const_cast<char *>(reinterpret_cast<const char *>(text.utf16()));
        // iconv counts bytes, hence two for each UTF-16 unit.
        size_t inLeft = size_t(text.size()) * 2;
        char *out = bytes.data();
        size_t outLeft = size_t(bytes.size());
        if (iconv(FEncoder, &in, &inLeft, &out, &outLeft) == size_t(-1))
            return false;
        // iconv has moved out past the last byte written, which gives the true length.
        bytes.truncate(out - bytes.data());
        return true;
    }

private:
    static iconv_t InvalidDescriptor() { return reinterpret_cast<iconv_t>(-1); }

    // units is the length of the whole result so far, not the number just added. If the result
    // grew from 3 to 5, two entries with the same offset are appended; if it did not grow, none.
    static void AppendOffsets(QList<qint32> *offsets, qsizetype units, qsizetype offset)
    {
        if (!offsets)
            return;
        while (offsets->size() < units)
            offsets->append(offset < 0 ? OffsetBeforeCall : qint32(offset));
    }

    // Decodes the character at pos into result and returns its byte count:
    // 1 for a byte that is not valid here (it becomes U+FFFD), 0 when the
    // input ends inside the character.
    qsizetype DecodeOne(const QByteArray &input, qsizetype pos, QString &result)
    {
        constexpr qsizetype longestCharacter = 4;
        const qsizetype available = input.size() - pos;
        bool needsMore = false;
        // Starts with one byte and offers one more each time iconv calls the input incomplete
        // (EINVAL), so the first length that converts is the character's own. Another error ends
        // the attempts.
        for (qsizetype length = 1; length <= qMin(available, longestCharacter); ++length) {
            char16_t units[4];
            // iconv moves these pointers and counts, so each attempt sets them up afresh from pos.
            char *in = const_cast<char *>(input.constData() + pos);
            size_t inLeft = size_t(length);
            char *out = reinterpret_cast<char *>(units);
            size_t outLeft = sizeof(units);
            const size_t converted = iconv(FDecoder, &in, &inLeft, &out, &outLeft);
            if (converted != size_t(-1) || inLeft == 0) {
                // outLeft counts bytes: the buffer has 8, so 6 left over means one unit.
                result.append(QStringView(units, qsizetype((sizeof(units) - outLeft) / 2)));
                return length;
            }
            needsMore = errno == EINVAL;
            if (!needsMore)
                break;
        }
        // A failed attempt may leave state in the descriptor that would affect the next character.
        iconv(FDecoder, nullptr, nullptr, nullptr, nullptr);
        // An incomplete character is waited for only while fewer than four bytes were there to
        // try. If a first byte is followed by one that does not fit, only the first is replaced,
        // and the second is then decoded on its own.
        if (needsMore && available < longestCharacter)
            return 0;
        result.append(QChar::ReplacementCharacter);
        return 1;
    }

    iconv_t FDecoder;
    iconv_t FEncoder = InvalidDescriptor();
    // Not owned; points to a string literal from ConverterNameOf.
    const char *FName;
    // The bytes of a character whose end has not arrived yet.
    QByteArray FPending;
};

// A single-byte page as a table of its 256 characters: the converter's
// own, with the page's corrections.
class TTableBackend final : public TNyCodepageConverter::Backend {
public:
    // base is used only during construction and may be destroyed afterwards, as happens in
    // OpenBackend.
    TTableBackend(TNyCodepageConverter::Backend &base, const TCorrections &corrections)
    {
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            // Each byte is decoded alone, from the initial state and with a flush, so that none
            // affects the next. A byte that gives anything but exactly one unit becomes undefined.
            base.Reset();
            const QString unit = base.ToUnicode(QByteArrayView(&byte, 1), true, nullptr);
            FUnits[b] = unit.size() == 1 ? unit.at(0).unicode() : Undefined;
        }
        // Applied after the whole table is read and before FBytes is built, so that both
        // directions agree on the corrected bytes.
        for (const TByteCorrection &correction : corrections)
            FUnits[correction.Byte] = correction.Unit;
        // Where two bytes give one character, the lower byte encodes it.
        for (int b = 255; b >= 0; --b) {
            // Going downwards, an insert for a lower byte replaces the one from a higher byte.
            // U+FFFD is left out, so it cannot be encoded.
            if (FUnits[b] != Undefined)
                FBytes.insert(FUnits[b], char(b));
        }
    }

    TNyCodepageKind Kind() const override { return TNyCodepageKind::SingleByte; }
    int MaxCharSize() const override { return 1; }
    // Nothing is kept between calls, so there is nothing to reset or to report as pending.
    void Reset() override {}
    qsizetype Pending() const override { return 0; }

    // One byte gives one unit, so the offset is the index itself and the flush argument makes no
    // difference.
    QString ToUnicode(QByteArrayView bytes, bool, QList<qint32> *offsets) override
    {
        QString result(bytes.size(), Qt::Uninitialized);
        if (offsets)
            offsets->resize(bytes.size());
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            // Where char is signed, byte 0xE6 would be -26 as an index; the cast makes it 230.
            result[i] = QChar(FUnits[quint8(bytes[i])]);
            if (offsets)
                (*offsets)[i] = qint32(i);
        }
        return result;
    }

    bool FromUnicode(QStringView text, QByteArray &bytes) override
    {
        bytes.resize(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The first character outside the page ends the work, and bytes then holds an
            // unfinished result.
            const auto found = FBytes.constFind(text[i].unicode());
            if (found == FBytes.cend())
                return false;
            bytes[i] = *found;
        }
        return true;
    }

private:
    std::array<char16_t, 256> FUnits{};
    QHash<char16_t, char> FBytes;
};

// Returns null both for a number without a converter and for a name the installed library does not
// know; callers cannot tell the two apart.
std::unique_ptr<TNyCodepageConverter::Backend> OpenConverter(const TConverterName &converter)
{
    if (converter.Library == TConverterLibrary::Icu) {
        UErrorCode error = U_ZERO_ERROR;
        UConverter *handle = ucnv_open(converter.Name, &error);
        if (U_SUCCESS(error))
            return std::make_unique<TIcuBackend>(handle);
    } else if (converter.Library == TConverterLibrary::Iconv) {
        const iconv_t handle = iconv_open(Utf16HostName, converter.Name);
        if (handle != reinterpret_cast<iconv_t>(-1))
            return std::make_unique<TIconvBackend>(handle, converter.Name);
    }
    return nullptr;
}

// Page 1252 has no corrections and gets ICU's converter itself, while 437 gets a table. The table
// has copied what it needs by then, so the library's converter is closed on return.
std::unique_ptr<TNyCodepageConverter::Backend> OpenBackend(int number)
{
    std::unique_ptr<TNyCodepageConverter::Backend> converter = OpenConverter(ConverterNameOf(number));
    const TCorrections corrections = CorrectionsOf(number);
    if (!converter || corrections.isEmpty())
        return converter;
    return std::make_unique<TTableBackend>(*converter, corrections);
}

// Languages holds two-letter codes. CodepagesOfLanguage takes the first row that contains the
// language, so a code repeated in a later row would have no effect there.
struct TLanguageCodepages {
    const char *Languages; // space separated
    TSystemCodepages Pages;
};

// The ANSI, OEM and Mac pages the design's platform gives each language.
constexpr TLanguageCodepages LanguageCodepages[] = {
    {"cs sk pl hu sl hr ro sq bs", {1250, 852, 10029}},
    {"uk", {1251, 866, 10017}},
    {"sr", {1251, 855, 10007}},
    {"ru be bg mk kk ky tt mn", {1251, 866, 10007}},
    {"el", {1253, 737, 10006}},
    {"tr az", {1254, 857, 10081}},
    {"he", {1255, 862, 10005}},
    {"ar fa ur", {1256, 720, 10004}},
    {"lt lv et", {1257, 775, 10029}},
    {"vi", {1258, 1258, 10000}},
    {"th", {874, 874, 10021}},
    {"ja", {932, 932, 10001}},
    {"ko", {949, 949, 10003}},
    {"is", {1252, 861, 10079}},
};
// These four sets are chosen by conditions in CodepagesOfLanguage and not by a row of the table:
// the western one is the fallback, the others depend on language and territory together.
constexpr TSystemCodepages WesternCodepages = {1252, 850, 10000};
constexpr TSystemCodepages UnitedStatesCodepages = {1252, 437, 10000};
constexpr TSystemCodepages SimplifiedChineseCodepages = {936, 936, 10008};
constexpr TSystemCodepages TraditionalChineseCodepages = {950, 950, 10002};

TSystemCodepages CodepagesOfLanguage(const QString &language, const QString &territory)
{
    // Chinese is settled first because its pages depend on the territory; zh without one gives the
    // simplified set.
    if (language == u"zh") {
        const bool traditional = territory == u"TW" || territory == u"HK" || territory == u"MO";
        return traditional ? TraditionalChineseCodepages : SimplifiedChineseCodepages;
    }
    // Only US English, or English without a territory, gets OEM page 437. en_GB passes on, matches
    // no row and ends with the western 850.
    if (language == u"en" && (territory == u"US" || territory.isEmpty()))
        return UnitedStatesCodepages;
    for (const TLanguageCodepages &entry : LanguageCodepages) {
        // Splitting compares whole codes, so a language that merely occurs inside the string does
        // not match.
        if (QString::fromLatin1(entry.Languages).split(u' ').contains(language))
            return entry.Pages;
    }
    return WesternCodepages;
}

} // namespace

// An unknown number does not throw. FBackend stays null, the methods below answer with neutral
// values, and IsValid tells the caller.
TNyCodepageConverter::TNyCodepageConverter(int codepageNumber)
    : FBackend(OpenBackend(codepageNumber))
{
}

// Defined after Backend, since destroying one needs the complete type.
TNyCodepageConverter::~TNyCodepageConverter() = default;

bool TNyCodepageConverter::IsValid() const
{
    return FBackend != nullptr;
}

TNyCodepageKind TNyCodepageConverter::Kind() const
{
    return FBackend ? FBackend->Kind() : TNyCodepageKind::SingleByte;
}

int TNyCodepageConverter::MaxCharSize() const
{
    return FBackend ? FBackend->MaxCharSize() : 1;
}

void TNyCodepageConverter::Reset()
{
    if (FBackend)
        FBackend->Reset();
}

QString TNyCodepageConverter::ToUnicode(QByteArrayView bytes, bool flush, QList<qint32> *offsets)
{
    // Without a backend the offsets are cleared too, so that they still match the empty result.
    if (!FBackend) {
        if (offsets)
            offsets->clear();
        return {};
    }
    return FBackend->ToUnicode(bytes, flush, offsets);
}

qsizetype TNyCodepageConverter::Pending() const
{
    return FBackend ? FBackend->Pending() : 0;
}

bool TNyCodepageConverter::FromUnicode(QStringView text, QByteArray &bytes)
{
    // Cleared first, so that an invalid converter leaves no old content behind. After a false
    // result the content has no meaning.
    bytes.clear();
    return FBackend && FBackend->FromUnicode(text, bytes);
}

TSystemCodepages SystemCodepagesForLocale(const QString &localeName)
{
    // "language_TERRITORY.codeset@modifier"; C and POSIX carry no language.
    QString name = localeName.section(u'@', 0, 0);
    // The codeset has to be read before the next line cuts it off. Lower case without hyphens
    // makes UTF-8 and utf8 equal.
    const QString codeset = name.section(u'.', 1).toLower().remove(u'-');
    name = name.section(u'.', 0, 0);
    const bool noLocale = name.isEmpty() || name == u"C" || name == u"POSIX";
    const QString language = noLocale ? QStringLiteral("en") : name.section(u'_', 0, 0);
    const QString territory = noLocale ? QString() : name.section(u'_', 1, 1);
    // For sr_RS.UTF-8@latin the modifier is gone by now, language is sr and territory RS, which
    // gives 1251, 855 and 10007.
    TSystemCodepages pages = CodepagesOfLanguage(language, territory);
    // A UTF-8 locale changes only the ANSI page; the OEM and Mac pages still follow the language.
    // Without a locale the ANSI page is UTF-8 as well, beside the United States pages 437 and
    // 10000.
    if (noLocale || codeset == u"utf8")
        pages.Ansi = CodepageNumberUtf8;
    return pages;
}

TSystemCodepages SystemCodepages()
{
    // The order in which POSIX locale variables override one another; an empty one counts as not
    // set. The environment is read on each call and nothing is cached, so a change takes effect at
    // the next conversion through a system page.
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return SystemCodepagesForLocale(value);
    }
    return SystemCodepagesForLocale(QString());
}

int CodepageID(int index)
{
    // Throws EAssertionFailed for an index outside the list, before the list is read.
    NyAssert(index >= 0 && index < CodepageCount, "Invalid codepage specified: CodepageID");
    return CodepageList[index].ID;
}

int ResolvedCodepageNumber(int index)
{
    // Looked up even for the three system rows, which do not use the number, so that the range
    // check covers them as well.
    const int number = CodepageID(index);
    switch (index) {
    case CodepageIndexAnsi: return SystemCodepages().Ansi;
    case CodepageIndexOem: return SystemCodepages().Oem;
    case CodepageIndexMac: return SystemCodepages().Mac;
    default: return number;
    }
}

QByteArray CodepageName(TNyEncoding encoding)
{
    // The UTF-16 encodings have no row in CodepageList and would fail the range check, so they are
    // answered first.
    if (encoding == NyEncodingUtf16BE)
        return "Unicode (UTF-16 BE)";
    if (encoding == NyEncodingUtf16LE)
        return "Unicode (UTF-16 LE)";
    NyAssert(encoding >= 0 && encoding < CodepageCount, "Invalid codepage specified: CodepageName");
    return QByteArray(CodepageList[encoding].Name);
}

bool IsCodepageSupported(int index)
{
    // A trial conversion, since a page without a converter gives an empty string. It matters only
    // that text comes out, not which: on an EBCDIC page these bytes do not mean pppp.
    TNyCodepageConverter converter(ResolvedCodepageNumber(index));
    return !converter.ToUnicode("pppp", true).isEmpty();
}

QString CodepageToUnicode(QByteArrayView s, int index)
{
    NyAssert(index >= 0, "Unicode encodings can't be passed to CodepageToUnicode");
    if (s.isEmpty())
        return {};
    TNyCodepageConverter converter(ResolvedCodepageNumber(index));
    // The whole text is present, so flushing turns an incomplete last character into a replacement
    // instead of dropping it.
    const QString result = converter.ToUnicode(s, true);
    // Empty input has already returned, so an empty result means failure, for instance a page
    // without a converter. The caller then gets a single ? for the whole text, whatever its
    // length.
    return result.isEmpty() ? QStringLiteral("?") : result;
}

bool UnicodeToCodepage(QStringView s, int index, QByteArray &bytes)
{
    // The result is false when the page has no converter or lacks a character of s, while an index
    // outside the list throws.
    TNyCodepageConverter converter(ResolvedCodepageNumber(index));
    return converter.FromUnicode(s, bytes);
}

} // namespace viewer
