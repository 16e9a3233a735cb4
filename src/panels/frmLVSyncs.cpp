/*
 * Draws the items of a list panel and puts its Qt views behind one row-based adapter interface.
 * Free functions turn an item's state into font, text colour and background. The delegates read
 * the finished look from model roles, recompute the colours of the current row, paint the cell,
 * and call the host for thumbnails, check boxes and a final hook. The adapters bind a view to a
 * TLVItemModel and translate between row numbers, rectangles and scroll offsets. ApplyViewMode
 * sets row heights or cell sizes for the modes an adapter handles and ignores the others, so it
 * has to run before painting and hit testing use that geometry.
 */
#include "panels/frmLVSyncs.h"

#include "foundation/uSettings.h"
#include "foundation/uSkinColors.h"
#include "panels/clsQMColumnHeader.h"
#include "panels/uLVItemModel.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionFocusRect>
#include <QTextLayout>

#include <stdexcept>

namespace panels {

using foundation::ColorToQColor;
using foundation::ScaledPixelTable;

namespace {

constexpr int TextMargin = 4;
constexpr int SmallImageSize = 16;
constexpr int LargeImageSize = 48;
constexpr int ListModeColumnWidth = 220;

int Scaled(int Pixels)
{
    // Pixels is itself the index, so it must lie inside the table. The largest value passed in
    // here is 300, from GetLabelRect.
    return ScaledPixelTable[Pixels];
}

// Cells are told apart by the Tag of their column, not by its position. Under a model of another
// class the position stands in for the tag.
int TagOfColumn(const QModelIndex &Index)
{
    const auto *model = qobject_cast<const TLVItemModel *>(Index.model());
    return model ? model->Columns().value(Index.column()).Tag : Index.column();
}

bool IsCurrent(const QStyleOptionViewItem &Option, const QModelIndex &Index)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(Option.widget);
    // Only rows are compared, so each cell of the current row counts as current, whichever column
    // holds the current index.
    return view && view->currentIndex().row() == Index.row();
}

bool ViewHasFocus(const QStyleOptionViewItem &Option)
{
    return Option.widget && Option.widget->hasFocus();
}

void DrawFocusFrame(QPainter &Painter, const QRect &Rect, const QWidget *Widget)
{
    QStyleOptionFocusRect frame;
    frame.rect = Rect;
    frame.state = QStyle::State_HasFocus;
    // Without a widget the application's style draws the frame, with the palette the option starts
    // with.
    const QStyle *style = Widget ? Widget->style() : QApplication::style();
    if (Widget)
        frame.palette = Widget->palette();
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &Painter, Widget);
}

// How a cell is painted: the model's look of its item, in the focus colours
// when it is the current item.
struct TCellLook {
    QFont Font;
    QColor Text;
    // An invalid colour means that FillBackground leaves the pixels as they are.
    QColor Background;
};

// Starts from the model's font and colours. For the current row it works out both colours again
// from a fresh state in which only Focused and Selected are set, so a custom text colour of the
// item gives way while it is current. The font stays the one from the model.
TCellLook CellLook(const QStyleOptionViewItem &Option, const QModelIndex &Index)
{
    const QVariant font = Index.data(Qt::FontRole);
    TCellLook look{font.isValid() ? font.value<QFont>() : Option.font, Index.data(Qt::ForegroundRole).value<QColor>(),
                   Index.data(Qt::BackgroundRole).value<QColor>()};
    const auto *model = qobject_cast<const TLVItemModel *>(Index.model());
    if (model && IsCurrent(Option, Index)) {
        TItemState state;
        state.Focused = true;
        state.Selected = Index.data(SelectedRole).toBool();
        look.Text = ColorToQColor(ItemTextColor(state, model->Colors()));
        look.Background = ColorToQColor(ItemBackground(state, model->Colors()));
    }
    return look;
}

void ApplyLook(QPainter &Painter, const TCellLook &Look)
{
    Painter.setFont(Look.Font);
    Painter.setPen(Look.Text);
}

void FillBackground(QPainter &Painter, const QRect &Rect, const TCellLook &Look)
{
    if (Look.Background.isValid())
        Painter.fillRect(Rect, Look.Background);
}

// The item's icon with its overlay at Size pixels, at TopLeft. False when
// it has none.
bool DrawItemIcon(QPainter &Painter, const QModelIndex &Index, const QPoint &TopLeft, int Size)
{
    const QVariant icon = Index.data(Qt::DecorationRole);
    if (!icon.isValid())
        return false;
    icon.value<QIcon>().paint(&Painter, QRect(TopLeft, QSize(Size, Size)));
    return true;
}

