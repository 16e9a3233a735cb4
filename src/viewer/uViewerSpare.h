#pragma once

#include "viewer/uViewerIPC.h"

#include <QObject>
#include <QStringList>

#include <optional>

// A viewer process the main window starts ahead of need with
// "-QMViewerSpare SERVER ID": it pays the program's start-up (libraries,
// display connection, window) before any F3, tells the main window it is
// ready, and waits on its connection until it is handed the command line
// of the viewer it is to become, or until the main window goes away.
namespace viewer {

class TViewerIPCClient;

// The first argument asks for the spare form (any letter case).
bool IsSpareCommandLine(const QStringList &Arguments);

class TViewerSpare : public QObject {
    Q_OBJECT
public:
    // Arguments: the command line after the program name.
    explicit TViewerSpare(const QStringList &Arguments, QObject *Parent = nullptr);

    // Tells the main window that this spare is ready; false at once for a
    // wrong command line. No answer, or a main window that did not start
    // it, is told later by Refused.
    bool Announce();

Q_SIGNALS:
    // The main window counts on this spare from now on; HandOverWaiting
    // when it was handed a viewer already, whose command line follows.
    void Accepted(bool HandOverWaiting);
    // The viewer command line handed over; an empty list when what came
    // was not a viewer of this very main window.
    void TakeOver(const QStringList &ViewerArguments);
    // The main window closed the connection before using this spare.
    void Abandoned();
    // The main window did not answer the announcement or wants no spare.
    void Refused();

private:
    void HandOver(const QStringList &ViewerArguments);
    void Answered(const std::optional<TIPCMessage> &AAnswer);

    QString FServerName;
    QString FID;
    TViewerIPCClient *FClient = nullptr;
};

} // namespace viewer
