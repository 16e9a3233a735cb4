/*
 * Drives the options dialog and the map settings dialog through their real widgets, then checks
 * the outcome in the widgets, in the process-wide settings variables and in the ini file on disk.
 * A test either triggers the window's Preferences command, where a queued callback works the modal
 * dialog, or builds a dialog alone and calls its apply method directly. Settings variables are set
 * before a page is shown, because showing a page loads it from them. Widgets are looked up by
 * object name, so renaming one in a dialog breaks these tests at run time and not at compile time.
 * Skin, language, restart flag and settings outlive a single test, which is why the fixtures set
 * them again around each one.
 */
#include "MainWindowFixture.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/uColors.h"
#include "foundation/uQMPlugins.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsSecrets.h"
#include "foundation/uSkinEngine.h"
#include "shell/QMOptionsUnit.h"
#include "shell/frmAutoUpdate.h"
#include "viewer/frmMapsSettings.h"
#include "shell/uHelpCommands.h"
#include "foundation/uLanguageManager.h"
#include "shell/uMainMenus.h"
#include "shell/uOptionsListEditors.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace shell;

namespace {

// Searches the whole widget tree below Parent by type and exact, case-sensitive object name. A
// miss is recorded as a failure but null is still returned, since the ASSERT macros cannot be used
// in a function that returns a value.
template <typename T> T *Child(const QWidget *Parent, const char *Name)
{
    T *child = Parent->findChild<T *>(QLatin1String(Name));
    EXPECT_NE(child, nullptr) << Name;
    return child;
}

// QAbstractButton covers push buttons, tool buttons, check boxes and radio buttons alike. click()
// does nothing on a disabled button, so a click without effect may mean that the button was not
// enabled.
void Click(const QWidget *Parent, const char *Name)
{
    if (auto *button = Child<QAbstractButton>(Parent, Name))
        button->click();
}

// What the disk holds once every settings save was written.
QByteArray FileBytes(const QString &Path)
{
    // Saves can still be pending when the call that asked for them has returned, so the file is
    // read only after their count has reached zero.
    EXPECT_TRUE(WaitUntil([] { return foundation::PendingSettingsWrites() == 0; }));
    QFile file(Path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Joins both texts of the question, so a test can look for a phrase without knowing which of the
// two holds it.
QString QuestionText(const foundation::TTaskDialogQuestion &Question)
{
    return Question.Dialog.MainInstruction + u'\n' + Question.Dialog.Content;
}

// Moves the mouse over a list's row, as a user pointing at it.
void HoverRow(QAbstractItemView *List, int Row)
{
    // visualRect answers in viewport coordinates, which is why the event goes to the viewport and
    // not to the list itself.
    const QPoint at = List->visualRect(List->model()->index(Row, 0)).center();
    QMouseEvent move(QEvent::MouseMove, at, List->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers at once, so whatever the list does on hovering has been done when this
    // returns.
    QApplication::sendEvent(List->viewport(), &move);
}

} // namespace

// Shared ground for the dialog tests. It offers two ways in: openDialog for a dialog without a
// window, and runPreferences for the path through the main window, which also shows that the
// window takes over what was applied.
class OptionsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Fills the settings variables from the file before any dialog exists, since a test that
        // never opens a window would otherwise start from what the test before it left.
        foundation::LoadSettings(foundation::IniFilePath);
        SetRestartRequested(false);
    }
    void TearDown() override
    {
        // Done here and not at the end of the tests, because TearDown also runs after an ASSERT
        // has cut a test short. The next test then starts with the default skin, language 0 and no
        // restart request.
        SetRestartRequested(false);
        foundation::SkinManager().SetSkin(QStringLiteral("Default"));
        foundation::LanguageManager().SetCurrentLanguageID(0);
        MainWindowTest::TearDown();
    }
    // A dialog on its own, shown at a page (which loads it).
    std::unique_ptr<TQMOptions> openDialog(TQMOptions::TPage Page = TQMOptions::tiDisplay)
    {
        // The dialog is shown without being modal, so the call returns and the test works it
        // directly. The caller owns it, and destroying it ends the dialog.
        auto dialog = std::make_unique<TQMOptions>();
        dialog->show();
        dialog->ShowPage(Page);
        return dialog;
    }
    // Runs the window's Preferences command; Act works the modal dialog.
    void runPreferences(const std::function<void(TQMOptions &)> &Act)
    {
        bool acted = false;
        // Queued before the command is triggered, because trigger() does not return while the
        // modal dialog is open. The callback runs inside the dialog's own event loop, and its
        // references to locals stay valid as trigger() is still on the stack.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TQMOptions *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            acted = true;
            Act(*dialog);
            // An Act that leaves the dialog open, for instance through a failed ASSERT, would keep
            // trigger() from ever returning, so the dialog is closed here.
            if (dialog->isVisible())
                dialog->reject();
        });
        window->Action(QStringLiteral("ActPreferences"))->trigger();
        // Catches a command that opened no dialog: the callback has not run by then, and without
        // this check a test whose expectations all sit in Act would pass.
        EXPECT_TRUE(acted);
    }
};

