/*
 * Checks that an archive's type is told from its bytes. The files come either from real
 * command-line tools run in the temporary folder or from builders that lay out a header by hand;
 * they are written to disk, passed to DetectArchiveTypeOfFile and compared with the expected type.
 * Several valid headers stand beside a copy changed or cut by a few bytes, so a check that grows
 * too loose or too strict shows up. The checksum and the search for the PE header are also tested
 * directly. The tools must be installed, since a failed run ends its test.
 */
#include "fileops/uArcSignatures.h"

#include "ArchiveFixtures.h"
#include "support/TempDir.h"

#include <QFile>
#include <QtEndian>

#include <functional>

using namespace fileops;
using fixtures::RunTool;

namespace {

// The inputs live in the subfolder "in", while archives are written beside it in path(), so a tool
// that packs "." never picks up its own output.
class ArcSignaturesTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // 15 bytes repeated 200 times give 3000 bytes of text.
        writeFile(QStringLiteral("in/readme.txt"), QByteArray("a line of text\n").repeated(200));
        writeFile(QStringLiteral("in/noise.bin"), fixtures::NoisyBytes(5000, 7));
    }
    QString in() const { return pathOf(QStringLiteral("in")); }
    QString readme() const { return pathOf(QStringLiteral("in/readme.txt")); }
    TArchiveType typeOf(const QString &Name) const { return DetectArchiveTypeOfFile(pathOf(Name)); }
};

QByteArray ReadAll(const QString &Path)
{
    // A file that cannot be opened gives an empty array, the same as an empty file, so callers
    // first assert that the tool which wrote it succeeded.
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The type of Value decides how many bytes are written: two here, four in PutLE32. Nothing checks
// the range, so Offset plus that width must lie within Bytes.
void PutLE16(QByteArray &Bytes, int Offset, quint16 Value)
{
    qToLittleEndian(Value, Bytes.data() + Offset);
}

void PutLE32(QByteArray &Bytes, int Offset, quint32 Value)
{
    qToLittleEndian(Value, Bytes.data() + Offset);
}

// An "MZ" stub whose header points to "PE\0\0", padded to Size.
QByteArray PeStub(int Size)
{
    // Size must be at least 132, the end of the PE signature, or the result would not have the
    // size asked for.
    QByteArray stub(Size, '\0');
    stub.replace(0, 2, "MZ");
    // Offset 60 holds the position of the PE header. Only its two low bytes are set; the zeros
    // after them make it read as 128 at 32 bits too.
    PutLE16(stub, 60, 128);
    // The explicit length keeps the two zero bytes, at which a plain C string would end.
    stub.replace(128, 4, QByteArray("PE\0\0", 4));
    return stub;
}

// A plain LZMA header: properties, dictionary size, unknown length, then
// the first (zero) byte of the data and some more.
QByteArray LzmaHeader(quint32 DictionarySize)
{
    // The fields fill bytes 0 (properties), 1 to 4 (dictionary) and 5 to 12 (length). Byte 13
    // stays zero as the first data byte, and byte 14 makes the data after it not all zero.
    QByteArray bytes(32, '\0');
    bytes[0] = char(0x5D);
    PutLE32(bytes, 1, DictionarySize);
    bytes.replace(5, 8, QByteArray(8, char(0xFF)));
    bytes[14] = 'x';
    return bytes;
}

// An ARJ main header of 30 bytes with its checksum; Tweak picks free bytes
// of the header.
QByteArray ArjHeader(quint32 Tweak)
{
    // 38 bytes are 2 of signature, 2 of header size, 30 of header and 4 of checksum.
    QByteArray bytes(38, '\0');
    bytes[0] = char(0x60);
    bytes[1] = char(0xEA);
    PutLE16(bytes, 2, 30);
    bytes[10] = 2;
    PutLE32(bytes, 20, Tweak);
    // The checksum covers bytes 4 to 33, which include Tweak at 20 to 23, so it has to be computed
    // after all of them are set. A different Tweak therefore gives a different checksum in a
    // header that stays valid.
    PutLE32(bytes, 34, ArcCrc32(0, bytes.constData() + 4, 30));
    return bytes;
}

// A CAB header: "MSCF", cabinet size, files offset, version 1.3, one folder.
QByteArray CabHeader()
{
    QByteArray bytes(64, '\0');
    bytes.replace(0, 4, "MSCF");
    PutLE32(bytes, 8, 64);
    PutLE32(bytes, 16, 44);
    bytes[24] = 3;
    bytes[25] = 1;
    // The folder count takes bytes 26 and 27, so a header cut to 27 bytes ends in the middle of
    // it.
    PutLE16(bytes, 26, 1);
    return bytes;
}

// FirstPartition has to be 16 bytes, the size of one partition entry. The table starts at 446 and
// its four entries end at 510, where the two signature bytes follow.
QByteArray MbrSector(const QByteArray &FirstPartition)
{
    QByteArray sector(512, '\0');
    sector.replace(446, FirstPartition.size(), FirstPartition);
    sector[510] = char(0x55);
    sector[511] = char(0xAA);
    return sector;
}

} // namespace

