/*
 * Checks the command lines and working folders with which the main window starts other programs:
 * comparison tool, editor, hash tool, terminal, new instance and elevated instance. A recorder
 * script takes the place of the started program and writes down its arguments and folder, which
 * the tests then read back. The launchers take their programs from global settings, so the
 * fixtures save these before a test and restore them afterwards. Refusals and failures appear as
 * dialogs, collected by a scripted answers object that must exist before the launch.
 */
#include "MainWindowFixture.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/uSettings.h"
#include "foundation/uSkinEngine.h"
#include "platform/FileNameCodec.h"
#include "shell/uElevatedStart.h"
#include "shell/uToolLaunchers.h"
#include "shell/uWindowCommands.h"
#include "support/ArgumentRecorder.h"
#include "support/HostileFileNames.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <QScopeGuard>

#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shell;

TEST(ExternalDiffArgumentsTest, PlaceholdersAreReplacedInsideArguments)
{
    // The pattern is split into arguments before the paths go in, so the blank in "/b two" does
    // not cut it in two. A path without a placeholder is added at the end: "-x %2" names only the
    // second, so "/a one" follows it, and an empty pattern yields both in order.
    const struct {
        const char *Pattern;
        QStringList Expected;
    } cases[] = {
        {"-x %2 %1", {"-x", "/b two", "/a one"}},
        {"%1 %2", {"/a one", "/b two"}},
        {"", {"/a one", "/b two"}},
        {"--left=%1 --right=%2", {"--left=/a one", "--right=/b two"}},
        {"-x %2", {"-x", "/b two", "/a one"}},
        // Text around a path in quotes is a shell's: the paths go in quoted.
        {"\"--title=%1 vs %2\"", {"--title='/a one' vs '/b two'"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExternalDiffArguments(c.Pattern, "/a one", "/b two"), c.Expected) << c.Pattern;
}

// Text of a path is never taken for a placeholder: names saved from web
// addresses often hold "%2" or "%1".
TEST(ExternalDiffArgumentsTest, PlaceholdersInsideThePathsStayAsTheyAre)
{
    // Replacing %1 and then %2 in two passes would break these names. Once the first path is in,
    // the second pass would find the "%2" of "report%202024.txt" and put the other path there,
    // giving "/d/report/d/old%1copy.txt02024.txt".
    const QString first = "/d/report%202024.txt";
    const QString second = "/d/old%1copy.txt";
    const struct {
        const char *Pattern;
        QStringList Expected;
    } cases[] = {
        {"%1 %2", {first, second}},
        {"-x %2 %1", {"-x", second, first}},
        {"--pair=%1,%2", {"--pair=" + first + "," + second}},
        {"", {first, second}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExternalDiffArguments(c.Pattern, first, second), c.Expected) << c.Pattern;
}

// The programs the launchers start are replaced by an argument recorder.
class LauncherTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        FRecord = pathOf("record");
        FRecorder = WriteArgumentRecorder(pathOf("recorder.sh"), FRecord);
        // These settings are global, so a value left behind would change what later tests start.
        FSavedExecutable = LauncherExecutable;
        FSavedUseInternal = foundation::UseInternalDiffTool;
        FSavedTool = foundation::PathOfExternalDiffTool;
        FSavedParams = foundation::ParamsOfExternalDiffTool;
    }
    void TearDown() override
    {
        LauncherExecutable = FSavedExecutable;
        foundation::UseInternalDiffTool = FSavedUseInternal;
        foundation::PathOfExternalDiffTool = FSavedTool;
        foundation::ParamsOfExternalDiffTool = FSavedParams;
        MainWindowTest::TearDown();
    }
    QStringList recordedArguments() { return RecordedArguments(FRecord); }
    void useRecorderAsDiffTool(const QString &Pattern)
    {
        foundation::UseInternalDiffTool = false;
        // The blanks around the path must be trimmed, or the tool would not be found.
        foundation::PathOfExternalDiffTool = "  " + FRecorder + " ";
        foundation::ParamsOfExternalDiffTool = Pattern;
    }

    QString FRecord;
    QString FRecorder;

private:
    QString FSavedExecutable;
    bool FSavedUseInternal = true;
    QString FSavedTool;
    QString FSavedParams;
};

TEST_F(LauncherTest, AHostileFileNameReachesTheExternalToolAsOneArgument)
{
    const QString hostile = writeFile("a \"b\"; c $(touch pwned) `touch pwned2`.txt");
    const QString other = writeFile("other.txt");
    useRecorderAsDiffTool("-x %2 %1");
    StartComparison(nullptr, hostile, other);
    EXPECT_EQ(recordedArguments(), (QStringList{"-x", other, hostile}));
    // touch writes to the folder the command runs in, so the temporary folder is checked and, for
    // the first name, the current folder too.
    EXPECT_FALSE(QFileInfo::exists(pathOf("pwned")));
    EXPECT_FALSE(QFileInfo::exists(pathOf("pwned2")));
    EXPECT_FALSE(QFileInfo::exists("pwned"));
}

// The user's command lines may be shell texts: the editor's (F4) and the
// comparison tool's get each hostile name as one quoted word, which a real
// shell prints back whole without running anything hidden in it.
TEST_F(LauncherTest, AFileNameRunsNoCommandInTheUsersCommandLines)
{
    const QList<foundation::TEditFile> savedEditors = foundation::EditorAssociations;
    const auto restore = qScopeGuard([&] { foundation::EditorAssociations = savedEditors; });
    const QString out = pathOf("out");
    // Waits for a command's output, reads it and deletes it, so that the next wait cannot pick up
    // the text of the launch before.
    const auto takeOut = [&] {
        EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(out); }));
        QFile file(out);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        file.remove();
        return text;
    };
    // The text goes to out.part and is then renamed, so takeOut cannot read a half-written file.
    // The relative names work because the editor is started in path().
    foundation::EditorAssociations = {{"*.*", "/bin/sh -c \"printf %s %1 > out.part && mv out.part out\""}};
    foundation::UseInternalDiffTool = false;
    foundation::PathOfExternalDiffTool = "/bin/sh";
    // %1 stands bare in the script and %2 inside double quotes, so both places where a path may be
    // put are tried. The %s of printf is no placeholder and has to stay. This launch is given no
    // folder, hence the absolute output names.
    foundation::ParamsOfExternalDiffTool =
        "-c \"printf '%s|%s' %1 \\\"%2\\\" > '" + out + ".part' && mv '" + out + ".part' '" + out + "'\"";
    const QString other = writeFile("files/other \"$(touch PWNED)\".txt");
    for (const QString &name : HostileFileNames()) {
        const QString file = writeFile("files/" + name);
        EditFileWithEditor(nullptr, file, path());
        EXPECT_EQ(takeOut(), file) << "editor, " << name.toStdString();
        StartComparison(nullptr, file, other);
        EXPECT_EQ(takeOut(), file + "|" + other) << "comparison, " << name.toStdString();
        // A shell carries out command substitutions before it runs printf, so once the output
        // exists a marker made by one would exist as well.
        EXPECT_FALSE(QFileInfo::exists(pathOf(HostileMarker))) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(HostileMarker)) << name.toStdString();
    }
}

