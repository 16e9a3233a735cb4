/*
 * Checks how the info tip sizes itself for text, header and picture, and that the application
 * shares one tip. The size comes from CalcHintRect, ActivateHint shows the tip at that size, and
 * UpdateBitmap then grows or shrinks it in place.
 */
#include "panels/QMHintWindow.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace panels;

namespace {

QImage Picture(int Width, int Height)
{
    QImage picture(Width, Height, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    return picture;
}

const QString ShortText = QStringLiteral("Type: Text document\nSize: 12 bytes");

TEST(InfoTipTest, ATipWithoutHeaderHasNoHeaderBand)
{
    TQMHintWindow tip;
    // Measured without a header first: the same text with one must be taller by exactly
    // HeaderHeight().
    const QRect plain = tip.CalcHintRect(TQMHintWindow::MaxTextWidth, ShortText);
    EXPECT_EQ(tip.HeaderHeight(), 0);
    tip.Header = QStringLiteral("2 items selected");
    const QRect withHeader = tip.CalcHintRect(TQMHintWindow::MaxTextWidth, ShortText);
    EXPECT_GT(tip.HeaderHeight(), 0);
    EXPECT_EQ(withHeader.height(), plain.height() + tip.HeaderHeight());
}

TEST(InfoTipTest, APictureTallerThanTheTextSetsTheHeightAndComesFirst)
{
    TQMHintWindow tip;
    const QRect text = tip.CalcHintRect(TQMHintWindow::MaxTextWidth, ShortText);
    tip.ActivateHint(QRect(QPoint(100, 100), text.size()), ShortText);
    tip.UpdateBitmap(Picture(64, 200));
    EXPECT_TRUE(tip.ShowsPicture());
    // The text is two lines, so the picture's 200 pixels decide the height, plus at least 10
    // around it.
    EXPECT_GE(tip.height(), 200 + 10);
    // The picture stands beside the text, so its 64 pixels and the gap add to the text's width.
    EXPECT_EQ(tip.width(), text.width() + 64 + TQMHintWindow::PictureGap);
    EXPECT_EQ(tip.pos(), QPoint(100, 100));

    // The picture goes, the tip shrinks back where it was.
    tip.UpdateBitmap(QImage());
    EXPECT_FALSE(tip.ShowsPicture());
    EXPECT_EQ(tip.geometry(), QRect(QPoint(100, 100), text.size()));
    tip.HideHint();
    EXPECT_EQ(tip.Tag, -1);
}

TEST(InfoTipTest, LongTextWrapsWithinTheMaximumWidth)
{
    TQMHintWindow tip;
    const QString longText = QStringLiteral("word ").repeated(400);
    // MaxTextWidth limits the text alone; the margins on both sides come on top, and a picture
    // adds its own width and gap to that.
    const int widest = TQMHintWindow::MaxTextWidth + 2 * TQMHintWindow::SideMargin;
    const QRect wrapped = tip.CalcHintRect(TQMHintWindow::MaxTextWidth, longText);
    EXPECT_LE(wrapped.width(), widest);
    EXPECT_GT(wrapped.height(), 5 * tip.fontMetrics().height());
    tip.UpdateBitmap(Picture(40, 40));
    EXPECT_LE(tip.CalcHintRect(TQMHintWindow::MaxTextWidth, longText).width(),
              widest + 40 + TQMHintWindow::PictureGap);
}

TEST(InfoTipTest, OneTipServesTheApplication)
{
    // Holds only if nothing in this process has asked for the shared tip yet; the tests above
    // build their own.
    EXPECT_FALSE(InfoTipWindowExists());
    TQMHintWindow *first = &InfoTipWindow();
    EXPECT_TRUE(InfoTipWindowExists());
    EXPECT_EQ(&InfoTipWindow(), first);
    EXPECT_EQ(first->parentWidget(), nullptr);
}

} // namespace
