#include "shell/MainWindowFixture.h"

#include "fileops/FTPServerFixture.h"
#include "fileops/frmCreateItem.h"
#include "fileops/frmLVNonFSModelFTP.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uNonFSFolderList.h"
#include "fileops/uNonFSScreen.h"
#include "fileops/uPanelFileOpDialog.h"
#include "panels/uFileOpInterfaces.h"
#include "foundation/uLanguageManager.h"

#include "foundation/SynTaskDialogVNX.h"
#include "panels/QMCrumbBar.h"
#include "panels/QMHintWindow.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/frmShellTree.h"
#include "panels/uFrame2Tabs.h"
#include "panels/uFramePanelDrives.h"
#include "panels/clsQMTabFolder.h"
#include "shell/uElevatedStart.h"
#include "shell/uFavoritesBar.h"
#include "shell/uMainMenus.h"
#include "shell/uRibbon.h"
#include "shell/uQMListerManager.h"
#include "shell/uQuickView.h"
#include "shell/uToolLaunchers.h"
#include "shell/uWindowCommands.h"
#include "support/ArgumentRecorder.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>

using namespace shell;

namespace {

// One entry of a menu, or a command of the window: triggered directly, or
// chosen in a menu that runs its own loop (Open shows it).
struct TEntry {
    QString Where;
    QString Text;
    QPointer<QAction> Action;
    std::function<void()> Open;
    int Index = -1;
    // A menu filled when it shows: its entries are found again by text.
    QPointer<QMenu> Menu;
};

QString Plain(const QString &Text)
{
    return QString(Text).remove(u'&').section(u'\t', 0, 0);
}

} // namespace

