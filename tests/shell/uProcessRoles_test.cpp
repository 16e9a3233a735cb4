/*
 * Checks how a process settles what it runs as and which language it starts in. The arguments give
 * a role, and the function registered for a role runs under that role's display name. For the
 * language, a hand-over file is turned into a language id, which is then weighed against the id
 * from the settings and the language files a manager has found.
 */
#include "shell/uProcessRoles.h"

#include "foundation/uLanguageManager.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QGuiApplication>

using namespace shell;

TEST(ProcessRoles, FirstArgumentPicksTheRole)
{
    // Case is ignored, and only the first argument counts: "-qmDIFF" in front gives the
    // comparison, while "-QMDiff" after "x" leaves the main role.
    const struct {
        QStringList arguments;
        TProcessRole role;
    } cases[] = {
        {{}, TProcessRole::prMain},
        {{"-New"}, TProcessRole::prMain},
        {{"/home/u"}, TProcessRole::prMain},
        {{"-QMViewer"}, TProcessRole::prViewer},
        {{"-qmviewerIPC", "x"}, TProcessRole::prViewer},
        {{"-QMViewerSpare", "QM_1", "2.5"}, TProcessRole::prViewer},
        {{"-QMDiff"}, TProcessRole::prComparison},
        {{"-qmDIFF", "a", "b"}, TProcessRole::prComparison},
        {{"-QMOperation", "/tmp/cmd"}, TProcessRole::prFileOperation},
        {{"-QMHash", "/tmp/QMHash.lst"}, TProcessRole::prHashTool},
        // Without their file argument these two fall through to the main role.
        {{"-QMOperation"}, TProcessRole::prMain},
        {{"-QMHash"}, TProcessRole::prMain},
        {{"x", "-QMDiff"}, TProcessRole::prMain},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProcessRoleFromArguments(c.arguments), c.role) << c.arguments.join(' ').toStdString();
}

TEST(ProcessRoles, InstallerLanguageNamesMatchExactly)
{
    // An id of 0 means no known language; "german" gets it too, since case counts here, unlike in
    // the role switches.
    const struct {
        const char *name;
        int id;
    } cases[] = {{"German", 1031}, {"ChineseSimplified", 2052}, {"Swedish", 1053}, {"german", 0},
                 {"Klingon", 0},   {"", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(InstallerLanguageID(c.name), c.id) << c.name;
}

class InstallerHandOverTest : public TempDirTest {};

TEST_F(InstallerHandOverTest, IsReadOnceAndDeleted)
{
    const struct {
        QByteArray content;
        int id;
    } cases[] = {
        {"[General]\nLanguageName=German\n", 1031},
        {"[General]\nLanguageName=german\n", 0},
        {"[General]\n", 0},
        {"\x01\x02 not an ini file", 0},
    };
    for (const auto &c : cases) {
        // Written anew on each pass, because the call below deletes the file even when its content
        // yields no language.
        const QString file = writeFile("Ini/Installer.ini", c.content);
        EXPECT_EQ(ApplyInstallerHandOver(file), c.id) << c.content.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    // The last pass left no file behind, so this call meets a missing one and must give 0 as well.
    EXPECT_EQ(ApplyInstallerHandOver(pathOf("Ini/Installer.ini")), 0);
}

TEST_F(InstallerHandOverTest, StartLanguageFallsBackToEnglishThenToBuiltInTexts)
{
    // The two folders differ only in the English file, which decides whether the fallback finds
    // 1033 or leaves the id at 0.
    writeFile("Lang/Deutsch.lng", "[Header]\nLangID=1031\n");
    writeFile("OnlyGerman/Deutsch.lng", "[Header]\nLangID=1031\n");
    writeFile("Lang/English.lng", "[Header]\nLangID=1033\n");
    const struct {
        const char *folder;
        int installer;
        int settings;
        int current;
    } cases[] = {
        {"Lang", 1031, 1036, 1031},       // the installer's choice wins
        {"Lang", 0, 1031, 1031},
        {"Lang", 0, 1036, 1033},          // no French file: English is asked for
        {"OnlyGerman", 0, 1036, 0},       // and without an English file the built-in texts stay
        {"OnlyGerman", 2052, 1031, 0},    // an installer language without a file does not fall back to the settings
    };
    for (const auto &c : cases) {
        // A fresh manager for each case keeps a language chosen in one pass from showing up in the
        // next, where 0 may be expected.
        foundation::TLanguageManager manager;
        manager.ScanForLangFiles(pathOf(c.folder));
        ChooseStartLanguage(manager, c.installer, c.settings);
        EXPECT_EQ(manager.CurrentLanguageID(), c.current) << c.folder << ' ' << c.installer << ' ' << c.settings;
    }
}

// The viewer's and the operation's windows carry their role's name.
TEST(ProcessRoles, TheViewerAndTheOperationRunUnderTheirRolesTitle)
{
    const struct {
        TProcessRole Role;
        const char *Title;
    } roles[] = {{TProcessRole::prViewer, "Quillenmark viewer"},
                 {TProcessRole::prFileOperation, "Quillenmark file operation"}};
    for (const auto &r : roles) {
        QString seen;
        // The name is read inside the function because it is the one in force while the role runs
        // that matters.
        RegisterProcessRole(r.Role, [&seen](const QStringList &) {
            seen = QGuiApplication::applicationDisplayName();
            return 0;
        });
        EXPECT_EQ(RunProcessRole(r.Role, {}), 0);
        EXPECT_EQ(seen, QLatin1String(r.Title));
        // The registered function refers to the local "seen", so it is taken out before that
        // variable goes. The checks above are EXPECTs, which do not leave the test, so a mismatch
        // still gets here.
        RegisterProcessRole(r.Role, nullptr);
    }
}