// Loading every page and storing it again must reproduce the file exactly, so a page that rounds,
// reorders or fills in a value while loading fails here.
TEST_F(OptionsTest, OkWithoutChangesLeavesTheSettingsFileByteForByte)
{
    writeSettings("[General]\r\nGridLine=1\r\n[QuickView]\r\nForcedViewModeCnt=1\r\nForcedViewMode_0=*.log|2\r\n");
    open();
    // Saving once first brings the handwritten file into the form SaveSettings gives it. The
    // comparison then shows only what OK changed and not the difference in layout.
    foundation::SaveSettings(foundation::IniFilePath);
    const QByteArray before = FileBytes(foundation::IniFilePath);
    runPreferences([](TQMOptions &Dialog) {
        // A page is loaded when it is shown, so each one has to be visited to take part in the
        // round trip.
        for (int page = 0; page < TQMOptions::PageCount; ++page)
            Dialog.ShowPage(TQMOptions::TPage(page));
        EXPECT_FALSE(Dialog.ApplyEnabled()) << "loading a page is no change";
        Click(&Dialog, "BtnOK");
    });
    EXPECT_EQ(FileBytes(foundation::IniFilePath), before);
}

// A viewer stores its own section itself: OK in the window's options, the
// immersive theme switch and the window's close keep what a viewer stored
// since the window read the file, and the viewers page shows it.
TEST_F(OptionsTest, WhatAViewerStoredIsKept)
{
    writeSettings("[QuickView]\r\nForcedViewModeCnt=1\r\nForcedViewMode_0=*.log|2\r\n");
    open();
    // Plays the viewer: it writes to the file through an ini object of its own and leaves the
    // settings variables alone, so the window has no notice of the change. Entries beyond the new
    // count are not removed, which is harmless here because reading goes by the count.
    const auto viewerStores = [](const QStringList &Modes, int OpenWith) {
        foundation::TMemIniFile ini(foundation::IniFilePath);
        ini.WriteInteger(QStringLiteral("QuickView"), QStringLiteral("ForcedViewModeCnt"), int(Modes.size()));
        for (int i = 0; i < Modes.size(); ++i)
            ini.WriteString(QStringLiteral("QuickView"), QStringLiteral("ForcedViewMode_%1").arg(i), Modes[i]);
        ini.WriteInteger(QStringLiteral("QuickView"), QStringLiteral("OpenWithMode"), OpenWith);
        ini.UpdateFile();
    };
    // Packs the viewer's section into one string for comparing: the modes joined by commas, a
    // slash, then OpenWithMode. The modes *.log|2 and *.md|1 with OpenWithMode 2 give
    // "*.log|2,*.md|1/2". A missing OpenWithMode shows as -1.
    const auto stored = []() -> QString {
        const foundation::TMemIniFile ini(foundation::IniFilePath);
        QStringList modes;
        for (int i = 0; i < ini.ReadInteger(QStringLiteral("QuickView"), QStringLiteral("ForcedViewModeCnt"), 0); ++i)
            modes << ini.ReadString(QStringLiteral("QuickView"), QStringLiteral("ForcedViewMode_%1").arg(i), QString());
        return modes.join(u',') + u'/'
               + QString::number(ini.ReadInteger(QStringLiteral("QuickView"), QStringLiteral("OpenWithMode"), -1));
    };

    // First round: the viewers page is not shown, so OK has to leave the viewer's section as it
    // stands on disk and not write back the values the window read at its start.
    viewerStores({"*.log|2", "*.md|1"}, 2);
    runPreferences([](TQMOptions &Dialog) {
        Dialog.ShowPage(TQMOptions::tiExploration);
        Child<QCheckBox>(&Dialog, "ChckGrid")->setChecked(true);
        Click(&Dialog, "BtnOK");
    });
    EXPECT_EQ(stored(), "*.log|2,*.md|1/2") << "OK";
    // Shows that OK did write the file. Without this, the section could have survived merely
    // because nothing was saved.
    EXPECT_TRUE(foundation::TMemIniFile(foundation::IniFilePath).ReadBool(QStringLiteral("General"),
                                                                          QStringLiteral("GridLine"), false));

    viewerStores({"*.ini|3"}, 1);
    window->Action(QStringLiteral("ActImmersiveTheme"))->trigger();
    EXPECT_EQ(stored(), "*.ini|3/1") << "the theme switch";

    // Third round: now the viewers page is shown, so OK stores its rows too. The page sorts them
    // by mask, so *.ini, *.cfg goes in and *.cfg, *.ini comes out, with the modes unchanged.
    viewerStores({"*.ini|3", "*.cfg|4"}, 0);
    runPreferences([](TQMOptions &Dialog) {
        Dialog.ShowPage(TQMOptions::tiViewers);
        EXPECT_EQ(Child<QTreeWidget>(&Dialog, "lvFileViewMode")->topLevelItemCount(), 2) << "the page shows them";
        Dialog.ShowPage(TQMOptions::tiExploration);
        Child<QCheckBox>(&Dialog, "ChckGrid")->setChecked(false);
        Click(&Dialog, "BtnOK");
    });
    EXPECT_EQ(stored(), "*.cfg|4,*.ini|3/0") << "OK with the viewers page, in its order";

    viewerStores({"*.txt|0"}, 2);
    // Destroying the window runs its closing code, which must not overwrite what was stored a
    // moment ago.
    window.reset();
    EXPECT_EQ(stored(), "*.txt|0/2") << "the window's close";
}

// The manager is reached through a global that is null again once the window is gone, so code that
// can run without a window has to check it.
TEST_F(OptionsTest, WindowHoldsTheThumbnailPluginsWhileItLives)
{
    open();
    EXPECT_NE(foundation::ThumbnailPluginManager(), nullptr);
    window.reset();
    EXPECT_EQ(foundation::ThumbnailPluginManager(), nullptr);
}

