/*
 * Exercises the panel's shell context menu on real files in a temporary directory and compares
 * command codes, visible entries and effects on disk. A static initializer writes desktop entries
 * and points the XDG variables at them before main runs, so "Open with" has known applications to
 * offer. The fixture's ShowFor turns paths into item lists, fills in the menu's settings, arms a
 * driver that picks an entry, and hands back what Popup answers. Later tests call verbs without a
 * menu and go through the menu manager, whose state is cleared after its event. The trash, the
 * marker file and the applications live under one data home shared by the tests, so a test removes
 * leftovers it could mistake for its own result.
 */
#include "MenuDriver.h"
#include "support/EventWait.h"
#include "support/PanelGlobals.h"
#include "support/PrivateTrash.h"
#include "support/TempDir.h"

#include "foundation/SynTaskDialogVNX.h"
#include "panels/ContextMenu.h"
#include "panels/frmProperties.h"
#include "panels/uShellCtxtMenuManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>

// Lets GoogleTest show a QString as quoted text when a check fails. It is found by
// argument-dependent lookup, so it stands in the global namespace beside QString; inside the
// anonymous namespace below, GoogleTest would fall back to its generic printing.
void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

using namespace panels;

namespace {

QString DataHome()
{
    return TestDataHome().path();
}

// Written by the script that the test applications start. The path is the same for all of them, so
// a test has to remove the file before it waits for a new one.
QString MarkerFile()
{
    return DataHome() + QStringLiteral("/marker.out");
}

void WriteText(const QString &Path, const QByteArray &Text, QFile::Permissions Extra = {})
{
    // The parent folders are created first because QFile::open does not create them.
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(Text);
    file.close();
    // Extra is added to the permissions the new file already has, so the script gains its execute
    // bits and keeps its read and write bits.
    file.setPermissions(file.permissions() | Extra);
}

// Two applications for plain text that GIO finds before anything asks it:
// one declares the type itself (and is in the desktop database's index),
// the other is associated with it only by the user's mimeapps.list. Both run a script that writes how many arguments it
// got, and each of them, to the marker file.
const bool ApplicationsSetUp = [] {
    // Runs during static initialization because GLib reads the XDG directories once and keeps
    // them; variables changed after the first query would have no effect.
    const QString home = DataHome();
    // The usual system directories stay in the list so that the installed MIME database can still
    // tell text/plain from image/png.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home + QStringLiteral("/system:/usr/local/share:/usr/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    const QString script = home + QStringLiteral("/marker.sh");
    // printf repeats its format for each argument, so a start with the single file "/t/a b" writes
    // the lines "1" and "/t/a b". A path split at its space would give "2" and two more lines.
    WriteText(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + QFile::encodeName(MarkerFile()) + "'\n",
              QFile::ExeOwner | QFile::ExeUser);
    // %f stands for a single file and is replaced after the command line is split, so a path with
    // spaces stays one argument.
    const QByteArray exec = "Exec=" + QFile::encodeName(script) + " %f\n";
    WriteText(home + QStringLiteral("/applications/qmtest-marker.desktop"),
              "[Desktop Entry]\nType=Application\nName=QM Marker\n" + exec + "MimeType=text/plain;\n");
    // A third for plain text and pictures alike.
    WriteText(home + QStringLiteral("/applications/qmtest-both.desktop"),
              "[Desktop Entry]\nType=Application\nName=QM Both\n" + exec + "MimeType=text/plain;image/png;\n");
    // The index that the desktop database tool keeps beside the files.
    WriteText(home + QStringLiteral("/applications/mimeinfo.cache"),
              "[MIME Cache]\ntext/plain=qmtest-marker.desktop;qmtest-both.desktop;\nimage/png=qmtest-both.desktop;\n");
    // This entry has no MimeType line; only the association written next ties it to plain text.
    WriteText(home + QStringLiteral("/applications/qmtest-listed.desktop"),
              "[Desktop Entry]\nType=Application\nName=QM Listed\n" + exec);
    WriteText(home + QStringLiteral("/config/mimeapps.list"),
              "[Added Associations]\ntext/plain=qmtest-listed.desktop;\n");
    // The value serves only to let the lambda initialize a constant, which is what makes it run
    // before main.
    return true;
}();

class ShellGlobalsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitPanelGlobals(); }
    void TearDown() override { FinalizePanelGlobals(); }
};

