#pragma once

#include "foundation/uColors.h"
#include "tools/DiffTypes.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QStyledItemDelegate>
#include <QWidget>

class QFontMetrics;
class QTableView;

namespace tools {

class TFrameDiffTxt;

// A run of marked characters inside a text cell, in pixels from the cell's
// left edge.
struct TLeftRightRec {
    qint32 Left = 0;
    qint32 Right = 0;
    friend bool operator==(const TLeftRightRec &, const TLeftRightRec &) = default;
};
using TLeftRightRecArray = QList<TLeftRightRec>;

// Pixels between a text cell's left edge and the first character.
constexpr int VTTextMargin = 4;
constexpr int VTTextIndent = VTTextMargin + 3;

// A line as the text views draw and measure it: a tab shows as four blanks.
QString DisplayLineText(const QString &Line);

// The ranges one side of a character comparison marks: a run starts where a
// change follows unchanged characters and ends where unchanged characters
// follow a change; Side 1 reads the first string's characters, Side 2 the
// second's. XStart is where the side's first character is drawn. Computed
// from the steps themselves, so any character of the line (a NUL too) is
// measured like every other.
TLeftRightRecArray MarkupRanges(const QList<TCompareRec> &Steps, int Side, const QFontMetrics &Metrics, int XStart);

// White on a dark background (red, green and blue adding up to 384 at most),
// black otherwise.
foundation::TColor ContrastColor(foundation::TColor Background);

// Colours of the overview strip's image.
struct TDiffSummaryColors {
    foundation::TColor Background = foundation::clWindow;
    foundation::TColor Added = 0;
    foundation::TColor Deleted = 0;
    foundation::TColor Modified = 0;
    friend bool operator==(const TDiffSummaryColors &, const TDiffSummaryColors &) = default;
};

// The size and colours an image of the strip is made with.
struct TDiffSummaryLayout {
    int Width = 1;
    int Height = 1;
    TDiffSummaryColors Colors;
    friend bool operator==(const TDiffSummaryLayout &, const TDiffSummaryLayout &) = default;
};

// The strip's image: Height rows high, one horizontal line per changed step
// at y = ceil(Height / steps * i), as thick as one step's share of the
// height and at least 2 pixels. Lines in the background colour are left out.
QImage DiffSummaryImage(const QList<TCompareRec> &Steps, int Width, int Height, const TDiffSummaryColors &Colors);
// The thickness of those lines.
int DiffSummaryPenWidth(int StepCount, int Height);

// Paints the rows of the four views of the comparison frame.
class TDiffTxtDelegate : public QStyledItemDelegate {
public:
    TDiffTxtDelegate(TFrameDiffTxt *frame, QTableView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TFrameDiffTxt *FFrame;
    QTableView *FView;
};

// The overview strip beside the right view: the image stretched over the
// strip, an outline over its bounds and the marker of the rows in view.
// A press jumps to the row under it; dragging keeps jumping while the marker
// would stay inside the strip.
class TDiffSummaryBox : public QWidget {
    Q_OBJECT
public:
    explicit TDiffSummaryBox(QWidget *parent = nullptr);

    const QImage &Image() const { return FImage; }
    void SetImage(const QImage &image);
    void SetOutlineColor(const QColor &color);
    // The marker's pen away from the strip.
    void SetHotColor(const QColor &color);

    QRect MarkerRect() const { return FMarker; }
    bool MarkerVisible() const { return FMarkerVisible; }
    void SetMarker(const QRect &rect);
    void HideMarker();
    int MarkerPenWidth() const { return FMarkerPenWidth; }
    QColor MarkerPenColor() const { return FMarkerPenColor; }

Q_SIGNALS:
    // A press or drag at height y of the strip.
    void JumpWanted(int y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void UpdateCursor(const QPoint &pos);
    void SetMarkerPen(const QColor &color, int width);

    QImage FImage;
    QColor FOutlineColor;
    QColor FHotColor;
    QRect FMarker;
    bool FMarkerVisible = false;
    QColor FMarkerPenColor;
    int FMarkerPenWidth = 2;
    int FpbDiffLastYHit = 0; // screen y of the last press or drag step
    bool FpbDiffPressed = false;
};

} // namespace tools
