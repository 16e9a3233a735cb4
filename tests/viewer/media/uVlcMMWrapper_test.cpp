/*
 * Checks the libvlc player from its helper functions up to real playback. The first tests open no
 * player: they map state numbers and version strings, and tell sound from video by ExifTool's tag
 * lists, first with made-up lists and then with tags read from generated files. The VlcMedia tests
 * open files in a real player with dummy outputs, wait for its signals, and read back the type,
 * streams and position. Spies are attached before OpenMedia, so that an early signal is not
 * missed.
 */
#include "viewer/media/uGstMMWrapper.h"
#include "viewer/media/uVlcMMWrapper.h"

#include "MediaFixtures.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QWidget>

using namespace viewer::media;

namespace {

TEST(VlcMMWrapper, LibVlcStatesMapToPlayerStates)
{
    // libvlc's ended state (6) counts as stopped, just like its stopped state (5). Its error state
    // (7) falls back to uninitialized, together with the states that come before playing (0 to 2).
    const std::pair<int, TMMState> cases[] = {
        {0, TMMState::mmsUninitialized}, {1, TMMState::mmsUninitialized}, {2, TMMState::mmsUninitialized},
        {3, TMMState::mmsPlaying},       {4, TMMState::mmsPaused},        {5, TMMState::mmsStopped},
        {6, TMMState::mmsStopped},       {7, TMMState::mmsUninitialized},
    };
    for (const auto &[state, expected] : cases)
        EXPECT_EQ(VlcStateToMMState(state), expected) << state;
    // The strings carry a release name after the number, which the version check has to cope with.
    EXPECT_FALSE(VlcVersionWantsGoom(QStringLiteral("1.1.11 The Luggage")));
    EXPECT_TRUE(VlcVersionWantsGoom(QStringLiteral("3.0.24 Vetinari")));
}

TEST(VlcMMWrapper, ExifToolTellsTheTypeOnlyForTheFileItLastRead)
{
    // One tag is too little to decide by: two audio tags make a sound, while one audio tag against
    // two video tags makes a video, and one of each stays unknown. The file name is compared
    // without regard to case, so /m/Song.MP3 matches /m/song.mp3. With another name, or none, even
    // full lists count for nothing, because the tags belong to a different file.
    const QStringList two{QStringLiteral("Audio Bitrate: 128k"), QStringLiteral("Channels: 2")};
    const QStringList one{QStringLiteral("Channels: 2")};
    const struct {
        const char *exifFile;
        QStringList audio, video;
        TDetectedMediaType expected;
    } cases[] = {
        {"/m/Song.MP3", two, {}, TDetectedMediaType::dmtAudio},
        {"/m/other.mp3", two, two, TDetectedMediaType::dmtUnknown},
        {"", two, two, TDetectedMediaType::dmtUnknown},
        {"/m/song.mp3", one, two, TDetectedMediaType::dmtVideo},
        {"/m/song.mp3", one, one, TDetectedMediaType::dmtUnknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DetectedTypeFromExifTool(QStringLiteral("/m/song.mp3"), QString::fromUtf8(c.exifFile), c.audio, c.video),
                  c.expected)
            << c.exifFile;
}

// What libvlc cannot tell, the real ExifTool reading of the file tells:
// a sound by its audio tags, a silent video by its video tags, a text by
// neither.
class ExifMediaType : public TempDirTest {};

TEST_F(ExifMediaType, ExifToolTellsSoundFromVideo)
{
    // GStreamer has to be initialised before a pipeline is built, and no player in this test does
    // it; a repeated call does nothing.
    gst_init(nullptr, nullptr);
    const QString video = pathOf(QStringLiteral("silent.webm"));
    QString error;
    // 30 frames at 15 a second give two seconds of picture without an audio stream, so that only
    // the video tags can decide.
    ASSERT_TRUE(fixtures::RunPipeline(QStringLiteral("videotestsrc num-buffers=30 ! "
                                                     "video/x-raw,width=160,height=120,framerate=15/1 ! vp8enc ! "
                                                     "webmmux ! filesink location=\"%1\"")
                                          .arg(video),
                                      error))
        << error.toStdString();
    const struct {
        QString File;
        TDetectedMediaType Expected;
    } cases[] = {
        {writeFile(QStringLiteral("tone.wav"), fixtures::ToneWav(8000, 1, 300)), TDetectedMediaType::dmtAudio},
        {video, TDetectedMediaType::dmtVideo},
        {writeFile(QStringLiteral("notes.txt"), "no media\n"), TDetectedMediaType::dmtUnknown},
    };
    for (const auto &c : cases) {
        const TExifMediaTags tags = ReadExifMediaTags(c.File);
        // The name must come back unchanged, as the tags are used only when their file matches the
        // one asked about.
        EXPECT_EQ(tags.FileName, c.File);
        EXPECT_EQ(DetectedTypeFromExifTool(c.File, tags.FileName, tags.Audio, tags.Video), c.Expected)
            << c.File.toStdString() << " audio " << tags.Audio.join(u'|').toStdString() << " video "
            << tags.Video.join(u'|').toStdString();
    }
}

class VlcMedia : public TempDirTest {
protected:
    void SetUp() override
    {
        if (!VlcBackEndAvailable())
            GTEST_SKIP() << "libvlc.so.5 is not installed: the libvlc back-end is not tried";
        // Dummy outputs let playback run without a sound card or a window for the picture.
        // FWrapper is already constructed when SetUp runs, so only code that reads the environment
        // after that sees this value.
        qputenv("QM_VLC_ARGS", "--aout=dummy --vout=dummy");
        FDest = new QWidget(&FWindow);
        FDest->resize(400, 400);
        FWindow.show();
    }

    QWidget FWindow;
    QWidget *FDest = nullptr;
    TVlcMMWrapper FWrapper;
};

TEST_F(VlcMedia, AWaveIsAudioWithTheGoomPictureOpensOnceAndEnds)
{
    QSignalSpy opened(&FWrapper, &TBaseMMWrapper::OnMediaOpen);
    QSignalSpy ended(&FWrapper, &TBaseMMWrapper::OnMediaEnded);
    QSignalSpy errors(&FWrapper, &TBaseMMWrapper::OnMediaError);
    ASSERT_TRUE(FWrapper.OpenMedia(writeFile("tone.wav", fixtures::ToneWav(44100, 2, 2000)), FDest))
        << FWrapper.LastError().toStdString();
    // Waiting for either signal ends the wait as soon as opening fails, and the next assertion
    // then prints the reason.
    ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty() || !errors.isEmpty(); }));
    ASSERT_EQ(opened.size(), 1) << FWrapper.LastError().toStdString();
    EXPECT_EQ(FWrapper.DetectedMediaType(), TDetectedMediaType::dmtAudio);
    // A sound has no picture of its own, so the goom visualisation is asked for through a media
    // option.
    EXPECT_EQ(FWrapper.MediaOptions(), QStringList{QStringLiteral(":audio-visual=goom")});
    // The length may still be unknown when the open event comes, so it is awaited before it is
    // compared.
    EXPECT_TRUE(WaitUntil([&] { return FWrapper.MediaDurationMSec() > 0; }));
    EXPECT_NEAR(FWrapper.MediaDurationMSec(), 2000, 50);
    // A negative count means that the streams are not known yet, so the wait accepts zero and
    // leaves the exact number to the next check.
    EXPECT_TRUE(WaitUntil([&] { return FWrapper.AudioCount() >= 0; })) << "the streams are listed once playing";
    // libvlc 3.0 counts its "disable" entry: one track is a count of 2,
    // listed as the one track.
    EXPECT_EQ(FWrapper.AudioCount(), 1);
    EXPECT_EQ(FWrapper.SubtitleCount(), 0);
    FWrapper.SetMediaVolume10(4);
    EXPECT_EQ(FWrapper.MediaVolume10(), 4);
    // The tone lasts two seconds and is played to its end here, so the second look at the open
    // count covers the whole run.
    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(opened.size(), 1) << "the open event comes once per media";
}

