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
// Closer than this to its target a cover stops moving.
constexpr float RestDistance = 1e-3f;

} // namespace

void UpdateItem(TCoverRecord &Item, int Index, int Current)
{
    Item.nx = 2.0f * float(Index - Current);
    Item.nr = Index < Current ? -SideCoverTurn : Index > Current ? SideCoverTurn : 0.0f;
    Item.nz = Index == Current ? 1.0f : 0.0f;
}

void UpdateItems(std::vector<TCoverRecord> &Items, int Current)
{
    for (size_t i = 0; i < Items.size(); ++i)
        UpdateItem(Items[i], int(i), Current);
}

// Steps of x := 0.995 x + 0.005 nx taken at once: the distance to the
// target shrinks by 0.995 per step.
void StepItems(std::vector<TCoverRecord> &Items, int Steps)
{
    if (Steps <= 0)
        return;
    const float keep = float(std::pow(0.995, Steps));
    for (TCoverRecord &item : Items) {
        item.x = item.nx + (item.x - item.nx) * keep;
        item.r = item.nr + (item.r - item.nr) * keep;
        item.z = item.nz + (item.z - item.nz) * keep;
    }
}

int ClockSteps(qint64 &Timer, qint64 Now)
{
    const qint64 steps = Now - Timer - 9;
    if (steps <= 0)
        return 0;
    Timer += steps;
    return int(std::min<qint64>(steps, INT_MAX));
}

QSizeF CoverHalfSize(int Width, int Height, int ImageSizeRef)
{
    if (ImageSizeRef > Width && ImageSizeRef > Height)
        return QSizeF(qreal(Width) / ImageSizeRef, qreal(Height) / ImageSizeRef);
    return QSizeF(qreal(Width) / Height, 1.0);
}

QList<int> DrawOrder(int First, int Last, int Current)
{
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

int TextureToEvict(const std::vector<TCoverRecord> &Items, int Budget)
{
    int textured = 0;
    int oldest = -1;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (Items[i].texture.isNull())
            continue;
        ++textured;
        if (oldest < 0 || Items[i].age > Items[size_t(oldest)].age)
            oldest = int(i);
    }
    return textured > Budget ? oldest : -1;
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
    constexpr int Measured = 10000;
    std::vector<TCoverRecord> covers(1);
    covers[0].w = covers[0].h = 1.0f;
    UpdateItems(covers, 0);
    StepItems(covers, INT_MAX);
    const TCoverDrawing drawing = DrawCover(TSceneProjection(QSize(Measured, Measured)), covers[0], 0);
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
        PlaceNewCovers();
    SceneChanged();
}

void TFlyingCow::Clear()
{
    FItem.clear();
    FScene.clear();
    FPlaced = 0;
    FTextureCount = 0;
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
    if (FUpdateDepth == 0 || --FUpdateDepth > 0)
        return;
    PlaceNewCovers();
    SceneChanged();
}

void TFlyingCow::SetCurrentItem(int Value)
{
    FCurrentItem = Value;
    UpdateItems(FScene, Value);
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
    if (cover.texture.isNull())
        ++FTextureCount;
    const bool alpha = FItem[Index].Kind == QLatin1String("2");
    cover.texture = Picture.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    cover.age = 0;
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
    StepItems(FScene, Steps);
    if (AtRest())
        for (TCoverRecord &cover : FScene) {
            cover.x = cover.nx;
            cover.r = cover.nr;
            cover.z = cover.nz;
        }
    const int current = FCurrentItem;
    if (current != FSelectedItem && current >= 0 && current < Count() &&
        std::abs(FScene[size_t(current)].x) < 0.1f) {
        FSelectedItem = current;
        QMetaObject::invokeMethod(this, [this, current] { Q_EMIT ItemSettled(current); }, Qt::QueuedConnection);
    }
    Redraw();
}