// Every enabled entry of the main window's commands and menus and of the
// panels' menus (item, archive item, background, tab, tree, drives, crumb)
// is triggered once from a prepared state; one that changes nothing a user
// could see (no dialog, no window, no process, no model, no settings, no
// clipboard, no focus, no check mark) fails. The entries walked are printed.
class MenuWalkTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // What the program registers at its start.
        fileops::SetFileOpsLanguage(foundation::LangConst);
        panels::RegisterNonFSFolderListClass([] { return std::make_unique<fileops::TNonFSArcFolderList>(); });
        panels::RegisterNonFSFTPFolderListClass([] { return std::make_unique<fileops::TNonFSFTPFolderList>(); });
        fileops::RegisterNonFSScreen();
        fileops::RegisterPanelFileOpDialog();
        fileops::RegisterCreateItemDialog();
        shell::RegisterViewerModule();
        writeFile("left/a.txt", "a");
        writeFile("left/b.txt", "bb");
        writeFile("left/sub/x.txt", "x");
        writeFile("right/c.txt", "c");
        makeDir("right/other");
        ASSERT_EQ(QProcess::execute("7z", {"a", "-bso0", "-bsp0", pathOf("left/pack.zip"), pathOf("left/a.txt")}), 0);
        Recorder = WriteArgumentRecorder(pathOf("recorder.sh"), pathOf("record"));
        SavedLauncher = LauncherExecutable;
        SavedTerminal = TerminalProgram;
        SavedHelper = ElevationHelper;
        LauncherExecutable = Recorder;
        TerminalProgram = Recorder;
        ElevationHelper = Recorder;
        // Viewers are the stub of the viewer's side of the protocol: they
        // stay until they are closed.
        TQMListerManager::SetViewerExecutable(QString::fromLocal8Bit(qgetenv("QM_TEST_DATA")) + "/shell/stub_viewer.py");
        qputenv("QM_STUB_VIEWER_RECORD", QFile::encodeName(pathOf("viewer.txt")));
    }
    void TearDown() override
    {
        LauncherExecutable = SavedLauncher;
        TerminalProgram = SavedTerminal;
        ElevationHelper = SavedHelper;
        GetListerManager().Clear();
        TQMListerManager::SetViewerExecutable(QString());
        qunsetenv("QM_STUB_VIEWER_RECORD");
        MainWindowTest::TearDown();
        RegisterPreviewViewerMaker(nullptr);
    }

    static panels::TFrame2 *frameOf(TPanelSlot *Panel) { return qobject_cast<TFrame2Slot *>(Panel)->Frame(); }

    // The state every entry starts from: both panels on their folders, the
    // left one focused on a.txt alone selected, a copied file on the
    // clipboard, two tabs and a step back in the history, nothing open.
    void Prepare()
    {
        CloseWhatOpened();
        TfrmMainGui &gui = *window;
        if (!gui.isVisible())
            gui.show();
        gui.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&gui));
        for (auto [panel, folder] : {std::pair{gui.Frame21, pathOf("left")}, std::pair{gui.Frame22, pathOf("right")}}) {
            panels::TFrame2 *frame = frameOf(panel);
            frame->frmLVSyncsManager1->EditStop();
            frame->HideDrivesPane();
            frame->PanelInfoSizeDirExit();
            if (panel->FPath() != folder)
                panel->ChangePath(folder);
            if (panel->GetViewMode() != vmReport)
                window->Action(panel == gui.Frame21 ? "ActReportL" : "ActReportR")->trigger();
            panels::TTabFolder *tabs = frame->Tabs().TabFolder();
            if (!tabs->Visible())
                frame->Tabs().ShowHideTabFoldersClick();
            while (tabs->Count() < 2)
                frame->Tabs().NewPageBackGroundClick();
        }
        gui.PCLeft->setCurrentIndex(0);
        gui.PcRight->setCurrentIndex(0);
        gui.Frame21->FocusList();
        panels::TFrmLVControler *left = frameOf(gui.Frame21)->Controler();
        left->SetFocusedByFileName("a.txt");
        for (int i = 0; i < left->Count(); ++i)
            left->SetItemSelected(i, left->ItemFileName(i, false) == "a.txt");
        auto *copied = new QMimeData;
        copied->setUrls({QUrl::fromLocalFile(pathOf("right/c.txt"))});
        QGuiApplication::clipboard()->setMimeData(copied);
        gui.statusBar()->clearMessage();
        QFile::remove(pathOf("record"));
        QCoreApplication::processEvents();
    }

    // What a user could see: dialogs and windows, processes started, both
    // panels, the window's parts, the settings, the favourites, the files.
    QStringList Snapshot() const
    {
        TfrmMainGui &gui = *window;
        QStringList state;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                state << "window " + QString::fromLatin1(top->metaObject()->className()) + ' ' + top->objectName();
        state << "questions " + QString::number(Answers.Questions().size());
        state << "process " + QString::number(QFileInfo::exists(pathOf("record")));
        state << "viewers " + QString::number(GetListerManager().Count());
        for (TPanelSlot *panel : {gui.Frame21, gui.Frame22}) {
            panels::TFrame2 *frame = frameOf(panel);
            panels::TFrmLVControler *controler = frame->Controler();
            QStringList selected;
            for (int i = 0; i < controler->Count(); ++i)
                if (controler->GetItemSelected(i))
                    selected << controler->ItemFileName(i, false);
            state << panel->objectName() + " at " + panel->FPath() + " items " + QString::number(controler->Count())
                         + " focused " + QString::number(controler->GetFocusedItemIndex()) + " selected "
                         + selected.join(',') + " view " + QString::number(panel->GetViewMode()) + " sort "
                         + QString::number(panel->SortColumn()) + QString::number(panel->SortAscending())
                         + " tree " + QString::number(panel->TreeOpened()) + " drives "
                         + QString::number(frame->DrivesPaneOpened()) + " tabs "
                         + QString::number(frame->Tabs().TabFolder()->Count()) + " tabsShown "
                         + QString::number(frame->Tabs().TabFolder()->Visible()) + " editing "
                         + QString::number(frame->frmLVSyncsManager1->IsEditing()) + " crumbEditing "
                         + QString::number(frame->QMCrumbBar1->Editing()) + " sizing "
                         + QString::number(frame->PanelInfoSizeDir->isVisible()) + " history "
                         + QString::number(frame->Historique()->CurrentIndex()) + '/'
                         + QString::number(frame->Historique()->PathListPreviousNext().size());
            QStringList names;
            for (int i = 0; i < controler->Count(); ++i)
                names << controler->ItemFileName(i, false);
            state << panel->objectName() + " sizes " + QString::number(frame->Controler()->TotFileSize()) + " names "
                         + names.join(',');
            panels::TTabFolder *tabs = frame->Tabs().TabFolder();
            QString tabState;
            for (int i = 0; i < tabs->Count(); ++i)
                tabState += QString::number(tabs->Item(i).Lock);
            const QTabBar *bar = frame->Tabs().SpTBXPnlTabFolder()->findChild<QTabBar *>();
            state << panel->objectName() + " tabs " + tabState + " active " + QString::number(bar ? bar->currentIndex() : -1)
                         + " shown " + QString::number(frame->Tabs().SpTBXPnlTabFolder()->isVisible());
            if (auto *tree = dynamic_cast<panels::TframeShellTree *>(frame->frmShellTree1)) {
                int nodes = 0;
                for (QModelIndex node = tree->TreeView()->model()->index(0, 0); node.isValid();
                     node = tree->TreeView()->indexBelow(node))
                    ++nodes;
                state << panel->objectName() + " tree nodes " + QString::number(nodes);
            }
        }
        state << "tip " + QString::number(panels::InfoTipWindowExists() && panels::InfoTipWindow().isVisible());
        state << "sheets " + QString::number(gui.PCLeft->currentIndex()) + QString::number(gui.PcRight->currentIndex());
        QStringList bars;
        for (QToolBar *bar : gui.findChildren<QToolBar *>())
            bars << bar->objectName() + '=' + QString::number(!bar->isHidden());
        state << "bars " + bars.join(',');
        const QList<int> sizes = gui.SpTBXMainPanel->sizes();
        state << "split " + QString::number(sizes.value(0)) + '/' + QString::number(sizes.value(1));
        state << "status " + gui.statusBar()->currentMessage();
        state << "menu " + QString::number(gui.menuBar()->activeAction() != nullptr);
        const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
        QStringList urls;
        for (const QUrl &url : clipboard->urls())
            urls << url.toString();
        state << "clipboard " + clipboard->text() + ' ' + clipboard->formats().join(',') + ' ' + urls.join(',') + ' '
                     + QString::number(qHash(clipboard->data("x-special/gnome-copied-files")));
        state << "focus "
                     + QString::fromLatin1(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                      : "none");
        QStringList checks;
        for (QAction *action : gui.actions())
            if (action->isCheckable())
                checks << action->objectName() + '=' + QString::number(action->isChecked());
        state << "checks " + checks.join(',');
        state << "favorites " + QString::number(gui.Favorites()->List().Count()) + " sort "
                 + QString::number(int(gui.Favorites()->List().SortOrder()));
    QFile told(pathOf("viewer.txt"));
    state << "viewer told " + QString::number(told.open(QIODevice::ReadOnly) ? told.readAll().size() : 0);
        const QString settings = pathOf("snapshot.ini");
        foundation::SaveSettings(settings);
        QFile saved(settings);
        if (saved.open(QIODevice::ReadOnly))
            state << "settings " + QString::number(qHash(saved.readAll()));
        QStringList files;
        QDirIterator tree(path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (tree.hasNext()) {
            const QString file = tree.next();
            if (!file.contains("/Ini/") && !file.endsWith("snapshot.ini") && !file.contains("/run/"))
                files << file.mid(path().size()) + ':' + QString::number(QFileInfo(file).size());
        }
        files.sort();
        state << "files " + files.join(',');
        return state;
    }

    // Dialogs and menus that an entry opened are noted and closed; windows
    // of their own too.
    void CloseWhatOpened()
    {
        for (int round = 0; round < 10; ++round) {
            bool closed = false;
            if (QWidget *popup = QApplication::activePopupWidget()) {
                popup->close();
                closed = true;
            }
            if (QWidget *modal = QApplication::activeModalWidget()) {
                modal->close();
                closed = true;
            }
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top != window.get() && top->isVisible() && top->isWindow() && !Baseline.contains(top)) {
                    top->close();
                    closed = true;
                }
            if (window && window->menuBar()->activeAction()) {
                if (QMenu *menu = window->menuBar()->activeAction()->menu())
                    menu->hide();
                window->menuBar()->setActiveAction(nullptr);
            }
            QCoreApplication::processEvents();
            if (!closed)
                break;
        }
    }

    // Runs Trigger while a watch answers what it opens: a dialog or a menu
    // that runs its own loop is noted and closed, so Trigger returns.
    QStringList Run(const std::function<void()> &Trigger)
    {
        QStringList opened;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                opened << "dialog " + QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            } else if (QWidget *popup = QApplication::activePopupWidget()) {
                opened << "menu " + QString::fromLatin1(popup->metaObject()->className());
                popup->close();
            }
        });
        watch.start();
        Trigger();
        QCoreApplication::processEvents();
        watch.stop();
        return opened;
    }

    // Opens a menu that runs its own loop and answers its entries, or
    // chooses entry Index in it.
    QStringList EntriesOfExecMenu(const std::function<void()> &Open, int Choose = -1)
    {
        QStringList texts;
        QTimer pick;
        pick.setInterval(20);
        QObject::connect(&pick, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            pick.stop();
            const QList<QAction *> actions = menu->actions();
            for (QAction *action : actions)
                texts << (action->isSeparator() ? QString() : Plain(action->text()));
            if (Choose >= 0 && Choose < actions.size() && actions[Choose]->isEnabled()) {
                menu->setActiveAction(actions[Choose]);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        pick.start();
        Open();
        QCoreApplication::processEvents();
        pick.stop();
        return texts;
    }

    void AddMenu(const QString &Where, QMenu *Menu, QList<TEntry> &Entries)
    {
        QMetaObject::invokeMethod(Menu, "aboutToShow", Qt::DirectConnection);
        for (QAction *action : Menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            if (action->menu()) {
                AddMenu(Where + " > " + Plain(action->text()), action->menu(), Entries);
                continue;
            }
            Entries.append({Where, Plain(action->text()), action, {}, -1, Menu});
        }
    }

    void AddExecMenu(const QString &Where, const std::function<void()> &Open, QList<TEntry> &Entries)
    {
        Prepare();
        const QStringList texts = EntriesOfExecMenu(Open);
        EXPECT_FALSE(texts.isEmpty()) << Where.toStdString() << " showed no menu";
        for (int i = 0; i < texts.size(); ++i)
            if (!texts[i].isEmpty())
                Entries.append({Where, texts[i], nullptr, Open, i, nullptr});
    }

    foundation::TScriptedTaskDialogAnswers Answers;
    QList<QWidget *> Baseline;
    QString Recorder;
    QString SavedLauncher;
    QString SavedTerminal;
    QString SavedHelper;
};

TEST_F(MenuWalkTest, EveryEnabledEntryDoesSomethingAUserCanSee)
{
    TfrmMainGui &gui = open();
    gui.OpenPanelPaths({pathOf("left"), pathOf("right")});
    gui.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gui));
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
            Baseline << top;
    // A step back in both histories.
    for (TPanelSlot *panel : {gui.Frame21, gui.Frame22}) {
        const QString folder = panel->FPath();
        panel->ChangePath(path());
        panel->ChangePath(folder);
    }
    panels::TFrame2 *left = frameOf(gui.Frame21);

    QList<TEntry> entries;
    for (QAction *action : gui.actions())
        entries.append({"command", Plain(action->text()), action, {}, -1, nullptr});
    for (QAction *top : gui.menuBar()->actions())
        if (top->menu())
            AddMenu("menu " + Plain(top->text()), top->menu(), entries);
    // The ribbon's file menu and its buttons' menus.
    shell::TRibbon *ribbon = gui.MainMenus()->Ribbon();
    Prepare();
    AddMenu("ribbon file menu", ribbon->FileButton()->menu(), entries);
    for (QToolButton *button : ribbon->findChildren<QToolButton *>())
        if (button != ribbon->FileButton() && button->menu() && !button->objectName().isEmpty())
            AddMenu("ribbon " + button->objectName(), button->menu(), entries);
    Prepare();
    AddMenu("background menu", left->PopupFolder, entries);
    AddMenu("tab menu", left->Tabs().puTabFolder(), entries);
    const auto listPoint = [left] {
        return left->frmLVSyncsManager1->CurrentListView()->viewport()->mapToGlobal(QPoint(5, 5));
    };
    AddExecMenu("item menu of a file", [left] { left->DisplayFocusedItemCtxtPopup(QPoint(-1, -1)); }, entries);
    AddExecMenu("item menu of a folder", [left] {
        left->Controler()->SetFocusedByFileName("sub");
        left->DisplayFocusedItemCtxtPopup(QPoint(-1, -1));
    }, entries);
    AddExecMenu("crumb menu", [left] {
        bool handled = false;
        left->QMCrumbContextPopup(left, QPoint(-1, -1), handled);
    }, entries);
    // On the node of the folder above the panel's, so that "Open in list"
    // goes somewhere.
    AddExecMenu("tree menu", [this, left, listPoint] {
        auto *tree = dynamic_cast<panels::TframeShellTree *>(left->frmShellTree1);
        left->SetTreePane(true, 200);
        WaitUntil([tree] { return tree->Idle(); });
        const platform::UniqueIDList above(foundation::PathToPIDL(path()));
        tree->ShowNodeContextMenu(tree->NodeOfPIDL(above.get()), listPoint());
    }, entries);
    // The pane looks at the mounts on a worker: its buttons come when it is done.
    AddExecMenu("drives menu", [left, listPoint] {
        auto *drives = dynamic_cast<panels::TfrmPanelDrive2 *>(left->FrmPanelDrive1);
        left->ShowDrivesPane();
        WaitUntil([drives] { return !drives->Buttons().isEmpty(); });
        drives->ShowButtonContextMenu(0, listPoint());
    }, entries);
    // The item menu of an archive's entry is the panel's own.
    const auto intoArchive = [&] {
        gui.Frame21->ChangePath(pathOf("left/pack.zip"));
        left->Controler()->SetFocusedByFileName("a.txt");
        left->PopupCtxtNonFSPopup();
    };
    intoArchive();
    for (QAction *action : left->PopupCtxtNonFS->actions())
        if (!action->isSeparator() && action->isVisible())
            entries.append({"archive item menu", Plain(action->text()), action, intoArchive, -2, nullptr});

    std::printf("Entries walked (%d):\n", int(entries.size()));
    QStringList dead;
    int walked = 0;
    for (TEntry entry : std::as_const(entries)) {
        ++walked;
        Prepare();
        if (!entry.Action && entry.Index == -1 && entry.Menu) {
            QMetaObject::invokeMethod(entry.Menu, "aboutToShow", Qt::DirectConnection);
            for (QAction *action : entry.Menu->actions())
                if (Plain(action->text()) == entry.Text)
                    entry.Action = action;
            if (!entry.Action)
                continue;
        }
        if (entry.Index == -2)
            entry.Open();
        const QString name = entry.Where + " / " + entry.Text
                             + (entry.Action && !entry.Action->objectName().isEmpty() ? " (" + entry.Action->objectName() + ')'
                                                                                       : QString());
        if (entry.Action && (!entry.Action->isEnabled() || !entry.Action->isVisible())) {
            std::printf("  %s: disabled%s\n", qUtf8Printable(name),
                        entry.Action->toolTip().isEmpty() ? "" : qUtf8Printable(" - " + entry.Action->toolTip()));
            continue;
        }
        // A radio entry already chosen is chosen again from another one.
        if (entry.Action && entry.Action->isChecked() && entry.Action->actionGroup())
            for (QAction *other : entry.Action->actionGroup()->actions())
                if (other != entry.Action && other->isEnabled()) {
                    other->trigger();
                    break;
                }
        const QString action = entry.Action ? entry.Action->objectName() : QString();
        // A refresh shows what another program changed meanwhile.
        if (entry.Text.contains("Refresh", Qt::CaseInsensitive)) {
            writeFile(QStringLiteral("left/fresh%1.txt").arg(walked));
            writeFile(QStringLiteral("right/fresh%1.txt").arg(walked));
            makeDir(QStringLiteral("freshdir%1").arg(walked));
        }
        // An arrangement of the panes starts from another one.
        if (action.contains("Equalize") || action.contains("Maximize") || (action.startsWith("act") && action.contains('_'))) {
            foundation::SplitterPercent = 25;
            gui.SpTBXMainPanel->setSizes({300, 900});
        }
        // A view chosen in the panel's menu starts from another view.
        if (entry.Where.endsWith("Display"))
            gui.Frame21->SetViewMode(entry.Text == "Icons" ? vmList : vmIcon);
        // The tab menu is opened over the active tab.
        if (entry.Where == "tab menu")
            left->Tabs().AimMenuAtActiveTab();
        // Esc closes what is open; closing viewers needs one running.
        if (action == "ActEscape")
            left->ShowDrivesPane();
        if (action == "ActCloseAllViewers") {
            GetListerManager().CreateNewQMLister({pathOf("left/a.txt")}, false, nullptr, "000");
            WaitUntil([] { return GetListerManager().Count() > 0 && GetListerManager().MainformHandle(0) != 0; });
        }
        if (action == "ActRestoreSelection")
            left->SaveCurrentSelection();
        const QStringList before = Snapshot();
        QStringList opened;
        try {
            if (entry.Action)
                opened = Run([&] { entry.Action->trigger(); });
            else
                opened = Run([&] { EntriesOfExecMenu(entry.Open, entry.Index); });
        } catch (const std::exception &error) {
            ADD_FAILURE() << name.toStdString() << " threw " << error.what();
        }
        // What comes from another process or a worker may take a moment,
        // longer on a loaded machine: a live entry ends the wait at once,
        // only a dead one waits the whole common limit.
        QStringList changed = opened;
        const auto compare = [&] {
            changed = opened;
            for (const QString &line : Snapshot())
                if (!before.contains(line))
                    changed << line.left(120);
            return !changed.isEmpty();
        };
        if (!compare())
            WaitUntil(compare);
        std::printf("  %s: %s\n", qUtf8Printable(name), qUtf8Printable(changed.isEmpty() ? "NOTHING" : changed.join(" | ")));
        if (changed.isEmpty())
            dead << name;
        for (const QString &side : {QStringLiteral("left/"), QStringLiteral("right/")})
            for (const QString &file : QDir(pathOf(side)).entryList({"fresh*"}))
                QFile::remove(pathOf(side + file));
        for (const QString &folder : QDir(path()).entryList({"freshdir*"}))
            QDir(pathOf(folder)).removeRecursively();
    }
    std::fflush(stdout);
    EXPECT_TRUE(dead.isEmpty()) << "entries that change nothing:\n" << dead.join('\n').toStdString();
}

