#include "fileops/uQMFTPSend.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileDevice>
#include <QHostAddress>
#include <QIODevice>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimeZone>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace fileops {

namespace {

// Large blocks keep a loopback transfer near the speed of the disk.
constexpr qint64 TransferBlock = 256 * 1024;
// Written data waiting in the socket beyond this is flushed first, so a
// fast source never piles up in memory.
constexpr qint64 MaxPendingWrite = 1024 * 1024;
// Block of the unencrypted download path, which moves bytes between the
// socket and the file without the socket's own buffering.
constexpr size_t DirectBlock = 1024 * 1024;
// Block of the unencrypted upload path: the size a receiving server on this
// machine read fastest.
constexpr qint64 UploadBlock = 64 * 1024;
// A reply line longer than this is not an FTP reply.
constexpr qint64 MaxReplyLine = 64 * 1024;

// A listing as it arrives, up to the limits: a server whose listing never
// ends must not fill the memory.
class TListingBuffer : public QIODevice {
public:
    TListingBuffer() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    QByteArray Data;
    bool Overflowed = false;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *Bytes, qint64 Size) override
    {
        const qint64 lines = std::count(Bytes, Bytes + Size, '\n');
        if (Data.size() + Size > MaxListingBytes || FLines + lines > MaxListingLines) {
            Overflowed = true;
            setErrorString(QStringLiteral("the listing is longer than %1 MiB or %2 lines")
                               .arg(MaxListingBytes / (1024 * 1024))
                               .arg(MaxListingLines));
            return -1;
        }
        Data.append(Bytes, Size);
        FLines += lines;
        return Size;
    }

private:
    qint64 FLines = 0;
};

QByteArray WithoutLineEnd(QByteArray Line)
{
    while (Line.endsWith('\n') || Line.endsWith('\r'))
        Line.chop(1);
    return Line;
}

QString ErrorsText(const QList<QSslError> &Errors)
{
    QStringList texts;
    for (const QSslError &error : Errors)
        texts.append(error.errorString());
    return texts.join(QStringLiteral("; "));
}

// The open file behind Stream, when its bytes may be moved by descriptor:
// an open file whose buffered writes are flushed first.
QFileDevice *OpenFileOf(QIODevice *Stream)
{
    auto *file = qobject_cast<QFileDevice *>(Stream);
    if (!file || file->handle() < 0 || !file->flush())
        return nullptr;
    return file;
}

// A wait is cut into slices this long, so an interruption is seen soon.
constexpr qint64 WaitSlice = 50;

int SliceOf(const QDeadlineTimer &Deadline)
{
    return int(std::clamp<qint64>(Deadline.remainingTime(), 0, WaitSlice));
}

// A socket wait that ended without an error other than its time running
// out: the connection is still there to wait on.
bool StillWaiting(const QAbstractSocket &Socket)
{
    const QAbstractSocket::SocketError error = Socket.error();
    return Socket.state() != QAbstractSocket::UnconnectedState &&
           (error == QAbstractSocket::SocketTimeoutError || error == QAbstractSocket::UnknownSocketError);
}

// Keeps the descriptors of accepted connections instead of making sockets
// of them: the one of the right peer becomes the data socket (the TLS client
// side when the data is protected), any other is closed unread.
class TActiveDataListener : public QTcpServer {
public:
    ~TActiveDataListener() override
    {
        for (const qintptr descriptor : std::as_const(FAccepted))
            ::close(int(descriptor));
    }
    // The next accepted descriptor, or -1.
    qintptr TakeAccepted() { return FAccepted.isEmpty() ? -1 : FAccepted.takeFirst(); }

protected:
    void incomingConnection(qintptr Descriptor) override { FAccepted.append(Descriptor); }

private:
    QList<qintptr> FAccepted;
};

QHostAddress PeerOf(qintptr Descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getpeername(int(Descriptor), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
    return QHostAddress(reinterpret_cast<const sockaddr *>(&address));
}

bool IsSameHost(const QHostAddress &One, const QHostAddress &Other)
{
    return One.isEqual(Other, QHostAddress::ConvertV4MappedToIPv4);
}

// The address as EPRT names it: no scope, an IPv4-mapped one as IPv4.
QHostAddress PlainAddress(const QHostAddress &Address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = Address.toIPv4Address(&isIPv4);
    if (isIPv4)
        return QHostAddress(ipv4);
    QHostAddress plain = Address;
    plain.setScopeId({});
    return plain;
}

} // namespace

int FTPReplyCodeOf(const QByteArray &Line)
{
    if (Line.size() < 3 || !std::isdigit(uchar(Line[0])) || !std::isdigit(uchar(Line[1])) ||
        !std::isdigit(uchar(Line[2])) || Line[0] == '0')
        return 0;
    return Line.left(3).toInt();
}

