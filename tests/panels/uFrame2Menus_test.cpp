/*
 * Drives the menus of a file panel as a user would and checks what they offer and what their
 * commands do. A global environment first points the home, settings and cache folders at a
 * temporary place. The fixture then builds a window with a panel on a small known folder tree for
 * each test. Tests arm a menu driver, send a right click or call a popup method, and read back the
 * entries the driver saw, the notices the panel sent or the files on disk. The driver has to be
 * armed before the click, since its results are read as soon as the click returns.
 */
#include "MenuDriver.h"
#include "support/EventWait.h"
#include "support/PanelGlobals.h"
#include "support/TempDir.h"

#include "foundation/libShellNew.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "panels/QMCrumbBar.h"
#include "panels/QMHintWindow.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/frmProperties.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// GoogleTest finds this through argument lookup, so it has to stand in the global namespace beside
// QString. Failed comparisons then show quoted text.
void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

using namespace panels;

namespace {

// Settings and caches in a folder of the test's own; a home whose
// templates folder holds one text template.
class MenusEnvironment : public ::testing::Environment {
public:
    // The folders and environment variables come before LoadSettings and InitPanelGlobals, so
    // whatever these read from the environment already leads to the temporary folder and not to
    // the user's own settings.
    void SetUp() override
    {
        Folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Folder->isValid());
        const QDir root(Folder->path());
        root.mkpath(QStringLiteral("config"));
        root.mkpath(QStringLiteral("cache"));
        root.mkpath(QStringLiteral("home/Templates"));
        qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
        // TheNewMenuCreatesTheChosenItemUnderTheTypedName looks for this template by its .txt
        // ending and compares the created file with this exact text.
        QFile templateFile(root.filePath(QStringLiteral("home/Templates/Note.txt")));
        ASSERT_TRUE(templateFile.open(QIODevice::WriteOnly));
        templateFile.write("from the template\n");
        templateFile.close();
        foundation::IniFilePath = root.filePath(QStringLiteral("config/Quillenmark.ini"));
        foundation::LoadSettings(foundation::IniFilePath);
        InitPanelGlobals();
        ShellFolderListMaker = [] { return std::make_unique<TIShellFolderList>(); };
    }

    // Undoes SetUp from the end backwards. The folder goes last, so its files are still there
    // while the panel globals are finalized.
    void TearDown() override
    {
        ShellFolderListMaker = {};
        FinalizePanelGlobals();
        Folder.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> Folder;
};

// GoogleTest takes ownership of the environment and deletes it. The variable exists only so that
// the registration runs during static initialization, before the tests start.
[[maybe_unused]] const auto *const Environment = ::testing::AddGlobalTestEnvironment(new MenusEnvironment);

// Takes the delete messages a panel posts to itself, so the test sees them
// without starting the file operations.
class TPostedMessages : public QObject {
public:
    QList<int> Messages;

protected:
    // Returning true ends the delivery, so the panel never receives the two delete messages and
    // the files stay. Other events pass on untouched.
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        const int type = int(Event->type());
        if (type != WM_RECYCLEFROMCTXMENU && type != WM_KILLFROMCTXMENU)
            return QObject::eventFilter(Watched, Event);
        Messages.append(type);
        return true;
    }
};

class FrameMenusTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The sizes are counted on later: alpha holds 10 + 20 = 30 bytes, and with the two text
        // files the whole folder comes to 30 + 1000 + 2000 = 3030.
        writeFile(QStringLiteral("alpha/inner/x.bin"), QByteArray(10, 'x'));
        writeFile(QStringLiteral("alpha/y.bin"), QByteArray(20, 'y'));
        writeFile(QStringLiteral("one.txt"), QByteArray(1000, 'a'));
        writeFile(QStringLiteral("two.txt"), QByteArray(2000, 'b'));
        Window = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(Window.get());
        Frame = new TFrame2(Window.get());
        layout->addWidget(Frame);
        // Set before the list is filled, so notices from the setup itself may already be in Notes.
        // A test that compares the whole list clears it first.
        Frame->SetOnPropertyChanged([this](QObject *, TPropertyChanged Kind, bool) { Notes.append(Kind); });
        Frame->MainGui.MainForm = Window.get();
        Frame->LVInit();
        Window->resize(900, 500);
        Window->show();
        // Clicks are aimed at the display rectangles of items, so the window has to be on screen
        // and laid out before a test begins.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Frame->ChangePath(path());
    }

    void TearDown() override
    {
        // The panel is a child of the window and is deleted with it. Frame must not be used after
        // this.
        Window.reset();
        QCoreApplication::processEvents();
    }

    // Gives the row of the item with exactly this name, or -1 when there is none. CentreOf and
    // other callers cast the row to quint32, where -1 turns into 4294967295, so ask only for names
    // that are in the folder.
    int IndexOf(const QString &Name) const
    {
        TFrmLVControler *controler = Frame->Controler();
        for (int i = 0; i < controler->Count(); ++i)
            if (controler->ItemFileName(i, false) == Name)
                return i;
        return -1;
    }

    QWidget *Viewport() const
    {
        return Frame->frmLVSyncsManager1->CurrentListView()->viewport();
    }

    QPoint CentreOf(int Index) const
    {
        return Frame->frmLVSyncsManager1->GetDisplayRect(quint32(Index)).center();
    }

    // A right click on the item as the desktop delivers it: the press, then
    // the menu request with the keys held.
    void RightClick(int Index, Qt::KeyboardModifiers Keys = Qt::NoModifier)
    {
        const QPoint at = CentreOf(Index);
        QTest::mousePress(Viewport(), Qt::RightButton, Keys, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, Viewport()->mapToGlobal(at), Keys);
        QCoreApplication::sendEvent(Viewport(), &request);
        QTest::mouseRelease(Viewport(), Qt::RightButton, Keys, at);
    }

    // Opens the item's menu without choosing an entry and returns the captions the driver read. If
    // no menu came up, the check on Shown fails but the test goes on with what was seen.
    QStringList MenuOf(int Index)
    {
        TMenuDriver driver;
        driver.Arm();
        RightClick(Index);
        EXPECT_TRUE(driver.Shown);
        return driver.Seen;
    }

    void Focus(const QString &Name)
    {
        // A failed ASSERT leaves only this helper. The calling test records the failure and
        // carries on.
        ASSERT_TRUE(Frame->Controler()->SetFocusedItem(IndexOf(Name)));
    }

    std::unique_ptr<QWidget> Window;
    TFrame2 *Frame = nullptr;
    QList<TPropertyChanged> Notes;
};

TEST_F(FrameMenusTest, TheMenuOfAFileAFolderAndASelection)
{
    // Select is what gets selected before the click, and empty means nothing. Clicked is the item
    // under the mouse. Entries for a single item, such as Rename, must vanish once two files are
    // selected.
    struct TCase {
        const char *What;
        QStringList Select;
        QString Clicked;
        QStringList Present;
        QStringList Absent;
    };
    const QList<TCase> cases{
        {"one file",
         {},
         QStringLiteral("one.txt"),
         {QMViewWithQM, QMGetHashAndVT, "Open", "Cut", "Copy", "Move to trash", "Rename", "Properties"},
         {QMListAddToQMFav, "Paste", "Search here"}},
        {"a folder", {}, QStringLiteral("alpha"), {QMViewWithQM, QMListAddToQMFav, "Search here"}, {QMGetHashAndVT}},
        {"two selected files",
         {QStringLiteral("one.txt"), QStringLiteral("two.txt")},
         QStringLiteral("two.txt"),
         {QMGetHashAndVT, "Copy", "Move to trash"},
         {QMViewWithQM, "Rename"}},
    };
    for (const TCase &c : cases) {
        // The panel is shared by the cases, so the selection left by the case before is dropped
        // first.
        TFrmLVControler *controler = Frame->Controler();
        controler->DeselectAll();
        for (const QString &name : c.Select)
            controler->SetItemSelected(IndexOf(name), true);
        const QStringList menu = MenuOf(IndexOf(c.Clicked));
        // The right click must also move the focus to the clicked item, as the menu commands work
        // on it.
        EXPECT_EQ(Frame->FocusedItem()->DisplayName, c.Clicked) << c.What;
        for (const QString &entry : c.Present)
            EXPECT_TRUE(menu.contains(entry)) << c.What << ": " << entry.toStdString();
        for (const QString &entry : c.Absent)
            EXPECT_FALSE(menu.contains(entry)) << c.What << ": " << entry.toStdString();
    }
}

TEST_F(FrameMenusTest, CtrlRightClickTogglesTheItemWithoutAMenu)
{
    Focus(QStringLiteral("one.txt"));
    const int index = IndexOf(QStringLiteral("one.txt"));
    // The first Ctrl click selects the item and the second, on the same item, takes it out again.
    for (const bool selected : {true, false}) {
        TMenuDriver driver;
        driver.Arm();
        RightClick(index, Qt::ControlModifier);
        EXPECT_EQ(Frame->Controler()->GetItemSelected(index), selected);
        // A menu could still open a little later, so the driver first uses up all its polls. Only
        // then does Shown being false prove that none came.
        EXPECT_TRUE(WaitUntil([&driver] { return driver.Polls >= TMenuDriver::MaxPolls; }));
        EXPECT_FALSE(driver.Shown);
    }
}

