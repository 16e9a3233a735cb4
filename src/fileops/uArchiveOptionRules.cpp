/*
 * Works out which compression options an archive format offers and which entry of each list is
 * chosen at first, from the format, the level, the method, the machine's memory and its processor
 * count. The fill functions keep no state and return an option list that pairs each label with a
 * number. TArchiveOptionState holds the current lists, and a new choice in one of them rebuilds
 * the lists that depend on it, which puts their default entries back. Levels lead to methods,
 * methods to dictionary and word sizes, and the dictionary to the solid block size. At the end
 * FillCompressionOptions turns the selected entries into the values of a TCompressionInfo.
 */
#include "fileops/uArchiveOptionRules.h"

#include "foundation/libFileFolderFcts.h"

#include <algorithm>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace fileops {

// Plain variables, read each time a list is filled; a list already built keeps the strings it was
// given.
QString QMArcCompLvlStore = QStringLiteral("Store");
QString QMArcCompLvlFastest = QStringLiteral("Fastest");
QString QMArcCompLvlFast = QStringLiteral("Fast");
QString QMArcCompLvlNormal = QStringLiteral("Normal");
QString QMArcCompLvlMaximum = QStringLiteral("Maximum");
QString QMArcCompLvlUltra = QStringLiteral("Ultra");
QString QMArcSolidNone = QStringLiteral("Non solid");
QString QMArcSolidAll = QStringLiteral("Solid");

namespace {

using M = NCompressMethodID;
constexpr quint64 KB = 1024;
constexpr quint64 MB = 1024 * KB;
// Stands above the largest block exponent offered, 36, so the solid list stays in ascending order
// as LastAtMost needs.
constexpr int SolidValueAll = 64;

// A level here also names the bit tested in a format's LevelsMask, and needs its own case in
// LevelName.
constexpr int NamedLevels[] = {0, 1, 3, 5, 7, 9};

bool IsLZMA(int Method)
{
    return Method == int(M::kLZMA) || Method == int(M::kLZMA2);
}

bool IsPPMd(int Method)
{
    return Method == int(M::kPPMd);
}

bool IsDeflate(int Method)
{
    return Method == int(M::kDeflate) || Method == int(M::kDeflate64);
}

// 1, 2, 3, 4, 6, 8, 12, ... MB up to Limit.
std::vector<quint64> MegabyteSeries(quint64 Limit)
{
    // Each power of two is followed by one and a half times itself; 1.5 MB is left out, so the
    // series starts with whole megabytes.
    std::vector<quint64> sizes;
    for (int i = 20; i <= 30; ++i)
        for (int j = 0; j < 2; ++j) {
            if (i == 20 && j == 1)
                continue;
            const quint64 size = (quint64(1) << i) + quint64(j) * (quint64(1) << (i - 1));
            if (size <= Limit)
                sizes.push_back(size);
        }
    return sizes;
}

// The dictionary size a level asks for, before memory is considered. Methods without a rule here
// give 0.
quint64 DefaultDictionary(int Method, int Level)
{
    if (IsLZMA(Method))
        return Level >= 9 ? 64 * MB : Level >= 7 ? 32 * MB : Level >= 5 ? 16 * MB : Level >= 3 ? 1 * MB : 64 * KB;
    if (IsPPMd(Method))
        return Level >= 9 ? 192 * MB : Level >= 7 ? 64 * MB : Level >= 5 ? 16 * MB : 4 * MB;
    if (Method == int(M::kBZip2))
        return Level >= 5 ? 900 * KB : Level >= 3 ? 500 * KB : 100 * KB;
    return 0;
}

// Picks the largest entry not above Limit in an ascending list. When all entries are larger it
// keeps an existing selection or takes the first, and an empty list stays without one.
void SelectLastAtMostOrFirst(TOptionList &List, quint64 Limit)
{
    const int index = List.LastAtMost(Limit);
    if (index >= 0)
        List.Selected = index;
    else if (List.Selected < 0 && List.Count() > 0)
        List.Selected = 0;
}

} // namespace

