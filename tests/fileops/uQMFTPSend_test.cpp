/*
 * Runs the FTP client against a server started on a temporary folder: transfers both ways, active
 * data connections, endless listings and a local file that cannot be written. Each of these tests
 * starts the server in a chosen mode, copies its login data to the client and logs in, then
 * compares bytes, results and the commands the server received. The functions that read server
 * replies are fed fixed lines without a connection, and the last test inspects which libraries the
 * client's own library needs.
 */
#include "fileops/uQMFTPSend.h"

#include "FTPServerFixture.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstring>

using namespace fileops;
using ftptest::TFTPServer;

namespace {

// Bytes no two offsets of which look alike, so a block written at the
// wrong place shows.
QByteArray Pattern(qsizetype Size)
{
    // The array starts uninitialized and is filled completely. The fixed seed gives the same bytes
    // in each run, so a failure can be repeated.
    QByteArray data(Size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &byte : data)
        byte = char(generator.generate());
    return data;
}

// Transfers through a file (moved by descriptor on a plain connection) and
// through a memory buffer (through the socket's buffer), fresh and resumed,
// on a data connection the client opens (passive) or accepts (active).
struct TTransferCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char *Name;
    bool ThroughFile;
    bool Resume;
    bool Active = false;
};

// The test server's address and account, given to a client.
void TakeLogin(TQMFTPSend &Client, const panels::TFTPSettings &Login)
{
    Client.TargetHost = Login.TargetHost;
    Client.TargetPort = Login.TargetPort;
    Client.UserName = Login.UserName;
    Client.Password = Login.Password;
    Client.Timeout = Login.Timeout;
}

