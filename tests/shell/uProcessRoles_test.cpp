#include "shell/uProcessRoles.h"

#include <gtest/gtest.h>

using shell::ProcessRoleFromArguments;
using shell::TProcessRole;

TEST(ProcessRoles, FirstArgumentPicksTheRole)
{
    const struct {
        QStringList arguments;
        TProcessRole role;
    } cases[] = {
        {{}, TProcessRole::prMain},
        {{"-New"}, TProcessRole::prMain},
        {{"/home/u"}, TProcessRole::prMain},
        {{"-QMViewer"}, TProcessRole::prViewer},
        {{"-qmviewerIPC", "x"}, TProcessRole::prViewer},
        {{"-QMDiff"}, TProcessRole::prComparison},
        {{"-QMOperation", "/tmp/cmd"}, TProcessRole::prFileOperation},
        {{"-QMHash", "/tmp/QMHash.lst"}, TProcessRole::prHashTool},
        // Without their file argument these two fall through to the main role.
        {{"-QMOperation"}, TProcessRole::prMain},
        {{"-QMHash"}, TProcessRole::prMain},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProcessRoleFromArguments(c.arguments), c.role) << c.arguments.join(' ').toStdString();
}
