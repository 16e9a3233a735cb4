/*
 * Shows one item model through three stacked views, a table for the report modes and two grids for
 * the others, and turns their input into calls on a handler. FSyncBase points to the adapter of
 * the view in front, and SetViewMode is where it changes, carrying count and focus over. Mouse,
 * key, focus and menu events arrive through the event filter before the views see them; a true
 * result keeps an event from the view. Selection lives with the handler: clicks and the rubber
 * band send it item states, and painting reads them back through the model. Column widths and the
 * rename editor are kept in step with the view in front.
 */
#include "panels/frmLVSyncsManager.h"

#include "foundation/clsQMImageList.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinColors.h"
#include "panels/clsQMColumnHeader.h"
#include "panels/uLVItemModel.h"
#include "panels/uLongPressTracker.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyleHints>
#include <QStyleOptionViewItem>
#include <QTimer>

namespace panels {

using foundation::ScaledPixelTable;

namespace {

// Qt has no hint for the system's hover time.
constexpr int ListViewHoverTimeMs = 400;
// Ctrl + arrow scrolls by this many pixels.
constexpr int CtrlArrowScrollStep = 32;
// Unscaled, like the editor width below; both go through ScaledPixelTable where they are used.
constexpr int CheckBoxSize = 16;
constexpr int EditorMinWidthInIconModes = 180;
constexpr int DesignColumnCount = 8;
// Indexed by logical column, in the same order as the titles in DesignColumns.
constexpr std::array<int, DesignColumnCount> DesignColumnWidths{270, 20, 90, 120, 120, 120, 120, 50};

// Mouse events carry their own button state, which is what held at the time of the event. Other
// events have none, so the application's present button state is used. A double click is marked
// with ssDouble on top of the usual flags.
TShiftState ShiftOf(const QInputEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonRelease ||
        Event->type() == QEvent::MouseMove || Event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<const QMouseEvent *>(Event);
        TShiftState state = ShiftStateOf(mouse->modifiers(), mouse->buttons());
        if (Event->type() == QEvent::MouseButtonDblClick)
            state |= ssDouble;
        return state;
    }
    return ShiftStateOf(Event->modifiers(), QGuiApplication::mouseButtons());
}

// Walks the visual order from the right, so columns the user has moved are judged by where they
// stand now. The result is a logical index, or -1 when all columns are hidden.
int LastVisibleColumn(const QHeaderView &Header)
{
    for (int visual = Header.count() - 1; visual >= 0; --visual) {
        const int logical = Header.logicalIndex(visual);
        if (!Header.isSectionHidden(logical))
            return logical;
    }
    return -1;
}

QList<TLVColumn> DesignColumns()
{
    const QStringList titles{QStringLiteral("Name"),         QString(),
                             QStringLiteral("Size"),         QStringLiteral("Type"),
                             QStringLiteral("ModDate"),      QStringLiteral("LastAccessDate"),
                             QStringLiteral("CreationDate"), QStringLiteral("Attributes")};
    QList<TLVColumn> columns;
    for (int i = 0; i < DesignColumnCount; ++i)
        columns.append({titles[i], Qt::AlignLeft, i});
    return columns;
}

} // namespace

// Carries a new item count as an event; customEvent unpacks it and calls SetItemsCount, so a count
// can be posted instead of set directly.
TSetItemsCountEvent::TSetItemsCountEvent(quint32 AWParam)
    : QEvent(EventType()), WParam(AWParam)
{
}

QEvent::Type TSetItemsCountEvent::EventType()
{
    return QEvent::Type(QEvent::User + WM_SETITEMSCOUNT);
}

TfrmLVSyncsManager::TfrmLVSyncsManager(QWidget *Parent)
    : QWidget(Parent), FStack(new QStackedLayout(this)), FItemModel(new TLVItemModel(this)),
      FHoverTimer(new QTimer(this))
{
    // Single shot, and started again by each mouse move over an item in single-click mode, so it
    // fires only after the pointer has rested for the whole interval.
    FHoverTimer->setObjectName(QStringLiteral("HoverTimer"));
    FHoverTimer->setSingleShot(true);
    FHoverTimer->setInterval(ListViewHoverTimeMs);
    connect(FHoverTimer, &QTimer::timeout, this, &TfrmLVSyncsManager::HoverTimerFired);
    FItemModel->SetFont(PanelFont());

    VirtualTree = new TLVTreeView(this, this);
    VirtualTree->setObjectName(QStringLiteral("VirtualTree"));
    SmartView = new TLVGridView(this);
    SmartView->setObjectName(QStringLiteral("SmartView"));
    WinListView = new TLVGridView(this);
    WinListView->setObjectName(QStringLiteral("WinListView"));
    FStack->setContentsMargins(0, 0, 0, 0);
    FStack->addWidget(VirtualTree);
    FStack->addWidget(SmartView);
    FStack->addWidget(WinListView);

    // The adapters are owned here, while each delegate gets its view as parent. The report adapter
    // is the first active one, so FSyncBase can be used before any SetViewMode call.
    FVTVSync = std::make_unique<TfrmLVVTVSync>(VirtualTree, FItemModel);
    FSVSync = std::make_unique<TfrmSmartViewSync>(SmartView, FItemModel, new TLVSmartViewDelegate(this, SmartView));
    FLVSync = std::make_unique<TfrmLVListViewSync>(WinListView, FItemModel, new TLVListDelegate(this, WinListView));
    FSyncBase = FVTVSync.get();

    // The columns must be in the model before their sections can be given widths. The widths are
    // set before sectionResized is connected, because HeaderSectionResized uses FQMColumnHeaders,
    // which is created only after this loop.
    FItemModel->SetColumns(DesignColumns());
    for (int i = 0; i < DesignColumnCount; ++i)
        VirtualTree->header()->resizeSection(i, DesignColumnWidths[i]);
    FQMColumnHeaders = std::make_unique<TQMColumnHeader>(VirtualTree);
    FVTVSync->QMColumnHeaders = FQMColumnHeaders.get();
    connect(VirtualTree->header(), &QHeaderView::sectionResized, this,
            [this](int Logical, int, int NewSize) { HeaderSectionResized(Logical, NewSize); });
    connect(VirtualTree->header(), &QHeaderView::sectionMoved, this, [this] { FillLastColumn(); });

    SelRectForm = new QRubberBand(QRubberBand::Rectangle, VirtualTree->viewport());
    SelRectForm->hide();

    edLabelEdit = new QLineEdit(this);
    edLabelEdit->setObjectName(QStringLiteral("edLabelEdit"));
    edLabelEdit->hide();
    // The editor shows at the first rename: its icon is looked up in the
    // theme then, not while the window is built.
    FEditorAcceptAction = edLabelEdit->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(FEditorAcceptAction, &QAction::triggered, this, &TfrmLVSyncsManager::EditorAccepted);

    // The focus reports hang on each view's selection model. Qt gives a view a new selection model
    // when another model is set on it, so replacing the model later would silently end these
    // reports.
    for (QAbstractItemView *view : ListViews()) {
        view->setFrameShape(QFrame::NoFrame);
        Watch(view);
        Watch(view->viewport());
        ConnectFocusReports(view);
    }
    Watch(VirtualTree->header()->viewport());
    Watch(edLabelEdit);

    FStack->setCurrentWidget(VirtualTree);
    setFocusProxy(VirtualTree);
    setFocusPolicy(Qt::StrongFocus);
}

