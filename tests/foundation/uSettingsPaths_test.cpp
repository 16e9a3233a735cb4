/*
 * Tests where the settings folder ends up: in the user's configuration folder, or beside the
 * program when a Portable.ini marker is there or the first cannot be used. That choice depends on
 * the executable's own folder and is made once per process. RunChild therefore starts a copy of
 * this program in a temporary folder and reads its printed report. The later tests run in this
 * process and set IniFolder or AppFolder by hand, to check what a portable install does with its
 * marker and with outdated files.
 */
#include "foundation/uSettingsPaths.h"

#include "foundation/uIniFiles.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

using namespace foundation;

// Runs only as the child process of the tests below, in a copy of this program
// placed in a folder of their own, so that the executable's folder is theirs.
TEST(SettingsPathsChild, ReportResolvedPaths)
{
    if (qEnvironmentVariableIsEmpty("QM_SETTINGS_PATHS_CHILD"))
        GTEST_SKIP() << "child process only";
    InitSettingsPaths();
    // Creates the marker between two calls. The second call must keep the first answer, or paths
    // would change while the program runs.
    if (qEnvironmentVariableIsSet("QM_ADD_MARKER_THEN_RESOLVE_AGAIN")) {
        QFile marker(AppFolder + "Ini/Portable.ini");
        QDir().mkpath(AppFolder + "Ini");
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.close();
        InitSettingsPaths();
    }
    // One key=value pair on each line, which is the form RunChild takes apart.
    std::printf("IniFilePath=%s\nIsPortable=%d\nIniFolderExists=%d\n", qPrintable(IniFilePath), IsPortable ? 1 : 0,
                QFileInfo(IniFolder).isDir() ? 1 : 0);
}

namespace {

class SettingsPathsTest : public TempDirTest {
protected:
    // A copy of this test program in <temp>/bin, started with the given
    // configuration folder; answers the child's report as key=value pairs.
    QMap<QString, QString> RunChild(const QString &ConfigHome, bool AddMarkerBetweenCalls = false)
    {
        // The copy keeps the file name of the running program; only its folder differs.
        const QString program = pathOf("bin/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        // Copied at the first call of a test only; later calls use the same copy.
        if (!QFileInfo::exists(program)) {
            makeDir("bin");
            EXPECT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
        }
        // Starts from the full environment, since the copy still needs things such as library
        // paths.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QM_SETTINGS_PATHS_CHILD", "1");
        environment.insert("XDG_CONFIG_HOME", ConfigHome);
        if (AddMarkerBetweenCalls)
            environment.insert("QM_ADD_MARKER_THEN_RESOLVE_AGAIN", "1");
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(program, {"--gtest_filter=SettingsPathsChild.*"});
        EXPECT_TRUE(child.waitForFinished(60000));
        // An assertion that fails in the child shows up here as a non-zero exit code.
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        QMap<QString, QString> report;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            // Splits at the first "=", so a value may contain more of them. The test framework's
            // own output can leave odd keys, such as "[" from its banner, which nobody looks up.
            if (equals > 0)
                report.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
        }
        return report;
    }
};

} // namespace

TEST_F(SettingsPathsTest, PortablePerUserAndFallBack)
{
    const QString perUserIni = pathOf("cfg/Quillenmark/Ini/Quillenmark.ini");
    const QString besideProgram = pathOf("bin/Ini/Quillenmark.ini");
    makeDir("cfg");
    // A plain file where a folder is needed makes creating the path fail, even for a user whom
    // permissions would not stop.
    writeFile("not-a-folder", "x");

    const struct {
        const char *name;
        bool marker;
        QString configHome;
        bool addMarkerBetweenCalls;
        QString iniFilePath;
        const char *isPortable;
    } cases[] = {
        {"per user", false, pathOf("cfg"), false, perUserIni, "0"},
        {"second call ignores a new marker", false, pathOf("cfg"), true, perUserIni, "0"},
        {"per-user folder cannot be made", false, pathOf("not-a-folder/cfg"), false, besideProgram, "1"},
        {"marker wins over a usable per-user folder", true, pathOf("cfg"), false, besideProgram, "1"},
    };
    for (const auto &c : cases) {
        // The case that adds a marker leaves it in bin/Ini. If it stayed, the next case would be
        // portable for the wrong reason.
        QFile::remove(pathOf("bin/Ini/Portable.ini"));
        if (c.marker)
            writeFile("bin/Ini/Portable.ini");
        const QMap<QString, QString> report = RunChild(c.configHome, c.addMarkerBetweenCalls);
        EXPECT_EQ(report.value("IniFilePath"), c.iniFilePath) << c.name;
        EXPECT_EQ(report.value("IsPortable"), c.isPortable) << c.name;
        // The folder has to exist in each case, also when it was chosen as the fallback.
        EXPECT_EQ(report.value("IniFolderExists"), "1") << c.name;
    }
}

