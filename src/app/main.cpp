#include "foundation/FoundationInit.h"
#include "shell/uProcessRoles.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillenmark"));
    QApplication::setApplicationVersion(QStringLiteral(QM_VERSION));
    foundation::initialize();
    const QStringList arguments = QApplication::arguments().mid(1);
    const int exitCode = shell::RunProcessRole(shell::ProcessRoleFromArguments(arguments), arguments);
    foundation::finalize();
    return exitCode;
}
