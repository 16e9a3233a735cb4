// Compares the digests with independent programs on real files: coreutils,
// rhash, PHP's hash extension and Python's hashlib.
#include "DigestTestSupport.h"
#include "support/TempDir.h"

#include "tools/DECCRC.h"
#include "tools/DECHash.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace tools;

namespace {

// Runs a program with an argument vector and returns its standard output.
QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The wait ends after 300000 ms, five minutes, and also returns false if the program never
    // started. A crash or a nonzero exit code counts as a failure too. The empty result then gives
    // firstColumns nothing to collect.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

bool haveTools(const QStringList &programs)
{
    for (const QString &program : programs)
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
    return true;
}

// The first column of each output line, in file order.
QList<QByteArray> firstColumns(const QByteArray &output)
{
    QList<QByteArray> values;
    // The newline that ends the output makes split return one more, empty element, which must not
    // count as a digest. A line like "D41D  m000.bin" yields "d41d"; lower case matches what hexOf
    // returns.
    for (const QByteArray &line : output.split('\n'))
        if (!line.trimmed().isEmpty())
            values.append(line.split(' ').first().toLower());
    return values;
}

struct OracleColumn {
    const TDECHash *cls;
    quint32 rounds; // 0: the class default
};

// Writes the messages to disk and keeps them in memory, so that the tools hash the files and the
// classes hash the same bytes. FFiles and FMessages run in parallel: a tool given FFiles in order
// prints the digest of FMessages[i] on line i.
class DigestOracles : public TempDirTest {
protected:
    // Files holding the first 0..300 bytes of one random message, and one of
    // 1 MiB + 1 bytes: padding boundaries of every block size lie in between.
    void SetUp() override
    {
        const QByteArray message = pseudoRandomBytes((1 << 20) + 1, 12);
        // Lengths 0 to 300 give 301 files with three-digit names, m000.bin to m300.bin; with
        // large.bin the sweep has 302 messages.
        for (int length = 0; length <= 300; ++length)
            FFiles.append(writeFile(QStringLiteral("m%1.bin").arg(length, 3, 10, QLatin1Char('0')), message.left(length)));
        FFiles.append(writeFile(QStringLiteral("large.bin"), message));
        for (const QString &file : FFiles) {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            FMessages.append(f.readAll());
        }
    }

    void expectColumn(const OracleColumn &column, const QList<QByteArray> &expected)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on with its next
        // column. It must come before the loop, because a tool that failed gives an empty list and
        // expected[i] would run past its end.
        ASSERT_EQ(expected.size(), FMessages.size()) << column.cls->ClassName().toStdString();
        auto hash = column.cls->CreateHash();
        // Zero leaves the object as created. A nonzero count needs a class with the IDECHashRounds
        // interface; for another class the cast to a reference throws std::bad_cast.
        if (column.rounds)
            dynamic_cast<IDECHashRounds &>(*hash).SetRounds(column.rounds);
        // One object hashes the whole sweep, so state left over from one message would show up in
        // the digest of the next.
        for (qsizetype i = 0; i < FMessages.size(); ++i) {
            const QByteArray ours = hexOf(hash->CalcBytes(FMessages[i]));
            if (ours != expected[i]) {
                ADD_FAILURE() << column.cls->ClassName().toStdString() << "/" << column.rounds << " differs at "
                              << FMessages[i].size() << " bytes";
                return;
            }
        }
    }

    QStringList FFiles;
    QList<QByteArray> FMessages;
};

TEST_F(DigestOracles, CoreutilsAgreeOverTheSweep)
{
    const struct {
        const char *tool;
        const TDECHash *cls;
    } tools[] = {{"md5sum", THash_MD5::ClassType()},       {"sha1sum", THash_SHA1::ClassType()},
                 {"sha224sum", THash_SHA224::ClassType()}, {"sha256sum", THash_SHA256::ClassType()},
                 {"sha384sum", THash_SHA384::ClassType()}, {"sha512sum", THash_SHA512::ClassType()}};
    // Both code paths must agree with the tools, so the whole table runs once with acceleration on
    // and once with it off.
    for (bool accelerated : {true, false}) {
        SetDECAccelerationEnabled(accelerated);
        for (const auto &tool : tools)
            expectColumn({tool.cls, 0}, firstColumns(runTool(QString::fromLatin1(tool.tool), FFiles)));
    }
    // The switch outlives the test, so it is turned back on for the tests that follow.
    SetDECAccelerationEnabled(true);
}

