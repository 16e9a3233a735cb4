#include "app/MainRoleFixture.h"

#include "foundation/uIniFiles.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <csignal>

// A second start with RunOnce set hands its panel paths to the running
// window and ends at once; the running window shows them.
TEST_F(MainRoleTest, SecondStartHandsItsPathsToTheRunningWindow)
{
    writeSettings("[General]\nRunOnce=1\n");
    const QString handedOver = makeDir("handed over");
    QProcess first;
    start(first, {});
    ASSERT_TRUE(waitForMainWindow());

    QProcess second;
    start(second, {"-QMLeft", handedOver, "-QMRight", path()});
    expectNormalEnd(second);
    ASSERT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    expectNormalEnd(first);
    EXPECT_EQ(savedPanelFolder(iniFilePath(), "CheminLV1"), handedOver);
    EXPECT_EQ(savedPanelFolder(iniFilePath(), "CheminLV2"), path());
}

// "-New" skips the single-instance test: a second window opens.
TEST_F(MainRoleTest, NewStartsAWindowEvenWhenOneRuns)
{
    writeSettings("[General]\nRunOnce=1\n");
    QProcess first;
    start(first, {});
    ASSERT_TRUE(waitForMainWindow());
    QProcess second;
    start(second, {"-New"}, true);
    expectNormalEnd(second);
    // Only a window of its own saves settings at close (the first one is
    // still open).
    EXPECT_TRUE(foundation::TMemIniFile(iniFilePath()).SectionExists("RootPaths"));
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    expectNormalEnd(first);
}

TEST_F(MainRoleTest, PanelPathsFromTheCommandLine)
{
    const QString left = makeDir("left side");
    const QString right = makeDir("right");
    const struct {
        QStringList arguments;
        QString left;
        QString right;
    } cases[] = {
        {{"-QMLeft", left, "-QMRight", right}, left, right},
        {{"-qmright", right, "-QMLeft", left}, left, right},
        {{"-QMLeft", left, "-QMLeft", right}, right, QString()},
    };
    for (const auto &c : cases) {
        // The other side starts on the desktop when the saved folder is empty.
        QFile::remove(iniFilePath());
        QProcess program;
        start(program, c.arguments, true);
        expectNormalEnd(program);
        EXPECT_EQ(savedPanelFolder(iniFilePath(), "CheminLV1"), c.left) << c.arguments.join(' ').toStdString();
        if (!c.right.isEmpty()) {
            EXPECT_EQ(savedPanelFolder(iniFilePath(), "CheminLV2"), c.right);
        }
    }
}

TEST_F(MainRoleTest, HelpAndVersionPrintAndEndWithoutAWindow)
{
    const struct {
        QStringList arguments;
        QStringList expected; // lines the output holds
    } cases[] = {
        {{"--version"}, {"Quillenmark " QM_VERSION}},
        {{"--VERSION", "-QMLeft", "/"}, {"Quillenmark " QM_VERSION}},
        {{"--help"},
         {"Usage: quillenmark [-New] [-QMLeft FOLDER] [-QMRight FOLDER]", "  -QMRight FOLDER   the folder of the right panel",
          "       quillenmark -QMDiff FILE1 FILE2 [SKIN]", "  --version         show the version"}},
        {{"-h"}, {"Usage: quillenmark [-New] [-QMLeft FOLDER] [-QMRight FOLDER]"}},
        {{"-?"}, {"Usage: quillenmark [-New] [-QMLeft FOLDER] [-QMRight FOLDER]"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess program;
        // No display at all: a window could not even be tried.
        QProcessEnvironment env = childEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        program.setProcessEnvironment(env);
        program.start(QuillenmarkExecutable(), c.arguments);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n');
        for (const QString &line : c.expected)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\nin:\n" << lines.join(u'\n').toStdString();
        EXPECT_EQ(program.readAllStandardError(), QByteArray());
        EXPECT_FALSE(QFileInfo::exists(socketPath())) << "no main window was started";
    }
}

// A running window that takes the connection but never answers does not
// keep a second start from opening its own window.
TEST_F(MainRoleTest, SecondStartOpensItsOwnWindowWhenTheRunningOneHangs)
{
    writeSettings("[General]\nRunOnce=1\n");
    QLocalServer mute;
    ASSERT_TRUE(mute.listen(socketPath()));
    const QString folder = makeDir("own window");
    QProcess second;
    start(second, {"-QMLeft", folder}, true);
    expectNormalEnd(second);
    EXPECT_EQ(savedPanelFolder(iniFilePath(), "CheminLV1"), folder);
}

// A portable copy keeps its settings beside the executable and reads the
// installer's language hand-over once.
class PortableCopyTest : public MainRoleTest {
protected:
    QString installPortableCopy()
    {
        const QString executable = pathOf("app/quillenmark");
        makeDir("app");
        if (!QFile::copy(QuillenmarkExecutable(), executable))
            ADD_FAILURE() << "cannot copy the executable";
        writeFile("app/Ini/Portable.ini", "[General]\n");
        writeFile("app/Lang/Deutsch.lng", "[Header]\nLangID=1031\n[$CONSTANTS]\nQMPortable=Tragbar\n");
        return executable;
    }
};

TEST_F(PortableCopyTest, InstallerLanguageIsAppliedOnceAndSaved)
{
    const QString executable = installPortableCopy();
    const struct {
        QByteArray languageName;
        int savedLanguage;
    } cases[] = {
        {"German", 1031},
        {"german", 0}, // no match: LanguageID decides, and there is no English file
    };
    for (const auto &c : cases) {
        const QString handOver = writeFile("app/Ini/Installer.ini", "[General]\nLanguageName=" + c.languageName + "\n");
        QFile::remove(pathOf("app/Ini/Quillenmark.ini"));
        QProcess program;
        start(program, {}, true, executable);
        expectNormalEnd(program);
        EXPECT_FALSE(QFileInfo::exists(handOver));
        const foundation::TMemIniFile saved(pathOf("app/Ini/Quillenmark.ini"));
        EXPECT_EQ(saved.ReadInteger("General", "LanguageID", -1), c.savedLanguage) << c.languageName.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(iniFilePath())) << "a portable copy must not use the per-user folder";
}
