/*
 * Runs desktop alerts as real widgets: a test builds one through newAlert, shows it with Execute,
 * then watches the window's geometry, the style handler's status and the looks it signals. Places
 * are predictable because the fixture swaps in a fixed work area and parks the mouse outside it;
 * tests about hovering move the cursor themselves. Fades and the mouse poll run on timers, so
 * results are awaited with WaitUntil. Alerts without a stack of their own share the default one,
 * which outlives a test and is therefore reset before the next. The last tests cover the
 * notification service used on Wayland, over a private session bus.
 */
#include "fileops/uNotificationPopup.h"

#include "foundation/clsQMImageList.h"
#include "foundation/uThumbnails.h"
#include "support/EventWait.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace fileops;

namespace {

// Covers x 100 to 1099 and y 50 to 749. The origin is not zero, so a placement that forgets to add
// the work area's offset shows up as a wrong position.
const QRect FakeWorkArea(100, 50, 1000, 700);
// Lies left of and above FakeWorkArea, so an alert placed inside that area is not under the mouse.
const QPoint Elsewhere(5, 5);

// Alerts against a work area of our own, the mouse away from them, and no
// alert left over from a test for the next.
class DesktopAlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The work area function is global to the program, which is why TearDown has to put the
        // real one back.
        DesktopAlertWorkArea = [] { return FakeWorkArea; };
        QCursor::setPos(Elsewhere);
        // LocationAndStackStayInStep leaves the default stack at another corner; without this
        // reset the result of a later test would depend on the order of the tests.
        DefaultAlertStack()->Position = dapBottomRight;
    }
    void TearDown() override
    {
        // Entries whose alert already freed itself, or was freed in its close event, have turned
        // null, and deleting null does nothing.
        for (const auto &alert : std::as_const(FAlerts))
            delete alert.data();
        // Windows may outlive their alert until a deferred delete is delivered. The condition
        // sends those events itself, so the wait does not rely on an event loop to do it, and the
        // next test starts without old windows.
        WaitUntil([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !AnyAlertWindow();
        });
        DesktopAlertWorkArea = [] { return foundation::GetWorkAreaRect(); };
    }

    // Creates the alert without an owner and records it for TearDown. The duration is in
    // milliseconds; 0 keeps the alert on show until it is closed, which takes the display timeout
    // out of tests about something else.
    TSpTBXDesktopAlert *newAlert(const QString &Header, quint32 DisplayDuration = 5000)
    {
        auto *alert = new TSpTBXDesktopAlert;
        alert->SetHeaderText(Header);
        alert->SetMessageText(QStringLiteral("The operation completed successfully"));
        alert->StyleOptions()->SetDisplayDuration(DisplayDuration);
        FAlerts.append(alert);
        return alert;
    }

    // Looks through the application's top-level widgets, which include hidden ones, so a window
    // that is closed but not yet destroyed still counts.
    static bool AnyAlertWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<TSpTBXCustomFormDesktopAlert *>(widget))
                return true;
        return false;
    }

    // Gives null if the alert's current style is not the fade, so it suits only alerts that kept
    // the style they were created with.
    static TSpTBXFadeAlertStyleHandler *fade(TSpTBXDesktopAlert *Alert)
    {
        return qobject_cast<TSpTBXFadeAlertStyleHandler *>(Alert->StyleOptions());
    }

    // Turns the recorded LookChanged calls into a list of their first argument, rounded to whole
    // numbers so that a fade can be compared with a plain list of opacities from 0 to 255.
    static QList<int> looks(const QSignalSpy &Spy)
    {
        QList<int> values;
        for (const QList<QVariant> &call : Spy)
            values.append(qRound(call.at(0).toDouble()));
        return values;
    }

    static bool faded(TSpTBXDesktopAlert *Alert)
    {
        auto *handler = Alert->StyleOptions();
        return handler->Status() != hsStartAnim || !handler->Active();
    }

    // Lets the window's mouse poll run a few times.
    static void letMousePollRun(TSpTBXCustomFormDesktopAlert *Form, int Times = 3)
    {
        // Counts only the timeouts from here on. The assertion returns from this helper alone, so
        // after a failure the calling test is marked as failed but still runs on.
        QSignalSpy polls(Form->MouseTimer, &QTimer::timeout);
        ASSERT_TRUE(WaitUntil([&] { return polls.count() >= Times; }));
    }

    // Guarded pointers, because an alert can be gone before TearDown, through SetAutoFree or a
    // delete in OnClose; a raw pointer would then be deleted twice.
    QList<QPointer<TSpTBXDesktopAlert>> FAlerts;
};

} // namespace

