/*
 * Drives the launcher bar and its settings dialog inside a real main window. The dialog edits a
 * working copy: Apply or a confirmed OK carries it to the bar, while Cancel or a refused OK leaves
 * the bar alone. The tests act through named controls, menu actions and drag events, then compare
 * the bar's entries, its toolbar buttons and the saved ini file. Questions are answered from a
 * scripted queue, which must be filled before the action that asks.
 */
#include "MainWindowFixture.h"

#include "foundation/SynTaskDialogVNX.h"
#include "shell/frmAppBarParams.h"
#include "shell/uAppBarView.h"
#include "foundation/uLanguageManager.h"
#include "support/ButtonAnswer.h"
#include "support/ArgumentRecorder.h"
#include "support/SlowMount.h"
#include "panels/uFileOpInterfaces.h"

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace shell;

// A main window whose launcher bar holds a program and two folders.
class AppBarParamsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        open();
        TAppBar &bar = window->AppBar()->Bar();
        // Clearing first fixes the indexes the tests rely on: 0 is the program, 1 is alpha and 2
        // is beta.
        bar.ClearAppBar(false);
        for (const QString &path : {WriteArgumentRecorder(pathOf("tool.sh"), pathOf("record")), makeDir("alpha"),
                                    makeDir("beta")})
            bar.AppendAppToBar(platform::UniqueIDList(foundation::PathToPIDL(path)).get(), true);
        // The entry is changed and the preselection made before the dialog is shown, so that it
        // opens on the program with -v in its parameters and nothing edited.
        bar.Entry(0).Parameters = "-v";
        dialog = window->AppBar()->SettingsDialog();
        dialog->PreSelectedItem = 0;
        dialog->show();
    }
    void TearDown() override
    {
        // The dialog is dismissed while its window still exists. Each test must therefore leave
        // the dialog pointer valid when it ends.
        control<QPushButton>("TBXBtnCancel")->click();
        MainWindowTest::TearDown();
    }
    TAppBar &bar() { return window->AppBar()->Bar(); }
    // Gives the bar's order as a list that can be compared at once, with a separator written as
    // "|".
    QStringList barPaths()
    {
        QStringList paths;
        for (int i = 0; i < bar().Count(); ++i)
            paths << (bar().Entry(i).IsSeparator() ? QString("|") : bar().Entry(i).Path);
        return paths;
    }
    template <class T> T *control(const char *Name) { return dialog->findChild<T *>(QLatin1String(Name)); }
    // Types through key events, as a user would, so the editor's change handling runs. The old
    // text is selected first and the typing replaces it; for an empty text there is no key to
    // type, so Delete removes the selection.
    void setText(const char *Editor, const QString &Text)
    {
        QLineEdit *edit = control<QLineEdit>(Editor);
        edit->selectAll();
        QTest::keyClicks(edit, Text.isEmpty() ? QString() : Text);
        if (Text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
    }
    QPushButton *apply() { return control<QPushButton>("TBXBtnApply"); }

    // Lives as long as the test, so the count of questions adds up over all its steps. A message
    // is recorded even when no answer was pushed for it.
    foundation::TScriptedTaskDialogAnswers answers;
    TfrmAppBarParams *dialog = nullptr;
};

TEST_F(AppBarParamsTest, ACaseOnlyChangeOfParametersIsAnEditAndApplyComesBack)
{
    EXPECT_FALSE(apply()->isEnabled());
    setText("SpTBXEdParams", "-V");
    EXPECT_TRUE(dialog->EntryWasEdited());
    EXPECT_TRUE(apply()->isEnabled());
    apply()->click();
    EXPECT_EQ(bar().Entry(0).Parameters, "-V");
    EXPECT_FALSE(apply()->isEnabled());
    setText("TntEdStartDir", pathOf("beta"));
    EXPECT_TRUE(apply()->isEnabled()) << "Apply is offered again after the next edit";
    apply()->click();
    EXPECT_EQ(bar().Entry(0).StartDir, pathOf("beta"));
    // The file is read afresh from disk, so this sees what was saved and not the bar's memory.
    const foundation::TMemIniFile ini(bar().IniPath);
    EXPECT_EQ(ini.ReadString("AppBar", "Parameters0", {}), "-V") << "Apply saves the bar";
}

