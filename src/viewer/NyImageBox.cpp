/*
 * Shows a still picture or an animation in a scrollable viewport. Loading fills either FPicture or
 * FMovie, then UpdateInfo takes the size and LayoutImage computes the placement and sets the
 * scroll bars. Painting and hit tests read that placement through ImageRect. A change of scale,
 * fit or viewport size runs LayoutImage again, while keys, wheel and dragging mostly just move the
 * bars. FScale is the scale asked for, FPlacement.Scale the one shown.
 */
#include "viewer/NyImageBox.h"

#include "platform/RawFile.h"
#include "viewer/engine/NyxAssert.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace viewer {

namespace {

constexpr int ScrollStep = 50;
constexpr int MaxScale = 32766;

// Which fraction of the displayed size lies at the middle of the view.
double CentreFraction(const QScrollBar *ABar, int AClient, int ASize)
{
    // A bar at 100 in a 200 pixel view of an 800 pixel picture gives (100 + 100) / 800 = 0.25. An
    // empty picture counts as centred.
    return ASize > 0 ? (ABar->value() + AClient / 2.0) / ASize : 0.5;
}

} // namespace

// The scale need not be a step itself: from 110 the way up leads to 125 and the way down to 100. A
// scale that is a step is skipped in both directions, so 100 moves on to 125 or 90.
int NyNextZoomStep(int AScale, bool AIncrement)
{
    if (AIncrement) {
        const auto next = std::upper_bound(NyImageZoomSteps.begin(), NyImageZoomSteps.end(), AScale);
        return next == NyImageZoomSteps.end() ? AScale : *next;
    }
    const auto first = std::lower_bound(NyImageZoomSteps.begin(), NyImageZoomSteps.end(), AScale);
    return first == NyImageZoomSteps.begin() ? AScale : *(first - 1);
}

// Without FitToWindow the given scale sets the size. With it AScale has no effect, and the scale
// follows from the side that limits the picture.
TNyImagePlacement NyPlaceImage(QSize APicture, QSize AClient, const TNyImageFit &AFit, int AScale)
{
    TNyImagePlacement placement;
    placement.Scale = AScale;
    const int pw = APicture.width();
    const int ph = APicture.height();
    const int cw = AClient.width();
    const int ch = AClient.height();
    if (!AFit.FitToWindow) {
        placement.Display = QSize(qRound(pw * AScale / 100.0), qRound(ph * AScale / 100.0));
    } else {
        placement.Display = APicture;
        placement.Scale = 100;
        const bool fitsInClient = pw <= cw && ph <= ch;
        // With FitOnlyBig a picture that fits both ways keeps its own size. The checks against 0
        // keep the divisions below valid, so an empty picture or client stays at scale 100.
        if (!(AFit.FitOnlyBig && fitsInClient) && cw > 0 && ch > 0 && pw > 0 && ph > 0) {
            const double ratio = double(pw) / ph;
            // A client wider in proportion than the picture is limited by its height, unless one
            // side is forced. An 800x400 picture in a 400x400 client has ratio 2 against 1, so the
            // width rules: 400x200 at scale 50.
            if ((double(cw) / ch >= ratio && !AFit.FitWidth) || AFit.FitHeight) {
                // With a forced side the other one may still be too big. Under FitHeight and
                // FitOnlyBig a 1000x300 picture in a 500x400 client keeps its size, because its
                // height already fits.
                if (!(AFit.FitOnlyBig && ph <= ch)) {
                    placement.Display = QSize(int(ch * ratio), ch);
                    placement.Scale = ch * 100 / ph;
                }
            } else if (!(AFit.FitOnlyBig && pw <= cw)) {
                placement.Display = QSize(cw, int(cw / ratio));
                placement.Scale = cw * 100 / pw;
            }
        }
    }
    if (AFit.Center) {
        // A picture larger than the client gets offset 0 on that axis, where scrolling takes over.
        placement.Offset.setX(qMax(0, (cw - placement.Display.width()) / 2));
        placement.Offset.setY(qMax(0, (ch - placement.Display.height()) / 2));
    }
    return placement;
}

TNyImageBox::TNyImageBox(QWidget *AParent) : QAbstractScrollArea(AParent)
{
    setObjectName(QStringLiteral("VImageBox"));
    setFocusPolicy(Qt::StrongFocus);
    FAnimation = new QLabel(viewport());
    FAnimation->setAlignment(Qt::AlignCenter);
    FAnimation->hide();
    verticalScrollBar()->setSingleStep(ScrollStep);
    horizontalScrollBar()->setSingleStep(ScrollStep);
}

