/*
 * Checks how a TRollPanel folds down to its header and opens again: under a parent, in a layout,
 * and with its images and header colours. RollScene supplies a shown window with a 500 high parent
 * and a 300 high panel, and rollAndWait clicks the header and waits for RollFinished. The header
 * is 26 high, so a roll moves 300 - 26 = 274, and a parent that follows goes from 500 to 226. The
 * scale set by InitSkinColors outlives a test, so tests that depend on it set it first.
 */
#include "foundation/uRollPanel.h"

#include "foundation/uSkinColors.h"

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include <gmock/gmock.h>

using namespace foundation;
using ::testing::ElementsAreArray;

namespace {

// Writes down every height its widget takes.
class HeightRecorder : public QObject {
public:
    explicit HeightRecorder(QWidget *watched)
    {
        // Recording starts here, so sizes taken earlier, such as those set while the scene is
        // built, are not in the list.
        watched->installEventFilter(this);
    }
    std::vector<int> Heights;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends the event after the new geometry is in place, so height() is already the new
        // height.
        if (event->type() == QEvent::Resize)
            Heights.push_back(static_cast<QWidget *>(watched)->height());
        // False passes the event on, so the widget still lays itself out.
        return false;
    }
};

struct RollScene {
    // Held by value and parent of the rest: destroying the scene deletes Parent and Panel through
    // Qt's ownership.
    QWidget Window;
    QWidget *Parent;
    TRollPanel *Panel;

    RollScene()
    {
        Window.resize(400, 600);
        Parent = new QWidget(&Window);
        Parent->setGeometry(0, 0, 400, 500);
        Panel = new TRollPanel(Parent);
        Panel->setGeometry(0, 0, 400, 300);
        Panel->SetApplyHeightVariationToParent(true);
        // Qt holds back resize events of hidden widgets, so without this a recorder would miss the
        // steps of a roll.
        Window.show();
    }
};

void rollAndWait(TRollPanel *panel)
{
    // The spy must exist before the click. A roll that ends inside HeaderClicked would otherwise
    // go unseen, and the wait below would run into its limit.
    QSignalSpy finished(panel, &TRollPanel::RollFinished);
    panel->HeaderClicked(panel->PanelHeader);
    if (finished.isEmpty()) {
        ASSERT_TRUE(finished.wait(10000));
    }
}

} // namespace

TEST(RollPanelTest, CollapsesInStepsAndToggledTwiceRestoresItsHeight)
{
    struct Case {
        int Dpi;
        std::vector<int> CollapseSteps;
        std::vector<int> ExpandSteps;
    };
    // A step is 100 at 96 dpi and 150 at 144 dpi, and the last one takes what remains. Collapsing
    // at 96 gives 500 - 100 = 400, then 300, then the last 74 to 226. At 144 it gives 350 and then
    // the last 124 to 226. Expanding takes the same steps upwards.
    const Case cases[] = {
        {96, {400, 300, 226}, {326, 426, 500}},
        {144, {350, 226}, {376, 500}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Dpi);
        // Before the scene, so the panel is built and rolled at this scale.
        InitSkinColors(c.Dpi);
        RollScene scene;
        QSignalSpy clicks(scene.Panel, &TRollPanel::OnHeaderClick);
        HeightRecorder parentHeights(scene.Parent);

        rollAndWait(scene.Panel);
        EXPECT_EQ(scene.Panel->RollState(), rsCollapsed);
        EXPECT_THAT(parentHeights.Heights, ElementsAreArray(c.CollapseSteps));
        EXPECT_EQ(scene.Panel->height(), 26);
        // The open height is remembered while the panel is folded; the second click needs it to
        // get back to 300.
        EXPECT_EQ(scene.Panel->ExpandedHeigth(), 300);

        parentHeights.Heights.clear();
        rollAndWait(scene.Panel);
        EXPECT_EQ(scene.Panel->RollState(), rsExpanded);
        EXPECT_THAT(parentHeights.Heights, ElementsAreArray(c.ExpandSteps));
        EXPECT_EQ(scene.Panel->height(), 300);

        // One signal for each of the two clicks, with the panel as its argument.
        ASSERT_EQ(clicks.size(), 2);
        EXPECT_EQ(clicks.at(0).at(0).value<QObject *>(), scene.Panel);
    }
    // Puts the usual scale back for the tests that follow.
    InitSkinColors(96);
}

