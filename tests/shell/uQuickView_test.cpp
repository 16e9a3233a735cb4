#include "MainWindowFixture.h"

#include "foundation/SynTaskDialogVNX.h"
#include "panels/QMHintWindow.h"
#include "panels/frmLVSyncsManager.h"
#include "foundation/uSkinEngine.h"
#include "shell/uFavoritesBar.h"
#include "foundation/uLanguageManager.h"
#include "shell/uQMListerManager.h"
#include "shell/uQuickView.h"
#include "shell/uToolLaunchers.h"
#include "support/ArgumentRecorder.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "support/EventWait.h"

#include <gtest/gtest.h>

using namespace shell;

namespace {

// The preview sheets' viewer lives in a library above the main window's;
// this one records what it is asked to show and the keys it gets.
class RecordingPreview : public TPreviewViewer {
public:
    using TPreviewViewer::TPreviewViewer;
    void ShowFiles(const QStringList &Files, bool) override { Shown = Files.value(0); }
    QString ShownFile() const override { return Shown; }
    QString Shown;
    QList<int> Keys;

protected:
    void keyPressEvent(QKeyEvent *Event) override { Keys << Event->key(); }
};

class QuickViewTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        RegisterPreviewViewerMaker([](QWidget *Parent) { return new RecordingPreview(Parent); });
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        RegisterPreviewViewerMaker(nullptr);
    }
    TfrmMainGui &openOn(const QString &Left, const QString &Right)
    {
        TfrmMainGui &gui = open();
        gui.OpenPanelPaths({Left, Right});
        EXPECT_TRUE(WaitUntil([&gui] { return !gui.PanelsFilling(); }));
        gui.show();
        gui.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&gui));
        focus(gui.Frame21);
        // Showing the window may read a panel again (the cover strip's list).
        EXPECT_TRUE(WaitUntil([&gui] { return !gui.PanelsFilling(); }));
        return gui;
    }
    void focus(TPanelSlot *Panel)
    {
        Panel->FocusList();
        EXPECT_TRUE(WaitUntil([&] { return window->FocusedPanel() == Panel; }));
    }
    static panels::TFrame2 *frameOf(TPanelSlot *Panel) { return qobject_cast<TFrame2Slot *>(Panel)->Frame(); }
    static void focusItem(TPanelSlot *Panel, const QString &Name)
    {
        ASSERT_TRUE(frameOf(Panel)->Controler()->SetFocusedByFileName(Name)) << Name.toStdString();
    }
    RecordingPreview *previewIn(bool Left) const
    {
        return static_cast<RecordingPreview *>(window->QuickView()->PreviewIn(window->QuickView()->VisualSheet(Left)));
    }
    void run(const char *Action) { window->Action(QLatin1String(Action))->trigger(); }
};

} // namespace

// A viewer that cannot be made at once (its library loads on a worker): the
// files asked for meanwhile show once it can be, the last one staying.
TEST_F(QuickViewTest, ThePreviewWaitsForItsViewerAndShowsTheLastFileAskedFor)
{
    QList<std::function<void()>> waiting;
    bool ready = false;
    RegisterPreviewViewerMaker([](QWidget *Parent) { return new RecordingPreview(Parent); },
                               [&](QObject *, std::function<void()> Again) {
                                   if (!ready)
                                       waiting << Again;
                                   return ready;
                               });
    writeFile("left/a.txt", "a");
    writeFile("left/b.txt", "b");
    makeDir("right");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    focusItem(gui.Frame21, "a.txt");
    run("ActQuickView");
    EXPECT_EQ(gui.PcRight->currentIndex(), 1) << "the sheet shows at once";
    EXPECT_EQ(previewIn(false), nullptr);
    focusItem(gui.Frame21, "b.txt");
    run("ActQuickView");
    ASSERT_GE(waiting.size(), 2);

    ready = true;
    for (const auto &again : waiting)
        again();
    ASSERT_NE(previewIn(false), nullptr);
    EXPECT_EQ(previewIn(false)->Shown, pathOf("left/b.txt"));
}