// The item menu of a server's or a writable archive's entry offers what
// the entry's keys do (F2 renames, Delete deletes for good, asking first),
// and each of those entries does it.
TEST_F(MenuWalkTest, ServerAndArchiveItemMenusRenameAndDeleteAsTheKeysDo)
{
    writeFile("server/readme.txt", "hello");
    writeFile("server/docs/inner.txt", "inner");
    ftptest::TFTPServer server;
    ASSERT_TRUE(server.Start(pathOf("server"), ftptest::TFTPServer::Plain));
    TfrmMainGui &gui = open();
    gui.OpenPanelPaths({pathOf("left"), pathOf("right")});
    gui.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gui));
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
            Baseline << top;
    panels::TFrame2 *left = frameOf(gui.Frame21);
    const struct {
        QString Location;
        QString Item;
        QString KeptFile;
    } cases[] = {
        {pathOf("left/pack.zip"), "a.txt", pathOf("left/pack.zip")},
        {QStringLiteral("ftp://tester:secret@127.0.0.1:%1/").arg(server.Port), "readme.txt", pathOf("server/readme.txt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Location.toStdString());
        left->ChangePath(c.Location);
        // The panel goes into an archive once a worker has looked at the
        // file; a server's list is read again after the first answer, and
        // an archive is looked at once the window is active again: the menu
        // waits until the list shows the place read, as the user sees it.
        ASSERT_TRUE(WaitUntil([&] {
            const auto *model = left->Controler()->ModelInUse();
            const auto *server = dynamic_cast<const fileops::TNonFSFTPFolderList *>(model);
            const auto *archive = dynamic_cast<const fileops::TNonFSArcFolderList *>(model);
            const bool shown = c.Location.startsWith(u"ftp://")
                                   ? server && !server->IsBusy()
                                   : archive && !archive->IsOpening() && !archive->IsLookingForChange();
            return shown && left->Controler()->SetFocusedByFileName(c.Item);
        }));
        gui.Frame21->FocusList();
        const QByteArray kept = [&] {
            QFile file(c.KeptFile);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        // The editor first: a menu closed just before may still hand the
        // window's activation back late, and that ends an open editor.
        left->NonFSRename->trigger();
        EXPECT_TRUE(WaitUntil([&] { return left->frmLVSyncsManager1->IsEditing(); }));
        left->frmLVSyncsManager1->EditStop();

        left->DisplayFocusedItemCtxtPopup(QPoint(-1, -1));
        ASSERT_TRUE(WaitUntil([&] { return left->PopupCtxtNonFS->isVisible(); }));
        EXPECT_TRUE(left->NonFSRename->isEnabled());
        EXPECT_TRUE(left->NonFSDelete->isEnabled());
        EXPECT_EQ(Plain(left->NonFSDelete->text()), "Delete") << "there is no trash there";
        left->PopupCtxtNonFS->close();

        // Asked first; the question closed unanswered keeps the item.
        const qsizetype asked = Answers.Questions().size();
        const QStringList opened = Run([&] { left->NonFSDelete->trigger(); });
        EXPECT_TRUE(!opened.isEmpty() || Answers.Questions().size() > asked) << "a question before deleting";
        QFile file(c.KeptFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), kept);
    }
    // The server is still shown: its folder is opened, not viewed.
    for (const auto &[item, viewable] : {std::pair{"docs", false}, std::pair{"readme.txt", true}}) {
        ASSERT_TRUE(left->Controler()->SetFocusedByFileName(item));
        left->PopupCtxtNonFSPopup();
        EXPECT_EQ(left->NonFSView->isEnabled(), viewable) << item;
    }
}

// A server lists a folder after it was asked to: the crumbs and the place
// the panel reports follow the folder shown, into it and back out.
TEST_F(MenuWalkTest, AServerFolderIsThePlaceShownOnceListed)
{
    writeFile("server/docs/inner.txt", "inner");
    writeFile("server/top.txt", "top");
    ftptest::TFTPServer server;
    ASSERT_TRUE(server.Start(pathOf("server"), ftptest::TFTPServer::Plain));
    TfrmMainGui &gui = open();
    gui.OpenPanelPaths({pathOf("left"), pathOf("right")});
    gui.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gui));
    panels::TFrame2 *left = frameOf(gui.Frame21);
    const QString address = QStringLiteral("ftp://tester@127.0.0.1:%1").arg(server.Port);
    const QString root = address + '/';
    const auto listedIdle = [&](const QString &Item) {
        return WaitUntil([&] {
            const auto *ftp = dynamic_cast<const fileops::TNonFSFTPFolderList *>(left->Controler()->ModelInUse());
            return ftp && !ftp->IsBusy() && left->Controler()->SetFocusedByFileName(Item);
        });
    };
    left->ChangePath(QStringLiteral("ftp://tester:secret@127.0.0.1:%1/").arg(server.Port));
    ASSERT_TRUE(listedIdle("docs"));
    EXPECT_EQ(gui.Frame21->FPath().toStdString(), root.toStdString());

    const struct {
        Qt::Key Key;
        const char *Listed;
        QString Place;
    } steps[] = {
        {Qt::Key_Return, "inner.txt", address + "/docs"},
        {Qt::Key_Backspace, "top.txt", root},
    };
    for (const auto &step : steps) {
        if (step.Key == Qt::Key_Return)
            left->Controler()->SetFocusedByFileName("docs");
        QTest::keyClick(left->frmLVSyncsManager1->CurrentListView(), step.Key);
        ASSERT_TRUE(listedIdle(step.Listed)) << step.Listed;
        EXPECT_EQ(gui.Frame21->FPath().toStdString(), step.Place.toStdString()) << step.Listed;
        // The crumbs name the server without the root's slash.
        const QString crumbs = step.Place.endsWith(u'/') ? step.Place.chopped(1) : step.Place;
        EXPECT_EQ(left->QMCrumbBar1->Path().toStdString(), crumbs.toStdString()) << step.Listed;
    }
}
