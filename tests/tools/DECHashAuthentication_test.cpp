/*
 * Checks what is built on top of the plain digests: HMAC, PBKDF2, the key derivation and mask
 * functions, and bcrypt password hashing. Most calls go through the class objects from
 * ClassType(), which need no hash object from the caller. HMAC, PBKDF2 and bcrypt are held against
 * reference values, while the derivation functions are rebuilt by hand from Init, Calc and Done.
 * The bcrypt tests on a hash object follow its order of calls: cost, Init, salt, Calc, Done.
 */
#include "DigestTestSupport.h"

#include "tools/DECFormat.h"
#include "tools/DECHash.h"

#include <stdexcept>

using namespace tools;

namespace {

const QByteArray LargeKeyText = "Test Using Larger Than Block-Size Key - Hash Key First";

// RFC 2202 and RFC 4231 test cases.
TEST(HMAC, ReproducesTheRfcTestCases)
{
    struct Case {
        const TDECHashAuthentication *cls;
        QByteArray key, text, mac;
    };
    // The keys of 80 and 131 bytes are longer than the 64-byte block of MD5, SHA-1 and SHA-256,
    // which makes HMAC hash the key first. The last row covers an empty text.
    const Case cases[] = {
        {THash_MD5::ClassType(), QByteArray(16, 0x0b), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {THash_MD5::ClassType(), "Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {THash_MD5::ClassType(), QByteArray(80, char(0xaa)), LargeKeyText, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {THash_SHA1::ClassType(), QByteArray(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {THash_SHA1::ClassType(), QByteArray(80, char(0xaa)), LargeKeyText, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {THash_SHA256::ClassType(), QByteArray(20, 0x0b), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {THash_SHA256::ClassType(), QByteArray(131, char(0xaa)), LargeKeyText,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {THash_SHA3_256::ClassType(), "key", "", "74f3c030ecc36a1835d04a333ebb7fce2688c0c78fb0bcf9592213331c884c75"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hexOf(c.cls->HMAC(c.key, c.text)), c.mac) << c.cls->ClassName().toStdString();
}

// RFC 6070 test vectors (PBKDF2 with HMAC-SHA-1).
TEST(PBKDF2, ReproducesTheRfcTestVectors)
{
    struct Case {
        QByteArray password, salt;
        int iterations, length;
        QByteArray key;
    };
    // SHA-1 gives 20 bytes a block, so the 25-byte key needs a second block cut to 5 bytes. The
    // row with zero bytes passes explicit lengths, as a plain literal would end at the first zero.
    // A length of 0 is allowed and gives an empty key.
    const Case cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
        {"password", "salt", 1, 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hexOf(THash_SHA1::ClassType()->PBKDF2(c.password, c.salt, c.iterations, c.length)), c.key)
            << c.iterations << "/" << c.length;
}

TEST(PBKDF2, FewerThanOneIterationIsRefused)
{
    for (int iterations : {0, -1})
        EXPECT_THROW(THash_SHA256::ClassType()->PBKDF2("password", "salt", iterations, 32), EDECHashException);
}

TEST(KDF, CounterConstructionsRelateAsDefined)
{
    const TDECHashAuthentication *sha1 = THash_SHA1::ClassType();
    const QByteArray x = "shared secret";
    // 50 bytes take three SHA-1 digests of 20 bytes, the last one cut to 10. With an empty seed
    // the result must equal MGF1.
    const QByteArray kdf1 = sha1->KDF1(x, {}, 50);
    EXPECT_EQ(kdf1.size(), 50);
    EXPECT_EQ(kdf1, sha1->MGF1(x, 50));
    // KDF1 starts counting at 0, KDF2 at 1: KDF2's first block is KDF1's second.
    EXPECT_EQ(sha1->KDF2(x, {}, 20), kdf1.mid(20, 20));
    // KDF3 puts the counter first.
    THash_SHA1 direct;
    // Rebuilds one KDF3 block by hand: a four-byte counter of zero, then the data, then the seed.
    // The length of 4 is needed because the counter is all zero bytes.
    direct.Init();
    direct.Calc("\0\0\0\0", 4);
    direct.Calc(x.constData(), int(x.size()));
    direct.Calc("seed", 4);
    direct.Done();
    EXPECT_EQ(sha1->KDF3(x, "seed", 20), direct.DigestAsBytes());
    // The overload with a raw pointer takes a signed size and must refuse a negative one.
    EXPECT_THROW(sha1->KDF1(x.constData(), -1, nullptr, 0, 10), std::invalid_argument);
}

TEST(KDF, KDFxFoldsOneDigestPerOutputByte)
{
    const TDECHashAuthentication *md5 = THash_MD5::ClassType();
    const QByteArray mask = md5->KDFx("data", "seed", 3, 7);
    ASSERT_EQ(mask.size(), 3);
    // The second run hashes the first output byte too.
    THash_MD5 second;
    second.Init();
    // The order hashed for output byte 1: the counter, the output so far, the index 7 from the
    // last argument, then the seed and the data, each behind its length. All numbers are four
    // bytes, high byte first, so the length of "seed" is 00000004.
    for (const QByteArray &part : {QByteArray::fromHex("00000001"), mask.left(1), QByteArray::fromHex("00000007"),
                                   QByteArray::fromHex("00000004"), QByteArray("seed"),
                                   QByteArray::fromHex("00000004"), QByteArray("data")})
        second.Calc(part.constData(), int(part.size()));
    second.Done();
    // The 16 digest bytes are combined by exclusive or into the single output byte.
    quint8 folded = 0;
    for (char b : second.DigestAsBytes())
        folded ^= quint8(b);
    EXPECT_EQ(quint8(mask[1]), folded);
    // Leaving the seed empty turns the derivation function into the mask function.
    EXPECT_EQ(md5->MGFx("data", 3, 7), md5->KDFx("data", {}, 3, 7));
}

// Crypt texts made by python3-bcrypt with the salt bytes 00..0F.
TEST(BCrypt, ReproducesReferenceCryptTexts)
{
    struct Case {
        QByteArray password;
        QString params;
        QString crypt;
    };
    // The 16 salt bytes as text: 128 bits at six bits a character take 22 characters.
    const QString salt = QStringLiteral("..CA.uOD/eaGAOmJB.yMBu");
    // The cost is given as text and written with two digits, so "4" and "04" both appear as
    // "$04$". The passwords run from empty to 72 bytes, the longest that is accepted.
    const Case cases[] = {
        {"", "04", "$2a$04$..CA.uOD/eaGAOmJB.yMBuq1wbVgYezarXi1FgOYk1qMNtxVndjJm"},
        {"password", "4", "$2a$04$..CA.uOD/eaGAOmJB.yMBubqEtzdkvfegxfotQ8UAMQWLlq7JbHJW"},
        {"U*U", "04", "$2a$04$..CA.uOD/eaGAOmJB.yMBumWVIFoNYLyhVrWbOj6/no98PvVH9swm"},
        {QByteArray(72, 'x'), "04", "$2a$04$..CA.uOD/eaGAOmJB.yMBu24DYAHplShSVc53t1oiXS/HC99GyeTi"},
        {"abc", "10", "$2a$10$..CA.uOD/eaGAOmJB.yMBu68ySodtKR6OGOLlBx/nqP1KfXx2hVJ2"},
    };
    const THash_BCrypt *bcrypt = THash_BCrypt::ClassType();
    for (const Case &c : cases) {
        EXPECT_EQ(bcrypt->GetDigestInCryptFormat(c.password, c.params, salt, false, TFormat_BCryptBSD::ClassType()),
                  c.crypt);
        EXPECT_TRUE(bcrypt->IsValidPassword(c.password, c.crypt, TFormat_BCryptBSD::ClassType()));
        // Makes a wrong password by flipping the lowest bit of the first character, so "password"
        // becomes "qassword". An empty password has no character to flip, so it is swapped for a
        // one-character one first.
        QByteArray wrong = c.password.isEmpty() ? QByteArray("!") : c.password;
        wrong[0] = char(wrong[0] ^ 1);
        EXPECT_FALSE(bcrypt->IsValidPassword(wrong, c.crypt, TFormat_BCryptBSD::ClassType()));
    }
}

TEST(BCrypt, OtherVariantsAndMisshapenTextsAreNeverValid)
{
    // The crypt text that the test above accepts for "password", so each refusal below comes from
    // the one change made to it.
    const QString good = QStringLiteral("$2a$04$..CA.uOD/eaGAOmJB.yMBubqEtzdkvfegxfotQ8UAMQWLlq7JbHJW");
    const THash_BCrypt *bcrypt = THash_BCrypt::ClassType();
    QString variantB = good, variantY = good;
    variantB[2] = QLatin1Char('b');
    variantY[2] = QLatin1Char('y');
    // The texts are one character short of the full 60, marked as variant b or y, or have the
    // dollar sign after the cost replaced.
    for (const QString &text : {good.left(59), variantB, variantY, QString(good).replace(6, 1, QLatin1Char('x'))})
        EXPECT_FALSE(bcrypt->IsValidPassword(QByteArray("password"), text, TFormat_BCryptBSD::ClassType()))
            << text.toStdString();
}

TEST(BCrypt, LimitsOnPasswordSaltAndCost)
{
    THash_BCrypt hash;
    hash.SetCost(4);
    hash.Init();
    hash.SetSalt(QByteArray(16, 's'));
    try {
        // One byte over the limit. The temporary array lives until the call ends, so its pointer
        // stays valid.
        hash.Calc(QByteArray(73, 'x').constData(), 73);
        FAIL();
    } catch (const EDECHashException &e) {
        EXPECT_EQ(e.Message(), "Password to be hashed is too long. Max. length: 72 bytes");
    }
    for (int size : {15, 17})
        EXPECT_THROW(hash.SetSalt(QByteArray(size, 's')), EDECHashException) << size;
    // The nearest values on either side of the range 4 to 31.
    for (int cost : {3, 32}) {
        try {
            hash.SetCost(quint8(cost));
            FAIL();
        } catch (const EDECHashException &e) {
            EXPECT_EQ(e.Message(), "Specified cost factor must be in the range of 4-31");
        }
    }
    // The refused values must not replace the cost set at the start.
    EXPECT_EQ(hash.Cost(), 4);
    // The cost text must be a number.
    EXPECT_THROW(hash.CryptDigestPart("pw", "ten", QByteArray(16, 's'), nullptr), EDECHashException);
}

TEST(BCrypt, DoneWipesTheSalt)
{
    THash_BCrypt hash;
    hash.SetCost(4);
    hash.Init();
    hash.SetSalt(QByteArray(16, 's'));
    hash.Calc("pw", 2);
    hash.Done();
    EXPECT_TRUE(hash.Salt().isEmpty());
    // 23 bytes fill the 31 characters that follow the salt in a crypt text.
    EXPECT_EQ(hash.DigestAsBytes().size(), 23);
}

TEST(PasswordHash, ClassByCryptIdentity)
{
    // The leading dollar sign may be missing, and the case of the letter does not count.
    for (const QString &identity : {QStringLiteral("2a"), QStringLiteral("$2A"), QStringLiteral("$2a")})
        EXPECT_EQ(TDECPasswordHash::ClassByCryptIdentity(identity), THash_BCrypt::ClassType()) << identity.toStdString();
    try {
        TDECPasswordHash::ClassByCryptIdentity(QStringLiteral("2y"));
        FAIL();
    } catch (const EDECClassNotRegisteredException &e) {
        EXPECT_EQ(e.Message(), "No class for crypt ID 2y registered");
    }
    EXPECT_TRUE(THash_BCrypt::ClassType()->IsPasswordHash());
    EXPECT_FALSE(THash_MD5::ClassType()->IsPasswordHash());
}

TEST(PasswordHash, ConstantTimeEquals)
{
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
    // One text is the start of the other, so the lengths must be compared too.
    EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
}

} // namespace