// Word-wrapped text whose last line that fits ends with an ellipsis when
// more text would follow. Line breaks in the text are kept.
void DrawWrappedText(QPainter &Painter, const QRect &Rect, QString Text, Qt::Alignment Alignment)
{
    // The pair goes first: if the single line feeds were replaced before it, a carriage return
    // would be left in the text. QTextLayout breaks a line at the line separator, not at a plain
    // line feed.
    Text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    Text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics metrics(Painter.font());
    QTextLayout layout(Text, Painter.font());
    QTextOption option(Alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int y = 0;
    // Lines are collected with their top offset and drawn after the layout is finished, because
    // the last one can still change when its successor turns out not to fit.
    QList<std::pair<QString, int>> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(Rect.width());
        const int height = metrics.lineSpacing();
        // The first line is kept even when the rectangle is too low for it. With a line spacing of
        // 15 and a height of 40, lines start at 0 and 15; a third would end at 45, so the second
        // gets the ellipsis and the loop stops.
        if (y + height > Rect.height() && !lines.isEmpty()) {
            // The ellipsis is added before eliding, so it shows even if the line itself would have
            // fitted; eliding then trims the result to the width.
            lines.last().first = metrics.elidedText(lines.last().first + QChar(0x2026), Qt::ElideRight, Rect.width());
            break;
        }
        QString text = Text.mid(line.textStart(), line.textLength());
        text.remove(QChar::LineSeparator);
        lines.append({text, y});
        y += height;
    }
    layout.endLayout();
    for (const auto &[text, top] : lines) {
        const QRect lineRect(Rect.left(), Rect.top() + top, Rect.width(), metrics.lineSpacing());
        Painter.drawText(lineRect, int(Alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine,
                         metrics.elidedText(text, Qt::ElideRight, Rect.width()));
    }
}

} // namespace

// Packs the font change into two bits, 0 to 3: bit 0 flips bold, bit 1 underlines. Bolding by
// state and bolding by selection cancel out: a Bolded item that is selected while SelectedBold
// applies gives 0 and returns to the base weight, so it still stands out from its neighbours.
// FontVariant decodes the value.
int ItemFontVariant(const TItemState &State)
{
    const bool selectedBold = (foundation::UserColor || foundation::ImmersiveSkin) && State.Selected &&
                              foundation::SelectedBold;
    const bool underline = foundation::UnderlineFolders && State.Folder;
    return (State.Bolded != selectedBold ? 1 : 0) | (underline ? 2 : 0);
}

QFont FontVariant(const QFont &BaseFont, int Variant)
{
    QFont font = BaseFont;
    // Bit 0 flips the weight instead of setting it, so a bold base font becomes normal here.
    if (Variant & 1)
        font.setBold(!font.bold());
    if (Variant & 2)
        font.setUnderline(true);
    return font;
}

// Works in two passes: the first picks the colour of an item at rest, the second overwrites it
// when the item is selected or focused. An item without a custom colour rests on clWindowText.
TColor ItemTextColor(const TItemState &State, const TLVColors &Colors)
{
    TColor text = foundation::clWindowText;
    if (State.HasCustomColor) {
        // clNone stands for no colour of its own; the panel's Compressed or Texte colour is taken
        // then.
        if (State.CustomColor != foundation::clNone)
            text = State.CustomColor;
        else
            text = State.Compressed ? Colors.Compressed : Colors.Texte;
    }
    if (foundation::UserColor || foundation::ImmersiveSkin) {
        // Selection wins over focus here, while ItemBackground tests focus first. An item that is
        // both gets the Selection text on the CurrBckGrTexte background, so both states stay
        // visible.
        if (State.Selected)
            text = Colors.Selection;
        else if (State.Focused)
            text = Colors.CurrTexte;
    } else if (State.Selected || State.Focused) {
        text = foundation::clHighlightText;
    }
    return text;
}

TColor ItemBackground(const TItemState &State, const TLVColors &Colors)
{
    // Without user colours or a skin, focus and selection share the system highlight and odd rows
    // are not shaded.
    if (!(foundation::UserColor || foundation::ImmersiveSkin))
        return State.Selected || State.Focused ? foundation::clHighlight : Colors.WindowBackground;
    if (State.Focused)
        return Colors.CurrBckGrTexte;
    if (State.Selected)
        return Colors.BackgrSelection;
    // The conditional takes the whole && chain as its condition: the Odd colour needs an odd row,
    // report mode and the OddLine setting together.
    return State.OddRow && State.ReportMode && foundation::OddLine ? Colors.Odd : Colors.WindowBackground;
}

TItemLook ItemLook(const QFont &BaseFont, const TItemState &State, const TLVColors &Colors)
{
    return {FontVariant(BaseFont, ItemFontVariant(State)), ItemTextColor(State, Colors), ItemBackground(State, Colors)};
}

