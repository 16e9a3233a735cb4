/*
 * Runs an application bar against files in a temporary folder: entries go to an ini file and back,
 * icons are cached, and clicks and drops become program starts. The started programs are small
 * scripts that record their arguments, so a test acts on the bar, waits for the record and
 * compares it. A global environment prepares the document application first, and the fixture gives
 * each test a fresh bar with its own paths. The last two tests put the entries on a slow mount and
 * look at the file system calls of the window's thread.
 */
#include "shell/uAppBar.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uIniFiles.h"
#include "shell/uElevatedStart.h"
#include "support/ArgumentRecorder.h"
#include "support/HostileFileNames.h"
#include "support/SlowMount.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace shell;

namespace {

// The desktop's application registry is replaced by one of the test's own
// (set before anything asks it): plain text opens in a recorder that writes
// its arguments, one a line, to a file, and no real program starts.
class DocumentApplicationEnvironment : public ::testing::Environment {
public:
    // Dereferences Folder, so it may be called only between SetUp and TearDown.
    static QString RecordFile() { return Folder->filePath("document-record"); }

    void SetUp() override
    {
        Folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Folder->isValid());
        const QDir root(Folder->path());
        root.mkpath("data/applications");
        root.mkpath("config");
        root.mkpath("system");
        // The system's data folders offer only the MIME database.
        ASSERT_TRUE(QFile::link("/usr/share/mime", root.filePath("system/mime")));
        const QByteArray record = RecordFile().toUtf8();
        // The arguments go to a .part file that is then renamed, so a reader waiting for the
        // record to exist cannot catch it half written.
        Write(root.filePath("recorder.sh"),
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part' && mv '" + record + ".part' '" + record + "'\n");
        // The owner loses the right to write here, so the script's content has to be in place
        // before this call.
        QFile::setPermissions(root.filePath("recorder.sh"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // %F expands to all the files as separate arguments, which is why the script prints one
        // line for each.
        Write(root.filePath("data/applications/qmrecorder.desktop"),
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + root.filePath("recorder.sh").toUtf8()
                  + " %F\nMimeType=text/plain;\n");
        Write(root.filePath("config/mimeapps.list"), "[Default Applications]\ntext/plain=qmrecorder.desktop\n");
        // The two home variables lead to the recorder and its default for text/plain; the two DIRS
        // variables lead to a folder without applications, so those installed on the machine
        // cannot be picked instead.
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath("config")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(root.filePath("system")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root.filePath("system")));
    }
    // Deletes the folder while the test program is still running normally, not during the
    // destruction of static objects.
    void TearDown() override { Folder.reset(); }

private:
    // A failed assertion leaves just this helper, not SetUp, but still marks the run as failed.
    // The file is closed on return, so the content is on disk before the caller changes
    // permissions.
    static void Write(const QString &Path, const QByteArray &Content)
    {
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Content);
    }