// The base class deletes the child views after this class's members are gone. Event filters and
// signal connections are therefore cut first; otherwise events sent while the views are torn down
// would reach adapters that no longer exist.
TfrmLVSyncsManager::~TfrmLVSyncsManager()
{
    delete FLongPressTracker;
    // The guarded pointers turn null when a watched object is deleted earlier, so such entries are
    // skipped.
    for (const QPointer<QObject> &watched : std::as_const(FWatched))
        if (watched)
            watched->removeEventFilter(this);
    for (QAbstractItemView *view : ListViews())
        disconnect(view->selectionModel(), nullptr, this, nullptr);
    disconnect(VirtualTree->header(), nullptr, this, nullptr);
    // Emptied only after the selection models are disconnected, since losing the current item
    // would otherwise run FocusChanged during destruction.
    FItemModel->SetCount(0);
}

std::array<QAbstractItemView *, 3> TfrmLVSyncsManager::ListViews() const
{
    return {VirtualTree, SmartView, WinListView};
}

// An object watched here must also be recognised in eventFilter, which tells the sources apart by
// pointer.
void TfrmLVSyncsManager::Watch(QObject *Object)
{
    Object->installEventFilter(this);
    FWatched.append(Object);
}

void TfrmLVSyncsManager::ConnectFocusReports(QAbstractItemView *View)
{
    connect(View->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, View](const QModelIndex &Current, const QModelIndex &Previous) {
                FocusChanged(View, Current, Previous);
            });
}

// A control never ends up without a focused item while it has items; every
// other change is reported with the index focused before.
void TfrmLVSyncsManager::FocusChanged(QAbstractItemView *View, const QModelIndex &Current,
                                      const QModelIndex &Previous)
{
    // Only SmartView gets its lost focus back here; for the other views the loss is just not
    // reported. The repair waits for the event loop so that the change in progress can finish,
    // then checks again, because by then another item may be current or the row may be gone. With
    // View as context, the call is dropped if the view is deleted first.
    if (!Current.isValid()) {
        if (View == SmartView && Previous.isValid() && ValidIndex(Previous.row()))
            QTimer::singleShot(0, View, [View, row = Previous.row()] {
                if (!View->currentIndex().isValid() && row < View->model()->rowCount())
                    View->setCurrentIndex(View->model()->index(row, 0));
            });
        return;
    }
    // -1 stands for no earlier item. Only the view in front reports, so focus changes in a view
    // that SetViewMode is still preparing stay silent.
    FPreviousIndexFocused = Previous.isValid() ? Previous.row() : -1;
    if (View == CurrentListView())
        Events().OnLVFocusChanged(View, FPreviousIndexFocused, Current.row());
}

// Model-facing operations

quint32 TfrmLVSyncsManager::ItemsCount() const
{
    return FSyncBase->GetItemsCount();
}

// The remembered previous focus is dropped, since its index may now mean another item. The hot
// item is kept if it still exists: with hot item 5, a count of 6 keeps it and a count of 5 resets
// it to -1.
void TfrmLVSyncsManager::SetItemsCount(quint32 Value)
{
    FSyncBase->SetItemsCount(Value);
    FPreviousIndexFocused = -1;
    if (FHotItem >= int(Value))
        FHotItem = -1;
}

int TfrmLVSyncsManager::FocusedItemIndex() const
{
    return FSyncBase->GetFocusedItemIndex();
}

void TfrmLVSyncsManager::SetFocusedItemIndex(int Value)
{
    FSyncBase->SetFocusedItemIndex(Value);
}

// Indexes out of range are ignored, and callers lean on that: they pass -1 freely for "no focused
// item" or "no hot item".
void TfrmLVSyncsManager::RepaintItem(int ItemIndex)
{
    if (ValidIndex(ItemIndex))
        FSyncBase->RepaintItem(ItemIndex);
}

void TfrmLVSyncsManager::RepaintAll()
{
    FSyncBase->RepaintAll();
}

void TfrmLVSyncsManager::MakeVisible(int ItemIndex, bool Partial)
{
    if (ValidIndex(ItemIndex))
        FSyncBase->MakeVisible(ItemIndex, Partial);
}

int TfrmLVSyncsManager::GetItemAt(int X, int Y) const
{
    return FSyncBase->GetItemAt(X, Y);
}

void TfrmLVSyncsManager::BeginUpdate()
{
    FSyncBase->BeginUpdate();
}

void TfrmLVSyncsManager::EndUpdate()
{
    FSyncBase->EndUpdate();
}

