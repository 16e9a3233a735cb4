// Frames that arrive on the main window's single-instance socket: anything
// this user's processes write there is read as window messages, a hand-over
// among them, whose command line goes to the splitter as the main window's
// does.
#include "shell/UHandleNonCMDParams.h"
#include "shell/uSingleInst.h"
#include "support/FuzzSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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

    TReceivingWindow()
    {
        SingleInst.OnProcessParam = [](const QString &CommandLine) { ParamsOf(CommandLine); };
        fuzz::Expect(SingleInst.CreateParams(&Window, nullptr), "the fuzzing window listens");
    }
    bool HasPeers() const { return !Window.findChildren<QLocalSocket *>().isEmpty(); }
};

void ProcessEventsUntilPeersAreGone(const TReceivingWindow &receiver)
{
    const QDeadlineTimer deadline(5000);
    while (receiver.HasPeers() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    fuzz::Expect(!receiver.HasPeers(), "a peer that hangs up is released");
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
    ProcessEventsUntilPeersAreGone(receiver);
    return 0;
}