// Where no quoting would keep a path data, the command is refused, named,
// and nothing starts.
TEST_F(LauncherTest, AnUnsafeCommandLineIsRefusedWithItsReason)
{
    const QList<foundation::TEditFile> savedEditors = foundation::EditorAssociations;
    // The guard puts the editors back on each way out of the test, also when a failed ASSERT
    // returns early.
    const auto restore = qScopeGuard([&] { foundation::EditorAssociations = savedEditors; });
    // %1 sits inside backquotes here, and in the comparison pattern below %2 follows a dollar
    // sign. In both places the surrounding characters change how the shell reads a quote, so
    // quoting the path would not keep it plain data.
    foundation::EditorAssociations = {{"*.*", FRecorder + " -c \"echo `cat %1`\""}};
    useRecorderAsDiffTool("-c \"echo $%2\"");
    const QString file = writeFile("a.txt");
    foundation::TScriptedTaskDialogAnswers answers;
    EditFileWithEditor(nullptr, file, path());
    StartComparison(nullptr, file, file);
    // One dialog for each launch, in call order: the editor's names %1, the comparison's %2.
    ASSERT_EQ(answers.Questions().size(), 2);
    EXPECT_TRUE(answers.Questions()[0].Dialog.Content.contains("%1")) << answers.Questions()[0].Dialog.Content.toStdString();
    EXPECT_TRUE(answers.Questions()[1].Dialog.Content.contains("%2")) << answers.Questions()[1].Dialog.Content.toStdString();
    // A program that did start would need a moment to write its record, so its absence counts only
    // after a pause.
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(FRecord));
}