const std::array<TFormatInfo, ArchiveFormatCount> &ArchiveFormats()
{
    // The second value is the mask of levels offered, bit n standing for level n: 0x2AB has bits
    // 0, 1, 3, 5, 7 and 9, 0x2AA lacks 0, 0x2A2 lacks 0 and 3, and 0x1 leaves only Store.
    static const std::array<TFormatInfo, ArchiveFormatCount> formats{{
        {QStringLiteral("7zip"), 0x2AB, at7z, {M::kLZMA, M::kLZMA2, M::kPPMd, M::kBZip2}, M::kLZMA,
         QStringLiteral(".7z"), QStringLiteral(".7z"), true, true, true, true, true, true, false},
        {QStringLiteral("Zip"), 0x2AB, atZip, {M::kLZMA, M::kBZip2, M::kDeflate, M::kDeflate64, M::kPPMdZip},
         M::kDeflate, QStringLiteral(".zip"), QStringLiteral(".zip"), false, false, true, false, true, false, false},
        {QStringLiteral("GZip"), 0x2A2, atGz, {M::kDeflate}, M::kDeflate, QStringLiteral(".gz"),
         QStringLiteral(".tgz"), false, false, false, false, false, false, true},
        {QStringLiteral("BZip2"), 0x2AA, atBz2, {M::kBZip2}, M::kBZip2, QStringLiteral(".*.bz2"),
         QStringLiteral(".tbz2"), false, false, true, false, false, false, true},
        {QStringLiteral("Xz"), 0x2AA, atXz, {M::kLZMA2}, M::kLZMA2, QStringLiteral(".*.xz"), QStringLiteral(".txz"),
         false, false, true, false, false, false, true},
        {QStringLiteral("Tar"), 0x1, atTar, {M::kGnu, M::kPosix}, M::kGnu, QStringLiteral(".tar"),
         QStringLiteral(".tar"), false, false, false, false, false, false, false},
        {QStringLiteral("Wim"), 0x1, atWim, {}, M::kCopy, QStringLiteral(".wim"), QStringLiteral(".wim"), false, false,
         false, false, false, false, false},
    }};
    return formats;
}

// The enum value is the index into the table, without a range check, so the table must keep the
// order of NCompressMethodID and grow with it.
QString CompressMethodDisplayName(NCompressMethodID Method)
{
    static const char *const names[] = {"Copy", "LZMA",   "LZMA2", "PPMd",  "BZip2", "Deflate", "Deflate64",
                                        "PPMd", "SHA256", "SHA1",  "CRC32", "CRC64", "GNU",     "POSIX"};
    return QLatin1StringView(names[int(Method)]);
}

QString LevelName(int Level)
{
    switch (Level) {
    case 0:
        return QMArcCompLvlStore;
    case 1:
        return QMArcCompLvlFastest;
    case 3:
        return QMArcCompLvlFast;
    case 5:
        return QMArcCompLvlNormal;
    case 7:
        return QMArcCompLvlMaximum;
    case 9:
        return QMArcCompLvlUltra;
    default:
        return {};
    }
}

// Compares with the level texts as they stand now, so a label taken before those texts changed may
// give -1.
int LevelFromText(const QString &Text)
{
    for (int level : NamedLevels)
        if (LevelName(level) == Text)
            return level;
    return -1;
}

// The lowest method with this name wins. "PPMd" occurs twice in the name table, so the text of
// Zip's entry leads to the plain PPMd method.
int MethodFromText(const QString &Text)
{
    for (int method = 0; method <= int(M::kPosix); ++method)
        if (CompressMethodDisplayName(NCompressMethodID(method)) == Text)
            return method;
    return -1;
}

TMachine CurrentMachine()
{
    TMachine machine;
    struct sysinfo info {};
    // totalram counts units of mem_unit bytes, hence the product. If the call fails, Memory keeps
    // its initial value.
    if (::sysinfo(&info) == 0)
        machine.Memory = quint64(info.totalram) * info.mem_unit;
    // sysconf returns -1 on failure; the lower bound of 1 keeps the thread list from coming out
    // empty.
    machine.Processors = std::max(1, int(::sysconf(_SC_NPROCESSORS_ONLN)));
    return machine;
}

void TOptionList::Add(const QString &Text, quint64 Value)
{
    Texts.append(Text);
    Values.push_back(Value);
}

quint64 TOptionList::SelectedValue(quint64 Fallback) const
{
    return Selected >= 0 && Selected < Count() ? Values[size_t(Selected)] : Fallback;
}

// Searches from the end, so the result is the largest fitting value only if the values ascend.
// Returns -1 when none fits.
int TOptionList::LastAtMost(quint64 Limit) const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (Values[size_t(i)] <= Limit)
            return i;
    return -1;
}

// Uses the largest unit that divides evenly: 64 MB gives 64 in megabytes, while 1.5 MB gives 1536
// in kilobytes. Zero is kept out of the megabyte case and shows as 0 in kilobytes.
QString SizeLabel(quint64 Bytes)
{
    if (Bytes != 0 && Bytes % MB == 0)
        return QString::number(Bytes / MB) + u' ' + foundation::SizeUnitMB;
    if (Bytes % KB == 0)
        return QString::number(Bytes / KB) + u' ' + foundation::SizeUnitKB;
    return QString::number(Bytes) + u' ' + foundation::SizeUnitByte;
}

