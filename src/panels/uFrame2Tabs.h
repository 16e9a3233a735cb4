#pragma once

#include "platform/ItemIDList.h"

#include <QPoint>
#include <QString>
#include <Qt>

#include <memory>

class QMenu;
class QObject;
class QToolButton;
class QWidget;

// The panel frame's side of its folder tabs: the tab row with its new-tab
// button and menu, the settings section each side keeps its tabs in, and
// the active tab following the panel's location. Switching tabs stores the
// state of the tab being left and shows the chosen one.
namespace panels {

class TFrame2;
class TFolderTabBar;
class TTabFolder;

enum TTabFolderPosition { ttpTop, ttpBottom };

// The tab row's messages, for the language files.
extern QString QMListTabFolderEmptyTitle;
extern QString QMListTabFolderEmptyCaption;
extern QString QMListTabFolderRemoveLocked;
extern QString QMListTabFolderRename;
extern QString QMListTabFolderRenameText;

class TFrame2Tabs {
public:
    explicit TFrame2Tabs(TFrame2 &Frame);
    ~TFrame2Tabs();

    // The panel holding the tab row, for the frame's layout.
    QWidget *Create(QWidget *Parent);
    // At LVInit and LVClose: the tabs of this side from and to the settings.
    void Load();
    void Save();
    // After a navigation: the active tab (the first one, made now when there
    // is none) records the new location.
    void StoreLocation();

    void StoreTabState(int aIndex, bool CreateNewTab, bool CreateTabBackgrnd = false);
    void RestoreTabState(int Index);
    void NewPageClick();
    void NewPageBackGroundClick();
    void sbNewTabClick();
    void TCFolderTabsActiveTabChange(int TabIndex);
    void TCFolderTabsDblClick(int TabIndex);
    void TCFolderTabsMouseUp(Qt::MouseButton Button, const QPoint &Pos);
    // Closes TabIndex, or with -1 the tab under the last tab menu. The last
    // tab is never closed; a locked one only after the user agreed.
    void CloseThisPageClick(int TabIndex = -1);
    void CloseAllUnlockedPageClick();
    void ToggleLockPageClick();
    // Asks for a new caption of the tab under the last tab menu.
    void RenameTCFClick();
    void ShowHideTabFoldersClick();
    void TCFScrollLeftExecute();
    void TCFScrollRightExecute();
    void SetTabFolderPosition(TTabFolderPosition Value);
    void puTabFolderPopup();
    // The main window's close command: the active tab.
    void CloseActivePage();

    TTabFolder *TabFolder() const { return FTabFolder.get(); }
    TFolderTabBar *TCFolderTabs() const { return FTabBar; }
    QWidget *SpTBXPnlTabFolder() const { return FPanel; }
    QToolButton *SpTBXSpeedButton1() const { return FNewTabButton; }
    QMenu *puTabFolder() const { return FMenu; }
    // Where the tabs are kept: "TabFolder" and the last character of the
    // frame's name, so the left panel uses TabFolder1 and the right one
    // TabFolder2.
    QString Section() const;
    // The commands of the tab menu act on the active tab when they are run
    // without the menu (from the main window's menus and keys).
    void AimMenuAtActiveTab();

private:
    class TDropTarget;
    friend class TDropTarget;

    void CreateMenu();
    void Wire();
    int ActiveIndex() const;
    // Shows the tab's location, or when that folder is gone the nearest
    // ancestor that still exists.
    void ShowLocationOf(int Index);
    void NewBackgroundTabFor(PCItemIDList FullPIDL);
    void ShowTabMenu(const QPoint &Pos);

    TFrame2 &FFrame;
    QWidget *FPanel = nullptr;
    TFolderTabBar *FTabBar = nullptr;
    QToolButton *FNewTabButton = nullptr;
    QMenu *FMenu = nullptr;
    // Goes before the widgets; its connections carry the handlers, so none
    // runs on a panel being taken down.
    std::unique_ptr<TTabFolder> FTabFolder;
    std::unique_ptr<TDropTarget> FDropTarget;
};

} // namespace panels
