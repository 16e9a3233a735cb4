#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMatrix4x4>
#include <QPolygonF>
#include <QTimer>
#include <QVector3D>
#include <QWidget>

#include "panels/uCoverGlide.h"

#include <array>
#include <set>
#include <vector>

class QPaintEvent;

// The cover-flow scene: a row of pictures on a stage, the current one facing
// the viewer in the middle, the others turned towards it on both sides, each
// with a dimmed mirror image below. Covers glide to their places when the
// current one changes. QPainter draws the scene in perspective on the GUI
// thread (uFlyingCowRenderer.h), which only draws: the pictures are made
// elsewhere and handed in with SetPreview once ready.
namespace panels {

// One cover's texts. Kind: "0" no picture yet, "1" an opaque picture, "2" a
// picture with alpha.
struct TFlyingCowItem {
    QString Name;
    QString Kind;
    QString Tag;
};

// One cover's picture; its place follows from its index (TCoverGlide).
struct TCoverRecord {
    // Null while the cover has no picture.
    QImage texture;
    // Half-width and half-height in scene units.
    float w = 0, h = 0;
    // The frame the cover was last drawn in, or got its picture.
    qint64 drawn = 0;
    // New with every picture, so that a copy made for drawing knows when it
    // is stale.
    quint64 picture = 0;
    // Requests for its picture since it last got one.
    int asked = 0;
};

// Covers that may keep a picture at once; the least recently drawn give
// theirs up first.
inline constexpr int FlyingCowTextureBudget = 250;

// The steps owed to the clock at Now (milliseconds): the scene trails real
// time by at most 9 ms. Timer advances by the steps returned.
int ClockSteps(qint64 &Timer, qint64 Now);
// Half-width and half-height of a Width x Height picture: in units of
// ImageSizeRef pixels when it is smaller than that, else one unit high.
QSizeF CoverHalfSize(int Width, int Height, int ImageSizeRef);
// The order covers First..Last are drawn in so that the current one comes
// last: the left ones from the outside in, then the right ones from the
// outside in, then the current one.
QList<int> DrawOrder(int First, int Last, int Current);
// A cover whose projected position is half a viewport beyond either edge is
// not drawn.
bool InVisibleRange(double ProjectedX, int ViewportWidth);
// The cover whose picture goes when more than Budget of the Textured ones
// hold one: the one drawn least recently, the first of them on ties; -1
// within the budget.
int TextureToEvict(const std::vector<TCoverRecord> &Items, const std::set<int> &Textured, int Budget);

// The camera: 45 degrees of vertical view, the stage 3 units in front and
// slightly below the eye.
class TSceneProjection {
public:
    explicit TSceneProjection(const QSize &Viewport);
    // The widget position of a scene point.
    QPointF Project(float X, float Y, float Z) const;
    // The horizontal widget position that decides whether a cover at x with
    // turn r is drawn: its inner edge, pushed back, for side covers; the
    // middle of the viewport near the centre.
    double ProjectedX(float X, float R) const;
    // No cover beyond this distance from the middle can be in view.
    float ReachX() const;
    int Width() const { return FViewport.width(); }

private:
    QSize FViewport;
    QMatrix4x4 FMatrix;
};

// The height of a scene that draws the current cover of a picture as large
// as the reference size (one unit high in half) that many pixels tall, and
// whole.
int SceneHeightForCover(int CoverHeight);

// A cover as the frame draws it: the corners of its face and of its mirror
// image (top left, top right, bottom right, bottom left of the picture) on
// the stage and in the widget, and how bright each is.
struct TCoverDrawing {
    int Index = -1;
    std::array<QVector3D, 4> Face;
    std::array<QVector3D, 4> Mirror;
    float FaceLevel = 1, MirrorLevel = 0.5f;
    QPolygonF FaceOnScreen;
    QPolygonF MirrorOnScreen;
};

// Where the cover at Index is drawn in its place.
TCoverDrawing DrawCover(const TSceneProjection &Projection, const TCoverPlace &Place, const TCoverRecord &Cover,
                        int Index);

class TFlyingCow : public QWidget {
    Q_OBJECT
public:
    explicit TFlyingCow(QWidget *Parent = nullptr);

