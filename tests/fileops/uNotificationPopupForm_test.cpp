/*
 * Drives a desktop alert and its form through real Qt events and checks button layout, focus, text
 * wrapping and dragging. The fixture builds a fresh alert for each test inside a made-up work
 * area. A test first sets its options, texts or menu, then calls showFaded, which shows the alert
 * and waits for its animation to end, and only then reads geometry or sends clicks. The work area
 * hook is global, so it is swapped in before the alert exists and put back after its form is gone.
 */
#include "fileops/uNotificationPopupForm.h"

#include "fileops/uNotificationPopup.h"
#include "foundation/uSkinEngine.h"
#include "foundation/uThumbnails.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace fileops;

namespace {

const QRect FakeWorkArea(100, 50, 1000, 700);

class DesktopAlertFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DesktopAlertWorkArea = [] { return FakeWorkArea; };
        // The pointer is parked outside FakeWorkArea, which starts at (100, 50), so it does not
        // rest on an alert shown there.
        QCursor::setPos(5, 5);
        FAlert = new TSpTBXDesktopAlert;
        FAlert->StyleOptions()->SetDisplayDuration(0);
        FAlert->SetHeaderText(QStringLiteral("Copy finished"));
    }
    void TearDown() override
    {
        // The form is reached through the alert, so its pointer is taken before the alert is
        // deleted; QPointer turns null once the form is destroyed.
        QPointer<TSpTBXFormDesktopAlert> form = FAlert->Form();
        delete FAlert.data();
        WaitUntil([&] {
            // Deferred deletes are sent explicitly because plain event processing outside a
            // running event loop can leave them queued.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !form;
        });
        DesktopAlertWorkArea = [] { return foundation::GetWorkAreaRect(); };
    }
    TSpTBXFormDesktopAlert *form() const { return FAlert->Form(); }
    void showFaded()
    {
        FAlert->Execute();
        // ASSERT_TRUE returns only from this helper, so the calling test still runs on after a
        // timeout.
        ASSERT_TRUE(WaitUntil([&] { return !FAlert->StyleOptions()->Active(); }));
    }

    // QPointer does not own the alert; TearDown deletes it.
    QPointer<TSpTBXDesktopAlert> FAlert;
};

} // namespace

// Without the close button the drop-down button stands where it would be.
TEST_F(DesktopAlertFormTest, ButtonsOfTheHeaderRow)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Open the folder"));
    const int closeLeft = ScaledAlertSize(DesktopAlertWidth) - ScaledAlertSize(DesktopAlertCloseSize) - 2;
    struct Case {
        bool closeable;
        QMenu *dropDown;
        bool closeShown;
        bool dropDownShown;
        int dropDownLeft;
    };
    // The left edge is checked for hidden buttons too: it depends on closeable alone, not on
    // whether there is a menu.
    const Case cases[] = {
        {true, nullptr, true, false, closeLeft - 16},
        {true, &menu, true, true, closeLeft - 16},
        {false, &menu, false, true, closeLeft},
        {false, nullptr, false, false, closeLeft},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.closeable << " " << bool(c.dropDown));
        FAlert->SetOptions(c.closeable ? TSpTBXDesktopAlertOptions(daoCanClose) : TSpTBXDesktopAlertOptions());
        FAlert->SetDropDownMenu(c.dropDown);
        showFaded();
        EXPECT_EQ(form()->tbClose->isVisible(), c.closeShown);
        EXPECT_EQ(form()->tbDropDown->isVisible(), c.dropDownShown);
        EXPECT_EQ(form()->tbDropDown->x(), c.dropDownLeft);
        EXPECT_EQ(form()->tbClose->x(), closeLeft);
        // Alt+F4 closes only a closeable alert.
        form()->acClose->trigger();
        EXPECT_EQ(form()->isVisible(), !c.closeable);
        // The same alert serves every case, so one that refused acClose is made closeable here and
        // closed before the next round.
        form()->Closeable = true;
        form()->close();
    }
}

