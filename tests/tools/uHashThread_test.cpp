/*
 * Hashes files written to a temporary directory and compares the hex digests with fixed values or
 * with the output of outside programs. A test turns digest names or table flags into a list of
 * table indexes and passes that list with a path, either to HashFileOnce, which returns one
 * outcome, or to a THashThread worker, which reports through signals. An outcome carries named
 * values or an error text. Worker tests attach their spies before starting the thread, then wait
 * for it to end and run pending events before they count reports.
 */
#include "platform/FileNameCodec.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "tools/uHashDigestTable.h"
#include "tools/uHashThread.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>

using namespace tools;

namespace {

// Collects the indexes in table order, so the expected list of the first test has to follow the
// table's order as well.
QList<int> defaultDigests()
{
    QList<int> digests;
    for (int i = 0; i < HashDigestTable().size(); ++i)
        if (HashDigestTable()[i].Default)
            digests << i;
    return digests;
}

// Keeps the order of the names it is given, repeats included, since it neither sorts nor filters.
QList<int> digestsNamed(const QStringList &Names)
{
    QList<int> digests;
    for (const QString &name : Names)
        digests << HashDigestIndex(name);
    return digests;
}

// Gives an empty string when the digest is not in the outcome, so a digest that was left out shows
// up as a mismatch against a real value.
QString valueOf(const THashFileOutcome &Outcome, const QString &Name)
{
    for (const THashResult &result : Outcome.Hashes)
        if (result.HashName == Name)
            return result.HashValue;
    return {};
}

// The first field of the program's output, in upper case.
QString oracle(const QString &Program, const QStringList &Arguments)
{
    QProcess process;
    process.start(Program, Arguments);
    // A program that is not installed, runs longer than 120 seconds or exits with an error yields
    // a text in angle brackets. No hex digest can equal it, so the comparison fails and names the
    // program.
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(Program);
    // The checksum tools print the digest, blanks and then the file name, so the part before the
    // first blank is the digest. Output without a name ends in a newline, which trimming removes.
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char(' ')).first().trimmed().toUpper();
}

QByteArray randomBytes(qsizetype Size)
{
    QByteArray data(Size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run, so a mismatch can be repeated.
    QRandomGenerator generator(40);
    for (qsizetype i = 0; i < Size; ++i)
        data[i] = char(generator.bounded(256));
    return data;
}

} // namespace

class HashThreadTest : public TempDirTest {};

TEST_F(HashThreadTest, DefaultDigestsOfAbcComeInResultOrder)
{
    const QString file = writeFile(QStringLiteral("abc.txt"), "abc");
    // HashFileOnce needs a cancel flag that outlives the call. It is not set here, so the file is
    // read to its end.
    std::atomic<bool> cancel{false};
    const THashFileOutcome outcome = HashFileOnce(file, defaultDigests(), cancel);
    ASSERT_TRUE(outcome.ErrorMsg.isEmpty());
    const QList<QPair<QString, QString>> expected = {
        {"CRC (16)", "8CDA"},
        {"MD5 (128)", "900150983CD24FB0D6963F7D28E17F72"},
        {"SHA-1 (160)", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"SHA-2 (256)", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"SHA-2 (512)", "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD45"
                        "4D4423643CE80E2A9AC94FA54CA49F"},
        {"SHA-3 (256)", "3A985DA74FE225B2045C172D6BD390BD855F086E3E9D525B46BFE24511431532"},
        {"SHA-3 (512)", "B751850B1A57168A5693CD924B6B096E08F621827444F70D884F5D0240D2712E10E116E9192AF3C91A7EC57647E39340"
                        "57340B4CF408D5A56592F8274EEC53F0"},
    };
    // Stops the test on a different count, because the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(outcome.Hashes.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(outcome.Hashes[i].HashName, expected[i].first);
        EXPECT_EQ(outcome.Hashes[i].HashValue, expected[i].second) << qPrintable(expected[i].first);
    }
}