    int Count() const { return int(FItem.size()); }
    // Appends a cover without picture, placed at once where it belongs.
    void Add(const TFlyingCowItem &Item);
    // Makes room for Count covers in all: a million covers grown one by one
    // would be copied over and over, the window waiting each time.
    void Reserve(qsizetype Count);
    // Removes every cover and its picture.
    void Clear();
    // Changes inside the bracket are placed and shown when it closes.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdateDepth > 0; }
    TFlyingCowItem &Item(int Index) { return FItem[Index]; }
    const TCoverRecord &Cover(int Index) const { return FScene[size_t(Index)]; }
    TCoverPlace Place(int Index) const { return FGlide.Place(Index); }

    int CurrentItem() const { return FGlide.Current(); }
    void SetCurrentItem(int Value);
    // The cover's picture, copied; a cover of Kind "2" keeps its
    // transparency. An empty picture or an index out of range is ignored.
    void SetPreview(int Index, const QImage &Picture);
    int TextureCount() const { return int(FTextured.size()); }

    void SetMousePos(const QPoint &Value);
    // The cover drawn under the mouse in the last frame, -1 none.
    int ItemUnderMouse() const { return FItemUnderMouse; }
    int ItemAt(const QPointF &Point) const;

    QColor BackColor() const { return FBackColor; }
    void SetBackColor(const QColor &Value);
    int ImageSizeRef() const { return FImageSizeRef; }
    void SetImageSizeRef(int Value) { FImageSizeRef = Value; }

    // Moves the scene by Steps milliseconds of gliding; the frame timer
    // calls it with the steps the clock owes.
    void Animate(int Steps);
    // Every cover has reached its target.
    bool AtRest() const { return FGlide.AtRest(); }
    // A frame's work short of drawing: which covers are drawn and where (in
    // drawing order), the hit test's shapes, the ages of the pictures, the
    // next picture request and one eviction over the budget. Each paint
    // calls it for the frame it draws.
    QList<TCoverDrawing> PrepareFrame();

Q_SIGNALS:
    // The cover nearest the middle that is in view without a picture; at
    // most one request is outstanding, and it arrives from the event loop.
    void PictureRequested(int Index);
    // The current cover has come to rest in the middle.
    void ItemSettled(int Index);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    void Redraw();
    void SceneChanged();
    void FrameTick();
    // The covers near enough to the middle to be in view, among those
    // placed; First > Last when none is.
    std::pair<int, int> VisibleRange(const TSceneProjection &Projection) const;
    void ConsiderMissingPicture(const TSceneProjection &Projection, int Index, int &Candidate,
                                double &CandidateDistance) const;
    void RequestPicture(int Index);
    void EvictOneTexture();

    QList<TFlyingCowItem> FItem;
    std::vector<TCoverRecord> FScene;
    TCoverGlide FGlide;
    // Covers added inside an update bracket stay out of the frames until
    // it closes.
    int FPlaced = 0;
    int FUpdateDepth = 0;
    int FSelectedItem = -1;
    // The covers holding a picture, so that a frame looks at these alone.
    std::set<int> FTextured;
    qint64 FFrame = 0;
    bool FPendingPreview = false;
    QPoint FMousePos{-1, -1};
    int FItemUnderMouse = -1;
    QList<TCoverDrawing> FDrawn;
    int FImageSizeRef = 100;
    QColor FBackColor = Qt::gray;
    QTimer FFrameTimer;
    QElapsedTimer FClock;
    qint64 FTimer = 0;
    quint64 FPictureSerial = 0;
};

} // namespace panels
