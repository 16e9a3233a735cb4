#include "app/MainRoleFixture.h"

#include "foundation/uIniFiles.h"
#include "shell/uExitWatchdog.h"
#include "shell/uToolLaunchers.h"

#include <QScopeGuard>

#include <csignal>

namespace {

// Whether the process has its own handler for the signal (the SigCgt mask of
// /proc/PID/status), which a role installs before its window exists.
bool WaitForHandlerOf(qint64 pid, int signalNumber)
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("SigCgt:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1)
                    return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

// A slow start-up (each step waits and names itself) ended by a signal at
// any of its moments still leaves through the window's normal close: exit
// code 0 and the settings of a complete window saved, never defaults of a
// half-built one.
TEST_F(MainRoleTest, EndsCleanlyOnTerminationSignalsDuringStartUp)
{
    const QString folder = makeDir("shown");
    // Null: as soon as the signal is taken over, before the window exists.
    const char *const moments[] = {nullptr,
                                   "frmSplashInitAppl",
                                   "frmSplashLoadSettings",
                                   "frmSplashApplySettings",
                                   "frmSplashInitLists",
                                   "frmSplashInitTools"};
    int run = 0;
    for (const char *moment : moments) {
        const int signalNumber = run++ % 2 == 0 ? SIGTERM : SIGINT;
        const std::string name = moment ? moment : "before the window";
        QFile::remove(iniFilePath());
        QProcess program;
        startSlowly(program, {"-QMLeft", folder}, 400);
        if (moment)
            ASSERT_TRUE(waitForStandardError(program, QByteArray("start-up step ") + moment)) << name;
        else
            ASSERT_TRUE(WaitForHandlerOf(program.processId(), signalNumber));
        ::kill(static_cast<pid_t>(program.processId()), signalNumber);
        expectNormalEnd(program);
        EXPECT_EQ(savedPanelFolder(iniFilePath(), "CheminLV1"), folder) << name;
    }
}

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

// A worker caught inside a packer plug-in (its header reading never
// returns) does not keep the program alive: quitting saves the settings,
// and the process ends once the grace after it has passed, saying why.
TEST_F(MainRoleTest, QuittingEndsTheProcessWhileAPluginHangs)
{
    QFile built(QStringLiteral(HANGING_PACKER_PLUGIN));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly)) << qPrintable(built.fileName());
    writeFile("config/Quillenmark/Ini/Plugins/toypacker_hangheader.so", built.readAll());
    // A panel path names an archive by its content: the plug-in says it
    // can tell (64) besides listing and extracting.
    writeSettings("[NonWinFS]\ntoy=79,toypacker_hangheader.so\n");
    const QString archive = writeFile("stuck.toy", "QMTOY1\nF 3 0 0 339 top.txt\ntop");
    const QString right = makeDir("right");
    // The plug-in hangs while this file exists; removing it lets go of a
    // process that outlived the test.
    const QString held = writeFile("held");
    const auto release = qScopeGuard([&] { QFile::remove(held); });

    QProcess program;
    QProcessEnvironment env = childEnvironment();
    env.insert("TOY_HANG_FILE", held);
    program.setProcessEnvironment(env);
    program.start(QuillenmarkExecutable(), {"-QMLeft", archive, "-QMRight", right});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QDeadlineTimer entered(60000);
    while (!QFileInfo::exists(held + ".entered") && !entered.hasExpired())
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(held + ".entered")) << program.readAllStandardError().toStdString();

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    // The grace, and time enough for a start of the sanitizers' slow end.
    const bool ended = program.waitForFinished(shell::ExitGraceMs + 30000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "the process kept running after quitting";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardError().contains("did not stop within"));
    EXPECT_TRUE(QFileInfo::exists(held)) << "the plug-in was let go before the end";
    EXPECT_EQ(savedPanelFolder(iniFilePath(), "CheminLV2"), right);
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

// The viewer, comparison and hash tool roles end as a window close ends
// them when the desktop logs out (SIGTERM) or the user presses Ctrl+C
// (SIGINT): exit code 0 and what the window keeps written (they used to die
// with status 143).
TEST_F(MainRoleTest, WindowRolesCloseAsAWindowCloseOnTerminationSignals)
{
    const QString left = writeFile("left.txt", "a\nb\n");
    const QString right = writeFile("right.txt", "a\nc\n");
    const struct {
        const char *Role;
        QStringList Arguments;
        const char *SavedSection; // written by the window's close
    } roles[] = {
        {"comparison", {"-QMDiff", left, right}, "Comparison"},
        {"viewer", {"-QMViewer", left}, "QuickView"},
        {"hash tool", {"-QMHash", left}, nullptr},
    };
    for (const auto &role : roles)
        for (const int signalNumber : {SIGTERM, SIGINT}) {
            QFile::remove(iniFilePath());
            QProcess program;
            start(program, role.Arguments);
            ASSERT_TRUE(WaitForHandlerOf(program.processId(), signalNumber)) << role.Role;
            ::kill(static_cast<pid_t>(program.processId()), signalNumber);
            expectNormalEnd(program);
            if (role.SavedSection)
                EXPECT_TRUE(foundation::TMemIniFile(iniFilePath()).SectionExists(role.SavedSection))
                    << role.Role << " " << signalNumber;
        }
}

// The list the file manager hands to the hash tool is deleted once read; a
// file of the user's given the same way is read and kept.
TEST_F(MainRoleTest, HashToolDeletesOnlyTheFileManagersOwnList)
{
    const QString file = writeFile("a.txt", "abc");
    const QString notes = writeFile("notes.txt", (file + "\n").toUtf8());
    const QStringList handOver = shell::HashToolArguments({file, notes}, QString());
    ASSERT_EQ(handOver.value(1), "--list");
    for (const QString &list : {handOver[2], notes}) {
        QProcess program;
        start(program, {"-QMHash", "--list", list}, true);
        expectNormalEnd(program);
        EXPECT_EQ(QFile::exists(list), list == notes) << list.toStdString();
    }
}
