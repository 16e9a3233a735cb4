// Frames that arrive on the main window's single-instance socket: anything
// this user's processes write there is read as window messages, a hand-over
// among them, whose command line goes to the splitter as the main window's
// does.
#include "shell/UHandleNonCMDParams.h"
#include "shell/uSingleInst.h"
#include "support/FuzzSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

using namespace shell;

namespace {

// One socket per fuzzing process, so parallel jobs do not meet.
class TFuzzSingleInst : public TMySingleInst {
public:
    QString MainWindowClassName() const override
    {
        return QStringLiteral("QuillenmarkFuzz.%1").arg(QCoreApplication::applicationPid());
    }
};

struct TReceivingWindow {
    QWidget Window;
    TFuzzSingleInst SingleInst;
    int Accepted = 0;

    TReceivingWindow()
    {
        SingleInst.OnProcessParam = [](const QString &CommandLine) { ParamsOf(CommandLine); };
        fuzz::Expect(SingleInst.CreateParams(&Window, nullptr), "the fuzzing window listens");
        auto *server = Window.findChild<QLocalServer *>();
        fuzz::Expect(server != nullptr, "the window's server is the window's child");
        QObject::connect(server, &QLocalServer::newConnection, server, [this] { ++Accepted; });
    }
    bool HasPeers() const { return !Window.findChildren<QLocalSocket *>().isEmpty(); }
};

// Until the window has taken the connection, read what came and let the
// peer go again: else connections would pile up unaccepted. The deadline
// is generous: a loaded machine must not pass for a connection left open.
void ProcessEventsUntilThePeerIsReleased(TReceivingWindow &receiver)
{
    const int accepted = receiver.Accepted;
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (receiver.Accepted > accepted && !receiver.HasPeers())
            return;
    }
    fuzz::Expect(false, "the window takes a connection and releases it once the peer hangs up");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureWidgetApplication();
    static TReceivingWindow receiver;
    QLocalSocket peer;
    peer.connectToServer(receiver.SingleInst.ServerPath());
    fuzz::Expect(peer.waitForConnected(5000), "the fuzzing window accepts a connection");
    peer.write(fuzz::InputBytes(data, size));
    peer.flush();
    peer.disconnectFromServer();
    ProcessEventsUntilThePeerIsReleased(receiver);
    return 0;
}
