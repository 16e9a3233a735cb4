/*
 * Drives the media player frame from outside, through its actions, menus, mouse and callbacks, and
 * checks what reaches the back-end and what the user sees. Most tests replace the makers of all
 * back-end slots, so that OpenPath() yields a scripted wrapper; the test then plays the back-end's
 * part by calling Opened(), Streams() or Ended() on it. Part of the frame's reaction is queued, so
 * such a step is followed by RunQueued() before its result is read. One test runs real GStreamer
 * on a silent sink, and the time and click formulas are checked without a frame.
 */
#include "viewer/media/frmMMPlayerDS.h"

#include "MediaFixtures.h"

#include "viewer/media/QMPlayListsMngr.h"
#include "viewer/media/frmBeatDrop.h"
#include "viewer/media/uGstMMWrapper.h"
#include "viewer/media/uMMWrapperFactory.h"
#include "viewer/media/uOscilloscope.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTest>

#include <atomic>

using namespace viewer;
using namespace viewer::media;

namespace {

// A back-end that does what the test tells it and notes what it was asked.
class TScriptedWrapper : public TBaseMMWrapper {
public:
    explicit TScriptedWrapper(TMMSelection ASelection)
        : FSelection(ASelection)
    {
    }
    TMMSelection Selection() const override { return FSelection; }
    bool OpenMedia(const QString &APath, QWidget *ADestControl) override
    {
        TBaseMMWrapper::OpenMedia(APath, ADestControl);
        FCurrentMediaPath = APath;
        // The picture is a child of the frame's control and dies with it. The QPointer then turns
        // null, and the next opening makes a new one instead of using a dangling pointer.
        if (!FPicture)
            FPicture = new QWidget(ADestControl);
        FPicture->show();
        ++Opens;
        return true;
    }
    TMMState PlayState() const override { return State; }
    qint64 MediaPositionMSec() const override { return Position; }
    // Seeks are noted but do not move Position, so a test sees exactly what the frame asked for.
    void SetMediaPositionMSec(qint64 AValue) override { Seeks << AValue; }
    void SetMediaVolume10(qint64 AValue) override { FMediaVolume10 = AValue; }
    QWidget *VideoWidget() const override { return FPicture; }
    int AudioCurrent() const override { return CurrentAudio; }
    void SetAudioCurrent(int AValue) override { CurrentAudio = AValue; }
    int SubtitleCurrent() const override { return -1; }
    void SetSubtitleCurrent(int) override {}
    void Play() override
    {
        ++Plays;
        State = TMMState::mmsPlaying;
    }
    void Pause() override { State = TMMState::mmsPaused; }
    void Stop() override
    {
        ++Stops;
        State = TMMState::mmsStopped;
    }
    void Close() override { State = TMMState::mmsUninitialized; }
    void AdjustAspectRatio() override {}
    void VisualisationShowHide(bool) override {}

    // The media is open with these facts.
    void Opened(qint64 ADuration, bool AVideo = false)
    {
        // The facts are stored before the signal goes out, because whoever handles it reads
        // duration, video flag and state from this object.
        FMediaDurationMSec = ADuration;
        FHasVideo = AVideo;
        FCanSeek = true;
        State = TMMState::mmsPlaying;
        Q_EMIT OnMediaOpen();
    }
    void Ended() { Q_EMIT OnMediaEnded(); }
    void Streams(std::vector<TTrackDescription> AAudio, std::vector<TTrackDescription> ASubtitles)
    {
        // The counts are taken from the members, as the parameters are empty shells once moved
        // from. Both lists are in place before either signal is sent.
        FAudioDescription = std::move(AAudio);
        FAudioCount = int(FAudioDescription.size());
        FSubtitleDescription = std::move(ASubtitles);
        FSubtitleCount = int(FSubtitleDescription.size());
        Q_EMIT OnMediaMultiAudio();
        Q_EMIT OnMediaSubsFound();
    }

