#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Starts a program with administrator rights through pkexec, with an
// argument vector (never a shell). pkexec hands the program a clean
// environment; the display is passed on so that a window can open. A
// missing pkexec, a dismissed or refused authorisation and a failed start
// are told to the user; a program that runs is not waited for.
namespace shell {

// The elevation helper; tests point it at a recorder.
extern QString ElevationHelper;

// The helper's arguments for Program: the display variables the program
// needs through "env", then Program and Arguments.
QStringList ElevatedArguments(const QString &Program, const QStringList &Arguments);
// False (after telling the user) when the helper is missing or cannot
// start. Its answer arrives later and is reported to Owner when it says
// the authorisation failed. The messages name ShownName when given (a
// program started through "env" is named itself).
bool StartElevated(QWidget *Owner, const QString &Program, const QStringList &Arguments,
                   const QString &ShownName = QString());

extern QString QMElevationHelperMissing;
extern QString QMElevationDismissed;
extern QString QMElevationNotStarted;

} // namespace shell