    static inline std::unique_ptr<QTemporaryDir> Folder;
};

// The initializer runs before main, so the environment is registered by the time the tests start.
// GoogleTest takes ownership of the object, hence no delete; the variable exists to give the call
// a place at namespace scope.
[[maybe_unused]] const auto *const Environment =
    ::testing::AddGlobalTestEnvironment(new DocumentApplicationEnvironment);

// The lines the document's application wrote, once it ran; the record goes.
QStringList DocumentRecord()
{
    QFile record(DocumentApplicationEnvironment::RecordFile());
    // A timeout gives an empty list, which differs from any expected record and so fails the
    // caller's comparison.
    if (!WaitUntil([&] { return record.exists(); }) || !record.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(record.readAll()).split(u'\n');
    // Removing the record makes the next call wait for a new start instead of reading this one
    // again.
    record.remove();
    // The text ends in a newline, so the split leaves an empty last piece: "a\nb\n" gives "a", "b"
    // and "", and the last is dropped.
    lines.removeLast();
    return lines;
}

} // namespace

// Fixture whose bar keeps its settings, icon cache and Send To items below the test's temporary
// folder, so tests share no entries or files through it.
class AppBarTest : public TempDirTest {
protected:
    void SetUp() override
    {
        foundation::InitShellGlobals();
        bar.IniPath = pathOf("Ini/QMFavorites.ini");
        bar.IconCacheFolder = pathOf("Resources/AppBarIcons/");
        bar.SendToFolder = pathOf("SendTo");
        // Only the folder is made, not the ini file: a bar loaded before any save meets a missing
        // file, which the first-start test relies on.
        makeDir("Ini");
    }
    platform::UniqueIDList pidlOf(const QString &Path)
    {
        return platform::UniqueIDList(foundation::PathToPIDL(Path));
    }
    // An empty path passes null, which stands for a separator. The temporary list from pidlOf
    // lives until the end of the whole expression, so its pointer is good for the duration of this
    // call and no longer.
    void append(const QString &Path) { bar.AppendAppToBar(Path.isEmpty() ? nullptr : pidlOf(Path).get(), true); }
    // The keys of the section, in file order, without their entry number.
    QStringList keyNamesOf(int Index)
    {
        // Settings are written in the background and the file is read here directly, so the
        // pending writes must finish first.
        EXPECT_TRUE(WaitUntil([] { return foundation::PendingSettingsWrites() == 0; }));
        QFile file(bar.IniPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList names;
        const QString number = QString::number(Index);
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QString key = QString::fromUtf8(line.left(line.indexOf('=')));
            // The entry number sits inside the identifier keys and at the end of the others. For
            // entry 0, "PIDL0-1" skips 5 + 1 characters and becomes "PIDL-1", while "ShowCmd0"
            // loses its last character. Entry 0 would also match "ShowCmd10", so use this with
            // bars of at most ten entries.
            if (key.startsWith("PIDL" + number + "-"))
                names << "PIDL-" + key.mid(5 + number.size());
            else if (key.endsWith(number) && !key.startsWith("PIDL"))
                names << key.chopped(number.size());
        }
        return names;
    }
    QString recorder() { return WriteArgumentRecorder(pathOf("recorder.sh"), pathOf("record")); }