TFTPReplyReader::TState TFTPReplyReader::Feed(const QByteArray &Line)
{
    if (FState != rsMore)
        return FState;
    FLines.append(Line);
    const int code = FTPReplyCodeOf(Line);
    if (FLines.size() == 1) {
        FCode = code;
        if (code == 0)
            return FState = rsInvalid;
        return FState = Line.size() > 3 && Line[3] == '-' ? rsMore : rsComplete;
    }
    // A line of the reply's own code followed by a blank (or nothing) ends
    // it; any other line is text inside it.
    if (code == FCode && (Line.size() == 3 || Line[3] == ' '))
        return FState = rsComplete;
    if (FLines.size() > MaxReplyLines)
        return FState = rsInvalid;
    return FState;
}

QByteArray FTPQuotedPath(const QByteArray &Line)
{
    // 257 "folder" comment; quotes inside the name are doubled.
    const qsizetype first = Line.indexOf('"');
    if (first < 0)
        return {};
    QByteArray path;
    for (qsizetype i = first + 1; i < Line.size(); ++i) {
        if (Line[i] == '"') {
            if (i + 1 < Line.size() && Line[i + 1] == '"') {
                path.append('"');
                ++i;
                continue;
            }
            return path;
        }
        path.append(Line[i]);
    }
    // No closing quote: not a path.
    return {};
}

quint16 FTPPassivePort(const QString &Reply, bool Extended)
{
    if (Extended) {
        // 229 Entering Extended Passive Mode (|||port|)
        static const QRegularExpression epsv(QStringLiteral("\\(\\|\\|\\|(\\d{1,5})\\|\\)"));
        const QRegularExpressionMatch match = epsv.match(Reply);
        return match.hasMatch() ? match.captured(1).toUShort() : 0;
    }
    // 227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)
    static const QRegularExpression pasv(QStringLiteral("\\d{1,3},\\d{1,3},\\d{1,3},\\d{1,3},(\\d{1,3}),(\\d{1,3})"));
    const QRegularExpressionMatch match = pasv.match(Reply);
    if (!match.hasMatch())
        return 0;
    const uint high = match.captured(1).toUInt();
    const uint low = match.captured(2).toUInt();
    return high > 255 || low > 255 ? 0 : quint16(high * 256 + low);
}

QDateTime FTPModificationTime(const QByteArray &Reply)
{
    // 213 YYYYMMDDhhmmss, a fraction of a second after a dot allowed; UTC.
    static const QRegularExpression mdtm(QStringLiteral("^213 (\\d{14})(\\.\\d{1,9})?\\s*$"));
    const QRegularExpressionMatch match = mdtm.match(QString::fromLatin1(Reply));
    if (!match.hasMatch())
        return {};
    const QString digits = match.captured(1);
    const QDate date = QDate::fromString(digits.left(8), QStringLiteral("yyyyMMdd"));
    const QTime clock = QTime::fromString(digits.mid(8), QStringLiteral("HHmmss"));
    if (!date.isValid() || !clock.isValid())
        return {};
    QDateTime time(date, clock, QTimeZone::utc());
    const QString fraction = match.captured(2).mid(1);
    if (!fraction.isEmpty())
        time = time.addMSecs(QString(fraction + QStringLiteral("00")).left(3).toInt());
    return time;
}

QString CertificateDigest(const QSslCertificate &Certificate)
{
    return QString::fromLatin1(Certificate.digest(QCryptographicHash::Sha256).toHex());
}

void TQMFTPSend::TSocketDeleter::operator()(QSslSocket *Socket) const
{
    Socket->disconnect();
    Socket->abort();
    Socket->deleteLater();
}

TQMFTPSend::TQMFTPSend() : SslConfiguration(QSslConfiguration::defaultConfiguration()) {}

TQMFTPSend::~TQMFTPSend() = default;

TQMFTPSend::TSocket TQMFTPSend::NewSocket()
{
    TSocket socket(new QSslSocket);
    QSslSocket *raw = socket.get();
    raw->setSslConfiguration(SslConfiguration);
    raw->setPeerVerifyName(TargetHost);
    // Nothing is asked here: a question inside the handshake would keep the
    // server waiting, and on the GUI thread its event loop would run inside
    // the socket's own signal. The login asks once the connection is gone.
    QObject::connect(raw, &QSslSocket::sslErrors, raw, [this, raw](const QList<QSslError> &Errors) {
        const QSslCertificate certificate = raw->peerCertificate();
        if (certificate.isNull())
            return;
        if (AcceptedCertificates.contains(CertificateDigest(certificate))) {
            raw->ignoreSslErrors(Errors);
            return;
        }
        FUntrustedCertificate = certificate;
        FUntrustedErrors = Errors;
    });
    return socket;
}

void TQMFTPSend::Fail(const QString &Text)
{
    FResultString = Text;
}

bool TQMFTPSend::IsInterrupted() const
{
    return Interrupted && *Interrupted;
}

bool TQMFTPSend::WaitOn(QAbstractSocket &Socket, const std::function<bool(int)> &Wait)
{
    const QDeadlineTimer deadline(Timeout);
    while (!IsInterrupted()) {
        if (Wait(SliceOf(deadline)))
            return true;
        if (deadline.hasExpired() || !StillWaiting(Socket))
            return false;
    }
    return false;
}

