/*
 * Checks how a format, a compression level and the machine's memory and processor count become
 * lists of choices with a selection, and how those selections become compression settings.
 * StateFor builds a state by choosing format and level together; later changes of level, method or
 * dictionary go by position in the state's own lists, and FillCompressionOptions then writes the
 * current selections into a TCompressionInfo. The memory estimate is checked by itself first and
 * later serves to judge the dictionary picked on a small machine. Expected values are mostly
 * literal sizes and labels, so a changed rule shows up as a failed row.
 */
#include "fileops/uArchiveOptionRules.h"

#include <gtest/gtest.h>

using namespace fileops;
using M = NCompressMethodID;

namespace {

constexpr quint64 MiB = 1024 * 1024;
constexpr quint64 GiB = 1024 * MiB;

// The values double as positions in ArchiveFormats() and as the index given to SelectFormat, so
// the order here must match the order of that table.
enum Format { F7zip, FZip, FGZip, FBZip2, FXz, FTar, FWim };

// A negative Selected means nothing is chosen, as with an empty list, and yields an empty string.
// That lets the tables below write "" for a list the format does not offer.
QString SelectedText(const TOptionList &List)
{
    return List.Selected >= 0 ? List.Texts[List.Selected] : QString();
}

// Level is the compression level itself, such as 9 for Ultra, while SelectLevel takes a position
// in the Levels list. Machine holds the memory in bytes, then the number of processors; tests
// whose result depends on either pass their own.
TArchiveOptionState StateFor(Format Index, int Level, const TMachine &Machine = {8 * GiB, 4})
{
    TArchiveOptionState state(Machine);
    state.SelectFormat(Index, Level);
    return state;
}

// Expected values are exact byte counts, so a change to any term of the estimate fails here. The
// two plain numbers are whole mebibytes: 737148928 is 703 MiB and 195035136 is 186 MiB. A second
// LZMA thread adds 6 MiB to the latter, giving 192 MiB. Four threads make two LZMA2 blocks of 162
// + 6 + 128 = 296 MiB, 592 MiB in all. GZip is passed 0 threads, matching its empty thread list.
TEST(ArchiveOptionRules, MemoryEstimates)
{
    const auto &formats = ArchiveFormats();
    struct TCase {
        Format Fmt;
        int Level;
        M Method;
        quint64 Dictionary;
        int Threads;
        quint64 Expected;
    };
    const TCase cases[] = {
        {F7zip, 9, M::kLZMA, 64 * MiB, 1, 737148928},
        {F7zip, 5, M::kLZMA, 16 * MiB, 1, 195035136},
        // Two threads at level 5 and more: the match finder's own thread.
        {F7zip, 5, M::kLZMA, 16 * MiB, 2, 195035136 + 6 * MiB},
        // LZMA2 blocks: each of the two pairs of threads has its own.
        {F7zip, 5, M::kLZMA2, 16 * MiB, 4, 2 * (162 * MiB + 6 * MiB + 2 * 64 * MiB)},
        {F7zip, 9, M::kPPMd, 192 * MiB, 1, 29 * MiB + 192 * MiB + 2 * MiB},
        {FZip, 7, M::kDeflate, 32 * 1024, 4, 4 * 32 * MiB + 4 * MiB},
        // Zip: two LZMA streams of two threads each, each with 32 MB besides.
        {FZip, 5, M::kLZMA, 16 * MiB, 4, 2 * 32 * MiB + 2 * (162 + 6 + 24) * MiB},
        {FBZip2, 5, M::kBZip2, 900 * 1024, 3, 30 * MiB},
        {FGZip, 5, M::kDeflate, 32 * 1024, 0, 3 * MiB},
    };
    for (const TCase &test : cases)
        EXPECT_EQ(EstimateCompressionMemory(formats[test.Fmt], test.Level, test.Method, test.Dictionary, test.Threads),
                  test.Expected)
            << formats[test.Fmt].Name.toStdString() << " level " << test.Level;
}

// In the 7z rows the solid block is 128 times the dictionary, held at 4 GB: 64 KB gives 8 MB, 16
// MB gives 2 GB, 32 MB gives exactly 4 GB, and 64 MB would give 8 GB but stays at 4 GB.
// ThreadEntries counts the choices in the list, Threads is the one selected: one processor still
// offers two entries, with "1" chosen.
TEST(ArchiveOptionRules, DefaultSelectionsPerFormatAndLevel)
{
    struct TCase {
        Format Fmt;
        int Level;
        const char *Method;
        const char *Dictionary;
        const char *WordSize;
        const char *Solid;
        int ThreadEntries;
        const char *Threads;
    };
    // One processor and plenty of memory.
    const TCase cases[] = {
        {F7zip, 9, "LZMA", "64 MB", "64", "4 GB", 2, "1"},
        {F7zip, 7, "LZMA", "32 MB", "64", "4 GB", 2, "1"},
        {F7zip, 5, "LZMA", "16 MB", "32", "2 GB", 2, "1"},
        {F7zip, 3, "LZMA", "1 MB", "32", "128 MB", 2, "1"},
        {F7zip, 1, "LZMA", "64 KB", "32", "8 MB", 2, "1"},
        {FZip, 5, "Deflate", "32 KB", "32", "", 2, "1"},
        {FZip, 9, "Deflate", "32 KB", "128", "", 2, "1"},
        {FGZip, 5, "Deflate", "32 KB", "32", "", 0, ""},
        {FBZip2, 3, "BZip2", "500 KB", "", "", 2, "1"},
        {FBZip2, 9, "BZip2", "900 KB", "", "", 2, "1"},
        {FXz, 5, "LZMA2", "16 MB", "32", "", 2, "1"},
        {FTar, 5, "GNU", "", "", "", 0, ""},
        {FWim, 5, "", "", "", "", 0, ""},
    };
    for (const TCase &test : cases) {
        SCOPED_TRACE(ArchiveFormats()[test.Fmt].Name.toStdString() + " " + std::to_string(test.Level));
        TArchiveOptionState state = StateFor(test.Fmt, test.Level, {16 * GiB, 1});
        EXPECT_EQ(SelectedText(state.Methods), QLatin1StringView(test.Method));
        EXPECT_EQ(SelectedText(state.Dictionary), QLatin1StringView(test.Dictionary));
        EXPECT_EQ(SelectedText(state.WordSize), QLatin1StringView(test.WordSize));
        EXPECT_EQ(SelectedText(state.SolidBlock), QLatin1StringView(test.Solid));
        EXPECT_EQ(state.Threads.Count(), test.ThreadEntries);
        EXPECT_EQ(SelectedText(state.Threads), QLatin1StringView(test.Threads));
    }
}

// Whole lists are compared, so the order of the entries counts as well as their presence. Level 5
// is requested for each format, yet Tar and WIM offer Store alone.
TEST(ArchiveOptionRules, ListsOfEachFormat)
{
    struct TCase {
        Format Fmt;
        QStringList Levels;
        QStringList Methods;
        QStringList Encryption;
    };
    const TCase cases[] = {
        {F7zip, {"Store", "Fastest", "Fast", "Normal", "Maximum", "Ultra"}, {"LZMA", "LZMA2", "PPMd", "BZip2"},
         {"AES-256"}},
        {FZip, {"Store", "Fastest", "Fast", "Normal", "Maximum", "Ultra"},
         {"LZMA", "BZip2", "Deflate", "Deflate64", "PPMd"}, {"ZipCrypto", "AES-256"}},
        {FGZip, {"Fastest", "Normal", "Maximum", "Ultra"}, {"Deflate"}, {}},
        {FBZip2, {"Fastest", "Fast", "Normal", "Maximum", "Ultra"}, {"BZip2"}, {}},
        {FXz, {"Fastest", "Fast", "Normal", "Maximum", "Ultra"}, {"LZMA2"}, {}},
        {FTar, {"Store"}, {"GNU", "POSIX"}, {}},
        {FWim, {"Store"}, {}, {}},
    };
    for (const TCase &test : cases) {
        const TArchiveOptionState state = StateFor(test.Fmt, 5);
        EXPECT_EQ(state.Levels.Texts, test.Levels);
        EXPECT_EQ(state.Methods.Texts, test.Methods);
        EXPECT_EQ(state.Encryption.Texts, test.Encryption);
    }
    // Tar has no other lists at all.
    const TArchiveOptionState tar = StateFor(FTar, 5);
    EXPECT_EQ(SelectedText(tar.Levels), u"Store");
    // One sum is enough for four lists, since counts cannot be negative and a total of 0 means
    // each is empty.
    EXPECT_EQ(tar.Dictionary.Count() + tar.WordSize.Count() + tar.SolidBlock.Count() + tar.Threads.Count(), 0);
    EXPECT_FALSE(tar.TarFirstEnabled());

    const TArchiveOptionState lzma = StateFor(F7zip, 5);
    // Above 1 MB the sizes alternate between powers of two and one and a half times them: 2, 3, 4,
    // 6, 8, 12 and so on up to 64 MB.
    EXPECT_EQ(lzma.Dictionary.Texts,
              QStringList({"64 KB", "1 MB", "2 MB", "3 MB", "4 MB", "6 MB", "8 MB", "12 MB", "16 MB", "24 MB", "32 MB",
                           "48 MB", "64 MB"}));
    EXPECT_EQ(lzma.SolidBlock.Texts.first(), u"Non solid");
    EXPECT_EQ(lzma.SolidBlock.Texts[1], u"1 MB");
    // Position 1 is 1 MB and position 17 is 64 GB, which is what doubling sixteen times gives:
    // 2^16 MB. The two ends of the list are not sizes but the choices for no solid block and for
    // no limit.
    EXPECT_EQ(lzma.SolidBlock.Texts[17], u"64 GB");
    EXPECT_EQ(lzma.SolidBlock.Texts.last(), u"Solid");
}

// The list runs to twice the processors up to a limit set by the method, and the selection is the
// processor count where the limit allows it. Deflate on 80 processors would reach 160 entries but
// stops at 128; BZip2 on 24 stops at 32 instead of 48. LZMA in 7z stops at 2, so four processors
// still select "2", and PPMd stays at 1.
TEST(ArchiveOptionRules, ThreadsFollowTheProcessorsAndTheMethod)
{
    struct TCase {
        Format Fmt;
        const char *Method;
        int Processors;
        int Entries;
        const char *Selected;
    };
    const TCase cases[] = {
        {F7zip, "LZMA2", 4, 8, "4"}, {F7zip, "LZMA", 4, 2, "2"},     {F7zip, "PPMd", 4, 1, "1"},
        {FZip, "Deflate", 4, 8, "4"}, {FZip, "Deflate", 80, 128, "80"}, {FBZip2, "BZip2", 24, 32, "24"},
        {FXz, "LZMA2", 1, 2, "1"},
    };
    for (const TCase &test : cases) {
        SCOPED_TRACE(test.Method);
        TArchiveOptionState state = StateFor(test.Fmt, 5, {16 * GiB, test.Processors});
        // SelectMethod wants a position in this format's own list, so the text is looked up first;
        // the same method sits at different positions in 7z and Zip.
        state.SelectMethod(int(state.Methods.Texts.indexOf(QLatin1StringView(test.Method))));
        EXPECT_EQ(state.Threads.Count(), test.Entries);
        EXPECT_EQ(SelectedText(state.Threads), QLatin1StringView(test.Selected));
    }
}

TEST(ArchiveOptionRules, LittleMemoryPicksTheLargestDictionaryThatFits)
{
    const quint64 memory = 256 * MiB;
    TArchiveOptionState state = StateFor(F7zip, 9, {memory, 1});
    // Rebuilt with the thread list in place, as the dialog does.
    state.SelectLevel(state.Levels.Selected);
    const TOptionList &dictionary = state.Dictionary;
    const quint64 chosen = dictionary.SelectedValue();
    EXPECT_LT(chosen, 64 * MiB);
    EXPECT_LE(EstimateCompressionMemory(ArchiveFormats()[F7zip], 9, M::kLZMA, chosen, 1), memory);
    // A next entry exists because the chosen size is below 64 MB, which is itself in the list. In
    // the LZMA sizes checked earlier, 24 MB follows 16 MB.
    const quint64 next = dictionary.Values[size_t(dictionary.Selected) + 1];
    EXPECT_GT(EstimateCompressionMemory(ArchiveFormats()[F7zip], 9, M::kLZMA, next, 1), memory);
    // The bounds above hold for whatever the estimate returns; this label fixes the actual result
    // for 256 MiB at level 9.
    EXPECT_EQ(SelectedText(dictionary), u"16 MB");
}

TEST(ArchiveOptionRules, TextsAndRememberedLevels)
{
    // An unknown name gives -1, which cannot be mistaken for Store, whose level is 0. Method names
    // below are matched with case, and Tar's variants count as methods too.
    const std::pair<const char *, int> levels[] = {{"Store", 0}, {"Fastest", 1}, {"Fast", 3}, {"Normal", 5},
                                                   {"Maximum", 7}, {"Ultra", 9}, {"Extreme", -1}};
    for (const auto &[text, level] : levels)
        EXPECT_EQ(LevelFromText(QLatin1StringView(text)), level);
    EXPECT_EQ(MethodFromText(QStringLiteral("PPMd")), int(M::kPPMd));
    EXPECT_EQ(MethodFromText(QStringLiteral("ppmd")), -1);
    EXPECT_EQ(MethodFromText(QStringLiteral("POSIX")), int(M::kPosix));

    // A remembered Store (or nothing) comes back as Normal.
    for (const int remembered : {0, -1, 4, 5})
        EXPECT_EQ(SelectedText(StateFor(F7zip, remembered).Levels), u"Normal") << remembered;
    EXPECT_EQ(SelectedText(StateFor(F7zip, 7).Levels), u"Maximum");
    // GZip has no Fast: the first level stands.
    EXPECT_EQ(SelectedText(StateFor(FGZip, 3).Levels), u"Fastest");

    // The unit is the largest that divides the size evenly: 900 KB is not a whole number of
    // megabytes, and 1000 is not a multiple of 1024, so it stays in bytes. Zero is shown in KB.
    const std::pair<quint64, const char *> sizes[] = {
        {64 * 1024, "64 KB"}, {900 * 1024, "900 KB"}, {3 * MiB, "3 MB"}, {1000, "1000 B"}, {0, "0 KB"}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(SizeLabel(bytes), QLatin1StringView(text));
}

TEST(ArchiveOptionRules, CompressionOptionsFromTheLists)
{
    // The same info is filled again and again, by both states, so these checks also show that
    // values from an earlier fill are replaced.
    TCompressionInfo info;
    TArchiveOptionState ultra = StateFor(F7zip, 9, {16 * GiB, 2});
    ultra.FillCompressionOptions(info);
    EXPECT_EQ(info.optComprLvl, 9u);
    EXPECT_EQ(info.optComprMthd, quint32(M::kLZMA));
    EXPECT_EQ(info.optDictSize, 64 * MiB);
    EXPECT_EQ(info.optOrder, 64u);
    EXPECT_EQ(info.optNbrThread, 2u);
    // 4 GB does not wrap to 0 (non-solid) on its way to the archive.
    EXPECT_EQ(info.optSolidBlockSize, 4 * GiB);

    ultra.SelectDictionary(ultra.Dictionary.Selected);
    // Writing Selected directly changes nothing in info until the next fill. The last entry,
    // Solid, leaves the block size unset, while the first, Non solid, writes a real 0; the two
    // must stay distinct.
    ultra.SolidBlock.Selected = ultra.SolidBlock.Count() - 1;
    ultra.FillCompressionOptions(info);
    EXPECT_EQ(info.optSolidBlockSize, SolidBlockNotSet);
    ultra.SolidBlock.Selected = 0;
    ultra.FillCompressionOptions(info);
    EXPECT_EQ(info.optSolidBlockSize, 0u);

    // Single entries are not options: the library's own default stands.
    TArchiveOptionState zip = StateFor(FZip, 5, {16 * GiB, 1});
    zip.SelectMethod(int(zip.Methods.Texts.lastIndexOf(QStringLiteral("PPMd"))));
    zip.FillCompressionOptions(info);
    EXPECT_EQ(info.optComprMthd, quint32(M::kPPMd));
    EXPECT_EQ(info.optDictSize, 16 * MiB);
    EXPECT_EQ(info.optSolidBlockSize, SolidBlockNotSet);
    zip.SelectMethod(int(zip.Methods.Texts.indexOf(QStringLiteral("Deflate"))));
    zip.FillCompressionOptions(info);
    // Deflate does have a dictionary selected, 32 KB, but as the list's one entry it is not
    // written, and the 16 MiB left by PPMd gives way to the unset mark. The word size offers a
    // choice, so its 32 is written.
    EXPECT_EQ(info.optDictSize, CompressionOptionNotSet);
    EXPECT_EQ(info.optOrder, 32u);
}

} // namespace
