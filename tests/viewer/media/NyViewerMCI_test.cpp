#include "viewer/media/NyViewerMCI.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

using namespace viewer;

namespace {

// A mono 8 kHz 16-bit WAV file of silence.
QByteArray SilentWav(int AMilliseconds)
{
    const quint32 samples = quint32(8 * AMilliseconds);
    const quint32 dataSize = samples * 2;
    QByteArray wav;
    const auto add32 = [&wav](quint32 AValue) { wav.append(reinterpret_cast<const char *>(&AValue), 4); };
    const auto add16 = [&wav](quint16 AValue) { wav.append(reinterpret_cast<const char *>(&AValue), 2); };
    wav.append("RIFF");
    add32(qToLittleEndian(36 + dataSize));
    wav.append("WAVEfmt ");
    add32(qToLittleEndian(16u));
    add16(qToLittleEndian(quint16(1)));
    add16(qToLittleEndian(quint16(1)));
    add32(qToLittleEndian(8000u));
    add32(qToLittleEndian(16000u));
    add16(qToLittleEndian(quint16(2)));
    add16(qToLittleEndian(quint16(16)));
    wav.append("data");
    add32(qToLittleEndian(dataSize));
    wav.append(QByteArray(int(dataSize), '\0'));
    return wav;
}

// Qt's player needs GStreamer's playback elements and its WAV reader.
bool MediaBackEndInstalled()
{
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
    frame.SetFileName(writeFile("quiet.wav", SilentWav(3000)));
    QMediaPlayer *player = frame.Player();
    ASSERT_TRUE(QTest::qWaitFor([player] { return player->duration() > 0; }, 60000))
        << "no media back-end answered";
    frame.Timer1Timer();
    EXPECT_EQ(frame.TrackBar()->maximum(), 30);

    frame.PlayPause();
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    frame.PlayPause();
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);

    // Moving the track bar seeks; following the player does not.
    frame.TrackBar()->setValue(12);
    EXPECT_TRUE(QTest::qWaitFor([player] { return player->position() == 1200; }, 60000)) << player->position();

    frame.Close();
    EXPECT_TRUE(frame.FileName().isEmpty());
    EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState);
}
