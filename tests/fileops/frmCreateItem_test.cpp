/*
 * Checks how new folders, files, links and copies of templates are made, from the bare functions
 * up to the panels of the main window. ResolveNewItem turns a typed name into an item or an error,
 * CreateNewItem puts it on disk without replacing anything, and TformCreateItem joins the two
 * behind its OK button. The first group of tests works on a temporary folder with two templates.
 * The second opens the real main window, where a polling TDialogAnswer fills in the dialog that a
 * panel command brings up.
 */
#include "fileops/frmCreateItem.h"

#include "foundation/SynTaskDialogVNX.h"
#include "shell/MainWindowFixture.h"
#include "shell/uPanelRequests.h"

#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace fileops;

namespace {

// The marker keeps a file that cannot be opened apart from one that is empty.
QByteArray ContentOf(const QString &File)
{
    QFile file(File);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives each test an empty folder to create in and two templates, one with a suffix and one
// without, since the list labels and the created names treat the two differently.
class CreateItemTest : public TempDirTest {
protected:
    void SetUp() override
    {
        writeFile("templates/Text Document.txt", "template text\n");
        writeFile("templates/Makefile", "all:\n");
        makeDir("here");
    }
    QString templates() const { return pathOf("templates"); }
};

} // namespace

TEST_F(CreateItemTest, KindsProposeANameAndTheAfterCreationChoice)
{
    // The second argument tells whether an action after creation may be offered at all; the dialog
    // built with false further down never enables that choice.
    TformCreateItem dialog(pathOf("here"), true, nullptr, templates());
    // The templates as the New menus list them: by their type's name.
    const QString makefile = QMimeDatabase().mimeTypeForFile(templates() + "/Makefile").comment();
    const QString text = QMimeDatabase().mimeTypeForName("text/plain").comment();
    // Three built-in kinds come first, then the two templates at 3 and 4. Template tags count from
    // 0, so tag 1 below is list entry 4, the text document.
    ASSERT_EQ(dialog.cbItemType->count(), 5);
    EXPECT_EQ(dialog.cbItemType->itemText(3), makefile);
    EXPECT_EQ(dialog.cbItemType->itemText(4), text + " [.txt]");
    struct Case {
        int kind;
        QString name;
        bool nameEnabled;
        bool afterEnabled;
    };
    // A shortcut proposes no name and locks the field, because its name is taken from the target.
    // A folder takes a name but offers nothing to do after creation.
    const Case cases[] = {
        {ckFolder, "New Folder", true, false},
        {ckSimpleFile, "New Simple file", true, true},
        {ckShortcut, "", false, false},
        {1, "New " + text, true, true},
    };
    for (const Case &c : cases) {
        dialog.SetItemToCreateTag(c.kind);
        EXPECT_EQ(dialog.ItemToCreateTag(), c.kind);
        EXPECT_EQ(dialog.edItemName->text(), c.name) << c.kind;
        EXPECT_EQ(dialog.edItemName->isEnabled(), c.nameEnabled) << c.kind;
        EXPECT_EQ(dialog.lblEditName->isEnabled(), c.nameEnabled) << c.kind;
        EXPECT_EQ(dialog.rgActionAfterCreation->isEnabled(), c.afterEnabled) << c.kind;
    }
    TformCreateItem notShell(pathOf("here"), false, nullptr, templates());
    notShell.SetItemToCreateTag(ckSimpleFile);
    EXPECT_FALSE(notShell.rgActionAfterCreation->isEnabled());
    // -1 means that no action is to follow, unlike 0, which is the first choice.
    EXPECT_EQ(notShell.ActionAfterCreation(), -1);
    EXPECT_TRUE(notShell.AllowCreation());
    EXPECT_FALSE(TformCreateItem(pathOf("missing"), true).AllowCreation());
    // Comes back empty without opening a window; nothing here would answer one.
    EXPECT_FALSE(RunCreateItemDialog(nullptr, pathOf("missing"), true).has_value());
}

TEST_F(CreateItemTest, CreatesEachKindAndNeverReplacesAnything)
{
    const QString here = pathOf("here");
    const QString elsewhere = makeDir("elsewhere");
    struct Case {
        int kind;
        QString typed;
        QString source;
        QString expected; // empty: refused
    };
    // A full path overrides the panel's folder, but a relative name with a slash is refused, as
    // are an empty name, the two dot names, a name with a null character and a path that ends in a
    // slash and so names nothing.
    const Case cases[] = {
        {ckFolder, "New Folder", {}, here + "/New Folder"},
        {ckSimpleFile, "notes", {}, here + "/notes"},
        {0, "build.mk", templates() + "/Makefile", here + "/build.mk"},
        {ckShortcut, "link", templates() + "/Makefile", here + "/link"},
        {ckSimpleFile, elsewhere + "/full path.txt", {}, elsewhere + "/full path.txt"},
        {ckFolder, "", {}, {}},
        {ckFolder, ".", {}, {}},
        {ckFolder, "..", {}, {}},
        {ckSimpleFile, "a/b", {}, {}},
        {ckSimpleFile, QString("nul") + QChar(0) + "x", {}, {}},
        {ckSimpleFile, elsewhere + "/", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString error;
        // This step only works out folder and name. The source is no part of what is typed, so it
        // is filled in separately before the item is created.
        TNewItem item = ResolveNewItem(c.kind, here, c.typed, error);
        item.Source = c.source;
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(error.contains("cannot be the name")) << error.toStdString();
            // A refused name stops here: its item must not be handed to CreateNewItem.
            continue;
        }
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(CreateNewItem(item, error), c.expected) << error.toStdString();
        const QFileInfo created(c.expected);
        // exists() follows a link to its target, so a link is also accepted for being one.
        EXPECT_TRUE(created.exists() || created.isSymLink());
        // The same name again is refused, and what is there stays.
        QString again;
        // Creating is not repeatable: the second call must return an empty path and set an error,
        // for folders and links as much as for files.
        EXPECT_TRUE(CreateNewItem(item, again).isEmpty());
        EXPECT_TRUE(again.contains("already exists")) << again.toStdString();
    }
    EXPECT_EQ(ContentOf(here + "/build.mk"), "all:\n");
    EXPECT_EQ(QFileInfo(here + "/link").symLinkTarget(), templates() + "/Makefile");
    EXPECT_TRUE(QFileInfo(here + "/New Folder").isDir());

    writeFile("here/kept.txt", "precious");
    QString error;
    // Copying a template over an existing file is the case that could lose data, so the old
    // content is compared and not just the failure.
    TNewItem over{0, here, "kept.txt", templates() + "/Text Document.txt"};
    EXPECT_TRUE(CreateNewItem(over, error).isEmpty());
    EXPECT_EQ(ContentOf(here + "/kept.txt"), "precious");
    TNewItem badTemplate{0, here, "fresh.txt", templates() + "/none.txt"};
    EXPECT_TRUE(CreateNewItem(badTemplate, error).isEmpty());
    EXPECT_TRUE(error.contains("none.txt"));
    // A template that cannot be read must not leave an empty file behind under the new name.
    EXPECT_FALSE(QFileInfo::exists(here + "/fresh.txt"));
}

TEST_F(CreateItemTest, OkCopiesATemplateWithTheTypedNameAndAsksAgainForATakenName)
{
    writeFile("here/Report.txt", "older report");
    // Catches the message about the taken name, which would otherwise open and wait for a user. No
    // answer is queued, as only the question matters.
    foundation::TScriptedTaskDialogAnswers answers;
    TformCreateItem dialog(pathOf("here"), true, nullptr, templates());
    dialog.show();
    dialog.SetItemToCreateTag(1);
    // Typed without a suffix; the template's own is added, so the name that clashes is Report.txt.
    dialog.edItemName->setText("Report");
    dialog.btnOK->click();
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_TRUE(answers.Questions().first().Dialog.Content.contains(pathOf("here/Report.txt")));
    EXPECT_EQ(ContentOf(pathOf("here/Report.txt")), "older report");
    // Rejected is also the value a dialog starts with, so the visibility check is what shows that
    // it stayed open for another name.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.isVisible());

    dialog.edItemName->setText("Report 2");
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.CreatedItem(), pathOf("here/Report 2.txt"));
    EXPECT_EQ(ContentOf(pathOf("here/Report 2.txt")), "template text\n");
    EXPECT_EQ(dialog.ActionAfterCreation(), 0);
}

