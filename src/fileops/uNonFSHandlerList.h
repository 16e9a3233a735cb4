#pragma once

#include "fileops/uNonWinFSBase.h"
#include "panels/uFileOpInterfaces.h"

#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;

// What the archive and the FTP list models share: both show the records of
// a handler that lists one folder of something that is not the local file
// system, with a ".." entry first. The listing, sorting, the cells the two
// show alike and dragging out of the list live here once; each model says
// how its handler's records differ.
namespace fileops {

template <class TModelBase>
class TNonFSHandlerList : public TModelBase {
public:
    void InitFS(panels::ILVSyncsHost *LVSyncsManager, QObject *ThreadCallbackDestinator) override;
    void InitFSItems(int StartIndex, int EndIndex) override;
    void GetItemColumnDate(panels::PFSItem Item, int ColumnIndex, quint64 &Date) override;
    void SortList(int ColumnIndex) override;
    QString GetItemName(bool FullPath) override;
    QString GetItemName(int index, bool FullPath) override;
    using TModelBase::GetItemName;
    void ListviewGetText(quint32 Index, int Column, QString &CellText, quint8 FormatSizeSetting) override;
    bool GenerateThumbnail(quint32 ItemIndex, bool AllowIcons) override;
    // The icon of the name's type, folders by their state, the link emblem.
    void CreateRightIcone(int ItemIndex) override;
    void GetDropEffectOnItem(const QMimeData *Data, int ItemIndex, quint32 &Effect, panels::TShiftState Shift,
                             const QPoint &Point) override;
    // Fills the data with the copies the last prepared drag made.
    void BeginDrag(QMimeData *DDSource) override;
    // Copies the selection into a new temporary folder on a worker; the
    // drag names those copies once they are all there.
    bool PrepareDrag(panels::TBaseFrmLVModel::TDragPrepared Prepared) override;
    void DoDragSourceOnDrop(QObject *Sender, Qt::DropAction DragType, bool &ContinueDrop) override;
    bool EnumeratePath(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                       QStringList &ItemList) override;
    bool HasSubFolder(const QString &FullPath) override;

protected:
    // The handler whose records are listed; null when none is open.
    virtual TBaseNonWinFS *ListedHandler() const = 0;
    // Sets what the model keeps differently on a record about to be listed.
    virtual void PrepareListedItem(panels::TFSItem &Item) const = 0;
    // Sets the ghosting and the shown size of a record shown for the first
    // time (Index: its place in the list).
    virtual void InitListedItem(int Index, panels::TFSItem &Item) = 0;
    // The cell of a column past the name, size and type, never asked for "..".
    virtual QString OtherCellText(panels::PFSItem Item, int Column, quint8 FormatSizeSetting) = 0;
    // Copies the selection (or the focused item) into a new temporary
    // folder on a worker and answers the folder, empty when nothing started.
    // Done then runs on the window's thread once the worker ended, even when
    // this model went: the folder and its top-level entries, or nothing
    // after a failure (told, the folder then gone).
    using TCopiesDone = std::function<void(const QString &TempFolder, const QStringList &Entries)>;
    QString CopySelectionToTempThen(TCopiesDone Done);
    // What the user is told when a copy of the selection comes out empty;
    // nothing where the copying worker says so itself.
    virtual QString NothingCopiedMessage() const { return {}; }
    virtual panels::PFSItem MakeUpDirItem() const;

    // Body + Suffix, or Body + "[n]" + Suffix from n = 2 on, whichever the
    // current folder of the container does not hold.
    QString FreeNameInContainer(const QString &Body, const QString &Suffix) const;
    // The name a new folder gets: the one typed, or without one (no dialog
    // asked for it) the default name, numbered when taken.
    QString NewFolderName(const QString &Typed) const;
    void ApplyHeaders();
    void ListCurrentFolder();
    void ListAndSort();
    // Focuses the item of that name, or the first one.
    void FocusName(const QString &Name);
    // Asks the controller to close this model; nothing of it is used after.
    void RaiseNeedToQuit();
    // Puts the selection's temporary copies on the clipboard the way the
    // desktop's file managers read them.
    void PutCopiesOnClipboard(bool Cut);
    // The paths of items given to be added here; none (and the user told
    // so) when no item has one.
    static QStringList PathsOfItemsToAdd(const foundation::TIDListArray &ArrFullPIDLs);

    QString FLastTmpFolderForDD;
    // The copies the last prepared drag made, at the top of that folder.
    QStringList FLastDragEntries;
    // Cleared by the model's destructor first: what runs after a worker, a
    // dialog or a wait that handles events checks it before touching the
    // model again.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

private:
    // The names the selection's copies get in their folder.
    QStringList SelectionNames() const;
};

// A new private temporary folder; empty, and the user told, when none can
// be made.
QString NewTempFolderOrSay();

// The clipboard format the desktop's file managers read: "copy" or "cut",
// then one URL a line.
extern const QString CopiedFilesMimeType;

} // namespace fileops
