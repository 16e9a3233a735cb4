#include "app/MainRoleFixture.h"

#include "foundation/uIniFiles.h"

#include <QDirIterator>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>

#include <unistd.h>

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

// A second start while the running window is still being built waits
// for it: its paths are taken once the start folders are set, and win.
TEST_F(MainRoleTest, SecondStartDuringAStartUpHandsItsPathsOver)
{
    writeSettings("[General]\nRunOnce=1\n");
    const QString handedOver = makeDir("handed over");
    QProcess first;
    startSlowly(first, {}, 400);
    ASSERT_TRUE(waitForStandardError(first, "start-up step frmSplashInitAppl"));

    QProcess second;
    start(second, {"-QMLeft", handedOver});
    expectNormalEnd(second);
    ASSERT_EQ(first.state(), QProcess::Running);

    ASSERT_TRUE(waitForStandardError(first, "start-up step frmSplashInitTools"));
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    expectNormalEnd(first);
    EXPECT_EQ(savedPanelFolder(iniFilePath(), "CheminLV1"), handedOver);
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
          "       quillenmark -QMDiff FILE1 FILE2 [SKIN]", "  --version         show the version", "Comparison:",
          "File operation:"}},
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
        // Every role the usage names is built in.
        EXPECT_FALSE(lines.join(u'\n').contains("not available"));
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

// The stat-family calls (and the folder opening) a child makes, as strace
// records them, one a line: "<pid> <call>(<arguments>) = <result>".
QStringList TracedFileCalls(const QString &Log)
{
    QFile file(Log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A folder typed as a path (here: handed over on the command line, which
// takes the same way) is read once, while its text is parsed, and then
// only opened for listing: the list made from the text carries the
// folder's kind to every later step.
TEST_F(MainRoleTest, ATypedFolderIsStatedAtMostOnceBeforeItIsRead)
{
    const QString strace = QStandardPaths::findExecutable("strace");
    ASSERT_FALSE(strace.isEmpty()) << "strace is one of the packages the tests need";
    const QString typed = makeDir("a/b/typed folder");
    for (int i = 0; i < 20; ++i)
        writeFile(QStringLiteral("a/b/typed folder/f%1.txt").arg(i));
    const QByteArray other = makeDir("other").toUtf8();
    writeSettings("[LeftPane]\nAllWaysSameDirLV1=0\nAllWaysDirLV1=" + other + "\n[RightPane]\nAllWaysSameDirLV2=0\n"
                  "AllWaysDirLV2=" + other + "\n");
    const QString log = pathOf("calls.log");
    QProcess program;
    QProcessEnvironment env = childEnvironment();
    env.insert("QM_QUIT_WHEN_LISTED", "1");
    // The leak checker stops the process with ptrace, which a traced
    // process refuses: it would end a sanitized build with an error.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    program.setProcessEnvironment(env);
    const QString calls = "trace=stat,lstat,newfstatat,statx,access,faccessat,faccessat2,openat";
    program.start(strace, {"-f", "-qq", "-o", log, "-e", calls, QuillenmarkExecutable(), "-QMLeft", typed});
    ASSERT_TRUE(program.waitForStarted(10000));
    expectNormalEnd(program);

    const QRegularExpression call(QStringLiteral("^\\d+\\s+(\\w+)\\((?:AT_FDCWD, )?\"([^\"]*)\"(.*)$"));
    QStringList statsBefore;
    bool opened = false;
    for (const QString &line : TracedFileCalls(log)) {
        const QRegularExpressionMatch match = call.match(line);
        if (!match.hasMatch())
            continue;
        const QString path = match.captured(2);
        if (path != typed && path != typed + QLatin1Char('/'))
            continue;
        if (match.captured(1) == QLatin1String("openat") && match.captured(3).contains(QLatin1String("O_DIRECTORY"))) {
            opened = true;
            break;
        }
        if (match.captured(1) != QLatin1String("openat"))
            statsBefore.append(line);
    }
    EXPECT_TRUE(opened) << "the typed folder was never listed";
    EXPECT_LE(statsBefore.size(), 1) << statsBefore.join(QLatin1Char('\n')).toStdString();
}

// The panels' up-folder pictures are drawn in memory: a start writes no
// file into the temporary folder and leaves no folder of its own there.
TEST_F(MainRoleTest, AStartLeavesNothingInTheTemporaryFolder)
{
    const QString temp = makeDir("tmp");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    QProcess program;
    start(program, {}, true);
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
    expectNormalEnd(program);
    const QString privateFolder = QStringLiteral("QMTmp-") + QString::number(::geteuid());
    QStringList left;
    QDirIterator entries(temp, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (!(entry.isDir() && entry.fileName() == privateFolder && entry.dir() == QDir(temp)))
            left << QDir(temp).relativeFilePath(entry.filePath());
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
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

// The folder tabs of a side come back after a restart as they were saved: a
// locked tab with its alias, a tab on a folder removed meanwhile, and the
// active tab, which follows the folder the panel opens.
TEST_F(MainRoleTest, FolderTabsComeBackAfterARestart)
{
    const QString one = makeDir("one");
    const QString two = makeDir("two");
    const QString gone = makeDir("gone");
    const auto textOf = [](const QString &Folder) {
        const platform::UniqueIDList list(foundation::PathToPIDL(Folder));
        return foundation::PIDLToString(list.get());
    };
    const QByteArray oneText = textOf(one);
    const QByteArray twoText = textOf(two);
    const QByteArray goneText = textOf(gone);
    ASSERT_TRUE(QDir(gone).removeRecursively());
    const QByteArray section = "Visible=1\nTabAutoFit=0\nCount=3\n"
                               "FullPIDL0-1=" + oneText + "\nSortColIndex0=1\nAscendingSort0=0\nViewStyle0=2\n"
                               "Lock0=1\nActive0=0\nShowThumb0=0\nAlias0=Mine && yours\n"
                               "FullPIDL1-1=" + goneText + "\nSortColIndex1=0\nAscendingSort1=1\nViewStyle1=3\n"
                               "Lock1=0\nActive1=0\nShowThumb1=0\nAlias1=gone\n"
                               "FullPIDL2-1=@\nSortColIndex2=0\nAscendingSort2=1\nViewStyle2=%\n"
                               "Lock2=0\nActive2=1\nShowThumb2=0\nAlias2=two\n";
    QByteArray first = section;
    writeSettings("[TabFolder1]\n" + first.replace("%", "3").replace("@", twoText));

    QProcess program;
    start(program, {"-QMLeft", two}, true);
    expectNormalEnd(program);

    const foundation::TMemIniFile saved(iniFilePath());
    // The tab the panel shows takes the panel's view mode, and its folder's
    // list anew: the item's data carries the folder's times.
    const QByteArray viewStyle = saved.ReadString("TabFolder1", "ViewStyle2", {}).toUtf8();
    const QByteArray shown = saved.ReadString("TabFolder1", "FullPIDL2-1", {}).toUtf8();
    const platform::UniqueIDList shownList(foundation::StringToPIDL(shown));
    EXPECT_EQ(foundation::PIDLToParsingName(shownList.get()), two);
    QByteArray expected = section;
    expected.replace("%", viewStyle).replace("@", shown);
    const QByteArray written = saved.ReadSectionValues("TabFolder1").join('\n').toUtf8() + "\n";
    EXPECT_EQ(written.toStdString(), expected.toStdString());
    EXPECT_EQ(saved.ReadString("TabFolder2", "Count", {}), "1") << "the right side has its one tab";
}