TEST_F(CreateItemTest, ALinkIsMadeToTheChosenTarget)
{
    const QString target = writeFile("elsewhere/target.txt", "t");
    TformCreateItem dialog(pathOf("here"), true, nullptr, templates());
    // Replaces the question for the target, so no file dialog opens. The name field stays empty
    // and the link is called target.txt after the file it points to.
    dialog.AskShortcutTarget = [&target] { return target; };
    dialog.SetItemToCreateTag(ckShortcut);
    dialog.btnOK->click();
    EXPECT_EQ(dialog.CreatedItem(), pathOf("here/target.txt"));
    EXPECT_EQ(QFileInfo(pathOf("here/target.txt")).symLinkTarget(), target);
}

namespace {

// Null means that no such dialog is visible, which the panel tests also use to tell that it has
// closed.
fileops::TformCreateItem *ShownCreateItemDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<fileops::TformCreateItem *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// What the user does in the dialog once it shows; the kind and name it
// proposed are kept.
struct TDialogAnswer {
    QString Name;
    // Index into the after-creation choices; it is ignored when the dialog has them disabled, as
    // for a folder.
    int Action = 0;
    bool Shown = false;
    int ProposedKind = 0;
    QString ProposedName;
    // Receiver of the timer shots: when the answer goes out of scope, a pending shot is dropped
    // instead of running on a dead object.
    QObject Context;