// Shift+F3 shows the focused file on the other side, and the preview follows
// the focus once it rests; choosing a preview tab shows the file of the
// panel on the other side, which takes the keyboard.
TEST_F(QuickViewTest, ThePreviewFollowsTheFocusAndItsTab)
{
    writeFile("left/a.txt", "a");
    writeFile("left/b.txt", "b");
    writeFile("right/r.txt", "r");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    focusItem(gui.Frame21, "a.txt");
    run("ActQuickView");
    EXPECT_EQ(gui.PcRight->currentIndex(), 1);
    ASSERT_NE(previewIn(false), nullptr);
    EXPECT_EQ(previewIn(false)->Shown, pathOf("left/a.txt"));

    focusItem(gui.Frame21, "b.txt");
    EXPECT_TRUE(WaitUntil([&] { return previewIn(false)->Shown == pathOf("left/b.txt"); }))
        << "the preview did not follow the focus";

    // A notice of the panel asks for the preview too.
    gui.PcRight->setCurrentIndex(0);
    focusItem(gui.Frame21, "a.txt");
    gui.ApplyPanelNotification(gui.Frame21, pcQueryQuickView, true);
    EXPECT_EQ(gui.PcRight->currentIndex(), 1);
    EXPECT_EQ(previewIn(false)->Shown, pathOf("left/a.txt"));

    // The left preview tab chosen while the left panel is focused: the right
    // panel takes the keyboard and its file is shown on the left.
    gui.PcRight->setCurrentIndex(0);
    focusItem(gui.Frame22, "r.txt");
    gui.PCLeft->setCurrentIndex(1);
    ASSERT_NE(previewIn(true), nullptr);
    EXPECT_EQ(previewIn(true)->Shown, pathOf("right/r.txt"));
    EXPECT_TRUE(WaitUntil([&] { return gui.FocusedPanel() == gui.Frame22; }));
}

// Esc closes the innermost open state of the focused panel, one at a time.
TEST_F(QuickViewTest, EscapeStepsBackThroughTheOpenStates)
{
    writeFile("left/a.txt", "a");
    writeFile("right/r.txt", "r");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    panels::TFrame2 *left = frameOf(gui.Frame21);
    focusItem(gui.Frame21, "a.txt");
    const auto tipShown = [] { return panels::InfoTipWindowExists() && panels::InfoTipWindow().isVisible(); };

    struct TState {
        const char *What;
        std::function<void()> Open;
        // What one Esc closed, and what it left open.
        std::function<bool()> Closed;
        std::function<bool()> StillOpen;
    };
    const TState states[] = {
        {"size panel, then the list takes the focus",
         [&] {
             left->PanelInfoSizeDir->show();
             left->PanelInfoSizeDir->setFocus();
         },
         [&] { return gui.FocusedPanel() == gui.Frame21 && left->frmLVSyncsManager1->CurrentListView()->hasFocus(); },
         [] { return true; }},
        {"info tip before the preview",
         [&] {
             left->PanelInfoSizeDir->hide();
             gui.Frame21->FocusList();
             run("ActQuickView");
             left->DisplayItemInfoTip(left->Controler()->GetFocusedItemIndex(), false);
         },
         [&] { return !tipShown(); }, [&] { return gui.PcRight->currentIndex() == 1; }},
        {"preview before the drives pane",
         [&] { left->ShowDrivesPane(); },
         [&] { return gui.PcRight->currentIndex() == 0 && previewIn(false)->Shown.isEmpty(); },
         [&] { return left->DrivesPaneOpened(); }},
        {"drives pane", [] {}, [&] { return !left->DrivesPaneOpened(); }, [] { return true; }},
        {"nothing open", [] {},
         [&] { return gui.PcRight->currentIndex() == 0 && gui.PCLeft->currentIndex() == 0; },
         [&] { return gui.FocusedPanel() == gui.Frame21; }},
    };
    for (const TState &state : states) {
        SCOPED_TRACE(state.What);
        state.Open();
        QCoreApplication::processEvents();
        run("ActEscape");
        QCoreApplication::processEvents();
        EXPECT_TRUE(state.Closed());
        EXPECT_TRUE(state.StillOpen());
    }
}

