#include "app/uToolsModule.h"
#include "fileops/uArcWCXNonWinFS.h"
#include "fileops/frmCreateItem.h"
#include "fileops/uFileOpElevatedRole.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uLocationKinds.h"
#include "fileops/uOperationCmdFile.h"
#include "fileops/uPanelFileOpDialog.h"
#include "foundation/FoundationInit.h"
#include "foundation/uSocketFolder.h"
#include "foundation/uQMPlugins.h"
#include "panels/uCaptionGlyphs.h"
#include "platform/CommandLineArguments.h"
#include "platform/LocalZone.h"
#include "foundation/uLanguageManager.h"
#include "shell/uProcessRoles.h"
#include "shell/uQMApplication.h"
#include "shell/uSingleInst.h"
#include "shell/uQuickView.h"
#include "viewer/uViewerModule.h"

#include <cstdio>

#include <malloc.h>

int main(int argc, char **argv)
{
    // Blocks of 128 KiB and more are mapped on their own and given back
    // when freed. Left to itself the allocator raises that size once such
    // a block is freed, and the heap then keeps what a large listing freed
    // (its sort, its reading) beside what it holds.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Before any thread starts: archive listings convert a local time per
    // entry.
    platform::NameTheSystemZoneForTheRun();
    // Asked before the application object exists: printing the usage or the
    // version needs no display and opens no window.
    const QString information =
        shell::CommandLineInformation(platform::CommandLineArguments(argc, argv), QStringLiteral(QM_VERSION));
    if (!information.isEmpty()) {
        std::fputs(qPrintable(information), stdout);
        return 0;
    }
    viewer::PrepareWebEngineEnvironment();
    shell::TQMApplication app(argc, argv);
    shell::TQMApplication::setApplicationName(QStringLiteral("Quillenmark"));
    shell::TQMApplication::setApplicationVersion(QStringLiteral(QM_VERSION));
    foundation::initialize();
    panels::InitializeCaptionGlyphs();
    // The file-operation engine asks the program's language and private
    // folder through these; it builds on Qt Core alone.
    fileops::SetFileOpsLanguage(foundation::LangConst);
    fileops::SetOperationCmdFileFolder(foundation::PrivateSocketFolder);
    app::RegisterToolRoles();
    shell::RegisterProcessRole(shell::TProcessRole::prFileOperation, fileops::RunFileOperationRole);
    fileops::RegisterLocationKinds();
    fileops::RegisterPackerPluginFolders(foundation::ThumbnailPluginFolders);
    fileops::RegisterPanelFileOpDialog();
    fileops::RegisterCreateItemDialog();
    shell::RegisterViewerModule();
    int exitCode = 1;
    try {
        // What the application object left of the command line once it took
        // its own options.
        exitCode = shell::RunStartUp(platform::CommandLineArguments(argc, argv));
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
