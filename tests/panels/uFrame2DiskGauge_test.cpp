#include "FrameFixture.h"
#include "support/EventWait.h"

#include "panels/uFrame2DiskGauge.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QStorageInfo>

using namespace panels;
using frametest::FrameFixture;

namespace {

[[maybe_unused]] const auto *const Environment =
    ::testing::AddGlobalTestEnvironment(new frametest::TFrameEnvironment);

TEST(DiskGauge, PercentColourAndText)
{
    const struct {
        int Minimum, Maximum, Position, Percent;
        QColor Colour;
    } cases[] = {
        {0, 1000, 0, 0, QColor(0, 200, 0)},
        {0, 1000, 500, 50, QColor(100, 100, 0)},
        {0, 1000, 1000, 100, QColor(200, 0, 0)},
        {0, 1000, 1500, 100, QColor(200, 0, 0)},
        {0, 0, 0, 0, QColor(0, 200, 0)},
        {10, 20, 5, 0, QColor(0, 200, 0)},
        {0, 3, 1, 33, QColor(66, 134, 0)},
    };
    TDiskGauge gauge;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Minimum << ".." << c.Maximum << " at " << c.Position);
        EXPECT_EQ(GaugePercent(c.Minimum, c.Maximum, c.Position), c.Percent);
        EXPECT_EQ(GaugeColorForPercent(c.Percent), c.Colour);
        gauge.setRange(c.Minimum, c.Maximum);
        gauge.setValue(c.Position);
        EXPECT_EQ(gauge.text(), QString::number(c.Percent) + u'%');
    }
}

// The bar is white in a black frame, filled from the left in the colour of
// its share.
TEST(DiskGauge, PaintsTheShareInItsColour)
{
    TDiskGauge gauge;
    gauge.resize(100, 16);
    gauge.setRange(0, 100);
    gauge.setValue(50);
    const QImage image = gauge.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 8), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(5, 3), QColor(100, 100, 0));
    EXPECT_EQ(image.pixelColor(90, 3), QColor(Qt::white));
}

TEST(DiskGauge, CaptionInAnAutomaticUnitAndInBytes)
{
    const QString caption = DiskSpaceCaption(1536, 1048576);
    EXPECT_TRUE(caption.contains(QStringLiteral(" free on "))) << caption.toStdString();
    EXPECT_TRUE(caption.contains(foundation::FormatFileSize(0, 1536))) << caption.toStdString();
    EXPECT_TRUE(caption.contains(foundation::FormatFileSize(0, 1048576))) << caption.toStdString();
}

using DiskGaugeFrameTest = FrameFixture;

// After a move the status bar tells the free space of the volume and the
// gauge shows its share in use; a click asks the main window for more.
TEST_F(DiskGaugeFrameTest, ShowsTheVolumeOfTheLocationAndAsksForMoreOnClick)
{
    const QStorageInfo storage(path());
    ASSERT_TRUE(storage.isValid());
    // The figures are read on a worker.
    ASSERT_TRUE(WaitUntil([&] { return !Frame->LocationFactsPending(); }));
    EXPECT_TRUE(Frame->pbDiskGauge->isVisible());
    EXPECT_EQ(Frame->pbDiskGauge->maximum(), int(storage.bytesTotal() / (1024 * 1024)));
    EXPECT_TRUE(Frame->stbLbl1->text().contains(foundation::FormatFileSize(0, double(storage.bytesTotal()))))
        << Frame->stbLbl1->text().toStdString();
    EXPECT_TRUE(Frame->stbLbl1->toolTip().endsWith(QMDiskFreeSpaceByteUnitHint));

    int asked = 0;
    Frame->OnQueryMoreDiskInfos = [&](QObject *Sender) {
        EXPECT_EQ(Sender, Frame);
        ++asked;
    };
    QTest::mouseClick(Frame->pbDiskGauge, Qt::LeftButton);
    EXPECT_EQ(asked, 1);

    // A virtual folder has no volume.
    Frame->ChangePathToSpecialFolder(2);
    ASSERT_TRUE(Frame->ReturnIsPathVirtual());
    EXPECT_FALSE(Frame->pbDiskGauge->isVisible());
    EXPECT_TRUE(Frame->stbLbl1->text().isEmpty());
}

// In a narrow panel the item count keeps its whole text; the free space
// gives way and ends in "...", its whole text kept for the hint.
TEST_F(DiskGaugeFrameTest, TheItemCountKeepsItsTextWhenTheRowIsShort)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame->pbDiskGauge->isVisible(); }));
    ASSERT_FALSE(Frame->stbLbl0->text().isEmpty());
    const int countWidth = Frame->stbLbl0->fontMetrics().horizontalAdvance(Frame->stbLbl0->text());
    const int spaceWidth = Frame->stbLbl1->fontMetrics().horizontalAdvance(Frame->stbLbl1->text());
    QWidget *window = Frame->window();
    window->resize(countWidth + spaceWidth / 2 + Frame->pbDiskGauge->maximumWidth() + 40, window->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame->stbLbl1->width() < spaceWidth; }));
    EXPECT_GE(Frame->stbLbl0->contentsRect().width(), countWidth);
    EXPECT_LT(Frame->stbLbl1->width(), spaceWidth);
    EXPECT_GT(Frame->stbLbl1->width(), 0);
}

} // namespace
