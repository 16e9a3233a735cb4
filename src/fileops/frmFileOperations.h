#pragma once

#include "foundation/libFileFolderFcts.h"

#include <QAction>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

template <typename T>
class QFutureWatcher;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;

namespace foundation {
class TMyFormSpComboList;
}

// The confirmation dialog of a copy, move, deletion or link: the items,
// the operation, the kind of deletion and the destination with its recent
// list. What it shows of the items (icons, whether each may take part) is
// read on a worker and fills in as it arrives; OK checks the destination
// and the items on a worker too, and starts the operation's worker with its
// progress window once that check passed.
namespace fileops {

class TtrdFileOperations;

// One listed item.
struct TFileOperated {
    QString FODisplayName;
    QString FOFilePath;
    // The operation may be applied to it.
    bool FOAllowed = false;
    // Its path names nothing on disk.
    bool FOVirtual = false;
    // FOAllowed and FOVirtual were read (else they are not known yet).
    bool FOLooked = false;
    // Its system image index; -1 until read.
    int FOIconIndex = -1;
};

// What a look at one listed item found.
struct TFileOpItemLook {
    QString Path;
    bool Allowed = false;
    bool Virtual = false;
    int IconIndex = -1;
};
// Whether the item at Path exists, may take part in Operation, and its
// icon. Touches the disk: runs on a worker.
TFileOpItemLook LookAtFileOpItem(const QString &Path, foundation::TOperationBetweenFrames Operation);

// Whether the item may take part in Operation: a copy reads it, a move or
// a deletion changes its folder, a link always may.
bool ItemAllowsOperation(const QString &Path, foundation::TOperationBetweenFrames Operation);
// Why the operation cannot handle the item at Path: the system's text for
// the failure; empty when it can.
QString ItemRefusalReason(const QString &Path, foundation::TOperationBetweenFrames Operation);

// The recent destinations: at most this many, newest first.
constexpr int MaxRecentDestinations = 50;
QStringList ReadRecentDestinations(const QString &IniFile);
// Erases the section and writes at most MaxRecentDestinations entries.
void WriteRecentDestinations(const QString &IniFile, const QStringList &Recent);
// Destination moved to the top (an equal entry removed first), capped.
QStringList WithRecentDestination(QStringList Recent, const QString &Destination);

// The outcome of checking the typed destination.
struct TDestinationCheck {
    // Empty when the destination is usable.
    QString Error;
    // The destination as the worker gets it: "." and ".." resolved, with a
    // trailing "/".
    QString Dest;
    // Its nearest existing folder (itself when it exists).
    QString Target;
};
TDestinationCheck CheckDestinationText(const QString &Text, const QString &CurrentDirectory);

// Whether a destination text names the trash.
bool IsTrashDestination(const QString &Text);

// The outcome of the checks made before an operation starts.
struct TFileOpStartCheck {
    // Empty when the operation may start; else the text told to the user.
    QString Error;
    // The destination checked (left empty for a deletion).
    TDestinationCheck Destination;
    // The items the operation may handle, in the list's order.
    QStringList Allowed;
};
// The destination typed for Operation and the items it gets: the
// destination is usable, some item may take part, and no folder would go
// onto or into itself. Touches the disk: runs on a worker.
TFileOpStartCheck CheckFileOpStart(const QStringList &Paths, foundation::TOperationBetweenFrames Operation,
                                   const QString &DestinationText, const QString &CurrentDirectory);

class TformFileOp : public QDialog {
    Q_OBJECT
public:
    explicit TformFileOp(QWidget *Parent = nullptr);
    ~TformFileOp() override;

    // The list. AddFOToList adds an item without looking for duplicates;
    // SortFOList orders it by display name in the user's locale.
    int AddFOToList(const QString &FilePath);
    void SortFOList();
    const TFileOperated &GetFO(int Index) const { return ListFO.at(Index); }
    int FOCount() const { return int(ListFO.size()); }
    void RemoveFO(int Index);
    void ClearFOList();
    // Dropped items: those not listed yet are added.
    void AddDroppedItems(const QStringList &Paths);

    // Set before showing.
    QString CurrentDirectory;
    // The destination folder or the trash's name; empty for none.
    QString PIDLTarget;
    foundation::TOperationBetweenFrames OperationType = foundation::opCopy;
    bool DoOnBackGround = false;
    QPointer<QAction> ActionToPerformAtTerminate;
    std::function<void(QObject *Sender)> OnFrmFileOpCreated;
    std::function<void(QObject *Sender)> OnFrmFileOpLaunched;
    std::function<void(QObject *Sender)> OnFrmFileOpDestroyed;

