// qmarchive FORMAT ARCHIVE ITEM...: a new archive (FORMAT 7z or zip) of the
// items, with the options the create-archive dialog offers by default at
// level Normal on this machine, so that archive_vs_7z.sh can time it beside
// 7z a as a process of its own.
// qmarchive --switches FORMAT: the 7z a switches that hand the library the
// very same properties.

#include "fileops/uArchiveChanges.h"
#include "fileops/uArchiveOptionRules.h"

#include <QCoreApplication>

#include <cstdio>

using namespace fileops;

namespace {

TCompressionInfo DefaultInfo(const QString &Format)
{
    TArchiveOptionState options(CurrentMachine());
    options.SelectFormat(Format == u"zip" ? 1 : 0, 5);
    TCompressionInfo info;
    info.ArcFormat = options.Format().ArcType;
    options.FillCompressionOptions(info);
    return info;
}

QString Switches(const QString &Format)
{
    QStringList switches{QStringLiteral("-t") + Format};
    for (const T7zProperty &property : CompressionPropertiesOf(DefaultInfo(Format))) {
        const QString value = std::holds_alternative<quint32>(property.Value)
                                  ? QString::number(std::get<quint32>(property.Value))
                                  : std::get<QString>(property.Value);
        switches.append(QStringLiteral("-m%1=%2").arg(property.Name, value));
    }
    return switches.join(u' ');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == u"--switches") {
        std::printf("%s\n", qPrintable(Switches(arguments[1])));
        return 0;
    }
    if (arguments.size() < 3 || (arguments[0] != u"7z" && arguments[0] != u"zip")) {
        std::fprintf(stderr, "usage: qmarchive 7z|zip ARCHIVE ITEM...\n       qmarchive --switches 7z|zip\n");
        return 2;
    }
    TCompressionInfo info = DefaultInfo(arguments[0]);
    info.DestMask = arguments[1];
    info.OriginalItems = arguments.mid(2);
    const TArchiveChangeResult result = CreateArchives(info);
    if (!result.Ok()) {
        std::fprintf(stderr, "qmarchive: %s\n", qPrintable(result.Error));
        return 1;
    }
    return 0;
}
