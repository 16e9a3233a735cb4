/*
 * Checks the picture view at two levels. The first tests call the free functions for zoom steps,
 * placement and pixel effects with plain numbers and tiny images. The later ones drive a shown
 * TNyImageBox of 400 by 300 pixels with files, method calls, keys and a wheel event, and read back
 * its scale, rectangle and state. The same arithmetic appears in both, so a change to the zoom
 * steps or the fit rules affects both groups.
 */
#include "viewer/NyImageBox.h"
#include "viewer/NyxImageProc.h"
#include "viewer/engine/NyxAssert.h"

#include "support/TempDir.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace viewer;

namespace {

// The smallest GIF: one transparent pixel.
const QByteArray OnePixelGif = QByteArray::fromHex(
    "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

TEST(NyImageBox, ZoomStepsStopAtTheEnds)
{
    // A scale between two steps goes to the neighbour in the asked direction: 110 becomes 125 or
    // 100. At an end it stays put, and a scale outside the range comes back to the nearest end, 0
    // to 1 and 5000 to 1600.
    const struct {
        int Scale;
        bool In;
        int Expected;
    } cases[] = {
        {110, true, 125}, {110, false, 100}, {100, true, 125}, {100, false, 90},
        {1, false, 1},    {1600, true, 1600}, {0, true, 1},    {5000, false, 1600},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NyNextZoomStep(c.Scale, c.In), c.Expected) << c.Scale << (c.In ? " in" : " out");
}

TEST(NyImageBox, PlacementFollowsTheFitOptions)
{
    TNyImageFit fit;
    fit.FitToWindow = true;
    const QSize box(400, 300);

    // A picture smaller than the box is not enlarged here. Centred, it leaves (400 - 100) / 2 =
    // 150 at the left and (300 - 100) / 2 = 100 at the top.
    TNyImagePlacement small = NyPlaceImage({100, 100}, box, fit, 100);
    EXPECT_EQ(small.Display, QSize(100, 100));
    EXPECT_EQ(small.Scale, 100);
    EXPECT_EQ(small.Offset, QPoint(150, 100));

    // The tighter side decides: 400 / 800 is 50% and 300 / 300 is 100%, so the result is 400 by
    // 150 with (300 - 150) / 2 = 75 above it. The 100 passed in gives way to the fitted scale.
    TNyImagePlacement wide = NyPlaceImage({800, 300}, box, fit, 100);
    EXPECT_EQ(wide.Display, QSize(400, 150));
    EXPECT_EQ(wide.Scale, 50);
    EXPECT_EQ(wide.Offset, QPoint(0, 75));

    // Small pictures may now grow. The height allows a factor of 3 and the width 4, so 3 is used.
    fit.FitOnlyBig = false;
    EXPECT_EQ(NyPlaceImage({100, 100}, box, fit, 100).Display, QSize(300, 300));
    // Fitting one side ignores the other: the width gives a factor of 4 and a height of 400,
    // beyond the box's 300.
    fit.FitWidth = true;
    EXPECT_EQ(NyPlaceImage({100, 100}, box, fit, 100).Display, QSize(400, 400));
    fit.FitWidth = false;
    fit.FitHeight = true;
    EXPECT_EQ(NyPlaceImage({800, 300}, box, fit, 100).Display, QSize(800, 300));

    fit.FitToWindow = false;
    fit.Center = false;
    // At 125% the sides are 37.5 and 12.5, and both halves are rounded up.
    const TNyImagePlacement zoomed = NyPlaceImage({30, 10}, box, fit, 125);
    EXPECT_EQ(zoomed.Display, QSize(38, 13));
    EXPECT_EQ(zoomed.Offset, QPoint(0, 0));
}

TEST(NyImageBox, EffectsChangePixelsAsSpecified)
{
    // The channels are weighted, since their plain average would be about 116.
    EXPECT_EQ(GrayscaleOf(200, 100, 50), 124);
    QImage bitmap(2, 1, QImage::Format_RGB888);
    bitmap.setPixelColor(0, 0, QColor(200, 100, 50));
    bitmap.setPixelColor(1, 0, QColor(250, 250, 250));

    const QImage gray = ApplyImageEffect(bitmap, vieGrayscale);
    EXPECT_EQ(gray.pixelColor(0, 0), QColor(124, 124, 124));
    const QImage sepia = ApplyImageEffect(bitmap, vieSepia);
    // Sepia is the gray value plus 50 for red, 25 for green and nothing for blue. From gray 124
    // that gives 174, 149, 124. From 250, red and green would pass 255.
    EXPECT_EQ(sepia.pixelColor(0, 0), QColor(174, 149, 124));
    EXPECT_EQ(sepia.pixelColor(1, 0), QColor(255, 255, 250)) << "capped at 255";
    EXPECT_EQ(ApplyImageEffect(bitmap, vieNegative).pixelColor(0, 0), QColor(55, 155, 205));

    const QImage turned = ApplyImageEffect(bitmap, vieRotate90);
    EXPECT_EQ(turned.size(), QSize(1, 2));
    EXPECT_EQ(turned.pixelColor(0, 0), QColor(200, 100, 50)) << "clockwise: the left pixel goes to the top";
    EXPECT_EQ(ApplyImageEffect(bitmap, vieRotate270).pixelColor(0, 0), QColor(250, 250, 250));
    EXPECT_EQ(ApplyImageEffect(bitmap, vieRotate180).pixelColor(0, 0), QColor(250, 250, 250));
    EXPECT_EQ(ApplyImageEffect(bitmap, vieFlipHorizontal).pixelColor(0, 0), QColor(250, 250, 250));
    EXPECT_EQ(ApplyImageEffect(bitmap, vieNone), bitmap);

    // The effects accept the RGB888 bitmap above but refuse an ARGB32 image, and the conversion
    // refuses a null one.
    EXPECT_THROW(ApplyImageEffect(QImage(2, 2, QImage::Format_ARGB32), vieNegative), EAssertionFailed);
    EXPECT_THROW(CorrectImageToBitmap(QImage(), Qt::white), EAssertionFailed);

    QImage halfTransparent(1, 1, QImage::Format_ARGB32);
    // The pixel is wholly transparent, so the background colour is all that remains.
    halfTransparent.fill(Qt::transparent);
    EXPECT_EQ(CorrectImageToBitmap(halfTransparent, Qt::red).pixelColor(0, 0), QColor(Qt::red));
}

// Gives each test a fresh, shown box. Without a frame the viewport is the full 400 by 300, which
// the expected rectangles depend on.
class ImageBoxTest : public TempDirTest {
protected:
    void SetUp() override
    {
        FBox = std::make_unique<TNyImageBox>();
        FBox->setFrameShape(QFrame::NoFrame);
        FBox->resize(400, 300);
        FBox->show();
    }

    QString WritePicture(const QString &name, QSize size, const char *format)
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(10, 20, 30));
        const QString file = pathOf(name);
        EXPECT_TRUE(picture.save(file, format));
        return file;
    }