// Estimates the bytes needed to compress with these settings; FillDictionaryList compares the
// result with the machine's memory. Example: LZMA, level 5, 2 threads and a 16 MB dictionary, with
// no base amount, give 32 + 64 + 64 + 2 + 6 + 24 = 192 MB.
quint64 EstimateCompressionMemory(const TFormatInfo &Format, int Level, NCompressMethodID Method, quint64 Dictionary,
                                  int Threads)
{
    quint64 base = 0;
    if (Format.Filter && Level >= 9)
        base += 29 * MB;
    if (Format.Name == u"Zip") {
        // LZMA from level 5 takes two threads per file, so 8 threads mean 4 files at a time and
        // add 128 MB.
        const int sub = Method == M::kLZMA && Threads > 1 && Level >= 5 ? 2 : 1;
        const int main = Threads / sub;
        if (main > 1)
            base += quint64(main) * 32 * MB;
    }
    const quint64 d = Dictionary;
    switch (Method) {
    case M::kLZMA:
    case M::kLZMA2: {
        // Rounds the dictionary to a hash table size: the shifts fill all bits below the highest
        // one, and 0xFFFF sets the low 16 in any case. 16 MB gives 8 MB entries, while 64 MB first
        // gives 32 MB and is halved to 16 MB.
        quint64 h = d - 1;
        h |= h >> 1;
        h |= h >> 2;
        h |= h >> 4;
        h |= h >> 8;
        h >>= 1;
        h |= 0xFFFF;
        if (h > 16 * MB)
            h >>= 1;
        h += 1;
        quint64 s = 4 * h + 4 * d;
        if (Level >= 5)
            s += 4 * d;
        s += 2 * MB;
        int t = 1;
        if (Threads > 1 && Level >= 5) {
            s += 6 * MB;
            t = 2;
        }
        // Blocks compressed side by side, each needing its own s. With 0 threads this is 0 and
        // only base is returned.
        const int blocks = Threads / t;
        if (Method == M::kLZMA || blocks == 1) {
            s += 3 * d / 2;
        } else {
            // The block size is four dictionaries, held between 1 MB and 256 MB but never below
            // one dictionary; a 16 MB dictionary gives 64 MB, counted twice.
            const quint64 c = std::max(std::clamp(4 * d, 1 * MB, 256 * MB), d);
            s += 2 * c;
        }
        return base + s * quint64(blocks);
    }
    case M::kPPMd:
    case M::kPPMdZip:
        return base + d + 2 * MB;
    case M::kDeflate:
    case M::kDeflate64:
        return base + 3 * MB + (Level >= 7 ? 1 * MB : 0);
    case M::kBZip2:
        return base + 10 * MB * quint64(std::max(Threads, 0));
    default:
        return base;
    }
}

TOptionList FillLevelList(const TFormatInfo &Format, int RememberedLevel)
{
    TOptionList list;
    for (int level : NamedLevels)
        if (Format.LevelsMask & (1u << level))
            list.Add(LevelName(level), quint64(level));
    // A remembered 0 (Store) is not taken up and becomes 5, like any unknown value.
    const int wanted = RememberedLevel == 1 || RememberedLevel == 3 || RememberedLevel == 5 || RememberedLevel == 7 ||
                               RememberedLevel == 9
                           ? RememberedLevel
                           : 5;
    for (int i = list.Count() - 1; i >= 0 && list.Selected < 0; --i)
        if (list.Values[size_t(i)] == quint64(wanted))
            list.Selected = i;
    // The wanted level may be missing from the format: with a mask of 0x2A2 a remembered 3 ends at
    // the first entry, level 1.
    if (list.Selected < 0 && list.Count() > 0)
        list.Selected = 0;
    return list;
}

TOptionList FillMethodList(const TFormatInfo &Format)
{
    TOptionList list;
    for (NCompressMethodID method : Format.MethodIDs) {
        if (method == Format.DefaultMethod)
            list.Selected = list.Count();
        list.Add(CompressMethodDisplayName(method), quint64(method));
    }
    return list;
}

