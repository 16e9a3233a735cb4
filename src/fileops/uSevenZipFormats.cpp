/*
 * Looks up fixed properties of archive formats in one constant table and derives the name of the
 * single entry inside a stream format. The four table queries go through RowOf, so a type outside
 * the table is answered from the atUnk row instead of reading past the array. InnerNameForType
 * does not use the table: it works from the archive's file name and the type alone. Nothing here
 * keeps state, so calls may come in any order.
 */
#include "fileops/uSevenZipFormats.h"

#include <QFileInfo>

#include <array>

namespace fileops {

namespace {

// Rows are found by position alone. The array length is fixed by atMBR, so a forgotten row still
// compiles and leaves the last one with a null ShortName and zero Caps.
struct TFormatRow {
    const char *ShortName;
    // The two digits of the class id; null for none.
    const char *Digits;
    int Caps;
    bool WithoutFolderAttributes;
};

// In TArchiveType order.
constexpr std::array<TFormatRow, atMBR + 1> Formats{{
    {"Unk", nullptr, 79, false},    {"rar", "03", 68, false},    {"zip", "01", 79, false},
    {"7z", "07", 79, false},        {"z", "05", 64, true},       {"tar", "ee", 79, false},
    {"cab", "08", 68, false},       {"arj", "04", 68, false},    {"lzh", "06", 68, false},
    {"gz", "ef", 75, true},         {"bz2", "02", 75, true},     {"iso", "e7", 68, false},
    {"chm", "e9", 324, false},      {"deb", "ec", 68, true},     {"rpm", "eb", 64, true},
    {"cpio", "ed", 68, false},      {"nsis", "09", 324, true},   {"wim", "e6", 79, false},
    {"compound", "e5", 324, false}, {"lzma", "0A", 64, true},    {"pe", "DD", 324, true},
    {"elf", "DE", 68, true},        {"machO", "DF", 68, true},   {"udf", "E0", 68, false},
    {"xar", "E1", 68, false},       {"mub", "E2", 68, true},     {"hfs", "E3", 324, false},
    {"dmg", "E4", 68, true},        {"bkf", "e8", 68, false},    {"split", "ea", 68, false},
    {"xz", "0C", 75, true},         {"lzma86", "0B", 68, true},  {"mslz", "D5", 64, true},
    {"squashfs", "D2", 68, false},  {"cramfs", "D3", 68, false}, {"swf", "D7", 324, true},
    {"swfc", "D8", 324, true},      {"flv", "D6", 324, true},    {"mbr", "DB", 68, true},
}};

const TFormatRow &RowOf(TArchiveType Type)
{
    // The cast to size_t turns a negative value into a huge one, so a single comparison covers
    // both ends of the range.
    return Formats[size_t(Type) < Formats.size() ? Type : atUnk];
}

} // namespace

QString ShortNameForType(TArchiveType Type)
{
    return QLatin1StringView(RowOf(Type).ShortName);
}

std::optional<GUID> ClassIDForType(TArchiveType Type)
{
    const char *digits = RowOf(Type).Digits;
    if (!digits)
        return std::nullopt;
    // The two digits complete the last group of twelve hex digits: zip's "01" gives
    // {23170f69-40c1-278a-1000-000110010000}.
    const QString text =
        QStringLiteral("{23170f69-40c1-278a-1000-000110") + QLatin1StringView(digits) + QStringLiteral("0000}");
    return GuidOf(QUuid::fromString(text));
}

int CapsForType(TArchiveType Type)
{
    return RowOf(Type).Caps;
}

bool IsWithoutFolderAttributes(TArchiveType Type)
{
    return RowOf(Type).WithoutFolderAttributes;
}

QString InnerNameForType(const QString &ArchiveFileName, TArchiveType Type)
{
    const QFileInfo file(ArchiveFileName);
    const QString suffix = file.suffix();
    const QString extension = suffix.isEmpty() ? QString() : u'.' + suffix.toUpper();
    // Only the last extension goes, along with its dot: "a.b.tgz" becomes "a.b". A name without a
    // suffix stays whole.
    QString name = suffix.isEmpty() ? file.fileName() : file.fileName().chopped(suffix.size() + 1);
    // Compares against the upper-cased extension, so the candidates must be written in upper case
    // with their dot.
    const auto is = [&](std::initializer_list<const char *> Extensions) {
        for (const char *candidate : Extensions)
            if (extension == QLatin1StringView(candidate))
                return true;
        return false;
    };
    // Type and extension must both fit: "a.tgz" read as atGz gives "a.tar", while "a.gz" gives
    // plain "a".
    if ((Type == atBz2 && is({".TBZ", ".TBZ2"})) || (Type == atGz && is({".TGZ", ".TPZ"})) ||
        (Type == atZ && is({".TAZ"})) || ((Type == atLzma || Type == atLzma86) && is({".TLZ"})))
        name += QStringLiteral(".tar");
    if (Type == atGz && is({".CPGZ"}))
        name += QStringLiteral(".cpio");
    // Here the type alone decides, whatever the extension: "a.rpm" gives "a.cpio.gz".
    if (Type == atRpm)
        name += QStringLiteral(".cpio.gz");
    if (Type == atSWFc)
        name += QStringLiteral("~.swf");
    return name;
}

} // namespace fileops
