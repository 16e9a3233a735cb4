#pragma once

#include "foundation/uColors.h"
#include "panels/uLVGridView.h"
#include "panels/uLVSyncsHost.h"

#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>
#include <QTableView>

// The three list controls of a panel behind one adapter interface, the way
// each sizes and paints its items from the item model's roles, and the
// colour and font rules they share.
namespace panels {

class TLVItemModel;
class TQMColumnHeader;

using foundation::TColor;

// The colours a host paints its items with.
struct TLVColors {
    TColor WindowBackground = foundation::clWindow;
    TColor Texte = foundation::clWindowText;
    TColor Selection = foundation::clHighlightText;
    TColor BackgrSelection = foundation::clHighlight;
    TColor CurrTexte = foundation::clHighlightText;
    TColor CurrBckGrTexte = foundation::clHighlight;
    TColor Odd = foundation::clWindow;
    TColor Compressed = foundation::clBlue;
};

// What the look of one item depends on.
struct TItemState {
    bool Selected = false;
    bool Focused = false;
    bool Bolded = false;
    bool Folder = false;
    bool Compressed = false;
    bool OddRow = false;
    // Odd rows take their own background only in the report modes.
    bool ReportMode = false;
    // The panel answers text colours; CustomColor is its answer (clNone:
    // the default).
    bool HasCustomColor = false;
    TColor CustomColor = foundation::clNone;
};

struct TItemLook {
    QFont Font;
    TColor Text = foundation::clWindowText;
    TColor Background = foundation::clWindow;
};

// The font and colour rules, with the settings UserColor, ImmersiveSkin,
// SelectedBold, OddLine and UnderlineFolders.
TItemLook ItemLook(const QFont &BaseFont, const TItemState &State, const TLVColors &Colors);
TColor ItemTextColor(const TItemState &State, const TLVColors &Colors);
TColor ItemBackground(const TItemState &State, const TLVColors &Colors);
// Which of the four variants of the list's font an item takes: 1 turns its
// weight over, 2 underlines it.
int ItemFontVariant(const TItemState &State);
QFont FontVariant(const QFont &BaseFont, int Variant);

// The description text of the large report mode: the tooltip when there is
// one, else a "title: text" line per column with a text.
QString LargeReportText(const QString &Tooltip, const QStringList &Titles, const QStringList &Texts);

// Width of a report column other than the name column that shows Text
// whole.
int ReportColumnWidthFor(const QFontMetrics &Metrics, const QString &Text);

// Row height of the report mode for a font: room for a small image or for
// the font's tallest letters, whichever is higher.
int ReportNodeHeight(const QFont &Font);

// Cell size of the icon and thumbnail modes: ImageSize is the thumbnail size
// in vmThumbs and scaled 75 pixels in vmIcon.
QSize SmartViewCellSize(TLVViewMode Mode, int ThumbnailSize);

// What the controls ask of the host while they paint and measure, beyond
// the item model's roles.
class ILVPaintHost {
public:
    virtual ~ILVPaintHost() = default;
    virtual TLVViewMode ViewMode() const = 0;
    virtual void QueryThumbnail(int ItemIndex, const QRect &Dest, QPainter &Canvas) = 0;
    // The check box at the left of the item's rectangle, when it has one.
    virtual void DrawCheckBox(QPainter &Canvas, int ItemIndex, const QRect &ItemRect) = 0;
    virtual void AfterNodePaint(int ItemIndex, QPainter &Canvas, const QRect &CellRect, int Column) = 0;
    virtual int ReportRowHeight() const = 0;
    virtual int ListModeIndentation() const = 0;
    virtual TQMColumnHeader *QMColumnHeaders() = 0;
};

// The report header: its height is the row height the report mode sets.
class TLVHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit TLVHeaderView(QWidget *Parent);
    void SetFixedHeight(int Value);
    QSize sizeHint() const override;

private:
    int FFixedHeight = 0;
};

// The report control: rows painted by the delegate, then the focus frame,
// the grid lines and the check box of each row. A table whose rows all have
// one height: adding rows costs the same however many are shown, where a
// tree lays out every row again.
class TLVTreeView : public QTableView {
    Q_OBJECT
public:
    TLVTreeView(ILVPaintHost *Host, QWidget *Parent);
    TLVHeaderView *Header() const { return FHeader; }
    // The column header.
    QHeaderView *header() const { return horizontalHeader(); }

    int DefaultNodeHeight() const { return FDefaultNodeHeight; }
    // Height of every row.
    void SetDefaultNodeHeight(int Value);
    // Lines between rows and columns.
    bool ShowGridLines = false;

    // Typed text finds a name, whichever column was clicked last.
    void keyboardSearch(const QString &Search) override;

protected:
    void paintEvent(QPaintEvent *Event) override;
    // Up and down move between rows and keep the column; left and right
    // scroll sideways; Home and End go to the first and last row.
    QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override;
    // Every cell of a row shows its focus and selection: the whole rows of
    // the old and the new current item are painted again, not their first
    // cells only.
    void currentChanged(const QModelIndex &Current, const QModelIndex &Previous) override;

private:
    void PaintRowOverlay(QPainter &Painter, int Row) const;
    void PaintGridLines(QPainter &Painter, const QRect &RowRect) const;
    QModelIndex SameColumnAt(int Row) const;