TOptionList FillDictionaryList(const TFormatInfo &Format, int Level, int Method, int Threads, quint64 Memory)
{
    TOptionList list;
    const quint64 wanted = DefaultDictionary(Method, Level);
    // Sizes are added in ascending order, so the last one that is within both the level's wish and
    // the memory stays selected.
    const auto addFitting = [&](quint64 Size) {
        list.Add(SizeLabel(Size), Size);
        if (Size <= wanted &&
            EstimateCompressionMemory(Format, Level, NCompressMethodID(Method), Size, Threads) <= Memory)
            list.Selected = list.Count() - 1;
    };
    if (IsLZMA(Method)) {
        list.Add(SizeLabel(64 * KB), 64 * KB);
        // 64 KB is the fallback when no larger size fits into memory.
        list.Selected = 0;
        for (quint64 size : MegabyteSeries(64 * MB))
            addFitting(size);
    } else if (IsPPMd(Method)) {
        for (quint64 size : MegabyteSeries(512 * MB))
            addFitting(size);
        // Drops the choice made by addFitting, so for PPMd the level alone decides and memory
        // plays no part.
        list.Selected = -1;
        SelectLastAtMostOrFirst(list, wanted);
    } else if (Method == int(M::kBZip2)) {
        for (quint64 size = 100 * KB; size <= 900 * KB; size += 100 * KB)
            list.Add(SizeLabel(size), size);
        list.Selected = list.LastAtMost(wanted);
    } else if (Method == int(M::kDeflate)) {
        list.Add(SizeLabel(32 * KB), 32 * KB);
        list.Selected = 0;
    } else if (Method == int(M::kDeflate64)) {
        list.Add(SizeLabel(64 * KB), 64 * KB);
        list.Selected = 0;
    }
    return list;
}

TOptionList FillWordSizeList(int Level, int Method)
{
    TOptionList list;
    std::vector<quint64> values;
    quint64 wanted = 0;
    if (IsLZMA(Method)) {
        values = {8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 273};
        wanted = Level < 7 ? 32 : 64;
    } else if (IsPPMd(Method)) {
        values = {2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32};
        wanted = Level >= 9 ? 32 : Level >= 7 ? 16 : Level >= 5 ? 6 : 4;
    } else if (IsDeflate(Method)) {
        values = {8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256};
        // The longest match is the one value in which the two Deflate lists differ.
        values.push_back(Method == int(M::kDeflate) ? 258 : 257);
        wanted = Level >= 9 ? 128 : Level >= 7 ? 64 : 32;
    }
    for (quint64 value : values)
        list.Add(QString::number(value), value);
    SelectLastAtMostOrFirst(list, wanted);
    return list;
}

TOptionList FillSolidBlockList(const TFormatInfo &Format, int Level, const TOptionList &Dictionary)
{
    TOptionList list;
    if (!Format.Solid || Level == 0)
        return list;
    // A dictionary list with fewer than two entries offers no choice and counts as size 1, which
    // leads to the fully solid entry below.
    const quint64 d = Dictionary.Count() >= 2 ? Dictionary.SelectedValue(1) : 1;
    list.Add(QMArcSolidNone, 0);
    list.Selected = 0;
    // The values are exponents of two, not sizes: 20 is labelled 1 MB, 29 is 512 MB, 30 is 1 GB
    // and 36 is 64 GB.
    for (int i = 20; i <= 36; ++i)
        list.Add(QString::number(1 << (i % 10)) + u' ' + (i < 30 ? foundation::SizeUnitMB : foundation::SizeUnitGB),
                 quint64(i));
    list.Add(QMArcSolidAll, SolidValueAll);
    int wanted = SolidValueAll;
    // Finds the largest block of at most 128 dictionaries, capped at 4 GB: 16 MB is 2^24, so 31 is
    // chosen, which is 2 GB.
    for (int i = 32; i >= 20; --i)
        if (d >= (quint64(1) << (i - 7))) {
            wanted = i;
            break;
        }
    SelectLastAtMostOrFirst(list, quint64(wanted));
    return list;
}

TOptionList FillThreadList(const TFormatInfo &Format, int Method, int Processors)
{
    TOptionList list;
    if (!Format.MultiThread)
        return list;
    int limit = Method == int(M::kLZMA) ? 2 : Method == int(M::kLZMA2) || Method == int(M::kBZip2) ? 32 : 1;
    if (Format.Name == u"Zip")
        limit = 128;
    // Offers up to twice the processor count but preselects the count itself: 8 processors give
    // LZMA2 16 entries with 8 chosen, and LZMA 2 entries with 2 chosen.
    const int count = std::min(2 * Processors, limit);
    for (int i = 1; i <= count; ++i)
        list.Add(QString::number(i), quint64(i));
    SelectLastAtMostOrFirst(list, quint64(Processors));
    return list;
}

