/*
 * Checks the colours of the FTP log in two steps. A table of sample lines goes straight through
 * the function that picks a line's colour. Then a real list view paints two lines through the
 * delegate, and the pixels of the grabbed image are searched for those colours, so a right choice
 * that never reached the paint would still fail.
 */
#include "foundation/uSkinColors.h"
#include "panels/uFrame2FTPLog.h"

#include <QImage>
#include <QListView>
#include <QStringListModel>
#include <gtest/gtest.h>

using namespace panels;

namespace {

TEST(FTPLogLineColor, ErrorRepliesRedOtherRepliesGreenSentLinesPlain)
{
    const QColor plain(10, 20, 30);
    const QColor red(255, 0, 0);
    const QColor green(0, 128, 0);
    // The first character decides before the reply number is looked at: ">... : 550 is a command
    // here" stays plain, while "<no separator here" counts as a reply without an error number and
    // is green.
    const struct {
        const char *Line;
        QColor Colour;
    } cases[] = {
        {"<tester@127.0.0.1 12:00:01 : 530 Authentication failed.", red},
        {"<tester@127.0.0.1 12:00:01 : 421 Too many connections", red},
        {"<tester@127.0.0.1 12:00:02 : 230 Login successful.", green},
        {"<tester@127.0.0.1 12:00:02 : 150 Opening data connection", green},
        {"<no separator here", green},
        {">tester@127.0.0.1 12:00:01 : PASS <hidden>", plain},
        {">tester@127.0.0.1 12:00:01 : 550 is a command here", plain},
        {"12:00:00 : Connecting", plain},
        {"", plain},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FTPLogLineColor(QString::fromUtf8(c.Line), plain), c.Colour) << c.Line;
}

// The list draws each line in the colour of its kind.
TEST(FTPLogDelegate, DrawsEachLineInItsColour)
{
    QStringListModel model({QStringLiteral("<u@h 1 : 530 Login incorrect. WWWWWWWWWWWWWWWWWWWWWWWWWWWW"),
                            QStringLiteral("<u@h 1 : 230 Login successful. WWWWWWWWWWWWWWWWWWWWWWWWWWWW")});
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(new TFTPLogDelegate(&view));
    view.resize(600, 120);
    QFont font = view.font();
    font.setPointSize(14);
    font.setBold(true);
    view.setFont(font);
    view.show();
    const QImage image = view.viewport()->grab().toImage();
    // The match is exact, so blended pixels at the edges of letters don't count. The wide letters
    // in bold 14 point give strokes with pixels of the pure text colour inside.
    const auto hasColour = [&](const QRect &Rect, const QColor &Colour) {
        for (int y = Rect.top(); y <= Rect.bottom(); ++y)
            for (int x = Rect.left(); x <= Rect.right(); ++x)
                if (image.pixelColor(x, y) == Colour)
                    return true;
        return false;
    };
    // Clipped to the grabbed image because pixelColor must not be asked for a point outside it.
    const QRect first = view.visualRect(model.index(0)).intersected(image.rect());
    const QRect second = view.visualRect(model.index(1)).intersected(image.rect());
    EXPECT_TRUE(hasColour(first, QColor(255, 0, 0)));
    EXPECT_FALSE(hasColour(first, QColor(0, 128, 0)));
    EXPECT_TRUE(hasColour(second, QColor(0, 128, 0)));
    EXPECT_FALSE(hasColour(second, QColor(255, 0, 0)));
}

} // namespace
