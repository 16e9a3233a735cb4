#include "foundation/FoundationInit.h"
#include "panels/uCaptionGlyphs.h"
#include "shell/uProcessRoles.h"
#include "shell/uQMApplication.h"

#include <cstdio>

int main(int argc, char **argv)
{
    shell::TQMApplication app(argc, argv);
    shell::TQMApplication::setApplicationName(QStringLiteral("Quillenmark"));
    shell::TQMApplication::setApplicationVersion(QStringLiteral(QM_VERSION));
    foundation::initialize();
    panels::InitializeCaptionGlyphs();
    int exitCode = 1;
    try {
        exitCode = shell::RunStartUp(shell::TQMApplication::arguments().mid(1));
    } catch (...) {
        // A failure of the start-up itself is not a normal end.
        QString message;
        QString className;
        shell::DescribeException(std::current_exception(), message, className);
        std::fprintf(stderr, "Quillenmark: %s (%s)\n", qUtf8Printable(message), qUtf8Printable(className));
    }
    foundation::finalize();
    return exitCode;
}