    TAppBar bar;
};

TEST_F(AppBarTest, EntriesRoundTripInTheirKeyOrder)
{
    const QString program = recorder();
    const QString document = writeFile("notes.txt", "x");
    const QString folder = makeDir("projects");
    append(program);
    append({});
    append(document);
    append(folder);
    // Quotes, a percent sign and shell characters have to come back from the ini file unchanged,
    // as does the equals sign in the start folder below.
    bar.Entry(0).Parameters = R"(-v "two words" 100% ;&|)";
    bar.Entry(0).PersonalHint = "line1\r\nline2";
    bar.Entry(0).RunAs = true;
    bar.Entry(0).ShowCmd = 3;
    bar.Entry(2).Clickable = false;
    bar.Entry(3).StartDir = "/srv/a=b";
    ASSERT_TRUE(bar.SaveToIni());

    // The order is compared as well as the names, so a key written earlier or later than before
    // fails here.
    EXPECT_EQ(keyNamesOf(0), (QStringList{"PIDL-1", "IconFilePath", "SysIconID", "ShowCmd", "FileOp", "Parameters",
                                           "Hint", "StartDir", "Path", "PersonalHint", "Clickable", "RunAs",
                                           "IsExecutable"}));
    // A separator writes a single key, whose value is "#" in place of an identifier text.
    EXPECT_EQ(keyNamesOf(1), QStringList{"PIDL-1"});
    const foundation::TMemIniFile ini(bar.IniPath);
    EXPECT_EQ(ini.ReadString("AppBar", "PIDL1-1", {}), "#");
    // An ini value has to fit on one line, so the line break in the hint is stored as the
    // character with code 1 and turned back on loading.
    EXPECT_EQ(ini.ReadString("AppBar", "PersonalHint0", {}), QString("line1") + QChar(1) + "line2");

    TAppBar loaded;
    loaded.IniPath = bar.IniPath;
    loaded.LoadFromIni();
    ASSERT_EQ(loaded.Count(), 4);
    EXPECT_TRUE(loaded.Entry(1).IsSeparator());
    // Entry 1 is the separator and has no fields worth comparing.
    for (int i : {0, 2, 3}) {
        const TRecAppBar &a = bar.Entry(i);
        const TRecAppBar &b = loaded.Entry(i);
        EXPECT_TRUE(platform::ILIsEqual(a.FullPidl.get(), b.FullPidl.get())) << i;
        EXPECT_EQ(std::tuple(a.Path, a.Parameters, a.StartDir, a.Hint, a.PersonalHint, a.IconFilePath, a.SysIconID),
                  std::tuple(b.Path, b.Parameters, b.StartDir, b.Hint, b.PersonalHint, b.IconFilePath, b.SysIconID))
            << i;
        EXPECT_EQ(std::tuple(a.ShowCmd, a.Clickable, a.RunAs, a.IsExecutable),
                  std::tuple(b.ShowCmd, b.Clickable, b.RunAs, b.IsExecutable))
            << i;
    }
    EXPECT_TRUE(loaded.Entry(0).IsExecutable);
    EXPECT_TRUE(TAppBar::ComposeButtonHint(loaded.Entry(0)).contains("\r\nline1\r\nline2\r\n"));
}

TEST_F(AppBarTest, MissingKeysReadAsTheirDefaults)
{
    const platform::UniqueIDList pidl = pidlOf(makeDir("only"));
    // With nothing but the identifier stored, the path has to be worked out from it; the remaining
    // fields fall back to the values checked below.
    writeFile("Ini/QMFavorites.ini", "[AppBar]\nPIDL0-1=" + foundation::PIDLToString(pidl.get()) + "\n");
    bar.LoadFromIni();
    ASSERT_EQ(bar.Count(), 1);
    const TRecAppBar &entry = bar.Entry(0);
    EXPECT_EQ(entry.SysIconID, -1);
    EXPECT_EQ(entry.ShowCmd, 1);
    EXPECT_TRUE(entry.Clickable);
    EXPECT_FALSE(entry.RunAs);
    EXPECT_EQ(entry.Path, pathOf("only"));
}

TEST_F(AppBarTest, FirstStartTakesTheSendToItemsWithoutWriting)
{
    writeFile("SendTo/a.desktop", "[Desktop Entry]\nType=Application\nName=A\nExec=true\n");
    writeFile("SendTo/b.txt", "b");
    writeFile("SendTo/.hidden", "h");
    // A section without keys counts as a first start just like a missing file, and the key in the
    // other section must not change that.
    writeFile("Ini/empty.ini", "[AppBar]\n[Other]\nKey=1\n");
    TAppBar fromEmptySection;
    fromEmptySection.IniPath = pathOf("Ini/empty.ini");
    fromEmptySection.SendToFolder = bar.SendToFolder;
    fromEmptySection.LoadFromIni();
    // Two visible items plus a closing separator make three; the file whose name starts with a dot
    // is left out.
    EXPECT_EQ(fromEmptySection.Count(), 3);
    bar.LoadFromIni();
    ASSERT_EQ(bar.Count(), 3);
    EXPECT_EQ(bar.Entry(0).Path, pathOf("SendTo/a.desktop"));
    EXPECT_TRUE(bar.Entry(0).Clickable);
    EXPECT_EQ(bar.Entry(0).Hint, "Send to: a");
    EXPECT_EQ(bar.Entry(1).Path, pathOf("SendTo/b.txt"));
    // The text file is taken as a target for drops and not for clicks, and its personal hint says
    // so; the desktop entry above stays clickable.
    EXPECT_FALSE(bar.Entry(1).Clickable);
    EXPECT_EQ(bar.Entry(1).PersonalHint, frmAppBarSendToHint);
    EXPECT_TRUE(bar.Entry(2).IsSeparator());
    EXPECT_FALSE(QFile::exists(bar.IniPath));
}

TEST_F(AppBarTest, NoSeparatorRightAfterAnother)
{
    const QString folder = makeDir("f");
    append(folder);
    append({});
    append({});
    EXPECT_EQ(bar.Count(), 2);
    // Position 2 is the end of the bar, right behind the separator at 1, so this insertion is
    // refused like the second append.
    bar.InsertIntoBar(nullptr, 2);
    EXPECT_EQ(bar.Count(), 2);
    // In front of the folder there is no neighbouring separator, so this one is accepted and the
    // bar becomes separator, folder, separator.
    bar.InsertIntoBar(nullptr, 0);
    ASSERT_EQ(bar.Count(), 3);
    EXPECT_TRUE(bar.Entry(0).IsSeparator());
    // Position 7 lies past the end of three entries and must not add anything either.
    bar.InsertIntoBar(nullptr, 7);
    EXPECT_EQ(bar.Count(), 3);
}

TEST_F(AppBarTest, LongIdentifierTextsAreStoredInPieces)
{
    // A deep path gives an identifier text of several thousand characters.
    QString deep = "d";
    // Twelve nested folders with names of 60 characters lengthen the path by 12 * 61 = 732
    // characters, while each name stays short enough for common file systems.
    for (int i = 0; i < 12; ++i)
        deep += "/" + QString(60, QChar('a' + i));
    append(makeDir(deep));
    ASSERT_TRUE(bar.SaveToIni());
    const QString text = QString::fromLatin1(foundation::PIDLToString(bar.Entry(0).FullPidl.get()));
    // More than 2048 characters guarantee at least three pieces, so a full piece in the middle is
    // covered too.
    ASSERT_GT(text.size(), 2048);
    const foundation::TMemIniFile ini(bar.IniPath);
    QString joined;
    // Rounds up without an empty extra piece: 2048 characters give 2047 / 1024 + 1 = 2 pieces, and
    // 2049 give 3. The last piece holds the remainder, from 1 to 1024 characters.
    const int pieces = int((text.size() - 1) / 1024) + 1;
    for (int n = 1; n <= pieces; ++n) {
        const QString piece = ini.ReadString("AppBar", QString("PIDL0-%1").arg(n), {});
        EXPECT_EQ(piece.size(), n < pieces ? 1024 : text.size() - 1024 * (pieces - 1));
        joined += piece;
    }
    // One key too many would be joined to the text on loading, so the number after the last piece
    // must be unused.
    EXPECT_FALSE(ini.ValueExists("AppBar", QString("PIDL0-%1").arg(pieces + 1)));
    EXPECT_EQ(joined, text);
    TAppBar loaded;
    loaded.IniPath = bar.IniPath;
    loaded.LoadFromIni();
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_TRUE(platform::ILIsEqual(loaded.Entry(0).FullPidl.get(), bar.Entry(0).FullPidl.get()));
}

TEST_F(AppBarTest, IconCacheFilesGoOnlyWithTheirLastUser)
{
    TRecAppBar named;
    named.IconFilePath = "/usr/bin/xterm";
    named.SysIconID = 0;
    // The exact name is pinned, so a change in how it is derived from the entry's fields shows up
    // here.
    EXPECT_EQ(TAppBar::IconCacheName(named), "016DFA334D97AE32C7F0964B7CB8B937");

    // Two documents of one type share their icon files.
    append(writeFile("one.txt", "1"));
    append(writeFile("two.txt", "2"));
    append(makeDir("folder"));
    const QString small = bar.SmallIconFile(bar.Entry(0));
    const QString large = bar.LargeIconFile(bar.Entry(0));
    ASSERT_EQ(small, bar.SmallIconFile(bar.Entry(1)));
    EXPECT_TRUE(QFile::exists(small));
    EXPECT_TRUE(QFile::exists(large));
    // No temporary file may stay behind in the cache folder once the icons are written.
    EXPECT_FALSE(QFileInfo(small).dir().entryList({"*.tmp", "*.new"}, QDir::Files).size());
    // The second text document still uses the shared files, so removing the first must leave them.
    bar.RemoveAppFromBar(0, true);
    EXPECT_TRUE(QFile::exists(small));
    // After the removal the folder has moved from index 2 to 1.
    const QString folderIcon = bar.SmallIconFile(bar.Entry(1));
    // With false the entries go but their cached files stay, even though no entry uses them any
    // more.
    bar.ClearAppBar(false);
    EXPECT_TRUE(QFile::exists(small));
    EXPECT_TRUE(QFile::exists(folderIcon));
    // The third document is of the same type and so takes up the files left in the cache. As their
    // only user it takes both sizes with it when it is removed.
    append(writeFile("three.txt", "3"));
    bar.RemoveAppFromBar(0, true);
    EXPECT_FALSE(QFile::exists(small));
    EXPECT_FALSE(QFile::exists(large));
}

TEST_F(AppBarTest, ClicksBeepBrowseOrRunElevated)
{
    const QString folder = makeDir("place");
    append(writeFile("quiet.txt", "q"));
    append(folder);
    append(recorder());
    bar.Entry(0).Clickable = false;
    // PlanLaunch decides what a click would do without doing it, so the beep can be checked
    // silently.
    EXPECT_EQ(bar.PlanLaunch(0, {}).Kind, TAppLaunch::lkBeep);

    QString browsed;
    bar.OnFolderToBrowse = [&](PCItemIDList Folder, PCItemIDList) { browsed = foundation::PIDLToParsingName(Folder); };
    bar.ExecuteApp(1);
    EXPECT_TRUE(WaitUntil([&] { return browsed == folder; })) << browsed.toStdString();

    // Raised rights go through the helper whatever the verb; the stored
    // flag is left alone.
    const QString helper = WriteArgumentRecorder(pathOf("helper.sh"), pathOf("helper-record"));
    // The helper is a global shared by all tests. It is put back before the assertion below, which
    // could leave the test early.
    const QString savedHelper = ElevationHelper;
    ElevationHelper = helper;
    bar.Entry(2).FileOp = "open";
    bar.Entry(2).Parameters = "-x";
    bar.Entry(2).StartDir = folder;
    // True asks for raised rights for this one click, although the entry's own RunAs is false.
    bar.ExecuteApp(2, true);
    const QStringList elevated = RecordedArguments(pathOf("helper-record"));
    ElevationHelper = savedHelper;
    EXPECT_FALSE(bar.Entry(2).RunAs);
    // Guards the start position size - 4 in the next line. Comparing just the last four arguments
    // leaves out whatever options the helper gets before them.
    ASSERT_GE(elevated.size(), 4);
    EXPECT_EQ(elevated.mid(elevated.size() - 4), (QStringList{"-C", folder, pathOf("recorder.sh"), "-x"}));
}

TEST_F(AppBarTest, DroppedFilesReachTheProgramAsSeparateArguments)
{
    const QString program = recorder();
    append(program);
    // The quotes group and are then dropped, so this text becomes two arguments, "--mode" and "a
    // b", placed before the files.
    bar.Entry(0).Parameters = R"(--mode "a b")";
    const QStringList files{writeFile("first file.txt", "1"), writeFile("say \"hi\"; rm x.txt", "2")};
    // Null tells the caller that the drop was handled by starting a program; a folder entry,
    // further down, returns its identifier instead.
    EXPECT_EQ(bar.ExecuteAppWithParams(0, files), nullptr);
    EXPECT_EQ(RecordedArguments(pathOf("record")), QStringList({"--mode", "a b"}) + files);

    // An application entry hands them on as its command's field code asks.
    writeFile("rec.desktop", "[Desktop Entry]\nType=Application\nName=Rec\nExec=\"" + program.toUtf8() + "\" -f %F\n");
    append(pathOf("rec.desktop"));
    bar.Entry(1).StartDir = path();
    EXPECT_EQ(bar.ExecuteAppWithParams(1, files), nullptr);
    EXPECT_EQ(RecordedArguments(pathOf("record")), QStringList{"-f"} + files);

    const QString folder = makeDir("target");
    append(folder);
    // Nothing is started for a folder: the returned identifier names the place the files were
    // dropped on, and the list belongs to the caller.
    const platform::UniqueIDList into = bar.ExecuteAppWithParams(2, files);
    ASSERT_NE(into, nullptr);
    EXPECT_EQ(foundation::PIDLToParsingName(into.get()), folder);
    // This holds only if the earlier reads took the record away, so a record found here would mean
    // that the drop on the folder started something.
    EXPECT_FALSE(QFile::exists(pathOf("record")));
}

// A file dropped on an entry whose command is a shell text reaches the
// shell as one quoted word: the name comes back whole and nothing hidden in
// it runs.
TEST_F(AppBarTest, ADroppedFileNameRunsNoCommand)
{
    // In an Exec line %% stands for one percent sign, so printf gets %s, and %f becomes the
    // dropped file. No newline is printed, so the output can be compared with the path exactly.
    // Renaming out.part to out keeps the wait below from seeing a partial text.
    writeFile("ls.desktop", "[Desktop Entry]\nType=Application\nName=Ls\n"
                            "Exec=sh -c \"printf %%s %f > out.part && mv out.part out\"\n");
    append(pathOf("ls.desktop"));
    // The command uses relative names, so the start folder decides where its output appears.
    bar.Entry(0).StartDir = path();
    for (const QString &name : HostileFileNames()) {
        const QString file = writeFile("files/" + name);
        EXPECT_EQ(bar.ExecuteAppWithParams(0, {file}), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(pathOf("out")); })) << name.toStdString();
        QFile out(pathOf("out"));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(out.readAll()), file);
        // Without this the next name's wait would end at once on the previous output.
        out.remove();
        // The marker is looked for in the start folder, where a command hidden in the name would
        // leave it.
        EXPECT_FALSE(QFileInfo::exists(pathOf(HostileMarker))) << name.toStdString();
    }
}

