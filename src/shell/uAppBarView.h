#pragma once

#include "shell/uAppBar.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QMimeData;
class QToolBar;

// The main window's launcher bar: a toolbar with a button per entry of its
// TAppBar, drops onto it (new entries, or files handed to an entry), its
// context menu, the commands that show it and switch its big icons, the
// settings dialog and the application chooser.
namespace shell {

class TfrmAppBarParams;
class TfrmChooseApp;
class TfrmMainGui;

class TAppBarView : public QObject {
    Q_OBJECT
public:
    // Loads the bar from "QMFavorites.ini" in the settings folder.
    explicit TAppBarView(TfrmMainGui &Window);

    TAppBar &Bar() { return FBar; }
    QToolBar *ToolBar() const { return FToolBar; }
    QMenu *ContextMenu() const { return FMenu; }
    // The entry the context menu was opened on; -1 for none.
    int PopupTag() const { return FPopupTag; }
    void PopUpContextMenu(int Tag, const QPoint &GlobalPos);
    // Files (or any items) dropped at a point of the toolbar.
    void DropAt(const QMimeData *Mime, const QPoint &Point, Qt::KeyboardModifiers Keys);
    // The settings take effect (big icons); the show command follows the
    // bar's restored state.
    void ApplySettings();
    void ApplyTexts();
    // Saves at once; a failure is told to the user, once per failed save.
    bool SaveAndReport();
    // At shutdown; the reason of a failure is answered.
    bool Save(QString *ErrorMessage) const { return FBar.SaveToIni(ErrorMessage); }
    TfrmAppBarParams *SettingsDialog();
    TfrmChooseApp *Chooser();
    // Opens the chooser; true when it ended with OK.
    bool AddPrograms();

private:
    void CreateCommands();
    void CreateMenu();
    void RebuildToolBar();
    void SetBigIcons(bool Big);
    void BrowseFolder(PCItemIDList Folder, PCItemIDList Preselect);
    void DropIntoEntry(int Index, const QMimeData *Mime, Qt::DropAction Action, Qt::KeyboardModifiers Keys);
    void AddDroppedItems(const QMimeData *Mime, int Index);
    void RemoveEntry();
    void RemoveAll();
    void ShowProperties();

    TfrmMainGui &W;
    TAppBar FBar;
    QToolBar *FToolBar = nullptr;
    QMenu *FMenu = nullptr;
    int FPopupTag = -1;
    QPointer<TfrmAppBarParams> FSettings;
    QPointer<TfrmChooseApp> FChooser;
};

extern QString QMConfirmRemoveAllItems;
extern QString frmAppBarRemSeparator;
extern QString frmAppBarRemButton;
extern QString frmAppBarEmptyHint;

} // namespace shell
