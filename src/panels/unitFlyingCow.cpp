/*
 * Turns a row of covers and a current index into frames. A change to the scene starts the frame
 * timer, whose ticks turn elapsed milliseconds into glide steps and schedule paints; a paint works
 * out the covers in view, projects them and keeps them for the hit test. The same pass asks for
 * one missing picture through a queued signal and drops one over the budget; SetPreview answers,
 * and its repaint asks for the next. Items and scene records share one index, so both must grow
 * and empty together.
 */
#include "panels/unitFlyingCow.h"

#include "panels/uFlyingCowRenderer.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>

namespace panels {

namespace {

// A frame every 16 ms while the covers move: about 60 frames a second.
constexpr int FrameInterval = 16;

} // namespace

int ClockSteps(qint64 &Timer, qint64 Now)
{
    // With Timer at 100 and Now at 125 this gives 16 steps and moves Timer to 116, 9 behind again;
    // up to Now 109 nothing is owed and Timer stays.
    const qint64 steps = Now - Timer - 9;
    if (steps <= 0)
        return 0;
    Timer += steps;
    return int(std::min<qint64>(steps, INT_MAX));
}

QSizeF CoverHalfSize(int Width, int Height, int ImageSizeRef)
{
    // Both sides must be smaller: at a reference of 100, 50 x 80 gives 0.5 by 0.8, while 300 x 200
    // gives 1.5 by 1. The second form divides by Height, which SetPreview keeps above 0 by
    // refusing null pictures.
    if (ImageSizeRef > Width && ImageSizeRef > Height)
        return QSizeF(qreal(Width) / ImageSizeRef, qreal(Height) / ImageSizeRef);
    return QSizeF(qreal(Width) / Height, 1.0);
}

QList<int> DrawOrder(int First, int Last, int Current)
{
    // First 0, Last 4 and Current 2 give 0, 1, 4, 3, 2. ItemAt relies on this order to find the
    // topmost cover. A Current outside the range is left out.
    QList<int> order;
    for (int i = First; i <= Last && i < Current; ++i)
        order.append(i);
    for (int i = Last; i >= First && i > Current; --i)
        order.append(i);
    if (Current >= First && Current <= Last)
        order.append(Current);
    return order;
}

bool InVisibleRange(double ProjectedX, int ViewportWidth)
{
    return ProjectedX >= -(ViewportWidth / 2) && ProjectedX < (3 * ViewportWidth) / 2;
}

int TextureToEvict(const std::vector<TCoverRecord> &Items, const std::set<int> &Textured, int Budget)
{
    if (qsizetype(Textured.size()) <= Budget)
        return -1;
    int oldest = -1;
    // The set runs in ascending order and the comparison is strict, so the lowest index wins a
    // tie.
    for (const int i : Textured)
        if (oldest < 0 || Items[size_t(i)].drawn < Items[size_t(oldest)].drawn)
            oldest = i;
    return oldest;
}

TSceneProjection::TSceneProjection(const QSize &Viewport)
    : FViewport(Viewport)
{
    QMatrix4x4 projection;
    projection.perspective(45.0f, float(Viewport.width()) / float(std::max(1, Viewport.height())), 0.1f, 100.0f);
    QMatrix4x4 modelView;
    modelView.translate(0.0f, -0.1f, -3.0f);
    FMatrix = projection * modelView;
}

QPointF TSceneProjection::Project(float X, float Y, float Z) const
{
    const QVector4D clip = FMatrix * QVector4D(X, Y, Z, 1.0f);
    const float w = clip.w() != 0.0f ? clip.w() : 1.0f;
    return QPointF((clip.x() / w + 1.0) / 2.0 * FViewport.width(), (1.0 - clip.y() / w) / 2.0 * FViewport.height());
}

double TSceneProjection::ProjectedX(float X, float R) const
{
    const float depth = -3.0f * std::abs(std::sin(R));
    if (X < -2.0f)
        return Project(X + std::cos(R), 0.0f, depth).x();
    if (X > 2.0f)
        return Project(X - std::cos(R), 0.0f, depth).x();
    // Covers within 2 units of the middle get a position that passes InVisibleRange at any width
    // above 0.
    return FViewport.width() / 2;
}

// A side cover's inner edge lies at most 6 units behind the eye's plane
// of 3; twice the half-width of the view there, plus a cover, bounds it.
float TSceneProjection::ReachX() const
{
    const float aspect = float(FViewport.width()) / float(std::max(1, FViewport.height()));
    return 12.0f * aspect * std::tan(qDegreesToRadians(22.5f)) + 2.0f;
}

// The projection scales with the viewport's height: the current cover's
// share of a tall viewport gives the height.
int SceneHeightForCover(int CoverHeight)
{
    // The cover is projected once in a square test viewport and the result scaled: if it took 5000
    // of the 10000 pixels, a CoverHeight of 300 would need 600. Rounding up keeps the cover from
    // coming out smaller than asked.
    constexpr int Measured = 10000;
    TCoverRecord cover;
    cover.w = cover.h = 1.0f;
    const TCoverDrawing drawing =
        DrawCover(TSceneProjection(QSize(Measured, Measured)), TargetPlace(0, 0), cover, 0);
    const double drawn = drawing.FaceOnScreen[3].y() - drawing.FaceOnScreen[0].y();
    return int(std::ceil(CoverHeight * Measured / drawn));
}

TFlyingCow::TFlyingCow(QWidget *Parent)
    : QWidget(Parent)
{
    setMouseTracking(true);
    // Every paint fills the whole stage.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FFrameTimer.setTimerType(Qt::PreciseTimer);
    FFrameTimer.setInterval(FrameInterval);
    connect(&FFrameTimer, &QTimer::timeout, this, &TFlyingCow::FrameTick);
    FClock.start();
}

void TFlyingCow::Add(const TFlyingCowItem &Item)
{
    FItem.append(Item);
    FScene.emplace_back();
    if (!IsUpdating())
        FPlaced = Count();
    SceneChanged();
}

void TFlyingCow::Reserve(qsizetype Count)
{
    FItem.reserve(Count);
    FScene.reserve(size_t(std::max<qsizetype>(0, Count)));
}

void TFlyingCow::Clear()
{
    FItem.clear();
    FScene.clear();
    // Frames index FScene up to FPlaced, so it falls at once even inside an update bracket. FDrawn
    // is emptied too, or ItemAt could return a removed cover before the next paint.
    FPlaced = 0;
    FTextured.clear();
    FSelectedItem = -1;
    FDrawn.clear();
    FItemUnderMouse = -1;
    SceneChanged();
}

void TFlyingCow::BeginUpdate()
{
    ++FUpdateDepth;
}

void TFlyingCow::EndUpdate()
{
    // A close without an open leaves the depth at 0; with nested brackets only the outermost close
    // places the covers.
    if (FUpdateDepth == 0 || --FUpdateDepth > 0)
        return;
    FPlaced = Count();
    SceneChanged();
}

void TFlyingCow::SetCurrentItem(int Value)
{
    FGlide.SetCurrent(Value);
    SceneChanged();
}

void TFlyingCow::SetPreview(int Index, const QImage &Picture)
{
    if (Index < 0 || Index >= Count() || Picture.isNull())
        return;
    TCoverRecord &cover = FScene[size_t(Index)];
    const QSizeF half = CoverHalfSize(Picture.width(), Picture.height(), FImageSizeRef);
    cover.w = float(half.width());
    cover.h = float(half.height());
    FTextured.insert(Index);
    const bool alpha = FItem[Index].Kind == QLatin1String("2");
    cover.texture = Picture.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // Counts as drawn now, or a new picture that is out of view could be the first to be evicted.
    cover.drawn = FFrame;
    cover.picture = ++FPictureSerial;
    cover.asked = 0;
    Redraw();
}

void TFlyingCow::SetMousePos(const QPoint &Value)
{
    FMousePos = Value;
    FItemUnderMouse = ItemAt(Value);
}

int TFlyingCow::ItemAt(const QPointF &Point) const
{
    // Backwards through the drawing order, so the cover painted on top wins where several overlap.
    for (auto drawn = FDrawn.crbegin(); drawn != FDrawn.crend(); ++drawn)
        if (drawn->FaceOnScreen.containsPoint(Point, Qt::OddEvenFill) ||
            drawn->MirrorOnScreen.containsPoint(Point, Qt::OddEvenFill))
            return drawn->Index;
    return -1;
}

void TFlyingCow::SetBackColor(const QColor &Value)
{
    FBackColor = Value;
    Redraw();
}

void TFlyingCow::Animate(int Steps)
{
    FGlide.Step(Steps);
    if (FGlide.AtRest())
        FGlide.Settle();
    const int current = CurrentItem();
    // FSelectedItem limits the signal to one per settled cover: going from 3 to 5 and back to 3
    // before 5 comes within 0.1 of the middle sends none.
    if (current != FSelectedItem && current >= 0 && current < Count() && std::abs(Place(current).x) < 0.1f) {
        FSelectedItem = current;
        // Queued, so receivers run after this tick and may change the scene; the call is dropped
        // if the widget is destroyed first.
        QMetaObject::invokeMethod(this, [this, current] { Q_EMIT ItemSettled(current); }, Qt::QueuedConnection);
    }
    Redraw();
}

// The clock restarts from now after a rest, so a pause causes no jump.
void TFlyingCow::SceneChanged()
{
    if (IsUpdating())
        return;
    if (!FFrameTimer.isActive()) {
        FTimer = FClock.elapsed();
        FFrameTimer.start();
    }
    Redraw();
}

void TFlyingCow::Redraw()
{
    update();
}

void TFlyingCow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), FBackColor);
    PaintCovers(painter, *this, PrepareFrame());
}