TEST_F(DigestOracles, RhashAgreesOverTheSweep)
{
    if (!haveTools({QStringLiteral("rhash")}))
        GTEST_SKIP() << "rhash is not installed";
    const struct {
        const char *option;
        const TDECHash *cls;
    } columns[] = {{"--md4", THash_MD4::ClassType()},           {"--tiger", THash_Tiger::ClassType()},
                   {"--ripemd160", THash_RipeMD160::ClassType()}, {"--whirlpool", THash_Whirlpool1::ClassType()},
                   {"--snefru128", THash_Snefru128::ClassType()}, {"--snefru256", THash_Snefru256::ClassType()},
                   {"--sha3-224", THash_SHA3_224::ClassType()},   {"--sha3-256", THash_SHA3_256::ClassType()},
                   {"--sha3-384", THash_SHA3_384::ClassType()},   {"--sha3-512", THash_SHA3_512::ClassType()}};
    for (const auto &column : columns) {
        // Adding 2 skips the two dashes: "--sha3-224" becomes the name in "%x{sha3-224}", which
        // prints hex. The doubled backslash leaves a backslash and an n for rhash to turn into the
        // line end that firstColumns splits at.
        const QStringList arguments =
            QStringList{QString::fromLatin1(column.option), QStringLiteral("--printf=%x{") + QString::fromLatin1(column.option + 2) + QStringLiteral("}\\n")} + FFiles;
        expectColumn({column.cls, 0}, firstColumns(runTool(QStringLiteral("rhash"), arguments)));
    }

    // CRC-32 through the engine's row 8.
    const QList<QByteArray> crcs = firstColumns(
        runTool(QStringLiteral("rhash"), QStringList{QStringLiteral("--crc32"), QStringLiteral("--printf=%x{crc32}\\n")} + FFiles));
    ASSERT_EQ(crcs.size(), FMessages.size());
    // QByteArray::number drops leading zeros, while rhash prints eight digits: the empty message's
    // CRC of 0 is "0" and needs padding to "00000000".
    for (qsizetype i = 0; i < FMessages.size(); ++i)
        EXPECT_EQ(QByteArray::number(CrcOfBuffer(CrcRowCRC32, FMessages[i].constData(), int(FMessages[i].size())), 16)
                      .rightJustified(8, '0'),
                  crcs[i]);
}

TEST_F(DigestOracles, PhpAgreesOverTheSweep)
{
    if (!haveTools({QStringLiteral("php")}))
        GTEST_SKIP() << "php is not installed";
    // The number after a comma in PHP's name is the pass count. It is repeated in the second field
    // unless the class default already equals it, as for haval128 with 3 passes.
    const struct {
        const char *name;
        OracleColumn column;
    } columns[] = {
        {"md2", {THash_MD2::ClassType(), 0}},
        {"ripemd128", {THash_RipeMD128::ClassType(), 0}},
        {"ripemd256", {THash_RipeMD256::ClassType(), 0}},
        {"ripemd320", {THash_RipeMD320::ClassType(), 0}},
        {"tiger192,4", {THash_Tiger::ClassType(), 4}},
        {"haval128,3", {THash_Haval128::ClassType(), 0}},
        {"haval160,4", {THash_Haval160::ClassType(), 4}},
        {"haval192,4", {THash_Haval192::ClassType(), 0}},
        {"haval224,5", {THash_Haval224::ClassType(), 5}},
        {"haval256,5", {THash_Haval256::ClassType(), 0}},
    };
    // $argv[1] is the algorithm name and the files start at $argv[2]. The "--" passed before them
    // ends PHP's own options.
    const QString script = QStringLiteral(
        "$a = $argv[1]; foreach (array_slice($argv, 2) as $f) echo hash($a, file_get_contents($f)), \"\\n\";");
    for (const auto &c : columns)
        expectColumn(c.column, firstColumns(runTool(QStringLiteral("php"),
                                                    QStringList{QStringLiteral("-r"), script, QStringLiteral("--"),
                                                                QString::fromLatin1(c.name)} + FFiles)));
}

