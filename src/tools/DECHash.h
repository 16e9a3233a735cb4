/*
 * Declares the concrete hash algorithms on top of shared block-hash bases. A family base holds the
 * chaining state and the common padding, while its descendants set digest size, block size,
 * starting values and, where needed, their own compression step. A calculation goes through
 * InitState, then TransformBlock or TransformBlocks for whole blocks, then FinishState, which pads
 * and leaves the result where Digest points. Digest mostly exposes the working state itself, so
 * its bytes are a hash value only after FinishState has run. Hashes with an adjustable round count
 * or output length take that setting before the data is processed.
 */
#pragma once

#include "tools/DECHashBitBase.h"
#include "tools/DECUtil.h"

#include <QList>

namespace tools {

// ---- MD2 ----

class THash_MD2 : public TDECHashExtended {
    DEC_CLASS(THash_MD2)
    int DigestSize() const override { return 16; }
    int BlockSize() const override { return 16; }
    // The result is the first 16 of the 48 state bytes; the other 32 are work space and never part
    // of the digest.
    const quint8 *Digest() const override { return FState.data(); }

protected:
    void InitState() override;
    void TransformBlock(const quint8 *Block) override;
    void FinishState() override;

private:
    // MD2 works on three 16-byte parts: the chaining value, the current block, and the XOR of the
    // two. The chaining value has to stay in the first third because Digest reads from there.
    TWipedArray<quint8, 48> FState;
    // Running checksum over the message blocks, which MD2 hashes as one extra block after the
    // padding. It belongs to the state and has to be reset together with FState.
    TWipedArray<quint8, 16> FChecksum;
};

// ---- the MD4 line: MD4, MD5, RIPEMD, SHA-0/1/2, Tiger ----

class THashBaseMD4 : public TDECHashExtended {
public:
    int DigestSize() const override { return 16; }
    int BlockSize() const override { return 64; }
    // Returns the raw memory of the state words, so FinishState must already have put them in the
    // algorithm's byte order. The pointer refers into this object and is valid only as long as the
    // object lives.
    const quint8 *Digest() const override { return reinterpret_cast<const quint8 *>(FDigest.data()); }

protected:
    void InitState() override;
    // Little-endian 64-bit bit count after the padding byte.
    void FinishState() override;
    // First byte after the message: a single 1 bit followed by seven zeros. It is virtual because
    // Tiger marks the end differently while sharing the same FinishState.
    virtual quint8 DefaultPaddingByte() const { return 0x80; }