// A negative image index, or one that yields no picture, removes the icon from the column.
void TfrmLVSyncsManager::SetSortingHeaderIcon(int ColumnIndex, int aImageIndex)
{
    QImage picture;
    if (aImageIndex >= 0)
        picture = foundation::SystemImageOfIndex(aImageIndex, ScaledPixelTable[CheckBoxSize]);
    FItemModel->SetSortIcon(ColumnIndex, picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
}

QRect TfrmLVSyncsManager::GetDisplayRect(quint32 ItemIndex) const
{
    return ValidIndex(ItemIndex) ? FSyncBase->GetDisplayRect(ItemIndex) : QRect();
}

QRect TfrmLVSyncsManager::GetLabelRect(int ItemIndex) const
{
    return ValidIndex(ItemIndex) ? FSyncBase->GetLabelRect(ItemIndex) : QRect();
}

void TfrmLVSyncsManager::SetVertOffset(int Y)
{
    FSyncBase->SetVertOffset(Y);
}

QPoint TfrmLVSyncsManager::ClientToScreen(const QPoint &P) const
{
    return FSyncBase->ClientToScreen(P);
}

QPoint TfrmLVSyncsManager::ScreenToClient(const QPoint &P) const
{
    return FSyncBase->ScreenToClient(P);
}

QPoint TfrmLVSyncsManager::OffsetXY() const
{
    return FSyncBase->GetOffsetXY();
}

void TfrmLVSyncsManager::SetOffsetXY(const QPoint &Value)
{
    FSyncBase->SetOffsetXY(Value);
}

// Properties

QAbstractItemView *TfrmLVSyncsManager::CurrentListView() const
{
    return FSyncBase->View();
}

// Zero in the other modes, also when the same table control shows them.
int TfrmLVSyncsManager::HeaderHeight() const
{
    return FSyncBase == FVTVSync.get() && FViewMode == vmReport ? VirtualTree->header()->height() : 0;
}

// The cursor is kept because SetViewMode must give it to the next view, and MouseMove puts it back
// after the pointing hand.
void TfrmLVSyncsManager::SetListCursor(const QCursor &Value)
{
    FListCursor = Value;
    CurrentListView()->viewport()->setCursor(Value);
}

bool TfrmLVSyncsManager::ShowGridLineInReport() const
{
    return VirtualTree->ShowGridLines;
}

void TfrmLVSyncsManager::SetShowGridLineInReport(bool Value)
{
    VirtualTree->ShowGridLines = Value;
    VirtualTree->viewport()->update();
}

// Raised to at least 1, so 0 and -5 both become 1. The value is one the controls can ask for while
// measuring, hence the new layout.
void TfrmLVSyncsManager::SetListModeIndentation(int Value)
{
    FListModeIndentation = qMax(1, Value);
    WinListView->doItemsLayout();
}

const TLVColors &TfrmLVSyncsManager::Colors() const
{
    return FItemModel->Colors();
}

// The model gets the whole set, while the palettes of all three views take only background and
// text. A colour that converts to an invalid QColor leaves the palette entry as it was.
void TfrmLVSyncsManager::SetColors(const TLVColors &Value)
{
    FItemModel->SetColors(Value);
    for (QAbstractItemView *view : ListViews()) {
        QPalette palette = view->palette();
        const QColor background = foundation::ColorToQColor(Value.WindowBackground);
        const QColor text = foundation::ColorToQColor(Value.Texte);
        if (background.isValid())
            palette.setColor(QPalette::Base, background);
        if (text.isValid())
            palette.setColor(QPalette::Text, text);
        view->setPalette(palette);
    }
}

TLVHeaderView *TfrmLVSyncsManager::ReportHeader() const
{
    return VirtualTree->Header();
}

// Starts from the widget's own font and replaces family and size separately, each only if its
// setting is filled. The settings are read on each call, so a change shows at the next SetViewMode
// or EditBegin.
QFont TfrmLVSyncsManager::PanelFont() const
{
    QFont panelFont = font();
    if (!foundation::GUIFont.isEmpty())
        panelFont.setFamily(foundation::GUIFont);
    if (foundation::GUIFontSize > 0)
        panelFont.setPointSize(foundation::GUIFontSize);
    return panelFont;
}

// The icon and thumbnail modes share one control, and any mode not named here falls to the report
// table. Two different modes can thus give the same adapter.
TfrmLVSyncBase *TfrmLVSyncsManager::SyncOfMode(TLVViewMode Mode) const
{
    switch (Mode) {
    case vmIcon:
    case vmThumbs:
        return FSVSync.get();
    case vmList:
        return FLVSync.get();
    default:
        return FVTVSync.get();
    }
}

// Count and focus survive a mode change; scroll positions, the hot item and
// the rubber band do not.
void TfrmLVSyncsManager::SetViewMode(TLVViewMode Value)
{
    // Asked before the stack changes pages, because hiding the old view moves the focus away and
    // the answer would be lost.
    const QWidget *focusWidget = QApplication::focusWidget();
    const bool hadFocus = focusWidget && (focusWidget == this || isAncestorOf(focusWidget));
    if (!FLongPressTracker)
        FLongPressTracker = new TLongPressTracker(this);
    FLongPressed = false;
    FLongPressTracker->OnLongPress = [this](QWidget *) { FLongPressed = true; };

    HideMarquee();
    FHotItem = -1;
    FViewMode = Value;
    // Read from the old adapter, so this must come before FSyncBase is switched.
    const quint32 count = FSyncBase->GetItemsCount();
    const int focused = FSyncBase->GetFocusedItemIndex();

    TfrmLVSyncBase *sync = SyncOfMode(Value);
    QAbstractItemView *view = sync->View();
    view->setFont(PanelFont());
    FItemModel->SetFont(PanelFont());
    FItemModel->SetOddRowsShaded(sync == FVTVSync.get());
    sync->ApplyViewMode(Value);
    // The new control gets its count while the old adapter is still the active one. If the mode
    // brings another control, focus changes caused by this are not reported to the handler.
    sync->SetItemsCount(count);
    FSyncBase = sync;
    FStack->setCurrentWidget(view);
    view->viewport()->setCursor(FListCursor);
    edLabelEdit->hide();
    FIsEditing = false;
    setFocusProxy(view);
    // The band's geometry is in viewport coordinates, so it has to be a child of the viewport now
    // in front.
    SelRectForm->setParent(view->viewport());
    SelRectForm->hide();

    if (hadFocus && view->focusPolicy() != Qt::NoFocus)
        view->setFocus();
    // These go to the new adapter, as FSyncBase has been switched. With nothing focused the index
    // is -1, and MakeVisible then does nothing.
    SetFocusedItemIndex(focused);
    MakeVisible(focused, false);
    FillLastColumn();
}

// Painting and measuring

ILVSyncsHandler &TfrmLVSyncsManager::Events() const
{
    // While no handler is set, a shared object of the interface class takes the calls, so callers
    // need no null check. Code that must behave differently without a handler, such as SelectAlone
    // and MarqueeHandler, tests FHandler itself.
    static ILVSyncsHandler defaults;
    return FHandler ? *FHandler : defaults;
}

// Calls one of the handler's yes/no queries through a member pointer. The answer is false for an
// index out of range, and also when the query leaves its argument untouched.
bool TfrmLVSyncsManager::QueryState(void (ILVSyncsHandler::*Query)(int, bool &), int ItemIndex) const
{
    bool state = false;
    if (ValidIndex(ItemIndex))
        (Events().*Query)(ItemIndex, state);
    return state;
}

bool TfrmLVSyncsManager::ItemSelected(int ItemIndex) const
{
    return ValidIndex(ItemIndex) && FItemModel->index(ItemIndex, 0).data(SelectedRole).toBool();
}

void TfrmLVSyncsManager::SetListModel(TBaseFrmLVModel *Model)
{
    FItemModel->SetListModel(Model);
}

void TfrmLVSyncsManager::QueryThumbnail(int ItemIndex, const QRect &Dest, QPainter &Canvas)
{
    if (ValidIndex(ItemIndex))
        Events().OnLVQueryThumbnail(ItemIndex, Dest, Canvas);
}

// Left edge of the item, centred vertically. With a box of 16 and an item 20 high whose top is
// 100, the box starts at 100 + (20 - 16) / 2 = 102. Painting and hit testing both use this, so
// they agree.
QRect TfrmLVSyncsManager::CheckBoxRect(const QRect &ItemRect) const
{
    const int size = ScaledPixelTable[CheckBoxSize];
    return {ItemRect.left(), ItemRect.top() + (ItemRect.height() - size) / 2, size, size};
}

void TfrmLVSyncsManager::DrawCheckBox(QPainter &Canvas, int ItemIndex, const QRect &ItemRect)
{
    // The up-folder entry has no box. A ticked box is always drawn, an unticked one only on the
    // hot item and not while a rubber band is shown, which is why MouseMove repaints items as the
    // hot one changes.
    if (!foundation::ShowCheckBoxes || QueryState(&ILVSyncsHandler::OnQueryIsUpDirDotDot, ItemIndex))
        return;
    const bool ticked = ItemSelected(ItemIndex);
    if (!ticked && (ItemIndex != FHotItem || FMarqueeVisible))
        return;
    QStyleOptionViewItem box;
    box.rect = CheckBoxRect(ItemRect);
    box.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
    box.palette = CurrentListView()->palette();
    style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, &Canvas, CurrentListView());
}

