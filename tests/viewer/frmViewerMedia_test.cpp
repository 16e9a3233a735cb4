// qm-test-label: xvfb
#include "viewer/frmViewer.h"
#include "viewer/media/frmMMPlayerDS.h"
#include "viewer/media/uGstMMWrapper.h"
#include "viewer/media/uMMWrapperFactory.h"
#include "viewer/media/uVideoRotation.h"
#include "viewer/media/uOscilloscope.h"
#include "viewer/uViewerCommands.h"
#include "viewer/uViewerInfoPane.h"
#include "viewer/uViewerPlaylistPane.h"

#include "foundation/SynTaskDialogVNX.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/WaveFixtures.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <cmath>
#include <dlfcn.h>
#include <numbers>
#include <utility>

using namespace viewer;
using namespace viewer::media;

namespace {

// Mesa's software renderer unloads its driver when the display closes,
// leaving the memory it still holds unreachable for the leak checker;
// keeping the driver loaded keeps that memory accounted for.
void KeepSoftwareRendererLoaded()
{
    static void *const driver =
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    (void)driver;
}

// Serves one body at one path over HTTP on 127.0.0.1; any other path is not
// found. It lives on the test's thread and ends with the test.
class OneFileHttpServer : public QTcpServer {
public:
    OneFileHttpServer(QByteArray APath, QByteArray ABody)
        : FPath(std::move(APath))
        , FBody(std::move(ABody))
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
            }
        });
    }
    QString Url(const char *Path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(Path));
    }

private:
    void Answer(QTcpSocket *Socket)
    {
        const QByteArray request = Socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        if (request.split(' ').value(1) != FPath) {
            Socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else {
            Socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/x-wav\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(FBody.size()) + "\r\n\r\n");
            Socket->write(FBody);
        }
        Socket->disconnectFromHost();
    }

    QByteArray FPath;
    QByteArray FBody;
};

class ViewerMedia : public TempDirTest {
protected:
    void SetUp() override
    {
        if (!GstBackEndAvailable())
            GTEST_SKIP() << "GStreamer with playbin3 is not installed";
        KeepSoftwareRendererLoaded();
        // No sound device: the clock still runs.
        qputenv("QM_GST_AUDIO_SINK", "fakesink sync=true");
    }

    // A 64 x 32 Motion JPEG video of one second; with Degrees its track
    // carries that turn, written by ExifTool as a camera writes it.
    QString MakeVideo(const QString &Name, int Degrees) const
    {
        const QString path = pathOf(Name);
        const auto run = [](const QString &Program, const QStringList &Arguments) {
            QProcess process;
            process.start(Program, Arguments);
            return process.waitForFinished(60000) && process.exitCode() == 0;
        };
        EXPECT_TRUE(run(QStringLiteral("gst-launch-1.0"),
                        {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=10"),
                         QStringLiteral("!"), QStringLiteral("video/x-raw,width=64,height=32,framerate=10/1"),
                         QStringLiteral("!"), QStringLiteral("jpegenc"), QStringLiteral("!"), QStringLiteral("qtmux"),
                         QStringLiteral("!"), QStringLiteral("filesink"), QLatin1String("location=") + path}));
        if (Degrees != 0)
            EXPECT_TRUE(run(QStringLiteral("/usr/bin/exiftool"),
                            {QStringLiteral("-overwrite_original"), QStringLiteral("-Rotation=%1").arg(Degrees), path}));
        return path;
    }
};

