/*
 * Checks how a second program start hands its command line to a window that is already running.
 * The receiver listens on a local socket in this process while the real executable runs as a
 * child, so listening has to begin before the child starts. The receiver can answer only while
 * this process turns its event loop, which is why the tests pump events as they wait. Other tests
 * leave the child out and pass messages or raw frames straight to the receiver.
 */
#include "shell/uSingleInst.h"

#include "app/MainRoleFixture.h"
#include "foundation/uSocketFolder.h"
#include "shell/UHandleNonCMDParams.h"
#include "support/EventWait.h"
#include "platform/FileNameCodec.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <sys/stat.h>

using namespace shell;

namespace {

// Builds a request frame: four little-endian 32-bit words for Msg, WParam, LParam and data size,
// then the data. "prog -QMLeft /x" with its zero byte is 16 bytes, so the size word is 16 and the
// frame 32 bytes long.
QByteArray frameOf(const TWindowMessage &Message)
{
    QByteArray header(16, '\0');
    qToLittleEndian<quint32>(Message.Msg, header.data());
    qToLittleEndian<quint32>(Message.WParam, header.data() + 4);
    qToLittleEndian<quint32>(Message.LParam, header.data() + 8);
    qToLittleEndian<quint32>(quint32(Message.Data.size()), header.data() + 12);
    return header + Message.Data;
}

// This process plays the running main window; the real executable is the
// second start.
class SingleInstTest : public MainRoleTest {
protected:
    void SetUp() override
    {
        MainRoleTest::SetUp();
        // The environment belongs to the whole process, so the old value is kept for TearDown to
        // put back.
        FSavedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtimeFolder().toUtf8());
        writeSettings("[General]\nRunOnce=1\n");
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", FSavedRuntime); }

    // Without a handler the receiver still listens but refuses hand-overs. The ASSERT_TRUE below
    // leaves only this helper, not the test that called it.
    void listen(bool withHandler)
    {
        if (withHandler)
            receiver.OnProcessParam = [this](const QString &Param) { received.append(Param); };
        ASSERT_TRUE(receiver.CreateParams(&window, {}));
    }

    // Serves the socket until the child has ended.
    static void serveUntilFinished(QProcess &child)
    {
        // Both sides have to advance: processEvents lets the receiver answer, and waitForFinished
        // notices the child's end. Blocking on the child alone would leave it waiting for an
        // answer. After 30 seconds the loop gives up and the check below judges the child.
        const QDeadlineTimer deadline(30000);
        while (child.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            child.waitForFinished(20);
        }
        expectNormalEnd(child);
    }