// Registered during static initialization, since an environment must be known before RUN_ALL_TESTS
// starts. GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] const auto *const Environment = ::testing::AddGlobalTestEnvironment(new ShellGlobalsEnvironment);

class ContextMenuTest : public TempDirTest {
protected:
    // Shows the menu of the paths and lets the driver choose; answers the
    // command code.
    // Whether the menu's owner has a search to start from "Search here".
    bool SearchAvailable = true;
    int ShowFor(const QStringList &Paths, TMenuDriver &Driver, bool NoRename = false,
                const QStringList &Captions = {})
    {
        TShellContextMenu menu(nullptr);
        // Owns the item lists, while the array below holds only their raw pointers, so both have
        // to live until Popup has returned.
        std::vector<platform::UniqueIDList> items;
        foundation::TIDListArray list;
        for (const QString &path : Paths) {
            items.emplace_back(foundation::PathToPIDL(path));
            list.append(items.back().get());
        }
        EXPECT_TRUE(menu.Init(list));
        // QStringList::value answers an empty string past the end, so a test may give fewer than
        // three captions.
        menu.ItemStringToAdd0 = Captions.value(0);
        menu.ItemStringToAdd1 = Captions.value(1);
        menu.ItemStringToAdd2 = Captions.value(2);
        menu.ClipboardActions = Clipboard;
        menu.SearchAvailable = SearchAvailable;
        // The driver must be armed before Popup, which does not return until the menu has been
        // answered.
        Driver.Arm();
        return menu.Popup(10, 10, NoRename);
    }

    // Passed to the menu as it stands. An action left empty is expected to leave its entry out:
    // the first test sets Copy alone and finds neither Cut nor Paste.
    TClipboardActions Clipboard;
};

TEST_F(ContextMenuTest, AFileASelectionAFolderAndALinkListTheirCommands)
{
    const QString file = writeFile(QStringLiteral("notes.txt"), "text");
    const QString other = writeFile(QStringLiteral("more.txt"), "more");
    const QString picture = writeFile(QStringLiteral("picture.png"), "png");
    const QString folder = makeDir(QStringLiteral("folder"));
    QFile::link(file, pathOf(QStringLiteral("link.txt")));
    int copied = 0;
    Clipboard.Copy = [&copied] { ++copied; };
    struct TCase {
        const char *What;
        QStringList Paths;
        QStringList Present;
        QStringList Absent;
    };
    // Entries of a submenu are written as "Open with/name". For a text file together with a
    // picture only QM Both remains, because the other two applications are associated with plain
    // text alone.
    const QList<TCase> cases{
        {"one file",
         {file},
         {"Open", "Open with/QM Marker", "Open with/QM Listed", "Open with/Choose\u2026", "Copy", "Create link",
          "Move to trash", "Rename", "Properties"},
         {"Cut", "Paste", "Search here", "Open containing folder"}},
        {"several files", {file, other}, {"Open", "Open with/QM Marker", "Copy", "Move to trash"}, {"Rename"}},
        {"files of two types", {file, picture}, {"Open with/QM Both", "Open with/Choose\u2026"},
         {"Open with/QM Marker", "Open with/QM Listed"}},
        {"a folder", {folder}, {"Open", "Rename", "Search here"}, {"Open with/QM Marker"}},
        {"a link", {pathOf(QStringLiteral("link.txt"))}, {"Open containing folder", "Rename"}, {}},
    };
    for (const TCase &c : cases) {
        // Without an entry to choose, the driver only records what it sees, and the menu answers
        // cmdNothing.
        TMenuDriver driver;
        EXPECT_EQ(ShowFor(c.Paths, driver), cmdNothing) << c.What;
        for (const QString &entry : c.Present)
            EXPECT_TRUE(driver.Seen.contains(entry)) << c.What << ": " << entry.toStdString();
        for (const QString &entry : c.Absent)
            EXPECT_FALSE(driver.Seen.contains(entry)) << c.What << ": " << entry.toStdString();
    }

    TMenuDriver choose{QStringLiteral("Copy")};
    const int code = ShowFor({file}, choose);
    EXPECT_GT(code, 0);
    EXPECT_LT(code, cmdLastItemCommand);
    // The counter has run since before the loop, so exactly one also shows that merely displaying
    // the menus copied nothing.
    EXPECT_EQ(copied, 1);
}

