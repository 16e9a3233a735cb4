/*
 * Computes message digests, from the MD2, MD4 and SHA lines through Keccak, Whirlpool and Snefru
 * to bcrypt. A typical hash passes through three stages: InitState loads the chaining words,
 * TransformBlock or TransformBlocks folds in whole blocks, and FinishState pads the tail, usually
 * appends the bit count and leaves the result in FDigest. The stages share FDigest (or FState),
 * the partial block in FBuffer up to FBufferIndex, and the bit counter FCount. Several FinishState
 * methods byte-swap or fold the chaining words in place, so InitState has to run before the next
 * message. The sponge hashes, Sapphire and bcrypt take their input through a Calc of their own.
 * SHA-1 and SHA-2 choose between portable and processor-specific code at run time with equal
 * results, and HashClassRegistry lists the classes for lookup.
 */
#include "tools/DECHash.h"

#include "tools/DECData.h"
#include "tools/DECFormat.h"

#include <QtEndian>

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

// Block functions run with their loops unrolled, the state in locals.
#define QM_UNROLL _Pragma("GCC unroll 80")
// Forced inlining carries constant arguments, such as a round number from an unrolled loop, into
// the helper's body. Index arithmetic like (80 - i) % 8 then folds away at compile time.
#define QM_INLINE inline __attribute__((always_inline))
// Functions between these two are compiled for AVX2 and BMI2; callers check
// the processor first. Clang has no GCC target pragma: it applies the
// attribute to each function instead.
#if defined(__clang__)
#define QM_BEGIN_AVX2 _Pragma("clang attribute push(__attribute__((target(\"avx2,bmi2\"))), apply_to = function)")
// Has to follow each QM_BEGIN_AVX2. Without it the functions further down would also be compiled
// for AVX2 and BMI2, although nothing checks the processor before they run.
#define QM_END_AVX2 _Pragma("clang attribute pop")
#else
// The current options are saved before the target is changed, so that QM_END_AVX2 can bring back
// exactly what was in force.
#define QM_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,bmi2\")")
#define QM_END_AVX2 _Pragma("GCC pop_options")
#endif

namespace tools {

namespace {

// std::rotl and std::rotr are defined for a count of 0, where a handwritten pair of shifts would
// shift by the full word width. Such counts do occur: Panama rotates its word 0 by 0, and the
// first Whirlpool table is rotated by 8 * 0.
inline quint32 rol32(quint32 x, int n) { return std::rotl(x, n); }
inline quint32 ror32(quint32 x, int n) { return std::rotr(x, n); }
inline quint64 ror64(quint64 x, int n) { return std::rotr(x, n); }

// These four loads accept any address, aligned or not, so block pointers can point straight into
// the caller's data. They give the same words on little-endian and big-endian machines.
inline quint32 le32(const quint8 *p) { return qFromLittleEndian<quint32>(p); }
inline quint32 be32(const quint8 *p) { return qFromBigEndian<quint32>(p); }
inline quint64 le64(const quint8 *p) { return qFromLittleEndian<quint64>(p); }
inline quint64 be64(const quint8 *p) { return qFromBigEndian<quint64>(p); }

// The block must hold 4 * count bytes: 64 for the MD4 line with 16 words, 128 for HAVAL with 32,
// and 32 for Panama with 8.
void loadLittleEndian32(const quint8 *block, quint32 *words, int count)
{
    QM_UNROLL
    for (int i = 0; i < count; ++i)
        words[i] = le32(block + 4 * i);
}

// Both conditions count: the switch allows acceleration to be turned off, and the processor test
// keeps unsupported instructions from being executed. The switch is asked again on each call.
bool useSHAInstructions()
{
    return DECAccelerationEnabled() && CpuHasSHA();
}

bool useAVX2Instructions()
{
    // Detected once and kept. BMI2 is tested together with AVX2 because inside the QM_BEGIN_AVX2
    // region the compiler may use either set in any function, for example rorx for a plain
    // rotation.
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return DECAccelerationEnabled() && has;
}

} // namespace

// ---------------------------------------------------------------- MD2

void THash_MD2::InitState()
{
    // Of the 48 state bytes, only the first 16 carry over from block to block; TransformBlock
    // overwrites the other 32 before reading them.
    FState.fill(0);
    FChecksum.fill(0);
}

// Updates the running checksum first, then mixes the block into the state with 18 passes over 48
// bytes. FinishState uses this method for the checksum as well, so Block must not point into
// FChecksum.
void THash_MD2::TransformBlock(const quint8 *Block)
{
    // The chain goes on from the last checksum byte of the previous block, which makes the
    // checksum depend on the order of the blocks and not just on their contents.
    quint8 last = FChecksum[15];
    for (int j = 0; j < 16; ++j) {
        FChecksum[j] ^= MD2SBox[Block[j] ^ last];
        last = FChecksum[j];
    }
    // The 48 bytes are the chaining value, the block, and the XOR of the two.
    for (int j = 0; j < 16; ++j) {
        FState[16 + j] = Block[j];
        FState[32 + j] = quint8(FState[j] ^ Block[j]);
    }
    quint8 x[48];
    std::copy(FState.begin(), FState.end(), x);
    quint32 t = 0;
    for (int round = 0; round < 18; ++round) {
        for (int k = 0; k < 48; ++k) {
            t = x[k] ^ MD2SBox[t];
            x[k] = quint8(t);
        }
        // t is the next index into the 256-entry S-box, so the sum is reduced to a byte: t = 250
        // in round 17 gives 267, which becomes 11.
        t = (t + quint32(round)) & 0xFF;
    }
    std::copy(x, x + 48, FState.begin());
    WipeBuffer(x, sizeof(x));
}

void THash_MD2::FinishState()
{
    // Each padding byte holds the number of padding bytes. With 13 bytes buffered, three bytes of
    // value 3 follow; with an empty buffer a whole block of sixteen 16s is added, so padding is
    // present for every message length.
    const int padding = 16 - FBufferIndex;
    std::fill(FBuffer.get() + FBufferIndex, FBuffer.get() + 16, quint8(padding));
    TransformBlock(FBuffer.get());
    // The copy is required: TransformBlock changes FChecksum in its first loop and reads Block
    // again in its second, so passing FChecksum itself would mix in bytes that had already been
    // altered.
    const TWipedArray<quint8, 16> checksum = FChecksum;
    TransformBlock(checksum.data());
}

// ---------------------------------------------------------------- MD4 line

void THashBaseMD4::InitState()
{
    // Ten words serve digests of different lengths. Four-word hashes such as MD5 work on the first
    // four, RIPEMD-160 on five, and RIPEMD-320 starts its second line at word 5. RIPEMD-256 needs
    // its second line at word 4 and therefore has its own InitState.
    static const quint32 start[10] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0,
                                      0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0x3C2D1E0F};
    std::copy(start, start + 10, FDigest.begin());
}

// Appends the message length as 64 bits, low word first and each word little-endian. A message of
// 3 bytes has 24 bits, so the trailer reads 18 00 00 00 00 00 00 00 in hex. FDigest needs no
// conversion here, unlike in the SHA classes.
void THashBaseMD4::FinishState()
{
    CheckBitCount(2);
    FinishLengthPadded(DefaultPaddingByte(), 8, [this](quint8 *trailer) {
        qToLittleEndian(FCount[0], trailer);
        qToLittleEndian(FCount[1], trailer + 4);
    });
}

