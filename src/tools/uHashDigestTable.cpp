/*
 * Describes the digests and creates the engines that compute them. A digest is known by its row
 * index: HashDigestIndex finds it from the display name, and CreateHashEngine turns it into an
 * engine. Small adapters give the CRC routines and the hash classes one interface, fed through
 * Calc and then asked for Value. CheckFileExtension works from the display name alone, without the
 * index. The engines share no state with each other here, so different ones can run on different
 * threads.
 */
#include "tools/uHashDigestTable.h"

#include "tools/DECCRC.h"
#include "tools/DECHash.h"

namespace tools {

namespace {

// Runs a CRC chosen by its preset row. The constructor prepares FDef, Calc carries the running
// state in it from block to block, and Value finishes it, so Value comes after the last block.
class TCrcEngine : public THashEngine {
public:
    explicit TCrcEngine(quint8 Row, int HexDigits) : FHexDigits(HexDigits) { CrcPreparePreset(FDef, Row); }
    void Calc(const char *Data, int Size) override { CrcUpdate(FDef, Data, Size); }
    QString Value() override
    {
        // Pads with zeros to the full width, since a small CRC would otherwise lose digits: 0x2A
        // with four digits gives "002A".
        return QStringLiteral("%1").arg(CrcFinish(FDef), FHexDigits, 16, QLatin1Char('0')).toUpper();
    }

private:
    TCRCDef FDef{};
    int FHexDigits;
};

// CRC-32 through the library's faster dedicated routine.
class TCrc32Engine : public THashEngine {
public:
    void Calc(const char *Data, int Size) override { FCrc = Crc32Update(FCrc, Data, Size); }
    QString Value() override { return QStringLiteral("%1").arg(FCrc, 8, 16, QLatin1Char('0')).toUpper(); }

private:
    // The running value goes back into Crc32Update with each block, so no separate finishing step
    // is needed and Value only formats it.
    quint32 FCrc = 0;
};

// Adapts a hash object, which it owns, to the engine interface. It follows the order Init, Calc
// for each block, Done, then reading the digest.
class TDigestEngine : public THashEngine {
public:
    // Init goes through the member because the parameter is empty after the move. It has to run
    // before the first Calc.
    explicit TDigestEngine(std::unique_ptr<TDECHash> Hash) : FHash(std::move(Hash)) { FHash->Init(); }
    void Calc(const char *Data, int Size) override { FHash->Calc(Data, Size); }
    QString Value() override
    {
        // Done completes the digest before its bytes are read, so no block may be fed after Value
        // has been called.
        FHash->Done();
        return QString::fromLatin1(FHash->DigestAsBytes().toHex().toUpper());
    }

private:
    std::unique_ptr<TDECHash> FHash;
};

// Lets the switch below name just the hash class; the result is an engine already initialised and
// ready for Calc.
template<typename T>
std::unique_ptr<THashEngine> digest()
{
    return std::make_unique<TDigestEngine>(std::make_unique<T>());
}

} // namespace

// Tiger gives 192 bits and Sapphire (at its default size) 512 bits; the
// labels say so, since they also name the check files.
const QList<THashDigestInfo> &HashDigestTable()
{
    // The row number is the digest's index, and the cases of CreateHashEngine repeat it by hand.
    // Inserting or moving a row means renumbering those cases and checking HashDigestCount, or a
    // value would appear under another digest's name. Built once, on the first call; callers share
    // the reference.
    static const QList<THashDigestInfo> table = {
        {"CRC (16)", "CRC16", true, "CRC", "16", 4},
        {"CRC (32)", "CRC32", false, "CRC", "32", 1},
        {"Haval (128)", "Haval128", false, "Haval", "128", 3},
        {"Haval (160)", "Haval160", false, "Haval", "160", 3},
        {"Haval (192)", "Haval192", false, "Haval", "192", 4},
        {"Haval (224)", "Haval224", false, "Haval", "224", 4},
        {"Haval (256)", "Haval256", false, "Haval", "256", 5},
        {"MD2 (128)", "MD2", false, "MD", "2 - 128", 60},
        {"MD4 (128)", "MD4", false, "MD", "4 - 128", 2},
        {"MD5 (128)", "MD5", true, "MD", "5 - 128", 3},
        {"Panama (256)", "Panama", false, "Panama", "256", 2},
        {"Ripe MD (128)", "RipeMD128", false, "Ripe MD", "128", 5},
        {"Ripe MD (160)", "RipeMD160", false, "Ripe MD", "160", 6},
        {"Ripe MD (256)", "RipeMD256", false, "Ripe MD", "256", 5},
        {"Ripe MD (320)", "RipeMD320", false, "Ripe MD", "320", 6},
        {"Sapphire (512)", "Sapphire", false, "Sapphire", "512", 12},
        {"SHA-1 (160)", "SHA1", true, "SHA-1", "160", 4},
        {"SHA-2 (256)", "SHA256", true, "SHA-2", "256", 7},
        {"SHA-2 (384)", "SHA384", false, "SHA-2", "384", 5},
        {"SHA-2 (512)", "SHA512", true, "SHA-2", "512", 5},
        {"SHA-3 (256)", "SHA3_256", true, "SHA-3", "256", 7},
        {"SHA-3 (384)", "SHA3_384", false, "SHA-3", "384", 9},
        {"SHA-3 (512)", "SHA3_512", true, "SHA-3", "512", 13},
        {"Snefru (128)", "Snefru128", false, "Snefru", "128", 30},
        {"Snefru (256)", "Snefru256", false, "Snefru", "256", 40},
        {"Square (128)", "Square", false, "Square", "Square", 12},
        {"Tiger (192)", "Tiger", false, "Tiger", "192", 5},
        {"Whirlpool (512)", "Whirlpool", false, "Whirlpool", "512", 15},
        {"Whirlpool1 (512)", "Whirlpool1", false, "Whirlpool", "1 - 512", 15},
    };
    return table;
}

// Compares the whole name, case included: "MD5 (128)" gives 9, "MD5" gives -1.
int HashDigestIndex(const QString &DisplayName)
{
    const QList<THashDigestInfo> &table = HashDigestTable();
    for (int i = 0; i < table.size(); ++i)
        if (DisplayName == QLatin1String(table[i].DisplayName))
            return i;
    return -1;
}

std::unique_ptr<THashEngine> CreateHashEngine(int Index)
{
    // Each case number is a row of HashDigestTable. An index outside the table, such as the -1 of
    // HashDigestIndex, gives a null pointer, so callers must pass a valid one.
    switch (Index) {
    case 0: return std::make_unique<TCrcEngine>(CrcRowCRC16, 4);
    case 1: return std::make_unique<TCrc32Engine>();
    case 2: return digest<THash_Haval128>();
    case 3: return digest<THash_Haval160>();
    case 4: return digest<THash_Haval192>();
    case 5: return digest<THash_Haval224>();
    case 6: return digest<THash_Haval256>();
    case 7: return digest<THash_MD2>();
    case 8: return digest<THash_MD4>();
    case 9: return digest<THash_MD5>();
    case 10: return digest<THash_Panama>();
    case 11: return digest<THash_RipeMD128>();
    case 12: return digest<THash_RipeMD160>();
    case 13: return digest<THash_RipeMD256>();
    case 14: return digest<THash_RipeMD320>();
    case 15: return digest<THash_Sapphire>();
    case 16: return digest<THash_SHA1>();
    case 17: return digest<THash_SHA256>();
    case 18: return digest<THash_SHA384>();
    case 19: return digest<THash_SHA512>();
    case 20: return digest<THash_SHA3_256>();
    case 21: return digest<THash_SHA3_384>();
    case 22: return digest<THash_SHA3_512>();
    case 23: return digest<THash_Snefru128>();
    case 24: return digest<THash_Snefru256>();
    case 25: return digest<THash_Square>();
    case 26: return digest<THash_Tiger>();
    case 27: return digest<THash_WhirlpoolT>();
    case 28: return digest<THash_Whirlpool1>();
    default: return nullptr;
    }
}

QString CheckFileExtension(const QString &DisplayName)
{
    // Names whose extension the general rule below would not produce. The keys must match the
    // display names in the table exactly; a renamed digest would silently fall through to that
    // rule.
    static const QHash<QString, QString> special = {
        {QStringLiteral("CRC (32)"), QStringLiteral("sfv")},       {QStringLiteral("MD2 (128)"), QStringLiteral("md2")},
        {QStringLiteral("MD4 (128)"), QStringLiteral("md4")},      {QStringLiteral("MD5 (128)"), QStringLiteral("md5")},
        {QStringLiteral("SHA-1 (160)"), QStringLiteral("sha")},    {QStringLiteral("Whirlpool1 (512)"), QStringLiteral("whirlpool1")},
        // The names the checksum programs' own files carry, not "sha-2256".
        {QStringLiteral("SHA-2 (256)"), QStringLiteral("sha256")}, {QStringLiteral("SHA-2 (384)"), QStringLiteral("sha384")},
        {QStringLiteral("SHA-2 (512)"), QStringLiteral("sha512")}, {QStringLiteral("SHA-3 (256)"), QStringLiteral("sha3-256")},
        {QStringLiteral("SHA-3 (384)"), QStringLiteral("sha3-384")}, {QStringLiteral("SHA-3 (512)"), QStringLiteral("sha3-512")},
    };
    const auto found = special.constFind(DisplayName);
    if (found != special.cend())
        return *found;
    QString extension = DisplayName;
    // "Tiger (192)" becomes "Tiger192" here and "tiger192" below. Hyphens stay, which is why the
    // SHA names need entries above.
    extension.remove(QLatin1Char('(')).remove(QLatin1Char(')')).remove(QLatin1Char(' '));
    return extension.toLower();
}

} // namespace tools
