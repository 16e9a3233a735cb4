#pragma once

#include "viewer/NyxImageProc.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>

#include <array>
#include <optional>

class QLabel;
class QMovie;

namespace viewer {

// The 33 zoom steps, in percent.
constexpr std::array<int, 33> NyImageZoomSteps = {1,   2,   4,   7,   10,  15,  20,  25,  30,  40,  50,
                                                  60,  70,  80,  90,  100, 125, 150, 175, 200, 250, 300,
                                                  350, 400, 450, 500, 600, 700, 800, 1000, 1200, 1400, 1600};

// The next zoom step above (AIncrement) or below the scale; the scale
// itself when there is none.
int NyNextZoomStep(int AScale, bool AIncrement);

struct TNyImageFit {
    bool FitToWindow = false;
    bool FitOnlyBig = true;
    bool FitWidth = false;
    bool FitHeight = false;
    bool Center = true;
};

struct TNyImagePlacement {
    QSize Display;
    QPoint Offset;
    int Scale = 100;
};

// Size, centring offset and scale of a picture in a client area.
TNyImagePlacement NyPlaceImage(QSize APicture, QSize AClient, const TNyImageFit &AFit, int AScale);

// A zoomable, scrollable picture with fit options, drag scrolling and
// effects; GIF files play as animations (and take no zoom or effect).
class TNyImageBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TNyImageBox(QWidget *AParent = nullptr);
    ~TNyImageBox() override;

    // False with the reason in AError (the box emptied) when the file is no
    // picture this system reads.
    bool LoadFromFile(const QString &AFileName, QString *AError = nullptr);
    void LoadPicture(const QImage &APicture);
    void Unload();
    QImage CurrentPicture() const { return FPicture; }
    bool IsGif() const { return FMovie != nullptr; }
    bool IsEmpty() const { return FPicture.isNull() && !FMovie; }

    int ImageWidth() const { return FPictureSize.width(); }
    int ImageHeight() const { return FPictureSize.height(); }
    int ImageBPP() const { return FBitsPerPixel; }

    int ImageScale() const { return FPlacement.Scale; }
    // Switches fitting off; fails the assertion "Invalid scale value" outside 0..32766.
    void SetImageScale(int AValue);
    void IncreaseImageScale(bool AIncrement);

    const TNyImageFit &Fit() const { return FFit; }
    void SetImageFitToWindow(bool AValue);
    void SetImageFitOnlyBig(bool AValue);
    // Width and height fitting exclude each other.
    void SetImageFitWidth(bool AValue);
    void SetImageFitHeight(bool AValue);
    void SetImageCenter(bool AValue);
    bool ImageKeepPosition() const { return FKeepPosition; }
    void SetImageKeepPosition(bool AValue) { FKeepPosition = AValue; }
    bool ImageDrag() const { return FDrag; }
    void SetImageDrag(bool AValue) { FDrag = AValue; }
    Qt::CursorShape ImageDragCursor() const { return FDragCursor; }
    void SetImageDragCursor(Qt::CursorShape AValue) { FDragCursor = AValue; }
    QColor BoxColor() const { return FBoxColor; }
    void SetBoxColor(const QColor &AValue);

    // False for GIF pictures and an empty box.
    bool ImageEffect(TNyViewerImageEffect AEffect);

    // Where the picture stands in the viewport, in viewport pixels.
    QRect ImageRect() const;

Q_SIGNALS:
    void OnScroll();
    void OnScrollAlt(bool AInc);
    void OnOptionsChange();
    // A left click on the picture, and the context-menu request.
    void OnClick();
    void OnContextPopup();

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void wheelEvent(QWheelEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void contextMenuEvent(QContextMenuEvent *AEvent) override;
    void scrollContentsBy(int ADx, int ADy) override;

private:
    void UpdateInfo();
    void LayoutImage(bool AReset);
    void ScrollBy(int ADx, int ADy);
    int PageStep(int AClient) const;

    QImage FPicture;
    QSize FPictureSize;
    int FBitsPerPixel = 0;
    QMovie *FMovie = nullptr;
    QLabel *FAnimation = nullptr;
    TNyImageFit FFit;
    TNyImagePlacement FPlacement;
    int FScale = 100;
    bool FKeepPosition = true;
    bool FDrag = true;
    Qt::CursorShape FDragCursor = Qt::SizeAllCursor;
    QColor FBoxColor = Qt::white;
    bool FDragging = false;
    QPoint FDragStart;
    // Where the left button went down on the picture, until it is released.
    std::optional<QPoint> FPressPoint;
};

} // namespace viewer