// Three rounds of 16 steps over a copy of the chaining words. Each step computes one new word and
// shifts the roles, so a, b, c and d always name the current positions.
void THash_MD4::TransformBlock(const quint8 *Block)
{
    quint32 x[16];
    loadLittleEndian32(Block, x, 16);
    quint32 a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3];
    // f uses x to select bits from y or z, g takes the majority of its three inputs, and h is
    // their parity. The three rounds use them in this order.
    auto f = [](quint32 x, quint32 y, quint32 z) { return (x & y) | (~x & z); };
    auto g = [](quint32 x, quint32 y, quint32 z) { return (x & y) | (x & z) | (y & z); };
    auto h = [](quint32 x, quint32 y, quint32 z) { return x ^ y ^ z; };
    static const int s1[4] = {3, 7, 11, 19}, s2[4] = {3, 5, 9, 13}, s3[4] = {3, 9, 11, 15};
    // The word order of the third round is the step number with its four bits reversed: step 1
    // (0001) reads word 8 (1000), and step 3 (0011) reads word 12 (1100).
    static const int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    QM_UNROLL
    for (int i = 0; i < 16; ++i) {
        const quint32 t = rol32(a + f(b, c, d) + x[i], s1[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    QM_UNROLL
    for (int i = 0; i < 16; ++i) {
        // Reads the 4 by 4 arrangement of the words by columns: step 1 takes word 4, step 3 word
        // 12, step 4 word 1, and step 15 word 15.
        const int k = (i % 4) * 4 + i / 4;
        const quint32 t = rol32(a + g(b, c, d) + x[k] + 0x5A827999, s2[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    QM_UNROLL
    for (int i = 0; i < 16; ++i) {
        const quint32 t = rol32(a + h(b, c, d) + x[order3[i]] + 0x6ED9EBA1, s3[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    // Adding the old chaining value keeps the step from being run backwards from the result; the
    // rounds alone are invertible for a known block.
    FDigest[0] += a; FDigest[1] += b; FDigest[2] += c; FDigest[3] += d;
}

void THash_MD5::TransformBlock(const quint8 *Block)
{
    quint32 x[16];
    loadLittleEndian32(Block, x, 16);
    quint32 a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3];
    static const int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
// fn is expanded into the initialiser of t, before the words move, so it sees the old b, c and d.
// The old b is added after the rotation, which is why c takes it first and b is updated last. The
// shift is picked by round and by step within the round: step 21 uses row 1, column 1, a rotation
// by 9.
#define QM_MD5_STEP(i, fn, k)                                                                   \
    {                                                                                          \
        const quint32 t = a + (fn) + x[k] + MD5SineConstants[i];                               \
        a = d; d = c; c = b;                                                                   \
        b = b + rol32(t, shifts[(i) / 16][(i) % 4]);                                           \
    }
    // Each round reads all 16 words once, in an order of its own. Round two starts with (5 * 16 +
    // 1) % 16 = 1 and then 6, round three with (3 * 32 + 5) % 16 = 5, and round four with word 0.
    QM_UNROLL
    for (int i = 0; i < 16; ++i)
        QM_MD5_STEP(i, (b & c) | (~b & d), i)
    QM_UNROLL
    for (int i = 16; i < 32; ++i)
        QM_MD5_STEP(i, (d & b) | (~d & c), (5 * i + 1) % 16)
    QM_UNROLL
    for (int i = 32; i < 48; ++i)
        QM_MD5_STEP(i, b ^ c ^ d, (3 * i + 5) % 16)
    QM_UNROLL
    for (int i = 48; i < 64; ++i)
        QM_MD5_STEP(i, c ^ (b | ~d), (7 * i) % 16)
#undef QM_MD5_STEP
    FDigest[0] += a; FDigest[1] += b; FDigest[2] += c; FDigest[3] += d;
}

// ---------------------------------------------------------------- RIPEMD

namespace {

// The four step tables are indexed by the overall step, 16 entries per round. The four-round
// hashes stop after entry 63; the five-round ones use all 80.
const int RipeLeftWord[80] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8,
    3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12,
    1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2,
    4, 0, 5, 9, 7, 12, 2, 10, 14, 1, 3, 8, 11, 6, 15, 13};
const int RipeRightWord[80] = {
    5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12,
    6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2,
    15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13,
    8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14,
    12, 15, 10, 4, 1, 5, 8, 7, 6, 2, 13, 14, 0, 3, 9, 11};
const int RipeLeftShift[80] = {
    11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8,
    7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12,
    11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5,
    11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12,
    9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6};
const int RipeRightShift[80] = {
    8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6,
    9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11,
    9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5,
    15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8,
    8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11};
const quint32 RipeLeftConstant[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
const quint32 RipeRightConstant160[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};
// The right line ends with a zero constant in its last round. With four rounds that is round 3,
// where the five-round table still has a nonzero value, hence the separate table.
const quint32 RipeRightConstant128[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// The left line calls this with the round number, the right line with the number counted back from
// the last round. In cases 1 and 3 one operand selects between the other two: x between y and z,
// and z between x and y.
inline quint32 ripeF(int round, quint32 x, quint32 y, quint32 z)
{
    switch (round) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
    }
}

// One step of the four-round lines (RIPEMD-128/256).
inline void ripeStep4(quint32 &a, quint32 &b, quint32 &c, quint32 &d, quint32 f, quint32 x, quint32 k, int s)
{
    // t has to be complete before the words move, as it needs the old a. The caller's variables
    // really are shifted, so v.a names the first role again at the start of each step.
    const quint32 t = rol32(a + f + x + k, s);
    a = d; d = c; c = b; b = t;
}

// One step of the five-round lines (RIPEMD-160/320).
inline void ripeStep5(quint32 &a, quint32 &b, quint32 &c, quint32 &d, quint32 &e, quint32 f, quint32 x,
                      quint32 k, int s)
{
    // Differs from the four-word step in two ways: e is added after the rotation, and the old c is
    // turned by 10 bits on its way to d.
    const quint32 t = rol32(a + f + x + k, s) + e;
    a = e; e = d; d = rol32(c, 10); c = b; b = t;
}

// The left line is a to d, the right line aa to dd. Keeping both in one struct lets the caller
// exchange words between the lines from one round to the next.
struct RipeLines4 {
    quint32 a, b, c, d, aa, bb, cc, dd;
};

// Runs round r of both four-round lines over steps 16r..16r+15.
inline void ripeRound4(RipeLines4 &v, const quint32 *x, int r)
{
    QM_UNROLL
    for (int i = 16 * r; i < 16 * r + 16; ++i) {
        // Both lines read the same 16 message words, but in different orders and with the Boolean
        // functions in opposite order: in round 0 the left line uses function 0 and the right line
        // function 3.
        ripeStep4(v.a, v.b, v.c, v.d, ripeF(r, v.b, v.c, v.d), x[RipeLeftWord[i]], RipeLeftConstant[r],
                  RipeLeftShift[i]);
        ripeStep4(v.aa, v.bb, v.cc, v.dd, ripeF(3 - r, v.bb, v.cc, v.dd), x[RipeRightWord[i]],
                  RipeRightConstant128[r], RipeRightShift[i]);
    }
}

struct RipeLines5 {
    quint32 a, b, c, d, e, aa, bb, cc, dd, ee;
};

// The five-word counterpart of ripeRound4. Here the right line counts its functions back from 4,
// so both lines use function 2 in the middle round.
inline void ripeRound5(RipeLines5 &v, const quint32 *x, int r)
{
    QM_UNROLL
    for (int i = 16 * r; i < 16 * r + 16; ++i) {
        ripeStep5(v.a, v.b, v.c, v.d, v.e, ripeF(r, v.b, v.c, v.d), x[RipeLeftWord[i]], RipeLeftConstant[r],
                  RipeLeftShift[i]);
        ripeStep5(v.aa, v.bb, v.cc, v.dd, v.ee, ripeF(4 - r, v.bb, v.cc, v.dd), x[RipeRightWord[i]],
                  RipeRightConstant160[r], RipeRightShift[i]);
    }
}

} // namespace

// Both lines start from the same chaining value and run on their own through all four rounds; they
// meet only in the final sums.
void THash_RipeMD128::TransformBlock(const quint8 *Block)
{
    quint32 x[16];
    loadLittleEndian32(Block, x, 16);
    quint32 *h = FDigest.data();
    RipeLines4 v{h[0], h[1], h[2], h[3], h[0], h[1], h[2], h[3]};
    QM_UNROLL
    for (int r = 0; r < 4; ++r)
        ripeRound4(v, x, r);
    // Each sum joins one old chaining word with one word from each line, taken from shifted
    // positions. The new h[0] waits in t because the old h[0] is still needed for h[3].
    const quint32 t = h[1] + v.c + v.dd;
    h[1] = h[2] + v.d + v.aa;
    h[2] = h[3] + v.a + v.bb;
    h[3] = h[0] + v.b + v.cc;
    h[0] = t;
}

void THash_RipeMD160::TransformBlock(const quint8 *Block)
{
    quint32 x[16];
    loadLittleEndian32(Block, x, 16);
    quint32 *h = FDigest.data();
    RipeLines5 v{h[0], h[1], h[2], h[3], h[4], h[0], h[1], h[2], h[3], h[4]};
    QM_UNROLL
    for (int r = 0; r < 5; ++r)
        ripeRound5(v, x, r);
    // The same crosswise sum over five words. The old h[0] goes into h[4], so h[0] may be
    // overwritten only at the end.
    const quint32 t = h[1] + v.c + v.dd;
    h[1] = h[2] + v.d + v.ee;
    h[2] = h[3] + v.e + v.aa;
    h[3] = h[4] + v.a + v.bb;
    h[4] = h[0] + v.b + v.cc;
    h[0] = t;
}

void THash_RipeMD256::InitState()
{
    static const quint32 start[8] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                     0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567};
    // FDigest has room for the ten words of the longest hash in this line, so words 8 and 9 are
    // cleared and not left over from earlier use.
    FDigest.fill(0);
    std::copy(start, start + 8, FDigest.begin());
}

// The two lines start from different halves of the chaining value and are added back each to its
// own half, so the digest has twice the length of RIPEMD-128. The swaps between rounds are the
// only place where the halves influence each other.
void THash_RipeMD256::TransformBlock(const quint8 *Block)
{
    quint32 x[16];
    loadLittleEndian32(Block, x, 16);
    quint32 *h = FDigest.data();
    RipeLines4 v{h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]};
    // After each round one word changes lines: a, b, c, then d.
    ripeRound4(v, x, 0);
    std::swap(v.a, v.aa);
    ripeRound4(v, x, 1);
    std::swap(v.b, v.bb);
    ripeRound4(v, x, 2);
    std::swap(v.c, v.cc);
    ripeRound4(v, x, 3);
    std::swap(v.d, v.dd);
    h[0] += v.a; h[1] += v.b; h[2] += v.c; h[3] += v.d;
    h[4] += v.aa; h[5] += v.bb; h[6] += v.cc; h[7] += v.dd;
}

// Built like RIPEMD-256, but with five-word lines: words 0 to 4 feed the left line and words 5 to
// 9 the right. The order of the swaps is part of the algorithm and differs from the four-word
// version.
void THash_RipeMD320::TransformBlock(const quint8 *Block)
{
    quint32 x[16];
    loadLittleEndian32(Block, x, 16);
    quint32 *h = FDigest.data();
    RipeLines5 v{h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8], h[9]};
    // After each round one word changes lines: b, d, a, c, then e.
    ripeRound5(v, x, 0);
    std::swap(v.b, v.bb);
    ripeRound5(v, x, 1);
    std::swap(v.d, v.dd);
    ripeRound5(v, x, 2);
    std::swap(v.a, v.aa);
    ripeRound5(v, x, 3);
    std::swap(v.c, v.cc);
    ripeRound5(v, x, 4);
    std::swap(v.e, v.ee);
    h[0] += v.a; h[1] += v.b; h[2] += v.c; h[3] += v.d; h[4] += v.e;
    h[5] += v.aa; h[6] += v.bb; h[7] += v.cc; h[8] += v.dd; h[9] += v.ee;
}

// ---------------------------------------------------------------- SHA-0, SHA-1

namespace {

// Serves SHA-0 and SHA-1, whose only difference is the one-bit rotation in the message schedule;
// rotate = true gives SHA-1.
void sha1Portable(quint32 *h, const quint8 *block, bool rotate)
{
    quint32 w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = be32(block + 4 * i);
    QM_UNROLL
    for (int i = 16; i < 80; ++i) {
        const quint32 x = w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16];
        w[i] = rotate ? rol32(x, 1) : x;
    }
    quint32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    QM_UNROLL
    for (int i = 0; i < 80; ++i) {
        quint32 f, k;
        if (i < 20) {
            // Picks c where b has a 1 bit and d where it has a 0, with one operation fewer than
            // the form (b & c) | (~b & d).
            f = d ^ (b & (c ^ d));
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            // The majority of b, c and d: a bit is set when at least two of the three are.
            f = (b & c) | (d & (b | c));
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const quint32 t = rol32(a, 5) + f + e + k + w[i];
        e = d; d = c; c = rol32(b, 30); b = a; a = t;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
}

// SHA-1 with the processor's SHA instructions; the same result as
// sha1Portable(..., true).
__attribute__((target("sha,sse4.1,ssse3"))) void sha1Accelerated(quint32 *h, const quint8 *data, qint64 blocks)
{
    // Reverses all 16 bytes, not just those within each word. This turns the big-endian words into
    // native ones and also puts the first word into the highest lane, where the SHA-1 instructions
    // expect it.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // Reverses the four words so that a sits in the highest lane; the same shuffle before the
    // final store undoes it. e travels alone in the top lane of its own register.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(h)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(h[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        __m128i msg[4];
        __m128i e1;
        // Each group of four rounds consumes one of the two e registers and fills the other with
        // the abcd from before its rounds. sha1nexte later derives the next e from the top word of
        // that copy by rotating it 30 bits.
        __m128i *e[2] = {&e0, &e1};
        QM_UNROLL
        for (int g = 0; g < 20; ++g) {
            __m128i &eNow = *e[g % 2];
            __m128i &eNext = *e[(g + 1) % 2];
            if (g < 4)
                msg[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * g)), byteSwap);
            // Only the first group adds its message words directly, because at that point e is the
            // real chaining word. Later groups hold an older a in its place, which sha1nexte must
            // rotate first.
            if (g == 0)
                eNow = _mm_add_epi32(eNow, msg[0]);
            else
                eNow = _mm_sha1nexte_epu32(eNow, msg[g % 4]);
            eNext = abcd;
            // The message words of group n, for n = 4 to 19, are built in place in three stages:
            // sha1msg1 during group n - 3, the XOR during n - 2, and sha1msg2 here during n - 1.
            // Hence the three shifted ranges of g. Group 4, for example, is started at g = 1 and
            // completed at g = 3.
            if (g >= 3 && g <= 18)
                msg[(g + 1) % 4] = _mm_sha1msg2_epu32(msg[(g + 1) % 4], msg[g % 4]);
            // Twenty rounds, or five groups, share one function and constant. The selector must be
            // a compile-time constant for the instruction, so it is spelled out in each case.
            switch (g / 5) {
            case 0: abcd = _mm_sha1rnds4_epu32(abcd, eNow, 0); break;
            case 1: abcd = _mm_sha1rnds4_epu32(abcd, eNow, 1); break;
            case 2: abcd = _mm_sha1rnds4_epu32(abcd, eNow, 2); break;
            default: abcd = _mm_sha1rnds4_epu32(abcd, eNow, 3); break;
            }
            if (g >= 1 && g <= 16)
                msg[(g + 3) % 4] = _mm_sha1msg1_epu32(msg[(g + 3) % 4], msg[g % 4]);
            if (g >= 2 && g <= 17)
                msg[(g + 2) % 4] = _mm_xor_si128(msg[(g + 2) % 4], msg[g % 4]);
        }
        // The last group left its earlier abcd in e0. This derives the final e from it and adds
        // the saved one in the same instruction.
        e0 = _mm_sha1nexte_epu32(e0, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(h), _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = quint32(_mm_extract_epi32(e0, 3));
}

} // namespace

void THash_SHA0::TransformBlock(const quint8 *Block)
{
    TransformBlocks(Block, 1);
}

// SHA-0 takes the portable path in any case, because sha1msg2 has the schedule rotation of SHA-1
// built in. The accelerated path takes the whole run of blocks at once, so the state is loaded and
// stored only once.
void THash_SHA0::TransformBlocks(const quint8 *Data, qint64 BlockCount)
{
    const bool rotate = RotatesMessageSchedule();
    if (rotate && useSHAInstructions()) {
        sha1Accelerated(FDigest.data(), Data, BlockCount);
        return;
    }
    for (qint64 i = 0; i < BlockCount; ++i)
        sha1Portable(FDigest.data(), Data + 64 * i, rotate);
}

// The length goes in with the high word first, so a 3-byte message ends its trailer with hex 18.
// Afterwards the words are converted in place so that the memory of FDigest reads as the digest
// bytes; they no longer serve as chaining values.
void THash_SHA0::FinishState()
{
    CheckBitCount(2);
    FinishLengthPadded(0x80, 8, [this](quint8 *trailer) {
        qToBigEndian(FCount[1], trailer);
        qToBigEndian(FCount[0], trailer + 4);
    });
    for (quint32 &word : FDigest)
        word = qToBigEndian(word);
}

// ---------------------------------------------------------------- SHA-256

namespace {

// Expands the block to 64 words first and then runs 64 rounds over them. Additions wrap modulo
// 2^32, as the algorithm requires.
void sha256Portable(quint32 *h, const quint8 *block)
{
    quint32 w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = be32(block + 4 * i);
    QM_UNROLL
    for (int i = 16; i < 64; ++i) {
        const quint32 s0 = ror32(w[i - 15], 7) ^ ror32(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const quint32 s1 = ror32(w[i - 2], 17) ^ ror32(w[i - 2], 19) ^ (w[i - 2] >> 10);
        // The 16 words before w[i] are enough to compute it: w[16] comes from words 0, 1, 9 and
        // 14.
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    quint32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    QM_UNROLL
    for (int i = 0; i < 64; ++i) {
        const quint32 t1 = hh + (ror32(e, 6) ^ ror32(e, 11) ^ ror32(e, 25)) + (g ^ (e & (f ^ g)))
                           + SHA256RoundConstants[i] + w[i];
        const quint32 t2 = (ror32(a, 2) ^ ror32(a, 13) ^ ror32(a, 22)) + ((a & b) | (c & (a | b)));
        // The assignments run from hh back to a, so each variable is read before it is
        // overwritten. In particular e takes d + t1 before d receives c.
        hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
}

// SHA-256 with the processor's SHA instructions.
__attribute__((target("sha,sse4.1,ssse3"))) void sha256Accelerated(quint32 *h, const quint8 *data, qint64 blocks)
{
    // Reverses the bytes within each 32-bit word but leaves the words in order, with the first
    // word in the lowest lane. The SHA-1 code needs the words reversed as well.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + 4));
    // The round instruction wants the state as the pairs ABEF and CDGH, named from the highest
    // lane down, whereas h stores a to h in sequence. These two shuffles and the align and blend
    // after them rearrange it.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i state0 = _mm_alignr_epi8(cdab, efgh, 8); // ABEF
    __m128i state1 = _mm_blend_epi16(efgh, cdab, 0xF0); // CDGH
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i saved0 = state0;
        const __m128i saved1 = state1;
        __m128i msg[4];
        QM_UNROLL
        for (int g = 0; g < 16; ++g) {
            if (g < 4)
                msg[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * g)), byteSwap);
            __m128i m = _mm_add_epi32(
                msg[g % 4], _mm_loadu_si128(reinterpret_cast<const __m128i *>(SHA256RoundConstants + 4 * g)));
            // One call does two rounds with the low two words of m. Its result is the new ABEF and
            // the old ABEF serves as the new CDGH, so the two registers simply swap roles. The
            // second call, after the high words of m are moved down, swaps them back.
            state1 = _mm_sha256rnds2_epu32(state1, state0, m);
            // Words for groups 4 to 15 are prepared in two stages: sha256msg1 three groups ahead
            // and sha256msg2 one group ahead. The value carried in between holds the w[i - 7]
            // terms, which straddle two vectors and are therefore cut out with a shift of 4 bytes.
            if (g >= 3 && g <= 14) {
                const __m128i carried = _mm_alignr_epi8(msg[g % 4], msg[(g + 3) % 4], 4);
                msg[(g + 1) % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(msg[(g + 1) % 4], carried), msg[g % 4]);
            }
            m = _mm_shuffle_epi32(m, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, m);
            if (g >= 1 && g <= 12)
                msg[(g + 3) % 4] = _mm_sha256msg1_epu32(msg[(g + 3) % 4], msg[g % 4]);
        }
        state0 = _mm_add_epi32(state0, saved0);
        state1 = _mm_add_epi32(state1, saved1);
    }
    // Undoes the rearrangement made before the loop, so that h again holds a to h in sequence and
    // the portable code can continue from it.
    const __m128i feba = _mm_shuffle_epi32(state0, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(state1, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(h), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

} // namespace

void THash_SHA256::InitState()
{
    FDigest.fill(0);
    std::copy(SHA256InitialState, SHA256InitialState + 8, FDigest.begin());
}

void THash_SHA256::TransformBlock(const quint8 *Block)
{
    TransformBlocks(Block, 1);
}

// Both paths read and leave FDigest in the same layout, so successive calls for one message may
// take either of them.
void THash_SHA256::TransformBlocks(const quint8 *Data, qint64 BlockCount)
{
    if (useSHAInstructions()) {
        sha256Accelerated(FDigest.data(), Data, BlockCount);
        return;
    }
    for (qint64 i = 0; i < BlockCount; ++i)
        sha256Portable(FDigest.data(), Data + 64 * i);
}

// All eight chaining words are needed while hashing, although a SHA-224 digest consists of seven.
void THash_SHA224::InitState()
{
    FDigest.fill(0);
    std::copy(SHA224InitialState, SHA224InitialState + 8, FDigest.begin());
}

// ---------------------------------------------------------------- SHA-384, SHA-512

namespace {

// The sum functions of SHA-512. Without a three-operand rotate (the portable
// build), the nested form needs fewer register copies; with one (BMI2's
// rorx in the AVX2 code), three independent rotations finish sooner.
template<bool NestedRotations>
QM_INLINE quint64 sha512Sum0(quint64 a)
{
    // The nested rotations add up: 28, then 28 + 6 = 34, then 28 + 6 + 5 = 39, the same three
    // amounts as in the other branch.
    if constexpr (NestedRotations)
        return ror64(a ^ ror64(a ^ ror64(a, 5), 6), 28);
    else
        return ror64(a, 28) ^ ror64(a, 34) ^ ror64(a, 39);
}

template<bool NestedRotations>
QM_INLINE quint64 sha512Sum1(quint64 e)
{
    // Here the sums are 14, 14 + 4 = 18 and 14 + 4 + 23 = 41.
    if constexpr (NestedRotations)
        return ror64(e ^ ror64(e ^ ror64(e, 23), 4), 14);
    else
        return ror64(e, 14) ^ ror64(e, 18) ^ ror64(e, 41);
}

// The outer rotation applies to both terms, giving rotations by 1 and 1 + 7 = 8, joined with a
// plain shift by 7. sha512Sigma1 likewise yields 19 and 19 + 42 = 61.
QM_INLINE quint64 sha512Sigma0(quint64 w)
{
    return ror64(w ^ ror64(w, 7), 1) ^ (w >> 7);
}

QM_INLINE quint64 sha512Sigma1(quint64 w)
{
    return ror64(w ^ ror64(w, 42), 19) ^ (w >> 6);
}

// Round i over the working words v. The words are not moved from round to
// round: their names rotate over v by one place per round, and only d and
// h change. Called in fully unrolled loops, so every index is a constant.
template<bool NestedRotations>
QM_INLINE void sha512Round(quint64 (&v)[8], int i, quint64 constantPlusWord)
{
    // 80 is a multiple of 8, so n % 8 is -i modulo 8 without a negative operand, for i from 0 to
    // 79. Round 0 writes its new a into v[7], and round 1, with n = 79, looks for a exactly there.
    // After 80 rounds the names are back at their starting places.
    const int n = 80 - i;
    const quint64 a = v[n % 8], b = v[(n + 1) % 8], c = v[(n + 2) % 8];
    const quint64 e = v[(n + 4) % 8], f = v[(n + 5) % 8], g = v[(n + 6) % 8];
    quint64 &d = v[(n + 3) % 8];
    quint64 &h = v[(n + 7) % 8];
    // t1 must use the old h, and d and h are references into v, so both updates happen in place.
    // The last term is the majority of a, b and c: where a and b agree it gives b, elsewhere c.
    const quint64 t1 = h + sha512Sum1<NestedRotations>(e) + (g ^ (e & (f ^ g))) + constantPlusWord;
    d += t1;
    h = t1 + sha512Sum0<NestedRotations>(a) + (b ^ ((a ^ b) & (b ^ c)));
}

// The message schedule runs along with the rounds in a ring of 16 words.
void sha512Portable(quint64 *h, const quint8 *data, qint64 blocks)
{
    for (; blocks > 0; --blocks, data += 128) {
        quint64 w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = be64(data + 8 * i);
        quint64 v[8];
        std::copy(h, h + 8, v);
        QM_UNROLL
        for (int i = 0; i < 80; ++i) {
            // Before the update the slot still holds the word from 16 rounds earlier, so +=
            // supplies that term of the recurrence. Round 16 adds to w[0] values made from w[14],
            // w[9] and w[1].
            if (i >= 16)
                w[i % 16] += sha512Sigma1(w[(i - 2) % 16]) + w[(i - 7) % 16] + sha512Sigma0(w[(i - 15) % 16]);
            sha512Round<true>(v, i, SHA512RoundConstants[i] + w[i % 16]);
        }
        for (int i = 0; i < 8; ++i)
            h[i] += v[i];
    }
}

// SHA-512 over pairs of blocks with AVX2. The message schedules of both
// blocks are computed side by side in vector registers (the first block in
// the low, the second in the high 128 bits, two words each), interleaved
// with the first block's rounds; the second block's rounds only read them.
QM_BEGIN_AVX2

QM_INLINE __m256i rotateRight64x4(__m256i v, int n)
{
    // AVX2 has no 64-bit rotate, so it is put together from two shifts.
    return _mm256_or_si256(_mm256_srli_epi64(v, n), _mm256_slli_epi64(v, 64 - n));
}

// wk holds four words for each j: two of the first block, then the same two positions of the
// second. Both blocks get the same pair of round constants, hence the broadcast. The store needs
// wk to be aligned to 32 bytes.
QM_INLINE void storePlusConstants(quint64 *wk, int j, __m256i words)
{
    const __m256i k = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(SHA512RoundConstants + 2 * j)));
    _mm256_store_si256(reinterpret_cast<__m256i *>(wk + 4 * j), _mm256_add_epi64(words, k));
}

// Words 2j and 2j+1 of both blocks, from the ring x of the 16 before them.
QM_INLINE void sha512ScheduleStep(__m256i (&x)[8], int j, quint64 *wk)
{
    // The slot about to be overwritten holds words 2j - 16 and 2j - 15. The two align operations
    // cut out the pairs starting at 2j - 15 and 2j - 7, which straddle neighbouring vectors. They
    // work within each 128-bit half, so the two blocks never mix. The nearest words needed are 2j
    // - 2 and 2j - 1, already finished, so two new words can be made at once.
    const __m256i w16 = x[j % 8];
    const __m256i w15 = _mm256_alignr_epi8(x[(j + 1) % 8], w16, 8);
    const __m256i w7 = _mm256_alignr_epi8(x[(j + 5) % 8], x[(j + 4) % 8], 8);
    const __m256i w2 = x[(j + 7) % 8];
    const __m256i s0 = _mm256_xor_si256(_mm256_xor_si256(rotateRight64x4(w15, 1), rotateRight64x4(w15, 8)),
                                        _mm256_srli_epi64(w15, 7));
    const __m256i s1 = _mm256_xor_si256(_mm256_xor_si256(rotateRight64x4(w2, 19), rotateRight64x4(w2, 61)),
                                        _mm256_srli_epi64(w2, 6));
    x[j % 8] = _mm256_add_epi64(_mm256_add_epi64(w16, s0), _mm256_add_epi64(w7, s1));
    storePlusConstants(wk, j, x[j % 8]);
}

// Handles 256 bytes per pair. The schedules do not depend on the chaining value and can run in
// parallel, but the rounds cannot: the second block starts from the result of the first.
void sha512PairsAVX2(quint64 *h, const quint8 *data, qint64 pairs)
{
    const __m256i byteSwap = _mm256_broadcastsi128_si256(
        _mm_set_epi64x(0x08090a0b0c0d0e0fLL, 0x0001020304050607LL));
    for (; pairs > 0; --pairs, data += 256) {
        // Room for 80 words of each of the two blocks, with the round constants already added.
        alignas(32) quint64 wk[160];
        __m256i x[8];
        for (int j = 0; j < 8; ++j) {
            x[j] = _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(data + 128 + 16 * j),
                                                           reinterpret_cast<const __m128i *>(data + 16 * j)),
                                       byteSwap);
            storePlusConstants(wk, j, x[j]);
        }
        // The rounds read the words back from memory: taken straight from
        // the vector registers, each would cost a slow extraction.
        const quint64 *stored = wk;
        // The empty asm claims to modify the pointer, which stops the compiler from tracing the
        // loads below back to the vectors stored above.
        asm("" : "+r"(stored));
        quint64 v[8];
        std::copy(h, h + 8, v);
        QM_UNROLL
        for (int i = 0; i < 80; i += 2) {
            // The schedule runs 16 words ahead of the rounds: at i = 0 it makes words 16 and 17,
            // and at i = 62 the last two, 78 and 79.
            if (i < 64)
                sha512ScheduleStep(x, i / 2 + 8, wk);
            // Word i of the first block lies at 2 * i and word i + 1 right after it; the second
            // block's pair follows at 2 * i + 2. For i = 2 these are wk[4] and wk[5], then wk[6]
            // and wk[7].
            sha512Round<false>(v, i, stored[2 * i]);
            sha512Round<false>(v, i + 1, stored[2 * i + 1]);
        }
        // Ends the first block and starts the second in one go: the updated chaining value is also
        // the new set of working words.
        for (int i = 0; i < 8; ++i)
            v[i] = h[i] += v[i];
        QM_UNROLL
        for (int i = 0; i < 80; i += 2) {
            sha512Round<false>(v, i, stored[2 * i + 2]);
            sha512Round<false>(v, i + 1, stored[2 * i + 3]);
        }
        for (int i = 0; i < 8; ++i)
            h[i] += v[i];
    }
}

QM_END_AVX2

} // namespace

void THash_SHA384::InitState()
{
    std::copy(SHA384InitialState, SHA384InitialState + 8, FDigest.begin());
}

void THash_SHA512::InitState()
{
    std::copy(SHA512InitialState, SHA512InitialState + 8, FDigest.begin());
}

void THash_SHA384::TransformBlock(const quint8 *Block)
{
    TransformBlocks(Block, 1);
}

void THash_SHA384::TransformBlocks(const quint8 *Data, qint64 BlockCount)
{
    // Pairs go to the vector code and an odd block to the portable one. Five blocks make two
    // pairs, Data moves on by 512 bytes, and one block remains. With none left, the portable loop
    // does nothing.
    if (BlockCount >= 2 && useAVX2Instructions()) {
        const qint64 pairs = BlockCount / 2;
        sha512PairsAVX2(FDigest.data(), Data, pairs);
        Data += 256 * pairs;
        BlockCount -= 2 * pairs;
    }
    sha512Portable(FDigest.data(), Data, BlockCount);
}

// The length field is 16 bytes here, filled from FCount[3] down to FCount[0] so that the whole
// number is big-endian. The byte swap of the 64-bit words then turns FDigest into digest bytes,
// which rules out further blocks.
void THash_SHA384::FinishState()
{
    CheckBitCount(4);
    FinishLengthPadded(0x80, 16, [this](quint8 *trailer) {
        for (int i = 0; i < 4; ++i)
            qToBigEndian(FCount[3 - i], trailer + 4 * i);
    });
    for (quint64 &word : FDigest)
        word = qToBigEndian(word);
}

// ---------------------------------------------------------------- Tiger

void THash_Tiger::SetRounds(quint32 Value)
{
    // Out-of-range values move to the nearest limit: 0 gives 3 passes and 40 gives 32.
    FRounds = std::clamp<quint32>(Value, 3, 32);
}

void THash_Tiger::InitState()
{
    // Sends the stored pass count through the limits again, so TransformBlock can rely on at least
    // 3 passes. A padding byte of 0 is replaced by 1, while any other value set beforehand is
    // kept.
    SetRounds(FRounds);
    if (FPaddingByte == 0)
        FPaddingByte = 0x01;
    FState = {};
    FState[0] = 0x0123456789ABCDEFULL;
    FState[1] = 0xFEDCBA9876543210ULL;
    FState[2] = 0xF096A5B4C3B2E187ULL;
}

namespace {

// The even bytes of c index the four tables in forward order and change a; the odd bytes index
// them in reverse order and change b. The table pointers are 256 entries apart in one array.
// Subtraction, addition and multiplication wrap modulo 2^64.
inline void tigerRound(quint64 &a, quint64 &b, quint64 &c, quint64 x, quint64 multiplier)
{
    const quint64 *t1 = TigerSBoxes, *t2 = TigerSBoxes + 256, *t3 = TigerSBoxes + 512, *t4 = TigerSBoxes + 768;
    c ^= x;
    a -= t1[c & 0xFF] ^ t2[(c >> 16) & 0xFF] ^ t3[(c >> 32) & 0xFF] ^ t4[(c >> 48) & 0xFF];
    b += t4[(c >> 8) & 0xFF] ^ t3[(c >> 24) & 0xFF] ^ t2[(c >> 40) & 0xFF] ^ t1[(c >> 56) & 0xFF];
    b *= multiplier;
}

// The three words rotate their roles from round to round, which the changing argument order
// expresses without moving data. One pass consumes all eight message words.
inline void tigerPass(quint64 &a, quint64 &b, quint64 &c, const quint64 *x, quint64 multiplier)
{
    tigerRound(a, b, c, x[0], multiplier);
    tigerRound(b, c, a, x[1], multiplier);
    tigerRound(c, a, b, x[2], multiplier);
    tigerRound(a, b, c, x[3], multiplier);
    tigerRound(b, c, a, x[4], multiplier);
    tigerRound(c, a, b, x[5], multiplier);
    tigerRound(a, b, c, x[6], multiplier);
    tigerRound(b, c, a, x[7], multiplier);
}

// Changes the message words in place between passes. The order of the lines matters, since most of
// them read words that earlier lines have just changed.
void tigerKeySchedule(quint64 *x)
{
    x[0] -= x[7] ^ 0xA5A5A5A5A5A5A5A5ULL;
    x[1] ^= x[0];
    x[2] += x[1];
    x[3] -= x[2] ^ ((~x[1]) << 19);
    x[4] ^= x[3];
    x[5] += x[4];
    x[6] -= x[5] ^ ((~x[4]) >> 23);
    x[7] ^= x[6];
    x[0] += x[7];
    x[1] -= x[0] ^ ((~x[7]) << 19);
    x[2] ^= x[1];
    x[3] += x[2];
    x[4] -= x[3] ^ ((~x[2]) >> 23);
    x[5] ^= x[4];
    x[6] += x[5];
    x[7] -= x[6] ^ 0x0123456789ABCDEFULL;
}

} // namespace

void THash_Tiger::TransformBlock(const quint8 *Block)
{
    quint64 x[8];
    for (int i = 0; i < 8; ++i)
        x[i] = le64(Block + 8 * i);
    quint64 a = FState[0], b = FState[1], c = FState[2];
    // The first three passes use the multipliers 5, 7 and 9 and have the role change between
    // passes written into their arguments. The schedule has to run between passes, not before the
    // first one.
    tigerPass(a, b, c, x, 5);
    tigerKeySchedule(x);
    tigerPass(c, a, b, x, 7);
    tigerKeySchedule(x);
    tigerPass(b, c, a, x, 9);
    // Passes beyond the third repeat the multiplier 9. In a loop the argument names stay fixed, so
    // the words themselves are moved instead: a takes c, c takes b, and b takes the old a. With
    // FRounds at 3 the loop is skipped.
    for (quint32 pass = 3; pass < FRounds; ++pass) {
        tigerKeySchedule(x);
        tigerPass(a, b, c, x, 9);
        const quint64 oldA = a;
        a = c;
        c = b;
        b = oldA;
    }
    // The old state is combined by XOR, subtraction and addition, one operation per word. The
    // direction of the subtraction matters: the old value is taken from the new one.
    FState[0] ^= a;
    FState[1] = b - FState[1];
    FState[2] += c;
}

// ---------------------------------------------------------------- HAVAL

namespace {

// One row for each pass after the first, each listing the 32 message words in a different order.
// The first pass reads them in sequence and needs no row, so pass p uses row p - 1.
const int HavalWordOrder[4][32] = {
    {5, 14, 26, 18, 11, 28, 7, 16, 0, 23, 20, 22, 1, 10, 4, 8, 30, 3, 21, 9, 17, 24, 29, 6, 19, 12, 15, 13, 2, 25, 31, 27},
    {19, 9, 4, 20, 28, 17, 8, 22, 29, 14, 25, 12, 24, 30, 16, 26, 31, 15, 7, 3, 1, 0, 18, 27, 13, 6, 21, 10, 23, 11, 5, 2},
    {24, 4, 0, 14, 2, 7, 28, 23, 26, 6, 30, 20, 18, 25, 19, 3, 22, 11, 31, 21, 8, 27, 12, 9, 1, 29, 5, 15, 17, 10, 16, 13},
    {27, 3, 21, 26, 17, 11, 20, 29, 19, 0, 12, 7, 13, 8, 31, 10, 5, 9, 14, 30, 18, 6, 28, 24, 2, 23, 16, 22, 4, 1, 25, 15}};

// The parameters of these functions run from x6 down to x0, and the calls in havalPhi list their
// arguments in the same direction.
inline quint32 havalF1(quint32 x6, quint32 x5, quint32 x4, quint32 x3, quint32 x2, quint32 x1, quint32 x0)
{
    return (x1 & (x0 ^ x4)) ^ (x2 & x5) ^ (x3 & x6) ^ x0;
}
inline quint32 havalF2(quint32 x6, quint32 x5, quint32 x4, quint32 x3, quint32 x2, quint32 x1, quint32 x0)
{
    return (x2 & ((x1 & ~x3) ^ (x4 & x5) ^ x6 ^ x0)) ^ (x4 & (x1 ^ x5)) ^ (x3 & x5) ^ x0;
}
inline quint32 havalF3(quint32 x6, quint32 x5, quint32 x4, quint32 x3, quint32 x2, quint32 x1, quint32 x0)
{
    return (x3 & ((x1 & x2) ^ x6 ^ x0)) ^ (x1 & x4) ^ (x2 & x5) ^ x0;
}
inline quint32 havalF4(quint32 x6, quint32 x5, quint32 x4, quint32 x3, quint32 x2, quint32 x1, quint32 x0)
{
    return (x4 & ((x5 & ~x2) ^ (x3 & ~x6) ^ x1 ^ x6 ^ x0)) ^ (x3 & ((x1 & x2) ^ x5 ^ x6)) ^ (x2 & x6) ^ x0;
}
inline quint32 havalF5(quint32 x6, quint32 x5, quint32 x4, quint32 x3, quint32 x2, quint32 x1, quint32 x0)
{
    return (x0 & ((x1 & x2 & x3) ^ ~x5)) ^ (x1 & x4) ^ (x2 & x5) ^ (x3 & x6);
}

// The Boolean function of pass p (0-based) with the input permutation that
// the pass count prescribes; t holds x0..x6.
template<int Passes>
inline quint32 havalPhi(int p, const quint32 *t)
{
    // The permutation happens purely through the argument order. With three passes, pass 0 hands
    // x1 to havalF1 as its x6 and x4 as its x0. Since Passes is a template argument, only the
    // matching switch is compiled.
    const quint32 x0 = t[0], x1 = t[1], x2 = t[2], x3 = t[3], x4 = t[4], x5 = t[5], x6 = t[6];
    if constexpr (Passes == 3) {
        switch (p) {
        case 0: return havalF1(x1, x0, x3, x5, x6, x2, x4);
        case 1: return havalF2(x4, x2, x1, x0, x5, x3, x6);
        default: return havalF3(x6, x1, x2, x3, x4, x5, x0);
        }
    } else if constexpr (Passes == 4) {
        switch (p) {
        case 0: return havalF1(x2, x6, x1, x4, x5, x3, x0);
        case 1: return havalF2(x3, x5, x2, x0, x1, x6, x4);
        case 2: return havalF3(x1, x4, x3, x6, x0, x2, x5);
        default: return havalF4(x6, x4, x0, x5, x2, x1, x3);
        }
    } else {
        switch (p) {
        case 0: return havalF1(x3, x4, x1, x0, x5, x2, x6);
        case 1: return havalF2(x6, x2, x1, x0, x3, x4, x5);
        case 2: return havalF3(x2, x6, x0, x4, x3, x1, x5);
        case 3: return havalF4(x1, x5, x3, x2, x0, x4, x6);
        default: return havalF5(x2, x5, x0, x6, x4, x3, x1);
        }
    }
}

template<int Passes>
void havalTransform(quint32 *h, const quint8 *block)
{
    quint32 w[32];
    loadLittleEndian32(block, w, 32);
    // t[j] is x_j of the current step; each step writes x7 and the roles shift.
    quint32 s[8];
    std::copy(h, h + 8, s);
    for (int p = 0; p < Passes; ++p) {
        QM_UNROLL
        for (int i = 0; i < 32; ++i) {
            // The word to be replaced moves down by one each step: s[7] at i = 0, then s[6]. At i
            // = 1, t[0] is s[7], the value just written, and t[1] is s[0]. As 32 is a multiple of
            // 8, each pass starts again at s[7].
            const int top = (7 - i) & 7; // index of x7 in s
            quint32 t[7];
            for (int j = 0; j < 7; ++j)
                t[j] = s[(top + 1 + j) & 7];
            const quint32 temp = havalPhi<Passes>(p, t);
            const quint32 word = p == 0 ? w[i] : w[HavalWordOrder[p - 1][i]];
            // The first 8 words of the table are the start value, so the constants begin at index
            // 8: pass 1 uses 8 to 39, and pass 4 ends at 8 + 96 + 31 = 135. The first pass adds
            // none.
            const quint32 constant = p == 0 ? 0 : PiFractionWords[8 + 32 * (p - 1) + i];
            s[top] = ror32(temp, 7) + ror32(s[top], 11) + word + constant;
        }
    }
    for (int i = 0; i < 8; ++i)
        h[i] += s[i];
}

} // namespace

// Longer digests demand more passes: 16 and 20 bytes need at least 3, 24 and 28 at least 4, and 32
// needs 5.
quint32 THashBaseHaval::GetMinRounds() const
{
    const int size = DigestSize();
    return size <= 20 ? 3 : size <= 28 ? 4 : 5;
}

void THashBaseHaval::SetRounds(quint32 Value)
{
    // An invalid count falls back to the minimum and is not moved to the nearest limit, so a value
    // that is too large also ends up at the minimum.
    FRounds = (Value < GetMinRounds() || Value > GetMaxRounds()) ? GetMinRounds() : Value;
}

void THashBaseHaval::InitState()
{
    SetRounds(FRounds);
    std::copy(PiFractionWords, PiFractionWords + 8, FDigest.begin());
}

void THashBaseHaval::TransformBlock(const quint8 *Block)
{
    // Turns the run-time pass count into a template argument, so that the selection in havalPhi is
    // settled at compile time.
    switch (FRounds) {
    case 3: havalTransform<3>(FDigest.data(), Block); break;
    case 4: havalTransform<4>(FDigest.data(), Block); break;
    default: havalTransform<5>(FDigest.data(), Block); break;
    }
}

void THashBaseHaval::FinishState()
{
    CheckBitCount(2);
    FinishLengthPadded(0x01, 10, [this](quint8 *trailer) {
        // Records the digest size in bits, the pass count and a trailing 1 in 16 bits, so the same
        // message gives unrelated digests for different settings. For 32 bytes and 5 passes this
        // is 0x4000 | 0x28 | 1 = 0x4029, stored as 29 40 ahead of the 64-bit length.
        const quint16 field = quint16((DigestSize() * 8) << 6 | (FRounds & 7) << 3 | 1);
        qToLittleEndian(field, trailer);
        qToLittleEndian(FCount[0], trailer + 2);
        qToLittleEndian(FCount[1], trailer + 6);
    });
    FoldOutput();
}

// Output tailoring of the HAVAL paper for the shorter digests.
void THashBaseHaval::FoldOutput()
{
    // Every case adds bits of the surplus words to the words that are kept. The surplus words are
    // only read and the kept ones only written, so the statements do not disturb each other.
    quint32 *t = FDigest.data();
    switch (DigestSize()) {
    case 16: {
        // Each of the four kept words receives one byte from each of t[4] to t[7], a different
        // byte position each time.
        t[0] += ror32((t[7] & 0x000000FF) | (t[6] & 0xFF000000) | (t[5] & 0x00FF0000) | (t[4] & 0x0000FF00), 8);
        t[1] += ror32((t[7] & 0x0000FF00) | (t[6] & 0x000000FF) | (t[5] & 0xFF000000) | (t[4] & 0x00FF0000), 16);
        t[2] += ror32((t[7] & 0x00FF0000) | (t[6] & 0x0000FF00) | (t[5] & 0x000000FF) | (t[4] & 0xFF000000), 24);
        t[3] += (t[7] & 0xFF000000) | (t[6] & 0x00FF0000) | (t[5] & 0x0000FF00) | (t[4] & 0x000000FF);
        break;
    }
    case 20: {
        // The three surplus words are cut into fields of 6, 6, 7, 6 and 7 bits. For t[0] the
        // rotation by 19 places the field of t[5] at bits 0 to 5, that of t[6] at 6 to 12 and that
        // of t[7] at 13 to 18, so they do not overlap.
        t[0] += ror32((t[7] & 0x3F) | (t[6] & (0x7Fu << 25)) | (t[5] & (0x3Fu << 19)), 19);
        t[1] += ror32((t[7] & (0x3Fu << 6)) | (t[6] & 0x3F) | (t[5] & (0x7Fu << 25)), 25);
        t[2] += (t[7] & (0x7Fu << 12)) | (t[6] & (0x3Fu << 6)) | (t[5] & 0x3F);
        t[3] += ((t[7] & (0x3Fu << 19)) | (t[6] & (0x7Fu << 12)) | (t[5] & (0x3Fu << 6))) >> 6;
        t[4] += ((t[7] & (0x7Fu << 25)) | (t[6] & (0x3Fu << 19)) | (t[5] & (0x7Fu << 12))) >> 12;
        break;
    }
    case 24: {
        // Two surplus words are spread over six, in fields of 5, 5, 6, 5, 5 and 6 bits. The
        // rotation by 26 brings the top field of t[6] down to bit 0 and moves the low field of
        // t[7] up to bit 6.
        t[0] += ror32((t[7] & 0x1F) | (t[6] & (0x3Fu << 26)), 26);
        t[1] += (t[7] & (0x1Fu << 5)) | (t[6] & 0x1F);
        t[2] += ((t[7] & (0x3Fu << 10)) | (t[6] & (0x1Fu << 5))) >> 5;
        t[3] += ((t[7] & (0x1Fu << 16)) | (t[6] & (0x3Fu << 10))) >> 10;
        t[4] += ((t[7] & (0x1Fu << 21)) | (t[6] & (0x1Fu << 16))) >> 16;
        t[5] += ((t[7] & (0x3Fu << 26)) | (t[6] & (0x1Fu << 21))) >> 21;
        break;
    }
    case 28: {
        // Only t[7] is left over; its 32 bits are shared out as 5 + 5 + 4 + 5 + 4 + 5 + 4.
        t[0] += (t[7] >> 27) & 0x1F;
        t[1] += (t[7] >> 22) & 0x1F;
        t[2] += (t[7] >> 18) & 0x0F;
        t[3] += (t[7] >> 13) & 0x1F;
        t[4] += (t[7] >> 9) & 0x0F;
        t[5] += (t[7] >> 4) & 0x1F;
        t[6] += t[7] & 0x0F;
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- SHA-3, Keccak, SHAKE

namespace {

const quint64 KeccakRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808AULL, 0x8000000080008000ULL,
    0x000000000000808BULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008AULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000AULL,
    0x000000008000808BULL, 0x800000000000008BULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800AULL, 0x800000008000000AULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};
// Lanes visited by the combined rho and pi steps, and their rotations.
constexpr int KeccakPiLane[24] = {10, 7, 11, 17, 18, 3, 5, 16, 8, 21, 24, 4, 15, 23, 19, 13, 12, 2, 20, 14, 22, 9, 6, 1};
// Entry t is the rotation applied to the lane that moves to KeccakPiLane[t], so the two tables
// must stay in step.
constexpr int KeccakRho[24] = {1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 2, 14, 27, 41, 56, 8, 25, 43, 62, 18, 39, 61, 20, 44};

// For every lane after rho and pi: the lane it comes from and that lane's rotation.
struct KeccakLaneSources {
    int source[25];
    int rotation[25];
};

// Follows the cycle through the lanes: lane 10 comes from lane 1 rotated by 1, lane 7 from lane 10
// rotated by 3, and finally lane 1 from lane 6 rotated by 44. Lane 0 is not on the cycle; its
// zero-initialised entries correctly say that it stays in place unrotated.
constexpr KeccakLaneSources makeKeccakLaneSources()
{
    KeccakLaneSources sources{};
    int from = 1;
    for (int t = 0; t < 24; ++t) {
        sources.source[KeccakPiLane[t]] = from;
        sources.rotation[KeccakPiLane[t]] = KeccakRho[t];
        from = KeccakPiLane[t];
    }
    return sources;
}

constexpr KeccakLaneSources KeccakSources = makeKeccakLaneSources();

// The permutation keeps these lanes complemented (lane = x + 5y), a set
// found by trying every set of lanes: with it, chi needs six NOTs per round
// instead of twenty-five, as most of its "~b & c" terms become a plain AND
// or OR of the values at hand.
constexpr quint32 KeccakComplementedLanes = 1u << 1 | 1u << 7 | 1u << 8 | 1u << 14 | 1u << 17 | 1u << 22;

constexpr bool keccakStoredComplemented(int lane)
{
    return (KeccakComplementedLanes >> lane) & 1;
}

// An XOR of five lanes comes out complemented when an odd number of them are. Column 2 contains
// the complemented lanes 7, 17 and 22, so its parity is inverted; column 0 has none.
constexpr bool keccakColumnComplemented(int x)
{
    bool odd = false;
    for (int y = 0; y < 5; ++y)
        odd ^= keccakStoredComplemented(x + 5 * y);
    return odd;
}

// Whether a lane after theta, rho and pi holds its complement: theta passes
// on the complements of the two neighbouring columns.
constexpr bool keccakChiInputComplemented(int lane)
{
    // Lane 0 comes from itself and is stored plain. Its neighbouring columns 4 and 1 are both
    // inverted and cancel out, so it reaches chi uncomplemented.
    const int from = KeccakSources.source[lane];
    const int x = from % 5;
    return keccakStoredComplemented(from) ^ keccakColumnComplemented((x + 4) % 5)
           ^ keccakColumnComplemented((x + 1) % 5);
}

template<bool Flip>
QM_INLINE quint64 complementIf(quint64 value)
{
    if constexpr (Flip)
        return ~value;
    else
        return value;
}

// Chi for one lane, b0 ^ (~b1 & b2), from the values s0, s1, s2 that hold
// b0, b1, b2 or their complements (c0, c1, c2 say which). The result is
// complemented if the lane is stored so.
template<int Lane>
QM_INLINE quint64 keccakChi(quint64 s0, quint64 s1, quint64 s2)
{
    // These values are all settled at compile time. For lane 0, c0 is false, c1 is true (from lane
    // 6) and c2 is false (from lane 12), so the first branch applies and the result is s0 ^ (s1 &
    // s2) without any NOT.
    constexpr int row = Lane - Lane % 5;
    constexpr bool c0 = keccakChiInputComplemented(Lane);
    constexpr bool c1 = keccakChiInputComplemented(row + (Lane + 1) % 5);
    constexpr bool c2 = keccakChiInputComplemented(row + (Lane + 2) % 5);
    // s0 ^ (~b1 & b2) is the lane as stored, or its complement if flipped.
    constexpr bool flipped = c0 != keccakStoredComplemented(Lane);
    if constexpr (c1 && !c2) // ~b1 & b2 = s1 & s2
        return complementIf<flipped>(s0 ^ (s1 & s2));
    else if constexpr (!c1 && c2) // ~b1 & b2 = ~(s1 | s2)
        return complementIf<!flipped>(s0 ^ (s1 | s2));
    else if constexpr (!c1) // ~b1 & b2 = ~s1 & s2 = ~(s1 | ~s2)
        return flipped ? s0 ^ (s1 | ~s2) : s0 ^ (~s1 & s2);
    else // ~b1 & b2 = s1 & ~s2 = ~(~s1 | s2)
        return flipped ? s0 ^ (~s1 | s2) : s0 ^ (s1 & ~s2);
}

// Rho, pi and chi for the output row y.
template<int Y>
QM_INLINE void keccakRow(const quint64 (&a)[25], const quint64 (&d)[5], quint64 (&out)[25])
{
    // Gathers the five inputs of one output row, applying theta's column correction d and the
    // rotation on the way. The row must be complete before chi, because each output lane needs
    // three of them.
    quint64 b[5];
    QM_UNROLL
    for (int x = 0; x < 5; ++x) {
        const int from = KeccakSources.source[x + 5 * Y];
        b[x] = std::rotl(a[from] ^ d[from % 5], KeccakSources.rotation[x + 5 * Y]);
    }
    out[5 * Y] = keccakChi<5 * Y>(b[0], b[1], b[2]);
    out[5 * Y + 1] = keccakChi<5 * Y + 1>(b[1], b[2], b[3]);
    out[5 * Y + 2] = keccakChi<5 * Y + 2>(b[2], b[3], b[4]);
    out[5 * Y + 3] = keccakChi<5 * Y + 3>(b[3], b[4], b[0]);
    out[5 * Y + 4] = keccakChi<5 * Y + 4>(b[4], b[0], b[1]);
}

// a and out must be different arrays, as each output row reads lanes scattered over the whole of
// a. c holds the column parities and d the correction for each column.
QM_INLINE void keccakRound(const quint64 (&a)[25], quint64 (&out)[25], quint64 roundConstant)
{
    quint64 c[5];
    QM_UNROLL
    for (int x = 0; x < 5; ++x)
        c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
    quint64 d[5];
    QM_UNROLL
    for (int x = 0; x < 5; ++x)
        d[x] = c[(x + 4) % 5] ^ std::rotl(c[(x + 1) % 5], 1);
    keccakRow<0>(a, d, out);
    keccakRow<1>(a, d, out);
    keccakRow<2>(a, d, out);
    keccakRow<3>(a, d, out);
    keccakRow<4>(a, d, out);
    out[0] ^= roundConstant;
}

// Keccak-f[1600] on lanes held as KeccakComplementedLanes says; the rounds
// alternate between two sets of locals so that no lane is copied.
QM_INLINE void keccakPermute(quint64 (&a)[25])
{
    // Two rounds per turn, and 24 is even, so the result ends up in a again.
    quint64 e[25];
    for (int round = 0; round < 24; round += 2) {
        keccakRound(a, e, KeccakRoundConstants[round]);
        keccakRound(e, a, KeccakRoundConstants[round + 1]);
    }
}

// Brings a state from its ordinary form into the partly complemented one. A second NOT restores
// the value, so keccakStoreLanes applies the same rule on the way out; FState is therefore always
// kept in ordinary form.
QM_INLINE void keccakLoadLanes(const quint64 *state, quint64 (&a)[25])
{
    QM_UNROLL
    for (int i = 0; i < 25; ++i)
        a[i] = keccakStoredComplemented(i) ? ~state[i] : state[i];
}

QM_INLINE void keccakStoreLanes(const quint64 (&a)[25], quint64 *state)
{
    QM_UNROLL
    for (int i = 0; i < 25; ++i)
        state[i] = keccakStoredComplemented(i) ? ~a[i] : a[i];
}

void keccakF1600(quint64 *state)
{
    quint64 a[25];
    keccakLoadLanes(state, a);
    keccakPermute(a);
    keccakStoreLanes(a, state);
}

// XORs each block of RateBytes into the state and permutes, with the state
// kept in locals from the first block to the last.
void keccakAbsorbBlocks(quint64 *state, const quint8 *data, qint64 blocks, int rateBytes)
{
    quint64 a[25];
    keccakLoadLanes(state, a);
    for (; blocks > 0; --blocks, data += rateBytes) {
        // Message words can be XORed into complemented lanes without adjustment, since ~s ^ m
        // equals ~(s ^ m). rateBytes must be a multiple of 8; a rate of 136 bytes fills 17 lanes
        // and leaves the other 8 untouched.
        for (int i = 0; i < rateBytes / 8; ++i)
            a[i] ^= le64(data + 8 * i);
        keccakPermute(a);
    }
    keccakStoreLanes(a, state);
}

} // namespace

THash_SHA3Base::THash_SHA3Base()
    : FDigest(64, '\0')
{
}

// The rate has to consist of whole 64-bit lanes and leave some capacity. A rate of 0 would also
// keep Absorb from ever advancing, so it is refused here. The exception leaves before any field is
// reset.
void THash_SHA3Base::InitState()
{
    const int rate = BlockSize() * 8;
    const int capacity = 1600 - rate;
    if (rate <= 0 || rate >= 1600 || rate % 64 != 0)
        throw EDECHashException(QStringLiteral("Invalid %1 algorithm initialization parameters specified: %2")
                                    .arg(QStringLiteral("SHA3"),
                                         QStringLiteral("rate: %1 capacity: %2").arg(rate).arg(capacity)));
    FIsKeccack = false;
    FDigest.fill('\0');
    FState.fill(0);
    FQueue.fill(0);
    FQueueBytes = 0;
    FSqueezeOffset = 0;
    FSqueezeActive = false;
}

void THash_SHA3Base::TransformBlock(const quint8 *Block)
{
    keccakAbsorbBlocks(FState.data(), Block, 1, BlockSize());
}

void THash_SHA3Base::RaiseAbsorbError() const
{
    throw EDECHashException(
        QStringLiteral("Absorb: number of bits mod 8 <> 0 or squeezing active. Bits: %1, Squeezing: %2")
            .arg(FQueueBytes * 8)
            .arg(FSqueezeActive ? QStringLiteral("True") : QStringLiteral("False")));
}

// Empty input returns before the state is checked, so it is accepted even without Init or after
// the digest has been produced. Real data is refused once squeezing has begun, until InitState
// clears FSqueezeActive.
void THash_SHA3Base::Calc(const void *Data, int DataSize)
{
    if (DataSize <= 0)
        return;
    if (!FBuffer)
        RaiseNotInitialized();
    if (FSqueezeActive)
        RaiseAbsorbError();
    Absorb(static_cast<const quint8 *>(Data), DataSize);
}

// Whole blocks bypass the queue as long as it is empty. With a rate of 136 and 100 bytes queued,
// 200 new bytes first fill the queue with 36, then one block goes in directly, and 28 are queued.
// On return the queue is never full, which FinishState relies on.
void THash_SHA3Base::Absorb(const quint8 *Data, qint64 Size)
{
    const int rateBytes = BlockSize();
    while (Size > 0) {
        if (FQueueBytes == 0 && Size >= rateBytes) {
            const qint64 blocks = Size / rateBytes;
            keccakAbsorbBlocks(FState.data(), Data, blocks, rateBytes);
            Data += blocks * rateBytes;
            Size -= blocks * rateBytes;
            continue;
        }
        const int take = int(qMin<qint64>(rateBytes - FQueueBytes, Size));
        std::memcpy(FQueue.data() + FQueueBytes, Data, size_t(take));
        FQueueBytes += take;
        Data += take;
        Size -= take;
        if (FQueueBytes == rateBytes)
            AbsorbQueue();
    }
}

void THash_SHA3Base::AbsorbQueue()
{
    TransformBlock(FQueue.data());
    // The bytes behind FQueueBytes must be zero, because FinishState writes only the padding bits
    // and lets the rest of the block stand.
    FQueue.fill(0);
    FQueueBytes = 0;
}

void THash_SHA3Base::FinishState()
{
    // A second call leaves the digest as it is; padding again would absorb another block into a
    // finished state.
    if (FSqueezeActive)
        return;
    const int rateBytes = BlockSize();
    // The message's own last bits, then the domain suffix, least significant first.
    int count = FFinalByteLength;
    // Keeps only the valid low bits of the last partial byte; the suffix goes in directly above
    // them. With no such bits and a two-bit suffix of value 2, bits is 2 and count is 2, so the
    // padding byte below becomes 2 | 4 = 6.
    quint32 bits = FPaddingByte & ((1u << count) - 1);
    bits |= quint32(SuffixBits()) << count;
    count += SuffixBitCount();
    // Message bits and suffix may exceed a byte: 7 bits plus a suffix of 4 make 11, so one byte is
    // absorbed and 3 bits remain. Absorb may complete a block here, so FQueueBytes must not be
    // used for the padding before this point.
    if (count >= 8) {
        const quint8 whole = quint8(bits);
        Absorb(&whole, 1);
        bits >>= 8;
        count -= 8;
    }
    // pad10*1
    FQueue[FQueueBytes] = quint8(bits | (1u << count));
    // The padding needs two separate 1 bits. If the first has landed on the very last bit of the
    // block, the closing one needs a further block, which is all zero apart from it.
    if (FQueueBytes == rateBytes - 1 && count == 7)
        AbsorbQueue();
    // OR and not assignment, since this may be the same byte that holds the first padding bit:
    // 0x06 then becomes 0x86.
    FQueue[rateBytes - 1] |= 0x80;
    AbsorbQueue();
    FSqueezeActive = true;
    FSqueezeOffset = 0;

    const int outputBytes = OutputBits() / 8;
    // The array only ever grows here, so it may stay longer than the output requested.
    if (FDigest.size() < outputBytes)
        FDigest.resize(outputBytes);
    Squeeze(reinterpret_cast<quint8 *>(FDigest.data()), outputBytes);
}

// Continues where the previous call stopped. The state is permuted only when more output is wanted
// and the rate is used up: at a rate of 168, 200 bytes take 168, one permutation, and 32 more.
void THash_SHA3Base::Squeeze(quint8 *Output, qint64 Size)
{
    const int rateBytes = BlockSize();
    while (Size > 0) {
        if (FSqueezeOffset == rateBytes) {
            keccakF1600(FState.data());
            FSqueezeOffset = 0;
        }
        const int take = int(qMin<qint64>(rateBytes - FSqueezeOffset, Size));
        for (int i = 0; i < take; ++i) {
            const int position = FSqueezeOffset + i;
            // Lanes are read in little-endian byte order on any machine: position 10 is lane 1
            // shifted right by 16.
            Output[i] = quint8(FState[position / 8] >> (8 * (position % 8)));
        }
        FSqueezeOffset += take;
        Output += take;
        Size -= take;
    }
}

THash_SHA3Base::~THash_SHA3Base()
{
    WipeBuffer(FDigest.data(), FDigest.size());
}

// FDigest may be longer than the chosen output, so only the requested part is returned.
QByteArray THash_ShakeBase::DigestAsBytes() const
{
    return FDigest.left(FOutputBytes);
}

// Value counts bytes. Both range checks throw before anything is changed, so a refused size leaves
// the previous one in force.
void THash_ShakeBase::SetHashSize(quint16 Value)
{
    auto invalid = [this](const QString &reason) {
        return EDECHashException(QStringLiteral("Invalid %1 algorithm initialization parameters specified: %2")
                                     .arg(GetShortClassName(), reason));
    };
    if (Value == 0)
        throw invalid(QStringLiteral("HashSize must not be 0"));
    if (Value > 8191)
        throw invalid(QStringLiteral("HashSize must not exceed 8191"));
    FOutputBytes = Value;
    FDigest = QByteArray(Value, '\0');
}

// ---------------------------------------------------------------- Whirlpool

struct TWhirlpoolTables {
    // C[t][x] is the contribution of a byte x in column t to a whole row, so a row of the round
    // function takes just eight lookups and XORs.
    quint64 C[8][256];
    quint64 RC[10];
};

namespace {

// Multiplies by shifting and adding without carries. The polynomial includes the bit for x^8, so
// the XOR also clears the overflow: 0x80 times 2 under 0x11D goes to 0x100 and is reduced to 0x1D.
// A zero factor gives 0.
quint8 gfMultiply(quint8 a, quint8 b, quint32 polynomial)
{
    quint32 product = 0;
    quint32 x = a;
    for (; b; b >>= 1) {
        if (b & 1)
            product ^= x;
        x <<= 1;
        if (x & 0x100)
            x ^= polynomial;
    }
    return quint8(product);
}

// The S-box of the later Whirlpool generations, built from its mini-boxes.
std::array<quint8, 256> revisedWhirlpoolSBox()
{
    static const quint8 e[16] = {0x1, 0xB, 0x9, 0xC, 0xD, 0x6, 0xF, 0x3, 0xE, 0x8, 0x7, 0x4, 0xA, 0x2, 0x5, 0x0};
    static const quint8 r[16] = {0x7, 0xC, 0xB, 0xD, 0xE, 0x4, 0x9, 0xF, 0x6, 0x3, 0x8, 0xA, 0x2, 0x5, 0x1, 0x0};
    // Inverts the first mini-box, which holds each value from 0 to 15 once. For x = 0, left is 1
    // and right is 15, r[14] gives 1, and the result is e[0] << 4 | eInverse[14] = 0x18.
    quint8 eInverse[16];
    for (int i = 0; i < 16; ++i)
        eInverse[e[i]] = quint8(i);
    std::array<quint8, 256> sbox;
    for (int x = 0; x < 256; ++x) {
        const quint8 left = e[x >> 4];
        const quint8 right = eInverse[x & 15];
        const quint8 mixed = r[left ^ right];
        sbox[x] = quint8(e[left ^ mixed] << 4 | eInverse[right ^ mixed]);
    }
    return sbox;
}

// Circulant tables of the S-box times the first row of the diffusion
// matrix, and the round constants taken from the S-box.
TWhirlpoolTables buildWhirlpoolTables(const quint8 *sbox, const quint8 (&row)[8])
{
    TWhirlpoolTables tables;
    for (int x = 0; x < 256; ++x) {
        quint64 word = 0;
        for (int k = 0; k < 8; ++k)
            word = (word << 8) | gfMultiply(sbox[x], row[k], 0x11D);
        // The matrix is circulant, so the table for byte t is the first one rotated right by t
        // bytes.
        for (int t = 0; t < 8; ++t)
            tables.C[t][x] = ror64(word, 8 * t);
    }
    // Each constant packs eight successive S-box entries, the first into the top byte. Ten rounds
    // use entries 0 to 79.
    for (int r = 0; r < 10; ++r) {
        quint64 word = 0;
        for (int k = 0; k < 8; ++k)
            word = (word << 8) | sbox[8 * r + k];
        tables.RC[r] = word;
    }
    return tables;
}

const quint8 WhirlpoolFirstMatrix[8] = {1, 1, 3, 1, 5, 8, 9, 5};
const quint8 WhirlpoolFinalMatrix[8] = {1, 1, 4, 1, 8, 5, 2, 9};

// Byte t of the result's input comes from row i - t, written as (i + 8 - t) & 7 to avoid negative
// indices. The lookups thus cover substitution, column shift and matrix multiplication in one
// step.
inline quint64 whirlpoolRow(const TWhirlpoolTables &t, const quint64 *k, int i)
{
    return t.C[0][k[i] >> 56] ^ t.C[1][(k[(i + 7) & 7] >> 48) & 0xFF] ^ t.C[2][(k[(i + 6) & 7] >> 40) & 0xFF]
           ^ t.C[3][(k[(i + 5) & 7] >> 32) & 0xFF] ^ t.C[4][(k[(i + 4) & 7] >> 24) & 0xFF]
           ^ t.C[5][(k[(i + 3) & 7] >> 16) & 0xFF] ^ t.C[6][(k[(i + 2) & 7] >> 8) & 0xFF]
           ^ t.C[7][k[(i + 1) & 7] & 0xFF];
}

} // namespace

// The three generations share all code and differ only in S-box and matrix. The tables are built
// on first use, once per class, and the initialisation of a local static is thread-safe.
const TWhirlpoolTables &THash_Whirlpool0::Tables() const
{
    static const TWhirlpoolTables tables = buildWhirlpoolTables(Whirlpool0SBox, WhirlpoolFirstMatrix);
    return tables;
}

const TWhirlpoolTables &THash_WhirlpoolT::Tables() const
{
    // The temporary array lives until the end of the full expression, which is long enough because
    // the builder only reads it and returns its own tables.
    static const TWhirlpoolTables tables = buildWhirlpoolTables(revisedWhirlpoolSBox().data(), WhirlpoolFirstMatrix);
    return tables;
}

const TWhirlpoolTables &THash_Whirlpool1_::Tables() const
{
    static const TWhirlpoolTables tables = buildWhirlpoolTables(revisedWhirlpoolSBox().data(), WhirlpoolFinalMatrix);
    return tables;
}

void THashBaseWhirlpool::InitState()
{
    FDigest.fill(0);
}

// Runs a block cipher keyed with the old digest over the message block. The old digest, the cipher
// output and the block are then XORed together.
void THashBaseWhirlpool::TransformBlock(const quint8 *Block)
{
    const TWhirlpoolTables &t = Tables();
    quint64 block[8], key[8], state[8], nextKey[8], nextState[8];
    for (int i = 0; i < 8; ++i) {
        block[i] = be64(Block + 8 * i);
        key[i] = FDigest[i];
        state[i] = block[i] ^ key[i];
    }
    for (int r = 0; r < 10; ++r) {
        // Key and state rows interleaved: two independent chains of loads.
        QM_UNROLL
        for (int i = 0; i < 8; ++i) {
            // The round constant touches only row 0 of the key. The new key row has to come first,
            // since the state row of the same round is XORed with it.
            nextKey[i] = whirlpoolRow(t, key, i) ^ (i == 0 ? t.RC[r] : 0);
            nextState[i] = whirlpoolRow(t, state, i) ^ nextKey[i];
        }
        std::copy(nextKey, nextKey + 8, key);
        std::copy(nextState, nextState + 8, state);
    }
    for (int i = 0; i < 8; ++i)
        FDigest[i] ^= state[i] ^ block[i];
}

// The length field is 32 bytes wide, filled from FCount[7] down to FCount[0] in big-endian order.
// The final swap makes the memory of FDigest the digest itself.
void THashBaseWhirlpool::FinishState()
{
    FinishLengthPadded(0x80, 32, [this](quint8 *trailer) {
        for (int i = 0; i < 8; ++i)
            qToBigEndian(FCount[7 - i], trailer + 4 * i);
    });
    for (quint64 &word : FDigest)
        word = qToBigEndian(word);
}

// ---------------------------------------------------------------- Panama

// One step: with Input the push of a message block, without it a blank pull
// that feeds the state back into the buffer.
void THash_Panama::Step(const quint32 *Input)
{
    // Each step updates the buffer first and the state second; in a blank pull the buffer takes in
    // words 1 to 8 of the state as they were before this step.
    quint32 *a = FDigest.data();
    // The 32 stages of 8 words form a ring. FTap says where stage 0 lies, so a shift of the whole
    // buffer only changes one number.
    auto stage = [this](int j) { return FLFSRBuffer.data() + 8 * ((FTap + quint32(j)) & 31); };
    const quint32 *b4 = stage(4);
    const quint32 *b16 = stage(16);
    quint32 sigma4[8], sigma16[8];
    std::copy(b4, b4 + 8, sigma4);
    std::copy(b16, b16 + 8, sigma16);

    // Buffer: stage 31 moves to stage 0 with the input folded in; stage 24
    // moves to 25 with stage 31 folded in.
    quint32 *b31 = stage(31);
    quint32 *b24 = stage(24);
    quint32 old31[8];
    std::copy(b31, b31 + 8, old31);
    // Word i of the old stage 31 goes into word (i + 6) % 8, so word 0 goes into word 6 and word 2
    // into word 0. This must precede the tap's move, which renumbers the stages.
    for (int i = 0; i < 8; ++i)
        b24[(i + 6) % 8] ^= old31[i];
    for (int i = 0; i < 8; ++i)
        b31[i] = old31[i] ^ (Input ? Input[i] : a[i + 1]);
    // Adding 31 modulo 32 is a step back by one. From FTap = 0 it goes to 31, and the slot just
    // overwritten becomes the new stage 0.
    FTap = (FTap + 31) & 31; // stage 31 becomes stage 0

    // State: gamma, pi, theta and sigma.
    quint32 c[17];
    for (int i = 0; i < 17; ++i) {
        // Moves word i to place 5 * i modulo 17 and rotates it by an amount that depends on its
        // new place: word 7 goes to place 1 and turns by 1. As 5 and 17 have no common factor,
        // every place is filled once.
        const int j = (5 * i) % 17;
        const quint32 gamma = a[i] ^ (a[(i + 1) % 17] | ~a[(i + 2) % 17]);
        c[j] = rol32(gamma, ((j * (j + 1)) / 2) % 32);
    }
    for (int i = 0; i < 17; ++i)
        a[i] = c[i] ^ c[(i + 1) % 17] ^ c[(i + 4) % 17];
    a[0] ^= 1;
    // Words 1 to 8 take the message in a push and stage 4 in a pull, while words 9 to 16 take
    // stage 16 in both. The stages are those from before the shift, held in sigma4 and sigma16.
    for (int i = 0; i < 8; ++i) {
        a[i + 1] ^= Input ? Input[i] : sigma4[i];
        a[i + 9] ^= sigma16[i];
    }
}

void THash_Panama::InitState()
{
    FLFSRBuffer.fill(0);
    FDigest.fill(0);
    FTap = 0;
}

void THash_Panama::TransformBlock(const quint8 *Block)
{
    quint32 words[8];
    loadLittleEndian32(Block, words, 8);
    Step(words);
}

// Pads the last block with one marker byte and zeros; a marker of 0 becomes 1, since it could not
// be told from the fill. After it, 32 blank pulls stir the state, and words 9 to 16 move to the
// front as the digest in little-endian order.
void THash_Panama::FinishState()
{
    if (FPaddingByte == 0)
        FPaddingByte = 0x01;
    quint8 *buffer = FBuffer.get();
    buffer[FBufferIndex] = FPaddingByte;
    std::fill(buffer + FBufferIndex + 1, buffer + 32, quint8(0));
    TransformBlock(buffer);
    for (int i = 0; i < 32; ++i)
        Step(nullptr);
    std::copy(FDigest.begin() + 9, FDigest.begin() + 17, FDigest.begin());
    for (int i = 0; i < 8; ++i)
        FDigest[i] = qToLittleEndian(FDigest[i]);
    FLFSRBuffer.fill(0);
    FTap = 0;
}

// ---------------------------------------------------------------- Square

namespace {

constexpr quint32 SquarePolynomial = 0x1F5;

struct SquareBlock {
    quint8 b[4][4]; // rows of four bytes
};

// Products in Square's field, one table row per factor.
const std::array<std::array<quint8, 256>, 256> &squareProducts()
{
    // The 64 KB table is built on the heap, not on the stack, and kept for the life of the program
    // by the static pointer.
    static const auto table = [] {
        auto t = std::make_unique<std::array<std::array<quint8, 256>, 256>>();
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                (*t)[a][b] = gfMultiply(quint8(a), quint8(b), SquarePolynomial);
        return t;
    }();
    return *table;
}

// Treats each row as a polynomial and multiplies it by c modulo x^4 + 1. The mask handles negative
// differences: i = 0 and j = 1 give -1 & 3 = 3. The row is written back only after all four
// results exist.
void squareTheta(SquareBlock &s, const quint8 (&c)[4])
{
    const auto &products = squareProducts();
    for (auto &row : s.b) {
        quint8 out[4];
        for (int i = 0; i < 4; ++i) {
            quint8 v = 0;
            for (int j = 0; j < 4; ++j)
                v ^= products[c[(i - j) & 3]][row[j]];
            out[i] = v;
        }
        std::copy(out, out + 4, row);
    }
}

void squareAddKey(SquareBlock &s, const SquareBlock &k)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            s.b[i][j] ^= k.b[i][j];
}

} // namespace

void SquareEncryptBlock(const quint8 Key[16], const quint8 Input[16], quint8 Output[16])
{
    static const quint8 theta[4] = {2, 1, 1, 3};
    static const quint8 thetaInverse[4] = {0x0E, 0x09, 0x0D, 0x0B}; // theta^-1 modulo x^4 + 1
    SquareBlock roundKeys[9];
    std::memcpy(roundKeys[0].b, Key, 16);
    quint8 constant = 1;
    // Derives eight more round keys from the first. Row 0 mixes in the last row of the previous
    // key, rotated by one byte, plus a constant; the other rows each build on the row just made.
    // The constants used are the doublings from 1 to 128.
    for (int t = 1; t <= 8; ++t) {
        const SquareBlock &prev = roundKeys[t - 1];
        SquareBlock &next = roundKeys[t];
        for (int j = 0; j < 4; ++j)
            next.b[0][j] = prev.b[0][j] ^ prev.b[3][(j + 1) & 3];
        next.b[0][0] ^= constant;
        for (int i = 1; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                next.b[i][j] = prev.b[i][j] ^ next.b[i - 1][j];
        constant = gfMultiply(constant, 2, SquarePolynomial);
    }

    SquareBlock s;
    std::memcpy(s.b, Input, 16);
    // The inverse cancels the theta that opens the first round, so that round effectively works on
    // the plain input XORed with the theta of the first key.
    squareTheta(s, thetaInverse);
    squareAddKey(s, roundKeys[0]);
    for (int r = 1; r <= 8; ++r) {
        squareTheta(s, theta);
        SquareBlock t;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                t.b[j][i] = SquareSBox[s.b[i][j]];
        s = t;
        squareAddKey(s, roundKeys[r]);
    }
    std::memcpy(Output, s.b, 16);
}

void THash_Square::InitState()
{
    FDigest.fill(0);
}

// The previous digest is the cipher key and the block is the plaintext; the new digest is the
// ciphertext XORed with the block.
void THash_Square::TransformBlock(const quint8 *Block)
{
    quint8 cipher[16];
    SquareEncryptBlock(FDigest.data(), Block, cipher);
    for (int i = 0; i < 16; ++i)
        FDigest[i] = cipher[i] ^ Block[i];
    WipeBuffer(cipher, sizeof(cipher));
}

// FDigest already consists of bytes, so only the big-endian length needs conversion here.
void THash_Square::FinishState()
{
    CheckBitCount(2);
    FinishLengthPadded(0x80, 8, [this](quint8 *trailer) {
        qToBigEndian(FCount[1], trailer);
        qToBigEndian(FCount[0], trailer + 4);
    });
}

// ---------------------------------------------------------------- Snefru

void THashBaseSnefru::SetRounds(quint32 Value)
{
    // Anything outside 2 to 8 selects the full 8 passes, so even a value of 1 ends up at 8 and not
    // at 2.
    FRounds = (Value < 2 || Value > 8) ? 8 : Value;
}

void THashBaseSnefru::InitState()
{
    FDigest.fill(0);
    SetRounds(FRounds);
}

// Every step waits for the one before it, so the word that indexes the
// S-box must come from a register: with sixteen words live the compiler
// would otherwise spill it and read its low byte back from memory, adding a
// store-to-load delay to each of the 512 steps of a block. Named locals and
// the empty asm that pins the word to a register prevent that.
#define SNEFRU_STEP(Prev, Word, Next, Box) \
    { \
        asm("" : "+r"(Word)); \
        const quint32 value = Box[Word & 0xFF]; \
        Prev ^= value; \
        Next ^= value; \
    }
// Every word in turn changes both its neighbours, with b15 and b0 adjoining, and the two boxes
// alternate after every second word. The rotation then brings another byte to the bottom. With the
// shifts 16, 8, 16 and 24 used below, bytes 0, 2, 3 and 1 serve as index in turn, and the total of
// 64 returns each word to its original position.
#define SNEFRU_SUBROUND(Shift) \
    { \
        SNEFRU_STEP(b15, b0, b1, s0) \
        SNEFRU_STEP(b0, b1, b2, s0) \
        SNEFRU_STEP(b1, b2, b3, s1) \
        SNEFRU_STEP(b2, b3, b4, s1) \
        SNEFRU_STEP(b3, b4, b5, s0) \
        SNEFRU_STEP(b4, b5, b6, s0) \
        SNEFRU_STEP(b5, b6, b7, s1) \
        SNEFRU_STEP(b6, b7, b8, s1) \
        SNEFRU_STEP(b7, b8, b9, s0) \
        SNEFRU_STEP(b8, b9, b10, s0) \
        SNEFRU_STEP(b9, b10, b11, s1) \
        SNEFRU_STEP(b10, b11, b12, s1) \
        SNEFRU_STEP(b11, b12, b13, s0) \
        SNEFRU_STEP(b12, b13, b14, s0) \
        SNEFRU_STEP(b13, b14, b15, s1) \
        SNEFRU_STEP(b14, b15, b0, s1) \
        b0 = ror32(b0, Shift); b1 = ror32(b1, Shift); b2 = ror32(b2, Shift); b3 = ror32(b3, Shift); b4 = ror32(b4, Shift); b5 = ror32(b5, Shift); b6 = ror32(b6, Shift); b7 = ror32(b7, Shift); b8 = ror32(b8, Shift); b9 = ror32(b9, Shift); b10 = ror32(b10, Shift); b11 = ror32(b11, Shift); b12 = ror32(b12, Shift); b13 = ror32(b13, Shift); b14 = ror32(b14, Shift); b15 = ror32(b15, Shift); \
    }

void THashBaseSnefru::TransformBlock(const quint8 *Block)
{
    // The chaining value takes the place of the first message words: a 16-byte digest leaves 12
    // words or 48 bytes for the message, a 32-byte one 8 words or 32 bytes.
    const int chainWords = DigestSize() / 4;
    quint32 input[16];
    std::copy(FDigest.begin(), FDigest.begin() + chainWords, input);
    for (int i = chainWords; i < 16; ++i)
        input[i] = be32(Block + 4 * (i - chainWords));
    quint32 b0 = input[0], b1 = input[1], b2 = input[2], b3 = input[3], b4 = input[4], b5 = input[5], b6 = input[6], b7 = input[7], b8 = input[8], b9 = input[9], b10 = input[10], b11 = input[11], b12 = input[12], b13 = input[13], b14 = input[14], b15 = input[15];
    for (quint32 pass = 0; pass < FRounds; ++pass) {
        // Each pass has its own pair of 256-entry boxes, so 8 passes use 4096 table words.
        const quint32 *s0 = SnefruSBoxes + 512 * pass;
        const quint32 *s1 = s0 + 256;
        SNEFRU_SUBROUND(16)
        SNEFRU_SUBROUND(8)
        SNEFRU_SUBROUND(16)
        SNEFRU_SUBROUND(24)
    }
    const quint32 output[16] = {b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
    // The old chaining words are combined with the last output words in reverse order, word 0 with
    // output 15.
    for (int i = 0; i < chainWords; ++i)
        FDigest[i] = input[i] ^ output[15 - i];
}

#undef SNEFRU_SUBROUND
#undef SNEFRU_STEP

// A partial block is filled with zeros and carries no marker; an empty buffer adds no such block.
// The separate length block that always follows is what distinguishes messages that differ only in
// trailing zeros.
void THashBaseSnefru::FinishState()
{
    const int blockSize = BlockSize();
    quint8 *buffer = FBuffer.get();
    if (FBufferIndex > 0) {
        std::fill(buffer + FBufferIndex, buffer + blockSize, quint8(0));
        TransformBlock(buffer);
    }
    std::fill(buffer, buffer + blockSize, quint8(0));
    qToBigEndian(FCount[1], buffer + blockSize - 8);
    qToBigEndian(FCount[0], buffer + blockSize - 4);
    TransformBlock(buffer);
    for (quint32 &word : FDigest)
        word = qToBigEndian(word);
}

// ---------------------------------------------------------------- Sapphire

void THash_Sapphire::SetRequestedDigestSize(quint8 Value)
{
    // Sizes outside 1 to 64 mean the full 64 bytes.
    FDigestSize = (Value >= 1 && Value <= 64) ? Value : 64;
}

void THash_Sapphire::InitState()
{
    FDigest.fill(0);
    FRotor = 1;
    FRatchet = 3;
    FAvalanche = 5;
    FPlain = 7;
    FCipher = 11;
    // The cards start as the values 255 down to 0. Encrypt only moves cards around, so the array
    // remains a permutation of all byte values.
    for (int i = 0; i < 256; ++i)
        FCards[i] = quint8(255 - i);
}

// Handles one byte. The ratchet moves by the card at the old rotor position, so it must be updated
// before the rotor. Four cards then change places in a cycle, with the first held in swap. FPlain
// and FCipher keep this byte and its result, which makes every later step depend on the whole
// input so far.
void THash_Sapphire::Encrypt(quint8 Plain)
{
    quint8 *cards = FCards.data();
    FRatchet = (FRatchet + cards[FRotor]) & 0xFF;
    FRotor = (FRotor + 1) & 0xFF;
    const quint8 swap = cards[FCipher];
    cards[FCipher] = cards[FRatchet];
    cards[FRatchet] = cards[FPlain];
    cards[FPlain] = cards[FRotor];
    cards[FRotor] = swap;
    FAvalanche = (FAvalanche + cards[swap]) & 0xFF;
    FCipher = Plain ^ cards[(cards[FRatchet] + cards[FRotor]) & 0xFF]
              ^ cards[cards[(cards[FPlain] + cards[FCipher] + cards[FAvalanche]) & 0xFF]];
    FPlain = Plain;
}

// Bytes go straight into the cipher state without passing through the block buffer; FBuffer is
// consulted only as a sign that the hash has been initialised.
void THash_Sapphire::Calc(const void *Data, int DataSize)
{
    if (DataSize <= 0)
        return;
    if (!FBuffer || FFinished)
        RaiseNotInitialized();
    const auto *bytes = static_cast<const quint8 *>(Data);
    for (int i = 0; i < DataSize; ++i)
        Encrypt(bytes[i]);
}

void THash_Sapphire::TransformBlock(const quint8 *Block)
{
    Encrypt(Block[0]);
}

// Feeds in the values 255 down to 0 to stir the state, then collects 64 output bytes while
// encrypting zeros. The requested size plays no part here, so a shorter digest is the beginning of
// the longer one.
void THash_Sapphire::FinishState()
{
    for (int i = 255; i >= 0; --i)
        Encrypt(quint8(i));
    for (quint8 &digestByte : FDigest) {
        Encrypt(0);
        digestByte = quint8(FCipher);
    }
}

QByteArray THash_Sapphire::DigestAsBytes() const
{
    // A size of 0 means that none was chosen and selects all 64 bytes.
    const int size = FDigestSize == 0 ? 64 : FDigestSize;
    return QByteArray(reinterpret_cast<const char *>(FDigest.data()), size);
}

// ---------------------------------------------------------------- bcrypt

THash_BCrypt::THash_BCrypt()
    : FContext(std::make_unique<TBlowfishContext>())
{
}

THash_BCrypt::~THash_BCrypt()
{
    WipeBuffer(FContext.get(), sizeof(TBlowfishContext));
}

// Throws on a value out of range, unlike the SetRounds methods, which replace it; FCost then keeps
// its former value.
void THash_BCrypt::SetCost(quint8 Value)
{
    if (Value < MinCost() || Value > MaxCost())
        throw EDECHashException(
            QStringLiteral("Specified cost factor must be in the range of %1-%2").arg(MinCost()).arg(MaxCost()));
    FCost = Value;
}

void THash_BCrypt::InitState()
{
    FDigest.fill(0);
    // The table supplies 18 words for P, then 256 for each box: box 1 starts at word 274, and 1042
    // words are used in all. Loading them again is what separates one password from the next.
    std::copy(PiFractionWords, PiFractionWords + 18, FContext->P);
    for (int box = 0; box < 4; ++box)
        std::copy(PiFractionWords + 18 + 256 * box, PiFractionWords + 18 + 256 * (box + 1), FContext->S[box]);
}

// One lookup per byte of X, the top byte in box 0. The mix of wrapping additions and XOR is fixed
// by the algorithm, so the brackets matter.
quint32 THash_BCrypt::F(quint32 X) const
{
    const auto &s = FContext->S;
    return ((s[0][X >> 24] + s[1][(X >> 16) & 0xFF]) ^ s[2][(X >> 8) & 0xFF]) + s[3][X & 0xFF];
}

// Each turn does two Feistel rounds, with the halves trading roles instead of being swapped. The
// crossed assignment at the end puts them where the algorithm expects them.
void THash_BCrypt::EncryptBlock(quint32 &Left, quint32 &Right) const
{
    const quint32 *p = FContext->P;
    quint32 l = Left, r = Right;
    for (int i = 0; i < 16; i += 2) {
        l ^= p[i];
        r ^= F(l);
        r ^= p[i + 1];
        l ^= F(r);
    }
    l ^= p[16];
    r ^= p[17];
    Left = r;
    Right = l;
}

// Blowfish's key schedule with bcrypt's salt: Data (possibly empty) is
// folded into the blocks that replace the P-array and S-boxes.
void THash_BCrypt::ExpandKey(const QByteArray &Data, const QByteArray &Key)
{
    // Reads the bytes cyclically as big-endian words and remembers its place between calls. Three
    // key bytes k0 k1 k2 give k0 k1 k2 k0, then k1 k2 k0 k1. The array must not be empty because
    // of the modulo; Calc ensures this with the appended zero byte and the check of the salt
    // length.
    auto streamWord = [](const QByteArray &bytes, int &position) {
        quint32 word = 0;
        for (int i = 0; i < 4; ++i) {
            word = (word << 8) | quint8(bytes[position]);
            position = (position + 1) % int(bytes.size());
        }
        return word;
    };
    int keyPosition = 0;
    for (quint32 &p : FContext->P)
        p ^= streamWord(Key, keyPosition);
    int dataPosition = 0;
    quint32 left = 0, right = 0;
    // Each result is both stored and used as the input of the next encryption, which already works
    // with the replaced entries. The whole pass takes 9 + 4 * 128 = 521 encryptions and cannot be
    // reordered. The position in Data runs on from P into the boxes.
    auto next = [&](quint32 &first, quint32 &second) {
        if (!Data.isEmpty()) {
            left ^= streamWord(Data, dataPosition);
            right ^= streamWord(Data, dataPosition);
        }
        EncryptBlock(left, right);
        first = left;
        second = right;
    };
    for (int i = 0; i < 18; i += 2)
        next(FContext->P[i], FContext->P[i + 1]);
    for (auto &box : FContext->S)
        for (int i = 0; i < 256; i += 2)
            next(box[i], box[i + 1]);
}

// The password has to arrive in one call: a second call would go on from the modified context,
// which only InitState resets. There is no early return for empty input, so an empty password is
// hashed too. The salt has to be set before this call.
void THash_BCrypt::Calc(const void *Data, int DataSize)
{
    if (!FBuffer || FFinished)
        RaiseNotInitialized();
    if (DataSize > MaxPasswordLength())
        throw EDECHashException(
            QStringLiteral("Password to be hashed is too long. Max. length: %1 bytes").arg(MaxPasswordLength()));
    if (FSalt.size() < MinSaltLength() || FSalt.size() > MaxSaltLength())
        throw EDECHashException(QStringLiteral("Length of specified salt value must be between %1 and %2 bytes")
                                    .arg(MinSaltLength())
                                    .arg(MaxSaltLength()));
    // A negative size would make QByteArray measure the data as a zero-terminated string, so it is
    // raised to 0. The zero byte appended next is part of the key.
    QByteArray key(static_cast<const char *>(Data), qMax(DataSize, 0));
    key.append('\0');
    ExpandKey(FSalt, key);
    // The cost is an exponent: 10 means 1024 turns with two key expansions each, so every
    // increment doubles the time. The shift is done in 64 bits.
    const quint64 rounds = quint64(1) << FCost;
    const QByteArray none;
    for (quint64 i = 0; i < rounds; ++i) {
        ExpandKey(none, key);
        ExpandKey(none, FSalt);
    }
    WipeByteArray(key);

    // The fixed 24-byte text of the bcrypt algorithm, read as six big-endian words. Each of its
    // three pairs is encrypted 64 times in a row of its own, and the result is the digest.
    static const char magic[] = "OrpheanBeholderScryDoubt";
    quint32 text[6];
    for (int i = 0; i < 6; ++i)
        text[i] = be32(reinterpret_cast<const quint8 *>(magic) + 4 * i);
    for (int i = 0; i < 64; ++i)
        for (int k = 0; k < 6; k += 2)
            EncryptBlock(text[k], text[k + 1]);
    for (int i = 0; i < 6; ++i)
        qToBigEndian(text[i], FDigest.data() + 4 * i);
    WipeBuffer(text, sizeof(text));
}

// bcrypt hashes its password in Calc; it has no message blocks.
void THash_BCrypt::TransformBlock(const quint8 *)
{
}

// Clears the subkeys as soon as the digest exists; the destructor wipes the whole context, boxes
// included.
void THash_BCrypt::FinishState()
{
    WipeBuffer(FContext->P, sizeof(FContext->P));
    TDECPasswordHash::FinishState();
}

QString THash_BCrypt::CryptIdentityPart() const
{
    return QStringLiteral("$2a");
}

QString THash_BCrypt::CryptParamsPart(const QString &Params) const
{
    // The cost field has at least two characters, so 5 is written as $05 and 12 as $12.
    return QLatin1Char('$') + (Params.size() < 2 ? QLatin1Char('0') + Params : Params);
}

QString THash_BCrypt::CryptDigestPart(const QByteArray &Password, const QString &Params, const QByteArray &Salt,
                                      const TDECFormat *Format) const
{
    bool ok = false;
    const int cost = Params.toInt(&ok);
    if (!ok)
        throw EDECHashException(QStringLiteral("'%1' is not a valid integer value").arg(Params));
    // Checked as an int, before the value is narrowed for SetCost: 266 would otherwise turn into
    // 10 and pass as valid.
    if (cost < MinCost() || cost > MaxCost())
        throw EDECHashException(
            QStringLiteral("Specified cost factor must be in the range of %1-%2").arg(MinCost()).arg(MaxCost()));
    // Works on a separate object, so this const method leaves the cost, salt and digest of its own
    // instance alone. Init has to precede Calc, and the salt must be in place by then.
    THash_BCrypt hash;
    hash.SetCost(quint8(cost));
    hash.Init();
    hash.SetSalt(Salt);
    hash.Calc(Password.constData(), int(Password.size()));
    hash.Done();
    QByteArray digest = hash.DigestAsBytes();
    const QString text = QString::fromLatin1(TDECFormat::FormatClassOrCopy(Format)->Encode(digest));
    WipeByteArray(digest);
    return text;
}

bool THash_BCrypt::IsValidPassword(const QByteArray &Password, const QString &CryptData,
                                   const TDECFormat *Format) const
{
    // The layout has a fixed length: $2a, the cost as $ and two digits, another $, 22 characters
    // of salt and 31 of digest, so 3 + 3 + 1 + 22 + 31 = 60.
    if (CryptData.size() != 60)
        return false;
    const QStringList parts = CryptData.split(QLatin1Char('$'), Qt::SkipEmptyParts);
    // Leaves exactly three parts: identity, cost, and salt joined with digest. Strings with
    // another identity, such as $2b, are refused.
    if (parts.size() != 3 || QLatin1Char('$') + parts[0] != CryptIdentityPart())
        return false;
    // Hashes the candidate again with the stored cost and salt and compares the complete strings.
    // The comparison takes the same time wherever the first difference lies, so its duration does
    // not tell how much of the digest matched.
    const QString computed = GetDigestInCryptFormat(Password, parts[1], parts[2].left(22), false, Format);
    return ConstantTimeEquals(computed.toUtf8(), CryptData.toUtf8());
}

// ---------------------------------------------------------------- registry

TDECClassList &HashClassRegistry()
{
    // Filled by a lambda on first use, which avoids any dependence on the order in which static
    // objects are initialised. A hash class has to be named in this array to be registered here.
    static TDECClassList registry = [] {
        TDECClassList list;
        const TDECClass classes[] = {
            THash_MD2::ClassType(),        THash_MD4::ClassType(),        THash_MD5::ClassType(),
            THash_RipeMD128::ClassType(),  THash_RipeMD160::ClassType(),  THash_RipeMD256::ClassType(),
            THash_RipeMD320::ClassType(),  THash_SHA0::ClassType(),       THash_SHA1::ClassType(),
            THash_SHA224::ClassType(),     THash_SHA256::ClassType(),     THash_SHA384::ClassType(),
            THash_SHA512::ClassType(),     THash_SHA3_224::ClassType(),   THash_SHA3_256::ClassType(),
            THash_SHA3_384::ClassType(),   THash_SHA3_512::ClassType(),   THash_Keccak_224::ClassType(),
            THash_Keccak_256::ClassType(), THash_Keccak_384::ClassType(), THash_Keccak_512::ClassType(),
            THash_Shake128::ClassType(),   THash_Shake256::ClassType(),   THash_Haval128::ClassType(),
            THash_Haval160::ClassType(),   THash_Haval192::ClassType(),   THash_Haval224::ClassType(),
            THash_Haval256::ClassType(),   THash_Tiger::ClassType(),      THash_Panama::ClassType(),
            THash_Whirlpool1::ClassType(), THash_Whirlpool0::ClassType(), THash_WhirlpoolT::ClassType(),
            THash_Square::ClassType(),     THash_Snefru128::ClassType(),  THash_Snefru256::ClassType(),
            THash_Sapphire::ClassType(),   THash_BCrypt::ClassType(),
        };
        for (TDECClass cls : classes)
            cls->RegisterClass(list);
        return list;
    }();
    return registry;
}

} // namespace tools