void TFlyingCow::FrameTick()
{
    // The clock is read even inside an update bracket: that time is used up, and the glide does
    // not jump when the bracket closes.
    const int steps = ClockSteps(FTimer, FClock.elapsed());
    if (IsUpdating())
        return;
    Animate(steps);
    const int current = CurrentItem();
    // An index out of range never settles in Animate, so it counts as settled here; otherwise the
    // timer would run on.
    const bool settled = FSelectedItem == current || current < 0 || current >= Count();
    if (AtRest() && settled)
        FFrameTimer.stop();
}

std::pair<int, int> TFlyingCow::VisibleRange(const TSceneProjection &Projection) const
{
    return FGlide.IndicesWithin(Projection.ReachX(), FPlaced);
}

// The pictures of covers not drawn age by the frames counted since theirs
// was.
QList<TCoverDrawing> TFlyingCow::PrepareFrame()
{
    const TSceneProjection projection(size());
    ++FFrame;
    FDrawn.clear();
    const auto [first, last] = VisibleRange(projection);
    int candidate = -1;
    double candidateDistance = 0;
    for (const int i : DrawOrder(first, last, CurrentItem())) {
        TCoverRecord &cover = FScene[size_t(i)];
        const TCoverPlace place = Place(i);
        if (!InVisibleRange(projection.ProjectedX(place.x, place.r), width()))
            continue;
        if (cover.texture.isNull()) {
            ConsiderMissingPicture(projection, i, candidate, candidateDistance);
            continue;
        }
        // Stamped before EvictOneTexture runs below, which therefore takes pictures not drawn in
        // this frame first.
        cover.drawn = FFrame;
        FDrawn.append(DrawCover(projection, place, cover, i));
    }
    FItemUnderMouse = ItemAt(FMousePos);
    if (candidate >= 0)
        RequestPicture(candidate);
    EvictOneTexture();
    return FDrawn;
}