TEST_F(OptionsTest, ApplyStoresTheShownPagesAndTheWindowTakesThem)
{
    open();
    runPreferences([](TQMOptions &Dialog) {
        Dialog.ShowPage(TQMOptions::tiExploration);
        // Index 2 of the list is also the number of the style: it comes back below as StyleLV1 2,
        // as the checked state of ActIconsL and as the value in the file.
        Child<QComboBox>(&Dialog, "cboDispLeft")->setCurrentIndex(2);
        Child<QCheckBox>(&Dialog, "ChckGrid")->setChecked(true);
        Child<QCheckBox>(&Dialog, "chkShowCreationColumn")->setChecked(true);
        Dialog.ShowPage(TQMOptions::tiFileColors);
        // The odd capitals belong to the object's name. The lookup is case-sensitive, so they have
        // to stay as they are here and in the dialog.
        Child<QLineEdit>(&Dialog, "edFileCOlor")->setText(QStringLiteral("*.log"));
        Click(&Dialog, "btnAdd");
        EXPECT_TRUE(Dialog.ApplyEnabled());
        Click(&Dialog, "BtnOK");
    });
    EXPECT_EQ(foundation::StyleLV1, 2);
    EXPECT_TRUE(window->Action(QStringLiteral("ActIconsL"))->isChecked());
    EXPECT_TRUE(foundation::ShowColumnCreationDate);
    // The defaults passed to the reads below differ from the expected values, so a key that was
    // never written fails the test.
    const foundation::TMemIniFile ini(foundation::IniFilePath);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("LeftPane"), QStringLiteral("StyleLV1"), -1), 2);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("General"), QStringLiteral("GridLine"), false));
    ASSERT_FALSE(foundation::FileColors.isEmpty());
    // An added mask goes to the end of the list, after the colours that were there before.
    EXPECT_EQ(foundation::FileColors.last().FileExtension, QStringLiteral("*.log"));
}

// The classic menus or the ribbon: the General page's choice shows at once
// in the window and is stored.
TEST_F(OptionsTest, TheClassicOrRibbonChoiceSwitchesTheWindow)
{
    open();
    // isVisible() is false for every child of a window that is not shown, so the checks on the
    // ribbon and the menu bar need the window on screen.
    window->show();
    // Goes to the classic menus and back again, so both directions are covered. The check box is
    // expected to start as the opposite of the choice, which means the window must open with the
    // ribbon.
    for (const bool classic : {true, false}) {
        SCOPED_TRACE(classic);
        runPreferences([classic](TQMOptions &Dialog) {
            QCheckBox *choice = Child<QCheckBox>(&Dialog, "chkShowClassicUI");
            EXPECT_TRUE(choice->isVisibleTo(&Dialog));
            EXPECT_EQ(choice->isChecked(), !classic);
            choice->setChecked(classic);
            Click(&Dialog, "BtnOK");
        });
        EXPECT_EQ(window->MainMenus()->RibbonBar()->isVisible(), !classic);
        EXPECT_EQ(window->menuBar()->isVisible(), classic);
        // The default is the opposite of the expected value, so a missing key cannot pass for a
        // stored choice.
        EXPECT_EQ(foundation::TMemIniFile(foundation::IniFilePath)
                      .ReadBool(QStringLiteral("General"), QStringLiteral("ShowOldToolbars"), !classic),
                  classic);
    }
}

// The update description's and the news feed's addresses are set here:
// https or nothing (the check is off); anything else is refused with a
// message naming it, and nothing is stored.
TEST_F(OptionsTest, WebAddressesAreHttpsOrEmpty)
{
    const struct {
        const char *VersionInfo;
        const char *Feed;
        const char *Refused; // empty: taken
    } cases[] = {
        {"https://example.org/info.xml", "https://example.org/feed.xml", ""},
        {"http://example.org/info.xml", "", "update description address \"http://example.org/info.xml\""},
        {"", "file:///etc/passwd", "news feed address \"file:///etc/passwd\""},
        {"", "", ""},
    };
    // Hold the addresses of the last accepted round, since a refused one must leave them in place.
    // Round one stores both, rounds two and three are refused and still find them, and round four
    // empties both. In round three the empty description address is valid in itself, yet it is not
    // stored, because the feed beside it is refused.
    QString storedVersionInfo;
    QString storedFeed;
    for (const auto &c : cases) {
        // Takes the questions in place of a real message box and records them. It is made anew in
        // each round, so the count checked below belongs to this round alone.
        foundation::TScriptedTaskDialogAnswers answers;
        std::unique_ptr<TQMOptions> dialog = openDialog();
        Child<QLineEdit>(dialog.get(), "edVersionInfoURL")->setText(QLatin1String(c.VersionInfo));
        Child<QLineEdit>(dialog.get(), "edNewsFeedURL")->setText(QLatin1String(c.Feed));
        const bool applied = dialog->BtnApplyClick();
        EXPECT_EQ(applied, QLatin1String(c.Refused).isEmpty()) << c.VersionInfo << c.Feed;
        if (applied) {
            EXPECT_TRUE(answers.Questions().isEmpty());
            storedVersionInfo = QLatin1String(c.VersionInfo);
            storedFeed = QLatin1String(c.Feed);
        } else {
            ASSERT_EQ(answers.Questions().size(), 1);
            EXPECT_TRUE(QuestionText(answers.Questions().first()).contains(QLatin1String(c.Refused)))
                << QuestionText(answers.Questions().first()).toStdString();
        }
        const foundation::TMemIniFile ini(foundation::IniFilePath);
        EXPECT_EQ(ini.ReadString(QStringLiteral("AutoUpdate"), QStringLiteral("VersionInfoURL"), QString()),
                  storedVersionInfo);
        EXPECT_EQ(ini.ReadString(QStringLiteral("AutoUpdate"), QStringLiteral("NewsFeedURL"), QString()), storedFeed);
        // The variables in memory must agree with the file after a refusal as well as after an
        // apply.
        EXPECT_EQ(AutoUpdateVersionInfoURL, storedVersionInfo);
        EXPECT_EQ(NewsFeedURL, storedFeed);
    }
}

