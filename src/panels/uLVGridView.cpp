/*
 * Shows the rows of a model as a grid of equal cells whose places are computed from the row
 * number, with nothing stored per item. Changes of flow, cell size, model or rows go through
 * LayoutChanged, which sets the scroll ranges anew and repaints. ContentRect and RowAtContent work
 * in coordinates of the whole content, and ContentOffset, taken from the scroll bars, links these
 * to the viewport. Painting and rubber-band selection ask RowsMeeting for the few rows concerned
 * and then test each cell.
 */
#include "panels/uLVGridView.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace panels {

TLVGridView::TLVGridView(QWidget *Parent)
    : QAbstractItemView(Parent)
{
    // Called although the flow is already the default, as it also sets the scroll bar policies.
    SetFlow(TFlow::RowsLeftToRight);
}

void TLVGridView::SetFlow(TFlow Value)
{
    FFlow = Value;
    // Columns scroll sideways only, rows up and down only.
    setHorizontalScrollBarPolicy(Columns() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Columns() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    LayoutChanged();
}

void TLVGridView::setGridSize(const QSize &Value)
{
    // Both sides are kept at 1 or more because the layout divides by them.
    FGridSize = Value.expandedTo(QSize(1, 1));
    LayoutChanged();
}

void TLVGridView::setModel(QAbstractItemModel *Model)
{
    QAbstractItemView::setModel(Model);
    if (Model) {
        // Insertions need no connection here: the base class connects them to rowsInserted, which
        // this class overrides. The unique connections keep a model that is set twice from calling
        // LayoutChanged twice.
        connect(Model, &QAbstractItemModel::rowsRemoved, this, &TLVGridView::LayoutChanged, Qt::UniqueConnection);
        connect(Model, &QAbstractItemModel::modelReset, this, &TLVGridView::LayoutChanged, Qt::UniqueConnection);
        connect(Model, &QAbstractItemModel::layoutChanged, this, &TLVGridView::LayoutChanged, Qt::UniqueConnection);
    }
    LayoutChanged();
}

void TLVGridView::LayoutChanged()
{
    // The ranges come before the repaint, since a shorter range can pull the scroll position back
    // and so move the cells.
    updateGeometries();
    viewport()->update();
}

int TLVGridView::Count() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int TLVGridView::CellsPerLine() const
{
    const QSize area = viewport()->size();
    // A cell that fits only in part isn't counted: 100 pixels hold 3 cells of 30. The minimum of 1
    // lets callers divide by the result even when the viewport is smaller than a cell.
    return std::max(1, Columns() ? area.height() / FGridSize.height() : area.width() / FGridSize.width());
}

int TLVGridView::LineCount() const
{
    const int per = CellsPerLine();
    // Rounds up: 10 items at 4 per line give (10 + 3) / 4 = 3 lines, and no items give 0. The sum
    // is taken in 64 bits, as a count near INT_MAX would overflow.
    return int((qint64(Count()) + per - 1) / per);
}

int TLVGridView::LinesPerPage() const
{
    const QSize area = viewport()->size();
    return std::max(1, Columns() ? area.width() / FGridSize.width() : area.height() / FGridSize.height());
}

QRect TLVGridView::ContentRect(int Row) const
{
    const int per = CellsPerLine();
    const int line = Row / per;
    const int place = Row % per;
    const QPoint cell = Columns() ? QPoint(line, place) : QPoint(place, line);
    return {QPoint(cell.x() * FGridSize.width(), cell.y() * FGridSize.height()), FGridSize};
}

int TLVGridView::RowAtContent(const QPoint &Point) const
{
    // Division rounds toward zero, so without this test a point just left of or above the content
    // would hit the first cells.
    if (Point.x() < 0 || Point.y() < 0)
        return -1;
    const int x = Point.x() / FGridSize.width();
    const int y = Point.y() / FGridSize.height();
    const int line = Columns() ? x : y;
    const int place = Columns() ? y : x;
    const int per = CellsPerLine();
    // The strip left over after a line's last whole cell belongs to no item; without this test it
    // would give the first cell of the next line.
    if (place >= per)
        return -1;
    const qint64 row = qint64(line) * per + place;
    return row < Count() ? int(row) : -1;
}

std::pair<int, int> TLVGridView::RowsMeeting(const QRect &Rect) const
{
    const int count = Count();
    // A rubber band drawn up or to the left comes with negative sizes, hence normalized.
    const QRect content = Rect.normalized().translated(ContentOffset());
    if (count == 0 || content.isEmpty())
        return {0, -1};
    const int firstLine = std::max(0, Columns() ? content.left() / FGridSize.width() : content.top() / FGridSize.height());
    const int lastLine = std::max(0, Columns() ? content.right() / FGridSize.width() : content.bottom() / FGridSize.height());
    const qint64 per = CellsPerLine();
    const qint64 first = firstLine * per;
    const qint64 last = std::min<qint64>(count - 1, (lastLine + 1) * per - 1);
    // A rectangle wholly past the items ends here; the pair 0, -1 makes a loop from first to last
    // run no times.
    return first > last ? std::pair{0, -1} : std::pair{int(first), int(last)};
}

std::pair<int, int> TLVGridView::RowsOnScreen() const
{
    const auto [first, last] = RowsMeeting(viewport()->rect());
    return first > last ? std::pair{-1, -1} : std::pair{first, last};
}

QRect TLVGridView::visualRect(const QModelIndex &Index) const
{
    if (!Index.isValid() || Index.parent() != rootIndex() || Index.row() >= Count())
        return {};
    return ContentRect(Index.row()).translated(-ContentOffset());
}

QModelIndex TLVGridView::indexAt(const QPoint &Point) const
{
    // Without a model the count is 0 and the row -1, so model() isn't used then.
    const int row = RowAtContent(Point + ContentOffset());
    return row < 0 ? QModelIndex() : model()->index(row, 0, rootIndex());
}

// Only the bar along the flow's lines moves: the other direction always
// fits the viewport.
void TLVGridView::scrollTo(const QModelIndex &Index, ScrollHint Hint)
{
    if (!Index.isValid() || Index.row() >= Count())
        return;
    const QRect cell = ContentRect(Index.row());
    QScrollBar *bar = Columns() ? horizontalScrollBar() : verticalScrollBar();
    const int start = Columns() ? cell.left() : cell.top();
    const int length = Columns() ? cell.width() : cell.height();
    const int page = Columns() ? viewport()->width() : viewport()->height();
    const int shown = bar->value();
    switch (Hint) {
    case PositionAtTop:
        bar->setValue(start);
        break;
    case PositionAtBottom:
        bar->setValue(start + length - page);
        break;
    case PositionAtCenter:
        bar->setValue(start + length / 2 - page / 2);
        break;
    case EnsureVisible:
        // A cell in full view leaves the bar alone. Otherwise it moves as little as needed: with a
        // page of 100 at 0, a cell from 90 to 120 scrolls to 20. A cell longer than the page is
        // shown from its start.
        if (start < shown)
            bar->setValue(start);
        else if (start + length > shown + page)
            bar->setValue(std::min(start, start + length - page));
        break;
    }
}

int TLVGridView::SamePlaceInLine(int Row, int Lines) const
{
    const qint64 per = CellsPerLine();
    const qint64 target = Row + Lines * per;
    // Before the first line the place is kept within it: row 7 of 3 per line, three lines back,
    // gives row 1.
    if (target < 0)
        return Row % per;
    const qint64 last = Count() - 1;
    if (target <= last)
        return int(target);
    // Past the end: the last line's cell in that place, or its last cell.
    return int(std::min(last, last / per * per + Row % per));
}

// The keys of a list view: along a line the arrows step one item, across
// lines they step a line and stop at the first and last; Page Up and Down
// go to the ends of a column, or a screen of rows up or down.
QModelIndex TLVGridView::moveCursor(CursorAction Action, Qt::KeyboardModifiers)
{
    const int count = Count();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    const int row = current.row();
    const int per = CellsPerLine();
    const int lineStart = row / per * per;
    const bool hasNextLine = qint64(lineStart) + per < count;
    // A step forward with no cell straight ahead goes to the last item if another line follows.
    // With 4 per line and 10 items, row 7 goes to 9, while row 8, already in the last line, stays.
    // A step back from the first line stays too.
    auto across = [&](int Step) {
        if (Step < 0)
            return row + Step >= 0 ? row + Step : row;
        return row + Step < count ? row + Step : (hasNextLine ? count - 1 : row);
    };
    int target = row;
    switch (Action) {
    case MoveHome:
        target = 0;
        break;
    case MoveEnd:
        target = count - 1;
        break;
    case MoveNext:
        target = std::min(count - 1, row + 1);
        break;
    case MovePrevious:
        target = std::max(0, row - 1);
        break;
    case MoveUp:
        target = Columns() ? std::max(0, row - 1) : across(-per);
        break;
    case MoveDown:
        target = Columns() ? std::min(count - 1, row + 1) : across(per);
        break;
    case MoveLeft:
        target = Columns() ? across(-per) : std::max(0, row - 1);
        break;
    case MoveRight:
        target = Columns() ? across(per) : std::min(count - 1, row + 1);
        break;
    case MovePageUp:
        target = Columns() ? lineStart : SamePlaceInLine(row, -LinesPerPage());
        break;
    case MovePageDown:
        target = Columns() ? std::min(count - 1, lineStart + per - 1) : SamePlaceInLine(row, LinesPerPage());
        break;
    }
    return model()->index(target, current.column(), rootIndex());
}

int TLVGridView::horizontalOffset() const
{
    // Both offsets can be read whatever the flow, as updateGeometries holds the bar across the
    // lines at 0.
    return horizontalScrollBar()->value();
}

int TLVGridView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool TLVGridView::isIndexHidden(const QModelIndex &) const
{
    // A hidden row would still take up its cell, since places follow from row numbers alone.
    return false;
}

void TLVGridView::setSelection(const QRect &Rect, QItemSelectionModel::SelectionFlags Command)
{
    QItemSelection selection;
    const auto [first, last] = RowsMeeting(Rect);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        if (visualRect(index).intersects(Rect.normalized()))
            selection.merge(QItemSelection(index, index), QItemSelectionModel::Select);
    }
    // Done even with an empty selection, so that a Command that clears still takes effect.
    selectionModel()->select(selection, Command);
}