TEST_F(SettingsPathsTest, PortableFirstRunOpensTheWelcomePageOnce)
{
    // Set directly, with its closing slash, because the paths are not resolved in this test.
    IniFolder = path() + "/Ini/";
    // The page opens only for a url key with a value. That key is then removed and the rest of the
    // marker kept, so "url=1" with "lang=fr" leaves only "lang=fr".
    const struct {
        const char *name;
        QByteArray marker;
        int pagesOpened;
        QByteArray markerAfterwards;
    } cases[] = {
        {"url set", "[General]\nurl=1\nlang=fr\n", 1, "[General]\nlang=fr\n"},
        {"url empty", "[General]\nurl=\n", 0, "[General]\nurl=\n"},
        {"url missing", "[General]\nlang=fr\n", 0, "[General]\nlang=fr\n"},
        {"no General section", "[Other]\nk=v\n", 0, "[Other]\nk=v\n\n[General]\n=\n\n"},
    };
    for (const auto &c : cases) {
        const QString marker = writeFile("Ini/Portable.ini", c.marker);
        int opened = 0;
        QUrl page;
        const auto openUrl = [&](const QUrl &url) {
            ++opened;
            page = url;
            return true;
        };
        HandlePortableFirstRun(openUrl);
        // The second call stands for the next start: the counter must stay at 1, since the key is
        // gone.
        HandlePortableFirstRun(openUrl);
        EXPECT_EQ(opened, c.pagesOpened) << c.name;
        if (c.pagesOpened) {
            EXPECT_EQ(page, PortableWelcomePage()) << c.name;
        }
        // The marker is saved in the background, so reading it at once could still show the old
        // text.
        ASSERT_TRUE(WaitUntil([] { return PendingSettingsWrites() == 0; })) << "the marker's save reached the disk";
        QFile file(marker);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.markerAfterwards) << c.name;
    }
}

TEST_F(SettingsPathsTest, ObsoleteFilesGoOncePerVersionAndOnlyInARealPortableInstall)
{
    AppFolder = path() + "/";
    // A mix of plain names, a name outside ASCII and a file two folders deep, whose folder should
    // go as well.
    const QStringList obsolete = {"Lang/Russian.lng", "Skins/Dark.skn", "libeay32.dll",
                                  QString::fromUtf8("Lang/\xe5\xae\x98\xe8\xaf\x9d (Chinese Simplified).lng"),
                                  "Resources/MediaInfo/MediaInfo.dll"};
    const auto layOut = [&] {
        for (const QString &file : obsolete)
            writeFile(file, "old");
        // A skin of the user's own lies beside an outdated one and must survive.
        writeFile("Skins/Mine.skn", "mine");
    };

    layOut();
    DeleteObsoleteAppFiles();
    for (const QString &file : obsolete)
        EXPECT_TRUE(QFileInfo::exists(pathOf(file))) << "no marker, nothing removed: " << file.toStdString();

    // The marker turns the same folder into a portable install; nothing else differs from the call
    // above.
    writeFile("Ini/Portable.ini", "[General]\n");
    DeleteObsoleteAppFiles();
    for (const QString &file : obsolete)
        EXPECT_FALSE(QFileInfo::exists(pathOf(file))) << file.toStdString();
    // The folder is removed too once its last file is gone.
    EXPECT_FALSE(QFileInfo::exists(pathOf("Resources/MediaInfo")));
    EXPECT_TRUE(QFileInfo::exists(pathOf("Skins/Mine.skn")));

    // Everything is put back, but this version has already done its removal, so the files are left
    // alone.
    layOut();
    DeleteObsoleteAppFiles();
    EXPECT_TRUE(QFileInfo::exists(pathOf("Skins/Dark.skn"))) << "a file the user put back stays";
}

TEST_F(SettingsPathsTest, OpenSettingsIniWithRetryGivesNothingOnAFolder)
{
    // A folder with the name of the file cannot be opened however often it is tried, so the
    // attempts run out. A file that is only missing is no failure.
    makeDir("Quillenmark.ini");
    EXPECT_EQ(OpenSettingsIniWithRetry(pathOf("Quillenmark.ini"), 150), nullptr);
    EXPECT_NE(OpenSettingsIniWithRetry(pathOf("fresh.ini"), 150), nullptr);
}