// Style and flow are two settings behind one list. The first five entries stand for styles 0 to 4,
// while the sixth, Flow, turns the flow on and stores style 0.
TEST_F(OptionsTest, DisplayModeChoiceSetsTheStyleAndTheFlow)
{
    const QStringList modes = {"Details", "Large", "Icons", "List", "Thumbnails", "Flow"};
    const struct {
        const char *Selected;
        int Chosen; // -2: leave as loaded
        int Style;
        bool Flow;
    } cases[] = {
        {"Flow", -2, 0, true},     // a panel showing the flow keeps mode 0 with the flow
        {"Details", 3, 3, false},  // a mode chosen hides the flow
        {"Icons", -1, 4, false},   // no choice: the style stays, the flow goes
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Selected);
        // Both start away from what most rounds expect: the style at 4 and the flow at the
        // opposite of the result. Round one goes from 4 without flow to 0 with it, round two from
        // 4 with flow to 3 without, and round three keeps 4 and only loses the flow.
        foundation::StyleLV1 = 4;
        foundation::ThumbFlowLV1Visible = !c.Flow;
        auto dialog = std::make_unique<TQMOptions>();
        // The lists and the selected names have to be set before the page is shown, because
        // loading the page fills the combo boxes from them. The selection is matched by name and
        // not by index.
        dialog->ListDispLeft = dialog->ListDispRight = modes;
        dialog->SelectedDisplayModeLeft = QLatin1String(c.Selected);
        dialog->SelectedDisplayModeRight = QStringLiteral("Details");
        dialog->show();
        dialog->ShowPage(TQMOptions::tiExploration);
        auto *left = Child<QComboBox>(dialog.get(), "cboDispLeft");
        EXPECT_EQ(left->currentText(), QLatin1String(c.Selected));
        if (c.Chosen != -2)
            left->setCurrentIndex(c.Chosen);
        ASSERT_TRUE(dialog->BtnApplyClick());
        EXPECT_EQ(foundation::StyleLV1, c.Style);
        EXPECT_EQ(foundation::ThumbFlowLV1Visible, c.Flow);
    }
}

// The window hands every view mode, Thumb Flow sixth: a flow turned on with
// its key is what the page shows and keeps, and the page can choose it.
TEST_F(OptionsTest, WindowOffersThumbFlowAndApplyKeepsIt)
{
    // The flow is stored as off so that the action below turns it on, whatever the default may be.
    writeSettings("[LeftPane]\r\nThumbFlowLV1Visible=0\r\n");
    open();
    window->show();
    window->Action(QStringLiteral("ActFlowL"))->trigger();
    ASSERT_TRUE(window->Frame21->ThumbFlowShown());
    runPreferences([](TQMOptions &Dialog) {
        Dialog.ShowPage(TQMOptions::tiExploration);
        auto *left = Child<QComboBox>(&Dialog, "cboDispLeft");
        auto *right = Child<QComboBox>(&Dialog, "cboDispRight");
        ASSERT_EQ(left->count(), 6);
        // Index 5 is the sixth entry. The page must show the flow and not the style underneath it,
        // or applying would switch the panel back.
        EXPECT_EQ(left->currentIndex(), 5) << left->currentText().toStdString();
        EXPECT_EQ(right->currentIndex(), 0);
        right->setCurrentIndex(5);
        // Apply leaves the dialog open and OK follows on the same loaded page, so the choice has
        // to survive both.
        Click(&Dialog, "BtnApply");
        Click(&Dialog, "BtnOK");
    });
    EXPECT_TRUE(window->Frame21->ThumbFlowShown()) << "Apply keeps the flow of Ctrl+6";
    EXPECT_TRUE(window->Frame22->ThumbFlowShown()) << "the page chose it";
    EXPECT_TRUE(window->Action(QStringLiteral("ActFlowR"))->isChecked());
}

// The track bar counts in pixels at 96 per inch, while the setting holds pixels of the actual
// screen. At 144 per inch, 200 pixels load as 200 x 96 / 144 = 133.3, shown as 133.
TEST_F(OptionsTest, ThumbnailTrackBarWorksInUnitsOf96PixelsPerInch)
{
    // Has to be in place before the dialog is opened, because loading the page already converts
    // with the screen's resolution.
    foundation::SetSettingsScreenOverride(foundation::TScreenFacts{144, {0, 0, 2400, 1500}, {0, 0, 2400, 1500}});
    foundation::ThumbnailSize = 200;
    auto dialog = openDialog(TQMOptions::tiThumbs);
    auto *track = Child<QSlider>(dialog.get(), "trckThumb");
    EXPECT_EQ(track->value(), 133);
    EXPECT_EQ(Child<QLabel>(dialog.get(), "lblThumbSize")->text(), QStringLiteral("133"));
    EXPECT_FALSE(dialog->ApplyEnabled());
    // Moving away and back marks the page as changed although the value ends where it began.
    // Applying 133 gives 199.5, which must round up to the original 200; cutting it off would
    // shrink the size by a pixel.
    track->setValue(134);
    EXPECT_TRUE(dialog->ApplyEnabled());
    track->setValue(133);
    ASSERT_TRUE(dialog->BtnApplyClick());
    EXPECT_EQ(foundation::ThumbnailSize, 200) << "133 x 144 / 96 rounds to 200";
    EXPECT_EQ(Child<QLabel>(dialog.get(), "imgThumbPreview")->pixmap().width(), 200);
}