// The viewer opened on a sound shows it in the player: the placeholder
// cover, the live picture of the sound moving; Next and Previous walk the
// list, and the media keys reach the player.
TEST_F(ViewerMedia, ASoundPlaysInThePlayerAndTheListIsWalked)
{
    const QStringList files = {writeFile(QStringLiteral("a.wav"), fixtures::ToneWav(8000, 1, 30000, 440)),
                               writeFile(QStringLiteral("b.wav"), fixtures::ToneWav(8000, 1, 30000, 660)),
                               writeFile(QStringLiteral("c.wav"), fixtures::ToneWav(8000, 1, 30000, 880))};
    TFrmViewer frame;
    frame.resize(1100, 720);
    frame.show();
    ASSERT_TRUE(frame.OpenFileList(files, false));
    EXPECT_EQ(frame.CurrentMode(), vQMmodeVideo);
    auto *player = dynamic_cast<TfrmMMPlayer *>(frame.MediaPlayer());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(frame.CurrentHost(), player);
    ASSERT_TRUE(WaitUntil([&] { return player->PlaybackState() == TMMState::mmsPlaying; }))
        << player->LastError().toStdString();
    EXPECT_EQ(player->TrackTitleLabel()->text(), QStringLiteral("a.wav"));
    ASSERT_TRUE(WaitUntil([&] { return !player->AlbumCover()->pixmap().isNull(); }));
    EXPECT_EQ(player->AlbumCover()->property("cover").value<QImage>(), player->NoCoverArt());
    ASSERT_TRUE(player->OscilloPanel()->isVisible());
    const QImage before = player->Oscilloscope()->Render().VideoBuffer();
    EXPECT_TRUE(WaitUntil([&] { return player->Oscilloscope()->Render().VideoBuffer() != before; }))
        << "the picture of the sound moves";
    EXPECT_TRUE(WaitUntil([&] {
        const QString time = player->TimeLabel()->text();
        return !time.startsWith(QLatin1String("00:00:00")) && time.endsWith(QLatin1String(" -- 00:00:30"));
    })) << "the time runs";
    ASSERT_EQ(frame.CurrentIndex(), 0) << "still the first item";
    frame.grab().save(QDir::temp().filePath(QStringLiteral("quillenmark-viewer-player.png")));

    player->findChild<QAction *>(QStringLiteral("TBXItStepForw"))->trigger();
    ASSERT_TRUE(WaitUntil([&] { return frame.CurrentIndex() == 1; }));
    EXPECT_EQ(player->TrackTitleLabel()->text(), QStringLiteral("b.wav"));
    EXPECT_TRUE(WaitUntil([&] { return player->PlaybackState() == TMMState::mmsPlaying; }));

    player->findChild<QAction *>(QStringLiteral("TBXItStepBackw"))->trigger();
    ASSERT_TRUE(WaitUntil([&] { return frame.CurrentIndex() == 0; }));
    EXPECT_EQ(player->TrackTitleLabel()->text(), QStringLiteral("a.wav"));
    ASSERT_TRUE(WaitUntil([&] { return player->PlaybackState() == TMMState::mmsPlaying; }));

    // Play/pause key; the player's own repeat switch rules the list's ends.
    EXPECT_TRUE(frame.Commands()->HandleAppCommand(14));
    EXPECT_TRUE(WaitUntil([&] { return player->PlaybackState() == TMMState::mmsPaused; }));
    player->SetRepeatList(false);
    EXPECT_FALSE(frame.Settings().ViMMRepeat) << "the choice is kept with the viewer's settings";
    frame.Prev();
    EXPECT_EQ(frame.CurrentIndex(), 0) << "no wrap without repeat";
    player->findChild<QAction *>(QStringLiteral("itRepeat"))->trigger();
    EXPECT_TRUE(frame.Settings().ViMMRepeat);
    frame.Prev();
    EXPECT_EQ(frame.CurrentIndex(), 2);
    EXPECT_EQ(player->TrackTitleLabel()->text(), QStringLiteral("c.wav"));

    // Another kind of file closes the player.
    frame.OpenFile(writeFile(QStringLiteral("note.txt"), "text\n"));
    EXPECT_EQ(player->PlaybackState(), TMMState::mmsUninitialized);
    EXPECT_FALSE(frame.Commands()->HandleAppCommand(14)) << "play/pause is for the player only";
}