    void Arm()
    {
        // One shot that queues itself again every 10 ms until the dialog is visible. Call Arm
        // before the command that opens the dialog, which may not return until it is answered.
        QTimer::singleShot(10, &Context, [this] {
            fileops::TformCreateItem *dialog = ShownCreateItemDialog();
            if (!dialog) {
                Arm();
                return;
            }
            // The proposals are read before the name is overwritten, and everything is stored
            // before the click, which may close the dialog.
            Shown = true;
            ProposedKind = dialog->ItemToCreateTag();
            ProposedName = dialog->edItemName->text();
            dialog->edItemName->setText(Name);
            if (dialog->rgActionAfterCreation->isEnabled())
                dialog->rbActions.at(Action)->setChecked(true);
            dialog->btnOK->click();
        });
    }
};

// The main window with both panels on one folder and the create-item
// dialog registered, as the program starts it.
class CreateItemInPanelTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        fileops::RegisterCreateItemDialog();
        Here = makeDir("here");
        writeFile("here/existing.txt", "e");
        shell::TfrmMainGui &gui = open();
        gui.OpenPanelPaths({Here, Here});
        gui.show();
        gui.activateWindow();
        // The focus can settle on a panel only once the window is active, so the two waits must
        // stay in this order.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&gui));
        gui.Frame21->FocusList();
        ASSERT_TRUE(WaitUntil([&gui] { return gui.FocusedPanel() == gui.Frame21; }));
    }
    void TearDown() override
    {
        // Takes the dialog out again before the base class cleans up, so that a later test in this
        // program does not inherit it.
        panels::RegisterCreateItemDialog(nullptr);
        MainWindowTest::TearDown();
    }
    // Usable just for panels that are a TFrame2Slot, as the cast result is used at once.
    static panels::TFrmLVControler *ControlerOf(shell::TPanelSlot *Panel)
    {
        return qobject_cast<shell::TFrame2Slot *>(Panel)->Frame()->Controler();
    }
    static QStringList SelectedNames(shell::TPanelSlot *Panel)
    {
        QStringList names;
        panels::TFrmLVControler *controler = ControlerOf(Panel);
        for (int i = 0; i < controler->Count(); ++i)
            if (controler->GetItemSelected(i))
                names.append(controler->ItemFileName(i, false));
        return names;
    }
    // Reads the item at the focused index, which need not be a selected one; the tests therefore
    // check focus and selection apart.
    static QString FocusedName(shell::TPanelSlot *Panel)
    {
        panels::TFrmLVControler *controler = ControlerOf(Panel);
        return controler->ItemFileName(controler->GetFocusedItemIndex(), false);
    }

    QString Here;
};

} // namespace