// Asked for by name, a single page is shown in a narrower dialog without the page tree. The name
// must be set before show(), which reads it.
TEST_F(OptionsTest, ViewerAsksForItsPageAlone)
{
    foundation::OpenWithMode = 7;
    auto dialog = std::make_unique<TQMOptions>();
    const int fullWidth = dialog->width();
    dialog->OptionRequestedPage = QStringLiteral("tiViewers");
    dialog->show();
    EXPECT_TRUE(Child<QTreeWidget>(dialog.get(), "TreeView1")->isHidden());
    EXPECT_LT(dialog->width(), fullWidth);
    // The other pages must stay unloaded and not merely out of sight, as the viewer has no use for
    // them.
    for (int page = 0; page < TQMOptions::PageCount; ++page)
        EXPECT_EQ(dialog->PageLoaded(TQMOptions::TPage(page)), page == TQMOptions::tiViewers) << page;
    EXPECT_TRUE(Child<QRadioButton>(dialog.get(), "rbOpenWithAuto")->isChecked()) << "a stored 7 reads as 0";
    // Closing puts back the tree and the width, so the same dialog object can be opened in full
    // next time. The tree is tested with isHidden(), which asks about the widget itself;
    // isVisible() would be false in any closed dialog.
    dialog->reject();
    EXPECT_EQ(dialog->width(), fullWidth);
    EXPECT_FALSE(Child<QTreeWidget>(dialog.get(), "TreeView1")->isHidden());
}

TEST_F(OptionsTest, FontChangeAsksForARestartOnlyWhenTheFontDiffers)
{
    // Used to learn which font families this machine has, because the test cannot count on a
    // particular one being installed.
    QFontComboBox fonts;
    const QString stored = fonts.currentFont().family();
    int other = 0;
    // Finds the first family that differs from the stored one by more than its capitals, since a
    // difference in case does not count as another font.
    while (other < fonts.count() && fonts.itemText(other).compare(stored, Qt::CaseInsensitive) == 0)
        ++other;
    if (other == fonts.count())
        GTEST_SKIP() << "a second font family is needed";
    const struct {
        const char *Name;
        bool OtherFont;
        int Answer; // 0: no question expected
        bool Stored;
        bool Restart;
    } cases[] = {
        {"same font as stored", false, 0, true, false},
        {"other font, restart refused", true, foundation::mrCancel, false, false},
        {"other font, restart accepted", true, foundation::mrOk, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        foundation::GUIFontUseSystem = true;
        // Stored in capitals on purpose: the first round picks the same family in its usual
        // spelling and must not be asked to restart.
        foundation::GUIFont = stored.toUpper();
        foundation::GUIFontSize = 11;
        SetRestartRequested(false);
        foundation::SaveSettings(foundation::IniFilePath);
        // Taken after the save above, so a refused restart can be held against the exact file it
        // has to leave behind.
        const QByteArray before = FileBytes(foundation::IniFilePath);
        foundation::TScriptedTaskDialogAnswers answers;
        if (c.Answer) {
            foundation::TTaskDialogAnswer answer;
            answer.Answer = c.Answer;
            answers.Push(answer);
        }
        auto dialog = openDialog();
        // A web address changed with the font is stored with it or not at all.
        const QString address = QStringLiteral("https://example.org/%1.xml").arg(&c - cases);
        Child<QLineEdit>(dialog.get(), "edVersionInfoURL")->setText(address);
        auto *name = Child<QFontComboBox>(dialog.get(), "cbFontName");
        // The box loads unchecked, since GUIFontUseSystem is true, so this click turns the custom
        // font on.
        Child<QCheckBox>(dialog.get(), "chkUseCustFont")->click();
        name->setCurrentFont(QFont(stored));
        Child<QSpinBox>(dialog.get(), "spnFontSize")->setValue(11);
        if (c.OtherFont)
            name->setCurrentIndex(other);
        // Read back from the list after the choice, because the list's own spelling of the family
        // is what gets stored.
        const QString chosen = name->currentFont().family();
        const bool applied = dialog->BtnApplyClick();
        EXPECT_EQ(answers.Questions().size(), c.Answer ? 1 : 0);
        if (c.Answer) {
            EXPECT_TRUE(QuestionText(answers.Questions().first()).contains(QStringLiteral("needs a restart")));
        }
        EXPECT_EQ(applied, c.Stored);
        EXPECT_EQ(RestartRequested(), c.Restart);
        // Each round has its own address, numbered by its place in the table, so one left by an
        // earlier round cannot pass. Round 0 stores 0.xml, round 1 is refused and still finds
        // 0.xml instead of 1.xml, and round 2 stores 2.xml.
        EXPECT_EQ(AutoUpdateVersionInfoURL == address, c.Stored);
        EXPECT_EQ(foundation::TMemIniFile(foundation::IniFilePath)
                          .ReadString(QStringLiteral("AutoUpdate"), QStringLiteral("VersionInfoURL"), QString())
                      == address,
                  c.Stored);
        if (c.Stored) {
            EXPECT_FALSE(foundation::GUIFontUseSystem);
            EXPECT_EQ(foundation::GUIFont, chosen);
        } else {
            EXPECT_TRUE(foundation::GUIFontUseSystem);
            EXPECT_EQ(FileBytes(foundation::IniFilePath), before);
            EXPECT_FALSE(Child<QCheckBox>(dialog.get(), "chkUseCustFont")->isChecked()) << "the page is loaded again";
        }
    }
}

TEST_F(OptionsTest, ForcedViewModesEditedAsRows)
{
    // The input covers a line without a bar, a mode that is not a number and masks out of order.
    foundation::ForcedViewModes = QStringList{"*.txt|2", "no bar here", "*.BIN|x", "*.ans|1"};
    auto dialog = openDialog(TQMOptions::tiViewers);
    auto *list = Child<QTreeWidget>(dialog.get(), "lvFileViewMode");
    ASSERT_EQ(list->topLevelItemCount(), 3) << "a line without \"|\" makes no row";
    QStringList shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        shown << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1);
    // Rows are sorted by mask without regard to case; by character code *.BIN would come before
    // *.ans. The unreadable mode x is taken as 0 and shown as Text.
    EXPECT_EQ(shown, (QStringList{"*.ans|Binary", "*.BIN|Text", "*.txt|Hexa"}));

    Child<QLineEdit>(dialog.get(), "edFileExtToForceViewMode")->setText(QStringLiteral("  "));
    Click(dialog.get(), "btnAddFileExtToForceViewMode");
    EXPECT_EQ(list->topLevelItemCount(), 3) << "a blank mask adds nothing";

    // The hover panel changes a row's mode, then deletes every row.
    HoverRow(list, 0);
    auto *modes = Child<QComboBox>(dialog.get(), "ddlExistingViewModes");
    ASSERT_TRUE(Child<QWidget>(dialog.get(), "pnlEditForceViewMode")->isVisible());
    // The panel takes over the mode of the row under the mouse: *.ans|1 gives index 1.
    EXPECT_EQ(modes->currentIndex(), 1);
    modes->setCurrentIndex(4);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it to reach the dialog's handler.
    Q_EMIT modes->activated(4);
    ASSERT_TRUE(dialog->BtnApplyClick());
    EXPECT_EQ(*foundation::ForcedViewModes, (QStringList{"*.ans|4", "*.BIN|0", "*.txt|2"}));
    // The panel works on the row last pointed at, so every deletion needs a new hover over what is
    // now the first row.
    while (list->topLevelItemCount() > 0) {
        HoverRow(list, 0);
        Click(dialog.get(), "btnDeleteExistingViewMode");
    }
    ASSERT_TRUE(dialog->BtnApplyClick());
    // An emptied list is still a value and differs from having no list at all. It is stored as a
    // count of 0, and the default of -1 in the read below tells that from a missing key.
    ASSERT_TRUE(foundation::ForcedViewModes.has_value());
    EXPECT_TRUE(foundation::ForcedViewModes->isEmpty());
    EXPECT_EQ(foundation::TMemIniFile(foundation::IniFilePath)
                  .ReadInteger(QStringLiteral("QuickView"), QStringLiteral("ForcedViewModeCnt"), -1),
              0);
}

