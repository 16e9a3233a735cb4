#include "shell/uSingleInst.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/uSocketFolder.h"
#include "foundation/uWindowsVersion.h"
#include "shell/UHandleNonCMDParams.h"
#include "shell/uQMApplication.h"
#include "platform/FileNameCodec.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace shell {

namespace {

constexpr qsizetype FrameHeaderSize = 16;
// A hand-over is a command line; anything larger is not one of ours.
constexpr quint32 MaxFrameData = 1024 * 1024;

TSingleInstClass &SingleInstFactory()
{
    static TSingleInstClass factory = [] { return std::make_unique<TMySingleInst>(); };
    return factory;
}

std::unique_ptr<TSingleInst> &SingleInstInstance()
{
    static std::unique_ptr<TSingleInst> instance;
    return instance;
}

// This user, or the administrator: an operation this user handed to an
// elevated copy of the program reports its end from there.
bool PeerIsThisUserOrRoot(const QLocalSocket &Peer)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    const int fd = int(Peer.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && (credentials.uid == ::geteuid() || credentials.uid == 0);
}

} // namespace

quint32 RegisterWindowMessage(const QString &Name)
{
    // FNV-1a of the name, folded into the range of registered messages.
    quint32 hash = 2166136261u;
    for (const char byte : Name.toUtf8())
        hash = (hash ^ quint8(byte)) * 16777619u;
    return 0xC000u + hash % 0x4000u;
}

// Whether a server listens at the socket path: a connection on a socket
// that never blocks answers at once, so the window's thread never waits.
// A refused one is a socket left behind by a window that did not end.
bool ServerListensAt(const QString &Path)
{
    const QByteArray raw = QFile::encodeName(Path);
    sockaddr_un address{};
    if (raw.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, raw.constData(), size_t(raw.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    const bool listening = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return listening;
}

TSingleInst::TSingleInst()
    : fEnsureRestoreMsg(RegisterWindowMessage(QStringLiteral("USINGLEINST_ENSURERESTORE")))
{
}

QString TSingleInst::MainWindowClassName() const
{
    return QStringLiteral("SingleInst.MainWdw");
}

quint32 TSingleInst::HandOverMarker() const
{
    return 0;
}

QString TSingleInst::ServerPath() const
{
    const QString folder = foundation::PrivateSocketFolder();
    return folder.isEmpty() ? QString() : folder + MainWindowClassName();
}

std::unique_ptr<QLocalSocket> TSingleInst::FindRunningMainWindow()
{
    const QString path = ServerPath();
    if (path.isEmpty())
        return nullptr;
    auto window = std::make_unique<QLocalSocket>();
    window->connectToServer(path);
    if (!window->waitForConnected(HandOverTimeoutMs))
        return nullptr;
    return window;
}

bool TSingleInst::SendCommandLineToWindow(QLocalSocket &Window)
{
    const QStringList arguments = QCoreApplication::arguments().mid(0, 1) + ProgramArguments();
    // The command-line text has no way to carry a double quote inside an
    // argument; such a start opens its own window instead of being garbled.
    if (!CommandLineCanCarry(arguments)) {
        qWarning("Quillenmark: an argument holds a double quote; starting a window of this process.");
        return false;
    }
    TWindowMessage message;
    message.Msg = WM_COPYDATA;
    message.LParam = HandOverMarker();
    // Carried as the arguments' own bytes, which need not be UTF-8.
    message.Data = platform::TextToFileName(BuildCommandLine(arguments)) + '\0';
    quint32 result = 0;
    return SendWindowMessage(Window, message, result) && result == 1;
}

bool TSingleInst::HandOverToRunningInstance(QLocalSocket &Window)
{
    bool answer = QCoreApplication::arguments().size() <= 1 || SendCommandLineToWindow(Window);
    if (answer) {
        // A window that no longer answers does not keep this start from
        // opening its own.
        TWindowMessage restore;
        restore.Msg = fEnsureRestoreMsg;
        quint32 result = 0;
        answer = SendWindowMessage(Window, restore, result);
    }
    return answer;
}

bool TSingleInst::CanStartApp()
{
    const std::unique_ptr<QLocalSocket> window = FindRunningMainWindow();
    return !window || !HandOverToRunningInstance(*window);
}

bool TSingleInst::CreateParams(QWidget *MainWindow, TWindowProc WndProc)
{
    FMainWindow = MainWindow;
    FWndProc = std::move(WndProc);
    const QString path = ServerPath();
    if (path.isEmpty())
        return false;
    auto *server = new QLocalServer(MainWindow);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        if (ServerListensAt(path)) {
            delete server;
            return false;
        }
        // Left behind by a main window that did not end normally.
        QLocalServer::removeServer(path);
        if (!server->listen(path)) {
            qWarning("Quillenmark: cannot listen on %s: %s", qUtf8Printable(path),
                     qUtf8Printable(server->errorString()));
            delete server;
            return false;
        }
    }
    connect(server, &QLocalServer::newConnection, this, &TSingleInst::AcceptConnections);
    FServer = server;
    return true;
}

void TSingleInst::AcceptConnections()
{
    while (QLocalSocket *peer = FServer ? FServer->nextPendingConnection() : nullptr) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        if (!PeerIsThisUserOrRoot(*peer)) {
            peer->abort();
            continue;
        }
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { ReadFrames(peer); });
        ReadFrames(peer);
    }
}