bool TFlyingCow::AtRest() const
{
    return std::all_of(FScene.cbegin(), FScene.cend(), [](const TCoverRecord &Cover) {
        return std::abs(Cover.x - Cover.nx) < RestDistance && std::abs(Cover.r - Cover.nr) < RestDistance &&
               std::abs(Cover.z - Cover.nz) < RestDistance;
    });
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
    const int steps = ClockSteps(FTimer, FClock.elapsed());
    if (IsUpdating())
        return;
    Animate(steps);
    const bool settled = FSelectedItem == FCurrentItem || FCurrentItem < 0 || FCurrentItem >= Count();
    if (AtRest() && settled)
        FFrameTimer.stop();
}

void TFlyingCow::PlaceNewCovers()
{
    for (int i = FPlaced; i < Count(); ++i) {
        TCoverRecord &cover = FScene[size_t(i)];
        UpdateItem(cover, i, FCurrentItem);
        cover.x = cover.nx;
        cover.r = cover.nr;
        cover.z = cover.nz;
    }
    FPlaced = Count();
}

// The first and last cover near enough to the middle to be in view; the
// pictures of all the others age.
int TFlyingCow::VisibleRange(const TSceneProjection &Projection, int &Last)
{
    const float reach = Projection.ReachX();
    int first = Count();
    Last = -1;
    for (int i = 0; i < FPlaced; ++i) {
        TCoverRecord &cover = FScene[size_t(i)];
        if (std::abs(cover.x) <= reach) {
            first = std::min(first, i);
            Last = i;
        } else if (!cover.texture.isNull()) {
            ++cover.age;
        }
    }
    return first;
}

QList<TCoverDrawing> TFlyingCow::PrepareFrame()
{
    const TSceneProjection projection(size());
    FDrawn.clear();
    int last = -1;
    const int first = VisibleRange(projection, last);
    int candidate = -1;
    double candidateDistance = 0;
    for (const int i : DrawOrder(first, last, FCurrentItem)) {
        TCoverRecord &cover = FScene[size_t(i)];
        if (!InVisibleRange(projection.ProjectedX(cover.x, cover.r), width())) {
            if (!cover.texture.isNull())
                ++cover.age;
            continue;
        }
        if (cover.texture.isNull()) {
            ConsiderMissingPicture(projection, i, candidate, candidateDistance);
            continue;
        }
        cover.age = 0;
        FDrawn.append(DrawCover(projection, cover, i));
    }
    FItemUnderMouse = ItemAt(FMousePos);
    if (candidate >= 0)
        RequestPicture(candidate);
    EvictOneTexture();
    return FDrawn;
}

// The mirror image lies upside down below the cover: the picture's top at
// its far end. Both darken with the distance from the middle.
TCoverDrawing DrawCover(const TSceneProjection &Projection, const TCoverRecord &Cover, int Index)
{
    const float cosR = std::cos(Cover.r), sinR = std::sin(Cover.r);
    const float left = Cover.x - cosR * Cover.w, right = Cover.x + cosR * Cover.w;
    const float lift = std::abs(sinR * Cover.w) - Cover.w - 2.0f + 3.0f * Cover.z;
    const float leftDepth = -sinR * Cover.w + lift, rightDepth = sinR * Cover.w + lift;
    const float floor = -0.75f, top = floor + 2.0f * Cover.h, mirrorEnd = floor - 2.0f * Cover.h;
    const float distance = std::abs(Cover.x) / 7.0f;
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
    const TCoverRecord &cover = FScene[size_t(Index)];
    const double distance = std::abs(Projection.ProjectedX(cover.nx, cover.nr) - Projection.Width() / 2.0);
    const int candidateAsked = Candidate < 0 ? 0 : FScene[size_t(Candidate)].asked;
    if (Candidate < 0 || cover.asked < candidateAsked ||
        (cover.asked == candidateAsked && distance < CandidateDistance)) {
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
    const int oldest = TextureToEvict(FScene, FlyingCowTextureBudget);
    if (oldest < 0)
        return;
    FScene[size_t(oldest)].texture = QImage();
    --FTextureCount;
    Redraw();
}

} // namespace panels
