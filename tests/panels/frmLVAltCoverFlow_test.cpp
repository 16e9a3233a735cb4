#include "FrameFixture.h"
#include "support/EventWait.h"

#include "foundation/uThumbRequestFormats.h"
#include "panels/frmLVAltCoverFlow.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uAltViewFilling.h"
#include "panels/uFSItem.h"
#include "panels/unitFlyingCow.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWheelEvent>

#include <vector>

using namespace panels;

namespace {

[[maybe_unused]] const auto *const Environment =
    ::testing::AddGlobalTestEnvironment(new frametest::TFrameEnvironment);

// The frame's folder with three pictures besides its files and folders,
// shown with the cover strip above the list.
class CoverFlowTest : public frametest::FrameFixture {
protected:
    void SetUp() override
    {
        WriteColouredPictures();
        FrameFixture::SetUp();
        View = new TfrmLVAlterCoverFlow;
        Frame->ShowAlternativeView(View);
        QCoreApplication::processEvents();
        ASSERT_NE(View->fc, nullptr);
    }

    TFlyingCow &Cow() const { return *View->fc; }
    TFrmLVControler &Controler() const { return *Frame->Controler(); }
    // Frames are prepared and picture requests answered until every cover
    // in view has the real picture it will keep.
    void SettleWithPictures(int Index)
    {
        Cow().Animate(100000);
        ASSERT_TRUE(WaitUntil([&] {
            Cow().PrepareFrame();
            return Controler().GetItemFSItem(Index)->ThumbExtractionStatus == tesExtractedIfAny &&
                   !Cow().Cover(Index).texture.isNull();
        }));
        Cow().PrepareFrame();
    }
    QPointer<TfrmLVAlterCoverFlow> View;
};

// The covers are the list's items; the focused one stands in the middle
// with its name in the caption, and focus changes outside the list are
// ignored.
TEST_F(CoverFlowTest, CoversFollowTheListAndItsFocus)
{
    ASSERT_EQ(Cow().Count(), Controler().Count());
    for (int i = 0; i < Controler().Count(); ++i)
        EXPECT_EQ(Cow().Item(i).Name, Controler().ItemDisplayName(i));
    const int blue = IndexOf(QStringLiteral("blue.png"));
    ASSERT_TRUE(Controler().SetFocusedItem(blue));
    EXPECT_EQ(Cow().CurrentItem(), blue);
    EXPECT_EQ(View->lblItemName->text(), Controler().ItemDisplayName(blue));

    for (const quint32 outside : {quint32(-1), quint32(Cow().Count())}) {
        View->SetFocusedItem(outside);
        EXPECT_EQ(Cow().CurrentItem(), blue);
        EXPECT_EQ(View->lblItemName->text(), Controler().ItemDisplayName(blue));
    }
}

// A cover without picture shows the file or folder picture at once and
// its thumbnail once it is made; read back from a frame, the picture's
// own colour fills the middle.
TEST_F(CoverFlowTest, ThumbnailsReplaceTheDefaultPictures)
{
    const int blue = IndexOf(QStringLiteral("blue.png"));
    const int folder = IndexOf(QStringLiteral("alpha"));
    ASSERT_TRUE(Controler().SetFocusedItem(blue));
    SettleWithPictures(blue);
    const QImage frame = Cow().grab().toImage();
    EXPECT_EQ(frame.pixelColor(Cow().width() / 2, Cow().height() / 2), PictureBlue);
    // For a person to look at: the panel with its covers.
    const QString screenshots = QFileInfo(QuillenmarkExecutable()).absoluteDir().absoluteFilePath("../screenshots");
    QDir().mkpath(screenshots);
    EXPECT_TRUE(Window->grab().save(screenshots + "/ThumbFlowPanel.png"));

    ASSERT_TRUE(Controler().SetFocusedItem(folder));
    SettleWithPictures(folder);
    EXPECT_EQ(Cow().Item(folder).Kind, QStringLiteral("2")) << "the folder picture keeps its transparency";
    EXPECT_FALSE(Cow().Cover(folder).texture.isNull());
}

// An item whose thumbnail was looked for before the covers were made (the
// folder was shown earlier) and that has none gets its folder or file
// picture when its cover asks; it is not left blank, holding up the rest.
TEST_F(CoverFlowTest, ItemsLookedAtEarlierWithoutThumbnailGetTheirDefaultPicture)
{
    const int folder = IndexOf(QStringLiteral("alpha"));
    const int text = IndexOf(QStringLiteral("one.txt"));
    for (const int index : {folder, text}) {
        ASSERT_EQ(Cow().Cover(index).texture.isNull(), true);
        Controler().GetItemFSItem(index)->ThumbExtractionStatus = tesExtractedIfAny;
    }
    ASSERT_TRUE(Controler().SetFocusedItem(folder));
    Cow().Animate(100000);
    EXPECT_TRUE(WaitUntil([&] {
        Cow().PrepareFrame();
        return !Cow().Cover(folder).texture.isNull() && !Cow().Cover(text).texture.isNull();
    }));
    EXPECT_EQ(Cow().Item(folder).Kind, QStringLiteral("2"));
    EXPECT_EQ(Cow().Cover(folder).texture.size(), Cow().Cover(text).texture.size());
}

// A finished thumbnail replaces the cover's picture: one with alpha keeps
// it, any other is shown opaque; one still being made changes nothing.
TEST_F(CoverFlowTest, FinishedThumbnailsKeepTheirAlpha)
{
    const int index = IndexOf(QStringLiteral("one.txt"));
    struct Case {
        QImage::Format Format;
        TThumbExtractionStatus Status;
        const char *Kind;
    };
    for (const Case &c : {Case{QImage::Format_ARGB32, tesExtractedIfAny, "2"},
                          Case{QImage::Format_RGB888, tesExtractedIfAny, "1"},
                          Case{QImage::Format_RGB32, tesExtractedIfAny, "1"},
                          Case{QImage::Format_ARGB32, tesExtracting, "0"}, Case{QImage::Format_Invalid, tesExtractedIfAny, "0"}}) {
        Cow().Item(index).Kind = QStringLiteral("0");
        TFSItem item;
        item.IndexInList = index;
        item.ThumbExtractionStatus = c.Status;
        if (c.Format != QImage::Format_Invalid) {
            item.Thumb().Bitmap = QImage(8, 4, c.Format);
            item.Thumb().Bitmap.fill(Qt::magenta);
        }
        View->ThumbGenerated(item);
        EXPECT_EQ(Cow().Item(index).Kind, QLatin1String(c.Kind)) << int(c.Format) << " " << int(c.Status);
        if (QLatin1String(c.Kind) != QLatin1String("0"))
            EXPECT_FLOAT_EQ(Cow().Cover(index).w, 0.08f) << "8 x 4 pixels against 100";
    }
    TFSItem outside;
    outside.IndexInList = Cow().Count();
    outside.ThumbExtractionStatus = tesExtractedIfAny;
    outside.Thumb().Bitmap = QImage(8, 4, QImage::Format_ARGB32);
    View->ThumbGenerated(outside);
}

// A click on a side cover moves the list's focus there, which centres it;
// a click on the stage beside the covers and the wheel's half notches
// change nothing, a whole notch moves by one cover.
TEST_F(CoverFlowTest, ClicksAndTheWheelMoveTheListFocus)
{
    const int green = IndexOf(QStringLiteral("green.png"));
    ASSERT_TRUE(Controler().SetFocusedItem(green));
    const int side = green - 1;
    SettleWithPictures(side);

    QTest::mouseClick(&Cow(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(Controler().GetFocusedItemIndex(), green);
    QTest::mouseClick(&Cow(), Qt::LeftButton, {}, frametest::CoverMiddle(Cow(), side));
    EXPECT_EQ(Controler().GetFocusedItemIndex(), side);
    EXPECT_EQ(Cow().CurrentItem(), side);
    EXPECT_EQ(View->lblItemName->text(), Controler().ItemDisplayName(side));

    const auto turnWheel = [this](int Delta) {
        const QPointF where(Cow().width() / 2.0, Cow().height() / 2.0);
        QWheelEvent wheel(where, Cow().mapToGlobal(where), {}, QPoint(0, Delta), Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(&Cow(), &wheel);
    };
    turnWheel(-60);
    EXPECT_EQ(Controler().GetFocusedItemIndex(), side);
    turnWheel(-60);
    EXPECT_EQ(Controler().GetFocusedItemIndex(), side + 1);
    turnWheel(240);
    EXPECT_EQ(Controler().GetFocusedItemIndex(), side - 1);

    QAbstractItemView *list = Frame->frmLVSyncsManager1->CurrentListView();
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(Controler().GetFocusedItemIndex(), side);
    QTest::keyClick(list, Qt::Key_Left);
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(Controler().GetFocusedItemIndex(), side - 2);
    EXPECT_EQ(Cow().CurrentItem(), side - 2);
}

// The strip opens tall enough for the middle cover of a picture of the
// configured thumbnail size to show whole and at that size; a frame made
// lower later keeps half of its height for the list.
TEST_F(CoverFlowTest, TheStripFitsAWholeCoverOfTheThumbnailSize)
{
    ASSERT_GE(Frame->height(), 2 * Frame->dckAltView->sizeHint().height()) << "a frame with room for the strip";
    TCoverRecord middle;
    middle.w = middle.h = 1.0f;
    const TCoverDrawing drawing = DrawCover(TSceneProjection(Cow().size()), TargetPlace(0, 0), middle, 0);
    const double top = drawing.FaceOnScreen[0].y(), bottom = drawing.FaceOnScreen[3].y();
    EXPECT_GE(bottom - top, foundation::ThumbnailSize - 1.0);
    EXPECT_GE(top, 0.0);
    EXPECT_LE(bottom, Cow().height());

    Frame->window()->resize(Frame->window()->width(), 240);
    QCoreApplication::processEvents();
    EXPECT_LE(Frame->dckAltView->height(), Frame->height() / 2);
}

// The view's close button closes it; the list stays as it was.
TEST_F(CoverFlowTest, TheCloseButtonClosesTheView)
{
    const int blue = IndexOf(QStringLiteral("blue.png"));
    ASSERT_TRUE(Controler().SetFocusedItem(blue));
    const int count = Controler().Count();
    View->btnClose->click();
    EXPECT_EQ(Frame->AlternativeFrmLV(), nullptr);
    QCoreApplication::sendPostedEvents(Frame);
    EXPECT_FALSE(View);
    EXPECT_EQ(Controler().Count(), count);
    EXPECT_EQ(Controler().GetFocusedItemIndex(), blue);
}

// A long list fills the strip in slices; the covers already in never move
// to make room for the later ones (at a million covers one such move held
// the window for half a second).
TEST_F(CoverFlowTest, ALongListFillsTheStripWithoutMovingItsCovers)
{
    constexpr qsizetype Items = TAltViewFilling::SliceItems * 5 / 2;
    std::vector<TFSItem> records(Items);
    QList<PFSItem> list;
    for (qsizetype i = 0; i < Items; ++i) {
        records[size_t(i)].DisplayName = QStringLiteral("item%1").arg(i);
        list.append(&records[size_t(i)]);
    }
    bool filled = false;
    TAltViewFilling filling(*View, nullptr, list, [&] { filled = true; });
    ASSERT_EQ(Cow().Count(), TAltViewFilling::SliceItems);
    const TFlyingCowItem *firstItem = &Cow().Item(0);
    const TCoverRecord *firstCover = &Cow().Cover(0);

    ASSERT_TRUE(WaitUntil([&] { return filled; }));
    ASSERT_EQ(Cow().Count(), Items);
    EXPECT_EQ(Cow().Item(int(Items) - 1).Name, QStringLiteral("item%1").arg(Items - 1));
    EXPECT_EQ(&Cow().Item(0), firstItem);
    EXPECT_EQ(&Cow().Cover(0), firstCover);
}

} // namespace
