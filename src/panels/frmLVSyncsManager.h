#pragma once

#include "panels/frmLVSyncs.h"
#include "panels/uLVSyncsHandler.h"
#include "panels/uLVSyncsHost.h"

#include <QCursor>
#include <QAbstractItemView>
#include <QEvent>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLineEdit;
class QMenu;
class QMouseEvent;
class QRubberBand;
class QStackedLayout;
class QTimer;

// The frame that shows a panel's items in one of three list controls, chosen
// by the view mode. It holds no item data: its item model asks the panel's
// list model for what the controls show, and only for the items on screen.
// It also does what the three controls share: focus reports, the rubber-band
// selection, hot tracking, check boxes, long press and the in-place rename
// editor.
namespace panels {

class TLongPressTracker;
class TLVItemModel;
class TQMColumnHeader;

// A search tells the host its growing item count with this message; the
// count travels as WParam.
constexpr int WM_SETITEMSCOUNT = 1582;

class TSetItemsCountEvent : public QEvent {
public:
    explicit TSetItemsCountEvent(quint32 AWParam);
    static QEvent::Type EventType();
    const quint32 WParam;
};

class TfrmLVSyncsManager : public QWidget, public ILVSyncsHost, public ILVPaintHost {
    Q_OBJECT
public:
    explicit TfrmLVSyncsManager(QWidget *Parent = nullptr);
    ~TfrmLVSyncsManager() override;

    // What the list models drive.
    quint32 ItemsCount() const override;
    void SetItemsCount(quint32 Value) override;
    int FocusedItemIndex() const override;
    void SetFocusedItemIndex(int Value) override;
    void RepaintItem(int ItemIndex) override;
    void RepaintAll() override;
    void MakeVisible(int ItemIndex, bool Partial) override;
    int GetItemAt(int X, int Y) const override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void SetSortingHeaderIcon(int ColumnIndex, int aImageIndex) override;
    TQMColumnHeader *QMColumnHeaders() override { return FQMColumnHeaders.get(); }
    void SetListModel(TBaseFrmLVModel *Model) override;
    // What the three controls show.
    TLVItemModel *ItemModel() const { return FItemModel; }

    // Rectangles and points in the current control's client area.
    QRect GetDisplayRect(quint32 ItemIndex) const;
    QRect GetLabelRect(int ItemIndex) const;
    void SetVertOffset(int Y);
    QPoint ClientToScreen(const QPoint &P) const;
    QPoint ScreenToClient(const QPoint &P) const;
    QPoint OffsetXY() const;
    void SetOffsetXY(const QPoint &Value);

    void EditBegin(int ItemIndex, const QString &LabelValue);
    void EditStop();
    void EditLabelCycleSelection(int ItemIndex);

    TLVViewMode ViewMode() const override { return FViewMode; }
    void SetViewMode(TLVViewMode Value) override;
    QAbstractItemView *CurrentListView() const;
    // The three controls: the tree, the item view and the list view.
    std::array<QAbstractItemView *, 3> ListViews() const;
    // The header's height in vmReport, else 0.
    int HeaderHeight() const;
    bool IsViewModeWithThumbs() const { return FViewMode == vmReportLarge || FViewMode == vmThumbs; }
    bool IsEditing() const { return FIsEditing; }
    QCursor ListCursor() const { return FListCursor; }
    void SetListCursor(const QCursor &Value);
    bool ShowGridLineInReport() const;
    void SetShowGridLineInReport(bool Value);
    int ListModeIndentation() const override { return FListModeIndentation; }
    void SetListModeIndentation(int Value);
    const TLVColors &Colors() const;
    // The window background and text colour also colour the controls.
    void SetColors(const TLVColors &Value);
    TLVHeaderView *ReportHeader() const;
    // The font of the items: the window's, or the one the settings name.
    QFont PanelFont() const;
    TLongPressTracker *LongPressTracker() const { return FLongPressTracker; }

    // The menu of the check boxes (the panel's).
    QPointer<QMenu> CheckBoxPopupMenu;
    // The keys held when the menu being asked for was requested.
    Qt::KeyboardModifiers ContextMenuModifiers() const { return FContextMenuModifiers; }

    // Who answers the host's questions and hears its events; null for the
    // defaults. The handler must outlive the host or be reset first.
    ILVSyncsHandler *Handler() const { return FHandler; }
    void SetHandler(ILVSyncsHandler *Value) { FHandler = Value; }

    // The controls, for the panel's own wiring.
    TLVTreeView *VirtualTree;
    TLVGridView *SmartView;
    TLVGridView *WinListView;
    QLineEdit *edLabelEdit;