TEST_F(DesktopAlertFormTest, ClickingTheAlertLeavesTheFocusWhereItWas)
{
    QWidget other;
    other.setWindowTitle(QStringLiteral("working window"));
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &other; }));

    showFaded();
    QTest::mouseClick(form()->lblText, Qt::LeftButton);
    // Half the width and 4 pixels down hits the header strip, away from the buttons at the right.
    QTest::mouseClick(form(), Qt::LeftButton, {}, QPoint(form()->width() / 2, 4));
    // Lets a pending activation change arrive, so that a stolen focus would show in the next
    // check.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &other);
    EXPECT_TRUE(form()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(form()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(form()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form()->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(DesktopAlertFormTest, ALongMessageWrapsBetweenTheHeaderAndTheBottom)
{
    FAlert->SetMessageText(QStringLiteral("The operation has been aborted or has encountered a problem. "
                                          "Some of the items could not be copied to the destination folder."));
    showFaded();
    QLabel *text = form()->lblText;
    QLabel *header = form()->lblHeader;
    EXPECT_TRUE(text->wordWrap());
    // QRect::bottom() is the last row inside: a header at y 10 with height 20 ends at 29, and the
    // text starts at 30.
    EXPECT_EQ(text->y(), header->geometry().bottom() + 1);
    EXPECT_LE(text->geometry().bottom(), form()->pnlBody->height() - 1);
    EXPECT_GE(text->x(), form()->imIcon->geometry().right() + 1);
    // The text is placed within pnlBody, so the panel's x is added before comparing with tbClose.
    EXPECT_LE(text->geometry().right() + form()->pnlBody->x(), form()->tbClose->x());
    // The text needs several lines at this width, and they fit.
    EXPECT_GT(text->heightForWidth(text->width()), 2 * text->fontMetrics().height());
    EXPECT_LE(text->heightForWidth(text->width()), text->height());
    // The text stays literal.
    FAlert->SetMessageText(QStringLiteral("<b>a & b</b>"));
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
}

// A drag by the header stops a fade-out at full view and moves the window;
// with AlwaysResetPosition off the moved alert leaves its stack.
TEST_F(DesktopAlertFormTest, DraggingByTheHeaderStopsTheAnimationAtFullView)
{
    // Set before closing, so the fade-out lasts long enough to be caught midway.
    FAlert->StyleOptions()->SetEndInterval(200);
    FAlert->Location()->SetAlwaysResetPosition(false);
    auto *fade = qobject_cast<TSpTBXFadeAlertStyleHandler *>(FAlert->StyleOptions());
    showFaded();
    FAlert->Close();
    // The press must land while the fade-out is under way, or the checks for full view would prove
    // nothing.
    ASSERT_TRUE(WaitUntil([&] { return fade->CurrentStep() >= 2; }));
    const QPoint start = form()->pos();
    const QPoint grip(form()->width() / 2, 4);
    QTest::mousePress(form(), Qt::LeftButton, {}, grip);
    // Checked before any mouse move: the press alone ends the fade.
    EXPECT_EQ(fade->AlphaBlendValue(), 255);
    EXPECT_FALSE(fade->Active());
    QTest::mouseMove(form(), grip + QPoint(-40, -30));
    QTest::mouseRelease(form(), Qt::LeftButton, {}, grip + QPoint(-40, -30));
    // Mouse points are relative to the form, which has already moved by the time of the release;
    // the total must still be one shift of (-40, -30), not two.
    EXPECT_EQ(form()->pos(), start + QPoint(-40, -30));
    ASSERT_TRUE(WaitUntil([&] { return FAlert->Location()->Position() == dapCustom; }));
    EXPECT_EQ(DefaultAlertStack()->Count(), 0);
    // The shared stack keeps its own corner although the alert's position became dapCustom.
    EXPECT_EQ(DefaultAlertStack()->Position, dapBottomRight);
    form()->close();
    // The dragged place is still held in Location after the form closes.
    EXPECT_EQ(QPoint(FAlert->Location()->Left(), FAlert->Location()->Top()), start + QPoint(-40, -30));
}

// Without daoCanMove the header does not drag.
TEST_F(DesktopAlertFormTest, AFixedAlertDoesNotMove)
{
    // Replaces the whole option set, which leaves daoCanMove out; the gesture is the same as in
    // the dragging test.
    FAlert->SetOptions(daoCanClose);
    showFaded();
    const QPoint start = form()->pos();
    const QPoint grip(form()->width() / 2, 4);
    QTest::mousePress(form(), Qt::LeftButton, {}, grip);
    QTest::mouseMove(form(), grip + QPoint(-40, -30));
    QTest::mouseRelease(form(), Qt::LeftButton, {}, grip + QPoint(-40, -30));
    EXPECT_EQ(form()->pos(), start);
}