// A tooltip replaces the column list entirely. Otherwise each non-empty text gives one line:
// titles Name and Size with texts "a.txt" and "" yield just "Name: a.txt". Titles may be shorter
// than Texts, since a missing title is read as an empty string.
QString LargeReportText(const QString &Tooltip, const QStringList &Titles, const QStringList &Texts)
{
    if (!Tooltip.isEmpty())
        return Tooltip;
    QStringList lines;
    for (int i = 0; i < Texts.size(); ++i)
        if (!Texts[i].isEmpty())
            lines.append(Titles.value(i) + QStringLiteral(": ") + Texts[i]);
    return lines.join(QStringLiteral("\r\n"));
}

// Covers the text and its margin on both sides. The room that a cell with tag 0 gives up for its
// icon is not included.
int ReportColumnWidthFor(const QFontMetrics &Metrics, const QString &Text)
{
    // One pixel more: the text is laid out in fractions of a pixel.
    return Metrics.horizontalAdvance(Text) + 2 * Scaled(TextMargin) + 1;
}

int ReportNodeHeight(const QFont &Font)
{
    // The row must hold both the small icon and the text. The sample string has an accented
    // capital and descending characters, so its bounding box spans nearly the full reach of the
    // font.
    return qMax(Scaled(SmallImageSize) + Scaled(2),
                QFontMetrics(Font).boundingRect(QStringLiteral("\u00C9{_j")).height() + Scaled(4));
}

// Adds 4 pixels around the picture and a 20-pixel text band below it. Thumbnails of 96 at unscaled
// size give 100 by 120, and icon mode gives 79 by 99. ThumbnailSize is used as it is, without
// Scaled.
QSize SmartViewCellSize(TLVViewMode Mode, int ThumbnailSize)
{
    const int imageSize = Mode == vmThumbs ? ThumbnailSize : Scaled(75);
    return {imageSize + Scaled(4), imageSize + Scaled(4) + Scaled(20)};
}

// Header

TLVHeaderView::TLVHeaderView(QWidget *Parent)
    : QHeaderView(Qt::Horizontal, Parent)
{
}

// sizeHint reads the stored value, so the layout and whoever listens to the header must be told
// that it changed. Zero or less brings back the natural height.
void TLVHeaderView::SetFixedHeight(int Value)
{
    FFixedHeight = Value;
    updateGeometry();
    Q_EMIT geometriesChanged();
}

QSize TLVHeaderView::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    if (FFixedHeight > 0)
        size.setHeight(FFixedHeight);
    return size;
}

// Report control

TLVTreeView::TLVTreeView(ILVPaintHost *Host, QWidget *Parent)
    : QTableView(Parent), FHost(Host), FHeader(new TLVHeaderView(this))
{
    setHorizontalHeader(FHeader);
    FHeader->setSectionsMovable(true);
    FHeader->setSectionsClickable(true);
    FHeader->setStretchLastSection(false);
    FHeader->setHighlightSections(false);
    QHeaderView *rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    // Rows keep the default height; TfrmLVVTVSync::VisibleRange relies on this when it divides the
    // scroll position by one row height.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    SetDefaultNodeHeight(Scaled(17));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab moves between the panels, not between the cells of a row.
    setTabKeyNavigation(false);
    setItemDelegate(new TLVReportDelegate(Host, this));
}

void TLVTreeView::SetDefaultNodeHeight(int Value)
{
    FDefaultNodeHeight = Value;
    verticalHeader()->setDefaultSectionSize(Value);
}

// The base class paints the cells first; grid lines, focus frame and check boxes then go on top,
// for the rows that the event rectangle touches.
void TLVTreeView::paintEvent(QPaintEvent *Event)
{
    QTableView::paintEvent(Event);
    const int count = model() ? model()->rowCount() : 0;
    if (count == 0)
        return;
    QPainter painter(viewport());
    const QRect area = Event->rect();
    const int first = rowAt(area.top());
    // No row at the top of the area means that it lies wholly below the last row.
    if (first < 0)
        return;
    // Below the last row rowAt returns -1, and the loop then runs to the final row. Five rows of
    // 17 pixels end at y 84, so in an area reaching down to 199 the range ends at row 4.
    const int last = rowAt(area.bottom());
    for (int row = first, end = last < 0 ? count - 1 : last; row <= end; ++row)
        PaintRowOverlay(painter, row);
}

void TLVTreeView::PaintRowOverlay(QPainter &Painter, int Row) const
{
    // The rectangle covers all columns and starts at the negative scroll offset, so whatever is
    // drawn in it moves with the cells when the view scrolls sideways.
    const QRect rowRect(-horizontalOffset(), rowViewportPosition(Row), header()->length(), rowHeight(Row));
    if (ShowGridLines)
        PaintGridLines(Painter, rowRect);
    if (currentIndex().row() == Row && hasFocus())
        DrawFocusFrame(Painter, rowRect, this);
    FHost->DrawCheckBox(Painter, Row, rowRect);
}