    static QByteArray fileContent(const QString &file)
    {
        // A file that cannot be opened reads the same as an empty one.
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TMySingleInst receiver;
    QWidget window;
    QStringList received;

private:
    QByteArray FSavedRuntime;
};

} // namespace

TEST_F(SingleInstTest, SecondStartHandsOverItsCommandLineAndEnds)
{
    listen(true);
    const QString folder = makeDir("a folder");
    const QByteArray settingsBefore = fileContent(iniFilePath());
    // Every argument arrives, empty ones included.
    const QStringList argumentLists[] = {{"-QMLeft", folder}, {"-QMLeft", "", "-QMRight", folder}};
    for (const QStringList &arguments : argumentLists) {
        received.clear();
        QProcess second;
        start(second, arguments);
        serveUntilFinished(second);
        // The whole command line arrives as one string in one call, and ParamsOf splits it again.
        // In the second list the empty argument must come out as an entry of its own.
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(ParamsOf(received.first()), arguments);
    }
    // The test does not show the window, so the hand-over must have done it.
    EXPECT_TRUE(window.isVisible()) << "the running window comes to the front";
    EXPECT_EQ(fileContent(iniFilePath()), settingsBefore) << "the second start opened no window";
}

// A folder whose name is not UTF-8 arrives as the same bytes; the shell
// starts the executable because only it passes such an argument unchanged.
TEST_F(SingleInstTest, SecondStartHandsOverAFolderNamedByBytesThatAreNotUtf8)
{
    listen(true);
    // A lone 0xE9 begins a longer UTF-8 sequence that nothing completes, so this name is not valid
    // UTF-8. mkdir takes the bytes unconverted.
    const QByteArray raw = platform::TextToFileName(path()) + "/dir\xe9";
    ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
    QProcess second;
    // After -c and the script, sh takes the next word as $0, the executable, and the one after as
    // $1, the parent folder. Octal 351 is 3*64 + 5*8 + 1 = 233 = 0xE9, the byte in raw. With exec
    // the shell becomes the executable, so the child being watched is the program itself.
    start(second,
          {"-c", "exec \"$0\" -QMLeft \"$1/$(printf 'dir\\351')\"", QuillenmarkExecutable(), path()}, false,
          "/bin/sh");
    serveUntilFinished(second);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(ParamsOf(received.first()), QStringList({"-QMLeft", platform::FileNameToText(raw)}));
}

TEST_F(SingleInstTest, SecondStartWithoutArgumentsOnlyRestoresTheWindow)
{
    listen(true);
    QProcess second;
    start(second, {});
    serveUntilFinished(second);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(SingleInstTest, RefusedHandOverLetsTheSecondStartOpenItsOwnWindow)
{
    // With no handler the hand-over is refused, and the second start goes on alone. The folder it
    // saves in its settings proves that it opened its own window.
    listen(false);
    const QString folder = makeDir("own");
    QProcess second;
    start(second, {"-QMLeft", folder}, true);
    serveUntilFinished(second);
    EXPECT_EQ(savedPanelFolder(iniFilePath(), "CheminLV1"), folder);
}

TEST_F(SingleInstTest, OnlyOwnHandOversWithAHandlerAreTaken)
{
    listen(true);
    TWindowMessage message;
    message.Msg = WM_COPYDATA;
    message.Data = "prog -QMLeft /x";
    // Appended as a character, because a string literal ends at its first zero byte. Only the 15
    // characters before it may reach the handler.
    message.Data += '\0';
    message.Data += "ignored after the zero byte";
    const struct {
        quint32 marker;
        bool handler;
        quint32 result;
    } cases[] = {
        {receiver.HandOverMarker(), true, 1},
        {receiver.HandOverMarker() + 1, true, 0},
        {receiver.HandOverMarker(), false, 0},
    };
    for (const auto &c : cases) {
        received.clear();
        // This row has to stay last, as the handler is not set again.
        if (!c.handler)
            receiver.OnProcessParam = nullptr;
        message.LParam = c.marker;
        // 99 is neither possible answer, so a result left untouched fails. A refused hand-over
        // still returns true, since the message was recognised; the unrelated message after the
        // loop returns false.
        quint32 result = 99;
        EXPECT_TRUE(receiver.HandleMessages(message, result));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(received, c.result == 1 ? QStringList{"prog -QMLeft /x"} : QStringList{});
    }
    quint32 result = 0;
    EXPECT_FALSE(receiver.HandleMessages({WM_USER + 1, 0, 0, {}}, result));
}

TEST_F(SingleInstTest, OversizedFramesCloseTheConnection)
{
    listen(true);
    QLocalSocket peer;
    peer.connectToServer(receiver.ServerPath());
    ASSERT_TRUE(peer.waitForConnected(5000));
    QByteArray header(16, '\0');
    qToLittleEndian<quint32>(WM_COPYDATA, header.data());
    qToLittleEndian<quint32>(receiver.HandOverMarker(), header.data() + 8);
    // The header announces 2147483647 bytes and none follow, so the connection has to close on the
    // size alone.
    qToLittleEndian<quint32>(0x7FFFFFFF, header.data() + 12);
    peer.write(header);
    peer.flush();
    const QDeadlineTimer deadline(10000);
    while (peer.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        peer.waitForDisconnected(20);
    }
    EXPECT_NE(peer.state(), QLocalSocket::ConnectedState);
    EXPECT_TRUE(received.isEmpty());
}

// A hand-over that opens a message box runs a nested event loop; the second
// start may hang up meanwhile (or give up waiting), which frees the
// connection. The window must survive that and go on serving.
TEST_F(SingleInstTest, APeerThatHangsUpWhileTheMessageIsHandledIsNotAnsweredButOthersAre)
{
    bool boxShown = false;
    QLocalSocket first;
    ASSERT_TRUE(receiver.CreateParams(&window, [&](const TWindowMessage &Message) -> quint32 {
        // Anything but the first hand-over is answered with 2, the value the second peer looks for
        // at the end.
        if (Message.Msg != WM_COPYDATA || boxShown)
            return 2;
        boxShown = true;
        // The served connection is a child of the window. QPointer becomes null when it is
        // destroyed, so its end can be seen without touching freed memory.
        QPointer<QLocalSocket> served = window.findChild<QLocalSocket *>();
        QEventLoop box;
        if (served)
            QObject::connect(served, &QObject::destroyed, &box, &QEventLoop::quit);
        // Ends the nested loop after ten seconds if the connection stays, so the test fails
        // instead of hanging.
        QTimer::singleShot(10000, &box, &QEventLoop::quit);
        first.abort();
        if (served)
            box.exec();
        EXPECT_TRUE(served.isNull()) << "the connection went while the box was open";
        return 1;
    }));
    first.connectToServer(receiver.ServerPath());
    ASSERT_TRUE(first.waitForConnected(5000));
    TWindowMessage handOver;
    handOver.Msg = WM_COPYDATA;
    handOver.Data = "prog -QMLeft /x";
    handOver.Data += '\0';
    first.write(frameOf(handOver));
    first.flush();
    ASSERT_TRUE(WaitUntil([&] { return boxShown; }));

    QLocalSocket second;
    second.connectToServer(receiver.ServerPath());
    ASSERT_TRUE(second.waitForConnected(5000));
    second.write(frameOf({WM_USER + 1, 0, 0, {}}));
    second.flush();
    ASSERT_TRUE(WaitUntil(
        [&] { return second.bytesAvailable() >= 4 || second.state() != QLocalSocket::ConnectedState; }, 10000));
    // An answer is one 32-bit number, four bytes. The wait above also ends on a disconnect, which
    // then fails here without using up the ten seconds.
    ASSERT_EQ(second.bytesAvailable(), 4);
    EXPECT_EQ(qFromLittleEndian<quint32>(second.read(4).constData()), 2u);
}

TEST_F(SingleInstTest, TheSocketLivesInAPrivateFolderOnly)
{
    EXPECT_EQ(foundation::PrivateSocketFolder(), runtimeFolder() + '/');
    // A runtime folder others can enter is not used.
    QFile::setPermissions(runtimeFolder(), QFile::permissions(runtimeFolder()) | QFileDevice::ExeOther
                                               | QFileDevice::ReadOther);
    EXPECT_NE(foundation::PrivateSocketFolder(), runtimeFolder() + '/');
}
