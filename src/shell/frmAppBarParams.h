#pragma once

#include "shell/uAppBar.h"

#include <QDialog>

#include <vector>

class QActionGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QToolButton;

// The launcher bar's settings: a working copy of its entries shown as a
// preview bar, editors for the selected entry (target, parameters, start
// folder, window mode, icon, info tip, run with raised rights), moving,
// removing and adding entries, and Apply, which writes the copy back to
// the bar and saves it.
namespace shell {

class TAppBarView;

extern QString frmAppBarNoPathItem;
extern QString frmAppBarNoPathIcon;
extern QString frmAppBarErrorIcon;
extern QString frmAppBarSeparator;
extern QString QMConfirmApplyChanges;
extern QString frmAppBarWindowModeNote;

class TfrmAppBarParams : public QDialog {
    Q_OBJECT
public:
    TfrmAppBarParams(TAppBarView &View, QWidget *Parent);

    // The entry selected when the dialog shows.
    int PreSelectedItem = 0;

    const std::vector<TRecAppBar> &WorkingCopy() const { return FCopy; }
    int CurrentIndex() const { return FCurrent; }
    // Takes a fresh copy of the bar, as at showing.
    void Refresh();
    // The editors differ from the selected entry of the copy.
    bool EntryWasEdited() const;
    // The editors become the copy's entry Index; false (after telling the
    // user, the editors unchanged) when the target or icon is missing.
    bool StoreEditedEntry(int Index);
    // Selects entry Index after storing the edited one; false (and the
    // selection kept) when that could not be stored.
    bool SelectEntry(int Index);
    // Writes the copy back to the bar and saves it; a current entry that
    // cannot be stored keeps the copy as it is and answers false.
    bool Apply();

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int Result) override;

private:
    void CreateControls();
    // Captions, hints and messages in the language in force.
    void ApplyTexts();
    void PreviewChosenIcon();
    void FillPreviewBar();
    void ShowEntryInEditors();
    void FillIconChoices();
    void EnableEditors();
    void ClearEditors();
    void Changed();
    void MoveSelected(int Step);
    void RemoveSelected();
    void AddEntry();
    void BrowseTarget();
    void BrowseIcon();
    void BrowseStartDir();
    void FillPathMenu();
    int SelectedIconNumber() const;

    TAppBarView &FView;
    std::vector<TRecAppBar> FCopy;
    int FCurrent = -1;
    // The copy differs from the bar (moves, removals, additions, stores).
    bool FCopyChanged = false;
    bool FShowing = false;

    QToolBar *FPreview = nullptr;
    QActionGroup *FPreviewGroup = nullptr;
    QToolButton *FMoveLeft = nullptr;
    QToolButton *FRemove = nullptr;
    QToolButton *FMoveRight = nullptr;
    QToolButton *FAdd = nullptr;
    QCheckBox *FBigIcons = nullptr;
    QLineEdit *FPath = nullptr;
    QToolButton *FPathList = nullptr;
    QMenu *FPathMenu = nullptr;
    QToolButton *FPathBrowse = nullptr;
    QLineEdit *FParams = nullptr;
    QLineEdit *FStartDir = nullptr;
    QToolButton *FStartDirBrowse = nullptr;
    QComboBox *FWindowMode = nullptr;
    QLineEdit *FIconPath = nullptr;
    QToolButton *FIconBrowse = nullptr;
    QComboBox *FIconNumber = nullptr;
    QPlainTextEdit *FInfoTip = nullptr;
    QCheckBox *FRunAs = nullptr;
    QPushButton *FApply = nullptr;
    QPushButton *FOk = nullptr;
    QPushButton *FCancel = nullptr;
    bool FCancelled = false;
};

} // namespace shell