    // Ten words are enough for the widest descendant, RIPEMD-320 with 40 bytes. Narrower ones use
    // the front part: four words for MD5, five for SHA-1, eight for SHA-256.
    TWipedArray<quint32, 10> FDigest;
};

class THash_MD4 : public THashBaseMD4 {
    DEC_CLASS(THash_MD4)
protected:
    void TransformBlock(const quint8 *Block) override;
};

class THash_MD5 : public THashBaseMD4 {
    DEC_CLASS(THash_MD5)
protected:
    void TransformBlock(const quint8 *Block) override;
};

class THash_RipeMD128 : public THashBaseMD4 {
    DEC_CLASS(THash_RipeMD128)
protected:
    void TransformBlock(const quint8 *Block) override;
};

class THash_RipeMD160 : public THashBaseMD4 {
    DEC_CLASS(THash_RipeMD160)
    int DigestSize() const override { return 20; }

protected:
    void TransformBlock(const quint8 *Block) override;
};

class THash_RipeMD256 : public THashBaseMD4 {
    DEC_CLASS(THash_RipeMD256)
    int DigestSize() const override { return 32; }

protected:
    // The inherited starting values also serve the 160-bit and 320-bit classes, whose first line
    // takes five words. Here each of the two lines takes four, so the second starts at word 4 and
    // needs its own fill.
    void InitState() override;
    void TransformBlock(const quint8 *Block) override;
};

// Two 160-bit lines side by side, filling all ten words. There is no InitState here, so a change
// to the starting values in THashBaseMD4 also changes this hash.
class THash_RipeMD320 : public THashBaseMD4 {
    DEC_CLASS(THash_RipeMD320)
    int DigestSize() const override { return 40; }

protected:
    void TransformBlock(const quint8 *Block) override;
};

// SHA-0; SHA-1 differs only in rotating the message schedule, which each
// class states for itself (so a descendant of THash_SHA1 stays SHA-1).
class THash_SHA0 : public THashBaseMD4 {
    DEC_CLASS(THash_SHA0)
    int DigestSize() const override { return 20; }

protected:
    void TransformBlock(const quint8 *Block) override;
    // Handles a run of BlockCount whole blocks, 64 bytes each, and must leave the same state as
    // calling TransformBlock on them in order. A descendant with another compression has to keep
    // both methods in step.
    void TransformBlocks(const quint8 *Data, qint64 BlockCount) override;
    // Big-endian bit count, then the state words turned big-endian.
    void FinishState() override;
    virtual bool RotatesMessageSchedule() const { return false; }
};

class THash_SHA1 : public THash_SHA0 {
    DEC_CLASS(THash_SHA1)
protected:
    bool RotatesMessageSchedule() const override { return true; }
};

// Takes only the 64-byte block and the big-endian FinishState from THash_SHA0. The compression is
// its own, which is why both transform methods are overridden.
class THash_SHA256 : public THash_SHA0 {
    DEC_CLASS(THash_SHA256)
    int DigestSize() const override { return 32; }

protected:
    void InitState() override;
    void TransformBlock(const quint8 *Block) override;
    void TransformBlocks(const quint8 *Data, qint64 BlockCount) override;
};

class THash_SHA224 : public THash_SHA256 {
    DEC_CLASS(THash_SHA224)
    int DigestSize() const override { return 28; }

protected:
    // Only the starting values differ from SHA-256. All eight words are still computed, and the
    // 28-byte digest size leaves out the last one (7 * 4 = 28).
    void InitState() override;
};

class THash_SHA384 : public TDECHashExtended {
    DEC_CLASS(THash_SHA384)
    int DigestSize() const override { return 48; }
    // SHA-384 and SHA-512 work on sixteen 64-bit words per block, 16 * 8 = 128 bytes, and
    // therefore cannot share the 32-bit THashBaseMD4 state.
    int BlockSize() const override { return 128; }
    const quint8 *Digest() const override { return reinterpret_cast<const quint8 *>(FDigest.data()); }

protected:
    void InitState() override;
    void TransformBlock(const quint8 *Block) override;
    void TransformBlocks(const quint8 *Data, qint64 BlockCount) override;
    void FinishState() override;

    // All eight words take part in the chaining. SHA-384 exposes six of them (48 bytes) and
    // SHA-512 all eight (64 bytes).
    TWipedArray<quint64, 8> FDigest;
};

class THash_SHA512 : public THash_SHA384 {
    DEC_CLASS(THash_SHA512)
    int DigestSize() const override { return 64; }

protected:
    // Different starting values keep a SHA-384 digest from being just the first 48 bytes of the
    // SHA-512 digest of the same message.
    void InitState() override;
};

// Tiger/192; PaddingByte 0x80 before Done gives Tiger2.
class THash_Tiger : public THashBaseMD4, public IDECHashRounds {
    DEC_CLASS(THash_Tiger)
    int DigestSize() const override { return 24; }
    // Tiger's result is in FState, while the inherited version reads FDigest, so without this
    // override callers would get the wrong memory.
    const quint8 *Digest() const override { return reinterpret_cast<const quint8 *>(FState.data()); }
    quint32 Rounds() const override { return FRounds; }
    // Corrected into 3..32.
    void SetRounds(quint32 Value) override;
    quint32 GetMinRounds() const override { return 3; }
    quint32 GetMaxRounds() const override { return 32; }

protected:
    void InitState() override;
    void TransformBlock(const quint8 *Block) override;
    quint8 DefaultPaddingByte() const override { return 0x01; }

private:
    TWipedArray<quint64, 3> FState;
    // Number of passes over each block. Three is Tiger's standard count and also the minimum, and
    // other values give different digests for the same message.
    quint32 FRounds = 3;
};

// ---- HAVAL ----

class THashBaseHaval : public TDECHashExtended, public IDECHashRounds {
public:
    int BlockSize() const override { return 128; }
    const quint8 *Digest() const override { return reinterpret_cast<const quint8 *>(FDigest.data()); }
    quint32 Rounds() const override { return FRounds; }
    // Values outside GetMinRounds..GetMaxRounds become GetMinRounds.
    void SetRounds(quint32 Value) override;
    quint32 GetMinRounds() const override;
    quint32 GetMaxRounds() const override { return 5; }

protected:
    void InitState() override;
    void TransformBlock(const quint8 *Block) override;
    // HAVAL puts the pass count and the output length into its final block along with the bit
    // count, so both must be settled before this runs.
    void FinishState() override;

private:
    // HAVAL computes 256 bits whatever the output size. Shorter variants mix the surplus words
    // into the ones they keep instead of cutting them off, so this may run only once per digest.
    void FoldOutput();

