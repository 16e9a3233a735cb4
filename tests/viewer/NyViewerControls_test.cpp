#include "viewer/NyViewerControls.h"

#include "viewer/NyImageBox.h"
#include "viewer/NyMediaPlayer.h"
#include "viewer/NyxPanel.h"
#include "viewer/RichEditURL.h"
#include "viewer/engine/NyViewerMsg.h"

#include "support/TempDir.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QtEndian>

using namespace viewer;

namespace {

// A second of 8 kHz 8-bit mono silence as a RIFF/WAVE file.
QByteArray SilentWav()
{
    constexpr quint32 rate = 8000;
    QByteArray wav;
    const auto put32 = [&wav](quint32 AValue) { wav.append(reinterpret_cast<const char *>(&AValue), 4); };
    const auto put16 = [&wav](quint16 AValue) { wav.append(reinterpret_cast<const char *>(&AValue), 2); };
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    wav.append("RIFF");
    put32(36 + rate);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate);
    put16(1);
    put16(8);
    wav.append("data");
    put32(rate);
    wav.append(QByteArray(rate, char(0x80)));
    return wav;
}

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

class NyViewerControlsTest : public TempDirTest {
protected:
    void SetUp() override
    {
        SavedMessages = std::exchange(ViewerMessagesEnabled, false);
        Viewer.resize(500, 400);
        Viewer.show();
    }
    void TearDown() override { ViewerMessagesEnabled = SavedMessages; }

    template <typename T>
    T *ShownControl(TNyViewerMode AMode)
    {
        auto *control = dynamic_cast<T *>(Viewer.ModeControl(AMode));
        if (control) {
            EXPECT_TRUE(control->Widget()->isVisible());
            EXPECT_FALSE(Viewer.BinHex()->isVisible());
            EXPECT_FALSE(Viewer.TextPanelStandIn()->isVisible());
        }
        return control;
    }

    TNyViewer Viewer;
    bool SavedMessages = true;
};

} // namespace

TEST_F(NyViewerControlsTest, RichTextAndPlainTextOfRtfModeShowInTheRichView)
{
    const struct {
        const char *Name;
        QByteArray Content;
        const char *Shown;
    } cases[] = {
        {"a.rtf", "{\\rtf1\\ansi {\\b bold} words\\par}", "bold words"},
        {"b.rtf", "not rich at all", "not rich at all"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Viewer.Open(writeFile(QString::fromLatin1(c.Name), c.Content))) << c.Name;
        EXPECT_EQ(Viewer.Mode(), vmodeRTF) << c.Name;
        auto *rich = ShownControl<TNyRichControl>(vmodeRTF);
        ASSERT_NE(rich, nullptr) << c.Name;
        EXPECT_EQ(rich->Edit()->toPlainText().trimmed(), QLatin1String(c.Shown)) << c.Name;
    }
    // Leaving the mode empties the view and gives the place back to the text view.
    ASSERT_TRUE(Viewer.Open(writeFile("c.txt", "plain")));
    auto *rich = dynamic_cast<TNyRichControl *>(Viewer.ModeControl(vmodeRTF));
    EXPECT_FALSE(rich->Widget()->isVisible());
    EXPECT_TRUE(rich->Edit()->toPlainText().isEmpty());
    EXPECT_TRUE(Viewer.BinHex()->isVisible());
}

TEST_F(NyViewerControlsTest, PicturesShowInThePictureBoxFromFilesAndStreams)
{
    ASSERT_TRUE(Viewer.Open(writeFile("p.png", PngOf(31, 17))));
    EXPECT_EQ(Viewer.Mode(), vmodeMedia);
    auto *media = ShownControl<TNyMediaControl>(vmodeMedia);
    ASSERT_NE(media, nullptr);
    EXPECT_TRUE(media->IsImage());
    EXPECT_TRUE(media->ImageBox()->isVisible());
    EXPECT_FALSE(media->Player()->isVisible());
    EXPECT_EQ(media->ImageBox()->ImageWidth(), 31);
    EXPECT_EQ(media->ImageBox()->ImageHeight(), 17);

    QByteArray png = PngOf(5, 7);
    QBuffer stream(&png);
    stream.open(QIODevice::ReadOnly);
    ASSERT_TRUE(Viewer.OpenStream(&stream, vmodeMedia, vmmodeNone));
    EXPECT_TRUE(media->ImageBox()->isVisible());
    EXPECT_EQ(media->ImageBox()->ImageWidth(), 5);

    // A broken picture leaves the box empty rather than showing the last one.
    ASSERT_TRUE(Viewer.Open(writeFile("broken.png", "\x89PNG\r\n\x1a\n garbage")));
    EXPECT_TRUE(media->ImageBox()->IsEmpty());
}

TEST_F(NyViewerControlsTest, SoundsShowInTheMediaPlayer)
{
    ASSERT_TRUE(Viewer.Open(writeFile("s.wav", SilentWav())));
    EXPECT_EQ(Viewer.Mode(), vmodeMedia);
    auto *media = ShownControl<TNyMediaControl>(vmodeMedia);
    ASSERT_NE(media, nullptr);
    if (!media->Player()->Player())
        GTEST_SKIP() << "no media back-end here: GStreamer's base plug-ins are not installed";
    EXPECT_FALSE(media->IsImage());
    EXPECT_TRUE(media->Player()->isVisible());
    EXPECT_FALSE(media->ImageBox()->isVisible());
    ASSERT_TRUE(Viewer.Open(QString()));
    EXPECT_FALSE(media->Widget()->isVisible());
}
