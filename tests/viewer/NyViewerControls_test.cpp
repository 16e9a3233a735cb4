/*
 * Drives one TNyViewer through its public calls and checks that they reach the control that
 * belongs to the current mode. Opening a file picks a mode, the mode's control takes the place of
 * the text view, and later calls such as copy, zoom or volume go on to that control. Errors come
 * back as a strip over the view and as LastErrorMessage, and clicks and the end of playback as
 * signals. Controls stay in use across files, so several tests open one file after another to
 * check that nothing of the former file remains. Tests that need sound are skipped where there is
 * no media back-end.
 */
#include "viewer/NyViewerControls.h"

#include "viewer/NyImageBox.h"
#include "viewer/media/NyMediaPlayer.h"
#include "viewer/media/uBaseMMWrapper.h"
#include "viewer/NyxPanel.h"
#include "viewer/RichEditURL.h"
#include "viewer/engine/NyViewerMsg.h"

#include "support/DocFixtures.h"
#include "support/TempDir.h"
#include "support/EventWait.h"
#include "support/WaveFixtures.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

using namespace viewer;

namespace {

class NyViewerControlsTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The switch is shared by the whole process, so the old value is kept for TearDown.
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
    // The second file has the suffix but no RTF header. It must still open in the rich view, with
    // its content shown as plain text.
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
    ASSERT_TRUE(Viewer.Open(writeFile("p.png", docfixtures::PngOf(QSize(31, 17), Qt::darkCyan))));
    EXPECT_EQ(Viewer.Mode(), vmodeMedia);
    auto *media = ShownControl<TNyMediaControl>(vmodeMedia);
    ASSERT_NE(media, nullptr);
    EXPECT_TRUE(media->IsImage());
    EXPECT_TRUE(media->ImageBox()->isVisible());
    EXPECT_EQ(media->Player(), nullptr) << "a picture makes no player";
    EXPECT_EQ(media->ImageBox()->ImageWidth(), 31);
    EXPECT_EQ(media->ImageBox()->ImageHeight(), 17);

    QByteArray png = docfixtures::PngOf(QSize(5, 7), Qt::darkCyan);
    QBuffer stream(&png);
    stream.open(QIODevice::ReadOnly);
    // A stream has no file name to tell the mode by, so the mode is passed in. The width of 5
    // shows that the earlier 31 by 17 picture was replaced in the same control.
    ASSERT_TRUE(Viewer.OpenStream(&stream, vmodeMedia, vmmodeNone));
    EXPECT_TRUE(media->ImageBox()->isVisible());
    EXPECT_EQ(media->ImageBox()->ImageWidth(), 5);

    // A broken picture leaves the box empty rather than showing the last
    // one, and the strip over it says which file and why.
    const QByteArray whole = docfixtures::PngOf(QSize(40, 30), Qt::darkCyan);
    const struct {
        const char *Name;
        QByteArray Content;
        const char *Reason;
    } broken[] = {
        {"garbage.png", "\x89PNG\r\n\x1a\n garbage", ""},
        {"noise.jpg", "no picture at all", "Unknown image format"},
        {"cut.png", whole.left(whole.size() / 2), ""},
    };
    for (const auto &c : broken) {
        SCOPED_TRACE(c.Name);
        const QString file = writeFile(c.Name, c.Content);
        // Open succeeds even for a broken picture. The failure is told by the empty box, the strip
        // and the error text, so a caller cannot rely on the return value alone.
        ASSERT_TRUE(Viewer.Open(file));
        EXPECT_TRUE(media->ImageBox()->IsEmpty());
        ASSERT_TRUE(Viewer.TextPanelErr()->isVisible());
        const QString said = Viewer.TextPanelErr()->LabCaption();
        EXPECT_TRUE(said.contains(QStringLiteral("Cannot show \"%1\"").arg(file))) << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String(c.Reason))) << said.toStdString();
        EXPECT_EQ(Viewer.LastErrorMessage(), media->LastError());
    }
    ASSERT_TRUE(Viewer.Open(writeFile("good.png", whole)));
    EXPECT_FALSE(Viewer.TextPanelErr()->isVisible()) << "the next file starts without it";
}

