#pragma once

#include <QAbstractItemView>
#include <QSize>

#include <utility>

// The control of the list, icon and thumbnail modes: cells of one size over
// the rows of a model, in columns filled top to bottom (the list mode) or in
// rows filled left to right (icons and thumbnails). Where a cell lies follows
// from its row alone, so adding items costs only the cells on screen,
// however many the view already has; a list view lays out every item again.
namespace panels {

class TLVGridView : public QAbstractItemView {
    Q_OBJECT
public:
    enum class TFlow { ColumnsTopToBottom, RowsLeftToRight };

    explicit TLVGridView(QWidget *Parent = nullptr);

    TFlow Flow() const { return FFlow; }
    void SetFlow(TFlow Value);
    QSize gridSize() const { return FGridSize; }
    void setGridSize(const QSize &Value);

    // First and last row with a cell in the viewport; -1, -1 without any.
    std::pair<int, int> RowsOnScreen() const;

    void setModel(QAbstractItemModel *Model) override;
    QRect visualRect(const QModelIndex &Index) const override;
    void scrollTo(const QModelIndex &Index, ScrollHint Hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &Point) const override;

protected:
    QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &Index) const override;
    void setSelection(const QRect &Rect, QItemSelectionModel::SelectionFlags Command) override;
    QRegion visualRegionForSelection(const QItemSelection &Selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &Parent, int Start, int End) override;
    void paintEvent(QPaintEvent *Event) override;
    // A wheel turned over columns that scroll sideways scrolls them.
    void wheelEvent(QWheelEvent *Event) override;

private:
    int Count() const;
    bool Columns() const { return FFlow == TFlow::ColumnsTopToBottom; }
    // Cells along the flow before it wraps: rows of a column, or cells of a
    // row; at least one.
    int CellsPerLine() const;
    int LineCount() const;
    // A cell's place in the whole content, unscrolled.
    QRect ContentRect(int Row) const;
    // The row of the cell at a point of the whole content, or -1.
    int RowAtContent(const QPoint &Point) const;
    // The rows whose cells meet a rectangle of the viewport, clamped to the
    // items; First > Last when there are none.
    std::pair<int, int> RowsMeeting(const QRect &Rect) const;
    QPoint ContentOffset() const { return {horizontalOffset(), verticalOffset()}; }
    int LinesPerPage() const;
    // The cell in the same place of another line, kept inside the items.
    int SamePlaceInLine(int Row, int Lines) const;
    void LayoutChanged();

    TFlow FFlow = TFlow::RowsLeftToRight;
    QSize FGridSize{1, 1};
};

} // namespace panels