bool TQMFTPSend::WaitForSocket(int Socket, short Events)
{
    const QDeadlineTimer deadline(Timeout);
    pollfd entry{Socket, Events, 0};
    while (!IsInterrupted()) {
        const int ready = ::poll(&entry, 1, SliceOf(deadline));
        if (ready > 0)
            return true;
        if ((ready < 0 && errno != EINTR) || deadline.hasExpired())
            return false;
    }
    return false;
}

bool TQMFTPSend::WaitForEncryption(QSslSocket &Socket)
{
    if (WaitOn(Socket, [&Socket](int Slice) { return Socket.waitForEncrypted(Slice); }))
        return true;
    const QList<QSslError> errors = Socket.sslHandshakeErrors();
    if (!errors.isEmpty())
        Fail(QStringLiteral("The certificate of %1 was not accepted: %2").arg(TargetHost, ErrorsText(errors)));
    else
        Fail(QStringLiteral("No secure connection with %1: %2").arg(TargetHost, Socket.errorString()));
    return false;
}

bool TQMFTPSend::Connect()
{
    FControl.reset();
    FLoggedIn = false;
    FTlsControl = false;
    FProtectedData = false;
    FLossReason.clear();
    bool portOk = false;
    const quint16 port = TargetPort.trimmed().toUShort(&portOk);
    if (!portOk || port == 0) {
        Fail(QStringLiteral("The port \"%1\" of %2 is not a port number").arg(TargetPort, TargetHost));
        return false;
    }
    FControl = NewSocket();
    if (FullSSL) {
        FControl->connectToHostEncrypted(TargetHost, port, TargetHost);
        if (!FControl->waitForConnected(Timeout)) {
            Fail(QStringLiteral("Cannot connect to %1: %2").arg(TargetHost, FControl->errorString()));
            return false;
        }
        if (!WaitForEncryption(*FControl))
            return false;
        FTlsControl = true;
    } else {
        FControl->connectToHost(TargetHost, port);
        if (!FControl->waitForConnected(Timeout)) {
            Fail(QStringLiteral("Cannot connect to %1: %2").arg(TargetHost, FControl->errorString()));
            return false;
        }
    }
    return ReadReply() / 100 == 2;
}

bool TQMFTPSend::StartControlTls()
{
    const int code = FTPCommand("AUTH TLS");
    if (code != 234) {
        if (code != 0)
            Fail(QStringLiteral("%1 refused a secure connection: %2").arg(TargetHost, FResultString));
        return false;
    }
    FControl->startClientEncryption();
    if (!WaitForEncryption(*FControl))
        return false;
    FTlsControl = true;
    return true;
}

bool TQMFTPSend::OpenSecuredControl()
{
    FUntrustedCertificate.clear();
    FUntrustedErrors.clear();
    if (Connect() && (!AutoTLS || FullSSL || StartControlTls()))
        return true;
    FControl.reset();
    return false;
}

bool TQMFTPSend::AcceptUntrustedCertificate()
{
    if (FUntrustedCertificate.isNull() || !OnCertificateQuestion)
        return false;
    const QSslCertificate certificate = FUntrustedCertificate;
    if (!OnCertificateQuestion(TargetHost, certificate, FUntrustedErrors))
        return false;
    AcceptedCertificates.append(CertificateDigest(certificate));
    return true;
}

bool TQMFTPSend::Login()
{
    // Credentials go only over the connection the settings ask for: a
    // refused or failed AUTH TLS ends the login before USER and PASS. An
    // accepted certificate is pinned and the connection made again; should
    // the server then show yet another one, the login fails.
    if (!OpenSecuredControl() && (!AcceptUntrustedCertificate() || !OpenSecuredControl()))
        return false;
    int code = FTPCommand("USER " + UserName.toUtf8());
    if (code == 331)
        code = FTPCommand("PASS " + Password.toUtf8());
    if (code / 100 != 2)
        return false;
    if (FTlsControl) {
        FTPCommand("PBSZ 0");
        if (FTPCommand("PROT P") / 100 != 2) {
            Fail(QStringLiteral("%1 refused to protect the data connection: %2").arg(TargetHost, FResultString));
            return false;
        }
        FProtectedData = true;
    }
    FLoggedIn = true;
    return true;
}

bool TQMFTPSend::Logout()
{
    const bool ok = FTPCommand("QUIT") / 100 == 2;
    FControl.reset();
    FLoggedIn = false;
    return ok;
}

bool TQMFTPSend::IsLoggedIn() const
{
    return FLoggedIn && FControl && FControl->state() == QAbstractSocket::ConnectedState;
}

