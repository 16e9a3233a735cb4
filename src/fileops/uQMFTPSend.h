#pragma once

#include "fileops/uFTPList.h"

#include <QByteArray>
#include <QDateTime>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

class QAbstractSocket;
class QFileDevice;
class QIODevice;
class QSslSocket;
class QTcpServer;

// The FTP protocol client (RFC 959; explicit TLS after RFC 4217, implicit
// TLS, passive or active data connections after RFC 2428, MLSD listings).
// Its calls block until the server answers or the time-out passes, so it
// runs on a worker thread and is used by one thread at a time.
namespace fileops {

class EFTPError : public std::runtime_error {
public:
    explicit EFTPError(const QString &Text) : std::runtime_error(Text.toStdString()) {}
    QString Text() const { return QString::fromStdString(what()); }
};

class EFTPConnectionLost : public std::runtime_error {
public:
    explicit EFTPConnectionLost(const QString &Text) : std::runtime_error(Text.toStdString()) {}
    QString Text() const { return QString::fromStdString(what()); }
};

// A listing longer than either is refused.
constexpr qint64 MaxListingBytes = 64 * 1024 * 1024;
constexpr qint64 MaxListingLines = 1000000;

// Reasons of the data connection's status report.
constexpr int FTPDataReadCount = 10;
constexpr int FTPDataWriteCount = 11;

// Response true: a reply line from the server; false: a command sent.
using TFTPStatusEvent = std::function<void(bool Response, const QByteArray &Line)>;
// A byte count of the data connection; true asks to abort the transfer.
using TFTPDataStatusEvent = std::function<bool(int Reason, qint64 Value)>;
// The control connection's certificate did not verify: true accepts it (it
// is then pinned in AcceptedCertificates). Asked on the thread of the
// client while no connection is open; the login then connects again.
using TFTPCertificateQuestion =
    std::function<bool(const QString &Host, const QSslCertificate &Certificate, const QList<QSslError> &Errors)>;

// ---- What the server sends, read without trusting it ----

// The reply code a line starts with (100..599); 0 when it starts otherwise.
int FTPReplyCodeOf(const QByteArray &Line);

// Gathers the lines of one reply: a single line, or a first line "123-"
// and every line up to one that starts with the same code and a blank.
class TFTPReplyReader {
public:
    enum TState { rsMore, rsComplete, rsInvalid };
    // rsInvalid: the first line has no code, or the reply runs past
    // MaxReplyLines.
    TState Feed(const QByteArray &Line);
    int Code() const { return FCode; }
    QList<QByteArray> Lines() const { return FLines; }

    static constexpr qsizetype MaxReplyLines = 100000;

private:
    QList<QByteArray> FLines;
    int FCode = 0;
    TState FState = rsMore;
};

// The path of a 257 reply (PWD, MKD): between the first quote and the next
// single one, doubled quotes read as one; empty without a closing quote.
QByteArray FTPQuotedPath(const QByteArray &Line);
// The port of a passive reply: 229 "(|||port|)" when Extended, else the
// last two numbers of 227 "h1,h2,h3,h4,p1,p2"; 0 when there is none. The
// address a reply names is never used.
quint16 FTPPassivePort(const QString &Reply, bool Extended);
// The time of a 213 reply to MDTM (UTC); invalid when it is not one.
QDateTime FTPModificationTime(const QByteArray &Reply);

// The SHA-256 digest a certificate is pinned by (lower-case hex).
QString CertificateDigest(const QSslCertificate &Certificate);

// A blocking FTP client: it runs only on the FTP session's own thread and in
// the transfer workers, which answer the window by queued signals; the
// window's thread never calls it.
class TQMFTPSend {
public:
    TQMFTPSend();
    ~TQMFTPSend();
    TQMFTPSend(const TQMFTPSend &) = delete;
    TQMFTPSend &operator=(const TQMFTPSend &) = delete;

    QString TargetHost;
    QString TargetPort = QStringLiteral("21");
    QString UserName;
    QString Password;
    int Timeout = 15000;
    bool PassiveMode = true;
    bool AutoTLS = false;
    bool FullSSL = false;
    bool BinaryMode = true;
    bool DirectFile = false;
    bool CanResume = false;
    bool UseMLSDList = false;
    // Trust store and protocol settings of both connections; the system's
    // by default.
    QSslConfiguration SslConfiguration;
    // SHA-256 digests (hex) of certificates the user accepted.
    QStringList AcceptedCertificates;

    // Set from any thread, it ends the call that waits on the server: the
    // waits are cut into short slices that look at it.
    std::shared_ptr<const std::atomic_bool> Interrupted;

    TFTPStatusEvent OnStatus;
    TFTPDataStatusEvent OnDataStatus;
    // Asked about a control connection's certificate that does not verify
    // and is not pinned; data connections never ask (an unknown certificate
    // there is refused).
    TFTPCertificateQuestion OnCertificateQuestion;

