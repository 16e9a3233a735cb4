/*
 * Drives a collapsible ribbon through its own click and popup handlers and checks the state each
 * sequence leaves behind. The fixture puts a ribbon in a shown window, gives its tabs captions and
 * commands, and measures the expanded height that later checks compare with. One test runs a table
 * of step lists, each on a ribbon rebuilt by SetUp; the other follows height, popup position and
 * the remembered tab through repeated toggles.
 */
#include "shell/uRibbon.h"

#include <QAction>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace shell;

namespace {

// Tags count from 1 but the tab row's index counts from 0, so View, tag 4, is row index 3.
constexpr int Home = 1;
constexpr int View = 4;
constexpr int Tools = 5;

} // namespace

class RibbonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Window.resize(800, 300);
        Ribbon = new TRibbon(&Window);
        for (int tag = 1; tag <= TRibbon::TabCount; ++tag) {
            Ribbon->SetTabCaption(tag, QString("Tab%1").arg(tag));
            Ribbon->Toolbar(tag)->addAction(QString("Command of %1").arg(tag));
        }
        Ribbon->resize(800, Ribbon->sizeHint().height());
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        ExpandedHeight = Ribbon->height();
    }
    // Where each toolbar lives: "sheet" on its tab sheet, "popup" in the
    // flying form.
    QString home(int Tag) const
    {
        // The toolbar's current parent tells where it is. FlyingForm is tested for null first,
        // because ThemedBody is read through it.
        const QWidget *parent = Ribbon->Toolbar(Tag)->parentWidget();
        return Ribbon->FlyingForm() && parent == Ribbon->FlyingForm()->ThemedBody ? "popup" : parent->objectName();
    }

    QWidget Window;
    TRibbon *Ribbon = nullptr;
    int ExpandedHeight = 0;
};

// The state machine's edge cases, each from a fresh expanded ribbon on
// Home: the steps, then the active tab, whether the popup shows and with
// which tab's toolbar, and the tab an expansion would show.
TEST_F(RibbonTest, CollapsedTabsFlyAndExpandingRestoresTheRightTab)
{
    struct Case {
        // Tabs are given by tag, with -1 for none; PopupTag is read only when Popup is true.
        const char *Name;
        std::function<void(TRibbon &)> Steps;
        int Active;
        bool Popup;
        int PopupTag;
        int ExpandsTo;
    };
    const Case cases[] = {
        {"collapse with no tab active, expand", [](TRibbon &R) {
             R.SetActiveTabIndex(99);
             R.itToggleRibbonCollapseClick();
         }, -1, false, -1, Home},
        {"open View's popup, close it", [](TRibbon &R) {
             R.itToggleRibbonCollapseClick();
             R.tabRibbonClick(View);
             R.FlyingForm()->hide();
         }, -1, false, -1, View},
        {"click the tab already in the popup", [](TRibbon &R) {
             R.itToggleRibbonCollapseClick();
             R.tabRibbonClick(View);
             R.tabRibbonClick(View);
         }, View, true, View, View},
        {"slide from Home to View with the button held", [](TRibbon &R) {
             R.itToggleRibbonCollapseClick();
             R.tabRibbonClick(Home);
             // Passing a tab other than the popup's own, here View while Home is open, leaves the
             // popup showing that tab. The next case passes the popup's own tab and ends with no
             // popup.
             R.popFrmRibbonOnClosePopup(true, View);
         }, View, true, View, View},
        {"release over the popup's own tab", [](TRibbon &R) {
             R.itToggleRibbonCollapseClick();
             R.tabRibbonClick(Tools);
             R.popFrmRibbonOnClosePopup(true, Tools);
         }, -1, false, -1, Tools},
        {"the file button is no tab", [](TRibbon &R) {
             R.SetActiveTabIndex(View);
             // Index 0 must not wipe the remembered tab: the expansion still lands on View.
             R.SetActiveTabIndex(0);
             R.itToggleRibbonCollapseClick();
         }, -1, false, -1, View},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The framework calls SetUp once per test, so this call gives each row a new ribbon with
        // no state from the row before.
        SetUp();
        c.Steps(*Ribbon);
        EXPECT_EQ(Ribbon->ActiveTabIndex(), c.Active);
        EXPECT_EQ(Ribbon->PopupShowing(), c.Popup);
        if (c.Popup) {
            EXPECT_EQ(Ribbon->PopupTag(), c.PopupTag);
            EXPECT_EQ(home(c.PopupTag), "popup");
        }
        // Each toolbar outside the popup must be on a sheet, which catches one left in the flying
        // form after a switch.
        for (int tag = 1; tag <= TRibbon::TabCount; ++tag) {
            if (!c.Popup || tag != c.PopupTag) {
                EXPECT_TRUE(home(tag).startsWith("tsRibbon")) << tag;
            }
        }
        // Each step list toggles exactly once, so this second toggle expands the ribbon, and it
        // must also close a popup still open.
        Ribbon->itToggleRibbonCollapseClick();
        EXPECT_TRUE(Ribbon->Expanded());
        EXPECT_FALSE(Ribbon->PopupShowing());
        EXPECT_EQ(Ribbon->ActiveTabIndex(), c.ExpandsTo);
        EXPECT_EQ(Ribbon->TabRow()->currentIndex(), c.ExpandsTo - 1);
        EXPECT_EQ(Ribbon->height(), ExpandedHeight);
    }
}

// Toggling twice gives back the height and the tab; collapsed, the ribbon
// is as high as its tab row, and the popup sits just below that row.
TEST_F(RibbonTest, ToggleTwiceRestoresHeightAndTabAndThePopupSitsBelowTheRow)
{
    Ribbon->SetActiveTabIndex(3);
    Ribbon->itToggleRibbonCollapseClick();
    EXPECT_FALSE(Ribbon->Expanded());
    EXPECT_EQ(Ribbon->height(), Ribbon->TabRowHeight());
    EXPECT_LT(Ribbon->height(), ExpandedHeight);
    Ribbon->tabRibbonClick(View);
    ASSERT_TRUE(Ribbon->PopupShowing());
    // Up to the frame the platform may give the popup.
    const QPoint below = Ribbon->mapToGlobal(QPoint(0, Ribbon->TabRowHeight()));
    // The distance is |dx| + |dy|: an offset of 2 and 2 passes, 3 and 2 does not.
    EXPECT_LE((Ribbon->FlyingForm()->pos() - below).manhattanLength(), 4);
    EXPECT_EQ(Ribbon->FlyingForm()->width(), Ribbon->width());
    Ribbon->FlyingForm()->hide();
    Ribbon->itToggleRibbonCollapseClick();
    // View's popup replaced tab 3 as the one to expand to.
    EXPECT_EQ(Ribbon->ActiveTabIndex(), View);
    EXPECT_EQ(Ribbon->height(), ExpandedHeight);
    // A second round without a popup shows that the height does not drift.
    Ribbon->itToggleRibbonCollapseClick();
    Ribbon->itToggleRibbonCollapseClick();
    EXPECT_EQ(Ribbon->height(), ExpandedHeight);
    EXPECT_EQ(Ribbon->ActiveTabIndex(), View);
}
