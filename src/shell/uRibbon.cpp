/*
 * Lays out a tab row above a stack of toolbars and, when collapsed, lends the chosen toolbar to a
 * popup window. Tags count from 1 while the tab bar, the stack and the toolbar list count from 0,
 * hence the shifts by one. A toolbar lives in either its sheet or the popup, and FPopupTag says
 * which one is lent out. Closing the popup must return that toolbar before another is lent or the
 * ribbon expands. SavRibbonActiveTab carries the tab choice across the collapsed state, where
 * FActive is -1 unless a popup shows.
 */
#include "shell/uRibbon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

namespace {

// Both name tables are indexed up to TabCount, so a new tab needs an entry in each of them.
constexpr const char *ToolbarNames[] = {"tbSimpRibHome", "tbSimpRibManage", "tbSimpRibSelection", "tbSimpRibView",
                                        "tbSimpRibTools"};
constexpr const char *SheetNames[] = {"tsRibbonHome", "tsRibbonManage", "tsRibbonSelection", "tsRibbonView",
                                      "tsRibbonTools"};

bool IsTab(int Tag)
{
    return Tag >= 1 && Tag <= TRibbon::TabCount;
}

} // namespace

TfrmEmptyForFlyingRibbon::TfrmEmptyForFlyingRibbon(QWidget *Owner)
    : QFrame(Owner, Qt::Popup)
{
    setObjectName(QStringLiteral("frmEmptyForFlyingRibbon"));
    // A click on another tab closes the popup and is not given to the tab
    // row again: the close itself moves to the tab under the mouse.
    setAttribute(Qt::WA_NoMouseReplay);
    // Closing the popup never counts as closing the program's last window.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFrameShape(QFrame::StyledPanel);
    // The popup is a window of its own and does not inherit the font of its parent widget, so the
    // font is copied.
    setFont(Owner->window()->font());
    ThemedBody = new QWidget(this);
    ThemedBody->setObjectName(QStringLiteral("ThemedBody"));
    ThemedBody->setAutoFillBackground(true);
    auto *body = new QVBoxLayout(ThemedBody);
    body->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(ThemedBody);
}

void TfrmEmptyForFlyingRibbon::hideEvent(QHideEvent *Event)
{
    // Every way of hiding the popup ends here, including the ribbon's own hide() call;
    // FlyingClosed tells the two apart by FPopupTag.
    QFrame::hideEvent(Event);
    Q_EMIT Closed();
}

TRibbon::TRibbon(QWidget *Parent)
    : QFrame(Parent)
{
    setObjectName(QStringLiteral("SpTBXRibbonBar"));
    sbMainRibbonFile = new QToolButton(this);
    sbMainRibbonFile->setObjectName(QStringLiteral("sbMainRibbonFile"));
    sbMainRibbonFile->setPopupMode(QToolButton::InstantPopup);
    sbMainRibbonFile->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FTabRow = new QTabBar(this);
    FTabRow->setObjectName(QStringLiteral("tabRibbon"));
    FTabRow->setDrawBase(false);
    FTabRow->setExpanding(false);
    // Double clicks on the tabs go to the tab bar and not to the ribbon, so they are caught by the
    // filter.
    FTabRow->installEventFilter(this);
    FSheets = new QStackedWidget(this);
    FSheets->setObjectName(QStringLiteral("RibbonSheets"));
    // Tab, sheet and toolbar are added in the same pass and so share index i; the matching tag is
    // i + 1.
    for (int i = 0; i < TabCount; ++i) {
        FTabRow->addTab(QString());
        auto *sheet = new QWidget(FSheets);
        sheet->setObjectName(QLatin1String(SheetNames[i]));
        auto *sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(2, 0, 2, 2);
        auto *toolbar = new QToolBar(sheet);
        toolbar->setObjectName(QLatin1String(ToolbarNames[i]));
        toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        toolbar->setIconSize(QSize(24, 24));
        toolbar->setMovable(false);
        toolbar->setFloatable(false);
        sheetLayout->addWidget(toolbar);
        FToolbars.append(toolbar);
        FSheets->addWidget(sheet);
    }
    FTabRowLayout = new QHBoxLayout;
    FTabRowLayout->setContentsMargins(0, 0, 0, 0);
    FTabRowLayout->setSpacing(4);
    FTabRowLayout->addWidget(sbMainRibbonFile);
    FTabRowLayout->addWidget(FTabRow);
    FTabRowLayout->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(FTabRowLayout);
    layout->addWidget(FSheets);

    // Connected after the tabs are added, because adding the first one already changes the current
    // index. A click beside the tabs reports -1, which becomes tag 0 and is ignored by
    // tabRibbonClick.
    connect(FTabRow, &QTabBar::tabBarClicked, this, [this](int Index) { tabRibbonClick(Index + 1); });
    connect(FTabRow, &QTabBar::currentChanged, this, [this](int Index) {
        // While collapsed, the active tab is set through the popup code instead, so a change in
        // the row must not touch FActive or the sheets.
        if (FChanging || !FExpanded)
            return;
        FActive = Index + 1;
        FSheets->setCurrentIndex(Index);
    });
}