// Clicks on the picture reach the viewer's owner; the picture operations
// work through the viewer while a picture shows, and do nothing without one.
TEST_F(NyViewerControlsTest, PictureClicksAndEffectsGoThroughTheViewer)
{
    QSignalSpy left(&Viewer, &TNyViewer::OnImageLClick);
    QSignalSpy right(&Viewer, &TNyViewer::OnImageRClick);
    ASSERT_TRUE(Viewer.Open(writeFile("p.png", docfixtures::PngOf(QSize(60, 20), Qt::darkCyan))));
    TNyImageBox *box = Viewer.ImageBox();
    ASSERT_NE(box, nullptr);
    const QPoint inside = box->ImageRect().center();
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(left.size(), 1);
    // The right click is delivered as the context-menu event, which is what raises OnImageRClick
    // here.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, inside, box->viewport()->mapToGlobal(inside));
    QApplication::sendEvent(box->viewport(), &menu);
    EXPECT_EQ(right.size(), 1);
    // A drag moves the picture and is no click.
    QTest::mousePress(box->viewport(), Qt::LeftButton, {}, inside);
    QTest::mouseMove(box->viewport(), inside + QPoint(30, 0));
    // Press and release both happen on the box, so it is the movement between them that keeps the
    // count at 1.
    QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, inside + QPoint(30, 0));
    EXPECT_EQ(left.size(), 1);

    // A quarter turn swaps the sides, from 60 by 20 to 20 by 60.
    EXPECT_TRUE(Viewer.ImageEffect(vieRotate90));
    EXPECT_EQ(box->ImageWidth(), 20);
    EXPECT_EQ(box->ImageHeight(), 60);
    ASSERT_TRUE(Viewer.Open(writeFile("t.txt", "text")));
    // The text file has taken the picture's place, so there is nothing to work on and the call
    // returns false.
    EXPECT_FALSE(Viewer.ImageEffect(vieRotate90));
}

TEST_F(NyViewerControlsTest, SoundsShowInTheMediaPlayer)
{
    ASSERT_TRUE(Viewer.Open(writeFile("s.wav", fixtures::SilentWav(1000))));
    EXPECT_EQ(Viewer.Mode(), vmodeMedia);
    auto *media = ShownControl<TNyMediaControl>(vmodeMedia);
    ASSERT_NE(media, nullptr);
    auto *player = dynamic_cast<TNyMediaPlayer *>(media->Player());
    ASSERT_NE(player, nullptr) << media->LastError().toStdString();
    // The player widget exists even without a back-end, but its inner player is then null and the
    // checks below would not hold.
    if (!player->Player())
        GTEST_SKIP() << "no media back-end here: GStreamer's base plug-ins are not installed";
    EXPECT_FALSE(media->IsImage());
    EXPECT_TRUE(player->isVisible());
    EXPECT_FALSE(media->ImageBox()->isVisible());
    // Opening an empty name closes the sound and hides the media view.
    ASSERT_TRUE(Viewer.Open(QString()));
    EXPECT_FALSE(media->Widget()->isVisible());
}

// The player's volume, mute and pause are the viewer's; its end and its
// errors reach the viewer's owner, an error also as the strip naming the
// file.
TEST_F(NyViewerControlsTest, ThePlayerIsControlledAndHeardThroughTheViewer)
{
    // No sound device: the clock still runs.
    qputenv("QM_GST_AUDIO_SINK", "fakesink sync=true");
    Viewer.SetMediaVolume(4);
    Viewer.SetMediaMute(true);
    EXPECT_EQ(Viewer.MediaVolume(), 4) << "kept without a player";
    Viewer.SetMediaVolume(15);
    // The volume is capped: 15 becomes 10. It is then put back to 4, the value the new player must
    // receive.
    EXPECT_EQ(Viewer.MediaVolume(), 10);
    Viewer.SetMediaVolume(4);
    // Attached before the file opens, so that an early end is not missed.
    QSignalSpy ended(&Viewer, &TNyViewer::OnMediaPlaybackEnd);
    ASSERT_TRUE(Viewer.Open(writeFile("tone.wav", fixtures::ToneWav(8000, 1, 600))));
    auto *media = ShownControl<TNyMediaControl>(vmodeMedia);
    ASSERT_NE(media, nullptr);
    // Waits through the event loop instead of expecting a player as soon as Open returns.
    ASSERT_TRUE(WaitUntil([&] { return media->Player() != nullptr; }));
    auto *player = dynamic_cast<TNyMediaPlayer *>(media->Player());
    ASSERT_NE(player, nullptr);
    if (!NyMediaBackEndAvailable())
        GTEST_SKIP() << "no media back-end here: GStreamer's base plug-ins are not installed";
    EXPECT_EQ(player->MediaVolume(), 4) << "the viewer's volume went to the player";
    EXPECT_TRUE(player->MediaMute());
    Viewer.SetMediaMute(false);
    EXPECT_FALSE(Viewer.MediaMute());
    EXPECT_FALSE(player->MediaMute());
    // MediaPause works as a toggle, so playback must be running before the first call. That call
    // pauses it, and the second lets it go on to its end.
    ASSERT_TRUE(WaitUntil([&] { return player->Player() && player->Player()->PlayState() == media::TMMState::mmsPlaying; }));
    Viewer.MediaPause();
    EXPECT_TRUE(WaitUntil([&] { return player->Player()->PlayState() == media::TMMState::mmsPaused; }));
    Viewer.MediaPause();
    EXPECT_TRUE(WaitUntil([&] { return !ended.isEmpty(); })) << "the end reaches the owner";

    const QString noise = writeFile("noise.wav", "RIFF this is not a wave file at all");
    ASSERT_TRUE(Viewer.Open(noise));
    // The player reports a bad file later, through events, so the strip need not be there when
    // Open returns.
    ASSERT_TRUE(WaitUntil([&] { return Viewer.TextPanelErr()->isVisible(); }));
    EXPECT_TRUE(Viewer.TextPanelErr()->LabCaption().contains(noise)) << Viewer.TextPanelErr()->LabCaption().toStdString();
    EXPECT_EQ(Viewer.LastErrorMessage(), media->LastError());
}