bool TQMFTPSend::SendLine(const QByteArray &Line)
{
    if (!FControl || FControl->state() != QAbstractSocket::ConnectedState) {
        FResultCode = 0;
        Fail(QStringLiteral("Not connected to %1").arg(TargetHost));
        return false;
    }
    if (OnStatus)
        OnStatus(false, Line);
    FControl->write(Line + "\r\n");
    while (FControl->bytesToWrite() > 0)
        if (!WaitOn(*FControl, [this](int Slice) { return FControl->waitForBytesWritten(Slice); })) {
            FResultCode = 0;
            FLossReason = FControl->errorString();
            Fail(QStringLiteral("The connection to %1 was lost: %2").arg(TargetHost, FLossReason));
            return false;
        }
    return true;
}

bool TQMFTPSend::ReadLine(QSslSocket &Socket, QByteArray &Line)
{
    while (!Socket.canReadLine()) {
        if (Socket.bytesAvailable() > MaxReplyLine ||
            !WaitOn(Socket, [&Socket](int Slice) { return Socket.waitForReadyRead(Slice); }))
            return false;
    }
    Line = WithoutLineEnd(Socket.readLine(MaxReplyLine));
    return true;
}

int TQMFTPSend::ReadReply()
{
    FResultCode = 0;
    FFullResult.clear();
    TFTPReplyReader reply;
    QByteArray line;
    TFTPReplyReader::TState state = TFTPReplyReader::rsMore;
    while (state == TFTPReplyReader::rsMore) {
        if (!FControl || !ReadLine(*FControl, line)) {
            if (FControl)
                FLossReason = FControl->errorString();
            Fail(QStringLiteral("The connection to %1 was lost: %2")
                     .arg(TargetHost, FControl ? FControl->errorString() : QStringLiteral("closed")));
            FControl.reset();
            FLoggedIn = false;
            return 0;
        }
        if (OnStatus)
            OnStatus(true, line);
        state = reply.Feed(line);
    }
    FFullResult = reply.Lines();
    if (state == TFTPReplyReader::rsInvalid) {
        Fail(QStringLiteral("%1 sent no FTP reply: %2").arg(TargetHost, QString::fromUtf8(line.left(80))));
        FControl.reset();
        FLoggedIn = false;
        return 0;
    }
    FResultCode = reply.Code();
    FResultString = QString::fromUtf8(line);
    return FResultCode;
}

int TQMFTPSend::FTPCommand(const QByteArray &Command)
{
    if (!SendLine(Command))
        return 0;
    return ReadReply();
}

bool TQMFTPSend::NoOp()
{
    return FTPCommand("NOOP") / 100 == 2;
}

bool TQMFTPSend::ChangeWorkingDir(const QByteArray &Path)
{
    return FTPCommand("CWD " + Path) / 100 == 2;
}

QByteArray TQMFTPSend::GetCurrentDir()
{
    if (FTPCommand("PWD") != 257)
        return {};
    return FTPQuotedPath(FFullResult.value(FFullResult.size() - 1));
}

QDateTime TQMFTPSend::ModificationTime(const QByteArray &Path)
{
    if (FTPCommand("MDTM " + Path) != 213)
        return {};
    return FTPModificationTime(FFullResult.value(FFullResult.size() - 1));
}

bool TQMFTPSend::CreateDir(const QByteArray &Path)
{
    return FTPCommand("MKD " + Path) / 100 == 2;
}

bool TQMFTPSend::DeleteDir(const QByteArray &Path)
{
    return FTPCommand("RMD " + Path) / 100 == 2;
}

bool TQMFTPSend::DeleteFile(const QByteArray &Path)
{
    return FTPCommand("DELE " + Path) / 100 == 2;
}

bool TQMFTPSend::RenameFile(const QByteArray &OldName, const QByteArray &NewName)
{
    return FTPCommand("RNFR " + OldName) / 100 == 3 && FTPCommand("RNTO " + NewName) / 100 == 2;
}

qint64 TQMFTPSend::FileSize(const QByteArray &Path)
{
    if (FTPCommand("SIZE " + Path) != 213)
        return -1;
    bool ok = false;
    const qint64 size = FResultString.mid(4).trimmed().toLongLong(&ok);
    return ok ? size : -1;
}

void TQMFTPSend::Abort()
{
    FAbort = true;
}

bool TQMFTPSend::Report(int Reason, qint64 Value)
{
    if (OnDataStatus && OnDataStatus(Reason, Value))
        FAbort = true;
    return FAbort;
}

bool TQMFTPSend::SetTransferType()
{
    return FTPCommand(BinaryMode ? "TYPE I" : "TYPE A") / 100 == 2;
}

quint16 TQMFTPSend::PassivePort()
{
    // Only the port of the reply is used: the data connection goes to the
    // server of the control connection, never to an address it names.
    if (FTPCommand("EPSV") == 229)
        if (const quint16 port = FTPPassivePort(FResultString, true))
            return port;
    if (!FControl || FTPCommand("PASV") != 227)
        return 0;
    return FTPPassivePort(FResultString, false);
}