void TRibbon::AddToTabRow(QWidget *Widget)
{
    FTabRowLayout->addWidget(Widget);
}

QToolBar *TRibbon::Toolbar(int Tag) const
{
    return IsTab(Tag) ? FToolbars[Tag - 1] : nullptr;
}

void TRibbon::SetTabCaption(int Tag, const QString &Caption)
{
    if (IsTab(Tag))
        FTabRow->setTabText(Tag - 1, Caption);
}

void TRibbon::SetActiveTabIndex(int Index)
{
    if (Index == 0)
        return;
    // An index outside the tabs clears the active tab but leaves the row and the stack on their
    // last page.
    FActive = IsTab(Index) ? Index : -1;
    if (FActive < 0)
        return;
    const QScopedValueRollback changing(FChanging, true);
    FTabRow->setCurrentIndex(FActive - 1);
    FSheets->setCurrentIndex(FActive - 1);
}

int TRibbon::TabRowHeight() const
{
    return qMax(FTabRow->sizeHint().height(), sbMainRibbonFile->sizeHint().height());
}

bool TRibbon::PopupShowing() const
{
    return FFlying && FFlying->isVisible();
}

void TRibbon::SetExpanded(bool Expanded)
{
    // A differing state goes through the toggle and so emits ExpandedChanged; an equal state does
    // nothing.
    if (Expanded != FExpanded)
        itToggleRibbonCollapseClick();
}

void TRibbon::itToggleRibbonCollapseClick()
{
    const QScopedValueRollback changing(FChanging, true);
    if (FExpanded) {
        // A ribbon not yet laid out taller than its row has no useful height to remember, so the
        // size hint stands in for it.
        FOriginalHeight = height() > TabRowHeight() ? height() : sizeHint().height();
        SavRibbonActiveTab = FActive;
        FActive = -1;
        FSheets->hide();
        setFixedHeight(TabRowHeight());
    } else {
        // An open popup holds one sheet's toolbar, which has to go back before the sheets show.
        // This also resets FActive, so it must come before SetActiveTabIndex below.
        if (PopupShowing())
            popFrmRibbonOnClosePopup(false, -1);
        FSheets->show();
        if (FOriginalHeight > 0)
            setFixedHeight(FOriginalHeight);
        // No tab was active when the ribbon collapsed, so the first one is chosen.
        if (SavRibbonActiveTab < 0)
            SavRibbonActiveTab = 1;
        SetActiveTabIndex(SavRibbonActiveTab);
    }
    FExpanded = !FExpanded;
    Q_EMIT ExpandedChanged(FExpanded);
}

