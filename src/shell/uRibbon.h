#pragma once

#include <QFrame>
#include <QList>

class QHBoxLayout;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QToolButton;

// The ribbon: a row with the file button and five tabs (Home, Manage,
// Selection, View, Tools), each tab showing its toolbar below the row.
// Collapsed, only the row shows, and a click on a tab shows that tab's
// toolbar in a flying popup below the row; sliding to another tab with the
// button held moves the popup to that tab.
namespace shell {

// The flying popup's body; the tab's toolbar lives in ThemedBody while it
// shows.
class TfrmEmptyForFlyingRibbon : public QFrame {
    Q_OBJECT
public:
    explicit TfrmEmptyForFlyingRibbon(QWidget *Owner);
    QWidget *ThemedBody = nullptr;

Q_SIGNALS:
    void Closed();

protected:
    void hideEvent(QHideEvent *Event) override;
};

class TRibbon : public QFrame {
    Q_OBJECT
public:
    // Tab indexes are positions in the row: 0 the file button, 1 to 5 the
    // tabs, -1 none.
    static constexpr int TabCount = 5;

    explicit TRibbon(QWidget *Parent);

    QToolButton *FileButton() const { return sbMainRibbonFile; }
    QTabBar *TabRow() const { return FTabRow; }
    // The toolbar of tab Tag (1 to 5).
    QToolBar *Toolbar(int Tag) const;
    void SetTabCaption(int Tag, const QString &Caption);
    // Puts Widget at the right end of the tab row.
    void AddToTabRow(QWidget *Widget);

    // -1 when no tab is active (collapsed, no popup).
    int ActiveTabIndex() const { return FActive; }
    // Index 0 (the file button) changes nothing; out of range: none.
    void SetActiveTabIndex(int Index);
    bool Expanded() const { return FExpanded; }
    // Sets the state without a toggle (start-up).
    void SetExpanded(bool Expanded);
    void itToggleRibbonCollapseClick();
    void tabRibbonClick(int Tag);
    // LeftButtonDown and TabUnderMouse (1 to 5, else none) are where the
    // mouse is as the popup closes.
    void popFrmRibbonOnClosePopup(bool LeftButtonDown, int TabUnderMouse);

    bool PopupShowing() const;
    int PopupTag() const { return FPopupTag; }
    TfrmEmptyForFlyingRibbon *FlyingForm() const { return FFlying; }
    int TabRowHeight() const;
    int OriginalRibbonHeight() const { return FOriginalHeight; }
    int SavRibbonActiveTab = -1;

Q_SIGNALS:
    // A toggle happened; the owner saves the new state.
    void ExpandedChanged(bool Expanded);
    // A tab was chosen while expanded: the focus goes back to the panel.
    void TabChosen();

protected:
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ShowSheetOf(int Tag);
    void ReturnToolbar(int Tag);
    void FlyingClosed();

    QToolButton *sbMainRibbonFile = nullptr;
    QTabBar *FTabRow = nullptr;
    QHBoxLayout *FTabRowLayout = nullptr;
    QStackedWidget *FSheets = nullptr;
    QList<QToolBar *> FToolbars;
    TfrmEmptyForFlyingRibbon *FFlying = nullptr;
    int FActive = 1;
    int FPopupTag = -1;
    int FOriginalHeight = 0;
    bool FExpanded = true;
    // Tab changes made here are not clicks of the user.
    bool FChanging = false;
};

} // namespace shell