    bool ShowDetails() const { return FShowDetails; }
    void SetShowDetails(bool Value);

    // The settings file; the section is "FileOp".
    QString IniFilePath;
    void LoadFromIni();
    void SaveToIni();
    const QStringList &RecentDestinations() const { return FRecent; }

    // Reads each item's flags for Operation, and its icon, on a worker; they
    // fill in the list as they arrive. A newer look replaces one not done.
    void UpdateItemFlags(foundation::TOperationBetweenFrames Operation);
    void rgOperationClick();
    // The start: checked on a worker; a failed check tells why and leaves
    // the dialog open. Pressed again while the check runs, it does nothing.
    void btOKClick();
    // Shows the recent list below the destination.
    void ShowRecentList();

    // Controls the tests drive.
    QGroupBox *rgOperation = nullptr;
    QRadioButton *rbCopy = nullptr;
    QRadioButton *rbMove = nullptr;
    QRadioButton *rbDelete = nullptr;
    QRadioButton *rbLink = nullptr;
    QGroupBox *rgDelete = nullptr;
    QRadioButton *rbToTrash = nullptr;
    QRadioButton *rbDefinitely = nullptr;
    QGroupBox *gbDest = nullptr;
    QLineEdit *BEdDestination = nullptr;
    QToolButton *btnRecent = nullptr;
    QToolButton *btnBrowse = nullptr;
    QLabel *lblWarning = nullptr;
    QToolButton *btnDetails = nullptr;
    QGroupBox *gbDetails = nullptr;
    QTreeWidget *VT = nullptr;
    QToolButton *bbRemoveSelected = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
    foundation::TMyFormSpComboList *FormEditPathList = nullptr;

Q_SIGNALS:
    // Once, when the dialog is done with: closed without starting, started
    // in the background, or its work ended.
    void FileOpDialogEnded(bool Started);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildControls();
    void SelectOperation(foundation::TOperationBetweenFrames Operation);
    void RefreshTree();
    void ShowItemLook(int Row);
    void TakeItemLook(const TFileOpItemLook &Look);
    void StopLookingAtItems();
    void SetDroppedDestination(const QString &Dropped);
    void bbRemoveSelectedClick();
    void BrowseDestination();
    bool FailCheck(const QString &Message);
    void StartChecked(foundation::TOperationBetweenFrames Operation, const QString &Typed,
                      const TFileOpStartCheck &Check);
    TtrdFileOperations *CreateWorker(foundation::TOperationBetweenFrames Operation, const TFileOpStartCheck &Check);
    void WorkerEnded();
    void Finish();

    QList<TFileOperated> ListFO;
    QStringList FRecent;
    bool FShowDetails = true;
    bool FDetailsVisible = true;
    int FIniFormHeight = 0;
    int FIniFormWidth = 0;
    bool FPrepared = false;
    // The look at the items under way; null when none is.
    QFutureWatcher<TFileOpItemLook> *FLooks = nullptr;
    // OK was pressed and its check runs.
    bool FChecking = false;
    bool FStarted = false;
    bool FEnded = false;
    QString FStartedDest;
};

// What a panel hands the dialog.
struct TFileOpRequest {
    // Full paths of the items.
    QStringList Items;
    // The folder the items are in.
    QString CurrentDirectory;
    // The destination folder, or the trash's name; may be empty.
    QString Destination;
    foundation::TOperationBetweenFrames Operation = foundation::opCopy;
    bool DoOnBackGround = false;
    QPointer<QAction> ActionToPerformAtTerminate;
    // Handed to the dialog's events of the same names.
    std::function<void(QObject *Sender)> OnFrmFileOpCreated;
    std::function<void(QObject *Sender)> OnFrmFileOpLaunched;
    std::function<void(QObject *Sender)> OnFrmFileOpDestroyed;
    // Once, with whether the work was started, when the dialog closed
    // without starting it, or (without DoOnBackGround) once the work it
    // started ended, or (in the background) once it started the work.
    std::function<void(bool Started)> OnEnded;
};

// The panels' entry: shows the dialog for Request (modal without
// DoOnBackGround) and returns at once; the dialog frees itself when it is
// done. Nothing waits for it: OnEnded tells its end.
TformFileOp *RunFileOperationDialog(const TFileOpRequest &Request, QWidget *Parent = nullptr);

} // namespace fileops
