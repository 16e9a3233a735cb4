#pragma once

#include <QByteArray>

class QIODevice;

// Window messages between our processes: frames of four 32-bit
// little-endian words (message, wParam, lParam or dwData, data length) and
// the data, on a local socket; the receiver answers each frame with a
// 32-bit result. The main window receives them (shell/uSingleInst.h); a
// second start and an elevated operation send them.
namespace platform {

constexpr quint32 WM_COPYDATA = 0x004A;
constexpr quint32 WM_USER = 0x0400;

struct TWindowMessage {
    quint32 Msg = 0;
    quint32 WParam = 0;
    quint32 LParam = 0; // WM_COPYDATA: dwData
    QByteArray Data;    // WM_COPYDATA: lpData
};

// How long a sender waits for the receiving window to connect and to
// answer each message.
constexpr int HandOverTimeoutMs = 3000;

// Sends one message over a connected socket and waits for its result; false
// when the frame could not be written or no answer came in time.
bool SendWindowMessage(QIODevice &Window, const TWindowMessage &Message, quint32 &Result);

} // namespace platform
