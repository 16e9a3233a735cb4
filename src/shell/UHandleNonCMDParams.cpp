/*
 * Splits a command line held as one text into arguments and joins a list back into such a text.
 * GetParamStrFrom does the scanning for one argument, ParamsOf calls it until the text is used up,
 * and the count and index functions read the list ParamsOf returns, so they agree on what an
 * argument is.
 */
#include "shell/UHandleNonCMDParams.h"

#include <QCoreApplication>

#include <algorithm>

namespace shell {

namespace {

bool IsBlank(QChar c)
{
    return c.unicode() <= u' ';
}

// A zero character ends the text, as it ends the text handed over.
qsizetype TextSize(const QString &CommandLine)
{
    const qsizetype zero = CommandLine.indexOf(QChar(u'\0'));
    return zero < 0 ? CommandLine.size() : zero;
}

// Where the argument at or after Pos starts: after the blanks.
qsizetype NextArgumentAt(const QString &CommandLine, qsizetype Pos)
{
    const qsizetype size = TextSize(CommandLine);
    while (Pos < size && IsBlank(CommandLine.at(Pos)))
        ++Pos;
    return Pos;
}

} // namespace

qsizetype GetParamStrFrom(const QString &CommandLine, qsizetype Pos, QString &Param)
{
    const qsizetype size = TextSize(CommandLine);
    Pos = NextArgumentAt(CommandLine, Pos);
    Param.clear();
    // Quotes may open and close inside an argument: a"b c"d reads as ab cd. A quote left open runs
    // to the end of the text.
    while (Pos < size && !IsBlank(CommandLine.at(Pos))) {
        if (CommandLine.at(Pos) == u'"') {
            ++Pos;
            while (Pos < size && CommandLine.at(Pos) != u'"')
                Param += CommandLine.at(Pos++);
            if (Pos < size)
                ++Pos;
        } else {
            Param += CommandLine.at(Pos++);
        }
    }
    return Pos;
}

QStringList ParamsOf(const QString &CommandLine)
{
    QStringList params;
    QString param;
    // The program name is read and dropped here.
    qsizetype pos = GetParamStrFrom(CommandLine, 0, param);
    // Looking past the blanks first keeps trailing ones from adding an empty argument.
    while (NextArgumentAt(CommandLine, pos) < TextSize(CommandLine)) {
        pos = GetParamStrFrom(CommandLine, pos, param);
        params.append(param);
    }
    return params;
}

int ParamCountOf(const QString &CommandLine)
{
    return int(ParamsOf(CommandLine).size());
}

QString ParamStrOf(int Index, const QString &CommandLine)
{
    if (Index == 0)
        return QCoreApplication::applicationFilePath();
    // Argument 1 sits at list position 0.
    return ParamsOf(CommandLine).value(Index - 1);
}

bool CommandLineCanCarry(const QStringList &Arguments)
{
    return std::none_of(Arguments.cbegin(), Arguments.cend(),
                        [](const QString &argument) { return argument.contains(u'"'); });
}

QString BuildCommandLine(const QStringList &Arguments)
{
    QStringList parts;
    for (const QString &argument : Arguments) {
        // Unquoted, an empty argument would leave only blanks and vanish when read back.
        const bool needsQuotes = argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(), IsBlank);
        parts.append(needsQuotes ? u'"' + argument + u'"' : argument);
    }
    return parts.join(u' ');
}

} // namespace shell