void TLVTreeView::PaintGridLines(QPainter &Painter, const QRect &RowRect) const
{
    // The grid pen must not carry over to the focus frame and the host's check box, which use the
    // same painter next.
    Painter.save();
    Painter.setPen(palette().color(QPalette::Mid));
    Painter.drawLine(RowRect.bottomLeft(), RowRect.bottomRight());
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int logical = header()->logicalIndex(visual);
        if (header()->isSectionHidden(logical))
            continue;
        // This is the last pixel column inside the section: a section at 100 that is 50 wide gets
        // its line at 149.
        const int x = header()->sectionViewportPosition(logical) + header()->sectionSize(logical) - 1;
        Painter.drawLine(x, RowRect.top(), x, RowRect.bottom());
    }
    Painter.restore();
}

// Keeps the current column on a jump to another row, and falls back to column 0 when nothing is
// current.
QModelIndex TLVTreeView::SameColumnAt(int Row) const
{
    const QModelIndex current = currentIndex();
    return model()->index(Row, current.isValid() ? current.column() : 0);
}

// Makes the keyboard work by rows. Left and Right scroll the view and leave the current item
// alone, Home and End go to the first and last row instead of the ends of a row, and Next and
// Previous do nothing. An empty list gives an invalid index for Home and End.
QModelIndex TLVTreeView::moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers)
{
    const int count = model() ? model()->rowCount() : 0;
    QScrollBar *sideways = horizontalScrollBar();
    switch (Action) {
    case MoveLeft:
    case MoveRight:
        sideways->setValue(sideways->value() + (Action == MoveLeft ? -1 : 1) * sideways->singleStep());
        return currentIndex();
    case MoveHome:
        return count > 0 ? SameColumnAt(0) : QModelIndex();
    case MoveEnd:
        return count > 0 ? SameColumnAt(count - 1) : QModelIndex();
    case MoveNext:
    case MovePrevious:
        return currentIndex();
    default:
        return QTableView::moveCursor(Action, Modifiers);
    }
}

// Qt searches in the column of the current index, so that index is first moved to column 0 of its
// row; after a click in another column the typed text would otherwise be matched against that
// column.
void TLVTreeView::keyboardSearch(const QString &Search)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.column() != 0) {
        // The same row: nothing to repaint or report.
        const QSignalBlocker quiet(selectionModel());
        selectionModel()->setCurrentIndex(current.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
    }
    QTableView::keyboardSearch(Search);
}

// The colours of the current item and its focus frame span the whole row, so the old and the new
// row are repainted across the full viewport width. An invalid index, such as Previous on the
// first change, has an empty rectangle and is skipped.
void TLVTreeView::currentChanged(const QModelIndex &Current, const QModelIndex &Previous)
{
    QTableView::currentChanged(Current, Previous);
    for (const QModelIndex &index : {Previous, Current}) {
        const QRect cell = visualRect(index);
        if (cell.isValid())
            viewport()->update(QRect(0, cell.top(), viewport()->width(), cell.height()));
    }
}

// Report cells

TLVReportDelegate::TLVReportDelegate(ILVPaintHost *Host, QObject *Parent)
    : QStyledItemDelegate(Parent), FHost(Host)
{
}

// Painter state is restored before AfterNodePaint, so the host gets the painter without the cell's
// font and pen.
void TLVReportDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    const int column = TagOfColumn(Index);
    const TCellLook look = CellLook(Option, Index);
    Painter->save();
    FillBackground(*Painter, Option.rect, look);
    ApplyLook(*Painter, look);
    if (FHost->ViewMode() == vmReportLarge && column == 0)
        PaintLargeCell(*Painter, Option.rect, Index);
    else
        PaintReportCell(*Painter, Option.rect, Index);
    Painter->restore();
    FHost->AfterNodePaint(Index.row(), *Painter, Option.rect, column);
}