TEST_F(VlcMedia, AnOggWithTwoAudioStreamsAndVideoIsVideoWithBothStreamsListed)
{
    const QString file = pathOf(QStringLiteral("both.ogg"));
    QString error;
    ASSERT_TRUE(fixtures::MakeOgg(file, true, error)) << error.toStdString();
    QSignalSpy opened(&FWrapper, &TBaseMMWrapper::OnMediaOpen);
    QSignalSpy multiAudio(&FWrapper, &TBaseMMWrapper::OnMediaMultiAudio);
    ASSERT_TRUE(FWrapper.OpenMedia(file, FDest));
    // This signal is awaited instead of the open event because the stream list read below must
    // already be filled.
    ASSERT_TRUE(WaitUntil([&] { return !multiAudio.isEmpty(); }));
    EXPECT_EQ(FWrapper.DetectedMediaType(), TDetectedMediaType::dmtVideo);
    EXPECT_TRUE(FWrapper.MediaOptions().isEmpty()) << "no goom over a picture";
    EXPECT_EQ(FWrapper.AudioCount(), 2) << "libvlc's disable entry is not counted";
    EXPECT_NE(FWrapper.AudioID(0), FWrapper.AudioID(1));
    // An index past the last stream gives 0 here.
    EXPECT_EQ(FWrapper.AudioID(2), 0);
    const int second = FWrapper.AudioID(1);
    FWrapper.SetAudioCurrent(second);
    // The player switches streams in its own time, so the new current stream is awaited, not read
    // at once.
    EXPECT_TRUE(WaitUntil([&] { return FWrapper.AudioCurrent() == second; }));
    EXPECT_TRUE(WaitUntil([&] { return FWrapper.HasVideo(); }));
    auto *surface = qobject_cast<TVideoSurface *>(FWrapper.VideoWidget());
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return !surface->Frame().isNull(); })) << "frames reach the widget";
}