void TSingleInst::ReadFrames(QLocalSocket *Peer)
{
    while (Peer->bytesAvailable() >= FrameHeaderSize) {
        const QByteArray header = Peer->peek(FrameHeaderSize);
        const quint32 dataSize = qFromLittleEndian<quint32>(header.constData() + 12);
        if (dataSize > MaxFrameData) {
            Peer->abort();
            return;
        }
        if (Peer->bytesAvailable() < FrameHeaderSize + qint64(dataSize))
            return;
        Peer->read(FrameHeaderSize);
        TWindowMessage message;
        message.Msg = qFromLittleEndian<quint32>(header.constData());
        message.WParam = qFromLittleEndian<quint32>(header.constData() + 4);
        message.LParam = qFromLittleEndian<quint32>(header.constData() + 8);
        message.Data = Peer->read(dataSize);
        // The handler may run a nested event loop (a message box), in which
        // the peer can hang up and its connection be freed.
        const QPointer<QLocalSocket> peer(Peer);
        const quint32 result = DispatchMessage(message);
        if (!peer || peer->state() != QLocalSocket::ConnectedState)
            return;
        QByteArray reply(4, '\0');
        qToLittleEndian<quint32>(result, reply.data());
        Peer->write(reply);
    }
}

quint32 TSingleInst::DispatchMessage(const TWindowMessage &Message)
{
    quint32 result = 0;
    try {
        if (FWndProc)
            result = FWndProc(Message);
        else
            HandleMessages(Message, result);
    } catch (...) {
        result = 0;
        HandleUnexpectedException(std::current_exception());
    }
    return result;
}

bool TSingleInst::HandleMessages(const TWindowMessage &Message, quint32 &Result)
{
    if (Message.Msg == WM_COPYDATA) {
        Result = ReceiveHandOver(Message);
        return true;
    }
    if (Message.Msg == fEnsureRestoreMsg) {
        RestoreMainWindow();
        Result = 1;
        return true;
    }
    return false;
}

quint32 TSingleInst::ReceiveHandOver(const TWindowMessage &Message)
{
    if (Message.LParam != HandOverMarker() || !OnProcessParam)
        return 0;
    const qsizetype end = Message.Data.indexOf('\0');
    OnProcessParam(platform::FileNameToText(end < 0 ? Message.Data : Message.Data.left(end)));
    return 1;
}

void TSingleInst::RestoreMainWindow()
{
    if (!FMainWindow)
        return;
    if (FMainWindow->isMinimized())
        FMainWindow->showNormal();
    FMainWindow->show();
    FMainWindow->raise();
    FMainWindow->activateWindow();
}

QString TMySingleInst::MainWindowClassName() const
{
    const foundation::TCEVersionInfo version(QCoreApplication::applicationFilePath());
    return QStringLiteral("Quillenmark.") + version.ProductVersion();
}

quint32 TMySingleInst::HandOverMarker() const
{
    return 0x514D4831; // "QMH1"
}

void RegisterSingleInstClass(TSingleInstClass Factory)
{
    SingleInstFactory() = std::move(Factory);
}

TSingleInst *SingleInstObject()
{
    std::unique_ptr<TSingleInst> &instance = SingleInstInstance();
    if (!instance)
        instance = SingleInstFactory()();
    return instance.get();
}

} // namespace shell