// Each row gets a new fixture with its own folder, server and login, so the command counts belong
// to one transfer alone.
class FTPTransferTest : public TempDirTest, public testing::WithParamInterface<TTransferCase> {
protected:
    void SetUp() override
    {
        FRoot = makeDir("root");
        ASSERT_TRUE(FServer.Start(FRoot, TFTPServer::Plain));
        TakeLogin(FClient, FServer.Login());
        FClient.CanResume = GetParam().Resume;
        FClient.PassiveMode = !GetParam().Active;
        ASSERT_TRUE(FClient.Login()) << FClient.ResultString().toStdString();
    }
    // No event loop runs between the tests, so objects waiting for deleteLater are freed here,
    // while the server and the client still exist.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The local side holding Initial: a file or a buffer, open for Mode.
    std::unique_ptr<QIODevice> localSide(const QByteArray &Initial, QIODevice::OpenMode Mode)
    {
        if (GetParam().ThroughFile) {
            // Neither open mode used here truncates the file, so Initial survives for a resumed
            // transfer. The position starts at 0.
            auto file = std::make_unique<QFile>(writeFile("local.bin", Initial));
            EXPECT_TRUE(file->open(Mode));
            return file;
        }
        auto buffer = std::make_unique<QBuffer>();
        // The data has to be set before opening, since QBuffer ignores setData while it is open.
        buffer->setData(Initial);
        EXPECT_TRUE(buffer->open(Mode));
        return buffer;
    }
    // Anything that is not a buffer must be the QFile made by localSide, or the cast would be
    // wrong. The file is read through a second handle, so the caller closes the first one
    // beforehand to get its bytes written out.
    static QByteArray contentOf(QIODevice &Local)
    {
        if (auto *buffer = qobject_cast<QBuffer *>(&Local))
            return buffer->data();
        QFile file(static_cast<QFile &>(Local).fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString FRoot;
    // Declared before the client, so the client is destroyed first and the server is still there
    // when its connection ends.
    TFTPServer FServer;
    TQMFTPSend FClient;
};

// Both sizes are odd, so neither the end nor the resume point falls on a block boundary. A resumed
// transfer has 3145805 - 1048581 = 2097224 bytes left to move.
const QByteArray Whole = Pattern(3 * 1024 * 1024 + 77);
const qsizetype Prefix = 1024 * 1024 + 5;

TEST_P(FTPTransferTest, DownloadEndsByteIdenticalAndTheStreamAtItsEnd)
{
    writeFile("root/remote.bin", Whole);
    const bool resume = GetParam().Resume;
    // For a resumed download the correct first part is already in place, and the client has to go
    // on behind it.
    std::unique_ptr<QIODevice> local = localSide(resume ? Whole.left(Prefix) : QByteArray(), QIODevice::ReadWrite);
    ASSERT_TRUE(FClient.RetrieveFileStream(local.get(), "remote.bin", resume)) << FClient.ResultString().toStdString();
    EXPECT_EQ(local->pos(), 0) << "a stream that is not a direct file is rewound for its reader";
    local->close();
    EXPECT_TRUE(contentOf(*local) == Whole);
    // Fetching the whole file again would give the same bytes, so the REST count is what proves
    // that the transfer was really resumed.
    EXPECT_EQ(FServer.Count("REST"), resume ? 1 : 0);
    EXPECT_EQ(FServer.Count("EPRT"), GetParam().Active ? 1 : 0);
}

TEST_P(FTPTransferTest, UploadEndsByteIdentical)
{
    const bool resume = GetParam().Resume;
    // A resumed upload finds the first part on the server, while the local side holds everything,
    // so the client has to skip what is already there.
    if (resume)
        writeFile("root/remote.bin", Whole.left(Prefix));
    std::unique_ptr<QIODevice> local = localSide(Whole, QIODevice::ReadOnly);
    ASSERT_TRUE(FClient.StoreFileStream(local.get(), "remote.bin", resume)) << FClient.ResultString().toStdString();
    QFile remote(FRoot + "/remote.bin");
    ASSERT_TRUE(remote.open(QIODevice::ReadOnly));
    EXPECT_TRUE(remote.readAll() == Whole);
    EXPECT_EQ(FServer.Count("REST"), resume ? 1 : 0);
    EXPECT_EQ(FServer.Count("EPRT"), GetParam().Active ? 1 : 0);
}

// The values after the name are file or buffer, resumed, and active. The function at the end names
// the tests, as in Paths/FTPTransferTest.UploadEndsByteIdentical/FileResumed.
INSTANTIATE_TEST_SUITE_P(Paths, FTPTransferTest,
                         testing::Values(TTransferCase{"File", true, false}, TTransferCase{"FileResumed", true, true},
                                         TTransferCase{"Buffer", false, false},
                                         TTransferCase{"BufferResumed", false, true},
                                         TTransferCase{"FileActive", true, false, true},
                                         TTransferCase{"BufferResumedActive", false, true, true}),
                         [](const testing::TestParamInfo<TTransferCase> &Info) { return std::string(Info.param.Name); });

// Active mode: the server connects to a port the client listens on.
class FTPActiveModeTest : public TempDirTest {
protected:
    void SetUp() override { FRoot = makeDir("root"); }
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Called by each test instead of SetUp because the server's mode differs between them.
    void login(TFTPServer::TMode Mode)
    {
        ASSERT_TRUE(FServer.Start(FRoot, Mode));
        TakeLogin(FClient, FServer.Login());
        FClient.PassiveMode = false;
        ASSERT_TRUE(FClient.Login()) << FClient.ResultString().toStdString();
    }
    // Returns whatever arrived, even after a failed transfer, which is recorded here as a failure
    // of the test.
    QByteArray download(const QByteArray &Name)
    {
        QBuffer local;
        local.open(QIODevice::ReadWrite);
        EXPECT_TRUE(FClient.RetrieveFileStream(&local, Name, false)) << FClient.ResultString().toStdString();
        return local.data();
    }

    QString FRoot;
    TFTPServer FServer;
    TQMFTPSend FClient;
};

TEST_F(FTPActiveModeTest, ServerWithoutEprtIsToldThePortWithPort)
{
    writeFile("root/a.txt", "alpha");
    login(TFTPServer::NoEprt);
    ASSERT_TRUE(FClient.List({}, false)) << FClient.ResultString().toStdString();
    ASSERT_EQ(FClient.FtpList.Items.size(), 1);
    EXPECT_EQ(FClient.FtpList.Items[0].FileName, "a.txt");
    EXPECT_EQ(download("a.txt"), "alpha");
    const QStringList received = FServer.Received();
    // The listing and the download each need a data connection. Each one tries EPRT, is refused
    // and falls back to PORT, which makes four commands in that order, with no passive one among
    // them.
    const QStringList ports = received.filter(QRegularExpression("^(EPRT|PORT|EPSV|PASV)"));
    ASSERT_EQ(ports.size(), 4) << received.join(" / ").toStdString();
    EXPECT_TRUE(ports[0].startsWith("EPRT |1|127.0.0.1|"));
    EXPECT_TRUE(ports[1].startsWith("PORT 127,0,0,1,"));
    EXPECT_TRUE(ports[2].startsWith("EPRT "));
    EXPECT_TRUE(ports[3].startsWith("PORT "));
}

// A connection to the announced port from another address comes first; it
// is closed unread and the server's connection carries the data.
TEST_F(FTPActiveModeTest, DataConnectionFromAnotherAddressIsClosed)
{
    const QByteArray content = Pattern(300000);
    writeFile("root/remote.bin", content);
    login(TFTPServer::Plain);
    QTcpSocket intruder;
    // Response tells replies from commands, and only the EPRT command is of interest. The other
    // socket connects inside this call, which holds the client up until that connection stands.
    FClient.OnStatus = [&](bool Response, const QByteArray &Line) {
        static const QRegularExpression eprt("^EPRT \\|1\\|127\\.0\\.0\\.1\\|(\\d+)\\|$");
        const QRegularExpressionMatch match = eprt.match(QString::fromLatin1(Line));
        if (Response || !match.hasMatch())
            return;
        // On Linux the whole 127 block is loopback, so this gives the socket a source address that
        // differs from the server's without needing a second machine.
        ASSERT_TRUE(intruder.bind(QHostAddress("127.0.0.2")));
        intruder.connectToHost(QHostAddress::LocalHost, match.captured(1).toUShort());
        ASSERT_TRUE(intruder.waitForConnected(5000)) << intruder.errorString().toStdString();
    };
    EXPECT_TRUE(download("remote.bin") == content);
    EXPECT_EQ(FServer.Count("EPRT"), 1);
    ASSERT_EQ(intruder.localAddress(), QHostAddress("127.0.0.2"));
    // The state is checked first because waitForDisconnected returns false for a socket that is
    // already unconnected.
    EXPECT_TRUE(intruder.state() == QAbstractSocket::UnconnectedState || intruder.waitForDisconnected(5000));
    EXPECT_EQ(intruder.bytesAvailable(), 0) << "no data went to the other address";
}

// A server whose listing never ends: the listing stops at 1,000,000 lines
// or 64 MiB, whichever comes first, with a reason, and the connection goes
// on.
class FTPListingLimitTest : public TempDirTest {};

TEST_F(FTPListingLimitTest, ListingThatNeverEndsIsStoppedWithAReason)
{
    TFTPServer server;
    ASSERT_TRUE(server.Start(makeDir("root"), TFTPServer::Endless));
    TQMFTPSend client;
    TakeLogin(client, server.Login());
    ASSERT_TRUE(client.Login()) << client.ResultString().toStdString();
    for (const char *folder : {"short", "long"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(client.List(folder, false));
        EXPECT_EQ(client.ResultString(), "The listing sent by 127.0.0.1 was stopped: the listing is longer than 64 "
                                         "MiB or 1000000 lines");
        EXPECT_TRUE(client.FtpList.Items.isEmpty());
        // A further command shows that the connection is still in step, with no rest of the
        // listing taken for its reply. The second folder is then listed on the same connection.
        EXPECT_TRUE(client.NoOp()) << client.ResultString().toStdString();
    }
}

// A download into a file that takes no bytes (a device that is always
// full, which the bytes cannot be handed to page by page either) fails with
// the file and the reason; the connection goes on, and the next download
// into a plain file arrives whole.
class FTPDownloadFailureTest : public TempDirTest {};

TEST_F(FTPDownloadFailureTest, AFileThatTakesNoBytesFailsTheDownloadWithTheReason)
{
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    const QByteArray content = Pattern(2 * 1024 * 1024 + 3);
    const QString root = makeDir("root");
    writeFile("root/remote.bin", content);
    TFTPServer server;
    ASSERT_TRUE(server.Start(root, TFTPServer::Plain));
    TQMFTPSend client;
    TakeLogin(client, server.Login());
    ASSERT_TRUE(client.Login()) << client.ResultString().toStdString();
    // With this set, the stream is left behind the last byte written instead of being rewound to
    // 0, which the position check at the end relies on.
    client.DirectFile = true;

    QFile full("/dev/full");
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    EXPECT_FALSE(client.RetrieveFileStream(&full, "remote.bin", false));
    // The reason is built from the system's own text for ENOSPC, as its wording depends on the C
    // library and the language.
    EXPECT_EQ(client.ResultString(), "Cannot write the received data to /dev/full: " +
                                         QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_TRUE(client.NoOp()) << client.ResultString().toStdString();

    QFile local(pathOf("local.bin"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    ASSERT_TRUE(client.RetrieveFileStream(&local, "remote.bin", false)) << client.ResultString().toStdString();
    EXPECT_EQ(local.pos(), content.size()) << "the file's position follows the bytes written";
    local.close();
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_TRUE(local.readAll() == content);
}

// What a server answers on the control connection, read without trusting
// it: reply codes, multi-line replies, quoted paths, passive ports and file
// times.
TEST(FTPReplyTextTest, RepliesAreReadAsTheProtocolSaysAndNothingElse)
{
    // State and Code are what the reader reports after the last line. A multi-line reply ends only
    // at its own code followed by a space or nothing: in the third row, 211-not the end and 212
    // other code are passed over and the bare 211 closes it.
    const struct {
        QList<QByteArray> Lines;
        TFTPReplyReader::TState State;
        int Code;
    } replies[] = {
        {{"200 OK"}, TFTPReplyReader::rsComplete, 200},
        {{"211-Features:", " MDTM", "211 End"}, TFTPReplyReader::rsComplete, 211},
        {{"211-Features:", "211-not the end", "212 other code", "211"}, TFTPReplyReader::rsComplete, 211},
        {{"211-Features:", " SIZE"}, TFTPReplyReader::rsMore, 211},
        {{"hello"}, TFTPReplyReader::rsInvalid, 0},
        {{"099 too low"}, TFTPReplyReader::rsInvalid, 0},
        {{""}, TFTPReplyReader::rsInvalid, 0},
    };
    for (const auto &reply : replies) {
        TFTPReplyReader reader;
        TFTPReplyReader::TState state = TFTPReplyReader::rsMore;
        for (const QByteArray &line : reply.Lines)
            state = reader.Feed(line);
        EXPECT_EQ(state, reply.State) << reply.Lines.join('|').constData();
        EXPECT_EQ(reader.Code(), reply.Code) << reply.Lines.join('|').constData();
    }

    // A doubled quote inside the path stands for a single one, so only a quote without a partner
    // ends it. If the end is missing, the result is empty and not the part read so far.
    EXPECT_EQ(FTPQuotedPath("257 \"/a \"\"b\"\"\" is current"), "/a \"b\"");
    EXPECT_EQ(FTPQuotedPath("257 \"/unclosed"), "");
    EXPECT_EQ(FTPQuotedPath("257 no quotes"), "");

    // The flag selects the extended form, with the port before the last bar, or the older one,
    // whose last two numbers are the high and low byte: 25 * 256 + 46 = 6446. A port above 65535,
    // as 99999, gives 0, the answer for an unusable reply.
    EXPECT_EQ(FTPPassivePort("229 Entering Extended Passive Mode (|||6446|)", true), 6446);
    EXPECT_EQ(FTPPassivePort("229 (|||99999|)", true), 0);
    EXPECT_EQ(FTPPassivePort("227 Entering Passive Mode (10,0,0,1,25,46)", false), 25 * 256 + 46);
    EXPECT_EQ(FTPPassivePort("227 (10,0,0,1,256,1)", false), 0) << "a byte is at most 255";
    EXPECT_EQ(FTPPassivePort("227 nothing", false), 0);

    // The times are read as UTC, and digits after the point are a fraction of a second, so .25
    // becomes 250 ms. A month of 13 or another reply code gives an invalid time.
    EXPECT_EQ(FTPModificationTime("213 20240229235958"), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), QTimeZone::utc()));
    EXPECT_EQ(FTPModificationTime("213 20240101000000.25"), QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0, 250), QTimeZone::utc()));
    EXPECT_FALSE(FTPModificationTime("213 20241301000000").isValid());
    EXPECT_FALSE(FTPModificationTime("550 No such file").isValid());
}

// The client is a library of its own on Qt Core and Network: a program that
// only transfers files starts without the GUI libraries and the panels.
TEST(FTPClientLibraryTest, BringsNoGuiLibraryWithIt)
{
    // The process's memory map lists the path of each library it has loaded, so this finds the
    // very file the test is running with.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    QString client;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (const qsizetype path = line.indexOf('/'); path >= 0 && line.endsWith("/libqm_ftp_engine.so"))
            client = QString::fromLocal8Bit(line.mid(path));
    ASSERT_FALSE(client.isEmpty()) << "the FTP client is not in a library of its own";

    QProcess loader;
    // ldd also follows the libraries' own dependencies, so a GUI library brought in indirectly
    // would show up too.
    loader.start(QStringLiteral("ldd"), {client});
    ASSERT_TRUE(loader.waitForFinished(60000));
    const QString needed = QString::fromLocal8Bit(loader.readAllStandardOutput());
    // Without this check, empty output from ldd would pass all the tests below, as it contains
    // none of the names.
    ASSERT_TRUE(needed.contains("libQt6Network")) << needed.toStdString();
    for (const char *gui : {"libQt6Gui", "libQt6Widgets", "libqm_panels", "libqm_foundation", "libqm_fileops.so"})
        EXPECT_FALSE(needed.contains(QLatin1String(gui))) << gui << " comes with the client:\n" << needed.toStdString();
}

} // namespace