TEST_F(VlcMedia, CloseDoesNotWaitAndTheWrapperOpensTheNextMedia)
{
    QSignalSpy opened(&FWrapper, &TBaseMMWrapper::OnMediaOpen);
    const QString wave = writeFile("tone.wav", fixtures::ToneWav(44100, 1, 3000));
    ASSERT_TRUE(FWrapper.OpenMedia(wave, FDest));
    ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty(); }));
    FWrapper.Close();
    // Read without handling events in between: Close must reset the state and position by itself,
    // even though the three-second tone had only just started.
    EXPECT_EQ(FWrapper.PlayState(), TMMState::mmsUninitialized);
    EXPECT_EQ(FWrapper.MediaPositionMSec(), 0);
    ASSERT_TRUE(FWrapper.OpenMedia(wave, FDest));
    // The spy counts both openings, so 2 means that the reused wrapper announced the second one as
    // well, and only once so far.
    EXPECT_TRUE(WaitUntil([&] { return opened.size() == 2; }));
}

TEST_F(VlcMedia, AFileThatIsNoMediaGivesTheErrorEventNotASilentPlay)
{
    QSignalSpy errors(&FWrapper, &TBaseMMWrapper::OnMediaError);
    QSignalSpy opened(&FWrapper, &TBaseMMWrapper::OnMediaOpen);
    QSignalSpy ended(&FWrapper, &TBaseMMWrapper::OnMediaEnded);
    ASSERT_TRUE(FWrapper.OpenMedia(writeFile("noise.wav", "RIFF this is not a wave file at all"), FDest));
    ASSERT_TRUE(WaitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(FWrapper.LastError(), QStringLiteral("Unable to render this file"));
    EXPECT_TRUE(opened.isEmpty());
    // Neither an open nor an end event may accompany the error, or the host would take the noise
    // for something that had played through.
    EXPECT_TRUE(ended.isEmpty());
}

} // namespace
