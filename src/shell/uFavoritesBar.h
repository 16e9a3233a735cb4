#pragma once

#include "shell/clsQMFavList.h"

#include <QObject>

class QMenu;
class QToolBar;

// The main window's favourites bar: a button per favourite that opens it in
// the focused panel, its context menu, the favourites menu and the
// commands that add, open and remove favourites and show or hide the bar.
namespace shell {

class TfrmFavorites;
class TfrmMainGui;

class TFavoritesBar : public QObject {
    Q_OBJECT
public:
    // Loads the list from "QMFavorites.ini" in the settings folder.
    explicit TFavoritesBar(TfrmMainGui &Window);

    TQMFavList &List() { return MyQMFavList; }
    QToolBar *Bar() const { return tbFavTabs; }
    // Rebuilds the bar's buttons from the list; shown when the list wants it
    // and holds a favourite.
    void TbFavTabsUpdate();
    // The favourite the commands "this favourite" work on.
    int PopUpTag() const { return FPopUpTag; }
    void ApplyTexts();
    // A favourite asked for from a panel's menu, under the name shown there.
    void AddFavorite(PCItemIDList FullPIDL, const QString &Alias);
    // At shutdown; the reason of a failure is answered.
    bool Save(QString *ErrorMessage) const;

private:
    void CreateCommands();
    void OpenFavorite(int Index);
    void OpenPlace(PCItemIDList Place);
    void ShowManager();
    void AddPanelPath(bool Left);
    void RemoveAll();
    void RemoveInvalid();
    void ShowHideBar(bool Checked);
    void FillMenu();
    void PopUpFavoritesMenu();
    void PopUpFavTntAt(const QPoint &Pos);
    void EnableThisFavoriteCommands();
    void ListChanged();
    void ShowSortOrder();

    TfrmMainGui &W;
    TQMFavList MyQMFavList;
    QToolBar *tbFavTabs = nullptr;
    QMenu *PopUpFavTnt = nullptr;
    QMenu *QMFavorites1 = nullptr;
    int FPopUpTag = -1;
    TfrmFavorites *frmFavorites = nullptr;
};

extern QString QMFavConfirmRemoveAll;
extern QString QMFavConfirmRemoveInvalid;

} // namespace shell
