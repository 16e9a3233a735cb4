/*
 * Sends one framed message over a local socket and blocks until the four-byte answer is in. The
 * header holds four little-endian words, the last being the data length, so three bytes of data
 * make a 19-byte frame.
 */
#include "platform/WindowMessages.h"

#include <QIODevice>
#include <QtEndian>

namespace platform {

namespace {

constexpr qsizetype FrameHeaderSize = 16;

QByteArray EncodeFrame(const TWindowMessage &Message)
{
    QByteArray frame(FrameHeaderSize, '\0');
    qToLittleEndian<quint32>(Message.Msg, frame.data());
    qToLittleEndian<quint32>(Message.WParam, frame.data() + 4);
    qToLittleEndian<quint32>(Message.LParam, frame.data() + 8);
    qToLittleEndian<quint32>(quint32(Message.Data.size()), frame.data() + 12);
    return frame + Message.Data;
}

} // namespace

bool SendWindowMessage(QIODevice &Window, const TWindowMessage &Message, quint32 &Result)
{
    Window.write(EncodeFrame(Message));
    while (Window.bytesToWrite() > 0)
        if (!Window.waitForBytesWritten(HandOverTimeoutMs))
            return false;
    // The answer may arrive in pieces. The timeout applies to each wait, not to the whole
    // exchange.
    while (Window.bytesAvailable() < 4)
        if (!Window.waitForReadyRead(HandOverTimeoutMs))
            return false;
    Result = qFromLittleEndian<quint32>(Window.read(4).constData());
    return true;
}

} // namespace platform
