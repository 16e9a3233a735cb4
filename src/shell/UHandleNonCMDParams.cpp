#include "shell/UHandleNonCMDParams.h"

#include <QCoreApplication>

#include <algorithm>

namespace shell {

namespace {

bool IsBlank(QChar c)
{
    return c.unicode() <= u' ';
}

} // namespace

qsizetype GetParamStrFrom(const QString &CommandLine, qsizetype Pos, QString &Param)
{
    const qsizetype size = CommandLine.size();
    const auto at = [&](qsizetype i) { return i < size ? CommandLine.at(i) : QChar(); };
    for (;;) {
        while (Pos < size && at(Pos).unicode() >= 1 && IsBlank(at(Pos)))
            ++Pos;
        if (at(Pos) == u'"' && at(Pos + 1) == u'"')
            Pos += 2;
        else
            break;
    }
    Param.clear();
    while (Pos < size && !IsBlank(at(Pos))) {
        if (at(Pos) == u'"') {
            ++Pos;
            while (Pos < size && at(Pos) != u'"')
                Param += at(Pos++);
            if (Pos < size)
                ++Pos;
        } else {
            Param += at(Pos++);
        }
    }
    return Pos;
}

QStringList ParamsOf(const QString &CommandLine)
{
    QStringList params;
    QString param;
    qsizetype pos = GetParamStrFrom(CommandLine, 0, param);
    for (;;) {
        pos = GetParamStrFrom(CommandLine, pos, param);
        if (param.isEmpty())
            return params;
        params.append(param);
    }
}

int ParamCountOf(const QString &CommandLine)
{
    return int(ParamsOf(CommandLine).size());
}

QString ParamStrOf(int Index, const QString &CommandLine)
{
    if (Index == 0)
        return QCoreApplication::applicationFilePath();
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
        const bool needsQuotes = argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(), IsBlank);
        parts.append(needsQuotes ? u'"' + argument + u'"' : argument);
    }
    return parts.join(u' ');
}

} // namespace shell