// Only cells on screen can need painting.
QRegion TLVGridView::visualRegionForSelection(const QItemSelection &Selection) const
{
    QRegion region;
    const auto [first, last] = RowsOnScreen();
    for (const QItemSelectionRange &range : Selection) {
        if (range.parent() != rootIndex())
            continue;
        // Cutting each range to the screen keeps a selection of the whole model cheap. With
        // nothing on screen last is -1 and the loop doesn't run.
        for (int row = std::max(first, range.top()); row <= std::min(last, range.bottom()); ++row)
            region += visualRect(model()->index(row, 0, rootIndex()));
    }
    return region;
}

void TLVGridView::updateGeometries()
{
    const QSize area = viewport()->size();
    // Scroll bars hold an int, so the length is computed in 64 bits and capped.
    const int length = int(std::min<qint64>(INT_MAX, qint64(LineCount()) * (Columns() ? FGridSize.width() : FGridSize.height())));
    QScrollBar *along = Columns() ? horizontalScrollBar() : verticalScrollBar();
    QScrollBar *across = Columns() ? verticalScrollBar() : horizontalScrollBar();
    const int page = Columns() ? area.width() : area.height();
    // The range ends where the last page begins: 3 lines of 30 in a page of 50 scroll from 0 to
    // 40.
    along->setRange(0, std::max(0, length - page));
    along->setPageStep(page);
    along->setSingleStep(Columns() ? FGridSize.width() : FGridSize.height());
    across->setRange(0, 0);
    // The base class places the view's child widgets, so it comes after the new ranges.
    QAbstractItemView::updateGeometries();
}

