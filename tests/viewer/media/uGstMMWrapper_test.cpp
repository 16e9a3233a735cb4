#include "viewer/media/uGstMMWrapper.h"
#include "viewer/media/uVisualFeed.h"

#include "MediaFixtures.h"

#include "platform/FileNameCodec.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QWidget>

using namespace viewer::media;

namespace {

class GstMMWrapper : public TempDirTest {
protected:
    void SetUp() override
    {
        if (!GstBackEndAvailable())
            GTEST_SKIP() << "GStreamer with playbin3 is not installed: the GStreamer back-end is not tried";
        // No sound device: the clock still runs, so the media ends in time.
        qputenv("QM_GST_AUDIO_SINK", "fakesink sync=true");
        FDest = new QWidget(&FWindow);
        FDest->resize(400, 400);
        FWindow.resize(400, 400);
        FWindow.show();
    }

    QString Ogg(bool AWithVideo)
    {
        const QString file = pathOf(AWithVideo ? QStringLiteral("both.ogg") : QStringLiteral("two-audio.ogg"));
        QString error;
        EXPECT_TRUE(fixtures::MakeOgg(file, AWithVideo, error)) << error.toStdString();
        return file;
    }

    QWidget FWindow;
    QWidget *FDest = nullptr;
    TGstMMWrapper FWrapper;
};

TEST_F(GstMMWrapper, AWaveOpensWithItsFactsPlaysIntoTheTapAndEnds)
{
    EXPECT_EQ(FWrapper.PlayState(), TMMState::mmsUninitialized);
    EXPECT_EQ(FWrapper.MediaPositionMSec(), 0) << "no pipeline: position 0";
    QSignalSpy opened(&FWrapper, &TBaseMMWrapper::OnMediaOpen);
    QSignalSpy ended(&FWrapper, &TBaseMMWrapper::OnMediaEnded);
    QSignalSpy errors(&FWrapper, &TBaseMMWrapper::OnMediaError);
    QSignalSpy taps(&FWrapper, &TBaseMMWrapper::OnMediaFilterGraphChanged);
    // A name that is not UTF-8 still names the file.
    const QString file = writeFile(QStringLiteral("tone") + platform::FileNameToText("\xe9") + QStringLiteral(".wav"),
                                   fixtures::ToneWav(44100, 1, 2000));
    ASSERT_TRUE(FWrapper.OpenMedia(file, FDest)) << FWrapper.LastError().toStdString();
    EXPECT_EQ(taps.size(), 1);
    ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty() || !errors.isEmpty(); }));
    ASSERT_EQ(opened.size(), 1) << FWrapper.LastError().toStdString();
    EXPECT_NEAR(FWrapper.MediaDurationMSec(), 2000, 50);
    EXPECT_FALSE(FWrapper.HasVideo());
    EXPECT_TRUE(FWrapper.CanSeek());
    EXPECT_EQ(FWrapper.AudioCount(), 1);
    EXPECT_TRUE(WaitUntil([&] { return FWrapper.PlayState() == TMMState::mmsPlaying; }));

    std::shared_ptr<TSampleRing> tap = FWrapper.AnalysisTap();
    ASSERT_TRUE(tap);
    int channels = 0;
    std::vector<float> samples;
    ASSERT_TRUE(WaitUntil([&] {
        if (samples.empty())
            samples = tap->ReadNewest(1024, channels);
        return !samples.empty();
    }));
    EXPECT_EQ(channels, 1);
    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 0.2f) << "the tone reaches the tap";

    ASSERT_TRUE(WaitUntil([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(FWrapper.PlayState(), TMMState::mmsStopped);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(GstMMWrapper, SeekingAndVolumeReachThePipeline)
{
    QSignalSpy opened(&FWrapper, &TBaseMMWrapper::OnMediaOpen);
    ASSERT_TRUE(FWrapper.OpenMedia(writeFile("tone.wav", fixtures::ToneWav(48000, 2, 3000)), FDest));
    ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty(); }));
    FWrapper.SetMediaVolume10(3);
    EXPECT_NEAR(FWrapper.PipelineVolume(), 0.3, 1e-6);
    EXPECT_EQ(FWrapper.MediaVolume10(), 3);
    FWrapper.Pause();
    FWrapper.SetMediaPositionMSec(2000);
    EXPECT_TRUE(WaitUntil([&] { return FWrapper.MediaPositionMSec() >= 1900; }));
    FWrapper.Close();
    EXPECT_EQ(FWrapper.MediaPositionMSec(), 0);
    EXPECT_EQ(FWrapper.MediaDurationMSec(), 0);
}

TEST_F(GstMMWrapper, TwoAudioStreamsAreListedAndSwitched)
{
    const QString file = Ogg(false);
    QSignalSpy opened(&FWrapper, &TBaseMMWrapper::OnMediaOpen);
    QSignalSpy multiAudio(&FWrapper, &TBaseMMWrapper::OnMediaMultiAudio);
    QSignalSpy errors(&FWrapper, &TBaseMMWrapper::OnMediaError);
    ASSERT_TRUE(FWrapper.OpenMedia(file, FDest));
    ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty() || !errors.isEmpty(); }));
    ASSERT_EQ(opened.size(), 1) << FWrapper.LastError().toStdString();
    EXPECT_EQ(FWrapper.AudioCount(), 2);
    EXPECT_EQ(multiAudio.size(), 1);
    EXPECT_EQ(FWrapper.AudioID(1), 1);
    EXPECT_EQ(FWrapper.AudioID(2), 0);
    EXPECT_NEAR(FWrapper.MediaDurationMSec(), 2005, 50);
    EXPECT_TRUE(WaitUntil([&] { return FWrapper.AudioCurrent() == 0; }));
    FWrapper.SetAudioCurrent(1);
    EXPECT_TRUE(WaitUntil([&] { return FWrapper.AudioCurrent() == 1; }));
}

