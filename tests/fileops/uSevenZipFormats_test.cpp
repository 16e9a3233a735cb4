/*
 * Checks the table of archive formats: short names, class ids, capability words, folder attributes
 * and the names proposed for packed contents. The first three tests need no archive library, since
 * they compare the lookup functions with literal rows or with a rule computed in the test. The
 * last one loads the default 7-Zip library and asks it for a handler per class id, so it depends
 * on the installed library.
 */
#include "fileops/uSevenZipFormats.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace fileops;

namespace {

// Characters 30 and 31 of the 36-character UUID text lie in its last group, which starts at 24,
// and tell the formats in the rows below apart. A type without a class id gives an empty string,
// as atUnk does.
QString DigitsOf(TArchiveType Type)
{
    const std::optional<GUID> id = ClassIDForType(Type);
    return id ? UuidOf(*id).toString(QUuid::WithoutBraces).mid(30, 2) : QString();
}

TEST(SevenZipFormatsTest, RowsOfTheTable)
{
    // Worked sums: zip is 64 + 11 + 4 = 79, gz lacks the 4 and gives 75, pe is 64 + 4 + 256 = 324.
    const std::tuple<TArchiveType, const char *, const char *, int, bool> cases[] = {
        {atUnk, "Unk", "", 79, false},   {atZip, "zip", "01", 79, false}, {at7z, "7z", "07", 79, false},
        {atGz, "gz", "ef", 75, true},    {atPe, "pe", "dd", 324, true},   {atRpm, "rpm", "eb", 64, true},
        {atTar, "tar", "ee", 79, false}, {atMBR, "mbr", "db", 68, true},  {atMach_O, "machO", "df", 68, true},
    };
    for (const auto &[type, name, digits, caps, noFolderAttributes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ShortNameForType(type), QLatin1StringView(name));
        EXPECT_EQ(DigitsOf(type), QLatin1StringView(digits));
        EXPECT_EQ(CapsForType(type), caps);
        EXPECT_EQ(IsWithoutFolderAttributes(type), noFolderAttributes);
    }
}

// Every capability word follows the rule it is made of: 64 for all, 11 for
// the writable formats, 4 for those holding several files, 256 for those
// opened only on request.
TEST(SevenZipFormatsTest, CapabilitiesFollowTheRule)
{
    const QList<TArchiveType> writable = {atUnk, atZip, at7z, atTar, atGz, atBz2, atWim, atXz};
    const QList<TArchiveType> singleFile = {atZ, atGz, atBz2, atRpm, atLzma, atXz, atMSLZ};
    const QList<TArchiveType> hidden = {atChm, atNsis, atComp, atPe, atHfs, atSWF, atSWFc, atFLV};
    for (int type = atUnk; type <= atMBR; ++type) {
        const auto format = TArchiveType(type);
        const int expected = 64 + (writable.contains(format) ? 11 : 0) + (singleFile.contains(format) ? 0 : 4) +
                             (hidden.contains(format) ? 256 : 0);
        EXPECT_EQ(CapsForType(format), expected) << ShortNameForType(format).toStdString();
    }
}

TEST(SevenZipFormatsTest, InnerNames)
{
    // The type counts as well as the extension: x.tgz becomes x.tar as atGz, but just x as atZip.
    const std::tuple<const char *, TArchiveType, const char *> cases[] = {
        {"/a/x.tgz", atGz, "x.tar"},
        {"x.tar.gz", atGz, "x.tar"},
        {"x.tbz", atGz, "x"},
        {"x.TBZ2", atBz2, "x.tar"},
        {"x.cpgz", atGz, "x.cpio"},
        {"pkg.rpm", atRpm, "pkg.cpio.gz"},
        {"movie.swf", atSWFc, "movie~.swf"},
        {"data.gz", atGz, "data"},
        {"x.tlz", atLzma86, "x.tar"},
        {"x.taz", atZ, "x.tar"},
        {"noext", atGz, "noext"},
        {"x.tgz", atZip, "x"},
    };
    for (const auto &[file, type, inner] : cases)
        EXPECT_EQ(InnerNameForType(QString::fromLatin1(file), type), QLatin1StringView(inner)) << file;
}

// The library creates a handler for every class id of the table except the
// backup format, which the library no longer carries.
TEST(SevenZipFormatsTest, ClassIDsNameHandlersOfTheLibrary)
{
    T7zArchive library{QString(DefaultSevenZipLibrary)};
    QStringList missing;
    // Starting at atRar leaves out atUnk, whose empty optional must not be dereferenced.
    for (int type = atRar; type <= atMBR; ++type) {
        TComPtr<IInArchive> handler;
        try {
            library.CreateObject(*ClassIDForType(TArchiveType(type)), IID_IInArchive, handler.Out());
        } catch (const E7zError &) {
            missing.append(ShortNameForType(TArchiveType(type)));
        }
    }
    EXPECT_EQ(missing, QStringList{QStringLiteral("bkf")}) << missing.join(u' ').toStdString();
}

} // namespace