    TWipedArray<quint32, 8> FDigest;
    // Zero is not a usable pass count, as HAVAL defines three to five passes. A valid value has to
    // be in place before the first block is transformed.
    quint32 FRounds = 0;
};

class THash_Haval128 : public THashBaseHaval {
    DEC_CLASS(THash_Haval128)
    int DigestSize() const override { return 16; }
};

class THash_Haval160 : public THashBaseHaval {
    DEC_CLASS(THash_Haval160)
    int DigestSize() const override { return 20; }
};

class THash_Haval192 : public THashBaseHaval {
    DEC_CLASS(THash_Haval192)
    int DigestSize() const override { return 24; }
};

class THash_Haval224 : public THashBaseHaval {
    DEC_CLASS(THash_Haval224)
    int DigestSize() const override { return 28; }
};

class THash_Haval256 : public THashBaseHaval {
    DEC_CLASS(THash_Haval256)
    int DigestSize() const override { return 32; }
};

// ---- SHA-3, Keccak and SHAKE ----

class THash_SHA3Base : public TDECHashBit {
public:
    THash_SHA3Base();
    ~THash_SHA3Base() override;
    // Calc itself is overridden because the sponge collects partial input in its own queue, FQueue
    // with FQueueBytes.
    void Calc(const void *Data, int DataSize) override;
    const quint8 *Digest() const override { return reinterpret_cast<const quint8 *>(FDigest.constData()); }

protected:
    void InitState() override;
    void TransformBlock(const quint8 *Block) override;
    void FinishState() override;
    // Bits appended after the message, least significant first, and their count.
    virtual quint8 SuffixBits() const { return 0x02; }
    // For SHA-3, 0x02 with count 2 appends the bits 0 and 1. On a whole-byte message the first
    // padding bit follows at once, giving 0x02 | 1 << 2 = 0x06. SHAKE in the same way gives 0x0F |
    // 1 << 4 = 0x1F.
    virtual int SuffixBitCount() const { return 2; }
    // Kept apart from DigestSize because the SHAKE classes report a digest size of 0 and take
    // their length from HashSize.
    virtual int OutputBits() const { return DigestSize() * 8; }

    QByteArray FDigest;
    bool FIsKeccack = false;

private:
    void Absorb(const quint8 *Data, qint64 Size);
    void AbsorbQueue();
    // Output longer than one block needs further permutations in between. For example, 300 bytes
    // of SHAKE128 come as 168 bytes and then 132.
    void Squeeze(quint8 *Output, qint64 Size);
    [[noreturn]] void RaiseAbsorbError() const;

