/*
 * Tests the lists kept beside the plain settings: histories, editor and packer associations,
 * forced view modes, form placements, remembered choices and skin files. Much of this state lives
 * in global variables, so the fixture points IniFilePath at a temporary folder and loads a file
 * that is not there, which puts the settings at their defaults. Packer lists are read once and
 * then served from memory. One test therefore starts this program again as a child process, to
 * prove that values come back from disk and not from memory.
 */
#include "foundation/uSettingsLists.h"

#include "foundation/uSettings.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace foundation;

namespace {

class SettingsListsTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // Must come before the load, which scales sizes to the screen. A fixed screen keeps the
        // expected numbers the same on any machine.
        SetSettingsScreenOverride(TScreenFacts{96, QRect(0, 0, 1600, 1200), QRect(0, 0, 1600, 1200)});
        IniFilePath = pathOf("Quillenmark.ini");
        LoadSettings(IniFilePath);
    }
    // Runs after a failed assertion too, so the made-up screen does not leak into the next test.
    void TearDown() override { SetSettingsScreenOverride(std::nullopt); }
};

QStringList Numbered(const QString &Stem, int Count)
{
    QStringList entries;
    // Counts from 1: a stem "t" with 3 gives t1, t2, t3.
    for (int i = 1; i <= Count; ++i)
        entries.append(Stem + QString::number(i));
    return entries;
}

} // namespace

TEST_F(SettingsListsTest, HistoriesKeepNewestFirstWithoutCaseDuplicates)
{
    FilterHistory = {"a", "b", "c", "d", "foo", "e"};
    QStringList target = {"stale"};
    // The text is trimmed to "Foo", and the old "foo" is dropped because case is ignored. The new
    // spelling goes to the front and the size stays 6.
    AddToFilterHistory("  Foo ", &target);
    EXPECT_EQ(FilterHistory, QStringList({"Foo", "a", "b", "c", "d", "e"}));
    EXPECT_EQ(target, FilterHistory);

    target = {"stale"};
    AddToFilterHistory("   ", &target);
    EXPECT_EQ(FilterHistory.size(), 6) << "a blank text changes nothing";
    EXPECT_EQ(target, FilterHistory) << "but still copies the history";

    // Already at its limit of 40, so adding one pushes out the oldest, t40, and leaves t39 last.
    ContentHistory = Numbered("t", 40);
    AddToContentHistory("new");
    EXPECT_EQ(ContentHistory.size(), 40);
    EXPECT_EQ(ContentHistory.first(), "new");
    EXPECT_EQ(ContentHistory.last(), "t39");
}

TEST_F(SettingsListsTest, ViewerSearchParameter)
{
    // Three digits precede the text: case, whole word, hexa. False, true, false with "foo" gives
    // "010foo". With an empty text the flags are ignored and the result is "000".
    const struct {
        bool caseSensitive, wholeWord, hexa;
        QString text;
        QString expected;
    } cases[] = {
        {false, true, false, "foo", "010foo"},
        {true, false, true, "a b", "101a b"},
        {true, true, true, "", "000"},
    };
    for (const auto &c : cases) {
        ViewerSearchCaseSensitive = c.caseSensitive;
        ViewerSearchWholeWord = c.wholeWord;
        ViewerSearchHexa = c.hexa;
        ViewerSearchText = c.text;
        EXPECT_EQ(BuildViewerSearchParam(), c.expected);
    }
}

TEST_F(SettingsListsTest, CommandProgramEnd)
{
    // The result is the position just after the program, counted from 0 and plus one.
    // "/usr/bin/gedit" is 14 characters long and gives 15, with or without parameters. In the path
    // through x.exe.bak the first ".exe" is followed by a dot, not a blank, so the search goes on
    // to ed.EXE, which ends after 19 characters and gives 20. Quotes belong to the program, so the
    // blank inside them does not end it.
    const struct {
        QString command;
        int expected;
    } cases[] = {
        {"C:\\Tools\\ed.exe -x", 16},
        {"notepad", 8},
        {"a b", 4}, // shorter than five characters: no parameters
        {"c:\\x.exe.bak\\ed.EXE -n", 20},
        {"C:\\w\\x.dll y", 11},
        {"/usr/bin/gedit --new-window", 15},
        {"\"/opt/my editor/ed\" -n", 20},
        {"/usr/bin/gedit", 15},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetCommandProgramEnd(c.command), c.expected) << c.command.toStdString();
}