    ILVPaintHost *FHost;
    TLVHeaderView *FHeader;
    int FDefaultNodeHeight = 0;
};

// Cells of both report modes.
class TLVReportDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TLVReportDelegate(ILVPaintHost *Host, QObject *Parent);
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;

private:
    void PaintReportCell(QPainter &Painter, const QRect &Cell, const QModelIndex &Index) const;
    void PaintLargeCell(QPainter &Painter, const QRect &Cell, const QModelIndex &Index) const;

    ILVPaintHost *FHost;
};

// Cells of the icon and thumbnail modes.
class TLVSmartViewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TLVSmartViewDelegate(ILVPaintHost *Host, QObject *Parent);
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    QSize CellSize;

private:
    ILVPaintHost *FHost;
};

// Items of the list mode.
class TLVListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TLVListDelegate(ILVPaintHost *Host, QObject *Parent);
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    // Where the caption starts and ends inside an item's rectangle.
    QRect LabelRect(const QRect &ItemRect) const;

private:
    ILVPaintHost *FHost;
};

// One interface over the three controls. Rectangles and points are in the
// control's client area (its viewport).
class TfrmLVSyncBase {
public:
    virtual ~TfrmLVSyncBase() = default;

    virtual quint32 GetItemsCount() const = 0;
    virtual void SetItemsCount(quint32 Value) = 0;
    virtual int GetFocusedItemIndex() const = 0;
    virtual void SetFocusedItemIndex(int Value) = 0;
    virtual QPoint GetOffsetXY() const = 0;
    virtual void SetOffsetXY(const QPoint &Value) = 0;
    virtual void ApplyViewMode(TLVViewMode Mode) = 0;
    virtual void RepaintItem(int ItemIndex) = 0;
    virtual void RepaintAll() = 0;
    virtual QRect GetDisplayRect(quint32 ItemIndex) const = 0;
    virtual int GetItemAt(int X, int Y) const = 0;
    virtual void MakeVisible(int ItemIndex, bool Partial) = 0;
    virtual void SetVertOffset(int Y) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual QPoint ClientToScreen(const QPoint &P) const = 0;
    virtual QPoint ScreenToClient(const QPoint &P) const = 0;
    virtual QRect GetLabelRect(int ItemIndex) const = 0;

    // The control itself.
    virtual QAbstractItemView *View() const = 0;
    // First and last index that can be on screen (a small margin included);
    // -1, -1 without items.
    virtual std::pair<int, int> VisibleRange() const = 0;
};

// What the three adapters share: each is a Qt item view over the panel's
// item model.
class TfrmLVQtViewSync : public TfrmLVSyncBase {
public:
    TfrmLVQtViewSync(QAbstractItemView *View, TLVItemModel *Model);

    quint32 GetItemsCount() const override;
    void SetItemsCount(quint32 Value) override;
    int GetFocusedItemIndex() const override;
    void SetFocusedItemIndex(int Value) override;
    QPoint GetOffsetXY() const override;
    void SetOffsetXY(const QPoint &Value) override;
    void RepaintItem(int ItemIndex) override;
    void RepaintAll() override;
    QRect GetDisplayRect(quint32 ItemIndex) const override;
    int GetItemAt(int X, int Y) const override;
    void MakeVisible(int ItemIndex, bool Partial) override;
    void SetVertOffset(int Y) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    QPoint ClientToScreen(const QPoint &P) const override;
    QPoint ScreenToClient(const QPoint &P) const override;
    QAbstractItemView *View() const override { return FView; }

protected:
    bool ValidIndex(qint64 ItemIndex) const { return ItemIndex >= 0 && ItemIndex < qint64(GetItemsCount()); }
    QModelIndex ModelIndex(int ItemIndex) const;

    QAbstractItemView *FView;
    TLVItemModel *FModel;

private:
    int FUpdateCount = 0;
};

class TfrmLVVTVSync : public TfrmLVQtViewSync {
public:
    TfrmLVVTVSync(TLVTreeView *VTV, TLVItemModel *Model);

    TQMColumnHeader *QMColumnHeaders = nullptr;

    void ApplyViewMode(TLVViewMode Mode) override;
    QRect GetDisplayRect(quint32 ItemIndex) const override;
    int GetItemAt(int X, int Y) const override;
    QRect GetLabelRect(int ItemIndex) const override;
    std::pair<int, int> VisibleRange() const override;

private:
    TLVTreeView *FVTV;
};

class TfrmLVListViewSync : public TfrmLVQtViewSync {
public:
    // LV must not be null.
    TfrmLVListViewSync(TLVGridView *LV, TLVItemModel *Model, TLVListDelegate *Delegate);

    void ApplyViewMode(TLVViewMode Mode) override;
    QRect GetLabelRect(int ItemIndex) const override;
    std::pair<int, int> VisibleRange() const override;

private:
    TLVGridView *FLV;
    TLVListDelegate *FDelegate;
};

class TfrmSmartViewSync : public TfrmLVQtViewSync {
public:
    TfrmSmartViewSync(TLVGridView *SV, TLVItemModel *Model, TLVSmartViewDelegate *Delegate);

    void ApplyViewMode(TLVViewMode Mode) override;
    QRect GetLabelRect(int ItemIndex) const override;
    std::pair<int, int> VisibleRange() const override;

private:
    TLVGridView *FSV;
    TLVSmartViewDelegate *FDelegate;
};

} // namespace panels