    // The 1600-bit Keccak state: 25 lanes of 64 bits, 200 bytes. BlockSize bytes of it meet the
    // input, and the rest is the capacity, which input never touches directly.
    TWipedArray<quint64, 25> FState;
    // Sized for the whole state, so it holds a block of any variant; the largest here is SHAKE128
    // with 168 bytes.
    TWipedArray<quint8, 200> FQueue;
    int FQueueBytes = 0;
    int FSqueezeOffset = 0;
    // A sponge first absorbs and then squeezes. This records the switch, because input absorbed
    // after the padding would no longer be the defined hash.
    bool FSqueezeActive = false;
};

class THash_SHA3_224 : public THash_SHA3Base {
    DEC_CLASS(THash_SHA3_224)
    int DigestSize() const override { return 28; }
    // The block size is the 200-byte state less twice the digest size: 200 - 2 * 28 = 144. The
    // three larger variants follow the same rule.
    int BlockSize() const override { return 144; }
};

class THash_SHA3_256 : public THash_SHA3Base {
    DEC_CLASS(THash_SHA3_256)
    int DigestSize() const override { return 32; }
    int BlockSize() const override { return 136; }
};

class THash_SHA3_384 : public THash_SHA3Base {
    DEC_CLASS(THash_SHA3_384)
    int DigestSize() const override { return 48; }
    int BlockSize() const override { return 104; }
};

class THash_SHA3_512 : public THash_SHA3Base {
    DEC_CLASS(THash_SHA3_512)
    int DigestSize() const override { return 64; }
    int BlockSize() const override { return 72; }
};

// Keccak as submitted: no domain bits after the message.
#define DEC_KECCAK(Name, Base)                                                               \
    class Name : public Base {                                                               \
        DEC_CLASS(Name)                                                                      \
    protected:                                                                               \
        void InitState() override                                                            \
        {                                                                                    \
            Base::InitState();                                                               \
            FIsKeccack = true;                                                               \
        }                                                                                    \
        quint8 SuffixBits() const override { return 0; }                                     \
        int SuffixBitCount() const override { return 0; }                                    \
    };
// Each class takes its sizes from the SHA-3 class of the same width, 136 and 32 bytes for the
// 256-bit one. FIsKeccack is set after Base::InitState so that a reset in the base cannot undo it.
DEC_KECCAK(THash_Keccak_224, THash_SHA3_224)
DEC_KECCAK(THash_Keccak_256, THash_SHA3_256)
DEC_KECCAK(THash_Keccak_384, THash_SHA3_384)
DEC_KECCAK(THash_Keccak_512, THash_SHA3_512)
#undef DEC_KECCAK

class THash_ShakeBase : public THash_SHA3Base, public IDECHashExtensibleOutput {
public:
    // Zero means there is no fixed length. Code that calculates with DigestSize has to allow for
    // that; KDFx, for instance, rejects such hashes.
    int DigestSize() const override { return 0; }
    // Empty until HashSize is set.
    QByteArray DigestAsBytes() const override;
    quint16 HashSize() const override { return quint16(FOutputBytes); }
    // 1..8191 bytes; anything else raises.
    void SetHashSize(quint16 Value) override;

protected:
    quint8 SuffixBits() const override { return 0x0F; }
    int SuffixBitCount() const override { return 4; }
    // The largest allowed length gives 8191 * 8 = 65528 bits.
    int OutputBits() const override { return FOutputBytes * 8; }

private:
    // Zero stands for a length that has not been set, which no valid SetHashSize call can produce.
    int FOutputBytes = 0;
};

class THash_Shake128 : public THash_ShakeBase {
    DEC_CLASS(THash_Shake128)
    int BlockSize() const override { return 168; }
};

class THash_Shake256 : public THash_ShakeBase {
    DEC_CLASS(THash_Shake256)
    int BlockSize() const override { return 136; }
};

// ---- Whirlpool ----

struct TWhirlpoolTables;

// The three Whirlpool versions share padding, chaining and rounds, and differ only in the lookup
// tables that Tables supplies.
class THashBaseWhirlpool : public TDECHashExtended {
public:
    int DigestSize() const override { return 64; }
    int BlockSize() const override { return 64; }
    const quint8 *Digest() const override { return reinterpret_cast<const quint8 *>(FDigest.data()); }

protected:
    void InitState() override;
    void TransformBlock(const quint8 *Block) override;
    void FinishState() override;
    // Returns a reference, so the tables must outlive the hash object and may be shared between
    // instances.
    virtual const TWhirlpoolTables &Tables() const = 0;

private:
    TWipedArray<quint64, 8> FDigest;
};

// The 2000 submission.
class THash_Whirlpool0 : public THashBaseWhirlpool {
    DEC_CLASS(THash_Whirlpool0)
protected:
    const TWhirlpoolTables &Tables() const override;
};

// The 2001 revision of the S-box with the first diffusion matrix.
class THash_WhirlpoolT : public THashBaseWhirlpool {
    DEC_CLASS(THash_WhirlpoolT)
protected:
    const TWhirlpoolTables &Tables() const override;
};

// Whirlpool as standardised.
class THash_Whirlpool1_ : public THashBaseWhirlpool {
    DEC_CLASS(THash_Whirlpool1_)
protected:
    const TWhirlpoolTables &Tables() const override;
};

// Adds only a second class identity; tables and results are those of THash_Whirlpool1_.
class THash_Whirlpool1 : public THash_Whirlpool1_ {
    DEC_CLASS(THash_Whirlpool1)
};

// ---- Panama ----

class THash_Panama : public TDECHashExtended {
    DEC_CLASS(THash_Panama)
    int DigestSize() const override { return 32; }
    int BlockSize() const override { return 32; }
    // Only the first eight of the 17 state words are exposed, so FinishState has to leave the
    // result in them.
    const quint8 *Digest() const override { return reinterpret_cast<const quint8 *>(FDigest.data()); }

protected:
    void InitState() override;
    void TransformBlock(const quint8 *Block) override;
    void FinishState() override;

private:
    void Step(const quint32 *Input);