TEST_F(LauncherTest, TheBuiltInComparisonRunsWhenTheToolIsMissingOrNotWanted)
{
    // The built-in comparison is this program started again, so the recorder stands in for its
    // executable.
    LauncherExecutable = FRecorder;
    foundation::SkinManager().SetSkin("Windows Classic");
    // The first round wants an external tool that does not exist, the second has a working tool
    // but asks for the built-in one. Both must ignore the pattern "-x %2 %1" and pass the paths in
    // their given order.
    for (const auto &[useInternal, tool] : {std::pair{false, pathOf("missing-tool")}, std::pair{true, FRecorder}}) {
        foundation::UseInternalDiffTool = useInternal;
        foundation::PathOfExternalDiffTool = tool;
        foundation::ParamsOfExternalDiffTool = "-x %2 %1";
        StartComparison(nullptr, "/first", "/second");
        EXPECT_EQ(recordedArguments(), (QStringList{"-QMDiff", "/first", "/second", "Windows Classic"}));
    }
    foundation::SkinManager().SetSkin("Default");
}

TEST(HashListFileTest, EachLaunchWritesItsOwnPrivateList)
{
    const QStringList paths = {"/tmp/a b.txt", "/tmp/\xC3\xA9t\xC3\xA9.bin"};
    // The same paths are written twice on purpose: two launches must not share a list.
    const QString first = WriteHashListFile(paths);
    const QString second = WriteHashListFile(paths);
    EXPECT_NE(first, second);
    for (const QString &list : {first, second}) {
        EXPECT_TRUE(list.startsWith(foundation::GetAppTempFolder())) << list.toStdString();
        struct stat status {};
        // lstat does not follow links, so a symbolic link under this name would fail the
        // regular-file check.
        ASSERT_EQ(::lstat(QFile::encodeName(list).constData(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // The mask keeps all permission bits, special ones included; 0600 lets only the owner read
        // and write.
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        // FF FE marks little-endian UTF-16. The text starts after these two bytes, and each unit
        // takes two: both paths have 12 characters, with two line ends that makes 26 units, so 54
        // bytes give (54 - 2) / 2 = 26.
        ASSERT_TRUE(data.startsWith("\xFF\xFE"));
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData() + 2),
                                                (data.size() - 2) / 2);
        EXPECT_EQ(text, paths.join('\n') + '\n');
        file.remove();
    }
    // A line end separates the entries, so a name that contains one would read as two files. The
    // list is refused instead.
    EXPECT_THROW(WriteHashListFile({"/tmp/one", "/tmp/line\nbreak"}), std::runtime_error);
}

TEST_F(LauncherTest, TheHashToolGetsTheSelectionThroughAListOrOneFile)
{
    writeFile("files/one.txt", "1");
    writeFile("files/two words.txt", "2");
    writeFile("files/three.txt", "3");
    TfrmMainGui &gui = open();
    gui.OpenPanelPaths({pathOf("files"), pathOf("files")});
    // Items can be focused or selected by name only once the panels have been filled.
    EXPECT_TRUE(WaitUntil([&gui] { return !gui.PanelsFilling(); }));
    LauncherExecutable = FRecorder;
    foundation::SkinManager().SetSkin("Windows Classic");
    panels::TFrmLVControler *controler = qobject_cast<TFrame2Slot *>(gui.Frame21)->Frame()->Controler();
    ASSERT_TRUE(controler->SetFocusedByFileName("three.txt"));

    StartHashTool(&gui, gui.Frame21);
    EXPECT_EQ(recordedArguments(), (QStringList{"-QMHash", pathOf("files/three.txt"), "Windows Classic"}))
        << "nothing selected: the focused file alone";

    // Selects everything but three.txt and the "..", while the focus stays on three.txt. The list
    // below must therefore follow the selection and not the focus.
    for (int i = 0; i < controler->Count(); ++i)
        controler->SetItemSelected(i, controler->ItemFileName(i, false) != "three.txt"
                                          && !controler->ItemIsUpDirDotDot(i));
    StartHashTool(&gui, gui.Frame21);
    const QStringList arguments = recordedArguments();
    // The third argument is the list's own name, new for each launch, so the arguments are
    // compared piece by piece and the file is opened instead.
    ASSERT_EQ(arguments.size(), 4);
    EXPECT_EQ(arguments.mid(0, 2), (QStringList{"-QMHash", "--list"}));
    EXPECT_EQ(arguments[3], "Windows Classic");
    QFile list(arguments[2]);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray data = list.readAll();
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData() + 2), (data.size() - 2) / 2),
              pathOf("files/one.txt") + '\n' + pathOf("files/two words.txt") + '\n');
    // The recorder leaves the list in place, so the test removes it.
    list.remove();
    foundation::SkinManager().SetSkin("Default");
}