// A file about to be renamed or deleted is let go by the preview showing
// it; the media keys reach the preview shown, and nothing else.
TEST_F(QuickViewTest, ThePreviewLetsGoOfAFileAndGetsTheMediaKeys)
{
    writeFile("left/a.txt", "a");
    writeFile("left/b.txt", "b");
    makeDir("right");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    const auto showing = [&](const char *Name) {
        focusItem(gui.Frame21, Name);
        run("ActQuickView");
        return previewIn(false)->Shown == pathOf(QStringLiteral("left/") + Name);
    };
    const struct {
        TPropertyChanged Notice;
        const char *Shown;
        const char *Focused;
        bool LetGo;
    } notices[] = {
        {pcBeforeRename, "a.txt", "a.txt", true},
        {pcBeforeRename, "a.txt", "b.txt", false},
        {pcBeforeDelete, "b.txt", "b.txt", true},
    };
    for (const auto &n : notices) {
        SCOPED_TRACE(std::string(n.Shown) + " " + n.Focused);
        ASSERT_TRUE(showing(n.Shown));
        focusItem(gui.Frame21, n.Focused);
        frameOf(gui.Frame21)->Controler()->DeselectAll();
        gui.ApplyPanelNotification(gui.Frame21, n.Notice, true);
        EXPECT_EQ(previewIn(false)->Shown.isEmpty(), n.LetGo);
    }

    RecordingPreview *preview = previewIn(false);
    preview->Keys.clear();
    // A media key pressed in the list, as the keyboard sends it.
    const auto press = [&](Qt::Key Key) {
        QKeyEvent event(QEvent::KeyPress, Key, Qt::NoModifier);
        QApplication::sendEvent(frameOf(gui.Frame21)->frmLVSyncsManager1->CurrentListView(), &event);
    };
    press(Qt::Key_MediaTogglePlayPause);
    EXPECT_EQ(preview->Keys, QList<int>{Qt::Key_MediaTogglePlayPause});
    gui.PcRight->setCurrentIndex(0);
    press(Qt::Key_MediaNext);
    EXPECT_EQ(preview->Keys, QList<int>{Qt::Key_MediaTogglePlayPause}) << "no preview shown: ignored";
}

// What a panel asks of the window is done: a favourite added, the hash
// tool started, the favourites shown, the filter dialog, the other panel's
// drives pane closed, an archive entry copied to the other panel.
TEST_F(QuickViewTest, EveryPanelRequestReachesTheWindow)
{
    writeFile("left/a.txt", "a");
    makeDir("left/sub");
    makeDir("right");
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    panels::TFrame2 *left = frameOf(gui.Frame21);
    panels::TFrame2 *right = frameOf(gui.Frame22);

    focusItem(gui.Frame21, "sub");
    const int favorites = gui.Favorites()->List().Count();
    left->OnQueryAddToFavorites(left, left->FocusedItem()->FullID.get(), "sub");
    EXPECT_EQ(gui.Favorites()->List().Count(), favorites + 1);

    LauncherExecutable = WriteArgumentRecorder(pathOf("recorder.sh"), pathOf("record"));
    focusItem(gui.Frame21, "a.txt");
    left->OnQueryHashVT(left);
    EXPECT_EQ(RecordedArguments(pathOf("record")).value(0), "-QMHash");
    LauncherExecutable.clear();

    QString managerShown;
    QTimer::singleShot(0, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            managerShown = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    left->OnQueryFavoritesShow(left);
    EXPECT_EQ(managerShown, "shell::TfrmFavorites") << "the drives pane's More... opens the favourites manager";

    right->ShowDrivesPane();
    ASSERT_TRUE(right->DrivesPaneOpened());
    left->ShowDrivesPane();
    EXPECT_FALSE(right->DrivesPaneOpened()) << "one drives pane at a time";
    left->HideDrivesPane();

    foundation::TScriptedTaskDialogAnswers answers;
    bool filterShown = false;
    QTimer::singleShot(0, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            filterShown = true;
            modal->close();
        }
    });
    left->DirIsFilteredButtonClick();
    EXPECT_TRUE(filterShown);

    EXPECT_TRUE(left->NonFSGet->isVisible());
    EXPECT_TRUE(left->NonFSView->isVisible());
}