void TfrmLVSyncsManager::AfterNodePaint(int ItemIndex, QPainter &Canvas, const QRect &CellRect, int Column)
{
    Events().OnQueryAfterNodePaint(ItemIndex, Canvas, CellRect, Column);
}

int TfrmLVSyncsManager::ReportRowHeight() const
{
    return VirtualTree->DefaultNodeHeight();
}

// Events

void TfrmLVSyncsManager::customEvent(QEvent *Event)
{
    // The type is compared before the cast; other custom events go to the base class.
    if (Event->type() == TSetItemsCountEvent::EventType())
        SetItemsCount(static_cast<TSetItemsCountEvent *>(Event)->WParam);
    else
        QWidget::customEvent(Event);
}

void TfrmLVSyncsManager::focusInEvent(QFocusEvent *Event)
{
    CurrentListView()->setFocus(Event->reason());
}

bool TfrmLVSyncsManager::eventFilter(QObject *Watched, QEvent *Event)
{
    // Exceptions must not travel through Qt's event dispatch. One thrown by a handler is logged,
    // and the event then continues to its control as if it had not been filtered.
    try {
        if (Watched == edLabelEdit)
            return EditorEvent(Event);
        if (Watched == VirtualTree->header()->viewport())
            return HeaderEvent(Event);
        for (QAbstractItemView *view : ListViews()) {
            if (Watched == view)
                return ViewEvent(view, Event);
            if (Watched == view->viewport())
                return ViewportEvent(view, Event);
        }
    } catch (const std::exception &error) {
        qWarning("List view: %s", error.what());
    }
    return QWidget::eventFilter(Watched, Event);
}

bool TfrmLVSyncsManager::ViewEvent(QAbstractItemView *View, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::KeyPress:
        return KeyDown(View, static_cast<QKeyEvent *>(Event));
    case QEvent::FocusIn:
        // Entering the report table or the list with nothing focused puts the focus on the first
        // item, so the keyboard has a place to start from. SmartView is left as it is.
        if (View != SmartView) {
            if (ItemsCount() > 0 && FocusedItemIndex() < 0)
                SetFocusedItemIndex(0);
            RepaintItem(FocusedItemIndex());
        }
        Events().OnLVEnter();
        return false;
    case QEvent::FocusOut:
        Events().OnLVExit();
        if (ItemsCount() > 0)
            RepaintItem(FocusedItemIndex());
        return false;
    default:
        return false;
    }
}