// The movie and the label belong to their Qt parents, so there is nothing to delete by hand.
TNyImageBox::~TNyImageBox() = default;

// The old content goes first, so a failure leaves the box empty. The suffix alone decides whether
// a file is played as an animation; other files are read as still pictures.
bool TNyImageBox::LoadFromFile(const QString &AFileName, QString *AError)
{
    Unload();
    QString reason;
    // Read through the name's own bytes: Qt would open another name when it
    // is not UTF-8.
    std::unique_ptr<QFile> file = platform::OpenFileForReading(AFileName);
    if (!file) {
        // Reads errno right after the failed open, before another call can overwrite it.
        reason = QString::fromLocal8Bit(std::strerror(errno));
    } else if (QFileInfo(AFileName).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0) {
        // The movie reads from the file while it plays, so the file must live as long. It becomes
        // the movie's child and is closed when the movie is deleted.
        auto *movie = new QMovie(file.get(), {}, this);
        file.release()->setParent(movie);
        // A valid header alone is no picture: the first frame must decode.
        if (movie->isValid() && movie->jumpToFrame(0) && !movie->currentImage().isNull()) {
            FMovie = movie;
            FAnimation->setMovie(FMovie);
            FMovie->start();
        } else {
            reason = QStringLiteral("Unknown image format");
            delete movie;
        }
    } else {
        QImageReader reader(file.get());
        // The content decides, not a name that may lie.
        reader.setDecideFormatFromContent(true);
        // Applies the orientation stored with the picture, so width and height are those of the
        // turned picture.
        reader.setAutoTransform(true);
        FPicture = reader.read();
        if (FPicture.isNull())
            reason = reader.error() == QImageReader::UnsupportedFormatError ? QStringLiteral("Unknown image format")
                                                                            : reader.errorString();
        else if (QFileInfo(AFileName).suffix().compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0)
            FPicture = CorrectImageToBitmap(FPicture, FBoxColor);
    }
    UpdateInfo();
    if (reason.isEmpty())
        return true;
    if (AError)
        *AError = QStringLiteral("Cannot show \"%1\": %2").arg(AFileName, reason);
    return false;
}

void TNyImageBox::LoadPicture(const QImage &APicture)
{
    // Ends a running animation too; with FMovie still set, paintEvent would not draw the new
    // picture.
    Unload();
    FPicture = APicture;
    UpdateInfo();
}

void TNyImageBox::Unload()
{
    // The label lets go of the movie before it is deleted.
    FAnimation->setMovie(nullptr);
    FAnimation->hide();
    delete FMovie;
    FMovie = nullptr;
    FPicture = QImage();
    UpdateInfo();
}

// Must follow each change of content. It sets FScale back to 100 and scrolls to the origin but
// leaves the fit options alone, so the scale shown may still differ from 100.
void TNyImageBox::UpdateInfo()
{
    FScale = 100;
    if (FMovie) {
        // LoadFromFile has already decoded the first frame, so the current image has a size here.
        FPictureSize = FMovie->currentImage().size();
        FBitsPerPixel = 0;
        FAnimation->setGeometry(viewport()->rect());
        FAnimation->show();
    } else {
        FPictureSize = FPicture.size();
        FBitsPerPixel = FPicture.isNull() ? 0 : FPicture.depth();
    }
    LayoutImage(true);
}

void TNyImageBox::SetImageScale(int AValue)
{
    NyAssert(AValue >= 0 && AValue <= MaxScale, "Invalid scale value");
    // Compares with the scale shown. While fitting is on even an equal value goes on, because the
    // call must still switch fitting off.
    if (AValue == FPlacement.Scale && !FFit.FitToWindow)
        return;
    FFit.FitToWindow = false;
    FScale = AValue;
    LayoutImage(false);
    // Raised after the layout, so a listener already reads the new scale.
    Q_EMIT OnOptionsChange();
}

void TNyImageBox::IncreaseImageScale(bool AIncrement)
{
    // Steps from the scale shown: a picture fitted at 37 goes to 40 or 30, and fitting ends.
    if (!IsGif())
        SetImageScale(NyNextZoomStep(FPlacement.Scale, AIncrement));
}

// Like the other fit setters, this scrolls back to the origin and does not raise OnOptionsChange.
void TNyImageBox::SetImageFitToWindow(bool AValue)
{
    FFit.FitToWindow = AValue;
    LayoutImage(true);
}

void TNyImageBox::SetImageFitOnlyBig(bool AValue)
{
    FFit.FitOnlyBig = AValue;
    LayoutImage(true);
}