// The alert as the progress window makes it: fade-in in ten steps, five
// seconds on show, fade-out in ten steps once the mouse poll sees the mouse
// elsewhere, then it closes and frees itself and its window.
TEST_F(DesktopAlertTest, FadesInStaysFadesOutAndFreesItself)
{
    // The plain pointer may be used only until the alert closes. After that the test looks at the
    // guarded pointers and at what the spy and the counter have recorded.
    TSpTBXDesktopAlert *alert = newAlert(QStringLiteral("Copy finished"));
    alert->SetAutoFree(true);
    QSignalSpy look(alert->StyleOptions(), &TSpTBXCustomDesktopAlertStyleHandler::LookChanged);
    int closes = 0;
    alert->OnClose = [&](QObject *Sender) {
        EXPECT_EQ(Sender, alert);
        ++closes;
    };
    const QPointer<TSpTBXDesktopAlert> freed = alert;
    // The window exists before Execute, so it can be watched from the start.
    const QPointer<TSpTBXFormDesktopAlert> form = alert->Form();

    ASSERT_TRUE(alert->Execute());
    ASSERT_TRUE(WaitUntil([&] { return alert->StyleOptions()->Status() == hsDisplay; }));
    // The full look a shown window starts from, the prepared 0, then the steps.
    EXPECT_EQ(looks(look), QList<int>({255, 0, 0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255}));
    EXPECT_NEAR(form->windowOpacity(), 1.0, 0.01);
    // Drops the fade-in, so that the next comparison sees the fade-out alone.
    look.clear();

    // The window may be hidden and destroyed between two polls, hence the check for null before
    // asking whether it is visible.
    ASSERT_TRUE(WaitUntil([&] { return !form || !form->isVisible(); }));
    // The fade-out starts from the full 255 and takes off tenths of 255 cut to whole numbers: 255
    // - 25 = 230 after the first step, 255 - 51 = 204 after the second. The tenth step reaches 0,
    // and a further 0 follows at the end.
    EXPECT_EQ(looks(look), QList<int>({255, 230, 204, 179, 153, 128, 102, 77, 51, 26, 0, 0}));
    EXPECT_EQ(closes, 1);
    ASSERT_TRUE(WaitUntil([&] { return !freed && !form; }));
}

// The caller may free the alert in its close event, at the end of the
// fade-out or when the window is closed at once.
TEST_F(DesktopAlertTest, TheCloseEventMayFreeTheAlert)
{
    // The first pass closes through the fade-out, the second at once, so the event is reached by
    // both ways of closing.
    for (const bool immediate : {false, true}) {
        SCOPED_TRACE(immediate);
        TSpTBXDesktopAlert *alert = newAlert(QStringLiteral("freed by its caller"), 0);
        // Ten milliseconds between steps keep the fade-out of the first pass short.
        alert->StyleOptions()->SetEndInterval(10);
        const QPointer<TSpTBXDesktopAlert> alive = alert;
        const QPointer<TSpTBXFormDesktopAlert> form = alert->Form();
        // Deletes the alert while the alert is still running its own event, so the code that
        // raises OnClose must not touch the alert once the call returns. The pointer is captured
        // by value because the immediate close runs the event within Close.
        alert->OnClose = [alert](QObject *) { delete alert; };
        alert->Execute();
        alert->Close(immediate);
        ASSERT_TRUE(WaitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !alive && !form;
        }));
        // A freed alert must also have left the stack, which would otherwise go on counting it and
        // moving a window that no longer exists.
        EXPECT_EQ(DefaultAlertStack()->Count(), 0);
    }
}