TEST_F(AppBarParamsTest, AFailedStoreKeepsTheWorkingCopyAndTheSelection)
{
    const QStringList before = barPaths();
    // The selection travels with the moved entry, so the edit that follows applies to index 1.
    control<QToolButton>("TBXBtnMoveRight")->click();
    ASSERT_EQ(dialog->CurrentIndex(), 1);
    setText("SpTBXBEdPath", "/nonexistent/tool");
    // A path that does not exist is refused with a message. The order changed earlier is kept in
    // the working copy, but neither the bad path nor the new order reaches the bar.
    EXPECT_FALSE(dialog->Apply());
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Dialog.Content, frmAppBarNoPathItem);
    EXPECT_EQ(barPaths(), before);
    EXPECT_EQ(dialog->CurrentIndex(), 1);
    EXPECT_EQ(dialog->WorkingCopy()[1].Path, before[0]) << "the move is still in the working copy";
    // Leaving an entry has to store its edits first, so an invalid path also blocks the change of
    // selection.
    EXPECT_FALSE(dialog->SelectEntry(2));
    EXPECT_EQ(dialog->CurrentIndex(), 1) << "the entry stays selected";

    setText("SpTBXBEdPath", before[0]);
    EXPECT_TRUE(dialog->Apply());
    // With the path valid again the pending move goes through as well: program, alpha, beta
    // becomes alpha, program, beta.
    EXPECT_EQ(barPaths(), (QStringList{before[1], before[0], before[2]}));
}

TEST_F(AppBarParamsTest, AClearedPathBecomesASeparator)
{
    dialog->SelectEntry(1);
    // An empty path is valid, unlike a wrong one: it turns alpha into a separator at the same
    // position.
    setText("SpTBXBEdPath", "");
    EXPECT_TRUE(dialog->Apply());
    EXPECT_EQ(barPaths(), (QStringList{bar().Entry(0).Path, "|", pathOf("beta")}));
}

TEST_F(AppBarParamsTest, ANegativeIconNumberIsShownLastAndKept)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(pathOf("red.ico"), "ICO"));
    bar().Entry(2).IconFilePath = pathOf("red.ico");
    bar().Entry(2).SysIconID = -7;
    // The bar's entry was changed behind the dialog's back, so the working copy has to be taken
    // again before the entry is selected.
    dialog->Refresh();
    dialog->SelectEntry(2);
    QComboBox *icons = control<QComboBox>("TntCbImgIndex");
    // The icon file holds one image, which gives one choice; the negative number matches no
    // position in the file and is added after it.
    ASSERT_EQ(icons->count(), 2);
    EXPECT_EQ(icons->currentText(), "-7");
    EXPECT_FALSE(dialog->EntryWasEdited());
    // Editing another field makes Apply store the whole entry, which would lose the -7 if the box
    // could not represent it.
    setText("SpTBXEdParams", "x");
    EXPECT_TRUE(dialog->Apply());
    EXPECT_EQ(bar().Entry(2).SysIconID, -7);
    EXPECT_EQ(bar().Entry(2).IconFilePath, pathOf("red.ico"));
}

