/*
 * Checks that a press held long enough is reported, first by the tracker on a plain form and then
 * by a list host, which passes on the focused row. The tests steer time through the duration: a
 * press begins under a long one, and a short one set afterwards lets it run out. The tracker's
 * inner timer serves as the sign of progress, since it is active only while a press is undecided.
 */
#include "FakeListModel.h"
#include "HostEventsStub.h"

#include "foundation/uSettings.h"
#include "foundation/uSkinColors.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uLongPressTracker.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace panels;

namespace {

// A press starts with a duration that cannot run out while the test moves
// or releases; shortening it afterwards restarts the timer, so the press is
// decided soon after, whatever the machine's load.
constexpr quint32 LongDuration = 60000;
constexpr quint32 ShortDuration = 10;

class LongPressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&form);
        child = new QPushButton(QStringLiteral("hold me"), &form);
        layout->addWidget(child);
        form.resize(200, 100);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        tracker = new TLongPressTracker(&form);
        tracker->OnLongPress = [this](QWidget *Control) { pressed.append(Control); };
        // Found by type among the tracker's children, so the tests can see whether a press is
        // still pending.
        timer = tracker->findChild<QTimer *>();
        ASSERT_NE(timer, nullptr);
    }

    // Waits until the press has been decided either way.
    bool decided() { return QTest::qWaitFor([this] { return !timer->isActive(); }); }

    QWidget form;
    QPushButton *child = nullptr;
    TLongPressTracker *tracker = nullptr;
    QTimer *timer = nullptr;
    QList<QWidget *> pressed;
};

TEST_F(LongPressTest, DefaultDurationIsOneAndAHalfDoubleClicks)
{
    const int doubleClick = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // Rounded to whole milliseconds: an interval of 400 gives 600, and 401 gives 601.5 and so 602.
    EXPECT_EQ(tracker->Duration(), quint32(std::lround(1.5 * doubleClick)));
    EXPECT_EQ(tracker->Form(), &form);
}

TEST_F(LongPressTest, PressesThatCountAndThoseThatDoNot)
{
    const QPoint start = child->rect().center();
    // Just beyond the distance at which Qt would start a drag, so the move must end the press,
    // while the wobble of one pixel must not.
    const int far = QGuiApplication::styleHints()->startDragDistance() + 2;
    struct Case {
        const char *Name;
        QPoint MoveBy;
        bool ReleaseEarly;
        bool Expected;
    };
    const Case cases[] = {
        {"held still", {0, 0}, false, true},
        {"small wobble", {1, 1}, false, true},
        {"moved away", {far, 0}, false, false},
        {"moved down", {0, far}, false, false},
        {"released early", {0, 0}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        pressed.clear();
        // The case before may have left the short duration, which could run out before the move or
        // release below.
        tracker->SetDuration(LongDuration);
        QTest::mousePress(child, Qt::LeftButton, {}, start);
        if (!c.MoveBy.isNull())
            QTest::mouseMove(child, start + c.MoveBy);
        if (c.ReleaseEarly) {
            QTest::mouseRelease(child, Qt::LeftButton, {}, start + c.MoveBy);
            EXPECT_FALSE(timer->isActive());
        } else {
            // A press still held now runs out soon. One already ended by a move has no running
            // timer, and the new duration must not revive it.
            tracker->SetDuration(ShortDuration);
        }
        ASSERT_TRUE(decided());
        // Releases the button after the decision, so that the next case starts with no button
        // down.
        if (!c.ReleaseEarly)
            QTest::mouseRelease(child, Qt::LeftButton, {}, start + c.MoveBy);
        EXPECT_EQ(pressed.size(), c.Expected ? 1 : 0);
        if (c.Expected && !pressed.isEmpty()) {
            EXPECT_EQ(pressed.first(), child);
        }
    }
}

TEST(HostLongPress, ReleaseAfterALongPressReportsTheFocusedItem)
{
    foundation::ScaledPixelTable.Fill(96);
    foundation::ShowRectangleMarquee = false;
    // The events and the list are declared before the host, so they outlive the host that keeps
    // pointing to them.
    THostEventsStub events;
    TRowsListModel list;
    TfrmLVSyncsManager host;
    host.SetHandler(&events);
    host.SetListModel(&list);
    host.resize(300, 200);
    host.SetViewMode(vmReport);
    host.SetItemsCount(10);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QList<int> longPressed;
    events.LVQueryItemLongPress = [&](int Index) { longPressed.append(Index); };
    auto *timer = host.LongPressTracker()->findChild<QTimer *>();
    QWidget *viewport = host.CurrentListView()->viewport();
    const QPoint item(20, host.GetDisplayRect(3).center().y());

    // Long enough that the plain click cannot turn into a long press on a slow machine.
    host.LongPressTracker()->SetDuration(LongDuration);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, item);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(longPressed.isEmpty());

    // The same point on row 3 is now held until the timer has run out. The report is read after
    // the release and must name that row exactly once.
    QTest::mousePress(viewport, Qt::LeftButton, {}, item);
    host.LongPressTracker()->SetDuration(ShortDuration);
    ASSERT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, item);
    EXPECT_EQ(longPressed, QList<int>{3});
}

} // namespace