    // Panama's buffer of 32 stages with eight words each. Together with FDigest and FTap it forms
    // one state, and resetting only part of it would carry over data from the previous message.
    TWipedArray<quint32, 32 * 8> FLFSRBuffer;
    TWipedArray<quint32, 17> FDigest;
    quint32 FTap = 0;
};

// ---- Square ----

class THash_Square : public TDECHashExtended {
    DEC_CLASS(THash_Square)
    int DigestSize() const override { return 16; }
    int BlockSize() const override { return 16; }
    const quint8 *Digest() const override { return FDigest.data(); }

protected:
    void InitState() override;
    void TransformBlock(const quint8 *Block) override;
    void FinishState() override;

private:
    // Chaining value and digest in one. Its 16 bytes match both the key size and the block size of
    // SquareEncryptBlock.
    TWipedArray<quint8, 16> FDigest;
};

// The Square block cipher (128-bit key and block, eight rounds).
void SquareEncryptBlock(const quint8 Key[16], const quint8 Input[16], quint8 Output[16]);

// ---- Snefru ----

class THashBaseSnefru : public TDECHashExtended, public IDECHashRounds {
public:
    const quint8 *Digest() const override { return reinterpret_cast<const quint8 *>(FDigest.data()); }
    quint32 Rounds() const override { return FRounds; }
    // Values outside 2..8 become 8.
    void SetRounds(quint32 Value) override;
    quint32 GetMinRounds() const override { return 2; }
    quint32 GetMaxRounds() const override { return 8; }

protected:
    void InitState() override;
    void TransformBlock(const quint8 *Block) override;
    void FinishState() override;

private:
    // Sixteen words hold a full 64-byte Snefru input, made of the chaining value followed by the
    // message block.
    TWipedArray<quint32, 16> FDigest;
    quint32 FRounds = 8;
};

class THash_Snefru128 : public THashBaseSnefru {
    DEC_CLASS(THash_Snefru128)
    int DigestSize() const override { return 16; }
    // Digest and block together fill the 64-byte input: 16 + 48 here, 32 + 32 in the 256-bit
    // class. Changing one size means changing the other.
    int BlockSize() const override { return 48; }
};

class THash_Snefru256 : public THashBaseSnefru {
    DEC_CLASS(THash_Snefru256)
    int DigestSize() const override { return 32; }
    int BlockSize() const override { return 32; }
};

// ---- Sapphire ----

class THash_Sapphire : public TDECHashExtended {
    DEC_CLASS(THash_Sapphire)
    int DigestSize() const override { return 64; }
    // The cipher consumes single bytes, so there is never a partial block to hold back.
    int BlockSize() const override { return 1; }
    const quint8 *Digest() const override { return FDigest.data(); }
    void Calc(const void *Data, int DataSize) override;
    QByteArray DigestAsBytes() const override;
    quint8 RequestedDigestSize() const { return FDigestSize; }
    // 1..64; anything else means all 64 bytes.
    void SetRequestedDigestSize(quint8 Value);

protected:
    void InitState() override;
    void TransformBlock(const quint8 *Block) override;
    void FinishState() override;

private:
    void Encrypt(quint8 Plain);