    std::unique_ptr<TNyImageBox> FBox;
};

TEST_F(ImageBoxTest, LoadsFitsAndZooms)
{
    ASSERT_TRUE(FBox->LoadFromFile(WritePicture("wide.png", {800, 300}, "PNG")));
    EXPECT_EQ(FBox->ImageWidth(), 800);
    EXPECT_EQ(FBox->ImageScale(), 100);
    FBox->SetImageFitToWindow(true);
    EXPECT_EQ(FBox->ImageScale(), 50);
    EXPECT_EQ(FBox->ImageRect(), QRect(0, 75, 400, 150));

    QSignalSpy options(FBox.get(), &TNyImageBox::OnOptionsChange);
    FBox->IncreaseImageScale(true);
    // Zooming starts from the fitted 50, moves one step to 60, and turns fitting off so that the
    // new scale can hold.
    EXPECT_EQ(FBox->ImageScale(), 60);
    EXPECT_FALSE(FBox->Fit().FitToWindow);
    EXPECT_EQ(options.size(), 1);
    EXPECT_THROW(FBox->SetImageScale(40000), EAssertionFailed);

    FBox->SetImageFitHeight(true);
    // Fitting to width and to height exclude each other, and the later call wins.
    FBox->SetImageFitWidth(true);
    EXPECT_FALSE(FBox->Fit().FitHeight);
    EXPECT_TRUE(FBox->Fit().FitWidth);
}