TEST_F(SettingsListsTest, EditorCommandIsAnArgumentVector)
{
    // "*.*" stands first but applies only when no other mask fits. Masks are split at ";", blanks
    // around them are ignored, and so is case: a.txt finds "*.TXT".
    EditorAssociations = {
        {"*.*", "xdg-open"},
        {"*.md; *.TXT", "gedit --new-window %1"},
        {"*.log", "\"/opt/my editor/ed\" -n"},
        {"*.c", "vim +1 --cmd=%1"},
    };
    // Quotes, blanks and shell characters in a file name must reach the editor as one unchanged
    // parameter.
    const QString oddName = "/tmp/we\"ird $(touch x); name.txt";
    // The file replaces %1, also inside a word, as in "--cmd=/tmp/m.c". Without %1 it is added as
    // the last parameter, as for x.log. With Shift held the specific mask is passed over, so a.txt
    // opens with xdg-open.
    const struct {
        QString file;
        Qt::KeyboardModifiers modifiers;
        QString program;
        QStringList parameters;
    } cases[] = {
        {"/tmp/a.txt", Qt::NoModifier, "gedit", {"--new-window", "/tmp/a.txt"}},
        {"/tmp/A.MD", Qt::NoModifier, "gedit", {"--new-window", "/tmp/A.MD"}},
        {oddName, Qt::NoModifier, "gedit", {"--new-window", oddName}},
        {"/tmp/x.log", Qt::NoModifier, "/opt/my editor/ed", {"-n", "/tmp/x.log"}},
        {"/tmp/m.c", Qt::NoModifier, "vim", {"+1", "--cmd=/tmp/m.c"}},
        {"/tmp/other.bin", Qt::NoModifier, "xdg-open", {"/tmp/other.bin"}},
        {"/tmp/a.txt", Qt::ShiftModifier, "xdg-open", {"/tmp/a.txt"}},
    };
    for (const auto &c : cases) {
        QString program;
        QStringList parameters;
        GetEditorCommandForFile(c.file, program, parameters, c.modifiers);
        EXPECT_EQ(program, c.program) << c.file.toStdString();
        EXPECT_EQ(parameters, c.parameters) << c.file.toStdString();
    }
}

// A packer plug-in library is named either way; the case of the ending does
// not matter.
TEST_F(SettingsListsTest, PackerPluginLibrariesEndInWcxOrSo)
{
    // Each line is an extension, a number and a library path. The odd ones out are lib.so.1, whose
    // ending is "1", and QUILLENMARK.QMX, which has a kind of its own.
    const QString ini = writeFile("libraries.ini", "[NonWinFS]\n"
                                                   "a=0,toy.so\n"
                                                   "b=0,/opt/Plugins/T.SO\n"
                                                   "c=0,old.Wcx\n"
                                                   "d=0,lib.so.1\n"
                                                   "e=0,QUILLENMARK.QMX\n");
    QList<int> kinds;
    for (const TNonWinFSIniRecord &row : LoadPackerPluginList(ini, "NonWinFS"))
        kinds.append(row.PIType);
    // 1 marks a library by its ending, 2 the program's own QMX entry and 0 anything else.
    EXPECT_EQ(kinds, (QList<int>{1, 1, 1, 0, 2}));
}

