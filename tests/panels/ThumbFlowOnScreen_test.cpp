// qm-test-label: xvfb
#include "FrameFixture.h"
#include "support/EventWait.h"

#include "panels/frmLVAltCoverFlow.h"
#include "panels/uFSItem.h"
#include "panels/unitFlyingCow.h"

#include <QFile>
#include <QPointer>
#include <QWindow>

using namespace panels;

namespace {

[[maybe_unused]] const auto *const Environment =
    ::testing::AddGlobalTestEnvironment(new frametest::TFrameEnvironment);

// The objects mapped into this process whose path holds one of Parts.
QStringList MappedObjects(const QStringList &Parts)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("/proc/self/maps unreadable")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        for (const QString &part : Parts)
            if (line.contains('/') && path.contains(part) && !found.contains(path))
                found << path;
    }
    return found;
}

// The frame's folder with three pictures, shown on an X server with the
// cover strip above the list, which comes after the window was shown.
class ThumbFlowOnScreenTest : public frametest::FrameFixture {
protected:
    void SetUp() override
    {
        WriteColouredPictures();
        FrameFixture::SetUp();
        ShownWindow = Window->winId();
        View = new TfrmLVAlterCoverFlow;
        Frame->ShowAlternativeView(View);
        ASSERT_NE(View->fc, nullptr);
    }

    TFlyingCow &Cow() const { return *View->fc; }
    TFrmLVControler &Controler() const { return *Frame->Controler(); }
    QPointer<TfrmLVAlterCoverFlow> View;
    WId ShownWindow = 0;
};

// The strip paints on the window's own surface: the window keeps its X
// window (a new one would make it vanish and come back before the user's
// eyes) and no OpenGL driver is loaded.
TEST_F(ThumbFlowOnScreenTest, TheStripKeepsTheShownWindowAndLoadsNoOpenGL)
{
    // Painting a frame asks for the middle cover's picture.
    ASSERT_TRUE(WaitUntil([&] { return Cow().Count() > 0 && !Cow().Cover(Cow().CurrentItem()).texture.isNull(); }));
    EXPECT_TRUE(Cow().isVisible());
    EXPECT_EQ(Window->winId(), ShownWindow);
    EXPECT_EQ(Window->windowHandle()->surfaceType(), QSurface::RasterSurface);
    EXPECT_EQ(Cow().internalWinId(), WId(0)) << "the strip is no native window of its own";
    EXPECT_EQ(MappedObjects({QStringLiteral("_dri.so"), QStringLiteral("libgallium"), QStringLiteral("libLLVM")}),
              QStringList());
}

// Painted frames ask for the pictures; once the blue cover has its
// thumbnail it fills the middle of the frame, its neighbour stands beside
// it, and a click there through the window moves the list's focus to the
// neighbour.
TEST_F(ThumbFlowOnScreenTest, AKnownCoverIsDrawnInTheMiddleAndAClickMovesTheFocus)
{
    const int blue = IndexOf(QStringLiteral("blue.png"));
    const int side = blue + 1;
    ASSERT_TRUE(Controler().SetFocusedItem(blue));
    Cow().Animate(100000);
    QImage frame;
    ASSERT_TRUE(WaitUntil([&] {
        frame = Cow().grab().toImage();
        return Controler().GetItemFSItem(blue)->ThumbExtractionStatus == tesExtractedIfAny &&
               !Cow().Cover(blue).texture.isNull() && Controler().GetItemFSItem(side)->ThumbExtractionStatus ==
                                                           tesExtractedIfAny;
    }));
    frame = Cow().grab().toImage();
    EXPECT_EQ(frame.pixelColor(Cow().width() / 2, Cow().height() / 2), PictureBlue);
    EXPECT_NE(frame.pixelColor(frametest::CoverMiddle(Cow(), side)), Cow().BackColor()) << "the neighbour is drawn";
    EXPECT_EQ(frame.pixelColor(2, 2), Cow().BackColor());

    QTest::mouseClick(Window->windowHandle(), Qt::LeftButton, {},
                      Cow().mapTo(Window.get(), frametest::CoverMiddle(Cow(), side)));
    EXPECT_EQ(Controler().GetFocusedItemIndex(), side);
    EXPECT_EQ(Cow().CurrentItem(), side);
}

// The picture stands upright and its mirror image upside down: a picture
// red with a blue foot shows red over blue, and its mirror image the
// dimmed blue next to the floor, then the dimmed red.
TEST(ThumbFlowOnScreen, PicturesAndMirrorImagesKeepTheirOrientation)
{
    TFlyingCow cow;
    cow.resize(400, 200);
    cow.Add({QStringLiteral("two colours"), QStringLiteral("1"), QString()});
    cow.Animate(100000);
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(QColor(200, 0, 0));
    for (int y = 90; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            picture.setPixelColor(x, y, QColor(0, 0, 200));
    cow.SetPreview(0, picture);
    cow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cow));
    const QImage frame = cow.grab().toImage();
    const TSceneProjection projection(cow.size());
    const TCoverRecord &cover = cow.Cover(0);
    const float floor = -0.75f, depth = 1.0f - cover.w;
    const auto at = [&](float Y) { return frame.pixelColor(projection.Project(0.0f, Y, depth).toPoint()); };
    EXPECT_EQ(at(floor + 1.5f * cover.h), QColor(200, 0, 0)) << "the top";
    EXPECT_EQ(at(floor + 0.08f * cover.h), QColor(0, 0, 200)) << "the foot";
    const QColor nearFloor = at(floor - 0.08f * cover.h);
    EXPECT_EQ(nearFloor.red(), 0) << "the mirror image shows the foot next to the floor";
    EXPECT_NEAR(nearFloor.blue(), 100, 3);
    const QColor further = at(floor - 0.35f * cover.h);
    EXPECT_NEAR(further.red(), 100, 3);
    EXPECT_EQ(further.blue(), 0);
    EXPECT_EQ(cow.ItemAt(projection.Project(0.0f, floor + 1.5f * cover.h, depth)), 0);
}

} // namespace