    TMMState State = TMMState::mmsStopped;
    qint64 Position = 0;
    QList<qint64> Seeks;
    int CurrentAudio = 0;
    int Opens = 0;
    int Plays = 0;
    int Stops = 0;

private:
    TMMSelection FSelection;
    QPointer<QWidget> FPicture;
};

// Counts the requests to keep the session awake; there is no session bus
// in the test run.
class TCountingInhibitor : public platform::SleepInhibitor {
public:
    explicit TCountingInhibitor(std::shared_ptr<std::atomic<int>> AHeld)
        : FHeld(std::move(AHeld))
    {
    }
    bool Inhibit(const QString &, const QString &, quint32 &ACookie) override
    {
        // UnInhibit() ignores the cookie, so the same value can serve for every request.
        ACookie = 7;
        ++*FHeld;
        return true;
    }
    void UnInhibit(quint32) override { --*FHeld; }

private:
    // Shared with the fixture, so the count stays readable after the frame has dropped its
    // inhibitor. Being atomic, it may be changed from a thread other than the one the test reads
    // it on.
    std::shared_ptr<std::atomic<int>> FHeld;
};

class MMPlayerFrame : public TempDirTest {
protected:
    void SetUp() override
    {
        // Plays without a sound device; sync=true makes the sink keep to the clock, so a sound
        // still takes its real time instead of rushing to its end.
        qputenv("QM_GST_AUDIO_SINK", "fakesink sync=true");
        FFrame.resize(900, 560);
        // The counter is captured by value: the maker holds its own share of it.
        FFrame.SetSleepInhibitorMaker([held = FHeld] { return std::make_unique<TCountingInhibitor>(held); });
        FFrame.MMNeedNextFile = [this] { ++FNextAsked; };
        FFrame.OnMediaEnded = [this] { ++FEndedFired; };
        FFrame.OnMediaOpen = [this] { ++FOpenFired; };
        FFrame.show();
    }

    // Every slot makes scripted wrappers; the last one made is kept.
    void ScriptAllSlots()
    {
        for (int slot = 0; slot < MMSelectionCount; ++slot)
            FFrame.Wrappers()->SetMaker(TMMSelection(slot), [this, slot] {
                // Counted per slot, so a test can tell which back-end was asked for, and also that
                // one was left alone.
                ++FMade[size_t(slot)];
                FScripted = new TScriptedWrapper(TMMSelection(slot));
                // The raw pointer goes to the frame's wrapper list; FScripted merely observes the
                // object and becomes null when it is deleted. Fetch it again after each
                // OpenPath(), since a new wrapper may have replaced the old one.
                return FScripted.data();
            });
    }

    // The file has to exist, as the frame turns down a missing path before making a back-end. Its
    // contents do not matter, because the scripted wrapper never reads them.
    QString SomeFile() { return writeFile(QStringLiteral("song.mp3"), QByteArray("not really a song")); }

    QAction *Action(const char *AName) { return FFrame.findChild<QAction *>(QLatin1String(AName)); }

    // Runs what the frame queued for the event loop.
    static void RunQueued() { QCoreApplication::sendPostedEvents(); }

