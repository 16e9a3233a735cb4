// qm-test-label: xvfb
#include "FrameFixture.h"
#include "support/EventWait.h"

#include "panels/frmLVAltCoverFlow.h"
#include "panels/uFSItem.h"
#include "panels/unitFlyingCow.h"

#include <QOpenGLWidget>
#include <QPointer>

#include <cmath>
#include <dlfcn.h>

using namespace panels;

namespace {

[[maybe_unused]] const auto *const Environment =
    ::testing::AddGlobalTestEnvironment(new frametest::TFrameEnvironment);

// Mesa's software renderer, whatever the X server would offer.
[[maybe_unused]] const bool SoftwareRenderer = qputenv("LIBGL_ALWAYS_SOFTWARE", "1");

// Mesa's software renderer unloads its driver when the display closes,
// leaving the memory it still holds unreachable for the leak checker;
// keeping the driver loaded keeps that memory accounted for.
void KeepSoftwareRendererLoaded()
{
    static void *const driver =
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    (void)driver;
}

const QColor Blue(0, 0, 255);

// The frame's folder with three pictures, shown with the cover strip above
// the list on an X server, drawn by OpenGL.
class ThumbFlowOpenGLTest : public frametest::FrameFixture {
protected:
    void SetUp() override
    {
        KeepSoftwareRendererLoaded();
        for (const auto &[name, colour] : {std::pair{"red.png", QColor(Qt::red)}, std::pair{"blue.png", Blue},
                                           std::pair{"green.png", QColor(Qt::green)}}) {
            QImage picture(64, 64, QImage::Format_RGB32);
            picture.fill(colour);
            ASSERT_TRUE(picture.save(pathOf(QLatin1String(name)), "PNG"));
        }
        FrameFixture::SetUp();
        View = new TfrmLVAlterCoverFlow;
        Frame->ShowAlternativeView(View);
        ASSERT_NE(View->fc, nullptr);
    }

    TFlyingCow &Cow() const { return *View->fc; }
    TFrmLVControler &Controler() const { return *Frame->Controler(); }
    QPoint CoverMiddle(int Index) const
    {
        const TCoverRecord &cover = Cow().Cover(Index);
        const TCoverPlace place = Cow().Place(Index);
        const float depth = std::abs(std::sin(place.r) * cover.w) - cover.w - 2.0f + 3.0f * place.z;
        return TSceneProjection(Cow().size()).Project(place.x, -0.75f + cover.h, depth).toPoint();
    }

    QPointer<TfrmLVAlterCoverFlow> View;
};

// Frames drawn by OpenGL alone ask for the pictures; once the blue cover
// has its thumbnail it fills the middle of the frame read back, its
// neighbour stands beside it, and a click there through the window moves
// the list's focus to the neighbour.
TEST_F(ThumbFlowOpenGLTest, AKnownCoverIsDrawnInTheMiddleAndAClickMovesTheFocus)
{
    ASSERT_TRUE(TFlyingCow::OpenGLAvailable()) << "the X server offers no OpenGL";
    ASSERT_NE(Cow().Renderer(), nullptr);
    EXPECT_EQ(Cow().Message(), nullptr);
    const int blue = IndexOf(QStringLiteral("blue.png"));
    const int side = blue + 1;
    ASSERT_TRUE(Controler().SetFocusedItem(blue));
    Cow().Animate(100000);
    QImage frame;
    ASSERT_TRUE(WaitUntil([&] {
        frame = Cow().Renderer()->grabFramebuffer();
        return Controler().GetItemFSItem(blue)->ThumbExtractionStatus == tesExtractedIfAny &&
               !Cow().Cover(blue).texture.isNull() && Controler().GetItemFSItem(side)->ThumbExtractionStatus ==
                                                           tesExtractedIfAny;
    }));
    frame = Cow().Renderer()->grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.pixelColor(Cow().width() / 2, Cow().height() / 2), Blue);
    EXPECT_NE(frame.pixelColor(CoverMiddle(side)), Cow().BackColor()) << "the neighbour is drawn";
    EXPECT_EQ(frame.pixelColor(2, 2), Cow().BackColor());

    QTest::mouseClick(Window->windowHandle(), Qt::LeftButton, {}, Cow().mapTo(Window.get(), CoverMiddle(side)));
    EXPECT_EQ(Controler().GetFocusedItemIndex(), side);
    EXPECT_EQ(Cow().CurrentItem(), side);
}

// The picture stands upright and its mirror image upside down: a picture
// red with a blue foot shows red over blue, and its mirror image the
// dimmed blue next to the floor, then the dimmed red.
TEST(ThumbFlowOpenGL, PicturesAndMirrorImagesKeepTheirOrientation)
{
    KeepSoftwareRendererLoaded();
    ASSERT_TRUE(TFlyingCow::OpenGLAvailable()) << "the X server offers no OpenGL";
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
    ASSERT_NE(cow.Renderer(), nullptr);
    const QImage frame = cow.Renderer()->grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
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