TEST_F(LauncherTest, NothingToHashIsSaid)
{
    // An empty folder offers neither a selection nor a focused file to fall back on.
    makeDir("empty");
    TfrmMainGui &gui = open();
    gui.OpenPanelPaths({pathOf("empty"), pathOf("empty")});
    EXPECT_TRUE(WaitUntil([&gui] { return !gui.PanelsFilling(); }));
    LauncherExecutable = FRecorder;
    foundation::TScriptedTaskDialogAnswers answers;
    StartHashTool(&gui, gui.Frame21);
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Dialog.Content, "Please select at least one item");
}

TEST_F(LauncherTest, ANewInstanceSkipsTheHandOver)
{
    LauncherExecutable = FRecorder;
    StartNewInstance(nullptr);
    EXPECT_EQ(recordedArguments(), QStringList{"-New"});
}

// The editor gets the focused file as one argument, started in the panel's
// folder; a folder is not edited, and a missing editor program is named.
TEST_F(LauncherTest, TheEditorOpensTheFocusedFileOnly)
{
    writeFile("files/a b;c.txt", "text");
    makeDir("files/folder");
    TfrmMainGui &gui = open();
    gui.OpenPanelPaths({pathOf("files"), pathOf("files")});
    EXPECT_TRUE(WaitUntil([&gui] { return !gui.PanelsFilling(); }));
    panels::TFrmLVControler *controler = qobject_cast<TFrame2Slot *>(gui.Frame21)->Frame()->Controler();
    const QList<foundation::TEditFile> savedEditors = foundation::EditorAssociations;
    foundation::EditorAssociations = {{"*.*", FRecorder + " --edit %1"}};

    ASSERT_TRUE(controler->SetFocusedByFileName("folder"));
    // The folder comes first: had it started the editor, the record would show more than the one
    // launch expected below.
    EditFocusedFile(&gui, gui.Frame21);
    ASSERT_TRUE(controler->SetFocusedByFileName("a b;c.txt"));
    EditFocusedFile(&gui, gui.Frame21);
    EXPECT_EQ(recordedArguments(), (QStringList{"--edit", pathOf("files/a b;c.txt")})) << "the folder started nothing";
    // The recorder also writes its working folder, to a file beside the record; trimmed drops the
    // line end.
    QFile workingFolder(FRecord + ".pwd");
    ASSERT_TRUE(workingFolder.open(QIODevice::ReadOnly));
    EXPECT_EQ(workingFolder.readAll().trimmed(), pathOf("files").toUtf8());

    foundation::EditorAssociations = {{"*.*", pathOf("no-editor") + " %1"}};
    foundation::TScriptedTaskDialogAnswers answers;
    EditFocusedFile(&gui, gui.Frame21);
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Dialog.Content, "File not found\n" + pathOf("no-editor"));
    foundation::EditorAssociations = savedEditors;
}