// Several sounds handed over, or a text file that lists them, are a list:
// the first plays and the list shows; a text file naming other things is
// text.
TEST_F(ViewerMedia, TextFilesListingMediaPlayAsPlaylists)
{
    const QStringList sounds = {writeFile(QStringLiteral("a.wav"), fixtures::ToneWav(8000, 1, 30000, 440)),
                                writeFile(QStringLiteral("b.wav"), fixtures::ToneWav(8000, 1, 30000, 660))};
    const QString list = writeFile(QStringLiteral("list.txt"), "# tonight\na.wav\n\nb.wav\n");
    TFrmViewer frame;
    frame.resize(900, 600);
    frame.show();
    ASSERT_TRUE(frame.OpenFileList({list}, false));
    ASSERT_TRUE(WaitUntil([&] { return frame.Playlist() == sounds && frame.FilePlaying() == sounds.at(0); }))
        << frame.FilePlaying().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return frame.CurrentMode() == vQMmodeVideo; }));
    EXPECT_TRUE(frame.PlaylistPane()->isVisibleTo(&frame));
}

// The live picture of the sound is drawn in the theme's colours, those
// given before the player was made and those of a later theme change.
TEST_F(ViewerMedia, ThePictureOfTheSoundTakesTheThemeColours)
{
    TFrmViewer frame;
    frame.resize(900, 600);
    frame.show();
    frame.ColorBackGround = 0x00102030;
    frame.ColorPanelForeGround = 0x00405060;
    frame.ColorAccent = 0x00708090;
    frame.CommitColorChanges(false);
    ASSERT_TRUE(frame.OpenFile(writeFile(QStringLiteral("a.wav"), fixtures::ToneWav(8000, 1, 30000, 440))));
    ASSERT_TRUE(WaitUntil([&] { return frame.MediaPlayer() != nullptr; }));
    auto *player = dynamic_cast<TfrmMMPlayer *>(frame.MediaPlayer());
    ASSERT_NE(player, nullptr);
    const TDisplayRender &render = player->Oscilloscope()->Render();
    EXPECT_EQ(render.ColorBackground(), qRgb(0x30, 0x20, 0x10));
    EXPECT_EQ(render.ColorChannelLeft(), qRgb(0x60, 0x50, 0x40));
    EXPECT_EQ(render.ColorPeaks2And3(), qRgb(0x90, 0x80, 0x70));

    frame.ColorBackGround = 0x00000000;
    frame.ColorPanelForeGround = 0x00FFFFFF;
    frame.CommitColorChanges(true);
    EXPECT_EQ(render.ColorBackground(), qRgb(0, 0, 0));
    EXPECT_EQ(render.ColorChannelRight(), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(render.ColorChannelDiff(), qRgb(0xFF, 0xFF, 0xFF));
}

// An address the player takes plays in the player, its info pane says what
// the address tells; an address that cannot play says so with the reason,
// and the frame shows nothing of it.
TEST_F(ViewerMedia, AStreamPlaysAndOneThatCannotSaysWhy)
{
    OneFileHttpServer server("/tone.wav", fixtures::ToneWav(8000, 1, 30000, 440));
    ASSERT_TRUE(server.isListening());
    foundation::TScriptedTaskDialogAnswers answers;
    TFrmViewer frame;
    frame.resize(900, 600);
    frame.show();
    const QString address = server.Url("/tone.wav");
    ASSERT_TRUE(frame.OpenFileList({address}, false));
    ASSERT_TRUE(WaitUntil([&] { return frame.MediaPlayer() != nullptr; }));
    auto *player = dynamic_cast<TfrmMMPlayer *>(frame.MediaPlayer());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return player->PlaybackState() == TMMState::mmsPlaying; }))
        << player->LastError().toStdString();
    EXPECT_EQ(frame.CurrentMode(), vQMmodeVideo);
    EXPECT_EQ(frame.FilePlaying(), address);
    frame.SetInfoPaneVisible(true);
    EXPECT_TRUE(frame.InfoPane()->MetadataList().contains(QLatin1String("Address=") + address));
    EXPECT_TRUE(answers.Questions().isEmpty());

    const QString missing = server.Url("/gone.wav");
    frame.OpenFileList({missing}, false);
    ASSERT_TRUE(WaitUntil([&] { return !answers.Questions().isEmpty(); }));
    const foundation::TTaskDialog &said = answers.Questions().first().Dialog;
    EXPECT_EQ(said.MainInstruction, QStringLiteral("Cannot play the stream"));
    EXPECT_TRUE(said.Content.contains(missing)) << said.Content.toStdString();
    EXPECT_FALSE(said.Content.section(u'\n', 2).trimmed().isEmpty()) << "with the reason: " << said.Content.toStdString();
    EXPECT_EQ(frame.CurrentHost(), nullptr);
}

