#include "app/MainRoleFixture.h"

#include <csignal>

// The main role must leave through its normal close path on SIGTERM and
// SIGINT, so a logout or `kill` ends it with exit code 0 and its settings
// saved.
TEST_F(MainRoleTest, EndsCleanlyOnTerminationSignals)
{
    const QString folder = makeDir("shown");
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        QFile::remove(iniFilePath());
        QProcess program;
        start(program, {"-QMLeft", folder});
        ASSERT_TRUE(waitForMainWindow());
        ::kill(static_cast<pid_t>(program.processId()), signalNumber);
        expectNormalEnd(program);
        EXPECT_EQ(savedPanelFolder(iniFilePath(), "CheminLV1"), folder) << "signal " << signalNumber;
    }
}

// The viewer role is built now: a path that names nothing is refused with
// its message, and the process ends with a failure.
TEST_F(MainRoleTest, ViewerRoleRefusesAMissingFile)
{
    QProcess program;
    QProcessEnvironment env = childEnvironment();
    env.insert("QM_UNATTENDED", "1");
    program.setProcessEnvironment(env);
    program.start(QuillenmarkExecutable(), {"-QMViewer", "file.txt"});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_NE(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardError().contains("Invalid parameters"));
}
