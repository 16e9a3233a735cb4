/*
 * Checks the behaviour that the digests share: the cycle of Init, Calc and Done, the one-call
 * forms for bytes, strings, streams and files, and the errors between them. Tests over all message
 * digests walk the registry and compare different ways of feeding the same data, so they need no
 * reference values. Streams and files also report progress through a callback, which the tests
 * record in a log. After an error or a cancel the log must still close with phEnd, and no digest
 * may be handed out.
 */
#include "DigestTestSupport.h"
#include "support/TempDir.h"

#include "tools/DECFormat.h"
#include "tools/DECHash.h"

#include <QBuffer>
#include <QFile>

#include <tuple>

using namespace tools;

namespace {

// Every registered digest that hashes plain messages (bcrypt needs a salt).
QList<const TDECHash *> messageDigests()
{
    QList<const TDECHash *> classes;
    for (TDECClass cls : HashClassRegistry().Classes()) {
        const auto *hash = static_cast<const TDECHash *>(cls);
        if (!hash->IsPasswordHash())
            classes.append(hash);
    }
    return classes;
}

// Digests with extensible output let the caller choose the digest length, so they get 40 bytes
// here; for the others the cast gives null and their own size stands. The caller owns the object.
std::unique_ptr<TDECHash> sizedHash(const TDECHash *cls)
{
    auto hash = cls->CreateHash();
    if (auto *shake = dynamic_cast<IDECHashExtensibleOutput *>(hash.get()))
        shake->SetHashSize(40);
    return hash;
}

using ProgressLog = QList<std::tuple<qint64, qint64, TDECProgressPhase>>;

// The callback keeps a reference to the log, so the log must outlive every call that reports into
// it.
TDECProgressEvent recordInto(ProgressLog &log)
{
    return [&log](qint64 size, qint64 pos, TDECProgressPhase phase) { log.append({size, pos, phase}); };
}

TEST(DigestBase, EmptyMessageIsTheSameWhicheverWayItIsGiven)
{
    for (const TDECHash *cls : messageDigests()) {
        auto hash = sizedHash(cls);
        hash->Init();
        hash->Done();
        const QByteArray viaInitDone = hash->DigestAsBytes();
        // Reuses the finished object, so the one-call forms must start afresh by themselves.
        EXPECT_EQ(hash->CalcBytes({}), viaInitDone) << cls->ClassName().toStdString();
        EXPECT_EQ(hash->CalcString(QString(), TFormat_HEX::ClassType()),
                  QString::fromLatin1(TFormat_HEX::ClassType()->Encode(viaInitDone))) << cls->ClassName().toStdString();
    }
}

TEST(DigestBase, FeedingInAnyPiecesEqualsFeedingAtOnce)
{
    const QByteArray message = pseudoRandomBytes(1500, 1);
    QRandomGenerator generator(2);
    for (const TDECHash *cls : messageDigests()) {
        auto hash = sizedHash(cls);
        const QByteArray whole = hash->CalcBytes(message);
        const int block = hash->BlockSize();
        // One byte at a time, then just below and just above a block, so that the piece borders
        // drift across the block borders; 0 stands for random lengths from 1 to 299.
        for (int piece : {1, block - 1, block + 1, 0}) {
            hash->Init();
            for (qsizetype pos = 0; pos < message.size();) {
                const int n = piece > 0 ? piece : int(generator.bounded(1, 300));
                const int take = int(qMin<qsizetype>(n, message.size() - pos));
                hash->Calc(message.constData() + pos, take);
                // Calls with a size of zero or less in the middle of a message must add nothing to
                // it.
                hash->Calc(message.constData(), 0);
                hash->Calc(message.constData(), -5);
                pos += take;
            }
            hash->Done();
            EXPECT_EQ(hash->DigestAsBytes(), whole) << cls->ClassName().toStdString() << " pieces of " << piece;
        }
    }
}

TEST(DigestBase, CalcStringHashesUtf16LittleEndianCodeUnits)
{
    THash_MD5 md5;
    // The text is hashed as the bytes 61 00 62 00 63 00, while the byte array below is hashed as
    // it is; the two digests must differ.
    EXPECT_EQ(md5.CalcString(QStringLiteral("abc"), TFormat_HEX::ClassType()), "CE1473CF80C6B3FDA8E3DFC006ADC315");
    EXPECT_EQ(md5.CalcString(QByteArray("abc"), TFormat_HEX::ClassType()), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(DigestBase, LifeCycleErrors)
{
    THash_SHA256 hash;
    try {
        hash.Calc("x", 1);
        FAIL();
    } catch (const EDECHashException &e) {
        EXPECT_EQ(e.Message(), "Hash must be initialized");
    }
    hash.Init();
    hash.Calc("abc", 3);
    hash.Done();
    const QByteArray digest = hash.DigestAsBytes();
    hash.Done(); // a second Done must not pad again
    EXPECT_EQ(hash.DigestAsBytes(), digest);
    // Done closes the message, so more data needs a new Init first.
    EXPECT_THROW(hash.Calc("d", 1), EDECHashException);
}

TEST(DigestBase, FinalByteLengthAboveSevenRaisesAndKeepsTheOldValue)
{
    THash_SHA3_256 hash;
    hash.SetFinalByteLength(3);
    try {
        hash.SetFinalByteLength(8);
        FAIL();
    } catch (const EDECHashException &e) {
        EXPECT_EQ(e.Message(), "Final byte length too big (8) must be 0..7");
    }
    // The refused 8 must leave the 3 set before.
    EXPECT_EQ(hash.FinalByteLength(), 3);
}

// Presets the bit counter, which data could only reach after 2^61 bytes.
class PresetCountMD5 : public THash_MD5 {
public:
    // FCount holds the bit count in 32-bit words, lowest first. Set it after Init, as the tests
    // do.
    void presetCount(int word, quint32 value) { FCount[word] = value; }
};

class PresetCountSHA512 : public THash_SHA512 {
public:
    void presetCount(int word, quint32 value) { FCount[word] = value; }
};

TEST(DigestBase, MoreBitsThanTheTrailerHoldsRaisesOverflow)
{
    PresetCountMD5 md5;
    md5.Init();
    // Word 2 starts at bit 64, so this stands for 2^64 bits, one more than MD5's 64-bit length
    // field can hold.
    md5.presetCount(2, 1);
    EXPECT_THROW(md5.Done(), EDECHashException);

    PresetCountSHA512 sha512;
    sha512.Init();
    // Word 3 covers bits 96 to 127, which the longer field still holds.
    sha512.presetCount(3, 1); // 128-bit trailer: still fine
    EXPECT_NO_THROW(sha512.Done());

    md5.Init();
    // With all eight words full, the eight bits of one more byte carry out of the counter, so Calc
    // itself raises and not only Done.
    for (int word = 0; word < 8; ++word)
        md5.presetCount(word, 0xFFFFFFFF);
    try {
        md5.Calc("x", 1);
        FAIL();
    } catch (const EDECHashException &e) {
        EXPECT_EQ(e.Message(), "Hash Overflow: Too many bits processed");
    }
}

TEST(CalcStream, HashesFromThePositionAndReportsProgress)
{
    const QByteArray data = pseudoRandomBytes(100, 9);
    QBuffer stream;
    stream.setData(data);
    stream.open(QIODevice::ReadOnly);
    // Hashing starts at the current position, and a size of -1 means up to the end, here 90 bytes.
    stream.seek(10);
    ProgressLog log;
    THash_MD5 md5;
    QByteArray result;
    md5.CalcStream(stream, -1, result, recordInto(log));
    EXPECT_EQ(result, THash_MD5().CalcBytes(data.mid(10)));
    // Progress counts in stream positions, not in bytes hashed: the single read ends at 100
    // although it began at 10.
    const ProgressLog expected = {{100, 0, TDECProgressPhase::phBegin},
                                  {100, 100, TDECProgressPhase::phChunk},
                                  {100, 100, TDECProgressPhase::phEnd}};
    EXPECT_EQ(log, expected);
}

TEST(CalcStream, ReadsWholeMultiplesOfTheBlockSize)
{
    // A chunk size of 1000 is no multiple of SHA-1's 64-byte block, so reads grow to 1024 bytes.
    // The chunks then end at 1024 and 2048, and the last, shorter one at 3000.
    HashStreamChunkSize = 1000;
    QBuffer stream;
    stream.setData(pseudoRandomBytes(3000, 4));
    stream.open(QIODevice::ReadOnly);
    ProgressLog log;
    THash_SHA1 hash;
    hash.CalcStream(stream, -1, nullptr, recordInto(log));
    // The chunk size is a global that other tests use too, so it is set again before anything is
    // checked.
    HashStreamChunkSize = 8192;
    QList<qint64> positions;
    for (const auto &entry : log)
        if (std::get<2>(entry) == TDECProgressPhase::phChunk)
            positions.append(std::get<1>(entry));
    EXPECT_EQ(positions, (QList<qint64>{1024, 2048, 3000}));
}

// A device that fails after a given number of bytes.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 failAt) : FFailAt(failAt) { open(QIODevice::ReadOnly); }
    // Claims 1 MiB, far more than it delivers, so that the failure comes before the expected end.
    qint64 size() const override { return 1 << 20; }
    bool isSequential() const override { return false; }

protected:
    // Delivers 'z' bytes up to the failing position, cutting the last read short, and from there
    // on reports an error with -1 and a text.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, FFailAt - pos());
        if (n <= 0) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        std::fill(data, data + n, 'z');
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 FFailAt;
};

TEST(CalcStream, AReadErrorOrAShortStreamGivesAnErrorAndStillEnds)
{
    struct Case {
        qint64 size;
        qint64 failAt;
    };
    // The first case reads to the end of the device and fails at 50000; the second asks for
    // exactly 200 bytes and gets only 100.
    for (const Case &c : {Case{-1, 50000}, Case{200, 100}}) {
        FailingDevice device(c.failAt);
        ProgressLog log;
        THash_SHA256 hash;
        // Starts with old content, to show that a failed call clears the result.
        QByteArray result = "stale";
        EXPECT_THROW(hash.CalcStream(device, c.size, result, recordInto(log)), EDECStreamError);
        EXPECT_TRUE(result.isEmpty());
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(std::get<2>(log.last()), TDECProgressPhase::phEnd);
    }
}

class CalcFileTest : public TempDirTest {};

TEST_F(CalcFileTest, HashesARealFileAndReportsAnUnopenableOne)
{
    const QByteArray data = pseudoRandomBytes(70000, 8);
    const QString file = writeFile("data.bin", data);
    THash_SHA512 hash;
    EXPECT_EQ(hash.CalcFile(file, TFormat_HEXL::ClassType()), hexOf(THash_SHA512().CalcBytes(data)));

    // A file where a folder is expected.
    try {
        // Opening a path below a regular file fails whatever rights the user running the tests
        // has, which a permission test could not promise for root.
        hash.CalcFile(pathOf("data.bin/inner"), nullptr);
        FAIL();
    } catch (const EDECStreamError &e) {
        EXPECT_TRUE(e.Message().startsWith("Cannot open file")) << e.Message().toStdString();
    }
}

TEST_F(CalcFileTest, SeveralDigestsOfOneFileInOnePass)
{
    // Three full reads of 1 MiB and a rest of 17 bytes, which gives the four reads counted below.
    // The digests must come back in the order of the hash list, though the hashes differ in block
    // size.
    const QByteArray data = pseudoRandomBytes(3 * (1 << 20) + 17, 6);
    const QString file = writeFile("data.bin", data);
    THash_MD5 md5;
    THash_SHA3_256 sha3;
    THash_Tiger tiger;
    ProgressLog log;
    const QList<QByteArray> digests = CalcFileWithHashes(file, {&md5, &sha3, &tiger}, recordInto(log));
    EXPECT_EQ(digests, (QList<QByteArray>{THash_MD5().CalcBytes(data), THash_SHA3_256().CalcBytes(data),
                                          THash_Tiger().CalcBytes(data)}));
    EXPECT_EQ(log.size(), 6); // begin, four reads, end
}

TEST_F(CalcFileTest, CancellingThroughProgressGivesNoDigest)
{
    const QString file = writeFile("data.bin", pseudoRandomBytes(3 << 20, 5));
    THash_SHA1 sha1;
    ProgressLog log;
    // Throwing from the callback is the way to cancel. Each call is logged before the throw, and
    // phEnd does not throw, so the log shows whether the end was still reported.
    auto cancelAfterFirstRead = [&log](qint64 size, qint64 pos, TDECProgressPhase phase) {
        log.append({size, pos, phase});
        if (phase == TDECProgressPhase::phChunk)
            throw std::runtime_error("cancelled");
    };
    // The callback's own exception must arrive unchanged, not turned into a stream error.
    EXPECT_THROW(CalcFileWithHashes(file, {&sha1}, cancelAfterFirstRead), std::runtime_error);
    EXPECT_EQ(std::get<2>(log.last()), TDECProgressPhase::phEnd);

    QByteArray result;
    EXPECT_THROW(sha1.CalcFile(file, result, cancelAfterFirstRead), std::runtime_error);
    EXPECT_TRUE(result.isEmpty());
}

} // namespace
