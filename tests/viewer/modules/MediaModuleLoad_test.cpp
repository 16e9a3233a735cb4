#include "viewer/NyViewerControls.h"
#include "viewer/frmViewer.h"
#include "viewer/media/uMediaModule.h"
#include "viewer/engine/NyViewerMsg.h"

#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/WaveFixtures.h"

#include <QBuffer>
#include <QImage>

#include <memory>

using namespace viewer;

namespace {

QByteArray PngOf(int AWidth, int AHeight)
{
    QImage picture(AWidth, AHeight, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// Handles events until everyone who asked for the library so far has heard:
// they hear in the order they asked.
void WaitForEarlierLoads()
{
    QObject owner;
    bool loaded = false;
    media::LoadMediaModuleInBackground(&owner, [&](const QString &) { loaded = true; });
    ASSERT_TRUE(WaitUntil([&] { return loaded; }));
}

} // namespace

// The players' library, GStreamer and its plug-ins are loaded on a worker:
// the window that asked goes on serving events meanwhile, and plays the file
// asked for last once they are there. One test, as a process loads the
// library once.
TEST_F(TempDirTest, MediaWaitsForItsLibraryOffTheWindowsThreadAndPlaysTheLastFileAskedFor)
{
    const bool savedMessages = std::exchange(ViewerMessagesEnabled, false);
    qputenv("QM_GST_AUDIO_SINK", "fakesink sync=true");
    const QString a = writeFile("a.wav", fixtures::SilentWav(1000));
    const QString b = writeFile("b.wav", fixtures::SilentWav(1000));
    const QString text = writeFile("t.txt", "plain words");
    ASSERT_FALSE(media::IsMediaModuleReady());

    // A preview closed while the library loads drops its wait.
    auto closed = std::make_unique<TNyViewer>();
    ASSERT_TRUE(closed->Open(a));
    closed.reset();

    // The preview sheet: a sound, then a picture, then another sound, all
    // before the library is there.
    TNyViewer preview;
    preview.resize(500, 400);
    preview.show();
    ASSERT_TRUE(preview.Open(a));
    auto *media = dynamic_cast<TNyMediaControl *>(preview.ModeControl(vmodeMedia));
    ASSERT_NE(media, nullptr);
    EXPECT_TRUE(media->IsLoadingPlayer());
    EXPECT_EQ(media->Player(), nullptr) << "no player is made on the window's thread before its library is there";
    ASSERT_TRUE(preview.Open(writeFile("p.png", PngOf(3, 2))));
    EXPECT_TRUE(media->IsImage());
    ASSERT_TRUE(preview.Open(b));

    // The viewer window: a sound, then a text file in its place.
    TFrmViewer frame;
    frame.resize(800, 600);
    frame.show();
    ASSERT_TRUE(frame.OpenFile(a));
    EXPECT_EQ(frame.MediaPlayer(), nullptr);
    ASSERT_TRUE(frame.OpenFile(text));

    ASSERT_TRUE(WaitUntil([&] { return media->Player() != nullptr; })) << media->LastError().toStdString();
    EXPECT_FALSE(media->IsLoadingPlayer());
    auto *player = media->Player();
    EXPECT_TRUE(player->isVisible());
    EXPECT_FALSE(media->IsImage());
    EXPECT_EQ(player->FileName(), b);
    WaitForEarlierLoads();
    EXPECT_TRUE(media::IsMediaModuleReady());
    EXPECT_EQ(frame.MediaPlayer(), nullptr) << "the text took the sound's place";
    EXPECT_NE(frame.CurrentMode(), vQMmodeVideo);

    // Once loaded, a sound plays at once.
    ASSERT_TRUE(frame.OpenFile(b));
    EXPECT_NE(frame.MediaPlayer(), nullptr);
    EXPECT_EQ(frame.CurrentMode(), vQMmodeVideo);
    ViewerMessagesEnabled = savedMessages;
}