TEST_F(AppBarTest, BrokenCommandsAreToldNotStarted)
{
    writeFile("bad.desktop", "[Desktop Entry]\nType=Application\nName=Bad\nExec=\"unclosed %F\n");
    append(pathOf("bad.desktop"));
    append(recorder());
    // The quote is never closed, as in the Exec line above: one fault lies in the desktop entry,
    // the other in the entry's own parameters, and both must give an error that names the entry's
    // path.
    bar.Entry(1).Parameters = "\"open";
    for (int i : {0, 1}) {
        const TAppLaunch launch = bar.PlanLaunch(i, {});
        EXPECT_EQ(launch.Kind, TAppLaunch::lkError) << i;
        EXPECT_TRUE(launch.Error.contains(bar.Entry(i).Path)) << i;
    }
}

TEST_F(AppBarTest, AFailedSaveSaysWhy)
{
    append(makeDir("kept"));
    // A regular file stands where the ini file's folder should be, so the save cannot succeed,
    // whatever rights the test runs with.
    bar.IniPath = writeFile("plain", "not a folder") + "/QMFavorites.ini";
    QString error;
    EXPECT_FALSE(bar.SaveToIni(&error));
    EXPECT_FALSE(error.isEmpty());
    QFile file(pathOf("plain"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not a folder");
}

TEST_F(AppBarTest, ARefusedElevationIsToldWithTheProgramsName)
{
    append(recorder());
    // Status 126 from the helper is what the bar reports as a dismissed request for raised rights.
    const QString refusing = writeFile("refuse.sh", "#!/bin/sh\nexit 126\n");
    QFile::setPermissions(refusing, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString savedHelper = ElevationHelper;
    ElevationHelper = refusing;
    // Has to exist before the click, since it receives the dialog in place of a user and keeps its
    // text for the checks.
    foundation::TScriptedTaskDialogAnswers answers;
    bar.Entry(0).RunAs = true;
    bar.ExecuteApp(0);
    // The refusal is known only after the helper has ended, so the dialog comes some time after
    // ExecuteApp returns. The helper is restored after this wait, not before it.
    EXPECT_TRUE(WaitUntil([&] { return !answers.Questions().isEmpty(); }));
    ElevationHelper = savedHelper;
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Dialog.Content, QMElevationDismissed.arg(pathOf("recorder.sh")));
}

// The entries and what they start lie on a file system that answers each
// call slowly: the window's thread never calls it, and each click and each
// change of the entries still does its job once a worker looked.
TEST_F(AppBarTest, ClicksAndChangesOfASlowMountAreWorkedOutOnAWorker)
{
    const QString mountPoint = pathOf("mnt");
    makeDir("shown");
    // The files are written to the folder behind the mount, and the record lies outside it, so
    // neither the setup nor reading the results touches the slow file system.
    WriteArgumentRecorder(pathOf("shown/tool.sh"), pathOf("record"));
    writeFile("shown/notes.txt", "notes");
    writeFile("shown/tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + mountPoint.toUtf8()
                                        + "/shown/tool.sh -d %F\n");
    const TSlowMount mount(mountPoint, 1, 50, TSlowMount::TCaching::Uncached, pathOf("shown"));
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString slowFolder = QFileInfo(mount.FilePath(0)).absolutePath();
    // The order fixes the indexes used below: 0 program, 1 document, 2 desktop entry, 3 folder.
    for (const QString &path : {mount.ShownPath("tool.sh"), mount.ShownPath("notes.txt"),
                                mount.ShownPath("tool.desktop"), slowFolder})
        append(path);
    bar.Entry(0).Parameters = "-v";
    QString browsed;
    bar.OnFolderToBrowse = [&](PCItemIDList Folder, PCItemIDList) { browsed = foundation::PIDLToParsingName(Folder); };
    // Let the look after the last change end first.
    ASSERT_TRUE(WaitUntil([&] { return bar.Entry(0).IsExecutable; }));

    // Act must return without waiting for the mount; Done then waits for the visible result.
    const struct {
        const char *Name;
        std::function<void()> Act;
        std::function<bool()> Done;
    } cases[] = {
        {"a program", [&] { bar.ExecuteApp(0); },
         [&] { return RecordedArguments(pathOf("record")) == QStringList{"-v"}; }},
        {"a document", [&] { bar.ExecuteApp(1); },
         [&] { return DocumentRecord() == QStringList{mount.ShownPath("notes.txt")}; }},
        {"a desktop entry", [&] { bar.ExecuteApp(2); },
         [&] { return RecordedArguments(pathOf("record")) == QStringList{"-d"}; }},
        {"a folder", [&] { bar.ExecuteApp(3); }, [&] { return WaitUntil([&] { return browsed == slowFolder; }); }},
        // The second waits for the first to start: both run.
        {"two clicks in a row", [&] {
             bar.ExecuteApp(0);
             bar.ExecuteApp(1);
         },
         [&] {
             return RecordedArguments(pathOf("record")) == QStringList{"-v"}
                 && DocumentRecord() == QStringList{mount.ShownPath("notes.txt")};
         }},
        {"a change of the entries",
         [&] {
             std::vector<TRecAppBar> entries = bar.CloneEntries();
             // A wrong value is planted so that the wait below can tell that a worker looked again
             // and set it right.
             entries[0].IsExecutable = false;
             // The icons come from their sources again, and fill the cache.
             QDir(bar.IconCacheFolder).removeRecursively();
             bar.ReplaceEntries(std::move(entries));
         },
         [&] {
             return WaitUntil([&] {
                 return bar.Entry(0).IsExecutable && !bar.Entry(0).Icon.isNull() && !bar.Entry(3).Icon.isNull()
                     && QFileInfo::exists(bar.LargeIconFile(bar.Entry(3)));
             });
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The list of calls grows over the whole test, so each case compares only what was added
        // after this point, including calls made while Done waits. Joined into a text, a failure
        // shows the calls themselves.
        const qsizetype callsBefore = mount.CallsFrom().size();
        c.Act();
        EXPECT_TRUE(c.Done());
        EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "")
            << "calls from the window's thread";
    }
}

// A program gone from a slow mount, or a document there that no
// application opens, is told as before once a worker found out; the
// window's thread never looked.
TEST_F(AppBarTest, WhatCannotStartFromASlowMountIsTold)
{
    const QString mountPoint = pathOf("mnt");
    makeDir("shown");
    WriteArgumentRecorder(pathOf("shown/gone.sh"), pathOf("record"));
    writeFile("shown/broken.desktop", "[Desktop Entry]\nType=Application\nName=Broken\nExec=" + mountPoint.toUtf8()
                                          + "/shown/missing.sh\n");
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end and leave the file empty.
    writeFile("shown/data.qmunknown", QByteArray("\x00\x01\x02\x03", 4));
    const TSlowMount mount(mountPoint, 1, 50, TSlowMount::TCaching::Uncached, pathOf("shown"));
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    append(mount.ShownPath("gone.sh"));
    append(mount.ShownPath("broken.desktop"));
    append(mount.ShownPath("data.qmunknown"));
    // The program is removed behind the mount after its entry was made, so the bar holds an entry
    // for a file that has since gone.
    ASSERT_TRUE(QFile::remove(pathOf("shown/gone.sh")));
    foundation::TScriptedTaskDialogAnswers answers;

    const struct {
        int Index;
        QString Message;
    } cases[] = {
        {0, "File not found\n" + mount.ShownPath("gone.sh")},
        {1, "File not found\n" + mount.ShownPath("missing.sh")},
        {2, "Cannot open \"" + mount.ShownPath("data.qmunknown") + "\".\nNo application is registered for the type \""
                + QMimeDatabase().mimeTypeForName("application/octet-stream").comment()
                + "\" (application/octet-stream)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Message.toStdString());
        const qsizetype asked = answers.Questions().size();
        const qsizetype callsBefore = mount.CallsFrom().size();
        bar.ExecuteApp(c.Index);
        // Questions from earlier cases stay in the list, so a larger count marks the new one. The
        // assertion also keeps last() from being called on an empty list.
        ASSERT_TRUE(WaitUntil([&] { return answers.Questions().size() > asked; }));
        // Before the choice of an application, when one is offered.
        EXPECT_EQ(answers.Questions().last().Dialog.Content.section("\n\n", 0, 0), c.Message);
        EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "")
            << "calls from the window's thread";
    }
}