TEST_F(DesktopAlertTest, TwoAlertsStackInTheCornerAndTheGapCloses)
{
    struct Case {
        const char *name;
        bool mouseOverUpper;
    };
    for (const Case &c : {Case{"mouse elsewhere", false}, Case{"mouse over the upper one", true}}) {
        SCOPED_TRACE(c.name);
        // The second case leaves the mouse over an alert's place, so the starting point is set
        // again in the loop.
        QCursor::setPos(Elsewhere);
        TSpTBXDesktopAlert *lower = newAlert(QStringLiteral("Copy finished"), 0);
        TSpTBXDesktopAlert *upper = newAlert(QStringLiteral("Move finished"), 0);
        lower->Execute();
        upper->Execute();
        // The sizes go through the same scaling as the window, so the expected rectangles hold at
        // other screen scales too.
        const QSize size(ScaledAlertSize(DesktopAlertWidth), ScaledAlertSize(DesktopAlertHeight));
        const QPoint corner(FakeWorkArea.x() + FakeWorkArea.width() - size.width(),
                            FakeWorkArea.y() + FakeWorkArea.height() - size.height());
        // The first alert touches the right and bottom edges, at x = 1100 - width and y = 750 -
        // height. The second sits exactly one height above it, without a gap.
        EXPECT_EQ(lower->Form()->geometry(), QRect(corner, size));
        EXPECT_EQ(upper->Form()->geometry(), QRect(corner - QPoint(0, size.height()), size));

        // Has to happen before the lower alert closes, because the stack decides at that moment
        // whether the upper one may slide down.
        if (c.mouseOverUpper)
            QCursor::setPos(upper->Form()->geometry().center());
        lower->Close(true);
        EXPECT_FALSE(lower->Showing());
        EXPECT_EQ(upper->Form()->pos(), c.mouseOverUpper ? corner - QPoint(0, size.height()) : corner);
        // While the upper alert is hovered it must not move away from under the mouse, so the
        // closed lower one keeps its slot and the count stays 2. Otherwise the slot goes at once
        // and 1 is left.
        EXPECT_EQ(DefaultAlertStack()->Count(), c.mouseOverUpper ? 2 : 1);
        // Closing the last visible alert also clears the slot that was kept for the lower one.
        upper->Close(true);
        EXPECT_EQ(DefaultAlertStack()->Count(), 0);
    }
}

