/*
 * Builds an argument vector of helper, optional "env" with display variables, program and
 * arguments, and spawns it. StartElevated resolves the helper first, since the spawn itself does
 * no PATH search, and then hands the process id to WatchHelper. That one reports a refusal later
 * from the event loop, so the caller is not held up. The messages go through ShowError.
 */
#include "shell/uElevatedStart.h"

#include "foundation/libMsgDlgFcts.h"
#include "platform/FileNameCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QWidget>

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern char **environ;

namespace shell {

QString ElevationHelper = QStringLiteral("pkexec");

QString QMElevationHelperMissing =
    QStringLiteral("\"%1\" was not found, so nothing can be started with administrator rights. Install pkexec "
                   "(the package \"pkexec\" or \"polkit\") and try again.");
QString QMElevationDismissed =
    QStringLiteral("\"%1\" was not started with administrator rights: the authorisation was cancelled or refused.");
QString QMElevationNotStarted = QStringLiteral("\"%1\" could not be started with administrator rights: %2");

namespace {

const char *const DisplayVariables[] = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"};

// pkexec's own answers: the request was dismissed or not authorised (126),
// the authentication failed or the program could not run (127).
constexpr int HelperDismissed = 126;
constexpr int HelperFailed = 127;

// A name with a slash is taken as a path and only tested; a bare name is searched for in PATH.
// Empty means not found.
QString HelperPath()
{
    if (ElevationHelper.contains(u'/'))
        return QFileInfo(ElevationHelper).isExecutable() ? ElevationHelper : QString();
    return QStandardPaths::findExecutable(ElevationHelper);
}

void ShowError(const QString &Text)
{
    foundation::AppMessageBox(Text, foundation::MB_OK | foundation::MB_ICONERROR);
}

// Watches the helper's end without blocking and without a thread: a process
// descriptor becomes readable when the process ends.
void WatchHelper(QWidget *Owner, pid_t Pid, const QString &Program)
{
    // Without a descriptor the end of the helper is not reported; the start itself still counts as
    // done.
    const int pidfd = int(syscall(SYS_pidfd_open, Pid, 0));
    if (pidfd < 0)
        return;
    // Owner is the parent, so closing that window also ends the watch, and the destroyed handler
    // closes the descriptor.
    auto *notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, Owner);
    QObject::connect(notifier, &QObject::destroyed, [pidfd] { ::close(pidfd); });
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, Pid, Program] {
        int status = 0;
        // WNOHANG keeps the event loop from blocking; 0 means the helper still runs. Once it has
        // ended, this call also reaps it, so no zombie stays.
        const pid_t ended = waitpid(Pid, &status, WNOHANG);
        if (ended == 0)
            return;
        // The descriptor stays readable after the end, and the message box below may run an event
        // loop of its own. Switched off first, the notifier cannot fire again before it is
        // deleted.
        notifier->setEnabled(false);
        notifier->deleteLater();
        // A failed wait or an end by a signal carries no exit code to judge, so nothing is shown.
        if (ended != Pid || !WIFEXITED(status))
            return;
        if (WEXITSTATUS(status) == HelperDismissed)
            ShowError(QMElevationDismissed.arg(Program));
        else if (WEXITSTATUS(status) == HelperFailed)
            ShowError(QMElevationNotStarted.arg(Program, QStringLiteral("the authentication failed.")));
    });
}

} // namespace

// With only DISPLAY=:0 set, program /usr/bin/foo and argument -x, this gives: path of env,
// DISPLAY=:0, /usr/bin/foo, -x. Without env the program comes first and no variables are passed.
QStringList ElevatedArguments(const QString &Program, const QStringList &Arguments)
{
    QStringList arguments;
    const QString env = QStandardPaths::findExecutable(QStringLiteral("env"));
    if (!env.isEmpty()) {
        arguments.append(env);
        for (const char *name : DisplayVariables)
            if (qEnvironmentVariableIsSet(name))
                arguments.append(QLatin1String(name) + u'=' + qEnvironmentVariable(name));
    }
    return arguments + QStringList{Program} + Arguments;
}

bool StartElevated(QWidget *Owner, const QString &Program, const QStringList &Arguments, const QString &ShownName)
{
    const QString shown = ShownName.isEmpty() ? Program : ShownName;
    const QString helper = HelperPath();
    if (helper.isEmpty()) {
        ShowError(QMElevationHelperMissing.arg(ElevationHelper));
        return false;
    }
    // Owns the bytes that argv points into, so it must stay unchanged and alive until the spawn
    // returns.
    QList<QByteArray> encoded{QFile::encodeName(helper)};
    for (const QString &argument : ElevatedArguments(Program, Arguments))
        encoded.append(platform::TextToFileName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so the message is made from that and not from
    // errno.
    if (const int error = posix_spawn(&pid, argv.front(), nullptr, nullptr, argv.data(), environ); error != 0) {
        ShowError(QMElevationNotStarted.arg(shown, QString::fromLocal8Bit(strerror(error))));
        return false;
    }
    WatchHelper(Owner, pid, shown);
    return true;
}

} // namespace shell