// Lays the cell out from left to right, narrowing content as parts are placed. Unscaled, with tag
// 0 and the cell at x 0: the margin moves to 4, a free slot of 16 to 20, the icon and a margin to
// 40, where the text starts. TfrmLVVTVSync::GetLabelRect computes the same 40, so the two must
// change together.
void TLVReportDelegate::PaintReportCell(QPainter &Painter, const QRect &Cell, const QModelIndex &Index) const
{
    const int margin = Scaled(TextMargin);
    QRect content = Cell.adjusted(margin, 0, -margin, 0);
    if (TagOfColumn(Index) == 0)
        content.setLeft(content.left() + Scaled(SmallImageSize));
    const int imageSize = Scaled(SmallImageSize);
    // Text moves right only if an icon was really drawn. The extra 1 makes up for center()
    // rounding down: in a row 20 high the icon takes pixels 2 to 17.
    if (DrawItemIcon(Painter, Index, QPoint(content.left(), Cell.center().y() - imageSize / 2 + 1), imageSize))
        content.setLeft(content.left() + imageSize + margin);
    const QString text = Index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(Painter.font());
    const Qt::Alignment alignment = Index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    // Anything that is not right-aligned, centred text included, is drawn on the left.
    const Qt::Alignment horizontal = (alignment & Qt::AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
    Painter.drawText(content, int(horizontal | Qt::AlignBottom | Qt::TextSingleLine),
                     metrics.elidedText(text, Qt::ElideRight, content.width()));
}

void TLVReportDelegate::PaintLargeCell(QPainter &Painter, const QRect &Cell, const QModelIndex &Index) const
{
    const int thumbSize = foundation::ThumbnailSize;
    const QRect square(Cell.topLeft(), QSize(thumbSize, thumbSize));
    FHost->QueryThumbnail(Index.row(), square, Painter);
    const int imageSize = Scaled(SmallImageSize);
    // The icon sits over the thumbnail's top right corner, 3 pixels in. QRect::right() is the last
    // pixel inside, hence the 1: for a square of 96 at x 0, 95 + 1 - 3 - 16 gives 77.
    DrawItemIcon(Painter, Index, QPoint(square.right() + 1 - Scaled(3) - imageSize, square.top() + Scaled(3)),
                 imageSize);

    const QAbstractItemModel *model = Index.model();
    QStringList titles;
    QStringList texts;
    // Goes through the model's columns, not the header's, so the text also lists the columns that
    // ApplyViewMode hides in this mode.
    for (int column = 0; column < model->columnCount(); ++column) {
        titles.append(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        texts.append(Index.siblingAtColumn(column).data(Qt::DisplayRole).toString());
    }
    const int margin = Scaled(TextMargin);
    // A margin stays free on both sides. With a cell from 0 to 399, a square ending at 95 and a
    // margin of 4, the text runs from 100 to 395.
    const QRect textArea(square.right() + 1 + margin, Cell.top(), Cell.right() - square.right() - 2 * margin,
                         Cell.height());
    DrawWrappedText(Painter, textArea, LargeReportText(Index.data(Qt::ToolTipRole).toString(), titles, texts),
                    Qt::AlignLeft);
}

QSize TLVReportDelegate::sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    const int margin = Scaled(TextMargin);
    int width = QFontMetrics(Option.font).horizontalAdvance(Index.data(Qt::DisplayRole).toString()) + 2 * margin;
    // Mirrors PaintReportCell: the free slot, the icon and the margin after it. A text 100 wide
    // needs 144, which is the start at 40, the text and the right margin of 4.
    if (TagOfColumn(Index) == 0)
        width += 2 * Scaled(SmallImageSize) + margin;
    return {width, FHost->ReportRowHeight()};
}

// Icon and thumbnail cells

TLVSmartViewDelegate::TLVSmartViewDelegate(ILVPaintHost *Host, QObject *Parent)
    : QStyledItemDelegate(Parent), FHost(Host)
{
}

// Layers are painted from the bottom up: background, picture, icon, text, then check box and focus
// frame, and the host's hook last. A cell here is a whole item, so the hook is given column 0.
void TLVSmartViewDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option,
                                 const QModelIndex &Index) const
{
    const int row = Index.row();
    const QRect cell = Option.rect;
    const bool thumbs = FHost->ViewMode() == vmThumbs;
    const TCellLook look = CellLook(Option, Index);
    Painter->save();
    FillBackground(*Painter, cell, look);
    const QRect picture = cell.adjusted(0, 0, 0, -Scaled(20));
    if (thumbs) {
        FHost->QueryThumbnail(row, picture, *Painter);
        const int imageSize = Scaled(SmallImageSize);
        DrawItemIcon(*Painter, Index, QPoint(picture.right() + 1 - Scaled(3) - imageSize, picture.top() + Scaled(3)),
                     imageSize);
    } else {
        // The icon starts 6 pixels below the top and the text at 48 + 12, which leaves 6 pixels
        // between them. In a cell 99 high that gives the wrapped text 39 pixels.
        const int imageSize = Scaled(LargeImageSize);
        DrawItemIcon(*Painter, Index, QPoint(cell.center().x() + 1 - imageSize / 2, cell.top() + Scaled(6)),
                     imageSize);
    }
    // Set after the thumbnail call, so a pen or font that the host leaves on the painter cannot
    // reach the text.
    ApplyLook(*Painter, look);
    const QString text = Index.data(Qt::DisplayRole).toString();
    if (thumbs) {
        const QRect band(cell.left(), cell.bottom() + 1 - Scaled(20), cell.width(), Scaled(20));
        Painter->drawText(band, Qt::AlignCenter | Qt::TextSingleLine,
                          QFontMetrics(Painter->font()).elidedText(text, Qt::ElideRight, band.width()));
    } else {
        const QRect textRect(cell.left(), cell.top() + Scaled(LargeImageSize + 12), cell.width(),
                             cell.bottom() + 1 - cell.top() - Scaled(LargeImageSize + 12));
        DrawWrappedText(*Painter, textRect, text, Qt::AlignHCenter);
    }
    Painter->restore();
    FHost->DrawCheckBox(*Painter, row, cell);
    if (IsCurrent(Option, Index) && ViewHasFocus(Option))
        DrawFocusFrame(*Painter, cell, Option.widget);
    FHost->AfterNodePaint(row, *Painter, cell, 0);
}