TEST_F(FrameMenusTest, ChosenCommandsReachThePanel)
{
    // Rename: the name is edited in place once the menu has gone.
    TMenuDriver rename(QStringLiteral("Rename"));
    rename.Arm();
    RightClick(IndexOf(QStringLiteral("one.txt")));
    ASSERT_TRUE(WaitUntil([this] { return Frame->frmLVSyncsManager1->IsEditing(); }));
    // Ends the edit with no new name typed, so one.txt can still be found by name at the end of
    // this test.
    QTest::keyClick(Frame->frmLVSyncsManager1->edLabelEdit, Qt::Key_Escape);

    // Trash: announced, then posted to the panel, for good with Shift.
    TPostedMessages posted;
    // The filter sits on the panel because the panel posts the messages to itself. As it swallows
    // them, two.txt survives the first round and can be clicked again in the second.
    Frame->installEventFilter(&posted);
    for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        Notes.clear();
        TMenuDriver trash(QStringLiteral("Move to trash"));
        trash.Keys = keys;
        trash.Arm();
        RightClick(IndexOf(QStringLiteral("two.txt")));
        // The notice has to be there as soon as the click returns, while the delete message still
        // waits in the event queue until processEvents hands it to the filter.
        EXPECT_EQ(Notes, QList<TPropertyChanged>{pcBeforeDelete});
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(posted.Messages, (QList<int>{WM_RECYCLEFROMCTXMENU, WM_KILLFROMCTXMENU}));
    Frame->removeEventFilter(&posted);

    // The own first entry of a file asks the main window to view it.
    Notes.clear();
    TMenuDriver view(QMViewWithQM);
    view.Arm();
    RightClick(IndexOf(QStringLiteral("one.txt")));
    EXPECT_EQ(Notes, QList<TPropertyChanged>{pcQueryQuickView});
}

TEST_F(FrameMenusTest, AfterTheLocationsMenuAnItemMenuActsOnTheItem)
{
    QList<QString> favorites;
    Frame->OnQueryAddToFavorites = [&favorites](QObject *, PCItemIDList PIDL, const QString &) {
        favorites.append(foundation::PIDLToParsingName(PIDL));
    };
    // The location's menu, asked for from the crumb bar with the keyboard.
    TMenuDriver location(QMListAddToQMFav);
    location.Arm();
    bool handled = false;
    // Runs the location's menu to its end, so the folder itself is the first favorite added.
    Frame->QMCrumbContextPopup(Frame->QMCrumbBar1, QPoint(-1, -1), handled);
    EXPECT_TRUE(location.Seen.contains(QMListCreateItem));
    EXPECT_FALSE(location.Seen.contains(QStringLiteral("Rename")));

    TMenuDriver item(QMListAddToQMFav);
    item.Arm();
    RightClick(IndexOf(QStringLiteral("alpha")));
    // Both menus offer the same command, so only the order and the paths tell them apart. Had the
    // item menu kept the target of the location's menu, the second entry would be the folder again
    // and not alpha.
    EXPECT_EQ(favorites, (QList<QString>{path(), pathOf(QStringLiteral("alpha"))}));
}