bool TQMFTPSend::OpenDataConnection(TDataConnection &Data)
{
    return PassiveMode ? OpenPassiveConnection(Data) : OpenActiveListener(Data);
}

bool TQMFTPSend::OpenPassiveConnection(TDataConnection &Data)
{
    const quint16 port = PassivePort();
    if (port == 0 || !FControl) {
        if (FResultCode != 0)
            Fail(QStringLiteral("%1 opened no data connection: %2").arg(TargetHost, FResultString));
        return false;
    }
    Data.Socket = NewSocket();
    if (FProtectedData)
        Data.Socket->connectToHostEncrypted(FControl->peerAddress().toString(), port, TargetHost);
    else
        Data.Socket->connectToHost(FControl->peerAddress(), port);
    if (!Data.Socket->waitForConnected(Timeout)) {
        Fail(QStringLiteral("No data connection to %1: %2").arg(TargetHost, Data.Socket->errorString()));
        return false;
    }
    return true;
}

// Active mode: a listener on the address the control connection uses here,
// on a port the system picks, announced to the server.
bool TQMFTPSend::OpenActiveListener(TDataConnection &Data)
{
    if (!FControl)
        return false;
    auto listener = std::make_unique<TActiveDataListener>();
    if (!listener->listen(PlainAddress(FControl->localAddress()), 0)) {
        Fail(QStringLiteral("Cannot wait for a data connection from %1: %2").arg(TargetHost, listener->errorString()));
        return false;
    }
    if (!AnnounceActivePort(listener->serverPort())) {
        if (FResultCode != 0)
            Fail(QStringLiteral("%1 opened no data connection: %2").arg(TargetHost, FResultString));
        return false;
    }
    Data.Listener = std::move(listener);
    return true;
}

bool TQMFTPSend::AnnounceActivePort(quint16 Port)
{
    const QHostAddress local = PlainAddress(FControl->localAddress());
    const bool isIPv4 = local.protocol() == QAbstractSocket::IPv4Protocol;
    const QByteArray eprt =
        QStringLiteral("EPRT |%1|%2|%3|").arg(isIPv4 ? 1 : 2).arg(local.toString()).arg(Port).toLatin1();
    const int code = FTPCommand(eprt);
    if (code / 100 == 2)
        return true;
    // Servers older than EPRT know PORT, which names IPv4 addresses only.
    if (code == 0 || !isIPv4)
        return false;
    const quint32 address = local.toIPv4Address();
    const QByteArray port = QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
                                .arg(address >> 24)
                                .arg((address >> 16) & 0xff)
                                .arg((address >> 8) & 0xff)
                                .arg(address & 0xff)
                                .arg(Port >> 8)
                                .arg(Port & 0xff)
                                .toLatin1();
    return FTPCommand(port) / 100 == 2;
}

// Takes the server's connection: only one from the host of the control
// connection is the data connection; any other is closed and the wait goes
// on. The listener is closed after the accept.
bool TQMFTPSend::AcceptActiveConnection(TDataConnection &Data)
{
    auto *listener = static_cast<TActiveDataListener *>(Data.Listener.get());
    const QHostAddress server = FControl->peerAddress();
    const QDeadlineTimer deadline(Timeout);
    qintptr accepted = -1;
    while (accepted < 0) {
        const qintptr descriptor = listener->TakeAccepted();
        if (descriptor >= 0) {
            if (IsSameHost(PeerOf(descriptor), server))
                accepted = descriptor;
            else
                ::close(int(descriptor));
        } else if (deadline.hasExpired() || IsInterrupted()) {
            break;
        } else {
            listener->waitForNewConnection(SliceOf(deadline));
        }
    }
    Data.Listener.reset();
    if (accepted < 0) {
        Fail(QStringLiteral("No data connection from %1 within %2 s").arg(TargetHost).arg(Timeout / 1000));
        return false;
    }
    Data.Socket = NewSocket();
    if (!Data.Socket->setSocketDescriptor(accepted)) {
        ::close(int(accepted));
        Fail(QStringLiteral("No data connection from %1: %2").arg(TargetHost, Data.Socket->errorString()));
        return false;
    }
    if (FProtectedData)
        Data.Socket->startClientEncryption();
    return true;
}

bool TQMFTPSend::StartTransfer(TDataConnection &Data, const QByteArray &Command)
{
    if (FTPCommand(Command) / 100 != 1)
        return false;
    const bool connected =
        (!Data.Listener || AcceptActiveConnection(Data)) && (!FProtectedData || WaitForEncryption(*Data.Socket));
    // The server answers the transfer that never began: ABOR keeps its
    // replies in step with the next commands.
    return connected || FinishTransfer(false, false);
}