QSize TLVSmartViewDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // TfrmSmartViewSync::ApplyViewMode fills this in, together with the view's grid size.
    return CellSize;
}

// List-mode items

TLVListDelegate::TLVListDelegate(ILVPaintHost *Host, QObject *Parent)
    : QStyledItemDelegate(Parent), FHost(Host)
{
}

// Used for painting and by TfrmLVListViewSync::GetLabelRect, so the reported rectangle is the one
// the text is drawn in. Unscaled, an indentation of 2 moves the left edge by 32 + 16 + 2, which is
// 50.
QRect TLVListDelegate::LabelRect(const QRect &ItemRect) const
{
    const int indent = Scaled(16) * FHost->ListModeIndentation();
    return ItemRect.adjusted(indent + Scaled(SmallImageSize) + Scaled(2), 0, 0, 0);
}

void TLVListDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    const int row = Index.row();
    const QRect item = Option.rect;
    const TCellLook look = CellLook(Option, Index);
    const int indent = Scaled(16) * FHost->ListModeIndentation();
    // Background and focus frame begin after the indentation; the check box and the final hook
    // still get the whole item.
    const QRect selectBounds = item.adjusted(indent, 0, 0, 0);
    Painter->save();
    FillBackground(*Painter, selectBounds, look);
    const int imageSize = Scaled(SmallImageSize);
    DrawItemIcon(*Painter, Index, QPoint(selectBounds.left(), item.center().y() + 1 - imageSize / 2), imageSize);
    ApplyLook(*Painter, look);
    const QRect label = LabelRect(item);
    Painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(Painter->font()).elidedText(Index.data(Qt::DisplayRole).toString(),
                                                               Qt::ElideRight, label.width()));
    Painter->restore();
    FHost->DrawCheckBox(*Painter, row, item);
    if (IsCurrent(Option, Index) && ViewHasFocus(Option))
        DrawFocusFrame(*Painter, selectBounds, Option.widget);
    FHost->AfterNodePaint(row, *Painter, item, 0);
}

QSize TLVListDelegate::sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &) const
{
    return {Scaled(ListModeColumnWidth),
            qMax(Scaled(SmallImageSize) + Scaled(2), QFontMetrics(Option.font).height() + Scaled(4))};
}

// Adapters

TfrmLVQtViewSync::TfrmLVQtViewSync(QAbstractItemView *View, TLVItemModel *Model)
    : FView(View), FModel(Model)
{
    FView->setModel(FModel);
    // Qt's own selection stays off, because the selected state is read from the model's
    // SelectedRole.
    FView->setSelectionMode(QAbstractItemView::NoSelection);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scroll positions are then pixels, as VisibleRange of the report adapter needs when it
    // divides them by the row height.
    FView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    FView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    FView->setDragEnabled(false);
    // Mouse moves are then reported with no button held down.
    FView->viewport()->setMouseTracking(true);
}

quint32 TfrmLVQtViewSync::GetItemsCount() const
{
    return FModel->Count();
}

void TfrmLVQtViewSync::SetItemsCount(quint32 Value)
{
    FModel->SetCount(Value);
}