// The *.* entry is the default editor. It is kept apart from the rows, so the list starts with
// *.txt alone, and applying puts the default back in front.
TEST_F(OptionsTest, EditorListKeepsItsRowsInOrder)
{
    foundation::EditorAssociations = {{"*.*", "/bin/cat"}, {"*.txt", "/bin/sh -c x"}};
    auto dialog = openDialog(TQMOptions::tiFileEdition);
    auto *list = Child<QTreeWidget>(dialog.get(), "LVFileEdit");
    auto *masks = Child<QLineEdit>(dialog.get(), "edFileEditExt");
    auto *command = Child<QLineEdit>(dialog.get(), "edFileEditApp");
    foundation::TScriptedTaskDialogAnswers answers;
    const struct {
        const char *Masks;
        const char *Command;
        const char *Message; // empty: the row is added
    } adds[] = {
        {"*.md", "", "Please fill both fields"},
        {"*.md", "/no/such/editor %1", "The application selected doesn't exist"},
        {" *.md ", "sh -c 'vi %1'", ""},
    };
    for (const auto &add : adds) {
        SCOPED_TRACE(add.Command);
        const int rows = list->topLevelItemCount();
        masks->setText(QLatin1String(add.Masks));
        command->setText(QLatin1String(add.Command));
        // The recorded questions add up over the rounds, so each round compares with the count
        // taken just before its click.
        const qsizetype asked = answers.Questions().size();
        Click(dialog.get(), "btnAddF4");
        if (*add.Message) {
            ASSERT_EQ(answers.Questions().size(), asked + 1);
            EXPECT_TRUE(QuestionText(answers.Questions().last()).contains(QLatin1String(add.Message)));
            EXPECT_EQ(list->topLevelItemCount(), rows);
        } else {
            EXPECT_EQ(list->topLevelItemCount(), rows + 1);
            EXPECT_TRUE(masks->text().isEmpty() && command->text().isEmpty());
        }
    }
    // The rows are now *.txt and *.md. Up leaves them alone, down swaps them to *.md and *.txt,
    // and the selection moves along with the row.
    list->setCurrentItem(list->topLevelItem(0));
    Click(dialog.get(), "btnUpF4");
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("*.txt")) << "up on the first row only beeps";
    Click(dialog.get(), "btnDownF4");
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("*.txt"));
    EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
    ASSERT_TRUE(dialog->BtnApplyClick());
    // The default editor plus two rows: *.md at 1 and *.txt at 2, in the order the list showed
    // them.
    ASSERT_EQ(foundation::EditorAssociations.size(), 3);
    EXPECT_EQ(foundation::EditorAssociations[1].ExtensionMask, QStringLiteral("*.md")) << "trimmed";
    EXPECT_EQ(foundation::EditorAssociations[2].AppForEdition, QStringLiteral("/bin/sh -c x"));
    // Nothing is selected between the clicks, so each deletion has to leave a row for the next
    // click to act on, or the loop would not end.
    while (list->topLevelItemCount() > 0)
        Click(dialog.get(), "btnDeleteF4");
    ASSERT_TRUE(dialog->BtnApplyClick());
    EXPECT_EQ(foundation::EditorAssociations.size(), 1) << "the default editor alone";
}

