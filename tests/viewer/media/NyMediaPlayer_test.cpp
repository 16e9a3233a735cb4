/*
 * Checks the volume conversions as plain functions, then drives a TNyMediaPlayer with small files
 * written to a temporary folder. Settings go in first and LoadFromFile follows; the outcome is
 * read from Player() and from the OnError and OnMediaPlaybackEnd signals, which spies record while
 * WaitUntil waits. Tests that need a real tone to load or play skip themselves where no back-end
 * is available.
 */
#include "viewer/media/NyMediaPlayer.h"
#include "viewer/media/uBaseMMWrapper.h"

#include "platform/FileNameCodec.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/WaveFixtures.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QtEndian>

using namespace viewer;

namespace {

TEST(NyMediaPlayer, VolumeStepsMapToBothBackEndScales)
{
    EXPECT_EQ(NyVolumeToWMP64(12), 0);
    EXPECT_EQ(NyVolumeToWMP9(12), 100);
    EXPECT_EQ(NyVolumeToWMP64(-3), -9640);
    EXPECT_EQ(NyVolumeToWMP64(2), -1440);
    // The way back takes the first step whose value is not below the given one: -1440 is the first
    // at or above -1500, hence step 2, while -10000 lies under the lowest value and ends at step
    // 0.
    EXPECT_EQ(NyVolumeFromWMP64(-1500), 2);
    EXPECT_EQ(NyVolumeFromWMP64(-1440), 2);
    EXPECT_EQ(NyVolumeFromWMP64(-10000), 0);
    EXPECT_EQ(NyVolumeFromWMP64(50), 0) << "none at or above: 0";
    EXPECT_EQ(NyVolumeFromWMP9(57), 5);
    EXPECT_FLOAT_EQ(NyVolumeGain(10), 1.0f);
    EXPECT_NEAR(NyVolumeGain(1), 0.1f, 1e-6);
    // The gain is a float, so the reverse must absorb rounding and land on the same step;
    // otherwise a volume read back would drift from the one set.
    for (int step = 0; step <= NyMediaVolumeMax; ++step)
        EXPECT_EQ(NyVolumeStepOfGain(NyVolumeGain(step)), step);
    EXPECT_EQ(NyVolumeStepOfGain(0), 0);
}

class MediaFileTest : public TempDirTest {};

TEST_F(MediaFileTest, VolumeAndMuteReachTheOutput)
{
    TNyMediaPlayer player;
    // Volume and mute are set with no file loaded, and checked before the skip because they need
    // no back-end. 12 is cut to the top step, 10.
    player.SetMediaVolume(12);
    EXPECT_EQ(player.MediaVolume(), 10);
    player.SetMediaVolume(3);
    EXPECT_EQ(player.MediaVolume(), 3);
    player.SetMediaMute(true);
    EXPECT_TRUE(player.MediaMute());
    if (!NyMediaBackEndAvailable())
        GTEST_SKIP() << "no media back-end here: GStreamer's base plug-ins are not installed";
    QSignalSpy errors(&player, &TNyMediaPlayer::OnError);
    player.LoadFromFile(writeFile("tone.wav", fixtures::ToneWav(8000, 1, 200)));
    ASSERT_NE(player.Player(), nullptr) << (errors.isEmpty() ? "" : errors.front().front().toString().toStdString());
    // The new Player() must take over settings made before the load. Mute sends 0 to the output
    // but keeps step 3, which returns when mute goes off.
    EXPECT_EQ(player.Player()->MediaVolume10(), 0) << "muted";
    player.SetMediaMute(false);
    EXPECT_EQ(player.Player()->MediaVolume10(), 3);
}

TEST_F(MediaFileTest, APlayCountPlaysTheMediaThatOftenBeforeTheEndEvent)
{
    if (!NyMediaBackEndAvailable())
        GTEST_SKIP() << "no media back-end here: GStreamer's base plug-ins are not installed";
    TNyMediaPlayer player;
    QSignalSpy errors(&player, &TNyMediaPlayer::OnError);
    QSignalSpy end(&player, &TNyMediaPlayer::OnMediaPlaybackEnd);
    player.SetMediaPlaylistPause(0);
    player.SetMediaPlayCount(2);
    player.LoadFromFile(writeFile("tone.wav", fixtures::ToneWav(8000, 1, 300)));
    ASSERT_NE(player.Player(), nullptr);
    // Attached before the wait, so that the first of the two 300 ms passes is counted as well.
    QSignalSpy ended(player.Player(), &media::TBaseMMWrapper::OnMediaEnded);
    ASSERT_TRUE(WaitUntil([&] { return !end.isEmpty() || !errors.isEmpty(); }));
    EXPECT_TRUE(errors.isEmpty()) << (errors.isEmpty() ? "" : errors.front().front().toString().toStdString());
    EXPECT_EQ(ended.size(), 2) << "played twice, then the end event";
}

TEST_F(MediaFileTest, AGeneratedWaveLoadsAndEndsWithTheEvent)
{
    TNyMediaPlayer player;
    if (!NyMediaBackEndAvailable())
        GTEST_SKIP() << "no media back-end here: GStreamer's base plug-ins are not installed";
    QSignalSpy errors(&player, &TNyMediaPlayer::OnError);
    player.SetMediaAutoPlay(false);
    // Names that are URL syntax or not UTF-8 still name the file.
    const QStringList names = {QStringLiteral("tone.wav"),
                               QStringLiteral("tone") + platform::FileNameToText("\xe9") + QStringLiteral(".wav"),
                               QStringLiteral("tone #1 %41?.wav")};
    for (const QString &name : names) {
        player.LoadFromFile(writeFile(name, fixtures::ToneWav(8000, 1, 200)));
        // The duration may arrive after LoadFromFile returns. An error ends the wait too, so its
        // text is reported instead of a bare timeout.
        WaitUntil([&] {
            return (player.Player() && player.Player()->MediaDurationMSec() > 0) || !errors.isEmpty();
        });
        // Only the plain first name may excuse a machine without audio output. Once that one has
        // loaded, an error on an odd name is a failure of the name handling.
        if (name == names.front() && !errors.isEmpty() && QMediaDevices::audioOutputs().isEmpty())
            GTEST_SKIP() << "no media back-end can open audio here: "
                         << errors.front().front().toString().toStdString();
        ASSERT_TRUE(errors.isEmpty()) << name.toStdString() << ": " << errors.front().front().toString().toStdString();
        ASSERT_NE(player.Player(), nullptr) << name.toStdString();
        EXPECT_NEAR(player.Player()->MediaDurationMSec(), 200, 50) << name.toStdString();
        EXPECT_NE(player.Player()->PlayState(), media::TMMState::mmsPlaying) << "auto play off: it waits";
    }

    QSignalSpy ended(&player, &TNyMediaPlayer::OnMediaPlaybackEnd);
    player.SetMediaPlaylistPause(100);
    player.MediaPlay();
    EXPECT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }));
}

TEST_F(MediaFileTest, AFileThatIsNoMediaReportsAnErrorNamingIt)
{
    TNyMediaPlayer player;
    QSignalSpy errors(&player, &TNyMediaPlayer::OnError);
    // The content starts with RIFF like a real wave file, so looking at the first bytes alone
    // would not reject it.
    const QString file = writeFile("noise.wav", "RIFF this is not a wave file at all");
    player.LoadFromFile(file);
    ASSERT_TRUE(WaitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(errors.front().front().toString().contains(file));
    EXPECT_EQ(player.MediaVolume(), NyMediaVolumeMax) << "a failed load keeps the settings";
}

} // namespace