TEST(ArcCrc32Test, GivesTheStandardCheckValueAndContinues)
{
    // 0xCBF43926 is the published CRC-32 result for the digits 1 to 9. Passing an earlier result
    // as the first argument continues the sum, so data read in pieces gives the same value as in
    // one go.
    EXPECT_EQ(ArcCrc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(ArcCrc32(ArcCrc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
    EXPECT_EQ(ArcCrc32(0, "", 0), 0u);
}

// The second argument is the number of bytes that count as read, which may be less than the buffer
// holds. Zero means that no header was found, as offset 0 belongs to the "MZ" stub.
TEST(FindPEHeaderTest, FindsOnlyAHeaderThatIsThere)
{
    EXPECT_EQ(FindPEHeader(PeStub(512), 512), 128u);
    EXPECT_EQ(FindPEHeader(PeStub(512), 258), 0u) << "too short to be an executable";
    QByteArray noPe = PeStub(512);
    noPe[129] = 'X';
    EXPECT_EQ(FindPEHeader(noPe, 512), 0u);
    QByteArray pastRead = PeStub(512);
    PutLE16(pastRead, 60, 400);
    EXPECT_EQ(FindPEHeader(pastRead, 300), 0u) << "a header beyond the bytes read is not there";
}

TEST_F(ArcSignaturesTest, RecognisesArchivesMadeByTheSystemTools)
{
    const QString out = path();
    struct TCase {
        QString Name;
        std::function<bool()> Make;
        TArchiveType Expected;
    };
    // The lambdas hold this and the folder path by reference and run only in the loop below, so
    // both must stay alive until it ends.
    const QString txt = readme();
    const QList<TCase> cases = {
        {"a.7z", [&] { return RunTool(in(), "7z", {"a", "-bd", out + "/a.7z", "."}); }, at7z},
        {"a.zip", [&] { return RunTool(in(), "zip", {"-qr", out + "/a.zip", "."}); }, atZip},
        {"b.zip", [&] { return RunTool(in(), "7z", {"a", "-bd", "-tzip", out + "/b.zip", "."}); }, atZip},
        {"a.txt.gz", [&] { return RunTool(in(), "gzip", {"-c", txt}, out + "/a.txt.gz"); }, atGz},
        {"a.txt.bz2", [&] { return RunTool(in(), "bzip2", {"-c", txt}, out + "/a.txt.bz2"); }, atBz2},
        {"a.txt.xz", [&] { return RunTool(in(), "xz", {"-c", txt}, out + "/a.txt.xz"); }, atXz},
        {"a.txt.lzma", [&] { return RunTool(in(), "xz", {"--format=lzma", "-c", txt}, out + "/a.txt.lzma"); },
         atLzma},
        {"a.tar", [&] { return RunTool(in(), "tar", {"cf", out + "/a.tar", "."}); }, atTar},
        {"a.wim", [&] { return RunTool(in(), "7z", {"a", "-bd", "-twim", out + "/a.wim", "."}); }, atWim},
        {"newc.cpio",
         [&] { return RunTool(in(), "cpio", {"-o", "--quiet", "-H", "newc"}, out + "/newc.cpio", "readme.txt\n"); },
         atCpio},
        {"odc.cpio",
         [&] { return RunTool(in(), "cpio", {"-o", "--quiet", "-H", "odc"}, out + "/odc.cpio", "readme.txt\n"); },
         atCpio},
        {"bin.cpio",
         [&] { return RunTool(in(), "cpio", {"-o", "--quiet", "-H", "bin"}, out + "/bin.cpio", "readme.txt\n"); },
         atCpio},
        // Padded to 5120-byte blocks: the trailer lies far from the end.
        {"blocked.cpio",
         [&] {
             // cpio takes the names to pack from its input. The 3000 bytes of text with both
             // headers come to about 3.1 KB, so padding to 5120 leaves some 2000 bytes after the
             // trailer.
             return RunTool(in(), "cpio", {"-o", "--quiet", "-B", "-H", "bin"}, out + "/blocked.cpio", "readme.txt\n");
         },
         atCpio},
        // Any ar archive counts as a Debian package.
        {"lib.a", [&] { return RunTool(in(), "ar", {"rc", out + "/lib.a", "readme.txt"}); }, atDeb},
        {"a.iso", [&] { return RunTool(in(), "genisoimage", {"-quiet", "-o", out + "/a.iso", "."}); }, atIso},
        {"true", [&] { return QFile::copy("/bin/true", out + "/true"); }, atElf},
        {"readme.txt", [&] { return QFile::copy(txt, out + "/readme.txt"); }, atUnk},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        // A tool that fails ends the whole test here, so the cases after it are not tried. Each
        // Name must match the file its Make writes, because typeOf looks the file up by that name.
        ASSERT_TRUE(c.Make());
        EXPECT_EQ(typeOf(c.Name), c.Expected);
    }
}

TEST_F(ArcSignaturesTest, ADebianPackageIsADebianPackage)
{
    writeFile(QStringLiteral("pkg/DEBIAN/control"),
              "Package: qm-fixture\nVersion: 1.0\nArchitecture: all\nMaintainer: Nobody <nobody@example.org>\n"
              "Description: fixture\n");
    writeFile(QStringLiteral("pkg/usr/share/doc/qm-fixture/readme"), "hello\n");
    // The option records root as the owner of the packed files, so the test can build the package
    // as an ordinary user.
    ASSERT_TRUE(RunTool(path(), "dpkg-deb", {"--root-owner-group", "-b", "pkg", "a.deb"}));
    EXPECT_EQ(typeOf("a.deb"), atDeb);
}

TEST_F(ArcSignaturesTest, CraftedBuffersAndShortFiles)
{
    QByteArray sevenZip;
    ASSERT_TRUE(RunTool(in(), "7z", {"a", "-bd", path() + "/whole.7z", "readme.txt"}));
    sevenZip = ReadAll(pathOf("whole.7z"));
    const QByteArray lzma86 = QByteArray(1, '\0') + LzmaHeader(1 << 23);
    QByteArray badCpio;
    ASSERT_TRUE(RunTool(in(), "cpio", {"-o", "--quiet", "-H", "newc"}, pathOf("whole.cpio"), "readme.txt\n"));
    badCpio = ReadAll(pathOf("whole.cpio"));
    // The replacement is as long as the original, so the archive differs only in the trailer's
    // name and no size or offset moves.
    badCpio.replace("TRAILER!!!", "TRAILER???");
    QByteArray xzWithoutFooter;
    ASSERT_TRUE(RunTool(in(), "xz", {"-c", readme()}, pathOf("whole.xz")));
    // An xz stream ends with the two bytes "YZ"; cutting them off leaves the start of the file
    // intact but its footer invalid.
    xzWithoutFooter = ReadAll(pathOf("whole.xz")).chopped(2);
    QByteArray dmg(2000, 'd');
    const QByteArray trailer = QByteArray::fromHex("000000000000000a") + QByteArray(176, '\0') +
                               QByteArray::fromHex("000000000000000a") + QByteArray::fromHex("0000000000000064");
    // The trailer is 8 + 176 + 8 + 8 = 200 bytes and goes in at 2000 - 480 = 1520, within the last
    // 512 bytes. Replacing as many bytes as it holds keeps the file at 2000.
    dmg.replace(dmg.size() - 480, trailer.size(), trailer);
    const QByteArray activePartition = QByteArray::fromHex("800102000783feff") + QByteArray::fromHex("3f000000") +
                                       QByteArray::fromHex("00100000");
    // Differs from activePartition in one byte, the ending head: 0x01 instead of 0x83. The
    // starting head is 0x01 in both, so here the partition starts and ends on the same head and
    // the sector is refused.
    const QByteArray sameHeads = QByteArray::fromHex("800102000701feff") + QByteArray::fromHex("3f000000") +
                                 QByteArray::fromHex("00100000");

    // Literals with zero bytes inside are given with their length, or they would be cut at the
    // first zero. In the wrong checksum case "XXXX" takes the place of bytes 8 to 11, so the rest
    // of the 7z file keeps its position.
    const struct {
        const char *Name;
        QByteArray Bytes;
        TArchiveType Expected;
    } cases[] = {
        {"empty file", {}, atUnk},
        {"a truncated 7z header", sevenZip.left(24), atUnk},
        {"a 7z header with a wrong checksum", sevenZip.left(8) + "XXXX" + sevenZip.mid(12), atUnk},
        {"RAR 4", QByteArray("Rar!\x1A\x07\x00\xCF\x90\x73", 10) + QByteArray(40, '\0'), atRar},
        {"RAR 5 is not recognised", QByteArray("Rar!\x1A\x07\x01\x00\x33\x92", 10) + QByteArray(40, '\0'), atUnk},
        {"empty ZIP", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), atZip},
        {"compress", QByteArray("\x1F\x9D\x90hello", 8), atZ},
        {"LZMA, dictionary 3 x 2^20", LzmaHeader(3 << 20), atLzma},
        {"LZMA, dictionary 5 x 2^20", LzmaHeader(5 << 20), atUnk},
        {"LZMA86", lzma86, atLzma86},
        {"CAB", CabHeader(), atCab},
        {"CAB cut inside its header", CabHeader().left(27), atUnk},
        {"ARJ", ArjHeader(0), atArj},
        {"cpio without its trailer", badCpio, atUnk},
        {"xz without its footer", xzWithoutFooter, atUnk},
        {"xar", QByteArray("xar!\0\x1C\0\x01", 8) + QByteArray(40, 'x'), atXar},
        {"squashfs", QByteArray("hsqs") + QByteArray(60, '\0'), atSquashFS},
        {"cramfs", QByteArray("\x45\x3D\xCD\x28", 4) + QByteArray(12, '\0') + "compressed romfs", atCramFS},
        {"MSLZ", QByteArray("SZDD\x88\xF0\x27\x33\x41", 9) + "x", atMSLZ},
        {"SWF", QByteArray("FWS") + QByteArray(20, '\1'), atSWF},
        {"FLV", QByteArray("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13) + "tag", atFLV},
        {"DMG trailer", dmg, atDmg},
        {"MBR, empty first partition", MbrSector(QByteArray(16, '\0')), atMBR},
        {"MBR, plausible first partition", MbrSector(activePartition), atMBR},
        {"MBR, partition starting and ending on one head", MbrSector(sameHeads), atUnk},
        {"MZ stub alone", PeStub(4096), atPe},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The name carries no extension, so only the bytes can lead to the expected type.
        EXPECT_EQ(DetectArchiveTypeOfFile(writeFile("crafted", c.Bytes)), c.Expected);
    }
}

// A tar is known by its header's checksum whatever its first name holds:
// these names once made it look like an LZMA stream (one asking for a 4 GiB
// dictionary). tar itself is the oracle that they are valid archives.
TEST_F(ArcSignaturesTest, ATarIsKnownByItsHeaderChecksumWhateverItsFirstName)
{
    // The name arrives as escape text and is decoded in Python, which spares passing control bytes
    // on the command line. Latin-1 then stores each character as one byte, so \xff becomes a
    // single 0xFF in the header. The size of 4 has to match the length of "data".
    const QString script = QStringLiteral(
        "import io, sys, tarfile\n"
        "with tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT, encoding='latin-1') as t:\n"
        "    i = tarfile.TarInfo(sys.argv[2].encode().decode('unicode_escape')); i.size = 4\n"
        "    t.addfile(i, io.BytesIO(b'data'))\n");
    for (const char *name : {"\\x01\\xff\\xff\\xff\\xffx", "\\x5d\\x07bell", "\\x1b[0m.txt"}) {
        SCOPED_TRACE(name);
        const QString tar = pathOf(QStringLiteral("t.tar"));
        ASSERT_TRUE(RunTool(path(), QStringLiteral("python3"), {QStringLiteral("-c"), script, tar, QString::fromLatin1(name)}));
        ASSERT_TRUE(RunTool(path(), QStringLiteral("tar"), {QStringLiteral("tf"), tar}, pathOf("listing")));
        EXPECT_EQ(DetectArchiveTypeOfFile(tar), atTar);
        // Without this a later round could be judged on the archive of the round before.
        QFile::remove(tar);
    }
}

// A header check that reads past the bytes of a short file must see zeros,
// never stale memory: a truncated ARJ header whose checksum happens to end
// in two zero bytes is still refused.
TEST_F(ArcSignaturesTest, AnArjHeaderCutInsideItsChecksumIsRefused)
{
    quint32 tweak = 0;
    // Bytes 36 and 37 are the upper half of the little-endian checksum. About one header in 65536
    // has both zero, so the search is short. Cut to 36 bytes, such a header would still match if
    // the missing bytes were simply taken as zeros, so its length has to be what refuses it.
    while ((quint8(ArjHeader(tweak)[36]) | quint8(ArjHeader(tweak)[37])) != 0)
        ++tweak;
    const QByteArray header = ArjHeader(tweak);
    EXPECT_EQ(DetectArchiveTypeOfFile(writeFile("whole.arj", header)), atArj);
    EXPECT_EQ(DetectArchiveTypeOfFile(writeFile("cut.arj", header.left(36))), atUnk);
}

TEST_F(ArcSignaturesTest, FindsAnArchiveAppendedToAnExecutable)
{
    ASSERT_TRUE(RunTool(in(), "zip", {"-q", path() + "/a.zip", "readme.txt"}));
    const QByteArray zip = ReadAll(pathOf("a.zip"));
    QByteArray nsis = PeStub(4096);
    // The marker goes to 4 + 1024 = 1028, four bytes past a multiple of 512, and overwrites 16
    // bytes so that the stub stays 4096 long.
    nsis.replace(4 + 2 * 512, 16, QByteArray("\xEF\xBE\xAD\xDENullsoftInst", 16));

    // 131050 is 22 bytes short of 128 KiB, so the 30-byte ZIP header runs across that mark.
    // 4194344 is 4 MiB plus 40 bytes: a ZIP 100 bytes before it is found, one right at it is not
    // and the file stays a plain executable. The installer and ARJ markers win over a ZIP that
    // follows them.
    const struct {
        const char *Name;
        QByteArray Bytes;
        TArchiveType Expected;
    } cases[] = {
        {"ZIP right after the stub", PeStub(4096) + zip, atZip},
        // Starts in the last window of the first block: only the overlap
        // of the second block sees the whole header.
        {"ZIP across the first block's end", PeStub(131050) + zip, atZip},
        {"ZIP in the last block scanned", PeStub(4194344 - 100) + zip, atZip},
        {"ZIP beyond the scanned 4 MiB", PeStub(4194344) + zip, atPe},
        {"NSIS installer with an appended ZIP", nsis + zip, atNsis},
        {"NSIS installer alone", nsis, atNsis},
        {"ARJ self-extractor", PeStub(900) + "aRJsfX" + zip, atArj},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DetectArchiveTypeOfFile(writeFile("setup.exe", c.Bytes)), c.Expected);
    }
}

TEST_F(ArcSignaturesTest, AFileThatCannotBeReadIsUnknown)
{
    // A failed reading gives the same answer as unknown content, so a caller cannot tell the two
    // apart by the type.
    EXPECT_EQ(DetectArchiveTypeOfFile(pathOf("missing.7z")), atUnk);
    EXPECT_EQ(DetectArchiveTypeOfFile(in()), atUnk) << "a folder";
}