// F7 and the panel's New menu open the dialog on the focused panel's
// folder with the kind preselected; the new item is then focused and the
// only one selected there, and the other panel on that folder lists it.
TEST_F(CreateItemInPanelTest, TheDialogCreatesInThePanelWhichFocusesTheNewItem)
{
    // Two ways into the same dialog: the window's command goes through its action, the other calls
    // the panel's menu handler directly with the kind.
    const struct {
        const char *Why;
        std::function<void()> Ask;
        int Kind;
        QString ProposedName;
        QString Typed;
        bool Folder;
    } cases[] = {
        {"F7", [this] { window->Action(QStringLiteral("ActMakeDir"))->trigger(); }, ckFolder, "New Folder",
         "made with F7", true},
        {"New menu",
         [this] { qobject_cast<shell::TFrame2Slot *>(window->Frame21)->Frame()->Raccourcis1Click(ckSimpleFile); },
         ckSimpleFile, "New Simple file", "notes.txt", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Why);
        // A fresh answer for each round, so that Shown starts false and no timer is left from the
        // round before.
        TDialogAnswer answer;
        answer.Name = c.Typed;
        answer.Arm();
        c.Ask();
        // Both parts are needed: no dialog is visible before it opens either, so its absence alone
        // would end the wait too early.
        ASSERT_TRUE(WaitUntil([&answer] { return answer.Shown && !ShownCreateItemDialog(); }));
        EXPECT_EQ(answer.ProposedKind, c.Kind);
        EXPECT_EQ(answer.ProposedName, c.ProposedName);
        const QFileInfo created(Here + "/" + c.Typed);
        EXPECT_TRUE(created.exists());
        EXPECT_EQ(created.isDir(), c.Folder);
        // The folder is read again on a worker: the new item is focused once it is in.
        EXPECT_TRUE(WaitUntil([this, &c] { return FocusedName(window->Frame21) == c.Typed; }));
        EXPECT_EQ(SelectedNames(window->Frame21), QStringList{c.Typed});
        EXPECT_TRUE(qobject_cast<shell::TFrame2Slot *>(window->Frame21)->Frame()->stbLbl2->text().startsWith(
            "1 item selected"));
        // The other panel shows the same folder and has to notice the new item by itself, hence a
        // wait and not a direct check.
        EXPECT_TRUE(WaitUntil([this, &c] { return itemNames(window->Frame22).contains(c.Typed); }));
        EXPECT_EQ(window->FocusedPanel(), window->Frame21);
    }
}

// A location that takes no new item offers no create command; asked all
// the same (from a request of the panel), it says so and shows no dialog.
TEST_F(CreateItemInPanelTest, ALocationWithoutItemsSaysSo)
{
    window->Frame21->ChangePathToSpecialFolder(shell::sfComputer);
    // The command's state follows the change of location with a delay, so it is waited for.
    EXPECT_TRUE(WaitUntil([this] { return !window->Action(QStringLiteral("ActMakeDir"))->isEnabled(); }));
    foundation::TScriptedTaskDialogAnswers answers;
    TDialogAnswer answer;
    // Armed although no dialog should come: if one did, it would be answered and Shown would
    // report it, instead of the test hanging.
    answer.Arm();
    // Called directly, since the disabled command could not be triggered.
    shell::CreateItemInPanel(window.get(), window->Frame21, window->Frame22, foundation::snFolder);
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_TRUE(answers.Questions().first().Dialog.Content.contains("No Item can be added to this path"));
    EXPECT_FALSE(answer.Shown);
}
