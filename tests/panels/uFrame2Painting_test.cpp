/*
 * Checks the helpers a file panel uses to write its status texts and to paint cloud state icons
 * and thumbnail cells. The text and icon rules are compared value by value, mostly from tables of
 * cases. Painting is checked by drawing one cell on a small white canvas and reading single pixels
 * whose place follows from the cell's geometry.
 */
#include "foundation/uOnlineStorageStatus.h"
#include "foundation/uThumbRequestFormats.h"
#include "panels/uFrame2Painting.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace panels;
using namespace foundation;

TEST(Frame2StatusTexts, ListAndSelectionCaptionsCarryAutomaticAndByteSizes)
{
    // 1536 bytes are 1.5 times 1024, hence "1.5 KB". Zero takes the plural "items" and only one
    // takes "item".
    EXPECT_EQ(ListStatsCaption(3, 1, 2, 1536), QStringLiteral("3 items (folders: 1, files: 2 [1.5 KB])"));
    EXPECT_EQ(ListStatsCaption(0, 0, 0, 0), QStringLiteral("0 items (folders: 0, files: 0 [0 B])"));
    EXPECT_EQ(ListStatsCaption(1, 0, 1, 2), QStringLiteral("1 item (folders: 0, files: 1 [2 B])"));
    EXPECT_EQ(ListStatsHint(QStringLiteral("x")),
              QStringLiteral("x\nDisplays the number of items contained in the folder, by item types, with the total "
                             "size of the files"));
    // 3 * 1024 * 1024 + 1024 makes 3,146,752 bytes, a little over 3 MB. The rounded size hides the
    // extra kilobyte, so the exact count stands beside it.
    EXPECT_EQ(SelectionStatsCaption(4, 2, 1, 1, 3 * 1024 * 1024 + 1024),
              QStringLiteral("4 items selected (Files: 2, folders: 1, virtuals: 1) \u2022 3 MB (3,146,752 B) in "
                             "selection"));
    EXPECT_EQ(SelectionStatsCaption(1, 1, 0, 0, 1), QStringLiteral("1 item selected (Files: 1, folders: 0, virtuals: 0) "
                                                                   "\u2022 1 B (1 B) in selection"));
}

TEST(Frame2StatusTexts, PathHintShowsTheAddressOfVirtualFoldersOnly)
{
    // Without a display name only the bracketed path follows the first line. With one, the name
    // comes directly before the bracket.
    EXPECT_EQ(PathHint(QString(), QStringLiteral("/home/u")), QStringLiteral("Current path\n[/home/u]"));
    EXPECT_EQ(PathHint(QStringLiteral("Computer"), QStringLiteral("::{computer}")),
              QStringLiteral("Current path\nComputer[::{computer}]"));
}

TEST(Frame2StatusTexts, TranslatedTextsWithFewerPlacesStillFormat)
{
    // The format is a global that other tests read too, so it has to be put back. With two places
    // the first two numbers, 5 and 1, are used and the rest are dropped.
    const QString saved = QMListStats;
    QMListStats = QStringLiteral("%s / %s");
    EXPECT_EQ(ListStatsCaption(5, 1, 4, 0), QStringLiteral("5 / 1"));
    QMListStats = saved;
}

TEST(Frame2CloudIcons, StatesMapToTheirImages)
{
    // -1 means no image. Several waiting and syncing states share image 4, and a value that is no
    // known state, such as 255, gets none.
    const struct {
        quint8 Status;
        int Image;
    } cases[] = {
        {ossiAvailOnline, 1},         {ossiAvailOnDevice, 0},        {ossiAvailOnDeviceAlways, 3},
        {ossiSyncPendingUpload, 4},   {ossiSyncPeindingDownload, 4}, {ossiSyncing, 4},
        {ossiSynPending, 4},          {ossiError, 2},                {ossiWarning, 5},
        {ossiNothing, -1},            {ossiExcluded, -1},            {255, -1},
        {0x80 | ossiAvailOnline, 1}, // the high bit is not part of the state
    };
    for (const auto &c : cases)
        EXPECT_EQ(OnlineStatusImageIndex(c.Status), c.Image) << int(c.Status);
}

TEST(Frame2CloudIcons, DrawnInOneColumnOfTheDetailsViewsAndEverywhereElse)
{
    const struct {
        TLVViewMode Mode;
        int Column;
        bool Drawn;
    } cases[] = {
        {vmReport, 0, false},      {vmReport, 1, true},      {vmReport, 2, false},
        {vmReportLarge, 0, true},  {vmReportLarge, 1, false}, {vmIcon, 0, true},
        {vmThumbs, 0, true},       {vmList, 0, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CloudIconInColumn(c.Mode, c.Column), c.Drawn) << int(c.Mode) << " " << c.Column;

    // The details view centres the icon in its cell. Elsewhere it sits in the top left corner,
    // moved in by the margin: 100 + 4 and 20 + 4.
    const QRect cell(100, 20, 60, 20);
    EXPECT_EQ(CloudIconRect(vmReport, cell, 16, 4).center(), cell.center());
    EXPECT_EQ(CloudIconRect(vmThumbs, cell, 16, 4), QRect(104, 24, 16, 16));
    for (int image = 0; image < OnlineStatusImageCount; ++image) {
        const QImage icon = OnlineStatusImage(image, 16);
        EXPECT_EQ(icon.size(), QSize(16, 16));
        // Compared with the result for -1, which stands for no icon, so an image that failed to
        // load or draw would show up here.
        EXPECT_NE(icon, OnlineStatusImage(-1, 16)) << image;
    }
}

namespace {

// The cell covers x 10 to 89 and y 10 to 69 of the canvas, and the pixel positions in the test
// below are worked out from that. A null Thumb paints a cell without a picture.
QImage PaintedCell(TThumbRequestFormats *Thumb, bool Ghosted)
{
    QImage canvas(100, 80, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    PaintThumbnailCell(painter, QRect(10, 10, 80, 60), Thumb, Ghosted, Qt::blue);
    return canvas;
}

} // namespace

TEST(Frame2ThumbnailCell, PictureCentredFramedAndFadedWhenGhosted)
{
    const QImage empty = PaintedCell(nullptr, false);
    EXPECT_EQ(empty.pixelColor(10, 40), QColor(Qt::blue));
    EXPECT_EQ(empty.pixelColor(50, 40), QColor(Qt::white));

    TThumbRequestFormats thumb;
    // A picture of 20 by 10 centred in the 80 by 60 cell covers x 40 to 59 and y 35 to 44. So (41,
    // 36) is just inside its corner, (38, 40) just outside its left edge, and (89, 69) is the last
    // corner of the frame.
    thumb.Bitmap = QImage(20, 10, QImage::Format_ARGB32);
    thumb.Bitmap.fill(Qt::red);
    thumb.Width = 20;
    thumb.Height = 10;
    const QImage shown = PaintedCell(&thumb, false);
    EXPECT_EQ(shown.pixelColor(50, 40), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(41, 36), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(38, 40), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(89, 69), QColor(Qt::blue));

    const QColor ghosted = PaintedCell(&thumb, true).pixelColor(50, 40);
    // Fading mixes the red with the white behind it: green rises above 0 while red stays at 255.
    EXPECT_GT(ghosted.green(), 0);
    EXPECT_EQ(ghosted.red(), 255);

    // The size is known but there is no bitmap yet, so the middle of the cell must stay white.
    TThumbRequestFormats pending;
    pending.Width = 20;
    pending.Height = 10;
    EXPECT_EQ(PaintedCell(&pending, false).pixelColor(50, 40), QColor(Qt::white));
}