// With the desktop's opener as editor, F4 on a file no application takes
// shows the dialog Enter shows, not a line on the standard error.
TEST_F(LauncherTest, TheDefaultEditorSaysWhyAFileCannotBeOpened)
{
    // The length is passed because the content begins with a zero byte, at which a plain string
    // would end.
    writeFile("files/data.qmunknown", QByteArray("\x00\x01\x02\x03", 4));
    TfrmMainGui &gui = open();
    gui.OpenPanelPaths({pathOf("files"), pathOf("files")});
    EXPECT_TRUE(WaitUntil([&gui] { return !gui.PanelsFilling(); }));
    panels::TFrmLVControler *controler = qobject_cast<TFrame2Slot *>(gui.Frame21)->Frame()->Controler();
    const QList<foundation::TEditFile> savedEditors = foundation::EditorAssociations;
    const auto restore = qScopeGuard([&] { foundation::EditorAssociations = savedEditors; });
    foundation::EditorAssociations = {{"*.*", foundation::DefaultEditor}};
    ASSERT_TRUE(controler->SetFocusedByFileName("data.qmunknown"));

    QList<foundation::TTaskDialogQuestion> asked[2];
    // Opens the same file by both routes, first the editor command and then the Enter action. The
    // questions are copied out before each round's answers object goes away.
    for (int i = 0; i < 2; ++i) {
        foundation::TScriptedTaskDialogAnswers answers;
        if (i == 0)
            EditFocusedFile(&gui, gui.Frame21);
        else
            qobject_cast<TFrame2Slot *>(gui.Frame21)->Frame()->ExecuteFocusedItem();
        asked[i] = answers.Questions();
    }
    ASSERT_EQ(asked[0].size(), 1);
    ASSERT_EQ(asked[1].size(), 1);
    EXPECT_TRUE(asked[0][0].Dialog.Content.startsWith("Cannot open \"" + pathOf("files/data.qmunknown") + "\"."))
        << asked[0][0].Dialog.Content.toStdString();
    EXPECT_EQ(asked[0][0].Dialog.Content, asked[1][0].Dialog.Content) << "the same dialog as Enter";
}

// A file whose name is not UTF-8 reaches the editor with its own bytes.
TEST_F(LauncherTest, TheEditorGetsTheBytesOfANameThatIsNotUtf8)
{
    // Made from raw bytes with the system call, so no text conversion touches the name. A 0xE9
    // followed by a blank is not valid UTF-8.
    const QByteArray raw = platform::TextToFileName(pathOf("caf")) + "\xe9 1.txt";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QList<foundation::TEditFile> savedEditors = foundation::EditorAssociations;
    foundation::EditorAssociations = {{"*.*", FRecorder + " %1"}};
    EditFileWithEditor(nullptr, platform::FileNameToText(raw), pathOf(""));
    foundation::EditorAssociations = savedEditors;
    ASSERT_TRUE(WaitUntil([this] { return QFileInfo::exists(FRecord); }));
    QFile record(FRecord);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // The recorder ends an argument with a zero byte, so one argument is raw plus one zero. The
    // file is compared as bytes because recordedArguments returns converted text.
    EXPECT_EQ(record.readAll(), raw + '\0');
    ::unlink(raw.constData());
}