TEST_F(HashThreadTest, EmptyFileGivesTheDigestsOfNothing)
{
    const QString file = writeFile(QStringLiteral("empty"));
    std::atomic<bool> cancel{false};
    const THashFileOutcome outcome = HashFileOnce(file, defaultDigests(), cancel);
    ASSERT_TRUE(outcome.ErrorMsg.isEmpty());
    // An empty file is valid input and no error. Its CRC is 1D0F, not zero.
    EXPECT_EQ(valueOf(outcome, "CRC (16)"), "1D0F");
    EXPECT_EQ(valueOf(outcome, "MD5 (128)"), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(valueOf(outcome, "SHA-2 (256)"), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    EXPECT_EQ(valueOf(outcome, "SHA-3 (256)"), "A7FFC6F8BF1ED76651C14756A061D662F580FF4DE43B49FA82D80A4B80F8434A");
}

// A file of several read blocks and an odd tail, all digests at once (so
// several digests share each thread), checked against outside programs.
TEST_F(HashThreadTest, ValuesMatchOutsideProgramsOnAFileOfManyBlocks)
{
    // 3 * 1024 * 1024 + 17 is 3145745 bytes, so the last block read is a partial one whatever
    // power of two the block size is.
    const QString file = writeFile(QStringLiteral("data.bin"), randomBytes(3 * 1024 * 1024 + 17));
    QList<int> all;
    for (int i = 0; i < HashDigestCount; ++i)
        all << i;
    std::atomic<bool> cancel{false};
    const THashFileOutcome outcome = HashFileOnce(file, all, cancel);
    ASSERT_TRUE(outcome.ErrorMsg.isEmpty());
    // Digests with no row below, such as MD2, are covered by this count alone.
    ASSERT_EQ(outcome.Hashes.size(), HashDigestCount);
    const struct {
        const char *Name;
        const char *Program;
        const char *Option;
    } oracles[] = {
        {"MD5 (128)", "md5sum", nullptr},          {"SHA-1 (160)", "sha1sum", nullptr},
        {"SHA-2 (256)", "sha256sum", nullptr},     {"SHA-2 (384)", "sha384sum", nullptr},
        {"SHA-2 (512)", "sha512sum", nullptr},     {"CRC (32)", "rhash", "--crc32"},
        {"MD4 (128)", "rhash", "--md4"},           {"Ripe MD (160)", "rhash", "--ripemd160"},
        {"SHA-3 (256)", "rhash", "--sha3-256"},    {"SHA-3 (384)", "rhash", "--sha3-384"},
        {"SHA-3 (512)", "rhash", "--sha3-512"},    {"Tiger (192)", "rhash", "--tiger"},
        {"Whirlpool1 (512)", "rhash", "--whirlpool"}, {"Snefru (128)", "rhash", "--snefru128"},
        {"Snefru (256)", "rhash", "--snefru256"},
    };
    for (const auto &row : oracles) {
        QStringList arguments;
        // rhash is told to print just the digest: "--crc32" loses its two dashes and becomes
        // "--printf=%x{crc32}\n". The backslash is doubled because rhash itself turns \n into a
        // newline.
        if (row.Option)
            arguments << QString::fromLatin1(row.Option) << QStringLiteral("--printf=%x{") + QString::fromLatin1(row.Option).mid(2) + QStringLiteral("}\\n");
        arguments << file;
        EXPECT_EQ(valueOf(outcome, row.Name), oracle(QString::fromLatin1(row.Program), arguments)) << row.Name;
    }
}

TEST_F(HashThreadTest, FailuresGiveAnErrorAndNoValues)
{
    makeDir(QStringLiteral("folder"));
    const struct {
        const char *Label;
        QString Path;
    } cases[] = {
        {"missing file", pathOf(QStringLiteral("missing"))},
        {"a folder", pathOf(QStringLiteral("folder"))},
        // Its size says 0, its reads give more: a file that changed.
        {"length changed while read", QStringLiteral("/proc/self/status")},
    };
    for (const auto &row : cases) {
        std::atomic<bool> cancel{false};
        const THashFileOutcome outcome = HashFileOnce(row.Path, defaultDigests(), cancel);
        EXPECT_FALSE(outcome.ErrorMsg.isEmpty()) << row.Label;
        // A read that fails partway must not leave partial digests that could pass for those of
        // the whole file.
        EXPECT_TRUE(outcome.Hashes.isEmpty()) << row.Label;
    }
}

TEST_F(HashThreadTest, ChosenDigestsKeepResultOrderAndTigerHas192Bits)
{
    const QString file = writeFile(QStringLiteral("abc.txt"), "abc");
    std::atomic<bool> cancel{false};
    const THashFileOutcome outcome = HashFileOnce(file, digestsNamed({"Panama (256)", "Tiger (192)"}), cancel);
    ASSERT_EQ(outcome.Hashes.size(), 2);
    EXPECT_EQ(outcome.Hashes[0].HashName, "Panama (256)");
    EXPECT_EQ(outcome.Hashes[1].HashName, "Tiger (192)");
    // A hex digit holds 4 bits, so 192 bits take 48 digits and the 256 bits of Panama take 64.
    EXPECT_EQ(outcome.Hashes[1].HashValue.size(), 48);
    EXPECT_EQ(outcome.Hashes[0].HashValue.size(), 64);
}

// Cancelled while the first of two files is read: nothing is reported.
TEST_F(HashThreadTest, CancelHalfwayReportsNoValues)
{
    // MD2 is slow, and 24 MiB of it keeps the worker busy well past its first progress signal.
    // With a smaller file the hash could be finished and reported before the cancel arrives.
    const QString big = writeFile(QStringLiteral("big.bin"), randomBytes(24 * 1024 * 1024));
    const QString small = writeFile(QStringLiteral("small.txt"), "abc");
    THashThread worker(7, {big, small}, digestsNamed({"MD2 (128)"}));
    QSignalSpy hashed(&worker, &THashThread::FileHashed);
    QSignalSpy progress(&worker, &THashThread::FileProgress);
    worker.start();
    // Waits for progress so that the cancel falls inside the reading of the first file, not before
    // the work starts.
    ASSERT_TRUE(WaitUntil([&] { return !progress.isEmpty(); }));
    worker.SetCancel();
    ASSERT_TRUE(worker.wait(60000));
    // Handles anything still queued for this thread, so that a late report is counted too.
    QCoreApplication::processEvents();
    EXPECT_TRUE(hashed.isEmpty());
}

TEST_F(HashThreadTest, WorkerReportsEveryFileInOrder)
{
    const QString a = writeFile(QStringLiteral("a.txt"), "abc");
    const QString b = writeFile(QStringLiteral("b.txt"), "");
    // The missing file stands between two good ones, to show that an error is reported in its
    // place and does not end the run.
    THashThread worker(3, {a, pathOf(QStringLiteral("missing")), b}, digestsNamed({"CRC (16)"}));
    QSignalSpy hashed(&worker, &THashThread::FileHashed);
    worker.start();
    ASSERT_TRUE(worker.wait(60000));
    QCoreApplication::processEvents();
    ASSERT_EQ(hashed.size(), 3);
    const QList<QString> values = {"8CDA", "", "1D0F"};
    for (int i = 0; i < 3; ++i) {
        // The signal carries the number given to the worker's constructor, the position of the
        // file in the list, and the outcome.
        EXPECT_EQ(hashed[i][0].value<quint64>(), 3u);
        EXPECT_EQ(hashed[i][1].toInt(), i);
        const auto outcome = hashed[i][2].value<THashFileOutcome>();
        // first() must not be called on an empty list, which is what the missing file gives.
        EXPECT_EQ(outcome.Hashes.isEmpty() ? QString() : outcome.Hashes.first().HashValue, values[i]);
        EXPECT_EQ(outcome.ErrorMsg.isEmpty(), i != 1);
    }
}

// A file whose name is not UTF-8 is read by its own bytes; the shell hands
// the name to the outside program unchanged.
TEST_F(HashThreadTest, FileWhoseNameIsNotUtf8MatchesAnOutsideProgram)
{
    // The single byte E9 is not valid UTF-8. The codec turns it into text that can be joined to
    // the rest of the name.
    const QString file = writeFile("caf" + platform::FileNameToText("\xe9") + ".bin", randomBytes(70000));
    std::atomic<bool> cancel{false};
    const THashFileOutcome outcome = HashFileOnce(file, digestsNamed({"SHA-2 (256)"}), cancel);
    ASSERT_TRUE(outcome.ErrorMsg.isEmpty()) << outcome.ErrorMsg.toStdString();
    QProcess shell;
    shell.setWorkingDirectory(path());
    // The pattern is expanded by the shell inside the temporary directory, so the odd byte never
    // has to pass through the argument encoding of QProcess.
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sha256sum caf*.bin")});
    ASSERT_TRUE(shell.waitForFinished(60000));
    // The first 64 characters are the 256-bit digest in hex. Cutting there keeps the undecodable
    // name out of the text.
    EXPECT_EQ(valueOf(outcome, "SHA-2 (256)"), QString::fromLatin1(shell.readAllStandardOutput().left(64)).toUpper());
}
