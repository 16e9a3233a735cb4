/*
 * Tests the digest classes against fixed expected values, along with their pass counts, padding
 * bytes, output lengths and errors. Many tests take a class object from ClassType(), create a
 * digest from it and compare the result as hex text. digestOf and CalcBytes do a whole message at
 * once, while tests that need a step in between call Init, Calc, Done and DigestAsBytes in that
 * order. The acceleration switch is shared state: the DigestVectors tests run once for each
 * setting, and the block pair test sets it itself and turns it back on.
 */
#include "DigestTestSupport.h"

#include "tools/DECHash.h"

#include <QList>

using namespace tools;

namespace {

const QByteArray Fox = "The quick brown fox jumps over the lazy dog";

// One expected result: the message as raw bytes and its digest as lower-case hex, the form hexOf
// returns.
struct Vector {
    const TDECHash *cls;
    QByteArray message;
    QByteArray digest;
};

// Values of the algorithms' standards and reference papers (RFC 1319/1320/
// 1321, FIPS 180-4, FIPS 202, the RIPEMD, Tiger, HAVAL, Whirlpool, Panama
// and Snefru authors' reference values), as reproduced by independent
// implementations.
QList<Vector> publishedVectors()
{
    // The rows use each class's default pass count, so Haval128 stands for 3 passes and Haval256
    // for 5. Keccak and SHA-3 rows differ for the same message because their padding differs. Long
    // digests are split over adjacent string literals, which the compiler joins; a 512-bit digest
    // has 128 hex digits.
    return {
        {THash_MD2::ClassType(), "", "8350e5a3e24c153df2275c9f80692773"},
        {THash_MD2::ClassType(), "abc", "da853b0d3f88d99b30283a69e6ded6bb"},
        {THash_MD2::ClassType(), Fox, "03d85a0d629d2c442e987525319fc471"},
        {THash_MD4::ClassType(), "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {THash_MD4::ClassType(), "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {THash_MD5::ClassType(), "", "d41d8cd98f00b204e9800998ecf8427e"},
        {THash_MD5::ClassType(), "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {THash_MD5::ClassType(), Fox, "9e107d9d372bb6826bd81d3542a419d6"},
        {THash_RipeMD128::ClassType(), "", "cdf26213a150dc3ecb610f18f6b38b46"},
        {THash_RipeMD128::ClassType(), "abc", "c14a12199c66e4ba84636b0f69144c77"},
        {THash_RipeMD160::ClassType(), "", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {THash_RipeMD160::ClassType(), "abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {THash_RipeMD256::ClassType(), "", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
        {THash_RipeMD256::ClassType(), "abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
        {THash_RipeMD320::ClassType(), "",
         "22d65d5661536cdc75c1fdf5c6de7b41b9f27325ebc61e8557177d705a0ec880151c3a32a00899b8"},
        {THash_RipeMD320::ClassType(), "abc",
         "de4c01b3054f8930a79d09ae738e92301e5a17085beffdc1b8d116713e74f82fa942d64cdbc4682d"},
        {THash_SHA0::ClassType(), "abc", "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880"},
        {THash_SHA1::ClassType(), "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {THash_SHA1::ClassType(), "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {THash_SHA1::ClassType(), Fox, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
        {THash_SHA224::ClassType(), "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {THash_SHA256::ClassType(), "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {THash_SHA256::ClassType(), "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {THash_SHA256::ClassType(), "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {THash_SHA384::ClassType(), "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {THash_SHA512::ClassType(), "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
        {THash_SHA512::ClassType(), "",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f"
         "63b931bd47417a81a538327af927da3e"},
        {THash_SHA3_224::ClassType(), "abc", "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf"},
        {THash_SHA3_256::ClassType(), "", "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
        {THash_SHA3_256::ClassType(), "abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
        {THash_SHA3_384::ClassType(), "abc",
         "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25"},
        {THash_SHA3_512::ClassType(), "abc",
         "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057"
         "340b4cf408d5a56592f8274eec53f0"},
        {THash_Keccak_224::ClassType(), "abc", "c30411768506ebe1c2871b1ee2e87d38df342317300a9b97a95ec6a8"},
        {THash_Keccak_256::ClassType(), "", "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
        {THash_Keccak_256::ClassType(), Fox, "4d741b6f1eb29cb2a9b9911c82f56fa8d73b04959d3d9d222895df6c0b28aa15"},
        {THash_Keccak_384::ClassType(), "",
         "2c23146a63a29acf99e73b88f8c24eaa7dc60aa771780ccc006afbfa8fe2479b2dd2b21362337441ac12b515911957ff"},
        {THash_Keccak_512::ClassType(), "",
         "0eab42de4c3ceb9235fc91acffe746b29c29a8c366b7c60e4e67c466f36a4304c00fa9caf9d87976ba469bcbe06713b4"
         "35f091ef2769fb160cdab33d3670680e"},
        {THash_Haval128::ClassType(), "", "c68f39913f901f3ddf44c707357a7d70"},
        {THash_Haval128::ClassType(), "abc", "9e40ed883fb63e985d299b40cda2b8f2"},
        {THash_Haval160::ClassType(), "abc", "b21e876c4d391e2a897661149d83576b5530a089"},
        {THash_Haval192::ClassType(), "abc", "7e29881ed05c915903dd5e24a8e81cde5d910142ae66207c"},
        {THash_Haval224::ClassType(), "abc", "124c43d2ba4884599d013e8c872bfea4c88b0b6bf6303974cbe04e68"},
        {THash_Haval256::ClassType(), "", "be417bb4dd5cfb76c7126f4f8eeb1553a449039307b1a3cd451dbfdc0fbbe330"},
        {THash_Haval256::ClassType(), Fox, "b89c551cdfe2e06dbd4cea2be1bc7d557416c58ebb4d07cbc94e49f710c55be4"},
        {THash_Tiger::ClassType(), "", "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3"},
        {THash_Tiger::ClassType(), "abc", "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93"},
        {THash_Tiger::ClassType(), Fox, "6d12a41e72e644f017b6f0e2f7b44c6285f06dd5d2c5b075"},
        {THash_Panama::ClassType(), "", "aa0cc954d757d7ac7779ca3342334ca471abd47d5952ac91ed837ecd5b16922b"},
        {THash_Panama::ClassType(), Fox, "5f5ca355b90ac622b0aa7e654ef5f27e9e75111415b48b8afe3add1c6b89cba1"},
        {THash_Whirlpool1::ClassType(), "",
         "19fa61d75522a4669b44e39c1d2e1726c530232130d407f89afee0964997f7a73e83be698b288febcf88e3e03c4f0757"
         "ea8964e59b63d93708b138cc42a66eb3"},
        {THash_Whirlpool1::ClassType(), Fox,
         "b97de512e91e3828b40d2b0fdce9ceb3c4a71f9bea8d88e75c4fa854df36725fd2b52eb6544edcacd6f8beddfea403cb"
         "55ae31f03ad62a5ef54e42ee82c3fb35"},
        {THash_WhirlpoolT::ClassType(), "",
         "470f0409abaa446e49667d4ebe12a14387cedbd10dd17b8243cad550a089dc0feea7aa40f6c2aaab71c6ebd076e43c7c"
         "fca0ad32567897dcb5969861049a0f5a"},
        {THash_WhirlpoolT::ClassType(), "abc",
         "8afc0527dcc0a19623860ef2369d0e25de8ebe2abaa40f598afaf6b07c002ed73e4fc0fc220fd4f54f74b5d6b07aa577"
         "64c3dbdcc2cdd919d89fa8155a34b841"},
        {THash_Whirlpool0::ClassType(), "",
         "b3e1ab6eaf640a34f784593f2074416accd3b8e62c620175fca0997b1ba2347339aa0d79e754c308209ea36811dfa40c"
         "1c32f1a2b9004725d987d3635165d3c8"},
        {THash_Whirlpool0::ClassType(), "abc",
         "54ee18b0bbd4dd38a211699f2829793156e5842df502a2a25995c6c541f28cc050ff57d4af772dee7cedcc4c34c3b8ec"
         "06446c6657f2f36c2c06464399879b86"},
        {THash_Snefru128::ClassType(), "", "8617f366566a011837f4fb4ba5bedea2"},
        {THash_Snefru128::ClassType(), "abc", "553d0648928299a0f22a275a02c83b10"},
        {THash_Snefru256::ClassType(), "", "8617f366566a011837f4fb4ba5bedea2b892f3ed8b894023d16ae344b2be5881"},
        {THash_Snefru256::ClassType(), Fox, "674caa75f9d8fd2089856b95e93a4fb42fa6c8702f8980e11d97a142d76cb358"},
    };
}

class DigestVectors : public AccelerationParam {};

TEST_P(DigestVectors, EveryClassReproducesItsPublishedValues)
{
    for (const Vector &v : publishedVectors())
        EXPECT_EQ(hexOf(digestOf(v.cls, v.message)), v.digest) << v.cls->ClassName().toStdString() << " of \""
                                                               << v.message.toStdString() << "\"";
}

TEST_P(DigestVectors, MillionTimesAMatchesTheStandardsLongVectors)
{
    // 1,000,000 bytes are exactly 15625 blocks of 64, so SHA-1 and SHA-256 end with a block of
    // padding alone. With 128-byte blocks 7812 are full and 64 bytes remain; for SHA3-256, with
    // 136 bytes a block, 7352 are full and 128 remain.
    const QByteArray million(1000000, 'a');
    EXPECT_EQ(hexOf(digestOf(THash_SHA1::ClassType(), million)), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(hexOf(digestOf(THash_SHA256::ClassType(), million)),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(hexOf(digestOf(THash_SHA384::ClassType(), million)),
              "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985");
    EXPECT_EQ(hexOf(digestOf(THash_SHA512::ClassType(), million)),
              "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31b"
              "eb009c5c2c49aa2e4eadb217ad8cc09b");
    EXPECT_EQ(hexOf(digestOf(THash_SHA3_256::ClassType(), million)),
              "5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1");
}

INSTANTIATE_TEST_SUITE_P(Paths, DigestVectors, ::testing::Bool(), accelerationName);

// With AVX2, SHA-384 and SHA-512 take the blocks of one Calc in pairs and
// leave an odd last one to the portable code. Every block count from 1 to 9,
// with a first piece that leaves a partial block buffered, must give what
// the portable code gives.
TEST(SHA512, BlockPairsAgreeWithThePortableCodeForEveryCountAndSplit)
{
    // 1252 bytes, the longest message the loops ask for: 9 blocks of 128 and a tail of 100.
    const QByteArray message = pseudoRandomBytes(9 * 128 + 100, 7);
    // Hashes the first length bytes in two Calc calls with the given setting. The switch is set
    // before the object is created and stays so until Done has processed the last block; then it
    // goes back on for the tests that follow.
    const auto digestInTwoPieces = [&message](const TDECHash *cls, int length, int firstPiece, bool accelerated) {
        SetDECAccelerationEnabled(accelerated);
        auto hash = cls->CreateHash();
        hash->Init();
        // A first piece of 0 bytes is an empty call, which must change nothing.
        hash->Calc(message.constData(), firstPiece);
        hash->Calc(message.constData() + firstPiece, length - firstPiece);
        hash->Done();
        SetDECAccelerationEnabled(true);
        return hash->DigestAsBytes();
    };
    for (const TDECHash *cls : {static_cast<const TDECHash *>(THash_SHA384::ClassType()),
                                static_cast<const TDECHash *>(THash_SHA512::ClassType())})
        for (int blocks = 1; blocks <= 9; ++blocks)
            for (int tail : {0, 100})
                for (int firstPiece : {0, 1, 127}) {
                    // For 3 blocks and a tail of 100 the length is 484. With a first piece of 0,
                    // one Calc sees three whole blocks: a pair and an odd one. With a first piece
                    // of 1, the second call brings 483 bytes, of which 127 complete the buffered
                    // block and 356 leave two whole blocks and 100 bytes.
                    const int length = blocks * 128 + tail;
                    EXPECT_EQ(digestInTwoPieces(cls, length, firstPiece, true),
                              digestInTwoPieces(cls, length, firstPiece, false))
                        << cls->ClassName().toStdString() << " " << length << " bytes, first piece " << firstPiece;
                }
}

TEST(DigestRounds, PassCountsReproduceTheirReferenceValues)
{
    struct RoundsVector {
        const TDECHash *cls;
        quint32 rounds;
        QByteArray message;
        QByteArray digest;
    };
    // Every count here differs from the class default, so a SetRounds without effect would give
    // another digest and fail.
    const RoundsVector vectors[] = {
        {THash_Tiger::ClassType(), 4, "abc", "538883c8fc5f28250299018e66bdf4fdb5ef7b65f2e91753"},
        {THash_Haval128::ClassType(), 4, "abc", "6f2132867c9648419adcd5013e532fa2"},
        {THash_Haval128::ClassType(), 5, "abc", "d054232fe874d9c6c6dc8e6a853519ea"},
        {THash_Haval160::ClassType(), 4, "abc", "77aca22f5b12cc09010afc9c0797308638b1cb9b"},
        {THash_Haval160::ClassType(), 5, Fox, "ecce9fa8a428866304ff082af2f9062637d36b23"},
        {THash_Haval192::ClassType(), 5, "abc", "d12091104555b00119a8d07808a3380bf9e60018915b9025"},
        {THash_Haval224::ClassType(), 5, "", "4a0513c032754f5582a758d35917ac9adf3854219b39e3ac77d1837e"},
    };
    for (const RoundsVector &v : vectors) {
        auto hash = v.cls->CreateHash();
        // The pass count belongs to the object and must survive the start of a new digest, since
        // CalcBytes runs after it is set.
        dynamic_cast<IDECHashRounds &>(*hash).SetRounds(v.rounds);
        EXPECT_EQ(hexOf(hash->CalcBytes(v.message)), v.digest) << v.cls->ClassName().toStdString() << "/" << v.rounds;
    }
}

TEST(DigestRounds, OutOfRangePassCountsAreCorrected)
{
    struct Case {
        const TDECHash *cls;
        quint32 requested;
        quint32 applied;
    };
    // Tiger moves a count to the nearer end of 3 to 32: 2 gives 3, 40 gives 32, and 7 stays. Haval
    // falls back to the class minimum on either side, so Haval160 turns 6 into 3 and Haval256
    // turns 3 into 5. Snefru goes back to 8 for both 1 and 9.
    const Case cases[] = {
        {THash_Tiger::ClassType(), 2, 3},     {THash_Tiger::ClassType(), 40, 32},
        {THash_Tiger::ClassType(), 7, 7},     {THash_Haval256::ClassType(), 3, 5},
        {THash_Haval160::ClassType(), 4, 4},  {THash_Haval160::ClassType(), 6, 3},
        {THash_Haval192::ClassType(), 3, 4},  {THash_Snefru256::ClassType(), 1, 8},
        {THash_Snefru256::ClassType(), 9, 8}, {THash_Snefru256::ClassType(), 4, 4},
    };
    for (const Case &c : cases) {
        auto hash = c.cls->CreateHash();
        auto &rounds = dynamic_cast<IDECHashRounds &>(*hash);
        rounds.SetRounds(c.requested);
        hash->Init();
        EXPECT_EQ(rounds.Rounds(), c.applied) << c.cls->ClassName().toStdString() << " " << c.requested;
    }
}

TEST(DigestRounds, ANewHavalObjectRunsItsMinimumPassCount)
{
    // No SetRounds call here: the 4 passes are also what the Haval224 row of publishedVectors
    // relies on.
    THash_Haval224 hash;
    hash.Init();
    EXPECT_EQ(hash.Rounds(), 4u);
}

TEST(Tiger, PaddingByte0x80GivesTiger2)
{
    THash_Tiger hash;
    hash.Init();
    // Tiger and Tiger2 differ only in the first padding byte, 0x01 against 0x80. The byte enters
    // the digest when Done pads the message, so it must be set before Done.
    hash.SetPaddingByte(0x80);
    hash.Calc("abc", 3);
    hash.Done();
    EXPECT_EQ(hexOf(hash.DigestAsBytes()), "f68d7bc5af4b43a06e048d7829560d4a9415658bb0b1f3bf");
}

TEST(DefaultPaddingByte, IsKeptAfterDone)
{
    struct Case {
        const TDECHash *cls;
        quint8 padding;
    };
    for (const Case &c : {Case{THash_MD5::ClassType(), 0x80}, Case{THash_Tiger::ClassType(), 0x01},
                          Case{THash_Haval128::ClassType(), 0x01}, Case{THash_Panama::ClassType(), 0x01}}) {
        auto hash = c.cls->CreateHash();
        // The digest itself is ignored. CalcBytes takes the object through Done, and the padding
        // byte must still read as the class default afterwards; a value cleared with the working
        // state would show here.
        hash->CalcBytes("x");
        EXPECT_EQ(hash->PaddingByte(), c.padding) << c.cls->ClassName().toStdString();
    }
}

TEST(SHA0, ADescendantOfSHA1StillComputesSHA1)
{
    // The class adds nothing but a new type. SHA-0 and SHA-1 differ by one rotation in the message
    // schedule, so code that chose between them by comparing the exact class could give this one
    // the SHA-0 digest, which for "abc" starts with 0164b8a9.
    class LabelledSHA1 : public THash_SHA1 {};
    LabelledSHA1 hash;
    EXPECT_EQ(hexOf(hash.CalcBytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(SHA3, BitLengthMessageFollowsTheStandardsBitOrder)
{
    // The five message bits 1 1 0 0 1, first bit in the lowest position.
    THash_SHA3_256 hash;
    // The last byte counts for 5 bits only. 0x13 is 10011 in binary, which read from the lowest
    // bit gives 1 1 0 0 1.
    hash.SetFinalByteLength(5);
    EXPECT_EQ(hexOf(hash.CalcBytes(QByteArray(1, char(0x13)))),
              "7b0047cf5a456882363cbf0fb05322cf65f4b7059a46365e830132e3b5d957af");
}

TEST(SHA3, RateBoundaryTailsPadInTheSameOrTheNextBlock)
{
    // 135 bytes put the domain bits and both padding bits into one byte;
    // 136 bytes are absorbed whole and need one more padded block.
    struct Case {
        int size;
        QByteArray digest;
    };
    // SHA3-256 absorbs 200 - 2 * 32 = 136 bytes a block. At 135 the one free byte takes 0x06 and
    // 0x80 together, 0x86. At 136 the padding gets a block of its own, and at 137 one message byte
    // goes into that second block ahead of it.
    for (const Case &c : {Case{135, "c150125edc74b56fb5cbfdd024fabe20ea5a99bd3c97305bbf7cb55885c106fe"},
                          Case{136, "5bc276bac9c582508b8fa9b3949e7ed9b6e584ee4d2925b29a426b9931ba1486"},
                          Case{137, "2f25a6351abe05e289a0a3e65fef42db7d5fc314936bdee4f6d54d04fb20a609"}})
        EXPECT_EQ(hexOf(digestOf(THash_SHA3_256::ClassType(), QByteArray(c.size, 'x'))), c.digest) << c.size;
}

TEST(SHAKE, HashSizeSetsTheOutputLength)
{
    THash_Shake128 shake;
    // A new SHAKE object has no output length yet, so the result is empty until SetHashSize is
    // called.
    EXPECT_TRUE(shake.CalcBytes("abc").isEmpty());
    shake.SetHashSize(32);
    // The same object now gives 32 bytes, so the earlier run must have left nothing behind in its
    // state.
    EXPECT_EQ(hexOf(shake.CalcBytes("abc")), "5881092dd818bf5cf8a3ddb793fbcba74097d5c526a6d35f97b83351940f2cc8");
    THash_Shake256 longer;
    longer.SetHashSize(64);
    EXPECT_EQ(hexOf(longer.CalcBytes("")),
              "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762fd75dc4ddd8c0f200cb05019d67b592f6"
              "fc821c49479ab48640292eacb3b7c4be");
}

TEST(SHAKE, HashSizeOutsideOneTo8191Raises)
{
    THash_Shake128 shake;
    for (quint16 size : {quint16(0), quint16(8192), quint16(65535)}) {
        try {
            shake.SetHashSize(size);
            ADD_FAILURE() << size;
        } catch (const EDECHashException &e) {
            EXPECT_TRUE(e.Message().startsWith("Invalid Shake128 algorithm initialization parameters specified: "));
        }
    }
    // The upper limit is accepted, even after three refused calls. 8191 bytes take 49 squeezed
    // blocks of 168 bytes: 48 give 8064, and 127 come from the last.
    shake.SetHashSize(8191);
    EXPECT_EQ(shake.CalcBytes("abc").size(), 8191);
}

TEST(SHA3, DoneTwiceKeepsTheDigestAndCalcAfterDoneRaises)
{
    THash_SHA3_256 hash;
    hash.Init();
    hash.Calc("abc", 3);
    hash.Done();
    const QByteArray first = hash.DigestAsBytes();
    // The second Done must neither pad nor squeeze again, as either could change the digest.
    hash.Done();
    EXPECT_EQ(hash.DigestAsBytes(), first);
    try {
        hash.Calc("d", 1);
        FAIL();
    } catch (const EDECHashException &e) {
        // After Done the sponge is squeezing, so it refuses further input. The whole text is
        // compared, including the state it reports.
        EXPECT_EQ(e.Message(), "Absorb: number of bits mod 8 <> 0 or squeezing active. Bits: 0, Squeezing: True");
    }
}

TEST(Whirlpool, TailsOf31And32BytesTakeOneAndTwoBlocks)
{
    // Checked against the standard through the oracle sweep; here the
    // boundary must equal byte-by-byte feeding.
    for (int tail : {31, 32, 33}) {
        // One whole block comes first, so the lengths are 95, 96 and 97. Whirlpool's length field
        // takes 32 of the 64 bytes in a block: 31 + 1 padding byte + 32 is 64 and fits, while a
        // tail of 32 needs 65 and spills into another block.
        const QByteArray message = pseudoRandomBytes(64 + tail, 7);
        THash_Whirlpool1 pieces;
        pieces.Init();
        // c is a copy that lives for one pass of the loop, so Calc must take the byte over before
        // it returns.
        for (char c : message)
            pieces.Calc(&c, 1);
        pieces.Done();
        EXPECT_EQ(digestOf(THash_Whirlpool1::ClassType(), message), pieces.DigestAsBytes()) << tail;
    }
}

// Square-hash and Sapphire have no published values; these are our own,
// fixed so that a change of either is noticed.
TEST(Square, CipherReproducesTheAuthorsVectors)
{
    struct CipherVector {
        QByteArray key, plain, cipher;
    };
    // Keys and blocks are 16 bytes, written as 32 hex digits. The second row changes only the key
    // of the first, and the third only the plain text of the second, which helps to tell a fault
    // in the key schedule from one in the data path.
    const CipherVector vectors[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000000", "3C00428F8ABBC0B84F057CC19C26F8CF"},
        {"000102030405060708090A0B0C0D0E0F", "00000000000000000000000000000000", "FF596FA668BFC3014200AE01E2BBA0A0"},
        {"000102030405060708090A0B0C0D0E0F", "000102030405060708090A0B0C0D0E0F", "7C3491D94994E70F0EC2E7A5CCB5A14F"},
        {"915F4619BE41B2516355A50110A9CE91", "21A5DBEE154B8F6D6FF33B98F448E95A", "3388801F66E7FCC0BCE522A23A4F0C7F"},
    };
    for (const CipherVector &v : vectors) {
        const QByteArray key = QByteArray::fromHex(v.key);
        const QByteArray plain = QByteArray::fromHex(v.plain);
        quint8 out[16];
        SquareEncryptBlock(reinterpret_cast<const quint8 *>(key.constData()),
                           reinterpret_cast<const quint8 *>(plain.constData()), out);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(out), 16).toHex().toUpper(), v.cipher) << v.key.constData();
    }
}

TEST(Square, HashIsMatyasMeyerOseasOverTheCipher)
{
    // One padded block: the key is the zero chaining value.
    QByteArray block(16, '\0');
    // The three message bytes, then 0x80 to mark the end, zeros, and in the last byte the length
    // in bits, 3 * 8 = 24.
    block[0] = 'a';
    block[1] = 'b';
    block[2] = 'c';
    block[3] = char(0x80);
    block[15] = char(24);
    quint8 cipher[16];
    const quint8 zero[16] = {};
    SquareEncryptBlock(zero, reinterpret_cast<const quint8 *>(block.constData()), cipher);
    QByteArray expected(16, '\0');
    // Matyas-Meyer-Oseas combines the plain block with the cipher text by XOR. This makes the step
    // hard to invert, although the cipher itself can be decrypted with the known key.
    for (int i = 0; i < 16; ++i)
        expected[i] = char(cipher[i] ^ quint8(block[i]));
    EXPECT_EQ(digestOf(THash_Square::ClassType(), "abc"), expected);
}

TEST(Sapphire, RequestedDigestSizeCutsTheDigest)
{
    struct Case {
        quint8 requested;
        int size;
    };
    // Without a requested size the digest has its full 64 bytes, and each shorter one must be its
    // beginning.
    THash_Sapphire full;
    const QByteArray all = full.CalcBytes("abc");
    ASSERT_EQ(all.size(), 64);
    // 0 and 65 lie outside 1 to 64 and give the full digest; 16 and 1 cut it to that many bytes.
    for (const Case &c : {Case{16, 16}, Case{0, 64}, Case{65, 64}, Case{64, 64}, Case{1, 1}}) {
        THash_Sapphire hash;
        hash.SetRequestedDigestSize(c.requested);
        EXPECT_EQ(hash.CalcBytes("abc"), all.left(c.size)) << int(c.requested);
    }
}

TEST(GoldenValues, SquareAndSapphireStayAsFixed)
{
    EXPECT_EQ(hexOf(digestOf(THash_Square::ClassType(), "")), "417b878eaf7d8ca82414e6e4c4a95149");
    // The same digest is built from the cipher in HashIsMatyasMeyerOseasOverTheCipher, so a change
    // of the hash affects both tests.
    EXPECT_EQ(hexOf(digestOf(THash_Square::ClassType(), "abc")), "931b73d1a404f6f18880068056f6fc12");
    // Only the first 32 hex digits, 16 of the 64 bytes, are pinned.
    EXPECT_EQ(hexOf(digestOf(THash_Sapphire::ClassType(), "")).left(32), "c1e0df6ce706a32fb7b25b7ac55f436a");
    EXPECT_EQ(hexOf(digestOf(THash_Sapphire::ClassType(), "abc")).left(32), "4acf17d911781571f053ce82e2f70cce");
}

} // namespace
