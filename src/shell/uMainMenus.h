#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QToolBar;
class QToolButton;

// The main window's two command surfaces, switchable: the ribbon, and the
// classic menu bar with its main toolbar. Also the menus filled when they
// open (open with, current path and item, column sorting, themes), the
// docking rules of the toolbars and their layout in "QMToolBars.ini", and
// the skin's colours on the panels.
namespace foundation {
class TAssocHandlerSpTBXHelper;
}

namespace shell {

class TPanelSlot;
class TRibbon;
class TfrmMainGui;

extern QString QMOpenWithNoFile;
extern QString QMOpenWithLoading;
extern QString QMToolbarsNotSaved;

// A menu caption for a path or name: "&" doubled, and past 60 characters
// its first 50 followed by "...".
QString EllipsizedMenuCaption(const QString &Text);

class TMainMenus : public QObject {
    Q_OBJECT
public:
    explicit TMainMenus(TfrmMainGui &Window);
    ~TMainMenus() override;

    TRibbon *Ribbon() const { return FRibbon; }
    QToolBar *RibbonBar() const { return FRibbonBar; }
    QToolBar *MainToolbar() const { return TBXtbMain01; }
    bool RibbonShown() const;

    void ApplyTexts();
    // Shows the surface the settings ask for.
    void ApplySurface();
    // The ribbon's and menus' shared items follow the focused panel.
    void BindCommandsToFocusedPanel();
    void LoadToolbarLayout();
    // The reason of a failure is answered.
    bool SaveToolbarLayout(QString *ErrorMessage) const;
    // The open-with menu of the focused file, filled when it opens.
    void FillOpenWithMenu(QMenu *Menu, int ImageSize);
    void FillColumnSortMenu(QMenu *Menu, TPanelSlot *Panel);

private:
    void CreateCommands();
    void CreateMenus();
    void CreateMainToolbar();
    void CreateRibbon();
    void FillRibbonToolbars();
    void SetDockingRules();
    void HideMenuBarAfterKeyboardUse();
    void FillThemesMenu();
    void FillCurrentMenus();
    void itSwitchToMenuUIClick();
    void itSwitchToRibbonUIClick();
    void QMSkinFromDiskClick();
    void SkinChanged();
    QString FocusedFilePath() const;
    QToolButton *MenuButton(const char *Name, QMenu *Menu);

    TfrmMainGui &W;
    TRibbon *FRibbon = nullptr;
    QToolBar *FRibbonBar = nullptr;
    QToolBar *TBXtbMain01 = nullptr;
    QMenu *SpTBXSubmenuThemes = nullptr;
    QMenu *QMOpenWith1 = nullptr;
    QMenu *QMShellNew1 = nullptr;
    QMenu *QMCurrentMainDir1 = nullptr;
    QMenu *QMCurrentSHItem1 = nullptr;
    QMenu *QMSortColumns1 = nullptr;
    QMenu *FRibbonFileMenu = nullptr;
    QMenu *FRibbonViewModes = nullptr;
    QMenu *FRibbonSortColumns = nullptr;
    QMenu *FRibbonOpenWith = nullptr;
    QToolButton *itSimpRibViewModes = nullptr;
    foundation::TAssocHandlerSpTBXHelper *FAssocHandlersHelper = nullptr;
    QString FSkinDialogFolder;
};

} // namespace shell