// The elevated instance: the helper gets an argument vector with the display
// passed through "env"; a refusal, a failed authentication and a missing
// helper are told; a start that runs says nothing.
class ElevatedStartTest : public LauncherTest {
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        FSavedHelper = ElevationHelper;
        FSavedDisplay = qgetenv("DISPLAY");
        FSavedAuthority = qgetenv("XAUTHORITY");
        FSavedWayland = qgetenv("WAYLAND_DISPLAY");
        // A fixed display, with the other two variables removed, makes the expected vector the
        // same on each machine: DISPLAY=:42 is the only assignment in it.
        qputenv("DISPLAY", ":42");
        qunsetenv("XAUTHORITY");
        qunsetenv("WAYLAND_DISPLAY");
        // This path is only passed on as an argument to the recording helper, so nothing has to
        // exist there.
        LauncherExecutable = "/opt/qm/quillenmark";
    }
    void TearDown() override
    {
        ElevationHelper = FSavedHelper;
        qputenv("DISPLAY", FSavedDisplay);
        qputenv("XAUTHORITY", FSavedAuthority);
        qputenv("WAYLAND_DISPLAY", FSavedWayland);
        // qputenv with an empty value leaves a variable set to nothing. These two are removed
        // instead, as an empty saved value can mean they were absent.
        if (FSavedAuthority.isEmpty())
            qunsetenv("XAUTHORITY");
        if (FSavedWayland.isEmpty())
            qunsetenv("WAYLAND_DISPLAY");
        // The base class saved LauncherExecutable before SetUp above changed it, so this call
        // brings the old value back.
        LauncherTest::TearDown();
    }
    // A helper that records its arguments, then ends with ExitCode.
    QString helperEndingWith(int ExitCode)
    {
        // "$@" in quotes passes each argument on whole, blanks included. The recorder finishes
        // before the exit line, so the arguments are on disk when the helper ends with its code;
        // 126 gives a script named helper126.sh.
        const QString helper = writeFile(QString("helper%1.sh").arg(ExitCode),
                                         "#!/bin/sh\n\"" + FRecorder.toUtf8() + "\" \"$@\"\nexit "
                                             + QByteArray::number(ExitCode) + "\n");
        QFile::setPermissions(helper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return helper;
    }

private:
    QString FSavedHelper;
    QByteArray FSavedDisplay;
    QByteArray FSavedAuthority;
    QByteArray FSavedWayland;
};

TEST_F(ElevatedStartTest, TheHelperAnswerDecidesWhatTheUserIsTold)
{
    const QString env = QStandardPaths::findExecutable("env");
    ASSERT_FALSE(env.isEmpty());
    const struct {
        int ExitCode;
        QString Message;
    } cases[] = {
        {0, {}},
        {126, "\"/opt/qm/quillenmark\" was not started with administrator rights: the authorisation was cancelled "
              "or refused."},
        {127, "\"/opt/qm/quillenmark\" could not be started with administrator rights: the authentication failed."},
    };
    TfrmMainGui &gui = open();
    for (const auto &c : cases) {
        // Replaced for each row before the action is triggered, since the exit code is what
        // selects the message.
        ElevationHelper = helperEndingWith(c.ExitCode);
        foundation::TScriptedTaskDialogAnswers answers;
        gui.Action("actNewInstanceAdmin")->trigger();
        // The helper receives one vector: env, its assignment, then the program with its argument.
        // The display travels in it as an argument, so it does not depend on the helper keeping
        // the environment.
        EXPECT_EQ(recordedArguments(), (QStringList{env, "DISPLAY=:42", "/opt/qm/quillenmark", "-New"}));
        if (c.Message.isEmpty()) {
            // Silence can be judged only after a pause, because a message would come once the
            // helper has ended.
            QTest::qWait(300);
            EXPECT_TRUE(answers.Questions().isEmpty());
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !answers.Questions().isEmpty(); })) << c.ExitCode;
            EXPECT_EQ(answers.Questions()[0].Dialog.Content, c.Message);
        }
    }
}