TEST_F(SettingsListsTest, PackerAssociationsPerFileAndSection)
{
    // Covers blanks around the parts, a number that is no number, a value without a comma and a
    // line without "=". There is no [NonWinFS] section on purpose.
    const QString ini = writeFile("packers.ini", "[NonWinFSFTP]\n"
                                                 "RAR = 5 , x.wcx\n"
                                                 "bad=abc,y.wcx\n"
                                                 "zip=7\n"
                                                 "lone line\n");
    // The missing section yields the built-in association, a single entry with 29 extensions.
    const QList<TNonWinFSIniRecord> &archives = LoadPackerPluginList(ini, "NonWinFS");
    ASSERT_EQ(archives.size(), 1);
    EXPECT_EQ(archives.first().Extensions.split(';').size(), 29);
    EXPECT_EQ(archives.first().Capabilities, 192);
    EXPECT_EQ(archives.first().PackerPath, "QUILLENMARK.QMX");
    EXPECT_EQ(archives.first().PIType, 2);

    const QList<TNonWinFSIniRecord> &ftp = LoadPackerPluginList(ini, "NonWinFSFTP");
    ASSERT_EQ(ftp.size(), 2) << "the line with a malformed number is skipped; a line without \"=\" stays empty";
    EXPECT_EQ(ftp.at(0).Extensions, "rar");
    EXPECT_EQ(ftp.at(0).Capabilities, 5);
    EXPECT_EQ(ftp.at(0).PackerPath, "x.wcx");
    EXPECT_EQ(ftp.at(0).PIType, 1);
    // "zip=7" has no comma, so the entry keeps only its extension and the 7 is not taken as
    // capabilities.
    EXPECT_EQ(ftp.at(1).Extensions, "zip");
    EXPECT_EQ(ftp.at(1).Capabilities, 0);
    EXPECT_EQ(ftp.at(1).PIType, 0);

    writeFile("packers.ini", "[NonWinFSFTP]\nother=1,z.wcx\n");
    // Section names are matched without regard to case. The rewritten file is not read again, so
    // "rar" is still there and "other" is not.
    EXPECT_EQ(LoadPackerPluginList(ini, "nonwinfsftp").first().Extensions, "rar") << "read once per process";

    // The list is returned by reference, so this edits the stored list, and the save below writes
    // the edit.
    LoadPackerPluginList(ini, "NonWinFS").first().Capabilities = 128;
    SavePackerPluginList("NonWinFS", ini);
    // A section that was not loaded has nothing to write, and no empty section may appear for it.
    SavePackerPluginList("NeverLoaded", ini);
    const TMemIniFile saved(ini);
    EXPECT_EQ(saved.ReadSectionValues("NonWinFS"), QStringList({QString(DefaultPackerAssociation).replace("192", "128")}));
    EXPECT_FALSE(saved.SectionExists("NeverLoaded"));
    // Saving one section leaves the others of the file in place.
    EXPECT_TRUE(saved.SectionExists("NonWinFSFTP"));
}