TEST(RollPanelTest, WithoutTheParentTheRollStillEnds)
{
    InitSkinColors(96);
    RollScene scene;
    scene.Panel->SetApplyHeightVariationToParent(false);
    rollAndWait(scene.Panel);
    EXPECT_EQ(scene.Panel->height(), 26);
    EXPECT_EQ(scene.Parent->height(), 500);
}

TEST(RollPanelTest, WithoutAnimationTheRollIsImmediate)
{
    RollScene scene;
    scene.Panel->RollAnimation = false;
    scene.Panel->SetRollState(rsCollapsed);
    EXPECT_FALSE(scene.Panel->IsRolling());
    EXPECT_EQ(scene.Panel->height(), 26);
    EXPECT_EQ(scene.Parent->height(), 226);
    // Asking for the state it already has must do nothing. A second subtraction of 274 would take
    // the parent below zero.
    scene.Panel->SetRollState(rsCollapsed);
    EXPECT_EQ(scene.Parent->height(), 226);
}

TEST(RollPanelTest, ADialogClosedDuringARollIsNoTrouble)
{
    // On the heap, so that it can be destroyed in the middle of a roll.
    auto *scene = new RollScene;
    scene->Panel->SetRollState(rsCollapsed);
    // Without a roll under way the deletion would prove nothing.
    ASSERT_TRUE(scene->Panel->IsRolling());
    delete scene;
    // Gives steps that are still queued the chance to run after the panel is gone.
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST(RollPanelTest, APanelInALayoutShrinksItsWindow)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // No margins and no spacing, so the window is exactly as high as its two widgets: 300 + 100 =
    // 400, and 26 + 100 = 126 when folded.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *panel = new TRollPanel;
    panel->setFixedHeight(300);
    panel->SetApplyHeightVariationToParent(true);
    auto *rest = new QWidget;
    rest->setFixedHeight(100);
    layout->addWidget(panel);
    layout->addWidget(rest);
    window.show();
    ASSERT_EQ(window.height(), 400);

    rollAndWait(panel);
    // Layout changes travel as posted events, so the window takes its final height only once these
    // are handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.height(), 126);
    EXPECT_EQ(panel->height(), 26);

    rollAndWait(panel);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.height(), 400);
    EXPECT_EQ(panel->height(), 300);
}

TEST(RollPanelTest, ButtonShowsTheStateImageOrTheGlyph)
{
    TRollPanel panel;
    QPixmap image(8, 8);
    image.fill(Qt::red);
    panel.SetImageList({image, image, image});
    // Three images have the indexes 0 to 2, so 5 is refused and becomes -1, meaning no image.
    panel.SetCollapsedImage(5);
    EXPECT_EQ(panel.CollapsedImage(), -1);
    panel.SetExpandedImage(2);
    EXPECT_EQ(panel.ExpandedImage(), 2);
    EXPECT_FALSE(panel.PanelButton->icon().isNull());
    EXPECT_TRUE(panel.PanelButton->text().isEmpty());

    panel.RollAnimation = false;
    // The collapsed state has no image after the refusal above, so the button falls back to its
    // text.
    panel.SetRollState(rsCollapsed);
    EXPECT_TRUE(panel.PanelButton->icon().isNull());
    EXPECT_FALSE(panel.PanelButton->text().isEmpty());

    TRollPanel withoutImages;
    withoutImages.SetExpandedImage(0);
    EXPECT_EQ(withoutImages.ExpandedImage(), -1);
}

TEST(RollPanelTest, HeaderTakesTheHoverColourUnderTheMouse)
{
    TRollPanel panel;
    panel.SetHeaderCaption(QStringLiteral("Sizes"));
    EXPECT_EQ(panel.PanelHeader->Caption(), QStringLiteral("Sizes"));
    panel.SetHeaderTextColor(RGBToColor(0x102030));
    panel.SetHoverTextColor(RGBToColor(0xA0B0C0));

    // The events are sent by hand, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(panel.PanelHeader, &enter);
    EXPECT_TRUE(panel.PanelHeader->MouseIsHovering);
    EXPECT_EQ(panel.PanelHeader->palette().color(QPalette::WindowText), QColor(0xA0, 0xB0, 0xC0));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel.PanelHeader, &leave);
    EXPECT_FALSE(panel.PanelHeader->MouseIsHovering);
    EXPECT_EQ(panel.PanelHeader->palette().color(QPalette::WindowText), QColor(0x10, 0x20, 0x30));
}
