/*
 * Turns messages into length-prefixed frames and back, and identifies the process at the other end
 * of a local socket. Outgoing messages pass through the encoder. Incoming bytes gather in the
 * frame reader, which cuts off one frame at a time and hands its payload to the decoder. Both
 * directions share one stream version and one set of type bytes, so a change to either must reach
 * both ends together.
 */
#include "viewer/uViewerIPC.h"

#include "foundation/uSocketFolder.h"

#include <QDataStream>
#include <QIODevice>
#include <QLocalSocket>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace viewer {

namespace {

enum TValueType : quint8 { vtString = 0, vtBool = 1 };

constexpr int LengthSize = 4;
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

std::optional<TIPCMessage> DecodePayload(const QByteArray &Payload)
{
    QDataStream stream(Payload);
    stream.setVersion(StreamVersion);
    TIPCMessage message;
    quint32 count = 0;
    stream >> message.ID >> count;
    // Each value takes at least a few bytes: a count beyond that is damage.
    if (stream.status() != QDataStream::Ok || count > quint32(Payload.size()))
        return std::nullopt;
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        quint8 type = 0;
        stream >> name >> type;
        if (type == vtString) {
            QString value;
            stream >> value;
            message.Values.insert(name, value);
        } else if (type == vtBool) {
            bool value = false;
            stream >> value;
            message.Values.insert(name, value);
        } else {
            // The size of a value of unknown type is unknown too, so nothing after it could be
            // read: the whole message is given up.
            return std::nullopt;
        }
        if (stream.status() != QDataStream::Ok)
            return std::nullopt;
    }
    // Bytes left over after the last value count as damage, just like missing ones.
    if (!stream.atEnd())
        return std::nullopt;
    return message;
}

} // namespace

QByteArray EncodeIPCMessage(const TIPCMessage &Message)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    stream << Message.ID << quint32(Message.Values.size());
    for (auto value = Message.Values.cbegin(); value != Message.Values.cend(); ++value) {
        if (value->typeId() == QMetaType::Bool)
            stream << value.key() << quint8(vtBool) << value->toBool();
        else
            stream << value.key() << quint8(vtString) << value->toString();
    }
    // The length leaves out its own four bytes: a payload of 300 bytes is preceded by 00 00 01 2C.
    QByteArray frame(LengthSize, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    return frame + payload;
}

std::optional<TIPCMessage> TIPCFrameReader::Next()
{
    if (FDamaged || FBuffer.size() < LengthSize)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(FBuffer.constData());
    // Checked before waiting for the payload, or a wild length would keep the buffer growing. The
    // damaged state is final: nothing resets it, and later calls return nothing.
    if (length > quint32(MaxIPCFrameSize)) {
        FDamaged = true;
        return std::nullopt;
    }
    if (FBuffer.size() - LengthSize < qsizetype(length))
        return std::nullopt;
    const QByteArray payload = FBuffer.mid(LengthSize, length);
    // The frame leaves the buffer before it is decoded, so the next one starts at offset 0.
    FBuffer.remove(0, LengthSize + length);
    std::optional<TIPCMessage> message = DecodePayload(payload);
    if (!message)
        FDamaged = true;
    return message;
}

TIPCMessage TakeOverNotice(const QString &ServerID, const QStringList &Arguments)
{
    TIPCMessage notice;
    notice.ID = ServerID;
    notice.Values.insert(QStringLiteral("msg"), QString::number(ViewerMsgTakeOver));
    for (int i = 0; i < Arguments.size(); ++i)
        notice.Values.insert(QStringLiteral("arg_%1").arg(i), Arguments.at(i));
    return notice;
}

QStringList TakeOverArguments(const TIPCMessage &Notice)
{
    QStringList arguments;
    // Counted by number because the map sorts by text, with "arg_10" before "arg_2". The first gap
    // ends the list: arg_0, arg_1 and arg_3 give two arguments.
    for (int i = 0; Notice.Has(QStringLiteral("arg_%1").arg(i)); ++i)
        arguments << Notice.Text(QStringLiteral("arg_%1").arg(i));
    return arguments;
}

QString ViewerServerPath(const QString &ServerName)
{
    const QString folder = foundation::PrivateSocketFolder();
    return folder.isEmpty() ? QString() : folder + ServerName;
}

bool PeerCredentials(const QLocalSocket &Socket, pid_t &Pid, uid_t &Uid)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    const int fd = int(Socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    Pid = credentials.pid;
    Uid = credentials.uid;
    return true;
}

bool PeerIsThisUser(const QLocalSocket &Socket)
{
    pid_t pid = 0;
    uid_t uid = 0;
    // The order matters: uid starts as 0, so comparing it after a failed lookup would match a
    // process running as root.
    return PeerCredentials(Socket, pid, uid) && uid == ::geteuid();
}

} // namespace viewer
