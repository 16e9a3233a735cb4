#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

#include <sys/types.h>

class QLocalSocket;

// The messages between the main window and its viewer processes. A message
// is a text identifier and named values, each a string or a Boolean. On the
// socket a message is a frame: a 32-bit big-endian length and that many
// bytes of a QDataStream (the identifier, the count of values, then per
// value its name, a type byte and the value). The viewer keeps one
// connection open; it sends one request at a time and the main window
// answers each on the same connection. The main window also pushes
// notices on it (a "msg" value), which are never answers.
namespace viewer {

struct TIPCMessage {
    QString ID;
    // QString or bool values only.
    QMap<QString, QVariant> Values;

    QString Text(const QString &Name) const { return Values.value(Name).toString(); }
    bool Has(const QString &Name) const { return Values.contains(Name); }
};

// Frames larger than this are refused as damaged.
constexpr qint32 MaxIPCFrameSize = 16 * 1024 * 1024;

// The values of a pushed notice: "msg" = the notice's number.
constexpr int ViewerMsgReloadSkin = 1524;
constexpr int ViewerMsgChangeFile = 1525;
constexpr int ViewerMsgActivateEmbedded = 1526;
constexpr int ViewerMsgChangeLanguage = 1527;
// Asks the viewer to close (the main window ends it after a grace time).
constexpr int ViewerMsgClose = 16; // WM_CLOSE
// Hands a spare viewer ("-QMViewerSpare SERVER ID", started ahead and
// waiting on its connection) the command line of the viewer it is to
// become, as the values "arg_0", "arg_1", ...
constexpr int ViewerMsgTakeOver = 1528;

TIPCMessage TakeOverNotice(const QString &ServerID, const QStringList &Arguments);
QStringList TakeOverArguments(const TIPCMessage &Notice);

QByteArray EncodeIPCMessage(const TIPCMessage &Message);

// Collects the bytes of a connection and hands out whole messages.
class TIPCFrameReader {
public:
    void Append(const QByteArray &Bytes) { FBuffer += Bytes; }
    // The next whole message; nothing while it is incomplete. A damaged or
    // oversized frame sets Damaged (the connection should then be dropped).
    std::optional<TIPCMessage> Next();
    bool Damaged() const { return FDamaged; }

private:
    QByteArray FBuffer;
    bool FDamaged = false;
};

// The full path of the viewer server of that name in this user's private
// socket folder; empty without such a folder.
QString ViewerServerPath(const QString &ServerName);
// The peer's process and user ids; false when the socket cannot tell.
bool PeerCredentials(const QLocalSocket &Socket, pid_t &Pid, uid_t &Uid);
// The peer is a process of this user.
bool PeerIsThisUser(const QLocalSocket &Socket);

} // namespace viewer
