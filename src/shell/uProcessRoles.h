#pragma once

#include <QStringList>

namespace shell {

// The five process roles of the one executable.
enum class TProcessRole { prMain, prViewer, prComparison, prFileOperation, prHashTool };

// Picks the role from the arguments after the program name. The first
// argument is compared case-insensitively; "-QMOperation" and "-QMHash"
// without a further argument fall through to the main role.
TProcessRole ProcessRoleFromArguments(const QStringList &arguments);

// Runs the main form of the chosen role until it closes; answers the
// process exit code.
int RunProcessRole(TProcessRole role, const QStringList &arguments);

} // namespace shell