// Gives -1 when no item is current.
int TfrmLVQtViewSync::GetFocusedItemIndex() const
{
    const QModelIndex current = FView->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TfrmLVQtViewSync::SetFocusedItemIndex(int Value)
{
    // A rejected value leaves the focus where it was, so this cannot be used to clear it.
    if (ValidIndex(Value))
        FView->setCurrentIndex(ModelIndex(Value));
}

QPoint TfrmLVQtViewSync::GetOffsetXY() const
{
    return {FView->horizontalScrollBar()->value(), FView->verticalScrollBar()->value()};
}

void TfrmLVQtViewSync::SetOffsetXY(const QPoint &Value)
{
    FView->verticalScrollBar()->setValue(Value.y());
    FView->horizontalScrollBar()->setValue(Value.x());
}

void TfrmLVQtViewSync::RepaintItem(int ItemIndex)
{
    if (ValidIndex(ItemIndex))
        FView->viewport()->update(GetDisplayRect(quint32(ItemIndex)));
}

void TfrmLVQtViewSync::RepaintAll()
{
    FView->viewport()->update();
}

// The rectangle is in viewport coordinates, and empty for an index that ValidIndex rejects.
QRect TfrmLVQtViewSync::GetDisplayRect(quint32 ItemIndex) const
{
    return ValidIndex(ItemIndex) ? FView->visualRect(ModelIndex(int(ItemIndex))) : QRect();
}

int TfrmLVQtViewSync::GetItemAt(int X, int Y) const
{
    const QModelIndex index = FView->indexAt(QPoint(X, Y));
    return index.isValid() ? index.row() : -1;
}

// Scrolls no further than needed to show the item; the second argument has no effect.
void TfrmLVQtViewSync::MakeVisible(int ItemIndex, bool)
{
    if (ValidIndex(ItemIndex))
        FView->scrollTo(ModelIndex(ItemIndex), QAbstractItemView::EnsureVisible);
}

void TfrmLVQtViewSync::SetVertOffset(int Y)
{
    FView->verticalScrollBar()->setValue(Y);
}

void TfrmLVQtViewSync::BeginUpdate()
{
    // Calls may nest. Only the outermost pair switches repainting off and on again: after two
    // BeginUpdate calls the first EndUpdate merely lowers the count to 1.
    if (FUpdateCount++ == 0)
        FView->setUpdatesEnabled(false);
}

void TfrmLVQtViewSync::EndUpdate()
{
    // A surplus EndUpdate is ignored, so the count cannot go below zero and upset the next pair.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        FView->setUpdatesEnabled(true);
}

QPoint TfrmLVQtViewSync::ClientToScreen(const QPoint &P) const
{
    return FView->viewport()->mapToGlobal(P);
}

QPoint TfrmLVQtViewSync::ScreenToClient(const QPoint &P) const
{
    return FView->viewport()->mapFromGlobal(P);
}

QModelIndex TfrmLVQtViewSync::ModelIndex(int ItemIndex) const
{
    // An item is addressed by its cell in column 0. The range is not tested here; callers do that
    // first.
    return FModel->index(ItemIndex, 0);
}

// Tree adapter

TfrmLVVTVSync::TfrmLVVTVSync(TLVTreeView *VTV, TLVItemModel *Model)
    : TfrmLVQtViewSync(VTV, Model), FVTV(VTV)
{
}

// Switches the table between ordinary rows and the large layout, where one column as wide as the
// viewport holds everything. Other modes return before BeginColumnsUpdate, so its call is matched
// by EndColumnsUpdate on each path.
void TfrmLVVTVSync::ApplyViewMode(TLVViewMode Mode)
{
    if (Mode != vmReport && Mode != vmReportLarge)
        return;
    TLVHeaderView *header = FVTV->Header();
    QMColumnHeaders->BeginColumnsUpdate();
    if (Mode == vmReportLarge) {
        FVTV->SetDefaultNodeHeight(foundation::ThumbnailSize);
        header->setStretchLastSection(true);
        // Starts at 1 because section 0 carries the thumbnail and the text.
        for (int i = 1; i < header->count(); ++i)
            header->setSectionHidden(i, true);
        header->resizeSection(0, FVTV->viewport()->width());
        FVTV->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        header->hide();
    } else {
        header->setStretchLastSection(false);
        FVTV->SetDefaultNodeHeight(ReportNodeHeight(FVTV->font()));
        // The header gets the same height as a row.
        header->SetFixedHeight(FVTV->DefaultNodeHeight());
        if (QMColumnHeaders->IsDefaultColumns) {
            header->resizeSection(0, QMColumnHeaders->ColDefaultTitleSizes[0]);
            QMColumnHeaders->SetDefaultColumnsTitles();
            QMColumnHeaders->InsertDefaultColumnHeaders();
        } else {
            // Only section 0 needs its stored width back, as it is the one section the large
            // layout resizes; the others were just hidden.
            if (const PColumnItem first = QMColumnHeaders->ColumnItem(0))
                header->resizeSection(0, first->Width);
            for (int i = 0; i < header->count(); ++i) {
                const PColumnItem item = QMColumnHeaders->ColumnItem(i);
                // Also shows again the sections hidden by the large layout. A section with no
                // column item stays visible.
                header->setSectionHidden(i, item && (item->Flag & SHCOLSTATE_HIDDEN));
            }
        }
        FVTV->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        header->show();
    }
    QMColumnHeaders->EndColumnsUpdate();
    // Row height and sections have changed, so the items are laid out again at once.
    FVTV->doItemsLayout();
}

// Widens the cell of column 0 to the full row. setLeft keeps the right edge and thus changes the
// width, so setWidth has to follow it.
QRect TfrmLVVTVSync::GetDisplayRect(quint32 ItemIndex) const
{
    QRect rect = TfrmLVQtViewSync::GetDisplayRect(ItemIndex);
    if (rect.isValid()) {
        rect.setLeft(-FVTV->header()->offset());
        rect.setWidth(FVTV->header()->length());
    }
    return rect;
}

int TfrmLVVTVSync::GetItemAt(int X, int Y) const
{
    // The space to the right of the last column belongs to no item. With columns 500 wide in total
    // and scrolled by 100, an X above 400 gives -1.
    if (Y < 0 || X > FVTV->header()->length() - FVTV->header()->offset())
        return -1;
    return TfrmLVQtViewSync::GetItemAt(X, Y);
}

// The argument is ignored: the result is for the focused item, and empty if there is none. The
// left edge is where PaintReportCell starts the text of a tag 0 cell that has an icon.
QRect TfrmLVVTVSync::GetLabelRect(int) const
{
    const int focused = GetFocusedItemIndex();
    if (focused < 0)
        return {};
    QRect rect = FVTV->visualRect(ModelIndex(focused));
    rect.setLeft(rect.left() + Scaled(TextMargin) + 2 * Scaled(SmallImageSize) + Scaled(TextMargin));
    // A hidden header marks the large layout. The label is then one ordinary row high and lies to
    // the right of the thumbnail.
    if (FVTV->header()->isHidden()) {
        rect.setHeight(ReportNodeHeight(FVTV->font()));
        rect.translate(foundation::ThumbnailSize, 0);
    }
    if (rect.width() < Scaled(300))
        rect.setWidth(Scaled(300));
    // Clipping comes after the minimum width, so a narrow viewport wins: from x 40 a width of 300
    // ends at 339, and a viewport of 250 cuts it back to 249.
    if (rect.right() >= FVTV->viewport()->width())
        rect.setRight(FVTV->viewport()->width() - 1);
    return rect;
}

// Derives the first and last row from the scroll position. With rows of 17, a scroll value of 40
// and a viewport of 100, first is 2 and rows is 5 + 2, so the range is 2 to 9. The 2 spare rows
// cover those cut off at the edges. An empty list gives -1 for both.
std::pair<int, int> TfrmLVVTVSync::VisibleRange() const
{
    const int count = int(GetItemsCount());
    // At least 1, since it is a divisor below.
    const int rowHeight = qMax(1, FVTV->DefaultNodeHeight());
    if (count == 0)
        return {-1, -1};
    const int first = qMin(count - 1, FVTV->verticalScrollBar()->value() / rowHeight);
    const int rows = FVTV->viewport()->height() / rowHeight + 2;
    return {first, qMin(count - 1, first + rows)};
}

// List-view adapter

TfrmLVListViewSync::TfrmLVListViewSync(TLVGridView *LV, TLVItemModel *Model, TLVListDelegate *Delegate)
    : TfrmLVQtViewSync(LV ? LV : throw std::invalid_argument("frmLV/frmLVSyncs: no list view"), Model), FLV(LV),
      FDelegate(Delegate)
{
    // A null LV has already thrown in the initializer list, before the base constructor could call
    // into the view.
    FLV->setItemDelegate(FDelegate);
    FLV->SetFlow(TLVGridView::TFlow::ColumnsTopToBottom);
}

// The cells take the size of one item in the view's font.
void TfrmLVListViewSync::ApplyViewMode(TLVViewMode Mode)
{
    if (Mode != vmList)
        return;
    QStyleOptionViewItem option;
    option.font = FLV->font();
    // The list delegate's sizeHint makes no use of the index, so an empty one will do.
    FLV->setGridSize(FDelegate->sizeHint(option, {}));
}

QRect TfrmLVListViewSync::GetLabelRect(int ItemIndex) const
{
    return ValidIndex(ItemIndex) ? FDelegate->LabelRect(FLV->visualRect(ModelIndex(ItemIndex))) : QRect();
}

std::pair<int, int> TfrmLVListViewSync::VisibleRange() const
{
    return FLV->RowsOnScreen();
}

// Item-view adapter

TfrmSmartViewSync::TfrmSmartViewSync(TLVGridView *SV, TLVItemModel *Model, TLVSmartViewDelegate *Delegate)
    : TfrmLVQtViewSync(SV, Model), FSV(SV), FDelegate(Delegate)
{
    FSV->setItemDelegate(FDelegate);
    FSV->SetFlow(TLVGridView::TFlow::RowsLeftToRight);
}

void TfrmSmartViewSync::ApplyViewMode(TLVViewMode Mode)
{
    if (Mode != vmIcon && Mode != vmThumbs)
        return;
    // Delegate and grid must get the same size, because sizeHint reports CellSize while the view
    // places the items by its grid.
    FDelegate->CellSize = SmartViewCellSize(Mode, foundation::ThumbnailSize);
    FSV->setGridSize(FDelegate->CellSize);
}

QRect TfrmSmartViewSync::GetLabelRect(int ItemIndex) const
{
    if (!ValidIndex(ItemIndex))
        return {};
    const QRect cell = FSV->visualRect(ModelIndex(ItemIndex));
    // The label area is the bottom 25 pixels of the cell, a little higher than the 20-pixel band
    // in which thumbnail names are painted.
    return {cell.left(), cell.bottom() + 1 - Scaled(25), cell.width(), Scaled(25)};
}

std::pair<int, int> TfrmSmartViewSync::VisibleRange() const
{
    return FSV->RowsOnScreen();
}

} // namespace panels
