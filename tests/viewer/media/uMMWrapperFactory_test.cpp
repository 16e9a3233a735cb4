/*
 * Tests how a table of back-end wrappers picks, reuses and frees its entries, how a picture is
 * fitted into an area, and how a video moves to a full-screen form and back. Both fixtures run on
 * a fake back-end that decodes nothing, so results depend only on the outcome a test sets
 * beforehand. The factory tests switch that outcome between calls and then look at which wrappers
 * still live. The full-screen tests enter and leave through one wrapper and compare parents,
 * geometry, timer and cursor. Sleep inhibition happens on a worker, so its shared counters are
 * waited for instead of read at once.
 */
#include "viewer/media/uFullScreenForm.h"
#include "viewer/media/uMMWrapperFactory.h"

#include "support/EventWait.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>

using namespace viewer::media;

namespace {

// Fails and Throws cover the two ways an open can go wrong: a false result with an error text left
// behind, and an exception that leaves OpenMedia halfway.
enum class TOutcome { Opens, Fails, Throws };

// A back-end that plays nothing: it opens, fails or throws as told.
class TFakeWrapper : public TBaseMMWrapper {
public:
    // AOutcome is kept as a reference, not copied: a test can change the outcome of a wrapper that
    // already exists. The variable must therefore stay alive for as long as OpenMedia may be
    // called.
    TFakeWrapper(TMMSelection ASelection, const TOutcome &AOutcome)
        : FSelection(ASelection), FOutcome(AOutcome)
    {
    }
    TMMSelection Selection() const override { return FSelection; }
    bool OpenMedia(const QString &APath, QWidget *ADestControl) override
    {
        // The base runs before the outcome is looked at, so even a wrapper told to fail or throw
        // has been through the shared part of opening.
        TBaseMMWrapper::OpenMedia(APath, ADestControl);
        if (FOutcome == TOutcome::Throws)
            throw std::runtime_error("the fake back-end broke");
        // An open that works clears the text, so an error from an earlier failure of a reused
        // wrapper doesn't linger.
        FLastError = FOutcome == TOutcome::Fails ? QStringLiteral("the fake back-end refused") : QString();
        FCurrentMediaPath = APath;
        FHasVideo = true;
        // The ids 3 and 7 differ from the list positions 0 and 1, so a test can tell an id from an
        // index.
        FAudioDescription = {{3, QStringLiteral("English")}, {7, QStringLiteral("French")}};
        FAudioCount = 2;
        return FOutcome == TOutcome::Opens;
    }
    TMMState PlayState() const override { return TMMState::mmsPlaying; }
    qint64 MediaPositionMSec() const override { return 0; }
    void SetMediaPositionMSec(qint64) override {}
    void SetMediaVolume10(qint64 AValue) override { FMediaVolume10 = AValue; }
    QWidget *VideoWidget() const override { return nullptr; }
    int AudioCurrent() const override { return 0; }
    void SetAudioCurrent(int) override {}
    int SubtitleCurrent() const override { return -1; }
    void SetSubtitleCurrent(int) override {}
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    void Close() override { ++Closes; }
    void AdjustAspectRatio() override {}
    void VisualisationShowHide(bool) override {}
    // OpenMedia of the fake emits nothing; a test raises the signal by hand when it wants to see
    // which handlers are connected.
    void FireOpen() { Q_EMIT OnMediaOpen(); }

    int Closes = 0;

private:
    TMMSelection FSelection;
    const TOutcome &FOutcome;
};

// Objects given to deleteLater die only when their DeferredDelete event is delivered. No event
// loop runs between the steps of a test, so the events are sent here; without this a freed wrapper
// would still look alive to a QPointer.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class MMWrapperFactory : public ::testing::Test {
protected:
    MMWrapperFactory()
    {
        // The destination gets a parent because one without a parent is refused.
        FDest = new QWidget(&FWindow);
        for (int slot = 0; slot < MMSelectionCount; ++slot)
            FWrappers.SetMaker(TMMSelection(slot), [this, slot] {
                // Counted in the maker, so the number grows when a wrapper is built and stays put
                // when one is reused.
                ++FMade[size_t(slot)];
                return new TFakeWrapper(TMMSelection(slot), FOutcomes[size_t(slot)]);
            });
    }

    QWidget FWindow;
    QWidget *FDest;
    TMMWrappers FWrappers;
    // Indexed by selection. The fakes hold references into this array, so writing an entry also
    // changes what an existing wrapper does on its next open.
    std::array<TOutcome, MMSelectionCount> FOutcomes{TOutcome::Opens, TOutcome::Opens, TOutcome::Opens};
    std::array<int, MMSelectionCount> FMade{};
};