TEST_F(ImageBoxTest, EffectsTurnAJpegIntoA24BitBitmapButNotAGif)
{
    ASSERT_TRUE(FBox->LoadFromFile(WritePicture("photo.jpg", {40, 20}, "JPEG")));
    EXPECT_TRUE(FBox->ImageEffect(vieRotate90));
    EXPECT_EQ(FBox->CurrentPicture().format(), QImage::Format_RGB888);
    EXPECT_EQ(FBox->ImageBPP(), 24);
    EXPECT_EQ(FBox->ImageWidth(), 20);
    EXPECT_EQ(FBox->ImageHeight(), 40);

    // The suffix is in capitals on purpose: the file must still be taken as a GIF. Effects and
    // zooming then leave it alone.
    ASSERT_TRUE(FBox->LoadFromFile(writeFile("dot.GIF", OnePixelGif)));
    EXPECT_TRUE(FBox->IsGif());
    EXPECT_FALSE(FBox->ImageEffect(vieRotate90));
    FBox->IncreaseImageScale(true);
    EXPECT_EQ(FBox->ImageScale(), 100);

    FBox->Unload();
    EXPECT_TRUE(FBox->IsEmpty());
    EXPECT_FALSE(FBox->ImageEffect(vieGrayscale));
}

TEST_F(ImageBoxTest, UnreadableFilesNameTheFileAndLeaveTheBoxEmpty)
{
    // Loads a good picture first, so that the first failure below has something to clear.
    ASSERT_TRUE(FBox->LoadFromFile(WritePicture("ok.png", {10, 10}, "PNG")));
    const QString notPicture = writeFile("notes.png", "just text");
    const QString brokenGif = writeFile("broken.gif", "GIF89a");
    for (const QString &file : {notPicture, brokenGif, pathOf("missing.jpg")}) {
        QString error;
        EXPECT_FALSE(FBox->LoadFromFile(file, &error));
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
        EXPECT_TRUE(FBox->IsEmpty());
    }
}

TEST_F(ImageBoxTest, WheelAndKeysScrollAndZoom)
{
    ASSERT_TRUE(FBox->LoadFromFile(WritePicture("big.png", {2000, 2000}, "PNG")));
    QTest::keyClick(FBox.get(), Qt::Key_Down);
    EXPECT_EQ(FBox->ImageRect().top(), -50);
    QTest::keyClick(FBox.get(), Qt::Key_Right, Qt::ControlModifier);
    // QRect::right() is the last column inside the rectangle, hence the 1 added to compare it with
    // a width.
    EXPECT_EQ(FBox->ImageRect().right() + 1, FBox->viewport()->width());
    QSignalSpy alt(FBox.get(), &TNyImageBox::OnScrollAlt);
    QTest::keyClick(FBox.get(), Qt::Key_Right, Qt::AltModifier);
    ASSERT_EQ(alt.size(), 1);
    EXPECT_TRUE(alt.front().front().toBool());

    // An angle of 120 is one wheel notch. With Ctrl held it zooms one step, from 100 to 125.
    QWheelEvent zoomIn(QPointF(10, 10), FBox->mapToGlobal(QPoint(10, 10)), {}, QPoint(0, 120), Qt::NoButton,
                       Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(FBox->viewport(), &zoomIn);
    EXPECT_EQ(FBox->ImageScale(), 125);
}

} // namespace