TEST_F(ContextMenuTest, OwnEntriesComeFirstWithASeparatorOnlyWhenThereAreAny)
{
    const QString file = writeFile(QStringLiteral("a.txt"), "a");
    struct TCase {
        QStringList Captions;
        QStringList Top;
        int Code;
    };
    // Empty captions are skipped, but the code follows the slot and not the position: "Third" is
    // shown first and still answers cmdOwnItem2.
    const QList<TCase> cases{
        {{}, {"Open"}, cmdNothing},
        {{{}, {}, "Third"}, {"Third", "-", "Open"}, cmdOwnItem2},
        {{"First", "Second", {}}, {"First", "Second", "-", "Open"}, cmdOwnItem0},
    };
    for (const TCase &c : cases) {
        TMenuDriver driver{c.Captions.isEmpty() ? QString() : c.Top.first()};
        EXPECT_EQ(ShowFor({file}, driver, false, c.Captions), c.Code) << c.Top.join(u',').toStdString();
        // Only the head of the list is compared; what follows "Open" depends on the file and the
        // applications.
        EXPECT_EQ(driver.Seen.mid(0, c.Top.size()), c.Top);
    }
}

TEST_F(ContextMenuTest, VerbsTheCallerCarriesOutAreOnlyAnswered)
{
    const QString file = writeFile(QStringLiteral("stay.txt"), "stay");
    const QString folder = makeDir(QStringLiteral("folder"));
    const QString link = pathOf(QStringLiteral("link"));
    QFile::link(folder, link);
    // For these entries the menu hands back a code and leaves the work to its caller, so the paths
    // must still exist afterwards.
    const QList<std::tuple<QString, QString, int>> cases{
        {file, "Rename", cmdRenameVerb},
        {file, "Move to trash", cmdDeleteVerb},
        {folder, "Search here", cmdFindVerb},
        {link, "Open containing folder", cmdOpenContainingVerb},
    };
    for (const auto &[path, entry, code] : cases) {
        TMenuDriver driver{entry};
        EXPECT_EQ(ShowFor({path}, driver), code) << entry.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path)) << entry.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(DataHome() + QStringLiteral("/Trash/files/stay.txt")));


    // The location's menu offers no rename.
    TMenuDriver driver;
    ShowFor({folder}, driver, true);
    EXPECT_FALSE(driver.Seen.contains(QStringLiteral("Rename")));
}

TEST_F(ContextMenuTest, OpenWithStartsTheApplicationWithTheFileAsOneArgument)
{
    // The wait below looks only for a file that is not empty, so an old marker would end it too
    // early.
    QFile::remove(MarkerFile());
    const QString file = writeFile(QStringLiteral("my notes.txt"), "text");
    TMenuDriver driver{QStringLiteral("Open with/QM Listed")};
    const int code = ShowFor({file}, driver);
    EXPECT_GT(code, 0);
    EXPECT_LT(code, cmdLastItemCommand);
    // The script runs in a process of its own. The shell creates the marker empty before printf
    // fills it, hence the check of the size and not of mere existence.
    ASSERT_TRUE(WaitUntil([] { return QFileInfo(MarkerFile()).size() > 0; }));
    QFile marker(MarkerFile());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), "1\n" + QFile::encodeName(file) + "\n");
}