void TRibbon::tabRibbonClick(int Tag)
{
    if (!IsTab(Tag))
        return;
    if (FExpanded) {
        SavRibbonActiveTab = FActive;
        Q_EMIT TabChosen();
        return;
    }
    if (PopupShowing()) {
        // Clicking the tab whose popup is already open leaves it open. For another tab the old
        // popup is closed without a successor, since this call opens the new one itself.
        if (FPopupTag == Tag)
            return;
        popFrmRibbonOnClosePopup(false, -1);
    }
    if (!FFlying) {
        FFlying = new TfrmEmptyForFlyingRibbon(this);
        connect(FFlying, &TfrmEmptyForFlyingRibbon::Closed, this, &TRibbon::FlyingClosed);
    }
    // The popup takes the height the sheets had when expanded: with a remembered height of 120 and
    // a row of 26 it becomes 94.
    const int sheetHeight = FOriginalHeight > TabRowHeight() ? FOriginalHeight - TabRowHeight() : FSheets->sizeHint().height();
    FFlying->resize(width(), sheetHeight);
    SavRibbonActiveTab = Tag;
    SetActiveTabIndex(Tag);
    QToolBar *toolbar = Toolbar(Tag);
    // Adding the toolbar to this layout takes it out of its sheet. A change of parent hides a
    // widget, hence the explicit show().
    FFlying->ThemedBody->layout()->addWidget(toolbar);
    toolbar->show();
    FPopupTag = Tag;
    // The popup is a window, so its position is given in screen coordinates.
    FFlying->move(mapToGlobal(QPoint(0, TabRowHeight())));
    FFlying->show();
}

void TRibbon::popFrmRibbonOnClosePopup(bool LeftButtonDown, int TabUnderMouse)
{
    if (!IsTab(FPopupTag))
        return;
    // With the popup of tab 2 open and the button held over tab 4, next is 4. Over tab 2 itself,
    // or with the button up, it is -1 and the popup just closes.
    const int next = LeftButtonDown && IsTab(TabUnderMouse) && TabUnderMouse != FPopupTag ? TabUnderMouse : -1;
    const int shown = FPopupTag;
    // Cleared before hide(), which emits Closed during the call: FlyingClosed then sees no popup
    // and does not handle the same close twice.
    FPopupTag = -1;
    if (FFlying->isVisible())
        FFlying->hide();
    SavRibbonActiveTab = IsTab(FActive) ? FActive : shown;
    // The toolbar goes home before the next tab opens, so the popup holds one toolbar at a time.
    ReturnToolbar(shown);
    if (next > 0)
        tabRibbonClick(next);
    else
        FActive = -1;
}

void TRibbon::ReturnToolbar(int Tag)
{
    // Tag must be a valid tab, which the caller has checked. While collapsed the sheets are
    // hidden, so show() just lets the toolbar appear again together with its sheet.
    QToolBar *toolbar = Toolbar(Tag);
    QWidget *sheet = FSheets->widget(Tag - 1);
    sheet->layout()->addWidget(toolbar);
    toolbar->show();
}

// The popup closed by itself (a click elsewhere, Escape): the mouse tells
// whether the user slid to another tab.
void TRibbon::FlyingClosed()
{
    // The ribbon is closing the popup itself and finishes the work in popFrmRibbonOnClosePopup.
    if (!IsTab(FPopupTag))
        return;
    const bool leftDown = QGuiApplication::mouseButtons() & Qt::LeftButton;
    // tabAt gives -1 beside the tabs, which becomes 0 and so counts as no tab.
    const int under = FTabRow->tabAt(FTabRow->mapFromGlobal(QCursor::pos())) + 1;
    popFrmRibbonOnClosePopup(leftDown, under);
}

void TRibbon::mouseDoubleClickEvent(QMouseEvent *Event)
{
    itToggleRibbonCollapseClick();
    Event->accept();
}

bool TRibbon::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FTabRow && Event->type() == QEvent::MouseButtonDblClick) {
        itToggleRibbonCollapseClick();
        // Returning true keeps the double click from the tab bar, so it toggles the ribbon and
        // does nothing else.
        return true;
    }
    return QFrame::eventFilter(Watched, Event);
}

} // namespace shell