// The mirror image lies upside down below the cover: the picture's top at
// its far end. Both darken with the distance from the middle.
TCoverDrawing DrawCover(const TSceneProjection &Projection, const TCoverPlace &Place, const TCoverRecord &Cover,
                        int Index)
{
    const float cosR = std::cos(Place.r), sinR = std::sin(Place.r);
    const float left = Place.x - cosR * Cover.w, right = Place.x + cosR * Cover.w;
    // Whatever the turn, the farther edge lies at 3z - w - 2. With w = 1 and z = 0, facing front
    // puts both edges at -3, and a quarter turn puts them at -3 and -1.
    const float lift = std::abs(sinR * Cover.w) - Cover.w - 2.0f + 3.0f * Place.z;
    const float leftDepth = -sinR * Cover.w + lift, rightDepth = sinR * Cover.w + lift;
    const float floor = -0.75f, top = floor + 2.0f * Cover.h, mirrorEnd = floor - 2.0f * Cover.h;
    // At x = 3.5 the distance is 0.5, which gives the face a level of 0.5 and the mirror 0.25; at
    // 7 both reach 0.
    const float distance = std::abs(Place.x) / 7.0f;
    TCoverDrawing drawing;
    drawing.Index = Index;
    drawing.Face = {QVector3D(left, top, leftDepth), QVector3D(right, top, rightDepth),
                    QVector3D(right, floor, rightDepth), QVector3D(left, floor, leftDepth)};
    drawing.Mirror = {QVector3D(left, mirrorEnd, leftDepth), QVector3D(right, mirrorEnd, rightDepth),
                      QVector3D(right, floor, rightDepth), QVector3D(left, floor, leftDepth)};
    drawing.FaceLevel = 1.0f - distance;
    drawing.MirrorLevel = 0.5f - 0.5f * distance;
    for (const QVector3D &corner : drawing.Face)
        drawing.FaceOnScreen << Projection.Project(corner.x(), corner.y(), corner.z());
    for (const QVector3D &corner : drawing.Mirror)
        drawing.MirrorOnScreen << Projection.Project(corner.x(), corner.y(), corner.z());
    return drawing;
}

