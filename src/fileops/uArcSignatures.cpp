/*
 * Tells the format of a file from its bytes. DetectArchiveType reads the head of the file into a
 * zeroed buffer; a PE header sends the file on to a scan for an archive carried by the executable,
 * and any other file goes through an ordered table of tests where the first match wins. The tests
 * get the buffer B and the count n of bytes really read, and a few also read the end of the file
 * through ReadAt, which moves the file's position. A file that cannot be read or matches nothing
 * is atUnk.
 */
#include "fileops/uArcSignatures.h"

#include "platform/RawFile.h"

#include <QFile>

#include <array>
#include <cstring>

namespace fileops {

namespace {

using TBytes = const quint8 *;

// Executables carry archives appended to their code: the scan looks for one
// in the first 4 MiB, a window of 40 bytes at a time, blocks overlapping by
// one window.
constexpr qint64 ExeScanBlockSize = 131072;
constexpr qint64 ExeScanWindow = 40;
constexpr qint64 ExeScanLimit = 4194344;
constexpr qint64 NsisScanLimit = 16777216;
constexpr qint64 CpioTrailerSearch = 8192;

// The number readers check no bounds: the caller must know that the bytes are there.
quint16 LE16(TBytes B, qsizetype Offset)
{
    return quint16(B[Offset] | (B[Offset + 1] << 8));
}

quint32 LE32(TBytes B, qsizetype Offset)
{
    // Each byte is widened before its shift: as a plain int, a byte of 0x80 or more shifted by 24
    // would not fit.
    return quint32(B[Offset]) | (quint32(B[Offset + 1]) << 8) | (quint32(B[Offset + 2]) << 16) |
           (quint32(B[Offset + 3]) << 24);
}

quint32 BE32(TBytes B, qsizetype Offset)
{
    return (quint32(B[Offset]) << 24) | (quint32(B[Offset + 1]) << 16) | (quint32(B[Offset + 2]) << 8) |
           quint32(B[Offset + 3]);
}

quint64 BE64(TBytes B, qsizetype Offset)
{
    return (quint64(BE32(B, Offset)) << 32) | BE32(B, Offset + 4);
}

// The length comes from the array, less its closing zero, so zeros inside a signature are compared
// too: "Rar!\x1A\x07\x00" compares 7 bytes.
template <size_t N>
bool StartsWith(TBytes B, qsizetype Offset, const char (&Text)[N])
{
    return std::memcmp(B + Offset, Text, N - 1) == 0;
}

// Both ends are included: AllZero(B, 34, 43) looks at ten bytes.
bool AllZero(TBytes B, qsizetype From, qsizetype To)
{
    for (qsizetype i = From; i <= To; ++i) {
        if (B[i] != 0)
            return false;
    }
    return true;
}

// Bytes of File at Offset; shorter than Count when the file is.
QByteArray ReadAt(QIODevice &File, qint64 Offset, qint64 Count)
{
    // A bad offset or a failed seek gives an empty array, which the callers' comparisons then
    // treat as no match.
    if (Offset < 0 || !File.seek(Offset))
        return {};
    return File.read(Count);
}

bool IsRar(TBytes B, qsizetype n)
{
    if (n <= 30)
        return false;
    if (StartsWith(B, 0, "RE~^") && StartsWith(B, 28, "RSFX"))
        return true;
    return StartsWith(B, 0, "Rar!\x1A\x07\x00") && B[9] == 0x73;
}

bool IsZip(TBytes B, qsizetype n)
{
    // A "PK00" marker may stand before the first entry and shifts all offsets by 4, so that such a
    // file needs 34 bytes rather than 30.
    const qsizetype c = StartsWith(B, 0, "PK00") ? 4 : 0;
    // An archive without entries is just its 22-byte end record, too short for the length test
    // below.
    if (n == 22 && StartsWith(B, 0, "PK\x05\x06"))
        return true;
    if (n < c + 30)
        return false;
    if (StartsWith(B, c, "PK\x05\x06"))
        return true;
    if (!StartsWith(B, c, "PK\x03\x04"))
        return false;
    const quint16 method = LE16(B, c + 8);
    return (method < 20 || method == 98 || method == 99) && B[c + 4] != 0xFF;
}

bool Is7z(TBytes B, qsizetype n)
{
    // The checksum stored at 8 covers the 20 bytes from 12 to 31, hence the need for 32 bytes. It
    // keeps a chance match of the six signature bytes from being taken for an archive.
    return n > 31 && StartsWith(B, 0, "7z\xBC\xAF\x27\x1C") && ArcCrc32(0, B + 12, 20) == LE32(B, 8);
}

bool IsZ(TBytes B, qsizetype n)
{
    return n > 3 && B[0] == 0x1F && B[1] == 0x9D;
}

// Every byte from From on, up to a zero byte (not the first) or To, is
// printable.
bool PrintableUntilZero(TBytes B, qsizetype From, qsizetype To)
{
    for (qsizetype i = From; i <= To; ++i) {
        // A zero in first place falls through to the test below and fails, so an empty field is
        // refused. Bytes from 128 up pass, as names need not be ASCII.
        if (i > From && B[i] == 0)
            return true;
        if (B[i] < 32)
            return false;
    }
    return true;
}

// The looser tar test, for headers whose checksum does not hold: a printable name (0 to 99), an
// octal mode (100 to 107) and a printable time (136 to 147).
bool IsTar(TBytes B, qsizetype n)
{
    if (n < 500 || !PrintableUntilZero(B, 0, 99))
        return false;
    for (qsizetype i = 100; i <= 107; ++i) {
        if (B[i] != 0 && B[i] != 0x20 && (B[i] < '0' || B[i] > '7'))
            return false;
    }
    return PrintableUntilZero(B, 136, 147);
}

// A tar header whose checksum holds: the sum of its 512 bytes, the checksum
// field counted as spaces, written there in octal (old writers summed
// signed bytes). Nothing else about the names needs to look right.
bool IsTarWithChecksum(TBytes B, qsizetype n)
{
    constexpr qsizetype field = 148;
    constexpr qsizetype fieldSize = 8;
    if (n < 512)
        return false;
    // The field may be padded with spaces in front. At most 8 octal digits follow, 24 bits, so
    // stored cannot overflow; "001750" and a zero reads as 1000.
    qsizetype i = field;
    while (i < field + fieldSize && B[i] == ' ')
        ++i;
    quint32 stored = 0;
    const qsizetype digits = i;
    while (i < field + fieldSize && B[i] >= '0' && B[i] <= '7')
        stored = stored * 8 + quint32(B[i++] - '0');
    // A field without digits is refused, which also rules out a block of zeros; so is a number
    // followed by anything but a zero or a space.
    if (i == digits || (i < field + fieldSize && B[i] != 0 && B[i] != ' '))
        return false;
    quint32 unsignedSum = 0;
    qint32 signedSum = 0;
    for (qsizetype k = 0; k < 512; ++k) {
        // The two sums differ only by bytes from 128 up: 0xE9 adds 233 to one and -23 to the
        // other.
        const quint8 byte = k >= field && k < field + fieldSize ? quint8(' ') : B[k];
        unsignedSum += byte;
        signedSum += qint8(byte);
    }
    return stored == unsignedSum || qint32(stored) == signedSum;
}

bool IsCab(TBytes B, qsizetype n)
{
    // The header is read up to byte 27, so all 28 bytes must be there.
    if (n < 28 || !StartsWith(B, 0, "MSCF"))
        return false;
    const quint32 cabinetSize = LE32(B, 8);
    const quint32 filesOffset = LE32(B, 16);
    return cabinetSize > 36 && filesOffset > 36 && filesOffset < 65535 && B[25] >= 1 && B[25] <= 15 &&
           LE16(B, 26) > 0;
}

bool IsArj(TBytes B, qsizetype n)
{
    if (n < 35)
        return false;
    // h is the header's length as the file states it. It is checked against n before the checksum
    // runs over h bytes: with h = 30 the stored checksum lies at 34 to 37, so 38 bytes are needed.
    const quint16 h = LE16(B, 2);
    // The header's checksum follows its h bytes at 4: all of it must be read.
    if (n < qsizetype(h) + 8 || B[0] != 0x60 || B[1] != 0xEA || h > 2600)
        return false;
    return B[7] < 16 && B[10] == 2 && ArcCrc32(0, B + 4, h) == LE32(B, 4 + h);
}

bool IsDigit(quint8 Byte)
{
    return Byte >= '0' && Byte <= '9';
}

bool IsLzh(TBytes B, qsizetype n)
{
    if (n < 21)
        return false;
    if (StartsWith(B, 2, "-l") && (B[4] == 'h' || B[4] == 'z') && IsDigit(B[5]))
        return true;
    return (B[5] == 'd' || B[5] == 's') && B[6] == '-' && B[20] <= 2;
}

bool IsGz(TBytes B, qsizetype n)
{
    return n > 9 && B[0] == 0x1F && B[1] == 0x8B && B[2] <= 8 && (B[9] < 14 || B[9] == 0xFF);
}

bool IsBz2(TBytes B, qsizetype n)
{
    return n > 13 && StartsWith(B, 0, "BZh") && B[3] >= '1' && B[3] <= '9' && StartsWith(B, 4, "1AY&SY");
}

bool IsIso(TBytes B, qsizetype n)
{
    // The volume descriptors start at sector 16 of 2048 bytes, 32768, and the identifier follows a
    // type byte. Its 6 bytes end at 32774.
    return n >= 32775 && StartsWith(B, 32769, "CD001\x01");
}

bool IsChm(TBytes B, qsizetype n)
{
    static const quint8 headerGuid1[16] = {0x10, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                                           0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
    static const quint8 headerGuid2[16] = {0x11, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                                           0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
    return n >= 56 && StartsWith(B, 0, "ITSF") && LE32(B, 12) <= 1 && std::memcmp(B + 24, headerGuid1, 16) == 0 &&
           std::memcmp(B + 40, headerGuid2, 16) == 0;
}

bool IsDeb(TBytes B, qsizetype n)
{
    // The 8-byte signature is followed by the first member's 60-byte header, whose closing two
    // bytes are therefore at 66 and 67.
    return n >= 68 && StartsWith(B, 0, "!<arch>\n") && B[66] == '`' && B[67] == '\n';
}

bool IsRpm(TBytes B, qsizetype n)
{
    return n >= 96 && StartsWith(B, 0, "\xED\xAB\xEE\xDB") && B[7] < 2 && B[9] >= 1 && B[9] <= 7 && B[77] >= 1 &&
           B[77] <= 8;
}

bool IsCpio(QIODevice &File, TBytes B, qsizetype n)
{
    // The binary form's magic number is accepted in either byte order.
    const bool binary = n >= 22 && ((B[0] == 0x71 && B[1] == 0xC7) || (B[0] == 0xC7 && B[1] == 0x71));
    const bool ascii = n >= 110 && StartsWith(B, 0, "07070") && (B[5] == '1' || B[5] == '2' || B[5] == '7');
    if (!binary && !ascii)
        return false;
    // cpio pads its output to whole blocks (512 bytes, or 5120 with -B), so
    // the trailer can lie further from the end than the last 64 bytes.
    const qint64 tailSize = qMin<qint64>(CpioTrailerSearch, File.size());
    const QByteArray tail = ReadAt(File, File.size() - tailSize, tailSize);
    // Skips the zero padding, so that last is the final character of the trailer's name. The name
    // has 10 characters and starts at last - 9; a tail shorter than that, or all zeros, is no
    // match.
    qsizetype last = tail.size() - 1;
    while (last >= 0 && tail[last] == 0)
        --last;
    return last >= 9 && tail.mid(last - 9, 10) == "TRAILER!!!";
}

bool IsWim(TBytes B, qsizetype n)
{
    return n >= 8 && std::memcmp(B, "MSWIM\0\0\0", 8) == 0;
}

bool IsComp(TBytes B, qsizetype n)
{
    return n >= 512 && StartsWith(B, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") && LE16(B, 28) == 0xFFFE &&
           LE16(B, 30) == 9 && AllZero(B, 34, 43) && AllZero(B, 52, 55);
}

// 2^k or 3 * 2^(k-1) for k from 2 to 31, or "unknown".
bool IsLzmaDictionarySize(quint32 Size)
{
    if (Size == 0xFFFFFFFFu)
        return true;
    // For k = 16 the accepted sizes are 65536 and 98304. Few numbers pass, which matters because
    // this header has no signature.
    for (int k = 2; k <= 31; ++k) {
        if (Size == (quint32(1) << k) || Size == 3 * (quint32(1) << (k - 1)))
            return true;
    }
    return false;
}

// The LZMA header at Offset (0 plain, 1 after the filter flag of the LZMA86
// layout); the data's first byte, always zero, follows the 13-byte header.
bool LzmaHeaderHolds(TBytes B, qsizetype n, qsizetype Offset)
{
    if (n < Offset + 14)
        return false;
    if (Offset == 1 && B[0] > 1)
        return false;
    // The first byte packs three settings as (pb * 5 + lp) * 9 + lc, with lc below 9 and the
    // others below 5, so valid values stay below 225.
    return B[Offset] < 225 && IsLzmaDictionarySize(LE32(B, Offset + 1));
}

bool IsLzma86(TBytes B, qsizetype n)
{
    return LzmaHeaderHolds(B, n, 1) && B[14] == 0;
}

bool IsLzma(TBytes B, qsizetype n)
{
    // A head that fits both layouts is not taken as plain LZMA; it is left to IsLzma86, later in
    // the table.
    return !LzmaHeaderHolds(B, n, 1) && LzmaHeaderHolds(B, n, 0) && B[13] == 0;
}

bool IsElf(TBytes B, qsizetype n)
{
    // The literal is split because the E of "ELF" would otherwise be read as one more hex digit of
    // \x7F.
    return n > 16 && StartsWith(B, 0, "\x7F"
                                      "ELF") &&
           (B[4] == 1 || B[4] == 2) && (B[5] == 1 || B[5] == 2) && B[6] == 1 && AllZero(B, 9, 15);
}

bool IsMachO(TBytes B, qsizetype n)
{
    if (n < 4)
        return false;
    // The 32-bit and 64-bit magic numbers, each in both byte orders.
    const quint32 magic = LE32(B, 0);
    return magic == 0xFEEDFACE || magic == 0xFEEDFACF || magic == 0xCEFAEDFE || magic == 0xCFFAEDFE;
}

bool IsUdf(TBytes B, qsizetype n)
{
    return n > 34820 && B[32768] == 0 && StartsWith(B, 32769, "BEA01") && B[34816] == 0 &&
           StartsWith(B, 34817, "NSR0") && B[36864] == 0 && StartsWith(B, 36865, "TEA01");
}

bool IsXar(TBytes B, qsizetype n)
{
    return n > 27 && std::memcmp(B, "xar!\0\x1C\0\x01", 8) == 0;
}

bool IsMub(TBytes B, qsizetype n)
{
    if (n < 8 || !StartsWith(B, 0, "\xCA\xFE\xBA\xBE"))
        return false;
    // Java class files begin with the same four bytes, but hold their version here, 45 or more,
    // which the limit of 10 refuses. Each architecture takes 20 bytes after the 8-byte head: two
    // need 48.
    const quint32 count = BE32(B, 4);
    return count < 10 && 20 * qsizetype(count) + 8 <= n;
}

bool IsHfs(TBytes B, qsizetype n)
{
    return n >= 1536 && AllZero(B, 0, 1023) && B[1024] == 'H' && (B[1025] == '+' || B[1025] == 'X') &&
           (B[1027] == 4 || B[1027] == 5);
}

bool IsDmg(QIODevice &File, TBytes, qsizetype n)
{
    constexpr qint64 trailerSize = 480;
    const qint64 fileSize = File.size();
    if (n < trailerSize || fileSize < trailerSize)
        return false;
    const QByteArray trailer = ReadAt(File, fileSize - trailerSize, trailerSize);
    if (trailer.size() < trailerSize)
        return false;
    const auto T = reinterpret_cast<TBytes>(trailer.constData());
    const quint64 a = BE64(T, 0);
    const quint64 x = BE64(T, 184);
    const quint64 l = BE64(T, 192);
    // The block of length l at x must end before the trailer. In a file of 10480 bytes room is
    // 10000: x = 9000 with l = 800 fits, l = 1200 does not. The limits on l and x come first, so
    // that x + l cannot wrap.
    const quint64 room = quint64(fileSize - trailerSize);
    return a == x && l > 0 && l < 0x7FFFC000u && x < room && x + l <= room;
}

bool IsBkf(TBytes B, qsizetype n)
{
    if (n < 52 || !StartsWith(B, 0, "TAPE"))
        return false;
    const quint16 p = LE16(B, 8);
    for (const char *block : {"CRPT", "SPAD", "SPAR", "TSMP", "TFDD", "MAP2", "FDD2"}) {
        if (std::memcmp(B + p, block, 4) == 0)
            return true;
    }
    return false;
}

bool IsXz(QIODevice &File, TBytes B, qsizetype n)
{
    if (n < 8 || std::memcmp(B, "\xFD"
                                "7zXZ\0",
                             6) != 0)
        return false;
    // The stream's footer ends in these two bytes, so a file cut short is not taken for xz.
    return ReadAt(File, File.size() - 2, 2) == "YZ";
}

bool IsMslz(TBytes B, qsizetype n)
{
    return n > 8 && StartsWith(B, 0, "SZDD\x88\xF0\x27\x33"
                                     "A");
}

bool IsSquashFS(TBytes B, qsizetype n)
{
    return n >= 4 && (StartsWith(B, 0, "hsqs") || StartsWith(B, 0, "sqsh") || StartsWith(B, 0, "qshs"));
}

bool IsCramFS(TBytes B, qsizetype n)
{
    if (n < 32 || !(StartsWith(B, 0, "\x28\xCD\x3D\x45") || StartsWith(B, 0, "\x45\x3D\xCD\x28")))
        return false;
    const QLatin1StringView signature(reinterpret_cast<const char *>(B + 16), 16);
    return signature.compare(QLatin1StringView("Compressed ROMFS"), Qt::CaseInsensitive) == 0;
}

bool IsSwf(TBytes B, qsizetype n)
{
    return n > 15 && StartsWith(B, 0, "FWS");
}

bool IsSwfc(TBytes B, qsizetype n)
{
    return n > 15 && StartsWith(B, 0, "CWS");
}

bool IsFlv(TBytes B, qsizetype n)
{
    // Of the flags, only the audio and video bits may be set. The header gives its own length, 9,
    // and the size before the first tag, always zero, follows.
    return n > 12 && StartsWith(B, 0, "FLV\x01") && (B[4] & ~0x05) == 0 && StartsWith(B, 5, "\0\0\0\x09") &&
           AllZero(B, 9, 12);
}

// The low 6 bits of a sector byte are the sector, its two high bits the
// high bits of the cylinder.
int MbrSector(quint8 SectorByte)
{
    return SectorByte & 0x3F;
}

int MbrCylinder(quint8 SectorByte, quint8 CylinderByte)
{
    // The two high bits move up to become bits 8 and 9: sector byte 0xC1 with cylinder byte 5
    // gives cylinder 773, while MbrSector reads sector 1 from the same byte.
    return ((SectorByte & 0xC0) << 2) | CylinderByte;
}

bool IsMbr(TBytes B, qsizetype n)
{
    if (n < 512 || B[510] != 0x55 || B[511] != 0xAA)
        return false;
    const TBytes entry = B + 446;
    // With no type in the first partition entry, the two signature bytes alone decide, a weak
    // proof that suits the last test of the table.
    if (entry[4] == 0)
        return true;
    if (entry[0] != 0x00 && entry[0] != 0x80)
        return false;
    const int startSector = MbrSector(entry[2]);
    const int endSector = MbrSector(entry[6]);
    if (startSector == 0 || endSector == 0 || startSector == endSector)
        return false;
    if (MbrCylinder(entry[2], entry[3]) == MbrCylinder(entry[6], entry[7]) || entry[1] == entry[5])
        return false;
    const quint32 firstSector = LE32(entry, 8);
    const quint32 sectorCount = LE32(entry, 12);
    // Written as a subtraction because the sum could wrap: from sector 0xFFFFFF00 on, 0xFF sectors
    // pass and 0x100 do not.
    return sectorCount != 0 && sectorCount <= 0xFFFFFFFFu - firstSector;
}

bool ExeFileStartsWithArjSfx(QIODevice &File)
{
    return ReadAt(File, 0, 1000).contains("aRJsfX");
}

// The tests are told 40 bytes whatever the file still holds; the caller's zeroed block makes them
// readable. The longest head needed here is 34 bytes, a zip behind its marker.
TArchiveType ArchiveInWindow(TBytes Window)
{
    if (IsRar(Window, ExeScanWindow))
        return atRar;
    if (Is7z(Window, ExeScanWindow))
        return at7z;
    if (IsCab(Window, ExeScanWindow))
        return atCab;
    if (IsZip(Window, ExeScanWindow))
        return atZip;
    return atUnk;
}

// An archive appended to an executable, within the first 4 MiB.
TArchiveType ArchiveInExecutable(QIODevice &File)
{
    const qint64 limit = qMin(File.size(), ExeScanLimit);
    QByteArray block;
    // Blocks advance by 131032 bytes, so a head that straddles the end of one block is whole at
    // the start of the next.
    for (qint64 start = 0; start < limit; start += ExeScanBlockSize - ExeScanWindow) {
        // Zero past what was read: a short last block shows no stale bytes.
        block.fill('\0', ExeScanBlockSize);
        const QByteArray bytes = ReadAt(File, start, qMin(ExeScanBlockSize, limit - start));
        if (bytes.isEmpty())
            break;
        std::memcpy(block.data(), bytes.constData(), size_t(bytes.size()));
        const auto B = reinterpret_cast<TBytes>(block.constData());
        // The last start still leaves a full window inside the block; in a short block the starts
        // end with the last byte read.
        const qsizetype lastWindow = qMin<qsizetype>(ExeScanBlockSize - ExeScanWindow, bytes.size() - 1);
        for (qsizetype p = 0; p <= lastWindow; ++p) {
            const TArchiveType found = ArchiveInWindow(B + p);
            if (found != atUnk)
                return found;
        }
        // Once the limit is reached, a further pass would only look at the overlap again.
        if (start + bytes.size() >= limit)
            break;
    }
    // An executable without an archive is still a known type, not atUnk.
    return atPe;
}

bool IsNsis(QIODevice &File)
{
    const qint64 fileSize = File.size();
    // The signature is looked for 4 bytes into each 512-byte block: at 4, 516, 1028 and so on, up
    // to 16 MiB.
    for (qint64 offset = 4; offset < NsisScanLimit && offset < fileSize - 16; offset += 512) {
        if (ReadAt(File, offset, 16) == QByteArrayView("\xEF\xBE\xAD\xDE"
                                                       "NullsoftInst"))
            return true;
    }
    return false;
}

TArchiveType DetectExecutable(QIODevice &File)
{
    const TArchiveType found = ExeFileStartsWithArjSfx(File) ? atArj : ArchiveInExecutable(File);
    // NSIS wins over whatever the scan found, since an installer's own data can look like one of
    // the other archives.
    return IsNsis(File) ? atNsis : found;
}

// Gives a test that needs only the buffer the signature of the table. The test is a template
// argument, so the result is a plain function pointer that a constexpr table can hold.
template <bool (*Test)(TBytes, qsizetype)>
bool OnBuffer(QIODevice &, TBytes B, qsizetype n)
{
    return Test(B, n);
}

// The tests for files that are not executables, in the order they are
// tried: the first that matches decides.
TArchiveType DetectByTable(QIODevice &File, TBytes B, qsizetype n)
{
    using TTest = bool (*)(QIODevice &, TBytes, qsizetype);
    // The order matters. Tar with a valid checksum comes first, because a tar begins with a
    // member's name, which may look like another signature; the looser IsTar waits until stronger
    // signatures have failed. IsMbr is last, so that a disc image with a boot sector is found as
    // ISO first.
    static constexpr std::pair<TTest, TArchiveType> tests[] = {
        {OnBuffer<IsTarWithChecksum>, atTar},
        {OnBuffer<IsRar>, atRar},
        {OnBuffer<IsZip>, atZip},
        {OnBuffer<Is7z>, at7z},
        {OnBuffer<IsZ>, atZ},
        {OnBuffer<IsTar>, atTar},
        {OnBuffer<IsCab>, atCab},
        {OnBuffer<IsArj>, atArj},
        {OnBuffer<IsLzh>, atLzh},
        {OnBuffer<IsGz>, atGz},
        {OnBuffer<IsBz2>, atBz2},
        {OnBuffer<IsIso>, atIso},
        {OnBuffer<IsChm>, atChm},
        {OnBuffer<IsDeb>, atDeb},
        {OnBuffer<IsRpm>, atRpm},
        {IsCpio, atCpio},
        {OnBuffer<IsWim>, atWim},
        {OnBuffer<IsComp>, atComp},
        {OnBuffer<IsLzma>, atLzma},
        {OnBuffer<IsElf>, atElf},
        {OnBuffer<IsMachO>, atMach_O},
        {OnBuffer<IsUdf>, atUdf},
        {OnBuffer<IsXar>, atXar},
        {OnBuffer<IsMub>, atMub},
        {OnBuffer<IsHfs>, atHfs},
        {IsDmg, atDmg},
        {OnBuffer<IsBkf>, atBkf},
        {IsXz, atXz},
        {OnBuffer<IsLzma86>, atLzma86},
        {OnBuffer<IsMslz>, atMSLZ},
        {OnBuffer<IsSquashFS>, atSquashFS},
        {OnBuffer<IsCramFS>, atCramFS},
        {OnBuffer<IsSwf>, atSWF},
        {OnBuffer<IsSwfc>, atSWFc},
        {OnBuffer<IsFlv>, atFLV},
        {OnBuffer<IsMbr>, atMBR},
    };
    for (const auto &[test, type] : tests) {
        if (test(File, B, n))
            return type;
    }
    return atUnk;
}

} // namespace

quint32 ArcCrc32(quint32 Initial, const void *Bytes, qsizetype Count)
{
    // Built at the first call; the language makes that initialization happen once even when
    // several threads detect at the same time.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Inverting here undoes the inversion of an earlier result, so a checksum can be continued:
    // the result for one part, passed as Initial with the next part, gives that of both together.
    // With Count 0, Initial comes back unchanged.
    quint32 crc = ~Initial;
    const auto *p = static_cast<const quint8 *>(Bytes);
    for (qsizetype i = 0; i < Count; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Returns the offset of the PE header, or 0 for none; 0 is free for that, as the file's own "MZ"
// stands there.
quint32 FindPEHeader(const QByteArray &Buffer, qsizetype Count)
{
    const qsizetype n = qMin(Count, Buffer.size());
    if (n <= 258 || !Buffer.startsWith("MZ"))
        return 0;
    const quint16 offset = LE16(reinterpret_cast<TBytes>(Buffer.constData()), 60);
    if (offset == 0 || offset + 4 > n)
        return 0;
    // The length is given because a view made from the literal alone would stop at its first zero
    // and compare just "PE".
    return Buffer.mid(offset, 4) == QByteArrayView("PE\0\0", 4) ? offset : 0;
}

TArchiveType DetectArchiveType(QIODevice &File)
{
    // Zero past the bytes read: a short file never shows stale bytes.
    QByteArray buffer(ArcSignatureBufferSize, '\0');
    if (!File.seek(0))
        return atUnk;
    const qint64 read = File.read(buffer.data(), ArcSignatureBufferSize);
    // An empty file and a failed read both end here, so the tests run with at least one byte.
    if (read <= 0)
        return atUnk;
    if (FindPEHeader(buffer, read) != 0)
        return DetectExecutable(File);
    return DetectByTable(File, reinterpret_cast<TBytes>(buffer.constData()), read);
}

TArchiveType DetectArchiveTypeOfFile(const QString &Path)
{
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(Path);
    // A file that cannot be opened is reported like one of unknown format; callers cannot tell the
    // two apart.
    return file ? DetectArchiveType(*file) : atUnk;
}

} // namespace fileops
