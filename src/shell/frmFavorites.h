#pragma once

#include "platform/ItemIDList.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The favorites manager: the favourites under a "User" node beside the
// desktop's special folders under a "System" node; it opens one in the
// panel that asked, and adds (a short wizard), edits, removes and moves
// favourites. Every change is handed to the owner at once.
namespace shell {

class TQMFavList;

extern QString QMFavSystem;
extern QString QMFavUser;
extern QString QMFavWiz1Dir;
extern QString QMFavWiz2AliasCaption;
extern QString QMFavWiz2Alias;
extern QString QMFavWiz2AliasExample;
extern QString QMFavWiz2CommentCaption;
extern QString QMFavWiz3Comment;
extern QString QMFavWiz3CommentExample;
extern QString QMFavWiz3PathCaption;
extern QString QMFavWizFinal;
extern QString QMConfirmRemoveItem;

// The special folders the System node lists: existing, without
// duplicates, sorted by their last component.
QStringList SystemFolderPaths();

class TfrmFavorites : public QDialog {
    Q_OBJECT
public:
    // The row kinds, kept on each row as the design's state index.
    static constexpr int StateExpanded = 0;
    static constexpr int StateCollapsed = 1;
    static constexpr int StateSystem = -2;
    static int StateOfFavorite(int Index) { return -(Index + 3); }

    TfrmFavorites(TQMFavList &List, QWidget *Parent);

    // The panel that asked: Open sends it the chosen place.
    std::function<void(PCItemIDList Place)> CallingFrame;
    // The owner rebuilds what shows the favourites.
    std::function<void()> OnListChanged;
    // Step 1 of the wizard; tests answer it. Answers false on cancel.
    std::function<bool(QString &Path, platform::UniqueIDList &Place)> ChooseFolder;

    QTreeWidgetItem *NodeSystem() const { return FNodeSystem; }
    QTreeWidgetItem *NodeUser() const { return FNodeUser; }
    QTreeWidget *ListView1() const { return FList; }
    QLabel *CommentLabel() const { return lblComment; }
    static int StateOf(const QTreeWidgetItem *Row);
    // Selects the row of favourite Index (none: no selection).
    void SelectFavorite(int Index);

    void bbAddClick();
    void bbEditItemClick();
    void bbDeleteItemClick();
    void bbOpenClick();
    // Moves the selected favourite one place; the list keeps that order.
    void bbMoveUpClick();
    void bbMoveDownClick();
    // What dropping the selected favourite on Target does: takes Target's
    // place (the User row: the last place); other rows take nothing.
    void MoveSelectedTo(const QTreeWidgetItem *Target);

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FillSystemNode();
    void FillUserNode();
    void ListView1SelectItem();
    bool ConfirmSummary(const QString &Path, const QString &Alias, const QString &Comment) const;
    int SelectedFavorite() const;
    void ListChanged();
    void MoveSelected(int Step);
    int FavoriteDropIndex(const QTreeWidgetItem *Target) const;

    TQMFavList &FList_;
    QTreeWidget *FList = nullptr;
    QTreeWidgetItem *FNodeSystem = nullptr;
    QTreeWidgetItem *FNodeUser = nullptr;
    QLabel *lblComment = nullptr;
    QPushButton *bbAdd = nullptr;
    QPushButton *bbDeleteItem = nullptr;
    QPushButton *bbEditItem = nullptr;
    QPushButton *bbOpen = nullptr;
    QPushButton *bbMoveUp = nullptr;
    QPushButton *bbMoveDown = nullptr;
    QPushButton *bbCancel = nullptr;
};

} // namespace shell