TEST_F(ContextMenuTest, VerbsRunWithoutAMenu)
{
    EXPECT_FALSE(InvokeShellVerbOnItems(nullptr, QStringLiteral("delete"), {}));

    // Inside the data home, so the file is on the trash's file system.
    const QString file = DataHome() + QStringLiteral("/doomed.txt");
    WriteText(file, "bye");
    const platform::UniqueIDList item(foundation::PathToPIDL(file));
    EXPECT_TRUE(InvokeShellVerbOnItem(nullptr, QStringLiteral("delete"), item.get()));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(DataHome() + QStringLiteral("/Trash/files/doomed.txt")));
    EXPECT_TRUE(QFileInfo::exists(DataHome() + QStringLiteral("/Trash/info/doomed.txt.trashinfo")));

    // In the trash, "delete" is for good, asked first, and takes the
    // entry's record along; Cancel keeps both.
    const platform::UniqueIDList entry(foundation::PathToPIDL(DataHome() + QStringLiteral("/Trash/files/doomed.txt")));
    // Cancel has to come first: it leaves the entry in place, so the second round still has
    // something to delete.
    for (const int answer : {foundation::mrCancel, foundation::mrOk}) {
        // A fresh script for each round, so the single question counted below belongs to this
        // round.
        foundation::TScriptedTaskDialogAnswers answers;
        foundation::TTaskDialogAnswer scripted;
        scripted.Answer = answer;
        answers.Push(scripted);
        EXPECT_EQ(InvokeShellVerbOnItem(nullptr, QStringLiteral("delete"), entry.get()), answer == foundation::mrOk);
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_TRUE(answers.Questions().first().Dialog.Content.contains(QStringLiteral("1 item(s)")));
        const bool kept = answer != foundation::mrOk;
        EXPECT_EQ(QFileInfo::exists(DataHome() + QStringLiteral("/Trash/files/doomed.txt")), kept);
        EXPECT_EQ(QFileInfo::exists(DataHome() + QStringLiteral("/Trash/info/doomed.txt.trashinfo")), kept);
        // A numbered copy would mean that the entry had been moved into the trash again instead of
        // being deleted.
        EXPECT_FALSE(QFileInfo::exists(DataHome() + QStringLiteral("/Trash/files/doomed.txt.2")));
    }

    const QString target = writeFile(QStringLiteral("report.pdf"), "pdf");
    const platform::UniqueIDList report(foundation::PathToPIDL(target));
    EXPECT_TRUE(InvokeShellVerbOnItem(nullptr, QStringLiteral("link"), report.get()));
    EXPECT_EQ(QFileInfo(pathOf(QStringLiteral("Link to report.pdf"))).symLinkTarget(), target);
    EXPECT_TRUE(InvokeShellVerbOnItem(nullptr, QStringLiteral("link"), report.get()));
    // The first link's name is taken by now, so a number is added before the extension.
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("Link to report (2).pdf"))).isSymLink());

    int pasted = 0;
    const platform::UniqueIDList folder(foundation::PathToPIDL(path()));
    EXPECT_FALSE(InvokeShellVerbOnItem(nullptr, QStringLiteral("paste"), folder.get()));
    // The braces fill the three clipboard actions and leave the first two empty. The same verb
    // failed just above, where no paste action was given.
    EXPECT_TRUE(InvokeShellVerbOnItem(nullptr, QStringLiteral("Paste"), folder.get(), {{}, {}, [&pasted] { ++pasted; }}));
    EXPECT_EQ(pasted, 1);
    EXPECT_FALSE(InvokeShellVerbOnItem(nullptr, QStringLiteral("no-such-verb"), folder.get()));
}

TEST_F(ContextMenuTest, TheManagerRaisesItsEventWithTheResultThenClears)
{
    const QString file = writeFile(QStringLiteral("a.txt"), "a");
    TShellCtxtMenuManager &manager = GetShellCtxtMenuManager(nullptr);
    manager.Clear();
    int seen = 0;
    QString caption;
    manager.OnShellCtxtMenuReturned = [&](QObject *Sender) {
        // Result and caption are read inside the handler because the manager clears itself once
        // the event is over, as the last checks show.
        seen = static_cast<TShellCtxtMenuManager *>(Sender)->LastResult();
        caption = manager.StringToAdd2;
    };
    manager.AddFullPath(file);
    // A path that does not exist is not added, which leaves one item.
    manager.AddFullPath(pathOf(QStringLiteral("missing")));
    ASSERT_EQ(manager.PidlArray().size(), 1);
    manager.StringToAdd2 = QStringLiteral("Create item");
    TMenuDriver driver{QStringLiteral("Create item")};
    driver.Arm();
    manager.ShowMenu(5, 5);
    EXPECT_EQ(seen, cmdOwnItem2);
    EXPECT_EQ(caption, QStringLiteral("Create item"));
    EXPECT_TRUE(manager.PidlArray().isEmpty());
    EXPECT_TRUE(manager.StringToAdd2.isEmpty());
    // The handler captures locals by reference and the manager outlives this test, so it is taken
    // off before they go.
    manager.OnShellCtxtMenuReturned = {};
}

} // namespace