TEST_F(FrameMenusTest, TheNewMenuCreatesTheChosenItemUnderTheTypedName)
{
    // This flag is global to the program, so it is reset here and the test doesn't depend on what
    // ran before it.
    foundation::ShellNewLoaded = false;
    Frame->PopupFolderPopup();
    QAction *note = nullptr;
    QStringList captions;
    for (QAction *action : Frame->PopupFolderNew->actions()) {
        captions.append(action->text());
        // The entry is known by the extension at the end of its caption, because the words before
        // it are not fixed by this test. All captions are gathered for the message if none fits.
        if (action->text().endsWith(QLatin1String("[.txt]")))
            note = action;
    }
    ASSERT_NE(note, nullptr) << captions.join(u',').toStdString();
    EXPECT_EQ(captions.mid(0, 3), (QStringList{foundation::QMCommSimpleFile, foundation::QMCommFolder,
                                               foundation::QMCommShortcut}));
    note->trigger();
    ASSERT_TRUE(WaitUntil([this] { return Frame->frmLVSyncsManager1->IsEditing(); }));
    Frame->frmLVSyncsManager1->edLabelEdit->setText(QStringLiteral("typed.txt"));
    QTest::keyClick(Frame->frmLVSyncsManager1->edLabelEdit, Qt::Key_Return);
    QFile created(pathOf(QStringLiteral("typed.txt")));
    // Read right after the Return key without waiting, so the file must exist under the typed
    // name, with the template's content, by the time the key press has been handled.
    ASSERT_TRUE(created.open(QIODevice::ReadOnly));
    EXPECT_EQ(created.readAll(), "from the template\n");
    // entryList sorts by name, which puts two.txt before typed.txt. The exact list also shows that
    // no second file was left under a default name.
    EXPECT_EQ(QDir(path()).entryList(QDir::Files), (QStringList{"one.txt", "two.txt", "typed.txt"}));

    // The location menu's "Create item" makes a folder the same way.
    TMenuDriver location(QMListCreateItem);
    location.Arm();
    Frame->ContextPopup(true, true);
    ASSERT_TRUE(WaitUntil([this] { return Frame->frmLVSyncsManager1->IsEditing(); }));
    // The folder is already on disk under its default name while the name is still being edited.
    EXPECT_TRUE(QFileInfo(pathOf(foundation::QMNewItemDefaultFolder)).isDir());
}

TEST_F(FrameMenusTest, TheInfoTipSitsUnderItsItemAndNamesTheSelection)
{
    const int index = IndexOf(QStringLiteral("one.txt"));
    Frame->DisplayItemInfoTip(index, false);
    // The tip window is shared, so this reference stays good through the hiding and showing
    // further down.
    TQMHintWindow &tip = InfoTipWindow();
    ASSERT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.Tag, index);
    EXPECT_EQ(tip.Caption(), Frame->Controler()->GetNodeHintText(quint32(index)));
    EXPECT_TRUE(tip.Header.isEmpty());
    const QRect item = Frame->frmLVSyncsManager1->GetDisplayRect(quint32(index));
    EXPECT_EQ(tip.pos(), Frame->frmLVSyncsManager1->ClientToScreen(item.bottomLeft()));

    // A tip wider than the list starts at its left edge.
    Window->resize(400, 300);
    QCoreApplication::processEvents();
    const QPoint host = Frame->frmLVSyncsManager1->mapToGlobal(QPoint(0, 0));
    // The tip is 500 pixels wide and the window only 400, so it cannot start at the item and still
    // fit. With -1 there is no item to sit under, and the tip takes the top left corner of the
    // list.
    EXPECT_EQ(Frame->InfoTipPosition(index, QRect(0, 0, 500, 40), false).x(), host.x());
    EXPECT_EQ(Frame->InfoTipPosition(-1, QRect(0, 0, 500, 40), false), host);

    Frame->Controler()->SetItemSelected(IndexOf(QStringLiteral("two.txt")), true);
    // The selection changed while the tip was up, so it is hidden and shown again before its
    // header is read. The leading "1" is the number of selected items; before, with nothing
    // selected, the header was empty.
    Frame->HideInfoTip();
    Frame->DisplayItemInfoTip(index, false);
    EXPECT_TRUE(tip.Header.startsWith(QLatin1String("1")));
    EXPECT_GT(tip.HeaderHeight(), 0);
    Frame->HideInfoTip();
    EXPECT_FALSE(tip.isVisible());
}

TEST_F(FrameMenusTest, PropertiesOfTheFocusedItemAndOfTheFolder)
{
    // Finds a visible properties window among the top level windows, or gives null. The panel's
    // methods don't hand the window back, so this is how the test gets hold of it.
    const auto opened = [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TfrmProperties *>(widget); window && window->isVisible())
                return window;
        return static_cast<TfrmProperties *>(nullptr);
    };
    Focus(QStringLiteral("alpha"));
    Frame->proprietesFocusedClick();
    TfrmProperties *window = opened();
    ASSERT_NE(window, nullptr);
    // The size is added up after the window has opened, so the totals count only once SizeDone is
    // true.
    ASSERT_TRUE(WaitUntil([window] { return window->SizeDone(); }));
    EXPECT_EQ(window->Totals().Bytes, 30);
    EXPECT_EQ(window->lblName->text(), QStringLiteral("alpha"));
    window->close();
    // Naming DeferredDelete carries out pending deleteLater calls at once, so a closed window
    // doesn't linger until the next one is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    Frame->ShowDirProperties();
    window = opened();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([window] { return window->SizeDone(); }));
    EXPECT_EQ(window->Totals().Bytes, 3030);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