TEST_F(OptionsTest, FileColourEditsAreUndoneByCancel)
{
    // Colours are stored with red in the low byte: 0x0000FF is red and 0xFF0000 is blue, the
    // reverse of the usual web notation.
    foundation::FileColors = {{"*.txt", 0x0000FF}, {"*.jpg", 0x00FF00}};
    foundation::SaveSettings(foundation::IniFilePath);
    const QByteArray before = FileBytes(foundation::IniFilePath);
    auto dialog = openDialog(TQMOptions::tiFileColors);
    auto *list = Child<QListWidget>(dialog.get(), "lbFileColorValue");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->foreground().color(), QColor(255, 0, 0)) << "red is the low byte";
    HoverRow(list, 0);
    Child<TColorPickerButton>(dialog.get(), "cpbExistingFileColor")->ChooseColor(0xFF0000);
    EXPECT_EQ(list->item(0)->foreground().color(), QColor(0, 0, 255));
    HoverRow(list, 1);
    Click(dialog.get(), "btnDeleteFileColor");
    Child<QLineEdit>(dialog.get(), "edFileCOlor")->setText(QStringLiteral("   "));
    Click(dialog.get(), "btnAdd");
    EXPECT_EQ(list->count(), 1) << "a blank mask adds nothing";
    EXPECT_TRUE(dialog->ApplyEnabled());
    // Until it is applied, an edit lives only in the page. Here one colour was changed and one row
    // deleted, and both the list in memory and the file must still hold the two original entries.
    dialog->reject();
    ASSERT_EQ(foundation::FileColors.size(), 2);
    EXPECT_EQ(foundation::FileColors[0].FileColor, 0x0000FFu);
    EXPECT_EQ(FileBytes(foundation::IniFilePath), before);
}

TEST_F(OptionsTest, DiffColoursLoadAsStored)
{
    auto dialog = openDialog(TQMOptions::tiDiff);
    // Compared as a QColor, so the check does not depend on the byte order of the stored number.
    EXPECT_EQ(foundation::ColorToQColor(Child<TColorPickerButton>(dialog.get(), "clredMissing")->Color()),
              QColor(255, 187, 187));
    EXPECT_FALSE(Child<QLineEdit>(dialog.get(), "edExternalDiffToolParams")->isEnabled());
    Click(dialog.get(), "chkUseExternalDiffTool");
    EXPECT_TRUE(Child<QLineEdit>(dialog.get(), "edExternalDiffToolParams")->isEnabled());
    ASSERT_TRUE(dialog->BtnApplyClick());
    // The setting is the inverse of the check box: ticking the external tool stores false.
    EXPECT_FALSE(foundation::UseInternalDiffTool);
}

// Language, theme and the bound switches take effect while the dialog is open, without Apply.
// Cancel therefore has to undo them actively and cannot just drop the page's values.
TEST_F(OptionsTest, LiveChoicesApplyAtOnceAndCancelPutsThemBack)
{
    writeFile("Lang/Francais.lng", "[Header]\nLangID=1036\n[TQMOptions]\ntiDisplay.Caption=Général\n");
    foundation::LanguageManager().ScanForLangFiles(pathOf("Lang"));
    foundation::SkinManager().AddSkin(std::make_unique<foundation::TSkinOptions>(QStringLiteral("Dark")));
    const QString skinBefore = foundation::SkinManager().CurrentSkinName();
    // Takes the place of the window's action. It is declared before the dialog and so destroyed
    // after it, which keeps the bound pointer valid for the dialog's whole life.
    QAction tabsAtBottom(QStringLiteral("Folder tabs at bottom"));
    tabsAtBottom.setCheckable(true);
    auto dialog = std::make_unique<TQMOptions>();
    dialog->BindAction(QStringLiteral("ActFolderTabBottom"), &tabsAtBottom);
    dialog->show();
    dialog->ShowPage(TQMOptions::tiExploration);
    Click(dialog.get(), "chkFolderTabBottom");
    EXPECT_TRUE(tabsAtBottom.isChecked()) << "the switch works at once";
    dialog->ShowPage(TQMOptions::tiDisplay);
    auto *languages = Child<QComboBox>(dialog.get(), "cbLanguage");
    languages->setCurrentIndex(languages->findText(QStringLiteral("Francais")));
    // Sent by hand because setting the index alone does not count as the user's choice; the theme
    // list below needs the same.
    Q_EMIT languages->activated(languages->currentIndex());
    EXPECT_EQ(foundation::LanguageManager().CurrentLanguageID(), 1036);
    // The page tree is translated in place, so the dialog need not be opened again to show the new
    // language.
    EXPECT_EQ(Child<QTreeWidget>(dialog.get(), "TreeView1")->topLevelItem(0)->text(0), QStringLiteral("Général"));
    auto *themes = Child<QComboBox>(dialog.get(), "cbThemes");
    // The themes are listed by name, not in the order they were added, so Dark comes before
    // Default.
    EXPECT_EQ(themes->itemText(0), QStringLiteral("Dark"));
    EXPECT_EQ(themes->itemText(1), QStringLiteral("Default"));
    themes->setCurrentIndex(0);
    Q_EMIT themes->activated(0);
    EXPECT_EQ(foundation::SkinManager().CurrentSkinName(), QStringLiteral("Dark"));
    dialog->reject();
    EXPECT_EQ(foundation::LanguageManager().CurrentLanguageID(), 0);
    EXPECT_EQ(foundation::SkinManager().CurrentSkinName(), skinBefore);
    EXPECT_FALSE(tabsAtBottom.isChecked());
}