TOptionList FillEncryptionList(const TFormatInfo &Format)
{
    TOptionList list;
    if (Format.ArcType == atZip)
        list.Add(QStringLiteral("ZipCrypto"), 0);
    if (Format.Encrypt)
        list.Add(QStringLiteral("AES-256"), 1);
    if (list.Count() > 0)
        list.Selected = 0;
    return list;
}

void TArchiveOptionState::SelectFormat(int Index, int RememberedLevel)
{
    FFormat = std::clamp(Index, 0, ArchiveFormatCount - 1);
    // Levels come first because the method, dictionary and word lists read the level, and the
    // solid list must follow the dictionary it reads.
    Levels = FillLevelList(Format(), RememberedLevel);
    RebuildMethods();
    RebuildSolid();
    RebuildThreads();
    Encryption = FillEncryptionList(Format());
}

void TArchiveOptionState::SelectLevel(int Index)
{
    Levels.Selected = Index;
    // This selects the format's default method again, whatever method was chosen before.
    RebuildMethods();
    RebuildSolid();
    RebuildThreads();
}

void TArchiveOptionState::SelectMethod(int Index)
{
    Methods.Selected = Index;
    RebuildDictionaryAndWords();
    RebuildSolid();
    RebuildThreads();
}

void TArchiveOptionState::SelectDictionary(int Index)
{
    Dictionary.Selected = Index;
    RebuildSolid();
}

void TArchiveOptionState::SelectWordSize(int Index)
{
    WordSize.Selected = Index;
    RebuildSolid();
}

// Rebuilds nothing; the new count affects the dictionary estimate only when that list is next
// rebuilt.
void TArchiveOptionState::SelectThreads(int Index)
{
    Threads.Selected = Index;
}

int TArchiveOptionState::Level() const
{
    return Levels.Selected >= 0 ? int(Levels.SelectedValue()) : -1;
}

void TArchiveOptionState::FillCompressionOptions(TCompressionInfo &Info) const
{
    const auto chosen = [](const TOptionList &List) {
        // A list with fewer than two entries leaves nothing to choose, so Deflate's single
        // dictionary size is reported as not set.
        return List.Count() < 2 || List.Selected < 0 ? CompressionOptionNotSet : quint32(List.SelectedValue());
    };
    Info.optComprLvl = Level() < 0 ? CompressionOptionNotSet : quint32(Level());
    // PPMd of Zip counts as PPMd, as its lists do.
    const int method = Methods.Selected >= 0 ? MethodFromText(Methods.Texts[Methods.Selected]) : -1;
    Info.optComprMthd = method < 0 ? CompressionOptionNotSet : quint32(method);
    Info.optDictSize = chosen(Dictionary);
    Info.optOrder = chosen(WordSize);
    Info.optNbrThread = chosen(Threads);
    if (!SolidEnabled()) {
        Info.optSolidBlockSize = SolidBlockNotSet;
        return;
    }
    // Turns the list value back into bytes: 0 means not solid, 64 means no limit and is passed as
    // not set, and 31 becomes 2 GB. The shift is done in 64 bits because exponents reach 36.
    const quint32 exponent = chosen(SolidBlock);
    if (exponent == 0 || exponent == CompressionOptionNotSet)
        Info.optSolidBlockSize = 0;
    else if (exponent >= quint32(SolidValueAll))
        Info.optSolidBlockSize = SolidBlockNotSet;
    else
        Info.optSolidBlockSize = quint64(1) << exponent;
}

void TArchiveOptionState::RebuildMethods()
{
    Methods = FillMethodList(Format());
    RebuildDictionaryAndWords();
}

void TArchiveOptionState::RebuildDictionaryAndWords()
{
    // Zip's PPMd entry is taken as PPMd for its lists.
    const int method = Methods.Selected >= 0 ? MethodFromText(Methods.Texts[Methods.Selected]) : -1;
    Dictionary = FillDictionaryList(Format(), Level(), method, ThreadCountForEstimate(), FMachine.Memory);
    WordSize = FillWordSizeList(Level(), method);
}

void TArchiveOptionState::RebuildSolid()
{
    SolidBlock = FillSolidBlockList(Format(), Level(), Dictionary);
}

void TArchiveOptionState::RebuildThreads()
{
    const int method = Methods.Selected >= 0 ? MethodFromText(Methods.Texts[Methods.Selected]) : -1;
    Threads = FillThreadList(Format(), method, FMachine.Processors);
}

// The thread choice that stood before this change: the dictionary list is
// rebuilt before the thread list.
int TArchiveOptionState::ThreadCountForEstimate() const
{
    // Entry i of the thread list stands for i + 1 threads, so the index gives the count without
    // reading the value.
    return Threads.Count() == 0 ? 0 : Threads.Selected + 1;
}

} // namespace fileops