// A track asked for before the pipeline announced its streams is kept by
// its number and taken once they are known.
TEST_F(GstMMWrapper, ATrackChosenBeforeTheStreamsAreKnownIsTaken)
{
    const QString file = Ogg(false);
    QSignalSpy opened(&FWrapper, &TBaseMMWrapper::OnMediaOpen);
    ASSERT_TRUE(FWrapper.OpenMedia(file, FDest));
    FWrapper.SetAudioCurrent(1);
    ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_TRUE(WaitUntil([&] { return FWrapper.AudioCurrent() == 1; }));
    // The file may have played to its end by now: nothing is switched
    // again, the choice past the tracks is only refused.
    FWrapper.SetAudioCurrent(7);
    EXPECT_EQ(FWrapper.AudioCurrent(), 1) << "a number past the tracks is ignored";
}

TEST_F(GstMMWrapper, TheirVideoShowsLetterboxedInTheDestination)
{
    const QString file = Ogg(true);
    QSignalSpy opened(&FWrapper, &TBaseMMWrapper::OnMediaOpen);
    ASSERT_TRUE(FWrapper.OpenMedia(file, FDest));
    ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_TRUE(FWrapper.HasVideo());
    EXPECT_EQ(FWrapper.NativeVideoSize(), QSize(320, 240));
    EXPECT_EQ(FWrapper.VideoRect(), QRect(0, 50, 400, 300));
    auto *surface = qobject_cast<TVideoSurface *>(FWrapper.VideoWidget());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->parentWidget(), FDest);
    EXPECT_TRUE(WaitUntil([&] { return !surface->Frame().isNull(); }));
    EXPECT_EQ(surface->Frame().size(), QSize(320, 240));
    FDest->resize(200, 100);
    EXPECT_EQ(surface->geometry(), QRect(0, 0, 200, 100)) << "the picture follows the destination";
}

// A short sound over before the video begins: GStreamer's decoding bin
// used to forget the sound's input midway, and stopping the pipeline then
// crashed the program. Several rounds, as the forgetting depends on the order
// in which the streams' threads run; the last ones are torn down while the
// next open.
TEST_F(GstMMWrapper, AStreamOverBeforeAnotherBeginsClosesSafely)
{
    const QString file = pathOf(QStringLiteral("late-video.ogg"));
    QString error;
    ASSERT_TRUE(fixtures::MakeOggWithLateVideo(file, error)) << error.toStdString();
    for (int round = 0; round < 12; ++round) {
        QSignalSpy opened(&FWrapper, &TBaseMMWrapper::OnMediaOpen);
        QSignalSpy errors(&FWrapper, &TBaseMMWrapper::OnMediaError);
        ASSERT_TRUE(FWrapper.OpenMedia(file, FDest)) << FWrapper.LastError().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty() || !errors.isEmpty(); })) << "round " << round;
        ASSERT_EQ(opened.size(), 1) << FWrapper.LastError().toStdString();
        EXPECT_EQ(FWrapper.NativeVideoSize(), QSize(160, 120));
        FWrapper.Close();
    }
}

TEST_F(GstMMWrapper, AFileThatIsNoMediaIsUnableToRender)
{
    for (const QString &file : {writeFile("noise.wav", "RIFF this is not a wave file at all"), pathOf("missing.ogg")}) {
        QSignalSpy errors(&FWrapper, &TBaseMMWrapper::OnMediaError);
        QSignalSpy opened(&FWrapper, &TBaseMMWrapper::OnMediaOpen);
        // Some failures show at once, others once the streaming thread saw
        // the data: either way the reason is the same.
        if (FWrapper.OpenMedia(file, FDest))
            ASSERT_TRUE(WaitUntil([&] { return !errors.isEmpty(); })) << file.toStdString();
        EXPECT_EQ(FWrapper.LastError(), QStringLiteral("Unable to render this file")) << file.toStdString();
        EXPECT_TRUE(opened.isEmpty());
    }
}

// Media closed while GStreamer still finds its type, a sound and a file that
// is none in turn: stopping such a pipeline used to deadlock its decoding
// bins, and the program then never ended, waiting for the worker that tears
// pipelines down.
TEST_F(GstMMWrapper, MediaClosedWhileItsTypeIsFoundLetTheProgramEnd)
{
    const QString noise = writeFile("noise.wav", "RIFF....WAVEthis is no sound at all");
    const QString tone = writeFile("tone.wav", fixtures::ToneWav(8000, 1, 500));
    for (int i = 0; i < 300; ++i) {
        FWrapper.OpenMedia(i % 2 ? noise : tone, FDest);
        QCoreApplication::processEvents();
        FWrapper.Close();
    }
}

} // namespace
