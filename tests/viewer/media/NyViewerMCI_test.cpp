/*
 * Drives a TMediaFrame through load, play, pause, seek and close with a silent wave file of 3 s,
 * and compares the frame's track bar with the QMediaPlayer beneath it. The steps build on each
 * other, so their order matters.
 */
#include "viewer/media/NyViewerMCI.h"

#include "support/TempDir.h"
#include "support/WaveFixtures.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

using namespace viewer;

namespace {

// Qt's player needs GStreamer's playback elements and its WAV reader.
bool MediaBackEndInstalled()
{
    // Both plug-ins must lie in the same architecture folder. If /usr/lib is missing the list is
    // empty and the test is skipped.
    for (const QString &arch : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = QStringLiteral("/usr/lib/") + arch + QStringLiteral("/gstreamer-1.0/");
        if (QFile::exists(folder + QStringLiteral("libgstplayback.so"))
            && QFile::exists(folder + QStringLiteral("libgstwavparse.so")))
            return true;
    }
    return false;
}

} // namespace

class MediaFrameTest : public TempDirTest {};

TEST_F(MediaFrameTest, PlaysPausesAndFollowsThePosition)
{
    if (!MediaBackEndInstalled())
        GTEST_SKIP() << "GStreamer's base and good plug-ins are not installed";
    TMediaFrame frame;
    frame.SetFileName(writeFile("quiet.wav", fixtures::SilentWav(3000)));
    QMediaPlayer *player = frame.Player();
    ASSERT_TRUE(QTest::qWaitFor([player] { return player->duration() > 0; }, 60000))
        << "no media back-end answered";
    // Called directly instead of waiting for the timer. One track bar step is 100 ms, so 3000 ms
    // give a maximum of 30.
    frame.Timer1Timer();
    EXPECT_EQ(frame.TrackBar()->maximum(), 30);

    frame.PlayPause();
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    frame.PlayPause();
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);

    // Moving the track bar seeks; following the player does not.
    frame.TrackBar()->setValue(12);
    // Step 12 means 1200 ms. The exact comparison works because the player is paused; a running
    // one would move past it.
    EXPECT_TRUE(QTest::qWaitFor([player] { return player->position() == 1200; }, 60000)) << player->position();

    frame.Close();
    EXPECT_TRUE(frame.FileName().isEmpty());
    EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState);
}