bool TfrmLVSyncsManager::ViewportEvent(QAbstractItemView *View, QEvent *Event)
{
    // A view that is not in front gets its events unfiltered, so its resizes and stray mouse
    // events do not act on the active mode.
    if (View != CurrentListView())
        return false;
    // The last column follows the list's width; the event still goes on to the table.
    if (Event->type() == QEvent::Resize && View == VirtualTree)
        FillLastColumn();
    bool taken = false;
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
        MouseDown(View, static_cast<QMouseEvent *>(Event), taken);
        return taken;
    case QEvent::MouseMove:
        MouseMove(View, static_cast<QMouseEvent *>(Event), taken);
        return taken;
    case QEvent::MouseButtonRelease:
        MouseUp(View, static_cast<QMouseEvent *>(Event), taken);
        return taken;
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(Event);
        // With HotTrackAndSingleClick the release already opens the item in MouseUp, so reacting
        // here too would open it twice.
        if (mouse->button() == Qt::LeftButton && !foundation::HotTrackAndSingleClick)
            ItemDoubleClick(mouse->position().toPoint(), mouse->modifiers());
        return false;
    }
    case QEvent::ContextMenu: {
        const auto *menu = static_cast<QContextMenuEvent *>(Event);
        FContextMenuModifiers = menu->modifiers();
        // A menu asked for by the keyboard is the focused item's, with no
        // mouse position.
        if (menu->reason() == QContextMenuEvent::Keyboard)
            Events().OnLVContextPopup(FocusedItemIndex(), QPoint(-1, -1));
        else if (!CheckBoxMenu(menu->pos(), menu->modifiers()))
            Events().OnLVContextPopup(GetItemAt(menu->pos().x(), menu->pos().y()), menu->pos());
        // Taken in each case, so the view does not handle the menu request again.
        return true;
    }
    case QEvent::ToolTip: {
        const auto *help = static_cast<QHelpEvent *>(Event);
        Events().OnLVQueryDisplayInfotip(GetItemAt(help->pos().x(), help->pos().y()));
        return true;
    }
    default:
        return false;
    }
}

// The handler hears of the press first, then the plain click is judged, and the band comes last. A
// press that starts a band is taken, so the view does not act on it.
void TfrmLVSyncsManager::MouseDown(QAbstractItemView *View, QMouseEvent *Event, bool &Taken)
{
    const QPoint pos = Event->position().toPoint();
    FLastMousePos = pos;
    Events().OnLVQueryMouseDown(Event->button(), ShiftOf(Event), pos.x(), pos.y());
    PlainClickPressed(Event);
    Taken = MarqueeHandler(View, Event);
}

void TfrmLVSyncsManager::MouseMove(QAbstractItemView *View, QMouseEvent *Event, bool &Taken)
{
    const QPoint pos = Event->position().toPoint();
    FLastMousePos = pos;
    // Once the pointer has travelled the drag distance, the release no longer counts as a click
    // and the selection is left whole. The distance is the sum of both axes: with a limit of 10, 6
    // right and 5 down make 11 and cancel the click.
    if ((pos - FPressPos).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance())
        FClickToSelect = -1;
    View->viewport()->setCursor(FListCursor);
    Taken = MarqueeHandler(View, Event);
    if (Taken)
        return;
    // Hot items are tracked for check boxes as well, since an unticked box is drawn only on the
    // hot item.
    if (foundation::HotTrackAndSingleClick || foundation::ShowCheckBoxes) {
        const int previousHot = FHotItem;
        FHotItem = GetItemAt(pos.x(), pos.y());
        if (foundation::HotTrackAndSingleClick && FHotItem >= 0) {
            View->viewport()->setCursor(Qt::PointingHandCursor);
            FHotTrackToSelect = FHotItem;
            // Starting a running timer begins its interval anew, so the time counts from the last
            // move.
            FHoverTimer->start();
        }
        if (FHotItem != previousHot) {
            RepaintItem(previousHot);
            RepaintItem(FHotItem);
        }
    }
    Events().OnLVQueryMouseMove(ShiftOf(Event), pos.x(), pos.y());
}

void TfrmLVSyncsManager::MouseUp(QAbstractItemView *View, QMouseEvent *Event, bool &Taken)
{
    const QPoint pos = Event->position().toPoint();
    FLastMousePos = pos;
    Events().OnLVQueryMouseUp(Event->button(), ShiftOf(Event), pos.x(), pos.y());
    if (FLongPressed) {
        FLongPressed = false;
        if (Event->button() == Qt::LeftButton && GetItemAt(pos.x(), pos.y()) >= 0)
            Events().OnLVQueryItemLongPress(FocusedItemIndex());
    }
    // Noted beforehand because MarqueeHandler hides the band when the left button is up. A release
    // that ends a band must not also count as a click.
    const bool marqueeWasShown = FMarqueeVisible;
    Taken = MarqueeHandler(View, Event);
    if (Event->button() != Qt::LeftButton || marqueeWasShown)
        return;
    PlainClickReleased(Event);
    // In single-click mode the release does what a double click does otherwise, including the
    // check box test inside ItemDoubleClick.
    if (foundation::HotTrackAndSingleClick)
        ItemDoubleClick(pos, Event->modifiers());
    else
        Taken = CheckBoxClick(pos, Event->modifiers()) || Taken;
}

