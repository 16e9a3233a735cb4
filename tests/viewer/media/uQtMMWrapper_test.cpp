/*
 * Runs files through the Qt Multimedia player and checks what it tells its host. The tests write a
 * file to the temporary directory, open it, let WaitUntil handle events until a signal spy has
 * caught the outcome, and then read the wrapper's state. OpenMedia only starts the work: it
 * returns true for a good and a bogus file alike, and the signal that follows tells them apart.
 */
#include "viewer/media/uQtMMWrapper.h"

#include "MediaFixtures.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QWidget>

using namespace viewer::media;

namespace {

class QtMMWrapper : public TempDirTest {
protected:
    void SetUp() override
    {
        if (!QtBackEndAvailable())
            GTEST_SKIP() << "Qt Multimedia has no GStreamer plug-ins here: the Qt back-end is not tried";
        FDest = new QWidget(&FWindow);
    }

    QWidget FWindow;
    QWidget *FDest = nullptr;
    // Declared last, so it is destroyed first, while FWindow and its child FDest still exist.
    TQtMMWrapper FWrapper;
};

TEST_F(QtMMWrapper, AWaveOpensOnceWithItsLength)
{
    QSignalSpy opened(&FWrapper, &TBaseMMWrapper::OnMediaOpen);
    QSignalSpy errors(&FWrapper, &TBaseMMWrapper::OnMediaError);
    ASSERT_TRUE(FWrapper.OpenMedia(writeFile("tone.wav", fixtures::ToneWav(44100, 2, 2000)), FDest));
    ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty() || !errors.isEmpty(); }));
    // An error is excused only when there is no output device; with one present it falls through
    // to the next assertion and fails.
    if (!errors.isEmpty() && QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "Qt Multimedia cannot open audio without an output here: "
                     << FWrapper.LastError().toStdString();
    ASSERT_EQ(opened.size(), 1) << FWrapper.LastError().toStdString();
    EXPECT_NEAR(FWrapper.MediaDurationMSec(), 2000, 50);
    EXPECT_FALSE(FWrapper.HasVideo());
    EXPECT_TRUE(WaitUntil([&] { return FWrapper.CanSeek(); }));
    FWrapper.SetMediaVolume10(3);
    EXPECT_FLOAT_EQ(FWrapper.AudioOutput()->volume(), 0.3f);
    // Paused first, so that the position can reach 900 only by the seek and not by playing on. The
    // bound leaves 100 ms for a seek that lands early.
    FWrapper.Pause();
    FWrapper.SetMediaPositionMSec(1000);
    EXPECT_TRUE(WaitUntil([&] { return FWrapper.MediaPositionMSec() >= 900; }));
    EXPECT_EQ(opened.size(), 1) << "the open event comes once per media";
    for (int outside : {0, 3})
        EXPECT_EQ(FWrapper.SubtitleID(outside), -1) << "no subtitles: -1";
}

TEST_F(QtMMWrapper, ABogusFileGivesTheErrorEventWithItsReason)
{
    QSignalSpy errors(&FWrapper, &TBaseMMWrapper::OnMediaError);
    QSignalSpy opened(&FWrapper, &TBaseMMWrapper::OnMediaOpen);
    ASSERT_TRUE(FWrapper.OpenMedia(writeFile("noise.wav", "RIFF this is not a wave file at all"), FDest));
    ASSERT_TRUE(WaitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_FALSE(FWrapper.LastError().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