bool TQMFTPSend::ReceiveData(QSslSocket &Data, QIODevice *Stream)
{
    if (QFileDevice *file = FProtectedData ? nullptr : OpenFileOf(Stream); file && Data.socketDescriptor() >= 0)
        return ReceiveDataToFile(Data, *file);
    for (;;) {
        if (FAbort)
            return false;
        if (Data.bytesAvailable() > 0) {
            const QByteArray block = Data.read(TransferBlock);
            if (Stream->write(block) != block.size()) {
                Fail(QStringLiteral("Cannot write the received data: %1").arg(Stream->errorString()));
                return false;
            }
            if (Report(FTPDataReadCount, block.size()))
                return false;
        } else if (Data.state() != QAbstractSocket::ConnectedState) {
            return true;
        } else if (!WaitOn(Data, [&Data](int Slice) { return Data.waitForReadyRead(Slice); }) &&
                   Data.state() == QAbstractSocket::ConnectedState) {
            Fail(QStringLiteral("No data from %1 for %2 s").arg(TargetHost).arg(Timeout / 1000));
            return false;
        }
    }
}

bool TQMFTPSend::SendData(QSslSocket &Data, QIODevice *Stream)
{
    if (QFileDevice *file = FProtectedData ? nullptr : OpenFileOf(Stream); file && Data.socketDescriptor() >= 0)
        return SendFileData(Data, *file);
    const auto flushTo = [&](qint64 Pending) {
        while (Data.bytesToWrite() > Pending)
            if (!WaitOn(Data, [&Data](int Slice) { return Data.waitForBytesWritten(Slice); })) {
                Fail(QStringLiteral("The data connection to %1 was lost: %2").arg(TargetHost, Data.errorString()));
                return false;
            }
        return true;
    };
    while (!Stream->atEnd()) {
        if (FAbort)
            return false;
        const QByteArray block = Stream->read(TransferBlock);
        if (block.isEmpty()) {
            Fail(QStringLiteral("Cannot read the data to send: %1").arg(Stream->errorString()));
            return false;
        }
        Data.write(block);
        if (!flushTo(MaxPendingWrite) || Report(FTPDataWriteCount, block.size()))
            return false;
    }
    return flushTo(0) && EndUpload(Data);
}

// Unencrypted download into a file: what the socket already buffered is
// written first, then the rest goes from the descriptor straight to the
// file at its position, which follows.
bool TQMFTPSend::ReceiveDataToFile(QSslSocket &Data, QFileDevice &File)
{
    qint64 position = File.pos();
    const auto follow = qScopeGuard([&] {
        if (!File.isSequential())
            File.seek(position);
    });
    const QByteArray buffered = Data.readAll();
    if (!buffered.isEmpty() && (!StoreReceived(File, position, buffered.constData(), buffered.size()) ||
                                Report(FTPDataReadCount, buffered.size())))
        return false;
    const int socket = int(Data.socketDescriptor());
    switch (SpliceToFile(socket, File, position)) {
    case TSpliced::Done:
        return true;
    case TSpliced::Failed:
        return false;
    case TSpliced::Unsupported:
        break;
    }
    return ReceiveByCopies(socket, File, position);
}

// The socket's bytes are moved into a pipe, which hands over the pages the
// network stack holds them in, and from the pipe into the file: one copy in
// all, into the page cache, where reading them into a buffer first costs a
// second one. Done with the pipe, never partly: Unsupported leaves no bytes
// of the socket unwritten.
TQMFTPSend::TSpliced TQMFTPSend::SpliceToFile(int Socket, QFileDevice &File, qint64 &Position)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return TSpliced::Unsupported;
    const auto closePipe = qScopeGuard([&pipe] {
        ::close(pipe[0]);
        ::close(pipe[1]);
    });
    // A larger pipe moves more per call; the system may refuse it.
    ::fcntl(pipe[1], F_SETPIPE_SZ, int(DirectBlock));
    bool fileSplices = true;
    for (;;) {
        if (FAbort)
            return TSpliced::Failed;
        // The pipe is empty here, so "would block" is about the socket.
        const ssize_t received =
            ::splice(Socket, nullptr, pipe[1], nullptr, DirectBlock, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (received > 0) {
            if (!DrainPipe(pipe[0], File, Position, received, fileSplices) || Report(FTPDataReadCount, received))
                return TSpliced::Failed;
            if (!fileSplices)
                return TSpliced::Unsupported;
        } else if (received == 0) {
            return TSpliced::Done;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitForData(Socket))
                return TSpliced::Failed;
        } else if (errno == EINVAL || errno == ENOSYS) {
            return TSpliced::Unsupported;
        } else if (errno != EINTR) {
            Fail(QStringLiteral("The data connection to %1 was lost: %2")
                     .arg(TargetHost, QString::fromLocal8Bit(std::strerror(errno))));
            return TSpliced::Failed;
        }
    }
}