TEST(VideoRotation, TheTurningBackEndsComeFirst)
{
    const struct {
        QList<int> Order;
        QList<int> Rotated;
    } cases[] = {{{0, 1, 2}, {0, 1, 2}}, {{1, 0, 2}, {0, 1, 2}}, {{2, 1, 0}, {0, 2, 1}}, {{1, 2}, {1, 2}}, {{}, {}}};
    for (const auto &entry : cases)
        EXPECT_EQ(OrderForRotatedVideo(entry.Order), entry.Rotated) << entry.Order.size();
}

// The turn a video asks for is read from the file; one without, or no
// video at all, asks for none.
TEST_F(ViewerMedia, AVideosTurnIsReadFromTheFile)
{
    for (const int degrees : {0, 90, 180, 270})
        EXPECT_EQ(VideoRotationOf(MakeVideo(QStringLiteral("v%1.mov").arg(degrees), degrees)), degrees);
    EXPECT_EQ(VideoRotationOf(writeFile(QStringLiteral("a.wav"), fixtures::ToneWav(8000, 1, 300, 440))), 0);
    EXPECT_EQ(VideoRotationOf(pathOf(QStringLiteral("missing.mov"))), 0);
}

// A video filmed turned shows upright: a back-end first in the order that
// cannot turn it gives way to one that can, which shows it 32 wide and 64
// high; a video without a turn keeps the order.
TEST_F(ViewerMedia, ARotatedVideoGoesToABackEndThatTurnsIt)
{
    if (!MMBackEndAvailable(mmselWMP9))
        GTEST_SKIP() << "Qt Multimedia cannot play here";
    const QString turned = MakeVideo(QStringLiteral("turned.mov"), 90);
    const QString plain = MakeVideo(QStringLiteral("plain.mov"), 0);
    TFrmViewer frame;
    frame.resize(900, 600);
    frame.show();
    frame.Settings().ViMMFrameworkOrder = QStringLiteral("10");
    frame.UpdateViewerSettings();
    ASSERT_EQ(frame.MMFrameworkOrder(), QList<int>({1, 0}));

    ASSERT_TRUE(frame.OpenFile(turned));
    ASSERT_TRUE(WaitUntil([&] { return frame.MediaPlayer() && frame.CurrentHost() == frame.MediaPlayer(); }));
    auto *player = dynamic_cast<TfrmMMPlayer *>(frame.MediaPlayer());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return player->PlaybackState() != TMMState::mmsUninitialized; }))
        << player->LastError().toStdString();
    EXPECT_EQ(player->MMFramework(), mmselDS);
    auto *gst = dynamic_cast<TGstMMWrapper *>(player->MMWrapper());
    ASSERT_NE(gst, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return gst->HasVideo(); }));
    EXPECT_EQ(gst->NativeVideoSize(), QSize(32, 64));

    ASSERT_TRUE(frame.OpenFile(plain));
    ASSERT_TRUE(WaitUntil([&] { return player->MMWrapper() && player->MMFramework() == mmselWMP9; }))
        << "a video without a turn keeps the order";
}

} // namespace
