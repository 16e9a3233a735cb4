/*
 * Drives a popup list form with real mouse and key events and through its item methods, then
 * checks the reported index, row heights and painted pixels. Texts and image indexes stay in step:
 * AddItem and SetItems extend both, and Clear empties both. Row heights depend on the DPI given to
 * InitSkinColors, which outlives a single form, so a test that changes it has to set it back.
 * Folder detection is checked against real folders and links on disk.
 */
#include "foundation/frmSpComboList.h"

#include "foundation/uSkinColors.h"

#include "support/TempDir.h"

#include <QFile>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace foundation;

namespace {

QPixmap solid(int size, const QColor &color)
{
    QPixmap pixmap(size, size);
    pixmap.fill(color);
    return pixmap;
}

int textHeightWithMargin(const QListWidget *list)
{
    // The sample pairs an accented capital with letters reaching below the baseline, so its
    // bounding box covers tall as well as deep glyphs.
    return QFontMetrics(list->font()).boundingRect(QStringLiteral("É{_j")).height() + 4;
}

} // namespace

TEST(SpComboListTest, PickingAnEntryReportsOnceAndSetsItemIndex)
{
    TMyFormSpComboList form;
    form.AddItem(QStringLiteral("/home/a"), -1);
    form.AddItem(QStringLiteral("/home/b"), -1, QStringLiteral("kept"));
    form.show();
    QSignalSpy picked(&form, &TMyFormSpComboList::OnSelectItem);
    QListWidget *list = form.SpTBXListBox;
    // The click goes to the viewport because visualItemRect answers in viewport coordinates, and
    // the form is shown first so that its rows are laid out.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.at(0).at(0).value<QObject *>(), list);
    EXPECT_EQ(form.ItemIndex(), 1);
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toString(), QStringLiteral("kept"));

    // Moving the current row from code must add no report of its own: together with the Return key
    // the count goes from 1 to 2, not to 3.
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(picked.size(), 2);
    EXPECT_EQ(form.ItemIndex(), 0);
}

TEST(SpComboListTest, EntriesAreHighEnoughForImagesAndText)
{
    struct Case {
        int Dpi;
        int ImageSize;
    };
    const Case cases[] = {{96, 4}, {96, 32}, {144, 32}};
    for (const Case &c : cases) {
        InitSkinColors(c.Dpi);
        TMyFormSpComboList form;
        form.AddItem(QStringLiteral("entry"), 0);
        form.SetImages({solid(c.ImageSize, Qt::red)});
        form.show();
        QListWidget *list = form.SpTBXListBox;
        // An image of 32 needs the scaled value of 34, one of 4 that of 6. The larger of this and
        // the text height wins, so a small image cannot squeeze the text.
        const int expected = qMax(ScaledPixelTable[c.ImageSize + 2], textHeightWithMargin(list));
        EXPECT_EQ(list->visualItemRect(list->item(0)).height(), expected) << c.Dpi << " DPI, " << c.ImageSize;
    }
    // Later tests in this process read the same scaling table, so it goes back to 96 DPI.
    InitSkinColors(96);
}

TEST(SpComboListTest, AnEntryWithoutImageIsIndentedLikeTheOthers)
{
    TMyFormSpComboList form;
    form.AddItem(QStringLiteral("with image"), 0);
    form.AddItem(QStringLiteral("without image"), -1);
    form.SetImages({solid(16, Qt::red)});
    form.show();
    QListWidget *list = form.SpTBXListBox;
    const QImage shot = list->viewport()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();

    const auto scanRow = [&](int row, int &redPixels, int &firstTextX) {
        const QRect rect = list->visualItemRect(list->item(row));
        redPixels = 0;
        firstTextX = -1;
        // Samples the background near the right edge, away from picture and text; multiplying by
        // the ratio turns widget coordinates into pixels of the grabbed image.
        const QColor background = shot.pixelColor(QPoint(rect.right() - 2, rect.top() + 1) * ratio);
        for (int x = rect.left(); x <= rect.right(); ++x) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                const QColor pixel = shot.pixelColor(QPoint(x, y) * ratio);
                if (pixel == QColor(Qt::red))
                    ++redPixels;
                else if (firstTextX < 0 && pixel != background)
                    firstTextX = x;
            }
        }
    };
    int red = 0;
    int textX = 0;
    scanRow(0, red, textX);
    EXPECT_GT(red, 0);
    scanRow(1, red, textX);
    EXPECT_EQ(red, 0);
    // The text must start right of the 16-pixel picture column plus 8 more, even though this row
    // paints no picture.
    EXPECT_GE(textX, 16 + 8);
}

TEST(SpComboListTest, ItemsCountAndClear)
{
    TMyFormSpComboList form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("MyFormSpComboList"));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    form.SetItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(form.ItemCount(), 3);
    EXPECT_EQ(form.ImagesIndex, QList<int>({-1, -1, -1}));
    form.SetItemIndex(2);
    EXPECT_EQ(form.SpTBXListBox->currentRow(), 2);
    form.SetItemIndex(-1);
    EXPECT_TRUE(form.SpTBXListBox->selectedItems().isEmpty());
    form.AddItem(QStringLiteral("d"), 4);
    EXPECT_EQ(form.Items(), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(form.ImagesIndex.last(), 4);
    form.Clear();
    EXPECT_EQ(form.ItemCount(), 0);
    EXPECT_TRUE(form.ImagesIndex.isEmpty());
}

class FolderForListTest : public TempDirTest {};

TEST_F(FolderForListTest, OnlyFoldersCountLinksFollowed)
{
    const QString folder = makeDir(QStringLiteral("dest"));
    const QString file = writeFile(QStringLiteral("file.txt"), "x");
    ASSERT_TRUE(QFile::link(folder, pathOf(QStringLiteral("link"))));
    ASSERT_TRUE(QFile::link(pathOf(QStringLiteral("gone")), pathOf(QStringLiteral("dangling"))));
    EXPECT_TRUE(TMyFormSpComboList::FolderExistsForList(folder));
    EXPECT_TRUE(TMyFormSpComboList::FolderExistsForList(pathOf(QStringLiteral("link"))));
    EXPECT_FALSE(TMyFormSpComboList::FolderExistsForList(file));
    EXPECT_FALSE(TMyFormSpComboList::FolderExistsForList(pathOf(QStringLiteral("dangling"))));
    EXPECT_FALSE(TMyFormSpComboList::FolderExistsForList(pathOf(QStringLiteral("missing"))));
    EXPECT_FALSE(TMyFormSpComboList::FolderExistsForList(QString()));
}