TEST_F(NyViewerControlsTest, SelectAllAndCopyReachTheControlOfTheMode)
{
    // A null Copied marks the picture row, compared by size. A null Encoding means the name is not
    // checked. The two RTF rows differ on purpose: real RTF reports "RTF", while plain text under
    // that suffix reports the encoding it was read in.
    const struct {
        const char *Name;
        QByteArray Content;
        TNyViewerMode Mode;
        const char *Copied; // null: a picture
        const char *Encoding;
    } cases[] = {
        {"t.txt", "plain words", vmodeText, "plain words", nullptr},
        {"r.rtf", "{\\rtf1\\ansi {\\b bold} words\\par}", vmodeRTF, "bold words", "RTF"},
        {"u.rtf", "utf-8 words", vmodeRTF, "utf-8 words", "UTF-8"},
        {"p.png", docfixtures::PngOf(QSize(9, 4), Qt::darkCyan), vmodeMedia, nullptr, ""},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Viewer.Open(writeFile(QString::fromLatin1(c.Name), c.Content))) << c.Name;
        ASSERT_EQ(Viewer.Mode(), c.Mode) << c.Name;
        // Without this, what the previous row copied could pass for this row's result.
        QApplication::clipboard()->clear();
        Viewer.SelectAll();
        Viewer.CopyToClipboard();
        if (c.Copied) {
            EXPECT_EQ(QApplication::clipboard()->text().trimmed(), QLatin1String(c.Copied)) << c.Name;
        } else {
            EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(9, 4)) << c.Name;
        }
        if (c.Encoding) {
            EXPECT_EQ(Viewer.TextEncodingName(), QLatin1String(c.Encoding)) << c.Name;
        }
        // With nothing selected, a copy must leave the cleared clipboard without text. The picture
        // row is not checked for this.
        Viewer.SelectNone();
        QApplication::clipboard()->clear();
        Viewer.CopyToClipboard();
        if (c.Copied) {
            EXPECT_TRUE(QApplication::clipboard()->text().isEmpty()) << c.Name;
        }
    }
}

TEST_F(NyViewerControlsTest, ScaleWrapAndPositionReachTheControlOfTheMode)
{
    ASSERT_TRUE(Viewer.Open(writeFile("p.png", docfixtures::PngOf(QSize(40, 30), Qt::darkCyan))));
    TNyImageBox *box = Viewer.ImageBox();
    ASSERT_NE(box, nullptr);
    // Fitting would set the scale from the window size, so it is turned off before the steps are
    // compared.
    box->SetImageFitToWindow(false);
    const int scale = box->ImageScale();
    Viewer.IncreaseScale(true);
    EXPECT_GT(box->ImageScale(), scale);
    // Going in and out again returns to the start only when the start is itself a zoom step: 110
    // would go to 125 and then to 100.
    Viewer.IncreaseScale(false);
    EXPECT_EQ(box->ImageScale(), scale);

    // 500 lines are far more than the 400 pixel high window can show, so there is a distance to
    // scroll.
    QByteArray lines;
    for (int i = 0; i < 500; ++i)
        lines += "line " + QByteArray::number(i) + " of a long enough rich text\n";
    // The same text is opened under both suffixes, to run the position checks on the text view and
    // then on the rich view.
    for (const char *name : {"long.txt", "long.rtf"}) {
        ASSERT_TRUE(Viewer.Open(writeFile(QString::fromLatin1(name), lines))) << name;
        EXPECT_EQ(Viewer.PosPercent(), 0) << name;
        Viewer.SetPosPercent(150);
        // 150 is taken as the end of the text. The position read back there may be below 100, so
        // the check asks for at least 90.
        EXPECT_GE(Viewer.PosPercent(), 90) << name;
        Viewer.SetPosPercent(-5);
        EXPECT_EQ(Viewer.PosPercent(), 0) << name;
    }
    ASSERT_NE(Viewer.NyRichEdit(), nullptr);
    // The last file opened was long.rtf, so the rich view is the current control and no picture
    // box is handed out.
    EXPECT_EQ(Viewer.ImageBox(), nullptr);
    const qreal size = Viewer.NyRichEdit()->font().pointSizeF();
    Viewer.IncreaseScale(true);
    EXPECT_GT(Viewer.NyRichEdit()->font().pointSizeF(), size);

    // Wrapping goes to the text view too, although the rich view is the one showing, so the
    // setting still holds after a change of mode.
    for (const bool wrap : {true, false}) {
        Viewer.SetTextWrap(wrap);
        EXPECT_EQ(Viewer.NyRichEdit()->WordWrap(), wrap);
        EXPECT_EQ(Viewer.BinHex()->TextWrap(), wrap);
    }
}