// The missing picture asked for first is the one whose cover will stand
// nearest the middle, among those asked for least often: a cover whose
// picture never comes does not hold up the others.
void TFlyingCow::ConsiderMissingPicture(const TSceneProjection &Projection, int Index, int &Candidate,
                                        double &CandidateDistance) const
{
    const TCoverPlace target = TargetPlace(Index, CurrentItem());
    const double distance = std::abs(Projection.ProjectedX(target.nx, target.nr) - Projection.Width() / 2.0);
    const int asked = FScene[size_t(Index)].asked;
    const int candidateAsked = Candidate < 0 ? 0 : FScene[size_t(Candidate)].asked;
    // A cover asked for once loses to one not yet asked for, however near it stands; distance only
    // breaks ties.
    if (Candidate < 0 || asked < candidateAsked || (asked == candidateAsked && distance < CandidateDistance)) {
        Candidate = Index;
        CandidateDistance = distance;
    }
}

// The flag drops before the signal goes out: a receiver may free the scene.
void TFlyingCow::RequestPicture(int Index)
{
    if (FPendingPreview)
        return;
    FPendingPreview = true;
    ++FScene[size_t(Index)].asked;
    QMetaObject::invokeMethod(
        this,
        [this, Index] {
            FPendingPreview = false;
            Q_EMIT PictureRequested(Index);
        },
        Qt::QueuedConnection);
}

// One picture goes per frame; the next frame follows while more are over
// the budget.
void TFlyingCow::EvictOneTexture()
{
    const int oldest = TextureToEvict(FScene, FTextured, FlyingCowTextureBudget);
    if (oldest < 0)
        return;
    // FTextured must list exactly the covers that hold a picture, so both change together. With
    // 253 held, three paints in a row take one each.
    FScene[size_t(oldest)].texture = QImage();
    FTextured.erase(oldest);
    Redraw();
}

} // namespace panels