    TfrmMMPlayer FFrame;
    std::shared_ptr<std::atomic<int>> FHeld = std::make_shared<std::atomic<int>>(0);
    QPointer<TScriptedWrapper> FScripted;
    std::array<int, MMSelectionCount> FMade{};
    int FNextAsked = 0;
    int FEndedFired = 0;
    int FOpenFired = 0;
};

TEST(MMPlayerFormulas, TrackTimeCountsHoursPastADay)
{
    // Milliseconds are cut off, not rounded: 7500 gives 7 seconds. Hours run on past 24, so
    // 90000000 ms is 25:00:00, and a negative time shows as zero.
    const struct {
        qint64 MSec;
        const char *Text;
    } cases[] = {
        {0, "00:00:00"},        {7500, "00:00:07"},         {3723000, "01:02:03"},
        {86399999, "23:59:59"}, {90000000, "25:00:00"},     {-40, "00:00:00"},
        {360000000, "100:00:00"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(FormatTrackTime(entry.MSec), QLatin1String(entry.Text)) << entry.MSec;
}

TEST(MMPlayerFormulas, PositionBarClickIsKeptWithinTheBar)
{
    // The bar has a margin of 7 pixels at each end, so a width of 114 leaves 100 usable. X = 57 is
    // 50 pixels in and gives 50, or 60 when the range starts at 10. An empty range gives its
    // minimum.
    const struct {
        int X, Width, Minimum, Maximum, Value;
    } cases[] = {
        {7, 114, 0, 100, 0},    {57, 114, 0, 100, 50},  {107, 114, 0, 100, 100},
        {0, 114, 0, 100, 0},    {-300, 114, 0, 100, 0}, {500, 114, 0, 100, 100}, // outside the margins
        {57, 114, 10, 110, 60}, {5, 10, 0, 50, 0},      {60, 10, 0, 50, 50},      // a bar narrower than its margins
        {40, 114, 0, 0, 0},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(PositionBarClickValue(entry.X, entry.Width, entry.Minimum, entry.Maximum), entry.Value)
            << entry.X << " on " << entry.Width;
}

TEST_F(MMPlayerFrame, OpeningNothingOrAMissingFile)
{
    ScriptAllSlots();
    EXPECT_TRUE(FFrame.OpenPath(QString())) << "an empty path is no failure";
    EXPECT_FALSE(FFrame.HasCurrentItem());
    EXPECT_EQ(FFrame.MMWrapper(), nullptr);
    EXPECT_EQ(FFrame.PlaybackState(), TMMState::mmsUninitialized);

    // Unlike the empty path above, a path that leads nowhere is a failure, yet one without an
    // error text.
    EXPECT_FALSE(FFrame.OpenPath(pathOf(QStringLiteral("gone.mp3"))));
    EXPECT_TRUE(FFrame.LastError().isEmpty()) << "the caller tries its next back-end";
    EXPECT_EQ(FMade[0], 0) << "no back-end is bothered with a missing file";
    EXPECT_FALSE(FFrame.HasCurrentItem());
    EXPECT_FALSE(Action("TBXItPlay")->isEnabled());
    EXPECT_TRUE(Action("TBXItPlay")->toolTip().contains(QLatin1String("nothing is playing")))
        << "a disabled control says why";
    // Stepping and repeating concern the playlist, not the current item, so they stay usable with
    // nothing open.
    EXPECT_TRUE(Action("TBXItStepForw")->isEnabled());
    EXPECT_TRUE(Action("itRepeat")->isEnabled());
}

// The real GStreamer back-end on a silent sink: the facts of a 7.5 s
// sound, the placeholder cover, the live picture of the sound, the session
// kept awake while it plays and let go when it closes.
TEST_F(MMPlayerFrame, AWaveShowsItsLengthCoverAndSound)
{
    if (!GstBackEndAvailable())
        GTEST_SKIP() << "GStreamer with playbin3 is not installed";
    const QString file = writeFile(QStringLiteral("tone.wav"), fixtures::ToneWav(8000, 2, 7500));
    QString labelAtOpen;
    // Replaces the fixture's counter and copies the label at the moment of opening, before
    // playback can move the time on from zero.
    FFrame.OnMediaOpen = [&] { labelAtOpen = FFrame.TimeLabel()->text(); };
    ASSERT_TRUE(FFrame.OpenPath(file)) << FFrame.LastError().toStdString();
    EXPECT_EQ(FFrame.TrackTitleLabel()->text(), QStringLiteral("tone.wav"));
    // An error ends the wait as well, so that the next line reports its text.
    ASSERT_TRUE(WaitUntil([&] { return !labelAtOpen.isEmpty() || !FFrame.LastError().isEmpty(); }));
    ASSERT_TRUE(FFrame.LastError().isEmpty()) << FFrame.LastError().toStdString();
    // 7500 ms give 50 steps, just as 15000 ms give 100 in the click test: one step for 150 ms.
    EXPECT_EQ(FFrame.PositionBar()->maximum(), 50);
    EXPECT_EQ(labelAtOpen, QStringLiteral("00:00:00 -- 00:00:07"));
    EXPECT_TRUE(FFrame.PositionBar()->isEnabled());
    EXPECT_EQ(FFrame.AlbumCover()->property("cover").value<QImage>(), FFrame.NoCoverArt())
        << "a sound without a picture shows the placeholder";
    EXPECT_FALSE(FFrame.AlbumCover()->pixmap().isNull());
    EXPECT_TRUE(FFrame.OscilloPanel()->isVisibleTo(&FFrame));
    // The counter only has meaning as a difference, since frames may already have been drawn by
    // now.
    const int framesBefore = FFrame.Oscilloscope()->FramesRendered();
    EXPECT_TRUE(WaitUntil([&] { return FFrame.Oscilloscope()->FramesRendered() > framesBefore + 3; }))
        << "the sound reaches the picture";
    EXPECT_TRUE(WaitUntil([&] { return FHeld->load() == 1; })) << "the session stays awake while it plays";
    EXPECT_EQ(FFrame.MMFrameworkFriendlyName(), QStringLiteral("GStreamer"));
    // The menu is never really opened here, so the signal that brings its items up to date is sent
    // by hand.
    Q_EMIT FFrame.VisualizationMenu()->aboutToShow();
    EXPECT_TRUE(FFrame.findChild<QAction *>(QStringLiteral("itBeatDropNextPresetSoftCut"))->isVisible());

    FFrame.Close(true);
    EXPECT_EQ(FFrame.PlaybackState(), TMMState::mmsUninitialized);
    EXPECT_TRUE(FFrame.TrackTitleLabel()->text().isEmpty());
    EXPECT_TRUE(FFrame.TimeLabel()->text().isEmpty());
    // The release may arrive late, as the request did, so it is waited for rather than read at
    // once.
    EXPECT_TRUE(WaitUntil([&] { return FHeld->load() == 0; })) << "and may sleep again once closed";
    EXPECT_FALSE(FFrame.TimerMM().isActive());
}

TEST_F(MMPlayerFrame, ASingleItemRepeatsAndOnlyTimedMediaReportsItsEnd)
{
    ScriptAllSlots();
    FFrame.SetRepeatList(true);
    int count = 1;
    // Captured by reference: raising count further down changes the playlist length the frame
    // sees, without setting the callback again.
    FFrame.PlaylistCount = [&] { return count; };
    ASSERT_TRUE(FFrame.OpenPath(SomeFile()));
    FScripted->Opened(4000);
    // The OnMediaOpen callback fires from the event loop, not inside Opened().
    RunQueued();
    EXPECT_EQ(FOpenFired, 1);
    // Opening may itself have called Play(), so the repeat is measured against the count at this
    // point.
    const int plays = FScripted->Plays;
    FScripted->Ended();
    RunQueued();
    EXPECT_EQ(FScripted->Plays, plays + 1) << "played again";
    EXPECT_EQ(FEndedFired, 0) << "the viewer is not asked for the next item";

    // Repeat is still on, but it replays an item only when that item is the whole list.
    count = 2;
    FScripted->Ended();
    RunQueued();
    EXPECT_EQ(FEndedFired, 1) << "with two items the viewer moves on";
    EXPECT_EQ(FScripted->State, TMMState::mmsStopped);

    ASSERT_TRUE(FFrame.OpenPath(SomeFile()));
    // A duration of 0 is what a still picture or an endless stream would give; its end must not
    // push the viewer on to another item.
    FScripted->Opened(0);
    FScripted->Ended();
    RunQueued();
    EXPECT_EQ(FEndedFired, 1) << "a media without a duration never reports its end";
}

TEST_F(MMPlayerFrame, FrameworksSwitchOnlyOutsideFullScreen)
{
    ScriptAllSlots();
    const QString file = SomeFile();
    ASSERT_TRUE(FFrame.OpenPath(file));
    FScripted->Opened(4000);
    // The menu lists the frameworks in slot order, so the selection value serves as the index.
    QAction *qtItem = FFrame.FrameworksMenu()->actions().at(mmselWMP9);
    FFrame.PlayFullScreen();
    ASSERT_TRUE(FFrame.PlayingFullScreen());
    EXPECT_FALSE(Action("TBXItFramework")->isVisible()) << "the choice hides in full screen";
    // Hiding the menu does not stop its items from being triggered, so the frame itself must
    // refuse the switch while in full screen.
    qtItem->trigger();
    EXPECT_EQ(FFrame.MMFramework(), mmselDS);
    EXPECT_EQ(FMade[mmselWMP9], 0);

    FFrame.PlayNormalScreen();
    EXPECT_TRUE(Action("TBXItFramework")->isVisible());
    qtItem->trigger();
    EXPECT_EQ(FFrame.MMFramework(), mmselWMP9);
    // Exactly one: the refused attempt in full screen must not have been remembered and carried
    // out later.
    ASSERT_EQ(FMade[mmselWMP9], 1) << "the item is opened again with that back-end";
    EXPECT_EQ(FFrame.MMWrapper(), FScripted.data());
    // The new back-end gets the same file, without the user having to open it again.
    EXPECT_EQ(FScripted->CurrentMediaPath(), file);
    // The check marks are set when the menu is about to show, not at the moment of the switch.
    Q_EMIT FFrame.FrameworksMenu()->aboutToShow();
    EXPECT_TRUE(qtItem->isChecked());
}

TEST_F(MMPlayerFrame, StreamMenusNameUnnamedStreamsByTheirTag)
{
    ScriptAllSlots();
    ASSERT_TRUE(FFrame.OpenPath(SomeFile()));
    EXPECT_FALSE(Action("ItAudioList")->isEnabled());
    FScripted->Opened(4000);
    // The numbers are stream tags, not positions. Names are trimmed first, so "  English " becomes
    // "English", while a name of blanks counts as none and falls back to its tag.
    FScripted->Streams({{3, QString()}, {5, QStringLiteral("  English ")}}, {{2, QStringLiteral(" ")}});
    QStringList audio;
    for (const QAction *item : FFrame.AudioMenu()->actions())
        audio << item->text();
    EXPECT_EQ(audio, QStringList({QStringLiteral("Audio stream 3"), QStringLiteral("English")}));
    ASSERT_EQ(FFrame.SubtitlesMenu()->actions().size(), 1);
    EXPECT_EQ(FFrame.SubtitlesMenu()->actions().at(0)->text(), QStringLiteral("Subtitle stream 2"));
    EXPECT_TRUE(Action("ItAudioList")->isEnabled());
    EXPECT_TRUE(Action("mmAudio")->isEnabled());
    FFrame.AudioMenu()->actions().at(1)->trigger();
    // The second entry must select tag 5; passing on its position, 1, would pick the wrong stream.
    EXPECT_EQ(FScripted->CurrentAudio, 5);
    Q_EMIT FFrame.AudioMenu()->aboutToShow();
    EXPECT_TRUE(FFrame.AudioMenu()->actions().at(1)->isChecked());
    EXPECT_FALSE(FFrame.AudioMenu()->actions().at(0)->isChecked());

    // A second list replaces the first, in both menus.
    FScripted->Streams({{4, QStringLiteral("Commentary")}}, {});
    ASSERT_EQ(FFrame.AudioMenu()->actions().size(), 1);
    QMenu *popupAudio = Action("mmAudio")->menu();
    ASSERT_NE(popupAudio, nullptr);
    // This compares pointers: the popup holds the very same actions as the main menu, so text and
    // check state cannot drift apart.
    EXPECT_EQ(popupAudio->actions(), FFrame.AudioMenu()->actions());
}

TEST_F(MMPlayerFrame, OtherBackEndsHaveNoPresetsAndNoOscilloscope)
{
    ScriptAllSlots();
    for (const TMMSelection slot : {mmselWMP9, mmselVLC}) {
        // The choice has to come before OpenPath(), which makes the back-end for the selected
        // slot.
        FFrame.SetMMFramework(slot);
        ASSERT_TRUE(FFrame.OpenPath(SomeFile()));
        FScripted->Opened(4000);
        Q_EMIT FFrame.VisualizationMenu()->aboutToShow();
        for (const char *name : {"itBeatDropNextPresetSoftCut", "itBeatDropNextPresetHardCut",
                                 "itBeatDropPreviousPreset", "itBeatDropShowHidePresetTitle"})
            EXPECT_FALSE(FFrame.findChild<QAction *>(QLatin1String(name))->isVisible()) << name << " slot " << slot;
        EXPECT_FALSE(FFrame.OscilloPanel()->isVisibleTo(&FFrame)) << slot;
        // The visualiser may never have been created for these back-ends, so a null pointer passes
        // too.
        EXPECT_TRUE(!FFrame.BeatDrop() || !FFrame.BeatDrop()->isVisibleTo(&FFrame)) << slot;
    }
}

// A click left of the bar's margin seeks to the start, not before it; the
// timer waits while the button is down.
TEST_F(MMPlayerFrame, PositionBarClickSeeksWithinTheMedia)
{
    ScriptAllSlots();
    ASSERT_TRUE(FFrame.OpenPath(SomeFile()));
    FScripted->Opened(15000);
    QSlider *bar = FFrame.PositionBar();
    ASSERT_EQ(bar->maximum(), 100);
    ASSERT_TRUE(bar->isEnabled());
    ASSERT_TRUE(FFrame.TimerMM().isActive());
    // X = 2 lies inside the left margin of 7 pixels, where an unlimited formula would give a
    // negative position.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(2, bar->height() / 2));
    // A tick during the drag would pull the slider back to the playing position under the user's
    // hand.
    EXPECT_FALSE(FFrame.TimerMM().isActive());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(2, bar->height() / 2));
    EXPECT_TRUE(FFrame.TimerMM().isActive());
    EXPECT_EQ(bar->value(), 0);
    // Pressing and releasing may both seek, so the whole list is looked at. as_const keeps the
    // loop from detaching the Qt list.
    for (const qint64 seek : std::as_const(FScripted->Seeks))
        EXPECT_GE(seek, 0);
    FScripted->Seeks.clear();
    // The last pixel is beyond the usable part, so the value is held at the maximum: 100 steps of
    // 150 ms make 15000.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 1, bar->height() / 2));
    ASSERT_FALSE(FScripted->Seeks.isEmpty());
    EXPECT_EQ(FScripted->Seeks.constFirst(), 15000) << "the right end is the end, no further";
    EXPECT_EQ(bar->value(), 100);
}

TEST_F(MMPlayerFrame, VolumeAndTransportReachTheBackEnd)
{
    ScriptAllSlots();
    ASSERT_TRUE(FFrame.OpenPath(SomeFile()));
    FScripted->Opened(4000);
    // Nothing has touched the volume yet: the frame hands its own start value to a newly opened
    // back-end.
    EXPECT_EQ(FScripted->MediaVolume10(), 5) << "the bar's start value";
    Action("itVolumeFull")->trigger();
    EXPECT_EQ(FScripted->MediaVolume10(), 10);
    Action("itVolumeMute")->trigger();
    EXPECT_EQ(FScripted->MediaVolume10(), 0);

    FFrame.MMOutputClick();
    EXPECT_EQ(FScripted->State, TMMState::mmsPaused) << "a click on the picture pauses";
    EXPECT_FALSE(FFrame.TimerMM().isActive());
    FFrame.MMOutputClick();
    EXPECT_EQ(FScripted->State, TMMState::mmsPlaying) << "and plays again";
    // The play and pause buttons follow the back-end's state on a timer tick; calling the handler
    // directly spares the test the wait.
    FFrame.TimerMMTimer();
    EXPECT_FALSE(Action("TBXItPlay")->isVisible());
    EXPECT_TRUE(Action("TBXItPause")->isVisible());
    Action("TBXItStop")->trigger();
    EXPECT_EQ(FScripted->State, TMMState::mmsStopped);
    // Stopping updates the buttons at once, with no tick in between.
    EXPECT_TRUE(Action("TBXItPlay")->isVisible());
    Action("TBXItStepForw")->trigger();
    // The request for the next file is queued, so it has not fired before this.
    RunQueued();
    EXPECT_EQ(FNextAsked, 1);
}

TEST_F(MMPlayerFrame, TheUsersChoicesAreReportedForStoring)
{
    // A running total: the checks below expect 1, 2 and 3, which also shows that opening a media
    // by itself reports no change.
    int changes = 0;
    FFrame.OnSettingsChanged = [&] { ++changes; };
    Action("itRepeat")->trigger();
    EXPECT_TRUE(FFrame.RepeatList());
    EXPECT_EQ(changes, 1);
    ScriptAllSlots();
    ASSERT_TRUE(FFrame.OpenPath(SomeFile()));
    FScripted->Opened(4000);
    QAction *presetTitle = FFrame.findChild<QAction *>(QStringLiteral("itBeatDropShowHidePresetTitle"));
    presetTitle->trigger();
    // The frame keeps this wish itself, so it holds although the scripted back-end knows nothing
    // of presets.
    EXPECT_TRUE(FFrame.AudioVisBeatDropShowPresetName());
    EXPECT_EQ(changes, 2);
    FFrame.findChild<QAction *>(QStringLiteral("itAudioVisCovertArt"))->trigger();
    EXPECT_EQ(FFrame.AudioVisualType(), vtAlbumCover);
    EXPECT_TRUE(FFrame.AlbumCoverVis()->isVisibleTo(&FFrame));
    EXPECT_FALSE(FScripted->VideoWidget()->isVisibleTo(&FFrame)) << "the back-end's picture does not cover it";
    EXPECT_FALSE(presetTitle->isEnabled()) << "the presets belong to the visualiser";
    EXPECT_EQ(changes, 3);

    // A video shows its own pictures: the choice stays as it was.
    ASSERT_TRUE(FFrame.OpenPath(SomeFile()));
    FScripted->Opened(4000, true);
    EXPECT_TRUE(FScripted->VideoWidget()->isVisibleTo(&FFrame));
    EXPECT_FALSE(FFrame.AlbumCoverVis()->isVisibleTo(&FFrame));
    EXPECT_FALSE(Action("itVisList")->isEnabled());
    // Triggered directly, as the disabled list does not block its items. The frame must refuse the
    // choice for a video, and put the check mark back that the click has moved.
    FFrame.findChild<QAction *>(QStringLiteral("itAudioVisNone"))->trigger();
    EXPECT_EQ(FFrame.AudioVisualType(), vtAlbumCover);
    EXPECT_TRUE(FFrame.findChild<QAction *>(QStringLiteral("itAudioVisCovertArt"))->isChecked());
}

} // namespace