void TfrmLVSyncsManager::PlainClickPressed(QMouseEvent *Event)
{
    FClickToSelect = -1;
    FPressPos = Event->position().toPoint();
    // With Ctrl or Shift held the click is not a plain one, and the selection is not reduced to
    // one item here.
    if (Event->button() != Qt::LeftButton || (Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
        return;
    const int item = GetItemAt(FPressPos.x(), FPressPos.y());
    // The check box toggles its item alone, on the release.
    if (item < 0 || (foundation::ShowCheckBoxes && PosInCheckBoxOf(item, FPressPos)))
        return;
    // Pressing an item that is already selected changes nothing yet, because the press may begin a
    // drag of the whole selection; PlainClickReleased decides. An unselected item is selected at
    // once, so a drag from it takes that item alone.
    if (ItemSelected(item))
        FClickToSelect = item;
    else
        SelectAlone(item);
}

void TfrmLVSyncsManager::PlainClickReleased(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    // The release must be over the item that was pressed; MouseMove has already cleared the mark
    // if the pointer went too far.
    if (FClickToSelect >= 0 && GetItemAt(pos.x(), pos.y()) == FClickToSelect)
        SelectAlone(FClickToSelect);
    FClickToSelect = -1;
}

// The up-folder entry is never selected; clicking it only clears the
// selection.
void TfrmLVSyncsManager::SelectAlone(int ItemIndex)
{
    if (!FHandler)
        return;
    TBooleanArray selection;
    // The loop runs over a snapshot, so the changes it sends do not disturb it, and only selected
    // items are told to clear. With 1 and 4 selected and a click on 4, item 1 gets false, then 4
    // gets true.
    FHandler->OnQuerySelectionSnapShot(selection);
    for (int i = 0; i < selection.size(); ++i) {
        if (selection[i] && i != ItemIndex) {
            bool state = false;
            FHandler->OnLVItemSelChngdByList(i, state);
        }
    }
    bool state = !QueryState(&ILVSyncsHandler::OnQueryIsUpDirDotDot, ItemIndex);
    FHandler->OnLVItemSelChngdByList(ItemIndex, state);
}

// A double click on the check box counts as a tick and does not open the item.
void TfrmLVSyncsManager::ItemDoubleClick(const QPoint &Pos, Qt::KeyboardModifiers Keys)
{
    if (!CheckBoxClick(Pos, Keys))
        Events().OnLVItemDblClick(GetItemAt(Pos.x(), Pos.y()));
}

bool TfrmLVSyncsManager::KeyDown(QAbstractItemView *View, QKeyEvent *Event)
{
    int key = Event->key();
    // The handler may change the key, and the switch below uses its answer. Setting it to 0 means
    // the key is dealt with, and the view does not get it.
    Events().OnLVQueryKeyDown(key, ShiftOf(Event));
    if (key == 0)
        return true;
    // Ctrl with an arrow scrolls the two grid views without moving the focus. The report table
    // keeps its own handling, and sideways scrolling is for the list mode alone.
    if (!(Event->modifiers() & Qt::ControlModifier) || View == VirtualTree)
        return false;
    QScrollBar *vertical = View->verticalScrollBar();
    QScrollBar *horizontal = View->horizontalScrollBar();
    const int step = CtrlArrowScrollStep;
    switch (key) {
    case Qt::Key_Up:
        vertical->setValue(vertical->value() - step);
        break;
    case Qt::Key_Down:
        vertical->setValue(vertical->value() + step);
        break;
    case Qt::Key_Left:
        if (View != WinListView)
            return false;
        horizontal->setValue(horizontal->value() - step);
        break;
    case Qt::Key_Right:
        if (View != WinListView)
            return false;
        horizontal->setValue(horizontal->value() + step);
        break;
    default:
        return false;
    }
    View->viewport()->update();
    return true;
}

void TfrmLVSyncsManager::HoverTimerFired()
{
    FHoverTimer->stop();
    // The list may have scrolled or changed since the timer started, so the item under the last
    // known position must still be the one that started it.
    if (GetItemAt(FLastMousePos.x(), FLastMousePos.y()) != FHotTrackToSelect || FHotTrackToSelect < 0)
        return;
    if (!window()->isActiveWindow())
        return;
    QAbstractItemView *view = CurrentListView();
    if (view->focusPolicy() != Qt::NoFocus)
        view->setFocus();
    // Resting on an item moves the focus to it; nothing here selects it.
    SetFocusedItemIndex(FHotTrackToSelect);
    RepaintItem(FHotTrackToSelect);
}

// Check boxes

bool TfrmLVSyncsManager::PosInCheckBoxOf(int ItemIndex, const QPoint &Pos) const
{
    // The sign is tested before the conversion to unsigned, which would turn -1 into 4294967295.
    return ItemIndex >= 0 && CheckBoxRect(GetDisplayRect(quint32(ItemIndex))).contains(Pos);
}

bool TfrmLVSyncsManager::CheckBoxClick(const QPoint &Pos, Qt::KeyboardModifiers Keys)
{
    // With Ctrl or Shift held the click belongs to the selection, and during a rubber band the
    // boxes do not react. False tells the caller to treat the click as an ordinary one.
    if (!foundation::ShowCheckBoxes || FMarqueeVisible || (Keys & (Qt::ControlModifier | Qt::ShiftModifier)))
        return false;
    const int item = GetItemAt(Pos.x(), Pos.y());
    if (!PosInCheckBoxOf(item, Pos))
        return false;
    if (CurrentListView() == WinListView) {
        const int previous = FocusedItemIndex();
        SetFocusedItemIndex(item);
        RepaintItem(previous);
        RepaintItem(item);
    }
    if (!FHandler || QueryState(&ILVSyncsHandler::OnQueryIsUpDirDotDot, FocusedItemIndex()))
        return false;
    FHandler->OnLVItemCheckClicked(item);
    return true;
}

bool TfrmLVSyncsManager::CheckBoxMenu(const QPoint &Pos, Qt::KeyboardModifiers Keys)
{
    if (!foundation::ShowCheckBoxes || FMarqueeVisible || (Keys & (Qt::ControlModifier | Qt::ShiftModifier)))
        return false;
    const int item = GetItemAt(Pos.x(), Pos.y());
    if (!PosInCheckBoxOf(item, Pos) || !CheckBoxPopupMenu || QueryState(&ILVSyncsHandler::OnQueryIsUpDirDotDot, FocusedItemIndex()))
        return false;
    // The menu opens only on the hot item, but the request counts as handled either way, so the
    // ordinary context menu does not appear over a check box.
    if (item == FHotItem)
        CheckBoxPopupMenu->popup(CurrentListView()->viewport()->mapToGlobal(Pos));
    return true;
}

// Rubber band

void TfrmLVSyncsManager::HideMarquee()
{
    // Ends the band only; the selection it has made stays.
    FMarqueeVisible = false;
    SelRectForm->hide();
    FItemsUnderSelRect.clear();
}

bool TfrmLVSyncsManager::MarqueeHandler(QAbstractItemView *View, QMouseEvent *Event)
{
    // Without a panel to take the selection there is no rubber band.
    if (!foundation::ShowRectangleMarquee || !FHandler)
        return false;
    // Besides the release, this also catches a move that arrives with the button already up, so a
    // band does not linger if its release went elsewhere.
    if (!(Event->buttons() & Qt::LeftButton)) {
        HideMarquee();
        return false;
    }
    const QPoint pos = Event->position().toPoint();
    if (Event->type() == QEvent::MouseButtonPress && Event->button() == Qt::LeftButton) {
        // A band starts on empty space only; a press on an item is left to clicking and dragging.
        if (FMarqueeVisible || GetItemAt(pos.x(), pos.y()) >= 0)
            return false;
        SelRectForm->setParent(View->viewport());
        FSelRectOriginPt = pos;
        SelRectForm->setGeometry(QRect(pos, QSize()));
        SelRectForm->show();
        FMarqueeVisible = true;
        FSelectionSnapShot.clear();
        FItemsUnderSelRect.clear();
        // The selection as it was before the band, from which UpdateMarqueeSelection restores the
        // items the band leaves again.
        FHandler->OnQuerySelectionSnapShot(FSelectionSnapShot);
        return true;
    }
    if (Event->type() != QEvent::MouseMove || !FMarqueeVisible)
        return false;
    // The band starts once the pointer leaves the drag distance on either
    // axis, so a purely horizontal sweep across a row of icons selects too.
    const int threshold = QGuiApplication::styleHints()->startDragDistance();
    const QPoint moved = pos - FSelRectOriginPt;
    // Each axis is tested by itself, unlike the summed distance in MouseMove. With a limit of 10,
    // a move of 12 across and 0 down passes, while 9 across and 9 down does not.
    if (std::abs(moved.x()) < threshold && std::abs(moved.y()) < threshold)
        return false;
    const QRect client = View->viewport()->rect();
    // The pointer can leave the viewport while the button is held, so the corner is held at the
    // edge: in a viewport 200 wide, x = 250 becomes 199.
    const QPoint clamped(qBound(client.left(), pos.x(), client.right()),
                         qBound(client.top(), pos.y(), client.bottom()));
    // Normalised because the pointer may be above or left of the starting point, which would give
    // a negative size.
    const QRect marquee = QRect(FSelRectOriginPt, clamped).normalized();
    SelRectForm->setGeometry(marquee);
    UpdateMarqueeSelection(marquee);
    return true;
}

// Only items on screen can meet the band: it never leaves the client area.
void TfrmLVSyncsManager::UpdateMarqueeSelection(const QRect &Marquee)
{
    TIntegerArray inside;
    const auto [first, last] = FSyncBase->VisibleRange();
    // An empty list gives the range -1, -1 and the loop does not run. The range has a small
    // margin, so the rectangle test still decides for each item.
    for (int i = first; i >= 0 && i <= last; ++i)
        if (GetDisplayRect(quint32(i)).intersects(Marquee))
            inside.append(i);
    // Items that have left the band get back the state they had before it. If 3 was selected and 4
    // was not, and the band passes over both and withdraws, 3 stays selected and 4 is cleared.
    // Items beyond the snapshot count as unselected.
    for (int previous : std::as_const(FItemsUnderSelRect)) {
        if (!inside.contains(previous)) {
            bool state = FSelectionSnapShot.value(previous, false);
            Events().OnLVItemSelChngdByList(previous, state);
        }
    }
    // The band adds to the selection and does not toggle, so an item selected earlier stays
    // selected while it is covered.
    for (int item : std::as_const(inside)) {
        bool state = true;
        Events().OnLVItemSelChngdByList(item, state);
    }
    FItemsUnderSelRect = inside;
    RepaintAll();
}

// Report header

bool TfrmLVSyncsManager::HeaderEvent(QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonPress) {
        FHeaderPressPos = static_cast<QMouseEvent *>(Event)->position().toPoint();
    } else if (Event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(Event);
        const QPoint pos = mouse->position().toPoint();
        // Press and release close together are a header click; a longer way is a column being
        // resized or moved, and is not reported. The event goes on to the header in both cases.
        if ((pos - FHeaderPressPos).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) {
            const int column = VirtualTree->header()->logicalIndexAt(pos);
            if (column >= 0)
                Events().OnLVQueryHeaderClick(column, mouse->button(), ShiftOf(mouse), pos.x(), pos.y());
        }
    }
    return false;
}

void TfrmLVSyncsManager::HeaderSectionResized(int LogicalIndex, int NewSize)
{
    // Resizes made by the code itself, such as the one in FillLastColumn, are neither recorded as
    // the column's own width nor answered with another fill.
    if (FQMColumnHeaders->IsUpdatingColumns())
        return;
    // A hidden column keeps its width for the settings.
    if (FQMColumnHeaders->IsDefaultColumns && FViewMode == vmReport && LogicalIndex >= 0 &&
        LogicalIndex < DefaultColumnCount && !VirtualTree->header()->isSectionHidden(LogicalIndex))
        FQMColumnHeaders->ColDefaultTitleSizes[LogicalIndex] = NewSize;
    // An open rename editor follows the width of the name column. Where the table leaves 4 and 16
    // unchanged, a column of 270 gives 270 - 8 - 16 = 246.
    if (LogicalIndex == 0 && edLabelEdit->isVisible())
        edLabelEdit->resize(NewSize - 2 * ScaledPixelTable[4] - ScaledPixelTable[16], edLabelEdit->height());
    FillLastColumn();
}

// The last column is widened to what the others leave of the list's width,
// never below its own width, which stays the one the settings keep.
void TfrmLVSyncsManager::FillLastColumn()
{
    if (FViewMode != vmReport || !FQMColumnHeaders->IsDefaultColumns || FQMColumnHeaders->IsUpdatingColumns())
        return;
    QHeaderView *header = VirtualTree->header();
    const int last = LastVisibleColumn(*header);
    if (last < 0 || last >= DefaultColumnCount)
        return;
    // With the design widths the other columns take 860 and the last one's own width is 50. A
    // viewport of 1000 gives max(50, 140) = 140, one of 880 gives max(50, 20) = 50, and the table
    // then scrolls sideways.
    const int others = header->length() - header->sectionSize(last);
    const int width = qMax(FQMColumnHeaders->ColDefaultTitleSizes[last], VirtualTree->viewport()->width() - others);
    if (width == header->sectionSize(last))
        return;
    // The brackets make HeaderSectionResized ignore this change. Without them the widened value
    // would be stored as the column's own width, and the column could not shrink again when the
    // list gets narrower.
    FQMColumnHeaders->BeginColumnsUpdate();
    header->resizeSection(last, width);
    FQMColumnHeaders->EndColumnsUpdate();
}

// Rename editor

void TfrmLVSyncsManager::EditBegin(int ItemIndex, const QString &LabelValue)
{
    if (!ValidIndex(ItemIndex))
        return;
    QRect bounds = FSyncBase->GetLabelRect(ItemIndex);
    const bool iconModes = FViewMode == vmIcon || FViewMode == vmThumbs;
    const int minWidth = ScaledPixelTable[EditorMinWidthInIconModes];
    // A short name under an icon gets a wider editor around the same centre. Unscaled, a label
    // from 10 to 84 has its centre at 47, so the editor would start at 47 - 90 = -43 and is moved
    // to the panel's left edge further down.
    if (iconModes && bounds.width() < minWidth) {
        const int center = bounds.center().x();
        bounds.setWidth(minWidth);
        bounds.moveLeft(center - minWidth / 2);
    }
    if (bounds.width() > width())
        bounds.setWidth(width());
    // The label rectangle is in viewport coordinates, but the editor is a child of this widget, so
    // the position is translated before the edge checks.
    bounds.moveTopLeft(CurrentListView()->viewport()->mapTo(this, bounds.topLeft()));
    if (bounds.left() < 0)
        bounds.moveLeft(0);
    if (bounds.right() > rect().right())
        bounds.moveRight(rect().right());
    edLabelEdit->setGeometry(bounds);
    edLabelEdit->setAlignment(iconModes ? Qt::AlignHCenter : Qt::AlignLeft);
    edLabelEdit->setFont(PanelFont());
    edLabelEdit->setText(LabelValue);
    if (FEditorAcceptAction->icon().isNull())
        FEditorAcceptAction->setIcon(
            QIcon::fromTheme(QStringLiteral("object-select"), style()->standardIcon(QStyle::SP_DialogApplyButton)));
    FEditLabelOnItemIndex = ItemIndex;
    FIsEditing = true;
    edLabelEdit->show();
    edLabelEdit->raise();
    edLabelEdit->setFocus();
    // Set to 0 so that the call below moves to step 1: a file's editor opens with the name
    // selected and the extension left out.
    FEditCycle = 0;
    EditLabelCycleSelection(ItemIndex);
}

void TfrmLVSyncsManager::EditStop()
{
    // Cleared before hiding, because hiding a focused editor takes its focus away and EditorEvent
    // would otherwise report an aborted edit. This makes EditStop a silent close.
    FIsEditing = false;
    edLabelEdit->hide();
    edLabelEdit->clear();
}

// Whole name, then the name without its extension, then the extension.
void TfrmLVSyncsManager::EditLabelCycleSelection(int ItemIndex)
{
    // For "photo.jpg" the dot is at 5: step 1 selects the 5 letters of "photo", step 2 the 3
    // letters from position 6, and step 0 the whole text. Only the last dot counts, so "a.tar.gz"
    // is split before "gz".
    const QString text = edLabelEdit->text();
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    const int baseLength = dot >= 0 ? dot : int(text.size());
    // Folders have no extension to leave out, and a name such as ".profile", whose only dot comes
    // first, has no base part; both are selected whole each time.
    if (QueryState(&ILVSyncsHandler::OnQueryFolderState, ItemIndex) || baseLength == 0) {
        FEditCycle = 0;
        edLabelEdit->selectAll();
        return;
    }
    FEditCycle = (FEditCycle + 1) % 3;
    switch (FEditCycle) {
    case 1:
        edLabelEdit->setSelection(0, baseLength);
        break;
    case 2:
        edLabelEdit->setSelection(baseLength + 1, int(text.size()) - baseLength - 1);
        break;
    default:
        edLabelEdit->selectAll();
        break;
    }
}

void TfrmLVSyncsManager::EditorAccepted()
{
    if (!FIsEditing)
        return;
    // Hands over the text but leaves the editor open. If it loses the focus in that state,
    // EditorEvent reports an aborted edit, so closing it after a finished rename is done through
    // EditStop.
    QString value = edLabelEdit->text();
    Events().OnQueryEdited(FEditLabelOnItemIndex, value);
}

bool TfrmLVSyncsManager::EditorEvent(QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditorAccepted();
            return true;
        }
        if (key == Qt::Key_F2) {
            EditLabelCycleSelection(FEditLabelOnItemIndex);
            return true;
        }
        // The Escape press is swallowed and the release ends the edit. If the press closed the
        // editor, the release would go to whatever has the focus next.
        return key == Qt::Key_Escape;
    }
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape && FIsEditing) {
            EditStop();
            Events().OnEditionAborted();
            return true;
        }
        return false;
    case QEvent::FocusOut:
        // Leaving the editor in any other way abandons the rename. The flag keeps this from
        // running a second time when EditStop itself caused the focus change, and the line edit
        // still gets the event.
        if (FIsEditing) {
            EditStop();
            Events().OnEditionAborted();
        }
        return false;
    default:
        return false;
    }
}

} // namespace panels