// "Show command line as Admin" starts the terminal elevated, in the focused
// panel's folder.
TEST_F(ElevatedStartTest, TheElevatedTerminalStartsInTheFocusedFolder)
{
    const QString env = QStandardPaths::findExecutable("env");
    makeDir("term/sub");
    const QString savedTerminal = TerminalProgram;
    // Has to exist and be executable, but is not run: the helper only records its path.
    TerminalProgram = writeFile("terminal.sh", "#!/bin/sh\n");
    QFile::setPermissions(TerminalProgram, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TfrmMainGui &gui = open();
    gui.OpenPanelPaths({pathOf("term/sub"), pathOf("term/sub")});
    EXPECT_TRUE(WaitUntil([&gui] { return !gui.PanelsFilling(); }));
    gui.show();
    gui.activateWindow();
    // The command uses the focused panel, and a widget gets keyboard focus only in an active
    // window. Hence the two waits, first for the window and then for the panel.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gui));
    gui.Frame21->FocusList();
    ASSERT_TRUE(WaitUntil([&] { return gui.FocusedPanel() == gui.Frame21; }));
    ElevationHelper = helperEndingWith(0);
    gui.Action("ActCmdLineAdmin")->trigger();
    // Two env calls with different tasks: the first sets the display, the second changes to the
    // folder with -C before it starts the terminal. The folder is thus carried in the arguments
    // and not by the helper's own working folder.
    EXPECT_EQ(recordedArguments(),
              (QStringList{env, "DISPLAY=:42", "/usr/bin/env", "-C", pathOf("term/sub"), TerminalProgram}));
    TerminalProgram = savedTerminal;
}

TEST_F(ElevatedStartTest, AMissingHelperIsNamedAndNothingStarts)
{
    // A bare name and a full path, each of which must appear in the message as it was given.
    for (const QString &helper : {QString("no-such-elevation-helper"), pathOf("missing/pkexec")}) {
        ElevationHelper = helper;
        foundation::TScriptedTaskDialogAnswers answers;
        EXPECT_FALSE(StartElevated(nullptr, OwnExecutable(), {"-New"}));
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_TRUE(answers.Questions()[0].Dialog.Content.startsWith("\"" + helper + "\" was not found"));
    }
    EXPECT_FALSE(QFileInfo::exists(FRecord));
}

// "Show command line" starts the terminal in the focused panel's folder; a
// folder that went away gives way to its nearest existing parent.
TEST_F(LauncherTest, TheTerminalStartsInTheFocusedFolder)
{
    makeDir("term/sub");
    // A folder whose name is not UTF-8 is found and entered by its bytes.
    const QString raw = makeDir("term/caf" + platform::FileNameToText("\xe9"));
    // The search climbs until a folder exists: for "term/gone/deeper" it passes "deeper" and
    // "gone" and stops at "term". A final slash is dropped, and a relative path with no existing
    // part gives an empty text.
    const struct {
        QString Path, Expected;
    } folders[] = {
        {pathOf("term/sub"), pathOf("term/sub")},
        {pathOf("term/gone/deeper"), pathOf("term")},
        {pathOf("term/sub/"), pathOf("term/sub")},
        {raw + "/gone", raw},
        {"relative/nothing", ""},
    };
    for (const auto &c : folders)
        EXPECT_EQ(NearestExistingFolder(c.Path), c.Expected) << c.Path.toStdString();

    const QString saved = TerminalProgram;
    TerminalProgram = FRecorder;
    TfrmMainGui &gui = open();
    // The panels show different folders, so the recorded one tells which panel was used: Frame21
    // has raw.
    gui.OpenPanelPaths({raw, pathOf("term")});
    EXPECT_TRUE(WaitUntil([&gui] { return !gui.PanelsFilling(); }));
    gui.show();
    gui.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gui));
    gui.Frame21->FocusList();
    ASSERT_TRUE(WaitUntil([&] { return gui.FocusedPanel() == gui.Frame21; }));
    gui.Action("ActCmdLine")->trigger();
    // The terminal gets no arguments; the folder reaches it only as its working folder, read from
    // the .pwd file below.
    EXPECT_EQ(recordedArguments(), QStringList());
    QFile pwd(FRecord + ".pwd");
    ASSERT_TRUE(pwd.open(QIODevice::ReadOnly));
    // Compared as bytes, because the folder's name is not valid UTF-8.
    EXPECT_EQ(pwd.readAll().trimmed(), platform::TextToFileName(raw));

    TerminalProgram = "no-such-terminal-program";
    foundation::TScriptedTaskDialogAnswers answers;
    gui.Action("ActCmdLine")->trigger();
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Dialog.Content,
              "No terminal could be started: \"no-such-terminal-program\" was not found or did not start.");
    TerminalProgram = saved;
}
