#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// The elevated role: "-QMOperation <command file> [main window socket]
// [skin]". It performs the command file with a progress window of its own
// and then tells the main window that started it to refresh both panels.
namespace fileops {

// Runs the role until the work ended; answers the process exit code: 0
// when the work was done, 1 when it failed, was cancelled or the command
// file was refused.
int RunFileOperationRole(const QStringList &Arguments);

// Sends the refresh message to the main window listening at SocketPath.
// Only a socket of Owner in a folder that only Owner can enter is
// contacted; false when it is not one, or no answer came.
bool NotifyCallerAndClose(const QString &SocketPath, uid_t Owner);

} // namespace fileops