// Each step builds on the wrappers the earlier ones left. The DS wrapper from the first step
// survives the failures of WMP9 and VLC and is reused in the fourth, its count staying 1. Its own
// failure in the fifth step leaves nothing alive. WMP9 then has to be made a second time, and the
// final success of VLC frees it.
TEST_F(MMWrapperFactory, ReusesTheChosenWrapperAndFreesTheOthersOnlyAfterASuccess)
{
    struct Step {
        TMMSelection selection;
        TOutcome outcome;
        bool opened;
        // Which slots hold a wrapper after the step, and below it how many each slot has made
        // since the test began, not in this step alone.
        std::array<bool, MMSelectionCount> live;
        std::array<int, MMSelectionCount> made;
    };
    const Step steps[] = {
        {mmselDS, TOutcome::Opens, true, {true, false, false}, {1, 0, 0}},
        {mmselWMP9, TOutcome::Fails, false, {true, false, false}, {1, 1, 0}},
        {mmselVLC, TOutcome::Throws, false, {true, false, false}, {1, 1, 1}},
        {mmselDS, TOutcome::Opens, true, {true, false, false}, {1, 1, 1}},
        {mmselDS, TOutcome::Fails, false, {false, false, false}, {1, 1, 1}},
        {mmselWMP9, TOutcome::Opens, true, {false, true, false}, {1, 2, 1}},
        {mmselVLC, TOutcome::Opens, true, {false, false, true}, {1, 2, 2}},
    };
    int index = 0;
    for (const Step &step : steps) {
        FOutcomes[step.selection] = step.outcome;
        // Taken before the call, as the QPointer turns null when the wrapper is destroyed. For a
        // selection with no wrapper yet it is null from the start, and the reuse check is skipped.
        QPointer<TBaseMMWrapper> before = FWrappers.Wrapper(step.selection);
        QString error;
        TBaseMMWrapper *result = FWrappers.CreateMMWrapper(QStringLiteral("/media/a.ogg"), FDest, step.selection, {},
                                                           &error);
        // Must come before the checks below, which expect a failed wrapper to be gone already.
        FlushDeletes();
        EXPECT_EQ(result != nullptr, step.opened) << "step " << index;
        if (step.opened) {
            EXPECT_EQ(result->Selection(), step.selection);
            if (before)
                EXPECT_EQ(result, before.data()) << "step " << index << " reuses the wrapper";
        } else {
            EXPECT_FALSE(error.isEmpty()) << "step " << index;
            EXPECT_TRUE(before.isNull()) << "step " << index << ": the failed wrapper is freed";
        }
        for (int slot = 0; slot < MMSelectionCount; ++slot)
            EXPECT_EQ(FWrappers.Wrapper(TMMSelection(slot)) != nullptr, step.live[size_t(slot)])
                << "step " << index << " slot " << slot;
        EXPECT_EQ(FMade, step.made) << "step " << index;
        ++index;
    }
}