    // Painting and measuring, asked by the controls.
    void QueryThumbnail(int ItemIndex, const QRect &Dest, QPainter &Canvas) override;
    void DrawCheckBox(QPainter &Canvas, int ItemIndex, const QRect &ItemRect) override;
    void AfterNodePaint(int ItemIndex, QPainter &Canvas, const QRect &CellRect, int Column) override;
    int ReportRowHeight() const override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void customEvent(QEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;

private:
    bool ValidIndex(qint64 ItemIndex) const { return ItemIndex >= 0 && ItemIndex < qint64(ItemsCount()); }
    // The handler, or one that gives every default.
    ILVSyncsHandler &Events() const;
    bool QueryState(void (ILVSyncsHandler::*Query)(int, bool &), int ItemIndex) const;
    bool ItemSelected(int ItemIndex) const;
    TfrmLVSyncBase *SyncOfMode(TLVViewMode Mode) const;
    void Watch(QObject *Object);
    void ConnectFocusReports(QAbstractItemView *View);
    void FocusChanged(QAbstractItemView *View, const QModelIndex &Current, const QModelIndex &Previous);

    bool ViewEvent(QAbstractItemView *View, QEvent *Event);
    bool ViewportEvent(QAbstractItemView *View, QEvent *Event);
    bool EditorEvent(QEvent *Event);
    bool HeaderEvent(QEvent *Event);
    void MouseDown(QAbstractItemView *View, QMouseEvent *Event, bool &Taken);
    void MouseMove(QAbstractItemView *View, QMouseEvent *Event, bool &Taken);
    void MouseUp(QAbstractItemView *View, QMouseEvent *Event, bool &Taken);
    void ItemDoubleClick(const QPoint &Pos, Qt::KeyboardModifiers Keys);
    // A plain left click selects the clicked item alone; pressed on a
    // selected item it waits for the release, as the press may start a drag
    // of the whole selection.
    void PlainClickPressed(QMouseEvent *Event);
    void PlainClickReleased(QMouseEvent *Event);
    void SelectAlone(int ItemIndex);
    bool KeyDown(QAbstractItemView *View, QKeyEvent *Event);
    void HoverTimerFired();
    QRect CheckBoxRect(const QRect &ItemRect) const;
    // The check-box click and menu: true when the event is consumed.
    bool CheckBoxClick(const QPoint &Pos, Qt::KeyboardModifiers Keys);
    bool CheckBoxMenu(const QPoint &Pos, Qt::KeyboardModifiers Keys);
    bool PosInCheckBoxOf(int ItemIndex, const QPoint &Pos) const;

    // Rubber band; true when the event is taken.
    bool MarqueeHandler(QAbstractItemView *View, QMouseEvent *Event);
    void HideMarquee();
    void UpdateMarqueeSelection(const QRect &Marquee);

    void HeaderSectionResized(int LogicalIndex, int NewSize);
    void FillLastColumn();
    void EditorAccepted();

    QStackedLayout *FStack;
    TLVItemModel *FItemModel;
    std::unique_ptr<TQMColumnHeader> FQMColumnHeaders;
    std::unique_ptr<TfrmLVVTVSync> FVTVSync;
    std::unique_ptr<TfrmLVListViewSync> FLVSync;
    std::unique_ptr<TfrmSmartViewSync> FSVSync;
    TfrmLVSyncBase *FSyncBase;
    TLongPressTracker *FLongPressTracker = nullptr;
    QList<QPointer<QObject>> FWatched;

    ILVSyncsHandler *FHandler = nullptr;
    TLVViewMode FViewMode = vmReport;
    QCursor FListCursor;
    int FListModeIndentation = 2;
    bool FLongPressed = false;
    int FEditLabelOnItemIndex = -1;
    QAction *FEditorAcceptAction;
    int FEditCycle = 0;
    bool FIsEditing = false;
    Qt::KeyboardModifiers FContextMenuModifiers;
    int FPreviousIndexFocused = -1;
    int FHotTrackToSelect = -1;
    int FHotItem = -1;
    int FClickToSelect = -1;
    QPoint FPressPos;
    QPoint FLastMousePos;
    QTimer *FHoverTimer;
    QPoint FHeaderPressPos;

    QRubberBand *SelRectForm;
    bool FMarqueeVisible = false;
    QPoint FSelRectOriginPt;
    TBooleanArray FSelectionSnapShot;
    TIntegerArray FItemsUnderSelRect;
};

} // namespace panels
