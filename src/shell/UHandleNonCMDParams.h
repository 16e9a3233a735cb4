#pragma once

#include <QString>
#include <QStringList>

// Takes a command line given as one text apart, with the rules of the text a
// second start hands over: blanks and control characters separate arguments,
// double quotes group a stretch that may hold blanks and are dropped, and a
// pair of empty quotes standing alone is an empty argument, so that every
// argument a second start was given arrives, empty ones included. A zero
// character ends the text.
namespace shell {

// Reads the argument that starts at or after Pos (0-based) and answers the
// position just after it (after its closing quote when it has one).
qsizetype GetParamStrFrom(const QString &CommandLine, qsizetype Pos, QString &Param);
// The number of arguments after the program name, empty ones included.
int ParamCountOf(const QString &CommandLine);
// Index 0: this program's executable file; n: the n-th argument after the
// program name, empty when there are fewer.
QString ParamStrOf(int Index, const QString &CommandLine);
// All arguments after the program name.
QStringList ParamsOf(const QString &CommandLine);

// A command line of Arguments (program first) that the splitter reads back
// as the same list: an argument holding a blank or a control character is put
// in double quotes. A double quote inside an argument cannot be carried; see
// CommandLineCanCarry.
QString BuildCommandLine(const QStringList &Arguments);
bool CommandLineCanCarry(const QStringList &Arguments);

} // namespace shell