TEST_F(AppBarParamsTest, AMoveThenOkAsksOnceAndNoLeavesTheBar)
{
    const QStringList before = barPaths();
    control<QToolButton>("TBXBtnMoveRight")->click();
    // The answer No still closes the dialog, but drops the move.
    answers.Push(ButtonAnswer(foundation::mrNo));
    control<QPushButton>("TBXBtnOk")->click();
    EXPECT_EQ(answers.Questions().size(), 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(barPaths(), before);

    dialog->PreSelectedItem = 0;
    dialog->show();
    control<QToolButton>("TBXBtnRemoveApp")->click();
    answers.Push(ButtonAnswer(foundation::mrYes));
    control<QPushButton>("TBXBtnOk")->click();
    // The count includes the question of the first round, so removing the entry asked nothing by
    // itself and OK asked once.
    EXPECT_EQ(answers.Questions().size(), 2);
    EXPECT_EQ(barPaths(), before.mid(1));
}

TEST_F(AppBarParamsTest, TheBarsCommandsAreInTheMenusAndSwitchBigIcons)
{
    QToolBar *toolBar = window->AppBar()->ToolBar();
    const int small = toolBar->iconSize().width();
    QAction *big = window->Action("ActDisplayAppBarWithBigIcons");
    ASSERT_NE(big, nullptr);
    big->trigger();
    EXPECT_EQ(toolBar->iconSize().width(), 2 * small);
    EXPECT_TRUE(foundation::DisplayAppBarWithBigIcons);
    big->trigger();
    QAction *showHide = window->Action("ActShowHideAppBar");
    ASSERT_TRUE(showHide->isEnabled());
    showHide->trigger();
    EXPECT_TRUE(toolBar->isHidden());
    QMenu *view = window->menuBar()->findChild<QMenu *>("QMView1");
    EXPECT_TRUE(view->actions().contains(showHide));
    EXPECT_TRUE(view->actions().contains(big));
    QStringList buttons;
    for (QAction *button : toolBar->actions())
        buttons << button->text();
    // Hiding the bar leaves its buttons in place, and their texts are the names of the targets.
    EXPECT_EQ(buttons, (QStringList{"tool.sh", "alpha", "beta"}));
}

TEST_F(AppBarParamsTest, FilesDroppedOnAProgramButtonAreItsArguments)
{
    window->show();
    QToolBar *toolBar = window->AppBar()->ToolBar();
    QWidget *button = toolBar->widgetForAction(toolBar->actions().value(0));
    ASSERT_NE(button, nullptr);
    // The drop position is taken from the button's geometry, which means nothing until the toolbar
    // has been laid out.
    ASSERT_TRUE(WaitUntil([&] { return button->isVisible() && button->width() > 0; }));
    // The names hold a blank, an apostrophe and double quotes, so they arrive intact only if each
    // file is handed over as an argument of its own.
    const QStringList files{writeFile("one two.txt", "1"), writeFile("it's \"three\".txt", "3")};
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])});
    QDragEnterEvent enter(button->geometry().center(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::ShiftModifier);
    // sendEvent delivers at once, so the accepted state can be read on the next line. The enter
    // event comes before the drop, as in a real drag.
    QCoreApplication::sendEvent(toolBar, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(button->geometry().center()), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::ShiftModifier);
    QCoreApplication::sendEvent(toolBar, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The entry's own parameters come first and the dropped files follow in their order.
    EXPECT_EQ(RecordedArguments(pathOf("record")), QStringList{"-v"} + files);
    EXPECT_EQ(bar().Count(), 3) << "a drop on a button adds no button";

    // A point 20 pixels right of the last button lies on no button, so a drop there adds entries.
    const QPoint afterTheButtons(toolBar->widgetForAction(toolBar->actions().last())->geometry().right() + 20,
                                 button->geometry().center().y());
    window->AppBar()->DropAt(&data, afterTheButtons, Qt::NoModifier);
    // The new entries are looked at on a worker first.
    ASSERT_TRUE(WaitUntil([&] { return bar().Count() == 5; })) << bar().Count();
    // The two files follow the three existing entries as 3 and 4, in the order they were dropped.
    EXPECT_EQ(bar().Entry(4).Path, files[1]);
    const foundation::TMemIniFile ini(bar().IniPath);
    EXPECT_FALSE(ini.ReadString("AppBar", "PIDL4-1", {}).isEmpty()) << "new buttons are saved at once";
}

namespace {

// The operation dialog, recording the folder a drop asks it to fill and
// the items it lists.
class TRecordingFileOp : public panels::TformFileOp {
public:
    // Ran is kept by reference and written when the operation runs, so the list must outlive the
    // dialog.
    TRecordingFileOp(QWidget *Owner, QStringList &Ran)
        : panels::TformFileOp(Owner)
        , FRan(Ran)
    {
    }
    int AddFOToList() override { return 0; }
    void ListFOParams(int, const platform::PShellFolder &, PCItemIDList, platform::UniqueIDList aFullPIDL, int,
                      bool) override
    {
        FItems << foundation::PIDLToParsingName(aFullPIDL.get());
    }
    // Records one line in place of the file operation, for example "/folder <- /local.txt", with
    // several items parted by blanks.
    void Run() override { FRan << CurrentDirectory + " <- " + FItems.join(u' '); }

private:
    QStringList &FRan;
    QStringList FItems;
};

} // namespace

// Drops on the bar with the entry or the dropped files on a file system
// that answers each call slowly: the window's thread never calls it, and
// each drop still does its job once a worker looked.
TEST_F(AppBarParamsTest, DropsOfASlowMountAreLookedAtOnAWorker)
{
    const TSlowMount mount(pathOf("mnt"), 1, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString slowFile = mount.FilePath(0);
    const QString slowFolder = QFileInfo(slowFile).absolutePath();
    // The slow folder becomes entry 3, after the three from SetUp.
    bar().AppendAppToBar(platform::UniqueIDList(foundation::PathToPIDL(slowFolder)).get(), true);
    window->show();
    QToolBar *toolBar = window->AppBar()->ToolBar();
    // Gives (-1, -1) while the button is missing or not laid out, so the wait below can test for x
    // of at least 0.
    const auto buttonCentre = [&](int Index) {
        QWidget *button = toolBar->widgetForAction(toolBar->actions().value(Index));
        return button && button->isVisible() && button->width() > 0 ? button->geometry().center() : QPoint(-1, -1);
    };
    ASSERT_TRUE(WaitUntil([&] { return buttonCentre(3).x() >= 0; }));
    const QPoint afterTheButtons(toolBar->widgetForAction(toolBar->actions().last())->geometry().right() + 20,
                                 buttonCentre(0).y());
    QStringList ran;
    panels::RegisterFormFileOpClass(
        [&ran](QWidget *Owner, const QString &, const QString &) { return new TRecordingFileOp(Owner, ran); });
    // The registered factory holds a reference to ran. The guard is declared after ran and so runs
    // before it is destroyed, also when an assertion ends the test early.
    const auto unregister = qScopeGuard([] { panels::RegisterFormFileOpClass(nullptr); });
    const QString local = writeFile("local.txt", "l");

    // The cases share one bar and run in order. The first two add no button, so the third expects
    // 4 + 1 = 5 entries with the new one at index 4.
    const struct {
        const char *Name;
        QPoint At;
        QString Dropped;
        std::function<bool()> Done;
    } cases[] = {
        {"a slow file handed to a program", buttonCentre(0), slowFile,
         [&] { return RecordedArguments(pathOf("record")) == QStringList{"-v", slowFile}; }},
        {"a file copied into a slow folder's entry", buttonCentre(3), local,
         [&] { return WaitUntil([&] { return ran == QStringList{slowFolder + " <- " + local}; }, 60000); }},
        {"a slow file added to the bar", afterTheButtons, slowFile,
         [&] { return WaitUntil([&] { return bar().Count() == 5 && bar().Entry(4).Path == slowFile; }, 60000); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(c.Dropped)});
        // Preparing the entry may touch the mount from this thread, so only calls made after this
        // point count against the case.
        const qsizetype callsBefore = mount.CallsFrom().size();
        QDragEnterEvent enter(c.At, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(toolBar, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(c.At), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(toolBar, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_TRUE(c.Done());
        // The calls are compared as one joined text, so a failure prints which ones were made.
        EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "")
            << "calls from the window's thread";
    }
}

// An empty bar still shows, with a hint where to drop; the first button
// replaces the hint.
TEST_F(AppBarParamsTest, AnEmptyBarShowsWhereToDrop)
{
    window->show();
    QToolBar *toolBar = window->AppBar()->ToolBar();
    bar().ClearAppBar(false);
    // The label is looked up anew each time, because it may be created or removed when the bar
    // changes; a kept pointer could go stale.
    const auto hint = [&] { return toolBar->findChild<QLabel *>("AppBarEmptyHint"); };
    ASSERT_TRUE(WaitUntil([&] { return hint() && hint()->isVisible(); }));
    EXPECT_EQ(hint()->text(), frmAppBarEmptyHint);
    // The bar must keep some height, or there would be nowhere to drop the first item.
    EXPECT_GT(toolBar->height(), 0);
    bar().AppendAppToBar(platform::UniqueIDList(foundation::PathToPIDL(makeDir("gamma"))).get(), true);
    ASSERT_EQ(bar().Count(), 1);
    EXPECT_TRUE(WaitUntil([&] { return !hint() || !hint()->isVisible(); }));
    QStringList buttons;
    for (QAction *button : toolBar->actions())
        buttons << button->text();
    // The hint must not remain among the toolbar's actions once a real button exists.
    EXPECT_EQ(buttons, QStringList{"gamma"});
}

TEST_F(AppBarParamsTest, AHiddenBarStaysHiddenAfterARestart)
{
    window->show();
    window->Action("ActShowHideAppBar")->trigger();
    ASSERT_TRUE(window->AppBar()->ToolBar()->isHidden());
    control<QPushButton>("TBXBtnCancel")->click();
    // The first window is destroyed before the second opens, so the new one can take its state
    // only from what was saved.
    window.reset();
    open();
    window->show();
    EXPECT_TRUE(window->AppBar()->ToolBar()->isHidden());
    EXPECT_FALSE(window->Action("ActShowHideAppBar")->isChecked());
    EXPECT_EQ(window->AppBar()->Bar().Count(), 3) << "the bar was saved when the window closed";
    // TearDown presses Cancel through this pointer, so it has to name the dialog of the new
    // window.
    dialog = window->AppBar()->SettingsDialog();
}

TEST_F(AppBarParamsTest, TheContextMenuFitsTheItemAndAsksBeforeRemoving)
{
    TAppBarView &view = *window->AppBar();
    QMenu *menu = view.ContextMenu();
    const auto item = [menu](const char *Name) { return menu->findChild<QAction *>(Name); };
    // A null identifier inserts a separator, which makes the order program, separator, alpha,
    // beta.
    bar().InsertIntoBar(nullptr, 1);
    view.PopUpContextMenu(1, QPoint(10, 10));
    // The menu does not block and is needed only for its preparation: texts and visibility of its
    // items can still be read once it is hidden.
    menu->hide();
    EXPECT_EQ(item("AppBarDeletebutton")->text(), frmAppBarRemSeparator);
    for (const char *hidden : {"AppBarAddseparator", "AppBarGotoAppDir", "AppBarLaunch", "AppBarRunAs"})
        EXPECT_FALSE(item(hidden)->isVisible()) << hidden;

    view.PopUpContextMenu(2, QPoint(10, 10));
    menu->hide();
    EXPECT_EQ(item("AppBarDeletebutton")->text(), frmAppBarRemButton);
    EXPECT_FALSE(item("AppBarRunAs")->isVisible()) << "a folder is not run with raised rights";
    answers.Push(ButtonAnswer(foundation::mrNo));
    // The command works on the item the menu was last opened for, here alpha at index 2. After No
    // all four entries remain; after Yes alpha alone is gone.
    item("AppBarDeletebutton")->trigger();
    EXPECT_EQ(bar().Count(), 4);
    answers.Push(ButtonAnswer(foundation::mrYes));
    item("AppBarDeletebutton")->trigger();
    EXPECT_EQ(barPaths(), (QStringList{bar().Entry(0).Path, "|", pathOf("beta")}));

    view.PopUpContextMenu(0, QPoint(10, 10));
    menu->hide();
    EXPECT_TRUE(item("AppBarRunAs")->isVisible());
    answers.Push(ButtonAnswer(foundation::mrNo));
    // Removing everything asks in the same way, and Yes takes the separator along with the
    // buttons.
    item("AppBarDeleteAllbuttons")->trigger();
    EXPECT_EQ(bar().Count(), 3);
    answers.Push(ButtonAnswer(foundation::mrYes));
    item("AppBarDeleteAllbuttons")->trigger();
    EXPECT_EQ(bar().Count(), 0);
}

// The bar's hints and the dialog's captions, hints, choices and messages
// come from the language file; switching the language back gives the
// built-in texts again.
TEST_F(AppBarParamsTest, TheTextsComeFromTheLanguageFile)
{
    // The constants section holds texts looked up by name, while the form's section names a
    // control and its property. The accented letters are written as UTF-8 bytes. Only some texts
    // are given, so the fallback to the built-in ones is tested too.
    writeFile("Lang/Francais.lng",
              "[Header]\nLangID=1036\n[$CONSTANTS]\nfrmAppBarPath=Chemin :\nfrmAppBarParams=Arguments :\n"
              "frmAppBarNoPathItem=Le chemin de l'\xc3\xa9l\xc3\xa9ment n'existe pas !\nfrmAppBarWinModeHidden=CACH\xc3\x89\n"
              "[formAppBarParams]\nCaption=Param\xc3\xa8tres des applications\nlblPath.Caption=&Chemin\n"
              "TBXBtnAddApp.Hint=Ajouter un raccourci\nTBXBtnApply.Caption=&Appliquer\n");
    foundation::LanguageManager().ScanForLangFiles(pathOf("Lang"));
    const auto restore = qScopeGuard([] { foundation::LanguageManager().SetCurrentLanguageID(0); });
    QToolBar *launcher = window->AppBar()->ToolBar();
    // Searches the toolbar on each call, so it reads the hint of the button that exists now, even
    // if a language change has replaced it.
    const auto firstHint = [&] {
        for (const QAction *button : launcher->actions())
            if (button->objectName() == "AppBarButton0")
                return button->toolTip();
        return QString();
    };
    ASSERT_TRUE(firstHint().contains("Path: ")) << firstHint().toStdString();

    foundation::LanguageManager().SetCurrentLanguageID(1036);
    EXPECT_TRUE(firstHint().contains("Chemin : ")) << "the hints are made again";
    EXPECT_TRUE(firstHint().contains("Arguments : -v"));
    EXPECT_FALSE(firstHint().contains("Path: "));
    // The bar's hints are checked directly after the switch, but the dialog's texts only after it
    // has been shown again.
    dialog->hide();
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Param\u00e8tres des applications");
    EXPECT_EQ(control<QLabel>("lblPath")->text(), "&Chemin");
    EXPECT_EQ(control<QLabel>("lblParams")->text(), "Para&meters") << "not in the file: built in";
    EXPECT_EQ(control<QToolButton>("TBXBtnAddApp")->toolTip(), "Ajouter un raccourci");
    EXPECT_EQ(apply()->text(), "&Appliquer");
    EXPECT_EQ(control<QComboBox>("TntCbWindowMode")->itemText(0), "CACH\u00c9");
    setText("SpTBXBEdPath", "/nonexistent/tool");
    EXPECT_FALSE(dialog->Apply());
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Dialog.Content, "Le chemin de l'\u00e9l\u00e9ment n'existe pas !");
    // The valid path is put back so that the refused edit does not linger while the language is
    // switched and the dialog shown again.
    setText("SpTBXBEdPath", bar().Entry(0).Path);

    foundation::LanguageManager().SetCurrentLanguageID(0);
    EXPECT_TRUE(firstHint().contains("Path: "));
    dialog->hide();
    dialog->show();
    EXPECT_EQ(control<QLabel>("lblPath")->text(), "Application &Path");
    EXPECT_EQ(control<QComboBox>("TntCbWindowMode")->itemText(0), "HIDDEN");
}

// The file dialogs for the target and the icon list hidden files exactly
// when the panels do.
TEST_F(AppBarParamsTest, TheBrowseDialogsFollowTheHiddenFilesSetting)
{
    // The leading dot is what makes the file hidden.
    writeFile("tools/.hidden-tool", "#!/bin/sh\n");
    const auto restore = qScopeGuard([] { foundation::ShowHiddenSystem = false; });
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        foundation::ShowHiddenSystem = hidden;
        for (const char *browse : {"PathBrowseButton", "IconBrowseButton"}) {
            // Starts as the wrong answer, so the check fails if the callback never reaches the
            // file dialog.
            bool listsHidden = !hidden;
            // The callback is queued before the click, because the click runs the file dialog
            // modally and returns only once it is closed. Rejecting it there lets the test go on.
            QTimer::singleShot(0, [&] {
                auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                ASSERT_NE(files, nullptr);
                listsHidden = files->filter().testFlag(QDir::Hidden);
                files->reject();
            });
            control<QToolButton>(browse)->click();
            EXPECT_EQ(listsHidden, hidden) << browse;
        }
    }
    // A hidden program chosen there becomes the entry.
    QTimer::singleShot(0, [&] {
        auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        files->selectFile(pathOf("tools/.hidden-tool"));
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(files)->accept();
    });
    foundation::ShowHiddenSystem = true;
    control<QToolButton>("PathBrowseButton")->click();
    EXPECT_EQ(dialog->WorkingCopy()[0].Path, pathOf("tools/.hidden-tool"));
}

// Choosing another icon shows it on the entry's preview button at once,
// before the entry is stored.
TEST_F(AppBarParamsTest, ThePreviewShowsTheChosenIconBeforeItIsStored)
{
    for (const auto &[name, colour] : {std::pair{"red.png", Qt::red}, std::pair{"blue.png", Qt::blue}}) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(pathOf(name)));
    }
    bar().Entry(1).IconFilePath = pathOf("red.png");
    bar().Entry(1).SysIconID = 0;
    // The red icon is loaded into the bar's entry before Refresh, so the dialog starts from a
    // preview that is known to be red.
    bar().LoadIconFromDiskAndApply(bar().Entry(1));
    dialog->Refresh();
    dialog->SelectEntry(1);
    // Fetches the button and its icon on each call and samples the middle of the 16 by 16 picture,
    // away from its edges.
    const auto previewColour = [&] {
        const QAction *button = dialog->findChild<QToolBar *>("SpTBXAppToolbar")->actions().at(1);
        return QColor(button->icon().pixmap(16, 16).toImage().pixel(8, 8));
    };
    ASSERT_EQ(previewColour(), QColor(Qt::red));
    setText("TntEdIconPath", pathOf("blue.png"));
    // There is no wait here: the preview has to change while the text is being edited, though the
    // bar's entry keeps its old file.
    EXPECT_EQ(previewColour(), QColor(Qt::blue));
    EXPECT_EQ(bar().Entry(1).IconFilePath, pathOf("red.png")) << "nothing is stored yet";
    EXPECT_TRUE(dialog->EntryWasEdited());
}
