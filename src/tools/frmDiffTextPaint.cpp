/*
 * Draws the rows of a side-by-side text comparison and the strip that sums up its changes. The
 * delegate's paint asks the frame for a cell's background, change colour and text colour. The
 * first paint of a modified row compares its two lines character by character, and the ranges
 * found are kept per side and row for later paints. The strip shows an image with lines at the
 * changed steps and a marker for the rows in view. It signals presses and drags as heights, which
 * JumpFromSummary turns into rows by reversing the scale UpdateViewportMarker uses.
 */
#include "tools/frmDiffTextPaint.h"

#include "tools/frmDiffText.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTableView>

#include <cmath>

namespace tools {

using namespace foundation;

namespace {

constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clPureRed = 0x000000FF;

// A run of characters of one side that is, or is not, marked.
struct TMarkupRun {
    QString Text;
    bool Marked = false;
};

} // namespace

QString DisplayLineText(const QString &Line)
{
    // Most of the time the shared string goes back without a copy. A tab becomes four blanks
    // whatever its column, so "a\tb" is drawn as "a", four blanks and "b".
    if (!Line.contains(u'\t'))
        return Line;
    QString text = Line;
    return text.replace(u'\t', QStringLiteral("    "));
}

// Collects the side's characters into runs, then walks the runs adding up their widths. With "a"
// kept, "b" modified and "c" kept, each 6 pixels wide, and XStart 7, the one range is 13 to 19.
TLeftRightRecArray MarkupRanges(const QList<TCompareRec> &Steps, int Side, const QFontMetrics &Metrics, int XStart)
{
    // Starts with one empty unmarked run, so last() is valid from the first step. If the line
    // begins with a change, this run stays empty and adds no width.
    QList<TMarkupRun> runs(1);
    bool switched = false;
    TChangeKind previous = ckNone;
    for (const TCompareRec &step : Steps) {
        // An added step has no character in the first string and a deleted one has none in the
        // second, so such a step leaves that side's text alone.
        const bool contributes = Side == 1 ? step.Kind != ckAdd : step.Kind != ckDelete;
        if (contributes) {
            const bool change = step.Kind != ckNone;
            // A change after unchanged characters opens a run, unchanged
            // characters after a change close it.
            if (change != (previous != ckNone)) {
                runs.append({QString(), change});
                switched = true;
            }
            runs.last().Text += Side == 1 ? step.chr1 : step.chr2;
        }
        previous = step.Kind;
    }
    TLeftRightRecArray ranges;
    // Without a switch there is only the first, unmarked run, so nothing needs measuring.
    if (!switched)
        return ranges;
    int x = XStart;
    for (const TMarkupRun &run : std::as_const(runs)) {
        // Measured in the form it is drawn in, so a tab counts as its four blanks.
        const int width = Metrics.horizontalAdvance(DisplayLineText(run.Text));
        if (run.Marked && !run.Text.isEmpty())
            ranges.append({x, x + width});
        // Unmarked runs move x too, or the later ranges would sit too far left.
        x += width;
    }
    return ranges;
}

// Grey 128, 128, 128 adds up to 384 and still gets white; 129, 128, 128 gets black.
TColor ContrastColor(TColor Background)
{
    const QColor color = ColorToQColor(Background);
    return color.red() + color.green() + color.blue() <= 384 ? clWhite : clBlack;
}

int DiffSummaryPenWidth(int StepCount, int Height)
{
    // Keeps the division below from meeting a step count of zero.
    if (StepCount <= 0)
        return 2;
    // 100 pixels for 8 steps give 12.5, rounded up to 13 so neighbouring lines leave no gap. 1000
    // pixels for 5000 steps give 0.2, and the minimum of 2 applies.
    const float share = float(Height) / float(StepCount);
    return std::max(int(std::ceil(share)), 2);
}

QImage DiffSummaryImage(const QList<TCompareRec> &Steps, int Width, int Height, const TDiffSummaryColors &Colors)
{
    // A QImage with no width or height is null and can't be painted on, hence at least one pixel
    // each way.
    QImage image(std::max(Width, 1), std::max(Height, 1), QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(ColorToQColor(Colors.Background));
    if (Steps.isEmpty())
        return image;
    const float share = float(Height) / float(Steps.size());
    const int penWidth = DiffSummaryPenWidth(int(Steps.size()), Height);
    QPainter painter(&image);
    for (qsizetype i = 0; i < Steps.size(); ++i) {
        // Unchanged steps keep this value and are skipped by the comparison after the switch.
        TColor color = Colors.Background;
        switch (Steps[i].Kind) {
        case ckAdd:
            color = Colors.Added;
            break;
        case ckDelete:
            color = Colors.Deleted;
            break;
        case ckModify:
            color = Colors.Modified;
            break;
        case ckNone:
            break;
        }
        if (color == Colors.Background)
            continue;
        painter.setPen(QPen(ColorToQColor(color), penWidth, Qt::SolidLine, Qt::FlatCap));
        // With 100 pixels for 8 steps, step 1 lands at ceil(12.5) = 13 and step 2 at 25.
        const int y = int(std::ceil(share * float(i)));
        painter.drawLine(QPointF(0, y), QPointF(image.width(), y));
    }
    return image;
}

// The view becomes the parent and deletes the delegate with it. The view is also kept to tell
// which of the four is being painted; the frame is only referred to.
TDiffTxtDelegate::TDiffTxtDelegate(TFrameDiffTxt *frame, QTableView *view)
    : QStyledItemDelegate(view)
    , FFrame(frame)
    , FView(view)
{
}

// Layers the cell from back to front: base colour, change colour and marks, selection, text, focus
// frame. Another order would cover the text or the marks.
void TDiffTxtDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    const bool lineNumbers = FView == FFrame->VT1Index || FView == FFrame->VT2Index;
    // The painter is shared with the view, so font and pen must be put back before the next cell.
    painter->save();
    FFrame->VTBeforeItemErase(FView, painter, option.rect);
    FFrame->VTBeforeCellPaint(FView, painter, row, option.rect);
    if (option.state & QStyle::State_Selected) {
        QColor selected = ColorToQColor(FFrame->FClrThemeSelectedBackground);
        // Partly transparent, so the change colour below a selected row still shows.
        selected.setAlpha(90);
        painter->fillRect(option.rect, selected);
    }
    painter->setFont(FView->font());
    painter->setPen(ColorToQColor(FFrame->VTPaintText(FView, row)));
    const QString text = index.data().toString();
    // Line numbers end VTTextMargin before the right edge. Text starts at VTTextIndent, the same
    // offset MarkUpLine measures its ranges from; change both together or the marks slip off their
    // characters.
    if (lineNumbers)
        painter->drawText(option.rect.adjusted(0, 0, -VTTextMargin, 0),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    else
        painter->drawText(option.rect.adjusted(VTTextIndent, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, DisplayLineText(text));
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(ColorToQColor(FFrame->FClrThemeSelectedBackground), 1, Qt::DotLine));
        // A one pixel pen draws drawRect's right and bottom edges just outside the rectangle, so
        // it is made one pixel smaller.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

TDiffSummaryBox::TDiffSummaryBox(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is down and the cursor would not follow
    // the pixel below it.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void TDiffSummaryBox::SetImage(const QImage &image)
{
    FImage = image;
    update();
}

void TDiffSummaryBox::SetOutlineColor(const QColor &color)
{
    FOutlineColor = color;
    update();
}

void TDiffSummaryBox::SetHotColor(const QColor &color)
{
    FHotColor = color;
    // While the mouse is over the strip the red pen set by enterEvent stays; leaveEvent then
    // applies the new colour.
    if (!underMouse())
        SetMarkerPen(color, 2);
}

void TDiffSummaryBox::SetMarker(const QRect &rect)
{
    FMarker = rect;
    FMarkerVisible = true;
    update();
}

void TDiffSummaryBox::HideMarker()
{
    FMarkerVisible = false;
    update();
}

void TDiffSummaryBox::SetMarkerPen(const QColor &color, int width)
{
    FMarkerPenColor = color;
    FMarkerPenWidth = width;
    update();
}

// Stretches the image over the strip, so an image made at another height still fits. The marker
// comes last and lies above image and outline.
void TDiffSummaryBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!FImage.isNull())
        painter.drawImage(rect(), FImage);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(FOutlineColor, 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (FMarkerVisible) {
        // The pen stays inside the marker's bounds.
        const qreal half = FMarkerPenWidth / 2.0;
        painter.setPen(QPen(FMarkerPenColor, FMarkerPenWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // Qt centres a pen on the line it draws. A pen 3 wide therefore moves each edge in by 1.5.
        painter.drawRect(QRectF(FMarker).adjusted(half, half, -half, -half));
    }
}

void TDiffSummaryBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Kept in screen coordinates, as mouseMoveEvent compares it with the screen height of later
    // moves.
    FpbDiffLastYHit = int(event->globalPosition().y());
    FpbDiffPressed = true;
    Q_EMIT JumpWanted(int(event->position().y()));
}

void TDiffSummaryBox::mouseMoveEvent(QMouseEvent *event)
{
    UpdateCursor(event->position().toPoint());
    if (!FpbDiffPressed)
        return;
    // Measured from the last accepted position, which a refused move leaves alone. In a strip 500
    // high with the marker at 450 to 489, a delta of 10 passes and 11 is refused.
    const int delta = int(event->globalPosition().y()) - FpbDiffLastYHit;
    // Follows the drag only while the marker would stay inside the strip.
    if (FMarkerVisible && (FMarker.top() + delta < 0 || FMarker.bottom() + delta > height() - 1))
        return;
    FpbDiffLastYHit = int(event->globalPosition().y());
    Q_EMIT JumpWanted(int(event->position().y()));
}

void TDiffSummaryBox::mouseReleaseEvent(QMouseEvent *)
{
    FpbDiffPressed = false;
}

void TDiffSummaryBox::enterEvent(QEnterEvent *event)
{
    // The pen width also enters the marker height that UpdateViewportMarker works out next.
    SetMarkerPen(Qt::red, 3);
    UpdateCursor(event->position().toPoint());
}

void TDiffSummaryBox::leaveEvent(QEvent *)
{
    // Leaving ends a drag just as a release does.
    FpbDiffPressed = false;
    SetMarkerPen(FHotColor, 2);
}

void TDiffSummaryBox::UpdateCursor(const QPoint &pos)
{
    // No hand over the bare window colour: nothing to jump to there.
    bool bare = true;
    if (!FImage.isNull() && width() > 0 && height() > 0) {
        // Scales the position to the image: at y 250 of a strip 500 high, an image of 1000 rows is
        // read at row 500. The clamp is needed as a drag can report positions outside the strip.
        const int x = std::clamp(pos.x() * FImage.width() / width(), 0, FImage.width() - 1);
        const int y = std::clamp(pos.y() * FImage.height() / height(), 0, FImage.height() - 1);
        bare = FImage.pixelColor(x, y) == ColorToQColor(clWindow);
    }
    setCursor(bare ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void TFrameDiffTxt::VTBeforeItemErase(const QTableView *Tree, QPainter *Painter, const QRect &ItemRect) const
{
    const bool lineNumbers = Tree == VT1Index || Tree == VT2Index;
    Painter->fillRect(ItemRect, ColorToQColor(lineNumbers ? FClrThemeFocusedBackGround : FClrThemeBackGround));
}

// Fills the cell by its row's change kind; a side that lacks the line gets a hatch. For text cells
// it then makes sure the row's markup is worked out and paints the ranges over the fill.
void TFrameDiffTxt::VTBeforeCellPaint(const QTableView *Tree, QPainter *Painter, int Row, const QRect &CellRect)
{
    // The views can ask for rows when there is no result, or for rows past its end; these keep the
    // plain background.
    if (!FHasResults || Row >= Diff->Count())
        return;
    const bool left = Tree == VT1 || Tree == VT1Index;
    const bool lineNumbers = Tree == VT1Index || Tree == VT2Index;
    const TCompareRec rec = Diff->GetCompare(Row);
    QBrush brush;
    switch (rec.Kind) {
    case ckNone:
        brush = QBrush(ColorToQColor(lineNumbers ? FClrThemeFocusedBackGround : FClrThemeBackGround));
        break;
    case ckAdd:
        if (left)
            brush = QBrush(ColorToQColor(Tree == VT1 ? clGrayText : clBtnShadow), Qt::BDiagPattern);
        else
            brush = QBrush(ColorToQColor(FClrAdd));
        break;
    case ckDelete:
        if (left)
            brush = QBrush(ColorToQColor(FClrDel));
        else
            brush = QBrush(ColorToQColor(Tree == VT2 ? FClrThemeText : clPureRed), Qt::BDiagPattern);
        break;
    case ckModify:
        brush = QBrush(ColorToQColor(FClrModif));
        break;
    }
    Painter->fillRect(CellRect, brush);
    if (lineNumbers)
        return;
    // ResetMarkup sets this limit to 0, which turns character marks off until it is raised again.
    if (Row >= FSides[0].MarkupRows)
        return;
    // One pass of MarkUpLine fills both sides, so the left side's set answers for both and the
    // paired cell doesn't compare again.
    if (!FSides[0].TextMarkedUp.contains(Row)) {
        // Rows that aren't modified count as done without a comparison. If MarkUpLine fails, the
        // row isn't noted and its next paint tries again.
        const bool marked = rec.Kind != ckModify
            || MarkUpLine(Row, QFontMetrics(VT1->font()), source1.value(rec.oldIndex1), source2.value(rec.oldIndex2));
        if (marked) {
            FSides[0].TextMarkedUp.insert(Row);
            FSides[1].TextMarkedUp.insert(Row);
        }
    }
    const QColor markColor = ColorToQColor(FClrDel);
    // Ranges are relative to the cell, so its left edge is added.
    for (const TLeftRightRec &range : MarkUp(left ? 0 : 1, Row))
        Painter->fillRect(QRect(CellRect.left() + range.Left, CellRect.top(), range.Right - range.Left,
                                CellRect.height()),
                          markColor);
}

// Contrast matters only on a solid change colour. The hatched side of an added or deleted row, and
// unchanged rows, use the theme's text colour.
TColor TFrameDiffTxt::VTPaintText(const QTableView *Tree, int Row) const
{
    if (!FHasResults || Row >= Diff->Count())
        return FClrThemeText;
    const bool left = Tree == VT1 || Tree == VT1Index;
    switch (Diff->GetCompare(Row).Kind) {
    case ckAdd:
        return left ? FClrThemeText : ContrastColor(FClrAdd);
    case ckDelete:
        return left ? ContrastColor(FClrDel) : FClrThemeText;
    case ckModify:
        return ContrastColor(FClrModif);
    case ckNone:
        break;
    }
    return FClrThemeText;
}

// Compares the two lines by character and stores the ranges of both sides. False means nothing was
// stored and the row stays open for a later paint.
bool TFrameDiffTxt::MarkUpLine(int Row, const QFontMetrics &Metrics, const QString &LeftLine,
                               const QString &RightLine)
{
    QString left = LeftLine;
    QString right = RightLine;
    int lead1 = 0;
    int lead2 = 0;
    // Trimmed blanks take no part in the comparison but still take up room, so their width is
    // added to where the ranges start.
    if (FIgnoreWhiteSpace) {
        const auto leadWidth = [&Metrics](const QString &line) {
            qsizetype blanks = 0;
            while (blanks < line.size() && line[blanks].isSpace())
                ++blanks;
            return Metrics.horizontalAdvance(QString(blanks, u' '));
        };
        lead1 = leadWidth(left);
        lead2 = leadWidth(right);
        left = left.trimmed();
        right = right.trimmed();
    }
    if (FIgnoreCase) {
        left = left.toLower();
        right = right.toLower();
    }
    // A second markup asked for while this one pumps messages waits for a
    // later paint.
    if (!FMarkupDiff->Execute(left, right, algNP, false) || FMarkupDiff->Cancelled())
        return false;
    // Checked again because messages handled during Execute can have reset the markup; ranges of
    // an outdated row must not be stored.
    if (Row >= FSides[0].MarkupRows)
        return false;
    const QList<TCompareRec> &steps = FMarkupDiff->CompareList();
    FSides[0].MarkUp[Row] = MarkupRanges(steps, 1, Metrics, VTTextIndent + lead1);
    FSides[1].MarkUp[Row] = MarkupRanges(steps, 2, Metrics, VTTextIndent + lead2);
    return true;
}

// Returns a reference into the store, valid until the store changes. A row without ranges gets the
// shared empty list.
const TLeftRightRecArray &TFrameDiffTxt::MarkUp(int Side, int Row) const
{
    static const TLeftRightRecArray none;
    const TSide &s = FSides[Side];
    const auto found = s.MarkUp.constFind(Row);
    return found != s.MarkUp.cend() ? *found : none;
}

void TFrameDiffTxt::ResetMarkup1()
{
    ResetMarkup(0);
}

void TFrameDiffTxt::ResetMarkup2()
{
    ResetMarkup(1);
}

void TFrameDiffTxt::ResetMarkup(int side)
{
    // Dropping the limit also makes a MarkUpLine still running throw away its result.
    FSides[side].MarkupRows = 0;
    FSides[side].TextMarkedUp.clear();
    FSides[side].MarkUp.clear();
}

void TFrameDiffTxt::UpdateVTFont()
{
    const QFont font = VT1->font();
    for (QTableView *view : {VT1Index, VT2, VT2Index})
        view->setFont(font);
    // One height for the four views keeps numbers and texts of a row level with each other.
    const int rowHeight = QFontMetrics(font).height() + 4;
    for (QTableView *view : {VT1, VT1Index, VT2, VT2Index}) {
        view->verticalHeader()->setMinimumSectionSize(1);
        view->verticalHeader()->setDefaultSectionSize(rowHeight);
    }
}

void TFrameDiffTxt::SetFClrThemeHotColor(TColor Value)
{
    FFClrThemeHotColor = Value;
    pbDiffSummary->SetHotColor(ColorToQColor(Value));
}

TDiffSummaryLayout TFrameDiffTxt::SummaryLayout(int ScreenHeight) const
{
    TDiffSummaryLayout layout;
    layout.Width = pbDiffSummary->width();
    layout.Height = ScreenHeight;
    // With no height given, the image is made as high as the screen and paintEvent scales it down,
    // or as high as the strip if there is no screen.
    if (layout.Height <= 0)
        layout.Height = screen() ? screen()->geometry().height() : pbDiffSummary->height();
    layout.Colors.Background = FClrThemeBackGround;
    layout.Colors.Added = FClrAdd;
    layout.Colors.Deleted = FClrDel;
    layout.Colors.Modified = FClrModif;
    return layout;
}

void TFrameDiffTxt::BuildSummaryBitmap(int ScreenHeight)
{
    if (!FHasResults || Diff->Count() == 0)
        return;
    const TDiffSummaryLayout layout = SummaryLayout(ScreenHeight);
    ShowSummary(DiffSummaryImage(Diff->CompareList(), layout.Width, layout.Height, layout.Colors));
}

void TFrameDiffTxt::ShowSummary(const QImage &Image)
{
    pbDiffSummary->SetImage(Image);
    pbDiffSummary->SetOutlineColor(ColorToQColor(FClrThemeText));
}

// Converts the first and last visible row to strip pixels. With 1000 rows on 500 pixels, rows 100
// to 140 and a pen of 2, top is 50 and height is 70 + 2 - 2 - 50 = 20.
void TFrameDiffTxt::UpdateViewportMarker(bool fromRight)
{
    const int count = Diff->Count();
    if (!FHasResults || count == 0)
        return;
    const float share = float(pbDiffSummary->height()) / float(count);
    const int firstRow = VT1->rowAt(1);
    const int lastRow = VT1->rowAt(VT1->viewport()->height() - 5);
    // rowAt gives -1 where no row lies, as when few rows leave the viewport's bottom empty.
    if (firstRow < 0 || lastRow < 0) {
        pbDiffSummary->HideMarker();
        return;
    }
    // A scroll that started on the right truncates where the left rounds up.
    const auto round = [fromRight](float value) { return int(fromRight ? std::trunc(value) : std::ceil(value)); };
    const int top = round(float(firstRow) * share);
    const int height = round(share * float(lastRow) + float(std::max(int(std::floor(share)), 2))
                             - float(pbDiffSummary->MarkerPenWidth()))
        - top;
    pbDiffSummary->SetMarker(QRect(0, top, pbDiffSummary->width(), height));
}

void TFrameDiffTxt::JumpFromSummary(int y)
{
    const int count = Diff->Count();
    if (!FHasResults || count == 0 || pbDiffSummary->height() <= 0)
        return;
    // Reverses the marker's scale: y 50 on a strip of 500 pixels with 1000 rows gives row 100.
    const int row = int(std::ceil(float(y) * (float(count) / float(pbDiffSummary->height()))));
    // A drag can signal heights outside the strip; rows the model doesn't have are ignored.
    if (row < 0 || row >= VT1->model()->rowCount())
        return;
    VT1->scrollTo(VT1->model()->index(row, 0), QAbstractItemView::PositionAtCenter);
}

} // namespace tools