void TNyImageBox::SetImageFitWidth(bool AValue)
{
    FFit.FitWidth = AValue;
    // Only switching one on clears the other. Both may be off, and then NyPlaceImage picks the
    // side by comparing proportions.
    if (AValue)
        FFit.FitHeight = false;
    LayoutImage(true);
}

void TNyImageBox::SetImageFitHeight(bool AValue)
{
    FFit.FitHeight = AValue;
    if (AValue)
        FFit.FitWidth = false;
    LayoutImage(true);
}

void TNyImageBox::SetImageCenter(bool AValue)
{
    FFit.Center = AValue;
    LayoutImage(true);
}

// Only repaints: a picture that was already converted with the former colour stays as it is.
void TNyImageBox::SetBoxColor(const QColor &AValue)
{
    FBoxColor = AValue;
    viewport()->update();
}

bool TNyImageBox::ImageEffect(TNyViewerImageEffect AEffect)
{
    if (IsGif() || FPicture.isNull())
        return false;
    // The result replaces the picture, so effects add up and CurrentPicture() returns the changed
    // one.
    FPicture = ApplyImageEffect(CorrectImageToBitmap(FPicture, FBoxColor), AEffect);
    UpdateInfo();
    return true;
}

QRect TNyImageBox::ImageRect() const
{
    // With offset 0 and the bars at 30 and 10 the picture starts at (-30, -10), outside the
    // viewport.
    return QRect(FPlacement.Offset - QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()),
                 FPlacement.Display);
}

// With AReset the view returns to the origin. Otherwise, if FKeepPosition is set, the point in the
// middle of the view stays there through a zoom or resize.
void TNyImageBox::LayoutImage(bool AReset)
{
    const QSize client = viewport()->size();
    const bool keep = FKeepPosition && !AReset;
    // The fractions describe the old layout, so they are taken before the placement is replaced
    // and setRange can clamp the bars.
    const double fractionX = CentreFraction(horizontalScrollBar(), client.width(), FPlacement.Display.width());
    const double fractionY = CentreFraction(verticalScrollBar(), client.height(), FPlacement.Display.height());
    const Qt::ScrollBarPolicy policy = FFit.FitToWindow ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);

    FPlacement = NyPlaceImage(FPictureSize, client, FFit, FScale);
    // Remembered so that switching fitting off leaves the picture at its fitted scale.
    if (FFit.FitToWindow)
        FScale = FPlacement.Scale;
    const QSize size = FPlacement.Display;
    // An 800 pixel picture in a 300 pixel view scrolls from 0 to 500; one that fits gets an empty
    // range.
    horizontalScrollBar()->setRange(0, qMax(0, size.width() - client.width()));
    verticalScrollBar()->setRange(0, qMax(0, size.height() - client.height()));
    horizontalScrollBar()->setPageStep(client.width());
    verticalScrollBar()->setPageStep(client.height());
    if (AReset) {
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
    } else if (keep) {
        // An axis with an offset has room to spare and nothing to scroll. Otherwise a fraction of
        // 0.25 in a picture now 1600 wide, seen through 200 pixels, gives 400 - 100 = 300.
        if (FPlacement.Offset.x() == 0)
            horizontalScrollBar()->setValue(int(size.width() * fractionX) - client.width() / 2);
        if (FPlacement.Offset.y() == 0)
            verticalScrollBar()->setValue(int(size.height() * fractionY) - client.height() / 2);
    }
    viewport()->update();
    // Raised for each layout, even when no bar moved, since the placement may have changed.
    Q_EMIT OnScroll();
}

void TNyImageBox::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), FBoxColor);
    // The label draws an animation itself, so only the background is filled here.
    if (FPicture.isNull() || FMovie)
        return;
    // At scale 100 the pixels map one to one and need no smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, FPlacement.Scale != 100);
    painter.drawImage(ImageRect(), FPicture);
}

void TNyImageBox::resizeEvent(QResizeEvent *AEvent)
{
    QAbstractScrollArea::resizeEvent(AEvent);
    FAnimation->setGeometry(viewport()->rect());
    // With fitting on, this also works out a new scale for the new viewport size.
    LayoutImage(false);
}

void TNyImageBox::ScrollBy(int ADx, int ADy)
{
    // The bars clamp to their ranges, so callers need not check the ends.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + ADx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + ADy);
}

// Leaves some of the former page in view: a client of 300 moves by 280, while one of 30 moves by
// 20, two thirds, instead of 10.
int TNyImageBox::PageStep(int AClient) const
{
    return qMax(AClient - 20, AClient / 3 * 2);
}

