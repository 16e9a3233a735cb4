// qm-test-label: xvfb
#include "app/MainRoleFixture.h"

#include "foundation/uIniFiles.h"
#include "platform/FileNameCodec.h"

#include <QImage>

namespace {

// Runs a program to its end and answers its standard output.
QByteArray Output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return {};
    return process.readAllStandardOutput().trimmed();
}

// The X window whose title is exactly Title, once it shows.
QByteArray WaitForWindow(const QString &Title)
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        const QByteArray ids = Output("xdotool", {"search", "--onlyvisible", "--name", '^' + Title + '$'});
        if (!ids.isEmpty())
            return ids.split('\n').first();
        QThread::msleep(100);
    }
    return {};
}

} // namespace

// The real program as a comparison process on a real X server: two folders
// compared at once, the window titled with their names, a screenshot saved
// as "screenshots/ComparisonWindow.png" in the build folder for a person to
// look at, and Esc closing it with its settings written.
TEST_F(MainRoleTest, ComparisonProcessComparesTwoFoldersOnScreen)
{
    writeFile("dirA/same.txt", "same\n");
    writeFile("dirB/same.txt", "same\n");
    writeFile("dirA/changed.txt", "short\n");
    writeFile("dirB/changed.txt", "much longer\n");
    writeFile("dirA/sub/left-only.txt");
    writeFile("dirB/right-only.txt");
    writeSettings("[Comparison]\nWinLeft=0\nWinTop=0\nWinWidth=1000\nWinHeight=600\n");
    QProcess program;
    QProcessEnvironment env = childEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(env);
    program.start(QuillenmarkExecutable(), {"-QMDiff", pathOf("dirA"), pathOf("dirB")});
    ASSERT_TRUE(program.waitForStarted(10000));

    const QByteArray window = WaitForWindow("dirA <> dirB");
    ASSERT_FALSE(window.isEmpty()) << program.readAllStandardError().toStdString();
    // The comparison fills the trees after the title is set: give it a moment
    // to paint before the picture is taken.
    QThread::msleep(1500);
    const QString folder = QFileInfo(QuillenmarkExecutable()).absoluteDir().absoluteFilePath("../screenshots");
    QDir().mkpath(folder);
    const QString picture = folder + "/ComparisonWindow.png";
    QFile::remove(picture);
    Output("import", {"-window", QString::fromLatin1(window), picture});
    EXPECT_FALSE(QImage(picture).isNull());

    // Real key input (XTEST) to the focused window, as a person would type.
    Output("xdotool", {"windowfocus", "--sync", QString::fromLatin1(window)});
    Output("xdotool", {"key", "Escape"});
    expectNormalEnd(program);
    const foundation::TMemIniFile saved(iniFilePath());
    EXPECT_TRUE(saved.ValueExists("FolderComparison", "ShowSimilar"));
    // At least as wide as asked: the window never shrinks below its controls.
    EXPECT_GE(saved.ReadInteger("Comparison", "WinWidth", 0), 1000);
}

// Folders whose names are not UTF-8, given on the command line as bytes (the
// shell expands them), are compared: the window is titled with their names.
TEST_F(MainRoleTest, ComparisonProcessTakesPathsThatAreNotUtf8)
{
    const QString e9 = platform::FileNameToText("\xe9");
    writeFile("dir" + e9 + "A/f" + e9, "a\n");
    writeFile("dir" + e9 + "B/f" + e9, "b\n");
    writeSettings("[Comparison]\nWinLeft=0\nWinTop=0\nWinWidth=1000\nWinHeight=600\n");
    QProcess program;
    QProcessEnvironment env = childEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(env);
    program.start("sh", {"-c", "exec \"$0\" -QMDiff \"$1\"*A \"$1\"*B", QuillenmarkExecutable(), pathOf("dir")});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QByteArray window = WaitForWindow("dir.*A <> dir.*B");
    ASSERT_FALSE(window.isEmpty()) << program.readAllStandardError().toStdString();
    Output("xdotool", {"windowfocus", "--sync", QString::fromLatin1(window)});
    Output("xdotool", {"key", "Escape"});
    expectNormalEnd(program);
}