TEST_F(DesktopAlertTest, StacksAlongEachCornerOfTheWorkArea)
{
    const QSize size(ScaledAlertSize(DesktopAlertWidth), ScaledAlertSize(DesktopAlertHeight));
    // Left edge of an alert that ends at the right side of the work area: 100 + 1000 - width.
    const int right = FakeWorkArea.x() + FakeWorkArea.width() - size.width();
    const int bottom = FakeWorkArea.y() + FakeWorkArea.height() - size.height();
    struct Case {
        TDesktopAlertPosition position;
        QPoint first;
        QPoint second;
    };
    // Stacks at the top grow downwards and stacks at the bottom upwards, by one alert height each
    // time.
    const Case cases[] = {
        {dapTopLeft, FakeWorkArea.topLeft(), FakeWorkArea.topLeft() + QPoint(0, size.height())},
        {dapTopRight, {right, FakeWorkArea.y()}, {right, FakeWorkArea.y() + size.height()}},
        {dapBottomLeft, {FakeWorkArea.x(), bottom}, {FakeWorkArea.x(), bottom - size.height()}},
        {dapBottomRight, {right, bottom}, {right, bottom - size.height()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        // A stack of its own for the case starts empty and leaves the default stack's position
        // alone.
        TSpTBXDesktopAlertStack stack;
        stack.Position = c.position;
        TSpTBXDesktopAlert *first = newAlert(QStringLiteral("first"), 0);
        TSpTBXDesktopAlert *second = newAlert(QStringLiteral("second"), 0);
        first->SetAlertStack(&stack);
        second->SetAlertStack(&stack);
        // Joining a stack is enough to make the alert's location report the position of that
        // stack.
        EXPECT_EQ(first->Location()->Position(), c.position);
        first->Execute();
        second->Execute();
        EXPECT_EQ(first->Form()->pos(), c.first);
        EXPECT_EQ(second->Form()->pos(), c.second);
        first->Close(true);
        second->Close(true);
    }
}

// A hovered alert stays past its display time; leaving it fades it out.
// Entering during the fade-out restores it; leaving starts the fade-out
// from its beginning.
TEST_F(DesktopAlertTest, HoverKeepsTheAlertAndInterruptsTheFadeOut)
{
    // The display time is only 100 ms, while the fade-out takes ten steps of 100 ms, long enough
    // to bring the mouse back in the middle of it.
    TSpTBXDesktopAlert *alert = newAlert(QStringLiteral("Delete finished"), 100);
    auto *handler = fade(alert);
    handler->SetEndInterval(100);
    alert->Execute();
    TSpTBXFormDesktopAlert *form = alert->Form();
    QCursor::setPos(form->geometry().center());
    // Idle without a running timer means the display time is over and only the mouse still holds
    // the alert.
    ASSERT_TRUE(WaitUntil([&] { return handler->Status() == hsIdle && !handler->Active(); }));
    // Several polls with the mouse inside must pass without starting the fade-out; a single look
    // at the status could come too early to notice one.
    letMousePollRun(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->MouseInControl());
    EXPECT_EQ(handler->AlphaBlendValue(), 255);

    QCursor::setPos(Elsewhere);
    // By step 3 the opacity has dropped to 179 or less, so the 255 expected further down can only
    // come from restoring the look.
    ASSERT_TRUE(WaitUntil([&] { return handler->Status() == hsEndAnim && handler->CurrentStep() >= 3; }));
    QCursor::setPos(form->geometry().center());
    ASSERT_TRUE(WaitUntil([&] { return handler->Status() == hsIdle; }));
    EXPECT_FALSE(handler->Active());
    EXPECT_EQ(handler->AlphaBlendValue(), 255);
    letMousePollRun(form);
    EXPECT_TRUE(form->isVisible());

    // Attached after the restoration, so the first value recorded belongs to the new fade-out.
    QSignalSpy look(handler, &TSpTBXCustomDesktopAlertStyleHandler::LookChanged);
    QCursor::setPos(Elsewhere);
    ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    // A fade-out that went on from the interrupted step would begin at a lower value. Three values
    // are enough to tell the two apart.
    EXPECT_EQ(looks(look).mid(0, 3), QList<int>({255, 230, 204}));
}

TEST_F(DesktopAlertTest, DisplayDurationZeroStaysUntilClosed)
{
    TSpTBXDesktopAlert *alert = newAlert(QStringLiteral("Operation finished"), 0);
    alert->Execute();
    // Waits for the full opacity as well as the stopped timer, so that the fade-in is known to
    // have finished.
    ASSERT_TRUE(WaitUntil([&] { return fade(alert)->AlphaBlendValue() == 255 && !alert->StyleOptions()->Active(); }));
    // The mouse is elsewhere during these polls, which would fade out an alert whose display time
    // had passed.
    letMousePollRun(alert->Form());
    EXPECT_TRUE(alert->Showing());
    EXPECT_FALSE(alert->Form()->MouseInControl());

    // Without an argument Close starts the fade-out and returns; the alert counts as showing until
    // the last step is done.
    alert->Close();
    EXPECT_EQ(alert->StyleOptions()->Status(), hsEndAnim);
    ASSERT_TRUE(WaitUntil([&] { return !alert->Showing(); }));
    EXPECT_EQ(fade(alert)->AlphaBlendValue(), 0);
}

TEST_F(DesktopAlertTest, OptionAndStyleRules)
{
    TSpTBXDesktopAlert *alert = newAlert(QStringLiteral("rules"));
    EXPECT_EQ(alert->Options(), TSpTBXDesktopAlertOptions({daoCanClick, daoCanMove, daoCanMoveAnywhere, daoCanClose}));

    struct OptionCase {
        TSpTBXDesktopAlertOptions given;
        TSpTBXDesktopAlertOptions kept;
    };
    // daoCanMoveAnywhere is kept only together with daoCanMove: alone it leaves an empty set, and
    // with daoCanClick only daoCanClick remains.
    for (const OptionCase &c : {OptionCase{daoCanMoveAnywhere, {}},
                                OptionCase{{daoCanClick, daoCanMoveAnywhere}, daoCanClick},
                                OptionCase{{daoCanMove, daoCanMoveAnywhere}, {daoCanMove, daoCanMoveAnywhere}}}) {
        alert->SetOptions(c.given);
        EXPECT_EQ(alert->Options(), c.kept) << c.given.toInt();
    }

    // A fade needs at least one step, so 0 is raised to 1 for both directions.
    alert->StyleOptions()->SetStartSteps(0);
    alert->StyleOptions()->SetEndSteps(0);
    EXPECT_EQ(alert->StyleOptions()->StartSteps(), 1);
    EXPECT_EQ(alert->StyleOptions()->EndSteps(), 1);

    // Set to a value unlike the new style's own, to show that changing the style does not carry
    // the old duration over.
    alert->StyleOptions()->SetDisplayDuration(5000);
    alert->SetAlertStyle(asCenterGrow);
    // The style change puts a handler of another class in place, so StyleOptions has to be asked
    // again and settings made earlier are replaced by the style's defaults.
    auto *grow = qobject_cast<TSpTBXCenterGrowAlertStyleHandler *>(alert->StyleOptions());
    ASSERT_NE(grow, nullptr);
    EXPECT_EQ(grow->DisplayDuration(), 1400u);
    EXPECT_EQ(grow->StartSteps(), 10);
    EXPECT_EQ(grow->StartInterval(), 25);
    EXPECT_EQ(grow->EndInterval(), 50);

    struct GrowthCase {
        double given;
        double kept;
    };
    // Percentages are held between 0 and 100: 150 becomes 100, -5 becomes 0, and 42.5 is kept with
    // its fraction.
    for (const GrowthCase &c : {GrowthCase{150, 100}, GrowthCase{-5, 0}, GrowthCase{42.5, 42.5}}) {
        grow->SetMaxGrowthPercentage(c.given);
        grow->SetMinGrowthPercentage(c.given);
        EXPECT_EQ(grow->MaxGrowthPercentage(), c.kept) << c.given;
        EXPECT_EQ(grow->MinGrowthPercentage(), c.kept) << c.given;
    }
}

TEST_F(DesktopAlertTest, OneStepFadeInWhenStartStepsIsZero)
{
    TSpTBXDesktopAlert *alert = newAlert(QStringLiteral("one step"), 0);
    alert->StyleOptions()->SetStartSteps(0);
    QSignalSpy look(alert->StyleOptions(), &TSpTBXCustomDesktopAlertStyleHandler::LookChanged);
    alert->Execute();
    ASSERT_TRUE(WaitUntil([&] { return !alert->StyleOptions()->Active(); }));
    // The same three looks as in a longer fade-in come first, then the single step goes straight
    // to 255.
    EXPECT_EQ(looks(look), QList<int>({255, 0, 0, 255}));
}

TEST_F(DesktopAlertTest, CenterGrowShowsAGrowingCentredRectangle)
{
    TSpTBXDesktopAlert *alert = newAlert(QStringLiteral("grow"));
    // The style comes before the duration and the steps, because choosing it brings in a handler
    // with its own defaults.
    alert->SetAlertStyle(asCenterGrow);
    alert->StyleOptions()->SetDisplayDuration(0);
    alert->StyleOptions()->SetStartSteps(4);
    auto *grow = qobject_cast<TSpTBXCenterGrowAlertStyleHandler *>(alert->StyleOptions());
    QList<QRect> shown;
    QObject::connect(grow, &TSpTBXCustomDesktopAlertStyleHandler::LookChanged, grow,
                     [&] { shown.append(grow->VisibleRect()); });
    alert->Execute();
    ASSERT_TRUE(WaitUntil([&] { return !grow->Active(); }));
    const int w = alert->Form()->width();
    const int h = alert->Form()->height();
    // Three looks from the start plus four steps. The size is asserted because the lines below
    // index up to 6.
    ASSERT_EQ(shown.size(), 7);
    EXPECT_TRUE(shown[1].isEmpty());
    // Index 3 is the first of four steps, a quarter of each side, centred by halving what is left
    // over. A window 200 wide would show 50 pixels from x = 75.
    EXPECT_EQ(shown[3], QRect((w - qRound(w * 0.25)) / 2, (h - qRound(h * 0.25)) / 2, qRound(w * 0.25), qRound(h * 0.25)));
    EXPECT_EQ(shown[5], QRect((w - qRound(w * 0.75)) / 2, (h - qRound(h * 0.75)) / 2, qRound(w * 0.75), qRound(h * 0.75)));
    EXPECT_EQ(shown[6], QRect(0, 0, w, h));
    // At the end the window's mask has to span the whole window, or part of the alert would stay
    // cut off.
    EXPECT_EQ(alert->Form()->mask().boundingRect(), QRect(0, 0, w, h));
}

// The event runs with an instant fade-out; afterwards the fade-out starts
// anew because the mouse is elsewhere.
TEST_F(DesktopAlertTest, MessageClickDuringTheFadeOutStartsItAnew)
{
    TSpTBXDesktopAlert *alert = newAlert(QStringLiteral("click"), 0);
    // Slow steps leave time to click while the fade-out is still under way.
    alert->StyleOptions()->SetEndInterval(200);
    int clicks = 0;
    // No real interval is negative, so this value would reveal that the click event never ran.
    int intervalDuringClick = -1;
    alert->OnMessageClick = [&](QObject *Sender) {
        EXPECT_EQ(Sender, alert);
        intervalDuringClick = alert->StyleOptions()->EndInterval();
        ++clicks;
    };
    alert->Execute();
    ASSERT_TRUE(WaitUntil([&] { return !alert->StyleOptions()->Active(); }));
    alert->Close();
    // At step 2 or later, a return to step 0 can be told from a fade-out that simply went on.
    ASSERT_TRUE(WaitUntil([&] { return alert->StyleOptions()->CurrentStep() >= 2; }));
    QTest::mouseClick(alert->Form()->lblText, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(intervalDuringClick, 0);
    // The interval of 0 holds only while the event runs; the caller's own value has to be back
    // afterwards.
    EXPECT_EQ(alert->StyleOptions()->EndInterval(), 200);
    EXPECT_EQ(alert->StyleOptions()->Status(), hsEndAnim);
    EXPECT_EQ(alert->StyleOptions()->CurrentStep(), 0);

    // Without daoCanClick the alert is shown again and clicked in the same place, and the event
    // must not run a second time.
    alert->SetOptions(daoCanClose);
    alert->Execute();
    QTest::mouseClick(alert->Form()->lblText, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// A position change of an alert on the default stack moves that stack; an
// alert with a stack of its own keeps the stack's position.
TEST_F(DesktopAlertTest, LocationAndStackStayInStep)
{
    TSpTBXDesktopAlert *alert = newAlert(QStringLiteral("location"));
    // Null stands for the default stack, which is why the position change below reaches it.
    EXPECT_EQ(alert->AlertStack(), nullptr);
    alert->Location()->SetPosition(dapTopLeft);
    EXPECT_EQ(DefaultAlertStack()->Position, dapTopLeft);

    TSpTBXDesktopAlertStack own;
    own.Position = dapBottomLeft;
    alert->SetAlertStack(&own);
    EXPECT_EQ(alert->Location()->Position(), dapBottomLeft);
    // Once the alert has its own stack, the request is ignored: neither that stack's position nor
    // the default one's changes.
    alert->Location()->SetPosition(dapTopRight);
    EXPECT_EQ(alert->Location()->Position(), dapBottomLeft);
    EXPECT_EQ(DefaultAlertStack()->Position, dapTopLeft);
}

TEST_F(DesktopAlertTest, CustomAndCentredPlaces)
{
    const QSize size(ScaledAlertSize(DesktopAlertWidth), ScaledAlertSize(DesktopAlertHeight));
    TSpTBXDesktopAlertStack stack;
    struct Case {
        TDesktopAlertPosition position;
        QPoint expected;
    };
    for (const Case &c : {Case{dapCustom, {321, 123}},
                          Case{dapDesktopCenter, {FakeWorkArea.x() + (FakeWorkArea.width() - size.width()) / 2,
                                                 FakeWorkArea.y() + (FakeWorkArea.height() - size.height()) / 2}}}) {
        SCOPED_TRACE(c.position);
        // The place is chosen through the stack, since an alert with its own stack follows that
        // stack's position.
        stack.Position = c.position;
        TSpTBXDesktopAlert *alert = newAlert(QStringLiteral("placed"), 0);
        alert->SetAlertStack(&stack);
        // Left and top are given in both cases but count only for dapCustom; the centred alert
        // must ignore them and use the middle of the work area.
        alert->Location()->SetLeft(321);
        alert->Location()->SetTop(123);
        alert->Execute();
        EXPECT_EQ(alert->Form()->pos(), c.expected);
        alert->Close(true);
    }
}

TEST_F(DesktopAlertTest, ItemButtonsDrawTheirImagesAndClickWithAnInstantFadeOut)
{
    auto images = std::make_shared<foundation::TQMImageList>(false, foundation::ilsSmall);
    images->SetSize(16, 16);
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    images->InsertGlyphInImgl(red);

    TSpTBXDesktopAlert *alert = newAlert(QStringLiteral("buttons"), 0);
    alert->Images = images;
    int intervalDuringClick = -1;
    QObject *clickedButton = nullptr;
    TSpTBXDesktopAlertButtonItem &item = alert->Buttons()->Add();
    item.ImageIndex = 0;
    item.Tag = 7;
    item.OnClick = [&](QObject *Sender) {
        clickedButton = Sender;
        intervalDuringClick = alert->StyleOptions()->EndInterval();
    };
    alert->Execute();
    // The close and drop-down buttons are of the same class, so they are taken out to leave the
    // buttons made from items.
    auto buttons = alert->Form()->findChildren<TSpTBXDesktopAlertButton *>();
    buttons.removeOne(alert->Form()->tbClose);
    buttons.removeOne(alert->Form()->tbDropDown);
    ASSERT_EQ(buttons.size(), 1);
    TSpTBXDesktopAlertButton *button = buttons.first();
    EXPECT_EQ(button->Tag, 7);
    // Item buttons start 2 pixels from the left edge, with their top 23 pixels above the window's
    // lower edge.
    EXPECT_EQ(button->geometry().topLeft(), QPoint(2, alert->Form()->height() - 23));
    const QImage drawn = button->grab().toImage();
    EXPECT_EQ(QColor(drawn.pixel(drawn.rect().center())), QColor(Qt::red));

    QTest::mouseClick(button, Qt::LeftButton);
    // The sender is the button on the window, not the alert as with OnMessageClick, so a handler
    // can read the button's Tag.
    EXPECT_EQ(clickedButton, button);
    EXPECT_EQ(intervalDuringClick, 0);
    // Back to the interval the fade style starts with; the 0 was in force during the click alone.
    EXPECT_EQ(alert->StyleOptions()->EndInterval(), 50);
    EXPECT_EQ(alert->StyleOptions()->Status(), hsEndAnim);
}

TEST_F(DesktopAlertTest, CloseButtonClosesOrRunsTheCallersClick)
{
    TSpTBXDesktopAlert *alert = newAlert(QStringLiteral("close"), 0);
    int ownClicks = 0;
    alert->Execute();
    QTest::mouseClick(alert->Form()->tbClose, Qt::LeftButton);
    EXPECT_FALSE(alert->Showing());

    // A handler of the caller's replaces the closing instead of adding to it, so the alert stays
    // until that handler closes it.
    alert->OnCloseButtonClick = [&](QObject *) { ++ownClicks; };
    alert->Execute();
    QTest::mouseClick(alert->Form()->tbClose, Qt::LeftButton);
    EXPECT_EQ(ownClicks, 1);
    EXPECT_TRUE(alert->Showing());
}

// The choice depends on the platform name alone, so it can be checked without running on Wayland.
// Names with a suffix such as wayland-egl count as well.
TEST(DesktopNotifications, OnlyWaylandFallsBack)
{
    struct Case {
        const char *platform;
        bool fallsBack;
    };
    for (const Case &c : {Case{"wayland", true}, Case{"wayland-egl", true}, Case{"xcb", false},
                          Case{"offscreen", false}}) {
        EXPECT_EQ(UsesDesktopNotifications(QString::fromLatin1(c.platform)), c.fallsBack) << c.platform;
    }
}

namespace {

// The desktop's notification service as far as alerts use it.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList Received;

public Q_SLOTS:
    // The parameter types form the D-Bus signature of the call. Changing one, even an unnamed one,
    // would keep the call from reaching this slot.
    quint32 Notify(const QString &AppName, quint32, const QString &, const QString &Summary, const QString &Body,
                   const QStringList &, const QVariantMap &, qint32 ExpireTimeout)
    {
        Received = {AppName, Summary, Body, QString::number(ExpireTimeout)};
        return 1;
    }
};

} // namespace

// Header and message reach a notification service on a session bus of
// the test's own, with the alert's display time as expiry.
TEST(DesktopNotifications, HeaderAndMessageReachTheNotificationService)
{
    QProcess daemon;
    // Staying in the foreground keeps the daemon a child of this process, so that terminate can
    // end it, and its printed address is the only way to find the new bus.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForReadyRead(10000)) << "dbus-daemon did not start";
    const QByteArray address = daemon.readLine().trimmed();
    // Must be set before the notification is sent, so that the sender connects to this bus and not
    // to the one of the running desktop.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QDBusConnection server = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("server"));
    ASSERT_TRUE(server.isConnected());
    FakeNotificationServer service;
    // The object is registered before the service name, so whoever finds the name also finds the
    // object behind it.
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

    ASSERT_TRUE(SendDesktopNotification(QStringLiteral("Copy finished"),
                                        QStringLiteral("The operation completed successfully"), 5000));
    // The fake service lives in this thread, so the call can reach it only while events are being
    // processed.
    ASSERT_TRUE(WaitUntil([&] { return !service.Received.isEmpty(); }));
    // Skips the application name in front and compares summary, body and the expiry in
    // milliseconds.
    EXPECT_EQ(service.Received.mid(1), QStringList({"Copy finished", "The operation completed successfully", "5000"}));

    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    daemon.terminate();
    daemon.waitForFinished();
}

#include "uNotificationPopup_test.moc"
