#include "viewer/NyViewerControls.h"

#include "platform/ModuleLibrary.h"
#include "viewer/frmViewer.h"
#include "viewer/uDocView.h"
#include "viewer/uViewerModes.h"
#include "viewer/media/uMediaModule.h"
#include "viewer/engine/NyViewerMsg.h"

#include "support/EventWait.h"
#include "support/DocFixtures.h"
#include "support/TempDir.h"
#include "support/WaveFixtures.h"

#include <QPainter>
#include <QPdfWriter>

#include <memory>

using namespace viewer;

namespace {

const QString MediaLibrary = QLatin1String(media::MediaModuleLibrary);

// Handles events until everyone who asked for the library so far has heard:
// they hear in the order they asked.
void WaitForEarlierLoads(const QString &Library)
{
    QObject owner;
    bool loaded = false;
    platform::LoadModuleInBackground(Library, nullptr, &owner, [&](const QString &) { loaded = true; });
    ASSERT_TRUE(WaitUntil([&] { return loaded; }));
}

} // namespace

// The players' library, GStreamer and its plug-ins are loaded on a worker:
// the window that asked goes on serving events meanwhile, and plays the file
// asked for last once they are there. One test a library, as a process
// loads it once.
TEST_F(TempDirTest, MediaWaitsForItsLibraryOffTheWindowsThreadAndPlaysTheLastFileAskedFor)
{
    const bool savedMessages = std::exchange(ViewerMessagesEnabled, false);
    qputenv("QM_GST_AUDIO_SINK", "fakesink sync=true");
    const QString a = writeFile("a.wav", fixtures::SilentWav(1000));
    const QString b = writeFile("b.wav", fixtures::SilentWav(1000));
    const QString text = writeFile("t.txt", "plain words");
    ASSERT_FALSE(platform::IsModuleReady(MediaLibrary));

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
    ASSERT_TRUE(preview.Open(writeFile("p.png", docfixtures::PngOf(QSize(3, 2), Qt::darkCyan))));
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
    WaitForEarlierLoads(MediaLibrary);
    EXPECT_TRUE(platform::IsModuleReady(MediaLibrary));
    EXPECT_EQ(frame.MediaPlayer(), nullptr) << "the text took the sound's place";
    EXPECT_NE(frame.CurrentMode(), vQMmodeVideo);

    // Once loaded, a sound plays at once.
    ASSERT_TRUE(frame.OpenFile(b));
    EXPECT_NE(frame.MediaPlayer(), nullptr);
    EXPECT_EQ(frame.CurrentMode(), vQMmodeVideo);
    ViewerMessagesEnabled = savedMessages;
}

TEST_F(TempDirTest, DocumentsWaitForTheirLibraryOffTheWindowsThread)
{
    const QString library = QLatin1String(DocViewLibrary);
    ASSERT_FALSE(platform::IsModuleReady(library));
    const QString pdf = pathOf("d.pdf");
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("a page"));
    }
    const QString text = writeFile("t.txt", "plain words");

    // One window shows a text before the library is there, the other waits.
    TFrmViewer overtaken;
    ASSERT_TRUE(overtaken.OpenFile(pdf));
    ASSERT_TRUE(overtaken.OpenFile(text));
    TFrmViewer frame;
    frame.resize(800, 600);
    frame.show();
    ASSERT_TRUE(frame.OpenFile(pdf));
    EXPECT_EQ(frame.DocHost(), nullptr) << "made when the library is there";
    ASSERT_TRUE(WaitUntil([&] { return frame.DocHost() != nullptr; }));
    EXPECT_EQ(frame.CurrentMode(), vQMmodeSumatra);
    EXPECT_EQ(frame.CurrentHost(), static_cast<QWidget *>(frame.DocHost()));
    WaitForEarlierLoads(library);
    EXPECT_EQ(overtaken.DocHost(), nullptr) << "the text took the document's place";
}

TEST_F(TempDirTest, SourcesWaitForTheCodeViewsLibraryOffTheWindowsThread)
{
    const QString library = QLatin1String(CodeViewLibrary);
    ASSERT_FALSE(platform::IsModuleReady(library));
    const QString source = writeFile("c.cpp", "int main() { return 0; }\n");
    const QString binary = writeFile("b.bin", QByteArray("\x00\x01\x02\xff", 4));

    TFrmViewer overtaken;
    ASSERT_TRUE(overtaken.OpenFile(source));
    ASSERT_TRUE(overtaken.OpenFile(binary));
    TFrmViewer frame;
    frame.resize(800, 600);
    frame.show();
    ASSERT_TRUE(frame.OpenFile(source));
    EXPECT_EQ(frame.CodeView(), nullptr) << "made when the library is there";
    ASSERT_TRUE(WaitUntil([&] { return frame.TextHost() == thCodeView; }));
    WaitForEarlierLoads(library);
    EXPECT_EQ(overtaken.CodeView(), nullptr) << "the binary file took the source's place";
}
