#pragma once

#include "foundation/libShellNew.h"
#include "panels/uFileOpInterfaces.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The dialog that creates a new file, folder or link in a folder, or a file
// from one of the user's templates. Nothing that exists is ever replaced.
namespace fileops {

// The kinds of item; 0 and up are the templates in list order.
constexpr int ckSimpleFile = foundation::snSimpleFile;
constexpr int ckFolder = foundation::snFolder;
constexpr int ckShortcut = foundation::snShortcut;

// What to create, as the dialog resolved it.
struct TNewItem {
    int Kind = ckFolder;
    // The folder the item goes into.
    QString Folder;
    QString Name;
    // Templates: the file copied. Links: what the link points to.
    QString Source;
};

// Splits a typed name: an absolute path gives its own folder, else the
// item goes into Folder. Empty Error when the name is usable: not empty,
// not "." or "..", no NUL, and no "/" inside a name that is not a path.
TNewItem ResolveNewItem(int Kind, const QString &Folder, const QString &TypedName, QString &Error);
// Creates the item; answers its full path, or empty with Error naming the
// item and the reason. An item of that name already there is an error.
QString CreateNewItem(const TNewItem &Item, QString &Error);

class TformCreateItem : public QDialog {
    Q_OBJECT
public:
    // Folder: where items go. ShellFolderModel: the panel lists a folder
    // of the file system, so the created item can be opened from it.
    TformCreateItem(const QString &Folder, bool ShellFolderModel, QWidget *Parent = nullptr,
                    const QString &Templates = foundation::ShellNewTemplatesFolder());

    // Whether there is an existing folder to create items in.
    bool AllowCreation() const;
    QString CreatedItem() const { return FCreatedItem; }
    int ItemToCreateTag() const { return FItemToCreateTag; }
    void SetItemToCreateTag(int Kind);
    // The choice after creation: 0 nothing, 1 our editor, 2 the associated
    // program; -1 when the choice is not offered.
    int ActionAfterCreation() const;

    void cbItemTypeClick();
    // Creates the item; a failure is told and leaves the dialog open.
    void btnOKClick();

    // Asks for the target of a new link; empty when none was chosen.
    std::function<QString()> AskShortcutTarget;

    QComboBox *cbItemType = nullptr;
    QLabel *lblEditName = nullptr;
    QLineEdit *edItemName = nullptr;
    QGroupBox *rgActionAfterCreation = nullptr;
    QList<QRadioButton *> rbActions;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildControls();
    void FillShellNewCombo();

    QString FFolder;
    bool FShellFolderModel = false;
    QList<foundation::TFileNew> FTemplates;
    int FItemToCreateTag = ckFolder;
    QString FCreatedItem;
};

// The panels' entry: asks what to create in Folder, preselecting Kind.
// None when nothing was created (cancelled, or no folder to create in).
std::optional<panels::TCreatedItem> RunCreateItemDialog(QWidget *Parent, const QString &Folder,
                                                        bool ShellFolderModel, int Kind = ckFolder);
// Makes the panels' create-item requests open this dialog.
void RegisterCreateItemDialog();

} // namespace fileops
