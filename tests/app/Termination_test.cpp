#include "support/TempDir.h"

#include <QProcess>
#include <QThread>

#include <csignal>

// The main role must leave through its normal close path on SIGTERM and
// SIGINT, so a logout or `kill` ends it with exit code 0.
TEST(MainRole, EndsCleanlyOnTerminationSignals)
{
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(QuillenmarkExecutable(), {"-New"});
        ASSERT_TRUE(program.waitForStarted(10000));
        // Give the event loop time to come up and install its handlers.
        QThread::msleep(1500);
        ::kill(static_cast<pid_t>(program.processId()), signalNumber);
        ASSERT_TRUE(program.waitForFinished(10000)) << "signal " << signalNumber;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "signal " << signalNumber;
        EXPECT_EQ(program.exitCode(), 0) << "signal " << signalNumber;
    }
}

TEST(MainRole, RolesNotBuiltYetSaySo)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QuillenmarkExecutable(), {"-QMDiff"});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_NE(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardError().contains("not available"));
}