TEST_F(DigestOracles, PythonAgreesOnShake)
{
    if (!haveTools({QStringLiteral("python3")}))
        GTEST_SKIP() << "python3 is not installed";
    // With -c, sys.argv[0] is "-c", so the algorithm name is at index 1 and the files follow.
    // hexdigest(100) asks for 100 bytes, 200 hex digits.
    const QString script = QStringLiteral(
        "import hashlib, sys\n"
        "for f in sys.argv[2:]:\n"
        "    print(getattr(hashlib, sys.argv[1])(open(f, 'rb').read()).hexdigest(100))\n");
    for (auto [name, cls] : {std::pair{"shake_128", static_cast<const TDECHash *>(THash_Shake128::ClassType())},
                             std::pair{"shake_256", static_cast<const TDECHash *>(THash_Shake256::ClassType())}}) {
        const QList<QByteArray> expected = firstColumns(
            runTool(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script, QString::fromLatin1(name)} + FFiles));
        ASSERT_EQ(expected.size(), FMessages.size());
        auto hash = cls->CreateHash();
        // The length must be set before hashing, since a new SHAKE object returns an empty digest,
        // and it must equal the 100 in the script.
        dynamic_cast<IDECHashExtensibleOutput &>(*hash).SetHashSize(100);
        for (qsizetype i = 0; i < FMessages.size(); ++i)
            ASSERT_EQ(hexOf(hash->CalcBytes(FMessages[i])), expected[i]) << name << " at " << FMessages[i].size();
    }
}

// One pass over a 100 MB file for every digest the installed tools know.
TEST(DigestOraclesLargeFile, OneReadOfA100MBFileMatchesEveryTool)
{
    if (!haveTools({QStringLiteral("rhash")}))
        GTEST_SKIP() << "rhash is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("large.bin"));
    {
        // The inner block closes the file, and so flushes it, before the classes or the tools read
        // it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (int chunk = 0; chunk < 100; ++chunk)
            out.write(pseudoRandomBytes(1000 * 1000, quint32(chunk)));
    }
    THash_MD5 md5;
    THash_SHA1 sha1;
    THash_SHA256 sha256;
    THash_SHA512 sha512;
    THash_MD4 md4;
    THash_Tiger tiger;
    THash_RipeMD160 ripemd160;
    THash_Whirlpool1 whirlpool;
    THash_SHA3_256 sha3;
    // Digests come back in the order of this list, and the expected list below must be built in
    // the same order: four from coreutils, then five from rhash.
    const QList<QByteArray> ours =
        CalcFileWithHashes(file, {&md5, &sha1, &sha256, &sha512, &md4, &tiger, &ripemd160, &whirlpool, &sha3});
    QList<QByteArray> expected;
    // value(0) gives an empty array if a tool failed, so the digests after it keep their places.
    for (const char *tool : {"md5sum", "sha1sum", "sha256sum", "sha512sum"})
        expected.append(firstColumns(runTool(QString::fromLatin1(tool), {file})).value(0));
    expected.append(runTool(QStringLiteral("rhash"),
                            {QStringLiteral("--md4"), QStringLiteral("--tiger"), QStringLiteral("--ripemd160"),
                             QStringLiteral("--whirlpool"), QStringLiteral("--sha3-256"),
                             QStringLiteral("--printf=%x{md4} %x{tiger} %x{ripemd160} %x{whirlpool} %x{sha3-256}"), file})
                        .trimmed()
                        .split(' '));
    ASSERT_EQ(expected.size(), ours.size());
    for (qsizetype i = 0; i < ours.size(); ++i)
        EXPECT_EQ(hexOf(ours[i]), expected[i]) << i;
}

} // namespace