// A running viewer (a stub of the viewer's side of the protocol) gets the
// panel's last search with F3, and the skin and the language when they
// change.
TEST_F(QuickViewTest, RunningViewersGetTheLastSearchTheSkinAndTheLanguage)
{
    writeFile("left/a.txt", "a");
    makeDir("right");
    writeFile("Lang/Francais.lng", "[Header]\nLangID=1036\n[$CONSTANTS]\nQMUnitKB=Ko\n");
    foundation::LanguageManager().ScanForLangFiles(pathOf("Lang"));
    foundation::LanguageManager().SetCurrentLanguageID(0);
    const QString record = pathOf("viewer.txt");
    qputenv("QM_STUB_VIEWER_RECORD", QFile::encodeName(record));
    TQMListerManager::SetViewerExecutable(QString::fromLocal8Bit(qgetenv("QM_TEST_DATA")) + "/shell/stub_viewer.py");
    const auto restore = qScopeGuard([] {
        GetListerManager().Clear();
        TQMListerManager::SetViewerExecutable(QString());
        qunsetenv("QM_STUB_VIEWER_RECORD");
        foundation::LanguageManager().SetCurrentLanguageID(0);
    });
    const auto recorded = [&record] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    frameOf(gui.Frame21)->LastValidSearch = {"needle", false, true, false};
    focusItem(gui.Frame21, "a.txt");
    run("ActQuickViewOut");
    ASSERT_TRUE(WaitUntil([&] { return recorded().contains("ready"); }));
    EXPECT_EQ(recorded().first(), "searchparams 100needle");

    foundation::SkinManager().SetSkin("Windows Classic");
    EXPECT_TRUE(WaitUntil([&] { return recorded().contains("skin Windows Classic"); }));
    foundation::LanguageManager().SetCurrentLanguageID(1036);
    EXPECT_TRUE(WaitUntil([&] { return recorded().contains("push 1527 1036"); }));
    foundation::SkinManager().SetSkin("Default");
}

// The list of viewer windows is sorted by their titles, letter case aside,
// whatever order they were opened in.
TEST_F(QuickViewTest, TheViewerWindowsListIsSortedByTitle)
{
    for (const char *name : {"left/b.txt", "left/C.txt", "left/a.txt"})
        writeFile(name, "x");
    makeDir("right");
    TQMListerManager::SetViewerExecutable(QString::fromLocal8Bit(qgetenv("QM_TEST_DATA")) + "/shell/stub_viewer.py");
    const auto restore = qScopeGuard([] {
        GetListerManager().Clear();
        TQMListerManager::SetViewerExecutable(QString());
    });
    TfrmMainGui &gui = openOn(pathOf("left"), pathOf("right"));
    for (const char *name : {"b.txt", "C.txt", "a.txt"}) {
        focusItem(gui.Frame21, name);
        run("ActQuickViewOut");
    }
    ASSERT_TRUE(WaitUntil([] { return GetListerManager().Count() >= 3; }));
    auto *list = gui.findChild<QMenu *>("TBXSubmenuListerList");
    ASSERT_NE(list, nullptr);
    Q_EMIT list->aboutToShow();
    QStringList captions;
    for (const QAction *item : list->actions())
        captions.append(item->text());
    EXPECT_EQ(captions, QStringList({"a.txt", "b.txt", "C.txt"}));
}
