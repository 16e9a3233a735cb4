/*
 * Computes CRCs of 8 to 32 bits with a 256-entry table that CrcPrepare builds from a polynomial or
 * CrcPreparePreset from a numbered preset. A prepared TCRCDef carries the running register:
 * CrcUpdate feeds it buffer by buffer, and CrcFinish returns the result and rewinds it for the
 * next message. Crc32Update instead keeps its state in the caller's CRC value and shares one
 * constant definition. Both paths go through updateRegister, which sends long runs of the
 * reflected CRC-32 to carry-less multiplication and the rest to the table.
 */
#include "tools/DECCRC.h"

#include "tools/DECUtil.h"

#include <immintrin.h>

namespace tools {

// The row index is the number callers pass as Row, and the CrcRow constants point at rows 4, 6 and
// 8, so reordering changes results. Columns are polynomial, bits, start value, final XOR and
// reflected. Rows 8 and 9 differ only in the final XOR.
const TCRCPreset CrcPresetTable[CrcPresetCount] = {
    {0x000000D1, 8, 0x00000000, 0x00000000, true},
    {0x00000233, 10, 0x00000000, 0x00000000, true},
    {0x0000080F, 12, 0x00000000, 0x00000000, true},
    {0x00008005, 16, 0x00000000, 0x00000000, true},
    {0x00001021, 16, 0x00001D0F, 0x00000000, false},
    {0x00008408, 16, 0x00000000, 0x00000000, true},
    {0x00864CFB, 24, 0x00B704CE, 0x00000000, false},
    {0x9DB11213, 32, 0xFFFFFFFF, 0xFFFFFFFF, true},
    {0x04C11DB7, 32, 0xFFFFFFFF, 0xFFFFFFFF, true},
    {0x04C11DB7, 32, 0xFFFFFFFF, 0x00000000, true},
    {0x00000007, 8, 0x00000000, 0x00000000, true},
    {0x00000007, 8, 0x00000000, 0x00000000, false},
    {0x00004599, 15, 0x00000000, 0x00000000, true},
    {0x00001021, 16, 0x00000000, 0x00000000, false},
};

namespace {

// Mirrors the low bits of value, so reflect(0x07, 8) gives 0xE0.
quint32 reflect(quint32 value, quint32 bits)
{
    quint32 result = 0;
    for (quint32 i = 0; i < bits; ++i) {
        result = (result << 1) | (value & 1u);
        value >>= 1;
    }
    return result;
}

const TCRCDef &sharedCrc32()
{
    // Built once on first use; initialization of a local static is thread-safe, and the table is
    // only read afterwards.
    static const TCRCDef def = [] {
        TCRCDef d;
        CrcPreparePreset(d, CrcRowCRC32);
        return d;
    }();
    return def;
}

quint32 tableUpdate(const TCRCDef &def, quint32 crc, const quint8 *p, int size)
{
    if (def.Inverse) {
        for (int i = 0; i < size; ++i)
            crc = def.Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    } else {
        // Shifting left leaves stale bits above the CRC width when Bits is below 32. They do no
        // harm: the index keeps just the top byte of the CRC proper, and CrcUpdate and CrcFinish
        // apply Mask.
        for (int i = 0; i < size; ++i)
            crc = def.Table[((crc >> def.Shift) & 0xFF) ^ p[i]] ^ (crc << 8);
    }
    return crc;
}

// Multiplies the two halves of x by the two halves of k and XORs in next, which moves x forward
// over the data by the distance that k encodes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i crc32Fold(__m128i x, __m128i k, __m128i next)
{
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Folding with carry-less multiplication for the reflected CRC-32 polynomial
// 0x04C11DB7. The constants are x^n mod P, bit-reflected and shifted by one.
__attribute__((target("pclmul,sse4.1"))) quint32 crc32Folded(quint32 crc, const quint8 *p,
                                                             qint64 size)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5k0 = _mm_set_epi64x(0x0000000000, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    auto load = [](const quint8 *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
    __m128i x1 = load(p), x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    // The old register enters through the first four message bytes, so size must be at least 64
    // for the four loads and a multiple of 16 for the loops to consume it all.
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(crc)));
    p += 64;
    size -= 64;

    while (size >= 64) {
        x1 = crc32Fold(x1, k1k2, load(p));
        x2 = crc32Fold(x2, k1k2, load(p + 16));
        x3 = crc32Fold(x3, k1k2, load(p + 32));
        x4 = crc32Fold(x4, k1k2, load(p + 48));
        p += 64;
        size -= 64;
    }
    // Merges the four lanes in message order; k3k4 advances by 16 bytes where k1k2 advanced by 64.
    x1 = crc32Fold(x1, k3k4, x2);
    x1 = crc32Fold(x1, k3k4, x3);
    x1 = crc32Fold(x1, k3k4, x4);
    while (size >= 16) {
        x1 = crc32Fold(x1, k3k4, load(p));
        p += 16;
        size -= 16;
    }

    // 128 bits down to 64, then Barrett reduction to 32.
    x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, low32);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k5k0, 0x00), x2);
    x2 = _mm_and_si128(x1, low32);
    x2 = _mm_clmulepi64_si128(x2, poly, 0x10);
    x2 = _mm_and_si128(x2, low32);
    x2 = _mm_clmulepi64_si128(x2, poly, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return quint32(_mm_extract_epi32(x1, 1));
}

