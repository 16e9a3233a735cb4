#pragma once

#include "platform/WindowMessages.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QWidget;

// One main window per user and version: a second start hands its command
// line to the running main window and ends. The main window is reached
// through a local socket named after its "window class", in a folder only
// this user can enter; the receiving side also checks the peer's user id
// before it acts. Window messages travel on it as frames of four 32-bit
// little-endian words (platform/WindowMessages.h).
namespace shell {

using platform::HandOverTimeoutMs;
using platform::SendWindowMessage;
using platform::TWindowMessage;
using platform::WM_COPYDATA;
using platform::WM_USER;

// Receives a handed-over command line.
using TSingleInstParamHandler = std::function<void(const QString &Param)>;
// The main window's own handling of a message; answers the message result.
using TWindowProc = std::function<quint32(const TWindowMessage &Message)>;

// The identifier of a registered window message: the same in every process.
quint32 RegisterWindowMessage(const QString &Name);

class TSingleInst : public QObject {
    Q_OBJECT
public:
    TSingleInst();

    virtual QString MainWindowClassName() const;
    virtual quint32 HandOverMarker() const;
    // A connection to the running main window of MainWindowClassName, or
    // null when none answers.
    virtual std::unique_ptr<QLocalSocket> FindRunningMainWindow();
    // Sends this process's command line; true when the window took it over.
    virtual bool SendCommandLineToWindow(QLocalSocket &Window);

    // In the main role with RunOnce set: false when a running main window
    // took this start over (this process then ends without a window).
    bool CanStartApp();

    // Gives MainWindow the name a second start looks for: listens on the
    // socket of MainWindowClassName. Every message that arrives goes to
    // WndProc, which offers it to HandleMessages first. False when another
    // live main window has the name already.
    bool CreateParams(QWidget *MainWindow, TWindowProc WndProc);
    // WM_COPYDATA goes to ReceiveHandOver, the registered restore message
    // to RestoreMainWindow; both answer true. Others answer false.
    bool HandleMessages(const TWindowMessage &Message, quint32 &Result);

    quint32 EnsureRestoreMsg() const { return fEnsureRestoreMsg; }
    QString ServerPath() const;

    TSingleInstParamHandler OnProcessParam;

protected:
    virtual quint32 ReceiveHandOver(const TWindowMessage &Message);
    virtual void RestoreMainWindow();

private:
    bool HandOverToRunningInstance(QLocalSocket &Window);
    void AcceptConnections();
    void ReadFrames(QLocalSocket *Peer);
    quint32 DispatchMessage(const TWindowMessage &Message);

    quint32 fEnsureRestoreMsg = 0;
    QPointer<QLocalServer> FServer;
    QPointer<QWidget> FMainWindow;
    TWindowProc FWndProc;
};

// This program's single-instance object: its own window-class name (with
// the product version, so another version is never found) and hand-over
// marker.
class TMySingleInst : public TSingleInst {
    Q_OBJECT
public:
    QString MainWindowClassName() const override;
    quint32 HandOverMarker() const override;
};

using TSingleInstClass = std::function<std::unique_ptr<TSingleInst>()>;
// Sets the class SingleInstObject creates; the program registers
// TMySingleInst before the object is first used.
void RegisterSingleInstClass(TSingleInstClass Factory);
// The one object of the process, created on first use.
TSingleInst *SingleInstObject();

} // namespace shell
