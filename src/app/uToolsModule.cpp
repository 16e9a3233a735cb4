/*
 * Binds the hash and comparison roles to runners that look up their entry in the tools library
 * only when called, so registering loads nothing. A runner hands its arguments to the entry and
 * returns the entry's result, or 1 when the lookup fails.
 */
#include "app/uToolsModule.h"

#include "foundation/libMsgDlgFcts.h"
#include "platform/ModuleLibrary.h"
#include "shell/uProcessRoles.h"
#include "tools/uToolsModuleEntries.h"

#include <cstdio>

namespace app {

namespace {

shell::TRoleRunner RoleFromToolsLibrary(const char *EntryName)
{
    // Only the pointer is captured, so the name must outlive the runner.
    return [EntryName](const QStringList &Arguments) {
        QString error;
        const auto entry = platform::ModuleEntryAs<TToolRoleEntry>(tools::ToolsLibraryName, EntryName, error);
        if (!entry) {
            std::fprintf(stderr, "Quillenmark: %s\n", qUtf8Printable(error));
            foundation::ShowErrorMessage(nullptr, error);
            return 1;
        }
        return entry(Arguments);
    };
}

} // namespace

void RegisterToolRoles()
{
    shell::RegisterProcessRole(shell::TProcessRole::prHashTool, RoleFromToolsLibrary(tools::RunHashRoleEntryName));
    shell::RegisterProcessRole(shell::TProcessRole::prComparison,
                               RoleFromToolsLibrary(tools::RunComparisonRoleEntryName));
}

} // namespace app
