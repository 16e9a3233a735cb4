#include "shell/uProcessRoles.h"

#include "platform/TerminationSignals.h"
#include "shell/frmMainGui.h"

#include <QApplication>

#include <cstdio>

namespace shell {

namespace {

bool argumentIs(const QString &argument, const char *name)
{
    return argument.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

int runMainRole()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Quillenmark"));
    TfrmMainGui mainWindow;
    platform::TerminationSignals termination;
    QObject::connect(&termination, &platform::TerminationSignals::terminationRequested,
                     &mainWindow, &QWidget::close);
    mainWindow.show();
    return QApplication::exec();
}

int refuseRoleNotBuilt(const char *roleName)
{
    std::fprintf(stderr, "Quillenmark: the %s is not available in this version yet.\n", roleName);
    return 2;
}

} // namespace

TProcessRole ProcessRoleFromArguments(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return TProcessRole::prMain;
    const QString &first = arguments.first();
    if (argumentIs(first, "-QMViewer") || argumentIs(first, "-QMViewerIPC"))
        return TProcessRole::prViewer;
    if (argumentIs(first, "-QMDiff"))
        return TProcessRole::prComparison;
    if (arguments.size() > 1 && argumentIs(first, "-QMOperation"))
        return TProcessRole::prFileOperation;
    if (arguments.size() > 1 && argumentIs(first, "-QMHash"))
        return TProcessRole::prHashTool;
    return TProcessRole::prMain;
}

int RunProcessRole(TProcessRole role, const QStringList &)
{
    switch (role) {
    case TProcessRole::prMain:
        return runMainRole();
    case TProcessRole::prViewer:
        return refuseRoleNotBuilt("viewer");
    case TProcessRole::prComparison:
        return refuseRoleNotBuilt("comparison window");
    case TProcessRole::prFileOperation:
        return refuseRoleNotBuilt("elevated file operation");
    case TProcessRole::prHashTool:
        return refuseRoleNotBuilt("hash tool");
    }
    return 1;
}

} // namespace shell
