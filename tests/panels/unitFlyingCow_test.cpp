#include "panels/unitFlyingCow.h"

#include "panels/uFlyingCowRenderer.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

using namespace panels;

namespace {

QImage Filled(int Width, int Height, QColor Colour)
{
    QImage picture(Width, Height, QImage::Format_RGB32);
    picture.fill(Colour);
    return picture;
}

// A scene of Count covers in a 400 x 200 panel, the given one current.
class FlyingCowTest : public ::testing::Test {
protected:
    void Fill(int Count, int Current)
    {
        Cow.resize(400, 200);
        Cow.BeginUpdate();
        for (int i = 0; i < Count; ++i)
            Cow.Add({QStringLiteral("cover %1").arg(i), QStringLiteral("1"), QString()});
        Cow.EndUpdate();
        Cow.SetCurrentItem(Current);
        Cow.Animate(100000);
    }
    // Requests arrive as queued calls; timers stay out of the test.
    void DeliverQueuedCalls() { QCoreApplication::sendPostedEvents(&Cow, QEvent::MetaCall); }
    // A frame's work short of painting.
    void Frame() { Cow.PrepareFrame(); }
    // The frame as the scene paints it.
    QImage DrawnFrame() { return Cow.grab().toImage(); }

    TFlyingCow Cow;
};

TEST(FlyingCowScene, TargetsTurnTheSideCoversTowardsTheMiddle)
{
    struct Case {
        int Index, Current;
        float X, R, Z;
    };
    for (const Case &c : {Case{0, 3, -6.0f, -SideCoverTurn, 0.0f}, Case{3, 3, 0.0f, 0.0f, 1.0f},
                          Case{4, 3, 2.0f, SideCoverTurn, 0.0f}, Case{2, 0, 4.0f, SideCoverTurn, 0.0f}}) {
        const TCoverPlace cover = TargetPlace(c.Index, c.Current);
        EXPECT_FLOAT_EQ(cover.nx, c.X) << c.Index << " of " << c.Current;
        EXPECT_FLOAT_EQ(cover.nr, c.R) << c.Index << " of " << c.Current;
        EXPECT_FLOAT_EQ(cover.nz, c.Z) << c.Index << " of " << c.Current;
    }
    EXPECT_NEAR(SideCoverTurn, qDegreesToRadians(65.0), 1e-6);
}

// The current cover reaches the middle (|x| < 0.1) after 1,058 steps from
// ten covers away and 598 from the neighbour's place; many steps at once
// land where as many single steps do.
TEST(FlyingCowScene, GlidingToTheMiddleTakesAboutASecond)
{
    for (const auto &[away, expected] : {std::pair{10, 1058}, std::pair{1, 598}}) {
        TCoverGlide glide;
        glide.SetCurrent(away);
        EXPECT_FLOAT_EQ(glide.Place(away).x, 2.0f * float(away));
        int steps = 0;
        while (std::abs(glide.Place(away).x) >= 0.1f) {
            glide.Step(1);
            ++steps;
        }
        EXPECT_EQ(steps, expected) << "from " << away << " covers away";

        TCoverGlide atOnce;
        atOnce.SetCurrent(away);
        atOnce.Step(expected);
        EXPECT_NEAR(atOnce.Place(away).x, glide.Place(away).x, 1e-4f);
    }
}

// Every cover glides as if stepped on its own (x := nx + 0.995 (x - nx) per
// step, and so its turn and depth), however often the current cover
// changes on the way: checked against such covers stepped one by one.
TEST(FlyingCowScene, CoversGlideAsIfEachWereSteppedOnItsOwn)
{
    constexpr int Covers = 12;
    std::vector<TCoverPlace> stepped(Covers);
    for (int i = 0; i < Covers; ++i)
        stepped[size_t(i)] = TargetPlace(i, 0);
    TCoverGlide glide;
    const auto change = [&](int Current) {
        glide.SetCurrent(Current);
        for (int i = 0; i < Covers; ++i) {
            const TCoverPlace target = TargetPlace(i, Current);
            TCoverPlace &cover = stepped[size_t(i)];
            cover.nx = target.nx;
            cover.nr = target.nr;
            cover.nz = target.nz;
        }
    };
    const auto step = [&](int Steps) {
        glide.Step(Steps);
        const double keep = std::pow(0.995, Steps);
        for (TCoverPlace &cover : stepped) {
            cover.x = float(cover.nx + (cover.x - cover.nx) * keep);
            cover.r = float(cover.nr + (cover.r - cover.nr) * keep);
            cover.z = float(cover.nz + (cover.z - cover.nz) * keep);
        }
    };
    const struct {
        int Current, Steps;
    } moves[] = {{5, 0}, {5, 120}, {2, 40}, {11, 1}, {11, 300}, {0, 16}, {7, 16}, {3, 16}, {3, 2000}};
    for (const auto &move : moves) {
        change(move.Current);
        step(move.Steps);
        for (int i = 0; i < Covers; ++i) {
            SCOPED_TRACE(testing::Message() << "cover " << i << " after " << move.Steps << " steps towards "
                                            << move.Current);
            const TCoverPlace place = glide.Place(i);
            EXPECT_NEAR(place.x, stepped[size_t(i)].x, 1e-4f);
            EXPECT_NEAR(place.r, stepped[size_t(i)].r, 1e-5f);
            EXPECT_NEAR(place.z, stepped[size_t(i)].z, 1e-5f);
        }
    }
    EXPECT_TRUE(glide.AtRest());
}

// The covers within reach of the middle follow from the current cover and
// the way still to go, without looking at the others.
TEST(FlyingCowScene, TheCoversInReachFollowFromTheCurrentOne)
{
    TCoverGlide glide;
    glide.SetCurrent(500000);
    glide.Settle();
    EXPECT_EQ(glide.IndicesWithin(9.0f, 1000000), std::pair(499996, 500004));
    EXPECT_EQ(glide.IndicesWithin(9.0f, 500002), std::pair(499996, 500001)) << "the last cover";
    glide.SetCurrent(500010);
    EXPECT_EQ(glide.IndicesWithin(9.0f, 1000000), std::pair(499996, 500004)) << "before the glide, where they stood";
    glide.Step(100000);
    EXPECT_EQ(glide.IndicesWithin(9.0f, 1000000), std::pair(500006, 500014));
    EXPECT_EQ(glide.IndicesWithin(9.0f, 3), std::pair(0, -1)) << "none in reach";
    glide.SetCurrent(0);
    glide.Settle();
    EXPECT_EQ(glide.IndicesWithin(9.0f, 1000000), std::pair(0, 4));
}

TEST(FlyingCowScene, TheSceneTrailsTheClockByAtMostNineMilliseconds)
{
    struct Case {
        qint64 Timer, Now;
        int Steps;
        qint64 TimerAfter;
    };
    for (const Case &c : {Case{0, 5, 0, 0}, Case{0, 9, 0, 0}, Case{0, 10, 1, 1}, Case{100, 1100, 991, 1091}}) {
        qint64 timer = c.Timer;
        EXPECT_EQ(ClockSteps(timer, c.Now), c.Steps) << c.Timer << " at " << c.Now;
        EXPECT_EQ(timer, c.TimerAfter) << c.Timer << " at " << c.Now;
    }
}

TEST(FlyingCowScene, CoverSizeFollowsTheReferenceSize)
{
    struct Case {
        int Width, Height;
        double W, H;
    };
    for (const Case &c : {Case{100, 50, 2.0, 1.0}, Case{64, 32, 0.64, 0.32}, Case{50, 100, 0.5, 1.0},
                          Case{99, 99, 0.99, 0.99}}) {
        const QSizeF half = CoverHalfSize(c.Width, c.Height, 100);
        EXPECT_DOUBLE_EQ(half.width(), c.W) << c.Width << "x" << c.Height;
        EXPECT_DOUBLE_EQ(half.height(), c.H) << c.Width << "x" << c.Height;
    }
}

// The picture sits in the last rows and first columns of a power-of-two
// texture, the coordinates half a texel inside its edges.
// In a scene of the height given, the current cover of a picture of the
// reference size is drawn that many pixels tall, its top inside the scene.
TEST(FlyingCowScene, TheSceneHeightFitsAWholeCoverOfTheSizeAsked)
{
    for (const int size : {48, 100, 256}) {
        SCOPED_TRACE(size);
        const int height = SceneHeightForCover(size);
        TCoverRecord cover;
        cover.w = cover.h = 1.0f;
        const TCoverDrawing drawing =
            DrawCover(TSceneProjection(QSize(4 * height, height)), TargetPlace(1, 1), cover, 1);
        const double top = drawing.FaceOnScreen[0].y(), bottom = drawing.FaceOnScreen[3].y();
        EXPECT_NEAR(bottom - top, size, 1.0);
        EXPECT_GE(top, 0.0);
        EXPECT_LE(bottom, height);
    }
}

// A dimmed picture keeps its alpha: its transparent parts stay as
// transparent, whatever the level; a level below nothing is black.
TEST(FlyingCowScene, DarkeningScalesTheColoursAndKeepsTheAlpha)
{
    struct Case {
        QColor Picture;
        QImage::Format Format;
        float Level;
        QColor Expected;
    };
    for (const Case &c : {Case{QColor(200, 100, 50), QImage::Format_RGB32, 1.0f, QColor(200, 100, 50)},
                          Case{QColor(200, 100, 50), QImage::Format_RGB32, 0.5f, QColor(100, 50, 25)},
                          Case{QColor(200, 100, 50), QImage::Format_RGB32, -0.2f, QColor(0, 0, 0)},
                          Case{QColor(200, 0, 0, 128), QImage::Format_ARGB32_Premultiplied, 0.5f, QColor(100, 0, 0, 128)},
                          Case{QColor(0, 0, 0, 0), QImage::Format_ARGB32_Premultiplied, 0.25f, QColor(0, 0, 0, 0)}}) {
        QImage picture(4, 4, c.Format);
        picture.fill(c.Picture);
        const QColor dark = Darkened(picture, c.Level).pixelColor(2, 2);
        const std::string what = c.Picture.name(QColor::HexArgb).toStdString() + " at " + std::to_string(c.Level);
        EXPECT_NEAR(dark.red(), c.Expected.red(), 2) << what;
        EXPECT_NEAR(dark.green(), c.Expected.green(), 2) << what;
        EXPECT_NEAR(dark.blue(), c.Expected.blue(), 2) << what;
        EXPECT_EQ(dark.alpha(), c.Expected.alpha()) << what;
    }
}

TEST(FlyingCowScene, TheCurrentCoverIsDrawnLast)
{
    EXPECT_EQ(DrawOrder(0, 4, 2), QList<int>({0, 1, 4, 3, 2}));
    EXPECT_EQ(DrawOrder(0, 0, 0), QList<int>({0}));
    EXPECT_EQ(DrawOrder(0, 3, 0), QList<int>({3, 2, 1, 0}));
    EXPECT_EQ(DrawOrder(0, 3, 3), QList<int>({0, 1, 2, 3}));
    EXPECT_EQ(DrawOrder(2, 5, 0), QList<int>({5, 4, 3, 2})) << "the current cover out of reach";
    EXPECT_TRUE(DrawOrder(0, -1, 0).isEmpty());
}

TEST(FlyingCowScene, CoversHalfAViewportBeyondAnEdgeAreNotDrawn)
{
    for (const auto &[x, visible] : {std::pair{-50.0, true}, std::pair{-50.5, false}, std::pair{149.9, true},
                                     std::pair{150.0, false}, std::pair{50.0, true}})
        EXPECT_EQ(InVisibleRange(x, 100), visible) << x;
    EXPECT_FALSE(InVisibleRange(-51, 101)) << "integer halves";
    EXPECT_TRUE(InVisibleRange(150, 101));
    EXPECT_FALSE(InVisibleRange(151, 101));
}

TEST(FlyingCowScene, TheLeastRecentlyDrawnPictureGoesFirst)
{
    std::vector<TCoverRecord> scene(5);
    const QImage picture = Filled(4, 4, Qt::red);
    std::set<int> textured;
    for (const auto &[index, drawn] : {std::pair{0, 47}, std::pair{1, 43}, std::pair{3, 43}, std::pair{4, 49}}) {
        scene[size_t(index)].texture = picture;
        scene[size_t(index)].drawn = drawn;
        textured.insert(index);
    }
    scene[2].drawn = 0;
    EXPECT_EQ(TextureToEvict(scene, textured, 4), -1) << "within the budget";
    EXPECT_EQ(TextureToEvict(scene, textured, 3), 1) << "the first of the oldest; a cover without picture never counts";
}

// A known cover, read back from a frame: its picture fills the middle, its
// mirror image lies dimmed below it, and the hit test finds it there.
TEST_F(FlyingCowTest, TheCurrentCoverFacesTheViewerInTheMiddle)
{
    Fill(3, 1);
    Cow.SetPreview(1, Filled(100, 100, QColor(200, 0, 0)));
    Cow.SetPreview(0, Filled(100, 100, QColor(0, 0, 200)));
    const QImage frame = DrawnFrame();
    const QPoint middle(200, 100);
    const TSceneProjection projection(Cow.size());
    const QPointF mirror = projection.Project(0.0f, -0.9f, 0.0f);
    EXPECT_EQ(frame.pixelColor(middle), QColor(200, 0, 0));
    const QColor dimmed = frame.pixelColor(mirror.toPoint());
    EXPECT_NEAR(dimmed.red(), 100, 3);
    EXPECT_EQ(dimmed.green(), 0);
    const QColor left = frame.pixelColor(projection.Project(-2.0f, 0.0f, -2.0f).toPoint());
    EXPECT_EQ(left.red(), 0);
    EXPECT_GT(left.blue(), 100) << "the left cover, turned and dimmed";
    EXPECT_LT(left.blue(), 200);
    EXPECT_EQ(frame.pixelColor(5, 5), Cow.BackColor()) << "the stage around the covers";

    EXPECT_EQ(Cow.ItemAt(middle), 1);
    EXPECT_EQ(Cow.ItemAt(mirror), 1) << "the mirror image belongs to its cover";
    EXPECT_EQ(Cow.ItemAt(projection.Project(-2.0f, 0.0f, -2.0f)), 0);
    EXPECT_EQ(Cow.ItemAt(QPointF(5, 5)), -1);
    EXPECT_EQ(Cow.ItemAt(projection.Project(2.0f, 0.0f, -2.0f)), -1) << "a cover without picture is not drawn";
    Cow.SetMousePos(middle);
    EXPECT_EQ(Cow.ItemUnderMouse(), 1);
}

// A picture with transparent parts: the stage shows through them on the
// cover and on its mirror image, the opaque parts are drawn and dimmed
// below, not mixed with the stage.
TEST_F(FlyingCowTest, TheStageShowsThroughTransparentParts)
{
    Fill(3, 1);
    QImage picture(100, 100, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y)
        for (int x = 50; x < 100; ++x)
            picture.setPixelColor(x, y, QColor(200, 0, 0));
    Cow.Item(1).Kind = QStringLiteral("2");
    Cow.SetPreview(1, picture);
    const QImage frame = DrawnFrame();
    const TSceneProjection projection(Cow.size());
    EXPECT_EQ(frame.pixelColor(projection.Project(-0.5f, 0.25f, 0.0f).toPoint()), Cow.BackColor());
    EXPECT_EQ(frame.pixelColor(projection.Project(0.5f, 0.25f, 0.0f).toPoint()), QColor(200, 0, 0));
    EXPECT_EQ(frame.pixelColor(projection.Project(-0.5f, -0.95f, 0.0f).toPoint()), Cow.BackColor());
    const QColor dimmed = frame.pixelColor(projection.Project(0.5f, -0.95f, 0.0f).toPoint());
    EXPECT_NEAR(dimmed.red(), 100, 3);
    EXPECT_EQ(dimmed.green(), 0);
    EXPECT_EQ(dimmed.blue(), 0);
}

// Missing pictures are asked for nearest the middle first, one at a time
// (the covers within two units of the middle count as in it, the first
// drawn first); an unanswered request is repeated at the next frame.
TEST_F(FlyingCowTest, MissingPicturesAreRequestedFromTheMiddleOutwards)
{
    Fill(5, 2);
    QSignalSpy requests(&Cow, &TFlyingCow::PictureRequested);
    QList<int> order;
    for (int i = 0; i < 5; ++i) {
        Frame();
        Frame();
        DeliverQueuedCalls();
        ASSERT_EQ(requests.size(), 1) << "one request outstanding at most";
        const int index = requests.takeFirst().at(0).toInt();
        order << index;
        Cow.SetPreview(index, Filled(80, 60, Qt::green));
    }
    EXPECT_EQ(order, QList<int>({1, 3, 2, 0, 4}));
    Frame();
    DeliverQueuedCalls();
    EXPECT_TRUE(requests.isEmpty()) << "every cover has its picture";

    Cow.Add({QStringLiteral("late"), QStringLiteral("0"), QString()});
    Frame();
    DeliverQueuedCalls();
    Frame();
    DeliverQueuedCalls();
    EXPECT_EQ(requests.size(), 2) << "asked again while unanswered";
    EXPECT_EQ(requests.at(1).at(0).toInt(), 5);
}

// A picture that never comes does not hold up the others: covers asked
// for less often go first, and the unanswered one comes round again.
TEST_F(FlyingCowTest, AnUnansweredRequestDoesNotStarveTheOtherCovers)
{
    Fill(5, 2);
    QSignalSpy requests(&Cow, &TFlyingCow::PictureRequested);
    QList<int> order;
    for (int i = 0; i < 6; ++i) {
        Frame();
        DeliverQueuedCalls();
        ASSERT_EQ(requests.size(), 1);
        const int index = requests.takeFirst().at(0).toInt();
        order << index;
        if (index != 1)
            Cow.SetPreview(index, Filled(80, 60, Qt::green));
    }
    EXPECT_EQ(order, QList<int>({1, 3, 2, 0, 4, 1}));
}

// Changing the current cover by ten glides it to the middle; it is
// reported once when it is there.
TEST_F(FlyingCowTest, TheNewCurrentCoverIsReportedOnceWhenItSettles)
{
    Fill(11, 0);
    DeliverQueuedCalls();
    QSignalSpy settled(&Cow, &TFlyingCow::ItemSettled);
    Cow.SetCurrentItem(10);
    EXPECT_FLOAT_EQ(Cow.Place(10).x, 20.0f);
    int steps = 0;
    while (settled.isEmpty() && steps < 5000) {
        Cow.Animate(1);
        DeliverQueuedCalls();
        ++steps;
    }
    EXPECT_EQ(steps, 1058);
    Cow.Animate(3000);
    DeliverQueuedCalls();
    EXPECT_EQ(settled.size(), 1);
    EXPECT_EQ(settled.at(0).at(0).toInt(), 10);
    EXPECT_TRUE(Cow.AtRest());
    EXPECT_FLOAT_EQ(Cow.Place(0).x, -20.0f);
    EXPECT_FLOAT_EQ(Cow.Place(0).r, -SideCoverTurn);
}

// With more pictures than the budget the ones out of view go, one per
// frame, until 250 are left; the covers in view keep theirs.
TEST_F(FlyingCowTest, PicturesBeyondTheBudgetAreDroppedOutOfViewFirst)
{
    Fill(300, 0);
    for (int i = 0; i < 300; ++i)
        Cow.SetPreview(i, Filled(10, 10, Qt::yellow));
    EXPECT_EQ(Cow.TextureCount(), 300);
    for (int frame = 0; frame < 49; ++frame)
        Frame();
    EXPECT_EQ(Cow.TextureCount(), 251) << "one per frame";
    Frame();
    Frame();
    EXPECT_EQ(Cow.TextureCount(), FlyingCowTextureBudget);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(Cow.Cover(i).texture.isNull()) << "cover " << i << " is in view";
    EXPECT_FALSE(Cow.Cover(299).texture.isNull());

    Cow.Clear();
    EXPECT_EQ(Cow.Count(), 0);
    EXPECT_EQ(Cow.TextureCount(), 0);
    Frame();
    EXPECT_EQ(Cow.ItemAt(QPointF(200, 100)), -1);
}

TEST_F(FlyingCowTest, EmptyPicturesAndUnknownCoversAreIgnored)
{
    Fill(2, 0);
    Cow.SetPreview(0, QImage());
    Cow.SetPreview(2, Filled(10, 10, Qt::red));
    Cow.SetPreview(-1, Filled(10, 10, Qt::red));
    EXPECT_EQ(Cow.TextureCount(), 0);
}

} // namespace
