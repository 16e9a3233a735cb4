/*
 * Carries SIGTERM and SIGINT out of signal context into the Qt event loop. The handler writes the
 * signal number as one byte into a socket pair; a notifier on the other end wakes readSignal,
 * which emits it. The pair is global because a handler gets no object pointer, so one
 * TerminationSignals at a time may exist.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int SignalPipe[2] = {-1, -1};

void writeSignalNumber(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Only async-signal-safe calls here; a full pipe just drops a repeat.
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
}

void installHandler(int signalNumber)
{
    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

void restoreDefault(int signalNumber)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // Both ends are non-blocking: the handler cannot stall on a full buffer, and the loop in
    // readSignal ends once the socket is drained.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalPipe) != 0)
        return;
    FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    installHandler(SIGTERM);
    installHandler(SIGINT);
}

TerminationSignals::~TerminationSignals()
{
    // The handlers go first, so that no late signal writes to a closed descriptor.
    restoreDefault(SIGTERM);
    restoreDefault(SIGINT);
    if (SignalPipe[0] >= 0) {
        ::close(SignalPipe[0]);
        ::close(SignalPipe[1]);
        SignalPipe[0] = SignalPipe[1] = -1;
    }
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    while (::read(SignalPipe[0], &byte, 1) == 1)
        Q_EMIT terminationRequested(byte);
}

} // namespace platform