// Starts every test without any key and with service 0, so only the providers that need no key are
// listed until a test supplies one.
class MapsSettingsTest : public OptionsTest {
protected:
    void SetUp() override
    {
        OptionsTest::SetUp();
        for (QString &key : foundation::StaticMapsAPIKeys)
            key.clear();
        foundation::StaticMapsService = 0;
        owner = std::make_unique<QWidget>();
    }
    // Passed to MapsSettingsDialog by each test. As a member it outlives the test body, and with
    // it the references to the dialog held there.
    std::unique_ptr<QWidget> owner;
};

TEST_F(MapsSettingsTest, ProvidersNeedingAKeyAreListedOnceItIsTyped)
{
    viewer::TformMapsSettings &maps = viewer::MapsSettingsDialog(owner.get());
    EXPECT_EQ(&maps, &viewer::MapsSettingsDialog(owner.get())) << "one dialog, kept";
    maps.show();
    EXPECT_EQ(maps.ListedProviders(), (QStringList{"OpenStreetMap", "Yandex.Maps"}));
    auto *google = Child<QLineEdit>(&maps, "Edit_GoogleMaps");
    EXPECT_EQ(google->echoMode(), QLineEdit::Password);
    google->setText(QStringLiteral("secret-google-key"));
    // setText does not emit editingFinished, and the provider list is only rebuilt when the edit
    // is left, so the test sends the signal itself.
    Q_EMIT google->editingFinished();
    EXPECT_TRUE(maps.ListedProviders().contains(QStringLiteral("Google Maps")));

    // Selects an entry only if it is in the list, so this relies on the key typed above having
    // added Google Maps.
    Child<QComboBox>(&maps, "cboMapProviders")->setCurrentText(QStringLiteral("Google Maps"));
    ASSERT_TRUE(maps.btnOKClick());
    // The service number also picks the key and the name of its secret, so 4 stands for Google
    // Maps in all three.
    EXPECT_EQ(foundation::StaticMapsService, 4);
    const foundation::TMemIniFile ini(foundation::IniFilePath);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Maps"), QStringLiteral("StaticMapsService"), -1), 4);
    // The ini file gets a fixed marker in place of the key; the key itself is read back from the
    // secret store below.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Maps"), QStringLiteral("GoogleMaps"), QString()),
              QString(foundation::StaticMapsKeyInKeyring));
    EXPECT_EQ(foundation::ReadSettingsSecret(foundation::StaticMapsSecretName(4)), QStringLiteral("secret-google-key"));
    // Looks through every file under the settings folder and not just the ini file, so a copy of
    // the key in any other file there would be found too.
    QDirIterator files(foundation::IniFolder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        EXPECT_FALSE(FileBytes(files.next()).contains("secret-google-key")) << files.filePath().toStdString();

    // A key typed and cancelled is forgotten at the next showing.
    maps.hide();
    maps.show();
    google->setText(QStringLiteral("typed but cancelled"));
    Click(&maps, "btnCancel");
    maps.show();
    EXPECT_EQ(google->text(), QStringLiteral("secret-google-key"));
    // The fixture clears the keys in memory but not the secret store, so the test overwrites its
    // own entry.
    foundation::WriteSettingsSecret(foundation::StaticMapsSecretName(4), QString());
}

TEST_F(MapsSettingsTest, ProviderWithoutItsKeyIsRefused)
{
    foundation::StaticMapsAPIKeys[2] = QStringLiteral("here-key");
    foundation::StaticMapsService = 2;
    viewer::TformMapsSettings &maps = viewer::MapsSettingsDialog(owner.get());
    maps.show();
    EXPECT_EQ(Child<QComboBox>(&maps, "cboMapProviders")->currentText(), QStringLiteral("HERE Maps"));
    auto *here = Child<QLineEdit>(&maps, "Edit_HEREMaps");
    // Clearing the key and leaving the edit drops HERE Maps from the list, and with it the
    // selection, which is why the index becomes -1.
    here->clear();
    Q_EMIT here->editingFinished();
    EXPECT_EQ(Child<QComboBox>(&maps, "cboMapProviders")->currentIndex(), -1)
        << "the stored service is not listed any more";
    Child<QComboBox>(&maps, "cboMapProviders")->setCurrentIndex(-1);
    foundation::TScriptedTaskDialogAnswers answers;
    // With nothing chosen the first service is taken, which needs no key.
    EXPECT_TRUE(maps.btnOKClick());
    EXPECT_EQ(foundation::StaticMapsService, 0);
    EXPECT_TRUE(answers.Questions().isEmpty());

    // Second half: the same key is cleared but the edit is not left, so the old choice is still
    // selected and OK itself has to notice the missing key.
    foundation::StaticMapsService = 2;
    foundation::StaticMapsAPIKeys[2] = QStringLiteral("here-key");
    // Hiding and showing makes the dialog load the values just set, as it stays the same object
    // throughout.
    maps.hide();
    maps.show();
    here->clear();
    EXPECT_FALSE(maps.btnOKClick()) << "the list still shows HERE Maps until the edit is left";
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_TRUE(QuestionText(answers.Questions().first()).contains(QStringLiteral("HERE Maps needs an API Key")));
    // The refusal must leave the stored service as it was and not fall back to the first one, as
    // happens when nothing is chosen.
    EXPECT_EQ(foundation::StaticMapsService, 2);
    foundation::WriteSettingsSecret(foundation::StaticMapsSecretName(2), QString());
}