TEST_F(MMWrapperFactory, AReusedWrapperKeepsTheHandlersItWasMadeWith)
{
    int first = 0;
    int second = 0;
    TMMWrapperEvents firstEvents;
    firstEvents.OnMediaOpen = [&] { ++first; };
    TMMWrapperEvents secondEvents;
    secondEvents.OnMediaOpen = [&] { ++second; };
    // The cast holds because the makers set in the fixture build nothing but TFakeWrapper.
    auto *wrapper = static_cast<TFakeWrapper *>(FWrappers.CreateMMWrapper({}, FDest, mmselDS, firstEvents));
    ASSERT_EQ(FWrappers.CreateMMWrapper({}, FDest, mmselDS, secondEvents), wrapper);
    wrapper->FireOpen();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

// The fakes are told to open here, so a null result can only come from the destination being
// refused. The last check shows that a refused call leaves no wrapper in its slot.
TEST_F(MMWrapperFactory, ADestinationWithoutParentOrNoneIsRefusedWithItsReason)
{
    QWidget orphan;
    QString error;
    EXPECT_EQ(FWrappers.CreateMMWrapper({}, nullptr, mmselDS, {}, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("TBaseMMWrapper.OpenMedia: DestControl cannot be \"nil\""));
    EXPECT_EQ(FWrappers.CreateMMWrapper({}, &orphan, mmselDS, {}, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("TBaseMMWrapper.OpenMedia: DestControl.Parent cannot be \"nil\""));
    EXPECT_EQ(FWrappers.Wrapper(mmselDS), nullptr);
}

TEST_F(MMWrapperFactory, StreamAccessorsOutsideTheListGiveNothing)
{
    TBaseMMWrapper *wrapper = FWrappers.CreateMMWrapper({}, FDest, mmselDS, {});
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->AudioDescription(1), QStringLiteral("French"));
    EXPECT_EQ(wrapper->AudioID(1), 7);
    // With two streams, 2 is the first index past the end, 5 lies well beyond it and -1 comes
    // before the start. The fake fills no subtitle list, so there each index is outside.
    for (int outside : {2, 5, -1}) {
        EXPECT_EQ(wrapper->AudioDescription(outside), QString()) << outside;
        EXPECT_EQ(wrapper->AudioID(outside), 0) << outside;
        EXPECT_EQ(wrapper->SubtitleDescription(outside), QString()) << outside;
        EXPECT_EQ(wrapper->SubtitleID(outside), 0) << outside;
    }
}

TEST(MMLetterbox, FitsThePictureKeepingItsProportions)
{
    // The smaller of the two scales wins: 400/320 = 1.25 against 400/240 = 1.67 gives 400x300, and
    // the 100 rows left over are split into 50 above and 50 below. In the next case the height
    // limits, 300/240 = 1.25, and 800 - 400 leaves 200 on either side.
    EXPECT_EQ(LetterboxRect(QSize(320, 240), QRect(0, 0, 400, 400)), QRect(0, 50, 400, 300));
    EXPECT_EQ(LetterboxRect(QSize(320, 240), QRect(0, 0, 800, 300)), QRect(200, 0, 400, 300));
    EXPECT_EQ(LetterboxRect(QSize(), QRect(0, 0, 80, 60)), QRect(0, 0, 80, 60)) << "no picture: the whole area";
}

// Held goes up and down with the inhibitions in force, while Taken only grows. Both are atomic
// since the worker writes them while the test thread reads.
struct TInhibitions {
    std::atomic<int> Held{0};
    std::atomic<int> Taken{0};
};

// Counts inhibitions; called on the screen-saver worker, which may still
// run after the test that made it.
class TCountingInhibitor : public platform::SleepInhibitor {
public:
    explicit TCountingInhibitor(std::shared_ptr<TInhibitions> ACount)
        : FCount(std::move(ACount))
    {
    }
    bool Inhibit(const QString &, const QString &, quint32 &cookie) override
    {
        ++FCount->Held;
        // The running count doubles as the cookie, so the first one is 1 and no two are alike.
        cookie = quint32(++FCount->Taken);
        return true;
    }
    void UnInhibit(quint32) override { --FCount->Held; }

private:
    std::shared_ptr<TInhibitions> FCount;
};

class MMFullScreen : public ::testing::Test {
protected:
    MMFullScreen()
    {
        // The lambda owns its own share of the counters and passes one to each inhibitor, so they
        // outlive the fixture if the worker is late.
        TFullScreenForm::SetSleepInhibitorMaker(
            [count = FCount] { return std::make_unique<TCountingInhibitor>(count); });
        // The two widgets are made without a parent; adding them to the layout of FWindow makes
        // the window their parent and owner.
        auto *layout = new QVBoxLayout(&FWindow);
        FDest = new QWidget;
        FPanel = new QWidget;
        FPanel->setFixedHeight(40);
        layout->addWidget(FDest, 1);
        layout->addWidget(FPanel);
        FWindow.resize(300, 200);
        FWindow.show();
        FWrapper.OpenMedia(QStringLiteral("a.ogv"), FDest);
        FWrapper.SetPanelControl(FPanel);
    }
    ~MMFullScreen() override
    {
        // Leaves full screen while the members still exist, so the controls return to the window
        // that owns them. The maker is static and would otherwise carry over into later tests.
        FWrapper.SetFullScreen(false);
        TFullScreenForm::SetSleepInhibitorMaker(nullptr);
    }

    std::shared_ptr<TInhibitions> FCount = std::make_shared<TInhibitions>();
    QWidget FWindow;
    QWidget *FDest;
    QWidget *FPanel;
    TOutcome FOutcome = TOutcome::Opens;
    // Declared after FOutcome, to which it binds a reference, and after FWindow, so it is
    // destroyed before the window and its widgets.
    TFakeWrapper FWrapper{mmselDS, FOutcome};
};

TEST_F(MMFullScreen, EnteringTwiceMakesOneFormAndLeavingRestoresBothControls)
{
    const QRect destBefore = FDest->geometry();
    const QRect panelBefore = FPanel->geometry();
    QSignalSpy status(&FWrapper, &TBaseMMWrapper::OnMediaChangedFullscreenStatus);
    FWrapper.SetFullScreen(true);
    TFullScreenForm *form = FWrapper.FullScreenForm();
    ASSERT_NE(form, nullptr);
    FWrapper.SetFullScreen(true);
    EXPECT_EQ(FWrapper.FullScreenForm(), form);
    EXPECT_EQ(status.size(), 1);
    EXPECT_TRUE(FWrapper.FullScreen());
    EXPECT_EQ(FDest->parentWidget(), form);
    EXPECT_EQ(FPanel->parentWidget(), FDest);
    EXPECT_EQ(FDest->geometry(), QRect(QPoint(0, 0), form->size()));
    // The panel takes the middle half of the bottom edge: on a form of 1920x1080 that is x 480, y
    // 1040, 960 wide and 40 high.
    EXPECT_EQ(FPanel->geometry(), QRect(form->width() / 4, form->height() - 40, form->width() / 2, 40));
    EXPECT_EQ(form->geometry(), FWindow.screen()->geometry());

    FWrapper.SetFullScreen(false);
    EXPECT_FALSE(FWrapper.FullScreen());
    EXPECT_EQ(status.size(), 2);
    EXPECT_EQ(FDest->parentWidget(), &FWindow);
    EXPECT_EQ(FPanel->parentWidget(), &FWindow);
    // A layout normally recalculates on a posted event; activating it places the widgets now, so
    // the geometries can be compared at once.
    FWindow.layout()->activate();
    EXPECT_EQ(FDest->geometry(), destBefore);
    EXPECT_EQ(FPanel->geometry(), panelBefore);
    EXPECT_TRUE(FPanel->isVisible());
}

TEST_F(MMFullScreen, AnyKeyLeavesFullScreen)
{
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_Space, Qt::Key_Escape})
        for (QWidget *target : {static_cast<QWidget *>(nullptr), static_cast<QWidget *>(FDest)}) {
            FWrapper.SetFullScreen(true);
            ASSERT_TRUE(FWrapper.FullScreen());
            QTest::keyClick(target ? target : FWrapper.FullScreenForm(), key);
            EXPECT_FALSE(FWrapper.FullScreen()) << key;
            EXPECT_EQ(FDest->parentWidget(), &FWindow) << key;
        }
}