void TLVGridView::rowsInserted(const QModelIndex &Parent, int Start, int End)
{
    QAbstractItemView::rowsInserted(Parent, Start, End);
    LayoutChanged();
}

void TLVGridView::paintEvent(QPaintEvent *Event)
{
    if (!model())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base = option.state;
    const QModelIndex current = currentIndex();
    QPainter painter(viewport());
    const auto [first, last] = RowsMeeting(Event->rect());
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        // The rows were found from the bounding rectangle, but the region to paint may have gaps.
        if (!Event->region().intersects(option.rect))
            continue;
        // The option is shared by all cells, so without this reset one cell's selection or focus
        // would carry over to the next.
        option.state = base;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void TLVGridView::wheelEvent(QWheelEvent *Event)
{
    // Rows scroll the usual way, and a wheel that already turns sideways needs no help.
    if (!Columns() || Event->angleDelta().x() != 0) {
        QAbstractItemView::wheelEvent(Event);
        return;
    }
    // Transposing swaps the axes: a turn of (0, 120) becomes (120, 0).
    QWheelEvent sideways(Event->position(), Event->globalPosition(), Event->pixelDelta().transposed(),
                         Event->angleDelta().transposed(), Event->buttons(), Event->modifiers(), Event->phase(),
                         Event->inverted(), Event->source());
    QCoreApplication::sendEvent(horizontalScrollBar(), &sideways);
    // Passes on whether the bar took the turn, so a refused one can go on to the parent.
    Event->setAccepted(sideways.isAccepted());
}

} // namespace panels