// Writes the Size bytes waiting in the pipe to the file; a file that takes
// no splice gets them read and written, and FileSplices says so after.
bool TQMFTPSend::DrainPipe(int Pipe, QFileDevice &File, qint64 &Position, qint64 Size, bool &FileSplices)
{
    std::unique_ptr<char[]> block;
    while (Size > 0) {
        if (!FileSplices) {
            if (!block)
                block.reset(new char[DirectBlock]);
            const ssize_t got = ::read(Pipe, block.get(), size_t(std::min<qint64>(Size, DirectBlock)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || !StoreReceived(File, Position, block.get(), got))
                return false;
            Size -= got;
            continue;
        }
        loff_t offset = Position;
        const ssize_t written = ::splice(Pipe, nullptr, File.handle(), &offset, size_t(Size), SPLICE_F_MOVE);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
            FileSplices = false;
            continue;
        }
        if (written <= 0) {
            FailWriting(File, written < 0 ? errno : ENOSPC);
            return false;
        }
        Position += written;
        Size -= written;
    }
    return true;
}

bool TQMFTPSend::ReceiveByCopies(int Socket, QFileDevice &File, qint64 &Position)
{
    std::unique_ptr<char[]> block(new char[DirectBlock]);
    for (;;) {
        if (FAbort)
            return false;
        const ssize_t received = ::recv(Socket, block.get(), DirectBlock, 0);
        if (received > 0) {
            if (!StoreReceived(File, Position, block.get(), received) || Report(FTPDataReadCount, received))
                return false;
        } else if (received == 0) {
            return true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitForData(Socket))
                return false;
        } else if (errno != EINTR) {
            Fail(QStringLiteral("The data connection to %1 was lost: %2")
                     .arg(TargetHost, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
    }
}

bool TQMFTPSend::StoreReceived(QFileDevice &File, qint64 &Position, const char *Bytes, qint64 Size)
{
    for (qint64 done = 0; done < Size;) {
        const ssize_t written = ::pwrite(File.handle(), Bytes + done, size_t(Size - done), Position + done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            FailWriting(File, written < 0 ? errno : ENOSPC);
            return false;
        }
        done += written;
    }
    Position += Size;
    return true;
}

void TQMFTPSend::FailWriting(const QFileDevice &File, int Error)
{
    Fail(QStringLiteral("Cannot write the received data to %1: %2")
             .arg(File.fileName(), QString::fromLocal8Bit(std::strerror(Error))));
}

bool TQMFTPSend::WaitForData(int Socket)
{
    if (WaitForSocket(Socket, POLLIN))
        return true;
    Fail(QStringLiteral("No data from %1 for %2 s").arg(TargetHost).arg(Timeout / 1000));
    return false;
}

// Unencrypted upload of a file: blocks read at the file's position are
// copied into the socket. Handing the file's own pages to the socket
// (sendfile) spares this copy, but a server on this machine then receives
// them as many page-sized pieces and spends much more time reading them, so
// uploads to it took longer. The data sent is the file's size when the
// upload began; a file that shrank meanwhile fails it.
bool TQMFTPSend::SendFileData(QSslSocket &Data, QFileDevice &File)
{
    const int socket = int(Data.socketDescriptor());
    qint64 position = File.pos();
    const qint64 end = File.size();
    std::unique_ptr<char[]> block(new char[UploadBlock]);
    while (position < end) {
        if (FAbort)
            return false;
        const ssize_t read = ::pread(File.handle(), block.get(), size_t(std::min<qint64>(end - position, UploadBlock)),
                                     off_t(position));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0) {
            Fail(QStringLiteral("Cannot read the data to send: %1: %2")
                     .arg(File.fileName(), read == 0 ? QStringLiteral("it ended early")
                                                     : QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        if (!SendBlock(socket, block.get(), read))
            return false;
        position += read;
        if (Report(FTPDataWriteCount, read))
            return false;
    }
    File.seek(position);
    return EndUpload(Data);
}

bool TQMFTPSend::SendBlock(int Socket, const char *Bytes, qint64 Size)
{
    for (qint64 done = 0; done < Size;) {
        const ssize_t sent = ::send(Socket, Bytes + done, size_t(Size - done), MSG_NOSIGNAL);
        if (sent > 0) {
            done += sent;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitForSocket(Socket, POLLOUT)) {
                Fail(QStringLiteral("The data connection to %1 was lost: no progress for %2 s")
                         .arg(TargetHost)
                         .arg(Timeout / 1000));
                return false;
            }
        } else if (sent == 0 || errno != EINTR) {
            Fail(QStringLiteral("The data connection to %1 was lost: %2")
                     .arg(TargetHost, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
    }
    return true;
}

// The server may have sent bytes that are never read here (the session
// tickets of TLS); closing over them makes the system reset the connection,
// and the reset can throw away the end of the upload before the server read
// it. So the end is sent (with TLS its close_notify first) and the
// connection is closed only after the server closed its side.
bool TQMFTPSend::EndUpload(QSslSocket &Data)
{
    // Closed by the server already: its reply tells whether all arrived.
    if (Data.state() == QAbstractSocket::UnconnectedState)
        return true;
    const int kept = ::dup(int(Data.socketDescriptor()));
    if (kept < 0) {
        Fail(QStringLiteral("The data connection to %1 was lost: %2")
                 .arg(TargetHost, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    const auto closeKept = qScopeGuard([kept] { ::close(kept); });
    // Sends what the socket still holds and closes its own descriptor; the
    // kept one holds the connection open.
    Data.disconnectFromHost();
    if (Data.state() != QAbstractSocket::UnconnectedState &&
        !WaitOn(Data, [&Data](int Slice) { return Data.waitForDisconnected(Slice); })) {
        Fail(QStringLiteral("The data connection to %1 was lost: %2").arg(TargetHost, Data.errorString()));
        return false;
    }
    ::shutdown(kept, SHUT_WR);
    // Whether the server closed in time or not, its reply tells how the
    // upload ended.
    char discarded[4096];
    for (;;) {
        const ssize_t received = ::recv(kept, discarded, sizeof(discarded), 0);
        if (received > 0 || (received < 0 && errno == EINTR))
            continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitForSocket(kept, POLLIN))
            continue;
        return true;
    }
}

// A transfer that began is answered by the server, done or cut off by the
// abort, before the abort itself is; one that never began gets the abort's
// answer only, after a 4xx when the server was still waiting for it.
// Reading as many replies as come keeps the next command's in step.
bool TQMFTPSend::FinishTransfer(bool DataOk, bool Began)
{
    if (DataOk)
        return ReadReply() / 100 == 2;
    const QString reason = FAbort ? QStringLiteral("Transfer aborted") : FResultString;
    if (FControl && FControl->state() == QAbstractSocket::ConnectedState) {
        const int first = FTPCommand("ABOR");
        if (Began || first / 100 == 4)
            ReadReply();
    }
    Fail(reason);
    return false;
}

bool TQMFTPSend::RetrieveFileStream(QIODevice *Stream, const QByteArray &Name, bool Restore)
{
    FAbort = false;
    if (!Stream || !IsLoggedIn() || !SetTransferType())
        return false;
    TDataConnection data;
    if (!OpenDataConnection(data))
        return false;
    if (Restore && CanResume) {
        Stream->seek(Stream->size());
        if (FTPCommand("REST " + QByteArray::number(Stream->pos())) / 100 != 3)
            return false;
    }
    if (!StartTransfer(data, "RETR " + Name))
        return false;
    const bool ok = ReceiveData(*data.Socket, Stream);
    data.Socket.reset();
    if (ok && !DirectFile && !Stream->isSequential())
        Stream->seek(0);
    return FinishTransfer(ok);
}

bool TQMFTPSend::InternalPutStream(QIODevice *Stream, const QByteArray &Command, qint64 RestartOffset)
{
    FAbort = false;
    if (!Stream || !IsLoggedIn())
        return false;
    if (!CanResume)
        RestartOffset = 0;
    const qint64 size = Stream->size();
    if (size > 0 && size == RestartOffset)
        return true;
    if (RestartOffset > size)
        RestartOffset = 0;
    if (!SetTransferType())
        return false;
    FTPCommand("ALLO " + QByteArray::number(size - RestartOffset));
    TDataConnection data;
    if (!OpenDataConnection(data))
        return false;
    if (CanResume && FTPCommand("REST " + QByteArray::number(RestartOffset)) / 100 != 3)
        return false;
    if (!Stream->seek(RestartOffset) || !StartTransfer(data, Command))
        return false;
    const bool ok = SendData(*data.Socket, Stream);
    data.Socket.reset();
    return FinishTransfer(ok);
}

bool TQMFTPSend::StoreFileStream(QIODevice *Stream, const QByteArray &Name, bool Restore)
{
    if (Name.isEmpty() || !Stream)
        return false;
    const qint64 offset = Restore ? std::max<qint64>(0, FileSize(Name)) : 0;
    return InternalPutStream(Stream, "STOR " + Name, offset);
}

bool TQMFTPSend::List(const QByteArray &Path, bool NameList)
{
    FtpList.Clear();
    FAbort = false;
    if (!IsLoggedIn() || FTPCommand("TYPE A") / 100 != 2)
        return false;
    TDataConnection data;
    if (!OpenDataConnection(data))
        return false;
    QByteArray command = NameList ? "NLST" : (UseMLSDList ? "MLSD" : "LIST");
    if (!Path.isEmpty())
        command += ' ' + Path;
    if (!StartTransfer(data, command))
        return false;
    TListingBuffer buffer;
    const bool ok = ReceiveData(*data.Socket, &buffer);
    data.Socket.reset();
    if (!FinishTransfer(ok)) {
        if (buffer.Overflowed)
            Fail(QStringLiteral("The listing sent by %1 was stopped: %2").arg(TargetHost, buffer.errorString()));
        return false;
    }
    for (const QByteArray &line : std::as_const(buffer.Data).split('\n'))
        if (!WithoutLineEnd(line).isEmpty())
            FtpList.Lines.append(WithoutLineEnd(line));
    if (UseMLSDList && !NameList)
        FtpList.ParseMLSDLines();
    else
        FtpList.ParseLines();
    return true;
}

} // namespace fileops