bool isFoldableCrc32(const TCRCDef &def)
{
    // The start value and final XOR play no part in the register update, so presets 8 and 9 both
    // qualify.
    return def.Inverse && def.Bits == 32 && def.Polynomial == 0x04C11DB7;
}

quint32 updateRegister(const TCRCDef &def, quint32 crc, const quint8 *p, int size)
{
    if (size >= 64 && isFoldableCrc32(def) && DECAccelerationEnabled() && CpuHasPCLMUL()) {
        // For size 100, 96 bytes are folded and the table handles the last 4.
        const int folded = size & ~15;
        crc = crc32Folded(crc, p, folded);
        p += folded;
        size -= folded;
    }
    return tableUpdate(def, crc, p, size);
}

} // namespace

bool CrcPrepare(TCRCDef &CRCDef, quint32 Polynomial, quint32 Bits, quint32 InitVector,
                quint32 FinalVector, bool Inverse)
{
    // Shift would wrap below 8 bits. Bits must also not exceed 32, since 32 - Bits is used as a
    // shift count.
    if (Bits < 8)
        return false;
    CRCDef.Polynomial = Polynomial;
    CRCDef.Bits = Bits;
    CRCDef.InitVector = InitVector;
    CRCDef.CRC = InitVector;
    CRCDef.FinalVector = FinalVector;
    CRCDef.Inverse = Inverse;
    CRCDef.Shift = Bits - 8;
    CRCDef.Mask = 0xFFFFFFFFu >> (32 - Bits);
    if (Inverse) {
        const quint32 reversed = reflect(Polynomial, Bits);
        for (quint32 i = 0; i < 256; ++i) {
            quint32 entry = i;
            for (int k = 0; k < 8; ++k)
                entry = (entry & 1u) ? (entry >> 1) ^ reversed : entry >> 1;
            CRCDef.Table[i] = entry;
        }
    } else {
        // Works in the top bits of the word so one test of bit 31 serves every width. With 0x1021
        // and 16 bits, entry 1 reaches bit 31 after seven shifts, the eighth XORs in 0x10210000,
        // and Table[1] becomes 0x1021.
        const quint32 moved = Polynomial << (32 - Bits);
        for (quint32 i = 0; i < 256; ++i) {
            quint32 entry = i << 24;
            for (int k = 0; k < 8; ++k)
                entry = (entry & 0x80000000u) ? (entry << 1) ^ moved : entry << 1;
            CRCDef.Table[i] = entry >> (32 - Bits);
        }
    }
    return true;
}

bool CrcPreparePreset(TCRCDef &CRCDef, quint8 Row)
{
    if (Row >= CrcPresetCount)
        return false;
    const TCRCPreset &preset = CrcPresetTable[Row];
    return CrcPrepare(CRCDef, preset.Polynomial, preset.Bits, preset.InitVector,
                      preset.FinalVector, preset.Inverse);
}

quint32 CrcUpdate(TCRCDef &CRCDef, const void *Buffer, int Size)
{
    if (Size > 0)
        CRCDef.CRC = updateRegister(CRCDef, CRCDef.CRC, static_cast<const quint8 *>(Buffer), Size);
    // The final XOR goes into the returned value only, so the register can take more data.
    return (CRCDef.CRC ^ CRCDef.FinalVector) & CRCDef.Mask;
}

quint32 CrcFinish(TCRCDef &CRCDef)
{
    const quint32 result = (CRCDef.CRC ^ CRCDef.FinalVector) & CRCDef.Mask;
    CRCDef.CRC = CRCDef.InitVector;
    return result;
}

quint32 CrcOfBuffer(quint8 Row, const void *Buffer, int Size)
{
    TCRCDef def;
    // An unknown row gives 0, which is also a possible CRC value.
    if (!CrcPreparePreset(def, Row))
        return 0;
    CrcUpdate(def, Buffer, Size);
    return CrcFinish(def);
}

quint32 Crc32Update(quint32 CRC, const void *Buffer, int Size)
{
    if (Size <= 0)
        return CRC;
    // Inverting on entry undoes the final XOR of the previous call, so results chain; a CRC of 0
    // becomes the start value 0xFFFFFFFF.
    return ~updateRegister(sharedCrc32(), ~CRC, static_cast<const quint8 *>(Buffer), Size);
}

} // namespace tools
