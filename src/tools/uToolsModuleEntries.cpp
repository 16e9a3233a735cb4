/*
 * Passes each tool role's arguments on to its function in the tools namespace and returns the exit
 * code.
 */
#include "tools/uToolsModuleEntries.h"

#include "tools/frmDiffs.h"
#include "tools/uFormHashes.h"

#include <type_traits>

// A signature that drifts from TToolRoleEntry stops the build here.
static_assert(std::is_same_v<decltype(&qm_tools_run_hash_role), TToolRoleEntry>);
static_assert(std::is_same_v<decltype(&qm_tools_run_comparison_role), TToolRoleEntry>);

int qm_tools_run_hash_role(const QStringList &Arguments)
{
    return tools::RunHashToolRole(Arguments);
}

int qm_tools_run_comparison_role(const QStringList &Arguments)
{
    return tools::RunComparisonProcess(Arguments);
}