void TNyImageBox::wheelEvent(QWheelEvent *AEvent)
{
    const int delta = AEvent->angleDelta().y();
    if (delta == 0)
        return;
    // Only the sign of delta counts, so a large turn still makes one step. Ctrl or a held left
    // button zooms and wins over Shift, which scrolls sideways.
    if (AEvent->modifiers() & Qt::ControlModifier || AEvent->buttons() & Qt::LeftButton)
        IncreaseImageScale(delta > 0);
    else if (AEvent->modifiers() & Qt::ShiftModifier)
        ScrollBy(delta > 0 ? -ScrollStep : ScrollStep, 0);
    else
        ScrollBy(0, delta > 0 ? -ScrollStep : ScrollStep);
    AEvent->accept();
}

void TNyImageBox::keyPressEvent(QKeyEvent *AEvent)
{
    // The arrows of the numeric keypad carry this modifier and would fail the exact comparisons
    // below.
    const Qt::KeyboardModifiers modifiers = AEvent->modifiers() & ~Qt::KeypadModifier;
    const int key = AEvent->key();
    QScrollBar *horizontal = horizontalScrollBar();
    QScrollBar *vertical = verticalScrollBar();
    if (modifiers == Qt::AltModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        Q_EMIT OnScrollAlt(key == Qt::Key_Right);
    } else if (modifiers == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Left: horizontal->setValue(0); break;
        case Qt::Key_Right: horizontal->setValue(horizontal->maximum()); break;
        case Qt::Key_Up: vertical->setValue(0); break;
        case Qt::Key_Down: vertical->setValue(vertical->maximum()); break;
        // The base class decides about an unused key, so the accept() at the end must not be
        // reached.
        default: QAbstractScrollArea::keyPressEvent(AEvent); return;
        }
    } else if (modifiers == Qt::NoModifier) {
        const QSize client = viewport()->size();
        switch (key) {
        case Qt::Key_Left: ScrollBy(-ScrollStep, 0); break;
        case Qt::Key_Right: ScrollBy(ScrollStep, 0); break;
        case Qt::Key_Up: ScrollBy(0, -ScrollStep); break;
        case Qt::Key_Down: ScrollBy(0, ScrollStep); break;
        case Qt::Key_PageUp: ScrollBy(0, -PageStep(client.height())); break;
        case Qt::Key_PageDown: ScrollBy(0, PageStep(client.height())); break;
        case Qt::Key_Home: ScrollBy(-PageStep(client.width()), 0); break;
        case Qt::Key_End: ScrollBy(PageStep(client.width()), 0); break;
        default: QAbstractScrollArea::keyPressEvent(AEvent); return;
        }
    } else {
        QAbstractScrollArea::keyPressEvent(AEvent);
        return;
    }
    AEvent->accept();
}

void TNyImageBox::mousePressEvent(QMouseEvent *AEvent)
{
    // A press beside the picture starts neither a click nor a drag.
    if (AEvent->button() != Qt::LeftButton || !ImageRect().contains(AEvent->position().toPoint())) {
        QAbstractScrollArea::mousePressEvent(AEvent);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    FPressPoint = AEvent->position().toPoint();
    if (FDrag) {
        FDragging = true;
        // FDragStart moves along with the mouse, while FPressPoint stays put for the click test on
        // release.
        FDragStart = AEvent->position().toPoint();
        viewport()->setCursor(FDragCursor);
    }
}

void TNyImageBox::mouseMoveEvent(QMouseEvent *AEvent)
{
    if (!FDragging)
        return;
    const QPoint position = AEvent->position().toPoint();
    // The picture follows the hand: 10 pixels to the right scroll by -10. The start is then moved
    // up, or the next event would count the same way again.
    ScrollBy(FDragStart.x() - position.x(), FDragStart.y() - position.y());
    FDragStart = position;
}

void TNyImageBox::mouseReleaseEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() != Qt::LeftButton || !FPressPoint)
        return;
    if (FDragging) {
        FDragging = false;
        viewport()->unsetCursor();
    }
    // A press and release in one place is a click; a drag is none.
    const QPoint moved = AEvent->position().toPoint() - *std::exchange(FPressPoint, std::nullopt);
    // The distance is the sum of both axes: 3 across and 4 down count as 7.
    if (moved.manhattanLength() < QApplication::startDragDistance())
        Q_EMIT OnClick();
}

void TNyImageBox::contextMenuEvent(QContextMenuEvent *AEvent)
{
    AEvent->accept();
    Q_EMIT OnContextPopup();
}

// Runs whenever a bar's value changes, whatever moved it. ImageRect() reads the bars, so a repaint
// is enough to shift the picture.
void TNyImageBox::scrollContentsBy(int, int)
{
    viewport()->update();
    Q_EMIT OnScroll();
}

} // namespace viewer