    // A permutation of the values 0 to 255. Entries may only be swapped, since a lost or doubled
    // value would break the cipher.
    TWipedArray<quint8, 256> FCards;
    TWipedArray<quint8, 64> FDigest;
    // These carry over from one byte to the next and must be reset together with FCards.
    quint32 FRotor = 0, FRatchet = 0, FAvalanche = 0, FPlain = 0, FCipher = 0;
    // Zero lies outside 1..64, so an object whose size was never set counts as asking for the full
    // digest. DigestSize stays 64 whatever is requested.
    quint8 FDigestSize = 0;
};

// ---- bcrypt ----

struct TBCryptBSDData {
    // The fields stay text as cut from a crypt string, such as $2a$10$ followed by 22 characters
    // of salt and 31 of hash. No separator stands between those two, so they can be split only by
    // length.
    QString Identity;
    QString Cost;
    QString Salt;
    QString Hash;
};

class THash_BCrypt : public TDECPasswordHash {
    DEC_CLASS(THash_BCrypt)
    THash_BCrypt();
    ~THash_BCrypt() override;
    // bcrypt encrypts three 8-byte blocks, 24 bytes, and by convention drops the last byte.
    int DigestSize() const override { return 23; }
    int BlockSize() const override { return 8; }
    const quint8 *Digest() const override { return FDigest.data(); }
    // The password, at most 72 bytes, in one piece (Salt and Cost set first).
    void Calc(const void *Data, int DataSize) override;

    quint8 Cost() const { return FCost; }
    // The cost is an exponent: 10 means 2^10 = 1024 rounds of key expansion, and each further step
    // doubles the time.
    void SetCost(quint8 Value);
    static quint8 MinCost() { return 4; }
    static quint8 MaxCost() { return 31; }

    QString CryptIdentityPart() const override;
    QString CryptParamsPart(const QString &Params) const override;
    QString CryptDigestPart(const QByteArray &Password, const QString &Params, const QByteArray &Salt,
                            const TDECFormat *Format) const override;
    // With minimum and maximum both 16, SetSalt accepts exactly 16 bytes; 15 or 17 raise.
    quint8 MaxSaltLength() const override { return 16; }
    quint8 MinSaltLength() const override { return 16; }
    // The Blowfish key is mixed into 18 words of P, and 18 * 4 = 72 bytes is all they can take.
    quint8 MaxPasswordLength() const override { return 72; }
    // Constant-time comparison of the recomputed crypt text.
    bool IsValidPassword(const QByteArray &Password, const QString &CryptData,
                         const TDECFormat *Format) const override;
    using TDECPasswordHash::IsValidPassword;

protected:
    void InitState() override;
    void TransformBlock(const quint8 *Block) override;
    void FinishState() override;

private:
    struct TBlowfishContext {
        quint32 S[4][256];
        quint32 P[18];
    };
    // Rewrites P and S in place, starting from what the previous call left. The order and number
    // of calls are therefore part of the result.
    void ExpandKey(const QByteArray &Data, const QByteArray &Key);
    void EncryptBlock(quint32 &Left, quint32 &Right) const;
    // Blowfish's round function combines one entry from each of the four S tables. Its additions
    // rely on quint32 wrapping around at 2^32.
    quint32 F(quint32 X) const;

    TWipedArray<quint8, 24> FDigest;
    // Owned by this object and kept on the heap, as the tables take 4 * 256 * 4 + 18 * 4 = 4168
    // bytes.
    std::unique_ptr<TBlowfishContext> FContext;
    quint8 FCost = 10;
};

} // namespace tools