    TFTPList FtpList;

    // The last reply: its code (0 when none came), its last line and all
    // of its lines.
    int ResultCode() const { return FResultCode; }
    QString ResultString() const { return FResultString; }
    // Why the control connection was last lost ("Network operation timed
    // out", ...); empty while it holds.
    QString LossReason() const { return FLossReason; }
    QList<QByteArray> FullResult() const { return FFullResult; }

    bool Login();
    bool Logout();
    // Sends a command and returns the reply code (0 without a reply).
    int FTPCommand(const QByteArray &Command);
    bool NoOp();
    bool List(const QByteArray &Path, bool NameList);
    bool ChangeWorkingDir(const QByteArray &Path);
    QByteArray GetCurrentDir();
    bool CreateDir(const QByteArray &Path);
    bool DeleteDir(const QByteArray &Path);
    bool DeleteFile(const QByteArray &Path);
    bool RenameFile(const QByteArray &OldName, const QByteArray &NewName);
    qint64 FileSize(const QByteArray &Path);
    // MDTM: the file's modification time (UTC); invalid when the server
    // does not tell it.
    QDateTime ModificationTime(const QByteArray &Path);
    // Asks the running transfer to stop; callable from any thread.
    void Abort();
    bool IsLoggedIn() const;

    bool RetrieveFileStream(QIODevice *Stream, const QByteArray &Name, bool Restore);
    bool StoreFileStream(QIODevice *Stream, const QByteArray &Name, bool Restore);

private:
    struct TSocketDeleter {
        void operator()(QSslSocket *Socket) const;
    };
    using TSocket = std::unique_ptr<QSslSocket, TSocketDeleter>;
    // Passive: the socket is connected before the transfer command. Active:
    // the listener waits for the server, whose connection is accepted once
    // the command was answered.
    struct TDataConnection {
        TSocket Socket;
        std::unique_ptr<QTcpServer> Listener;
    };

    TSocket NewSocket();
    bool Connect();
    bool StartControlTls();
    bool OpenSecuredControl();
    bool AcceptUntrustedCertificate();
    bool IsInterrupted() const;
    // Waits through Wait (given the milliseconds of one slice) until it
    // answers true, the socket fails, the time-out passes or the client is
    // interrupted.
    bool WaitOn(QAbstractSocket &Socket, const std::function<bool(int)> &Wait);
    // poll(2) for Events, in slices; false after the time-out.
    bool WaitForSocket(int Socket, short Events);
    bool WaitForEncryption(QSslSocket &Socket);
    bool SendLine(const QByteArray &Line);
    int ReadReply();
    bool ReadLine(QSslSocket &Socket, QByteArray &Line);
    void Fail(const QString &Text);
    bool SetTransferType();
    bool OpenDataConnection(TDataConnection &Data);
    bool OpenPassiveConnection(TDataConnection &Data);
    bool OpenActiveListener(TDataConnection &Data);
    bool AnnounceActivePort(quint16 Port);
    bool AcceptActiveConnection(TDataConnection &Data);
    quint16 PassivePort();
    bool StartTransfer(TDataConnection &Data, const QByteArray &Command);
    bool ReceiveData(QSslSocket &Data, QIODevice *Stream);
    bool SendData(QSslSocket &Data, QIODevice *Stream);
    bool ReceiveDataToFile(QSslSocket &Data, QFileDevice &File);
    // How a move of a socket's bytes through a pipe ended.
    enum class TSpliced { Done, Failed, Unsupported };
    TSpliced SpliceToFile(int Socket, QFileDevice &File, qint64 &Position);
    bool DrainPipe(int Pipe, QFileDevice &File, qint64 &Position, qint64 Size, bool &FileSplices);
    bool ReceiveByCopies(int Socket, QFileDevice &File, qint64 &Position);
    bool StoreReceived(QFileDevice &File, qint64 &Position, const char *Bytes, qint64 Size);
    void FailWriting(const QFileDevice &File, int Error);
    bool WaitForData(int Socket);
    bool SendFileData(QSslSocket &Data, QFileDevice &File);
    bool SendBlock(int Socket, const char *Bytes, qint64 Size);
    bool EndUpload(QSslSocket &Data);
    bool FinishTransfer(bool DataOk, bool Began = true);
    bool InternalPutStream(QIODevice *Stream, const QByteArray &Command, qint64 RestartOffset);
    bool Report(int Reason, qint64 Value);

    TSocket FControl;
    // The control connection's certificate that did not verify, with why.
    QSslCertificate FUntrustedCertificate;
    QList<QSslError> FUntrustedErrors;
    bool FTlsControl = false;
    bool FProtectedData = false;
    bool FLoggedIn = false;
    int FResultCode = 0;
    QString FResultString;
    QString FLossReason;
    QList<QByteArray> FFullResult;
    std::atomic_bool FAbort = false;
};

} // namespace fileops