TEST_F(SettingsListsTest, ForcedViewModes)
{
    // Without a list the answer is -1, the same as for a file that no mask fits.
    ForcedViewModes.reset();
    EXPECT_EQ(GetForcedViewMode("/tmp/a.txt"), -1);
    // Entries are tried from the top and the first fit wins: notes.txt meets "*.TXT" with 3 before
    // "*.txt" with 5. A mode that is no number, as for readme, or that is absent, as for "*.bin",
    // counts as 0. c.md is outside [ab] and gives -1.
    ForcedViewModes = QStringList{"*.log *.TXT|3", "*.txt|5", "readme|x", "[ab]*.md|7", "*.bin"};
    const struct {
        QString file;
        int mode;
    } cases[] = {
        {"/tmp/notes.txt", 3}, {"/x/README", 0}, {"/x/a1.md", 7}, {"/x/c.md", -1}, {"/x/a.bin", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetForcedViewMode(c.file), c.mode) << c.file.toStdString();
    FreeSettingsLists();
    EXPECT_EQ(GetForcedViewMode("/tmp/notes.txt"), -1);
}

TEST_F(SettingsListsTest, FormPlacementIsStoredAt96Dpi)
{
    // 144 dpi is 1.5 times the 96 dpi that stored values are based on.
    SetSettingsScreenOverride(TScreenFacts{144, QRect(0, 0, 2400, 1800), QRect(0, 0, 2400, 1800)});
    QWidget form;
    form.setGeometry(150, 120, 450, 300);
    SaveFormPlacement("NotShown", form);
    EXPECT_FALSE(TMemIniFile(IniFilePath).SectionExists("NotShown")) << "a form without a window stores nothing";

    form.show();
    SaveFormPlacement("Viewer", form);
    const TMemIniFile saved(IniFilePath);
    // Divided by 1.5: top 120 to 80, left 150 to 100, width 450 to 300, height 300 to 200. Loading
    // multiplies them back.
    EXPECT_EQ(saved.ReadSectionValues("Viewer"),
              QStringList({"WinMaximized=0", "WinTop=80", "WinLeft=100", "WinWidth=300", "WinHeight=200"}));

    const TFormPlacement placement = LoadFormPlacement("Viewer");
    EXPECT_EQ(QRect(placement.Left, placement.Top, placement.Width, placement.Height), QRect(150, 120, 450, 300));
    EXPECT_FALSE(placement.Maximized);
    // An already opened file can be passed instead of the current one. A missing section gives
    // zeros, which a caller can tell from a real size.
    const TFormPlacement missing = LoadFormPlacement("Missing", &saved);
    EXPECT_EQ(QRect(missing.Left, missing.Top, missing.Width, missing.Height), QRect(0, 0, 0, 0));
}

TEST_F(SettingsListsTest, UpdateDatesAreWrittenFromAWorkerThread)
{
    // Frequency is put in the file only, to show that the worker adds its two dates after it and
    // leaves it alone.
    writeFile("Quillenmark.ini", "[AutoUpdate]\nFrequency=2\n");
    // SaveAutoUpdateDates takes no arguments: the path and both dates come from globals, which
    // must be set before the thread starts.
    SettingsIniPath = IniFilePath;
    AutoUpdateLastChecked = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    AutoUpdateDontAskBefore = QDateTime(QDate(2024, 5, 20), QTime(8, 30));
    std::thread worker(SaveAutoUpdateDates);
    worker.join();
    const TMemIniFile saved(IniFilePath);
    EXPECT_EQ(saved.ReadSectionValues("AutoUpdate"),
              QStringList({"Frequency=2", "LastChecked=2024-05-01T10:00:00", "DontAskBefore=2024-05-20T08:30:00"}));
}

TEST_F(SettingsListsTest, SkinFilesOfBothFoldersAreRegistered)
{
    // Only files directly in a Skins folder count, so the nested one is there to be passed over.
    writeFile("app/Skins/Blue.skn");
    writeFile("app/Skins/nested/Ignored.skn");
    writeFile("data/Skins/Mine.skn");
    QStringList registered;
    // The callback refers to a local list, so it has to be taken out again before the test ends.
    SetSkinFileRegistrar([&](const QString &file) { registered.append(file); });

    AppFolder = pathOf("app/");
    DataFolder = pathOf("data/");
    LoadSkinFiles();
    EXPECT_EQ(registered, QStringList({pathOf("app/Skins/Blue.skn"), pathOf("data/Skins/Mine.skn")}));

    registered.clear();
    // With one folder in both roles its skins must be registered once, not twice.
    DataFolder = AppFolder;
    LoadSkinFiles();
    EXPECT_EQ(registered, QStringList({pathOf("app/Skins/Blue.skn")}));
    SetSkinFileRegistrar(nullptr);
}

// The child process of the next test: a fresh program that loads the file and
// reports what it finds.
TEST(SideListsChild, Report)
{
    // In an ordinary run the variable is not set and the test skips itself. Only the parent test
    // below sets it.
    const QString ini = qEnvironmentVariable("QM_SIDE_LISTS_CHILD_FILE");
    if (ini.isEmpty())
        GTEST_SKIP() << "child process only";
    // The child has no fixture, so it sets the same screen; otherwise the width and height it
    // reports would be scaled by the real one.
    SetSettingsScreenOverride(TScreenFacts{96, QRect(0, 0, 1600, 1200), QRect(0, 0, 1600, 1200)});
    IniFilePath = ini;
    LoadSettings(ini);
    // The parent looks for these lines as exact text, so their order and spelling are part of the
    // agreement between the two.
    std::printf("choice=%d\nunknown=%d\nhistory=%s\nforced=%d\nplacement=%d,%d\n",
                GetRememberedChoice("Fav_CreateCollision"), GetRememberedChoice("Never_Asked"),
                qUtf8Printable(FilterHistory.join('|')), GetForcedViewMode("/x/readme.txt"),
                LoadFormPlacement("Viewer").Width, LoadFormPlacement("Viewer").Height);
}

TEST_F(SettingsListsTest, SideListsSurviveARestart)
{
    // -1 means that the question has not been answered yet.
    EXPECT_EQ(GetRememberedChoice("Fav_CreateCollision"), -1);
    AddToFilterHistory("*.txt;*.md");
    // Added last, so it comes first in the child's report. Quotes, blanks and "%" test the quoting
    // of the stored list.
    AddToFilterHistory("with \"quotes\" 100%");
    ForcedViewModes = QStringList{"*.md|2", "readme.*|4"};
    ASSERT_TRUE(SaveSettings(IniFilePath));
    SetRememberedChoice("Fav_CreateCollision", 2);
    EXPECT_EQ(GetRememberedChoice("Fav_CreateCollision"), 2);
    {
        // Writes the placement into the same file through a separate object, as another module
        // would.
        TMemIniFile ini(IniFilePath, TMemIniFile::omUpdate);
        ini.WriteInteger("Viewer", "WinWidth", 640);
        ini.WriteInteger("Viewer", "WinHeight", 480);
        ini.UpdateFile();
    }
    ASSERT_TRUE(SaveSettings(IniFilePath)) << "a later save keeps the remembered answers";

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QM_SIDE_LISTS_CHILD_FILE", IniFilePath);
    child.setProcessEnvironment(environment);
    // The same program with a filter that lets only the reporting test run.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SideListsChild.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray report = child.readAllStandardOutput();
    EXPECT_TRUE(report.contains("choice=2\nunknown=-1\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("history=with \"quotes\" 100%|*.txt;*.md\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("forced=4\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("placement=640,480\n")) << report.toStdString();
}