TEST_F(MMFullScreen, WithCursorHidingThePanelGoesAfterTheDelayAndComesBackOnAMove)
{
    FWrapper.HideMouseCursorInFullScreen = false;
    FWrapper.SetFullScreen(true);
    EXPECT_FALSE(FWrapper.FullScreenForm()->HideTimer().isActive()) << "without hiding the panel stays";
    FWrapper.SetFullScreen(false);

    FWrapper.HideMouseCursorInFullScreen = true;
    FWrapper.SetFullScreen(true);
    TFullScreenForm *form = FWrapper.FullScreenForm();
    EXPECT_EQ(form->HideTimer().interval(), 3000);
    ASSERT_TRUE(WaitUntil([&] { return form->ControlsHidden(); }));
    EXPECT_FALSE(FPanel->isVisible());
    EXPECT_EQ(FDest->cursor().shape(), Qt::BlankCursor);

    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(17, 23), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Sent straight to the widget and handled before the call returns, so no real pointer is
    // needed and the checks follow without waiting.
    QCoreApplication::sendEvent(FDest, &move);
    EXPECT_FALSE(form->ControlsHidden());
    EXPECT_TRUE(FPanel->isVisible());
    EXPECT_NE(FDest->cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(form->HideTimer().isActive()) << "the delay starts again";
}

TEST_F(MMFullScreen, TheScreenSaverIsHeldOnlyWhileVideoShowsFullScreen)
{
    FWrapper.BlockScreenSaverInFullScreen = false;
    FWrapper.SetFullScreen(true);
    FWrapper.SetFullScreen(false);
    FWrapper.BlockScreenSaverInFullScreen = true;
    FWrapper.SetFullScreen(true);
    ASSERT_TRUE(WaitUntil([&] { return FCount->Held.load() == 1; }));
    FWrapper.SetFullScreen(false);
    ASSERT_TRUE(WaitUntil([&] { return FCount->Held.load() == 0; }));
    // Checked at the end and not after the first run, when a late worker could make a zero
    // meaningless. Had the first run held the screen saver too, the total would be 2.
    EXPECT_EQ(FCount->Taken.load(), 1) << "the run with blocking off held nothing";
}

} // namespace
