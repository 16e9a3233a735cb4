#pragma once

#include <QStringList>

// The tool roles' ways in, with C linkage: the program loads this library
// only in a process that runs one of them (app/uToolsModule.h), so the main
// window never maps it, nor the viewer engine and print support it brings.
extern "C" {

// Each runs its role until its window closes and answers the exit code.
using TToolRoleEntry = int (*)(const QStringList &Arguments);
int qm_tools_run_hash_role(const QStringList &Arguments);
int qm_tools_run_comparison_role(const QStringList &Arguments);
}

namespace tools {

inline constexpr char ToolsLibraryName[] = "libqm_tools.so";
inline constexpr char RunHashRoleEntryName[] = "qm_tools_run_hash_role";
inline constexpr char RunComparisonRoleEntryName[] = "qm_tools_run_comparison_role";

} // namespace tools
