#pragma once

#include "panels/FindFileW.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmLVControler.h"
#include "panels/uSearchResultSort.h"

#include <QElapsedTimer>
#include <QHash>

#include <memory>

// The search of the panels: it walks the shell namespace by item-identifier
// lists, so that a target may be any folder of the namespace (the computer,
// the trash), and reports every match with its absolute list.
namespace panels {

class TFindFileWQM : public TFindFileW {
    Q_OBJECT
public:
    using TFindFileW::TFindFileW;

protected:
    // A target the namespace cannot name is reported in Errors and the
    // search goes on with the next; a folder of the file system is walked
    // as such, its entries' lists made from its own, any other folder
    // through its namespace folder.
    std::shared_ptr<TSearchWalk> MakeWalk(const TSearchCriteria &criteria, bool followFolderLinks,
                                          TFolderChangeEvent onFolderChange) override;
};

// Language texts of the results list.
extern QString QMCommFullpath;
extern QString QMListFindRenameSuccess;

// The list of a panel that searches: a shell-folder model whose items are
// the matches of its search, each with its absolute list, so that opening,
// the item commands, file operations and drag and drop work on them as on a
// folder's items. Its folder is the desktop; nothing can be created or
// pasted into it. Matches arrive in batches on the GUI thread (the engine
// collects them on its worker), so the items are only ever touched there.
// A match in a folder of the file system gets a record as lean as a
// folder listing's, sharing its folder's list, path and binding with the
// other matches there: made by the search's worker in blocks that the
// model adopts, so a batch costs the window's thread only its binding
// and its row.
//
// Columns: name, a hidden one, the full path, then the shell model's size,
// type, three dates and attributes.
class TFrmSearchFS : public TIShellFolderList, public ISearchResultsModel {
public:
    TFrmSearchFS();
    ~TFrmSearchFS() override;

    // ISearchResultsModel
    TIShellFolderList *ListModel() override { return this; }
    // Empties the list and starts the engine, threaded.
    void SearchStart() override;
    void SearchAbort() override;
    TFindFileWQM *FindFileObject() override { return FFindFile.get(); }
    void SetINeedToQuit(const TNotifyEvent &Value) override { FINeedToQuit = Value; }
    void SetOnSearchBegin(const TNotifyEvent &Value) override { fOnSearchBegin = Value; }
    void SetOnSearchFinish(const TNotifyEvent &Value) override { fOnSearchFinish = Value; }
    void SetOnFolderChange(const TFolderChangeEvent &Value) override;
    void SetOnFileMatch(const TFileMatchEvent &Value) override { fOnFileMatch = Value; }
    void SetOnFolderToOpen(const TUserQueryToOpenFolderEvent &Value) override { fOnFolderToOpen = Value; }

    void InitFS(ILVSyncsHost *LVSyncsManager, QObject *ThreadCallbackDestinator) override;
    void CloseFS() override;
    bool ColumnsAreShell() override { return false; }
    bool ColumnIsDate(int ColumnIndex) override;
    bool ColumnIsSize(int ColumnIndex) override;
    void GetItemColumnText(PFSItem Item, int ColumnIndex, QString &Text) override;
    void GetItemColumnDate(PFSItem Item, int ColumnIndex, quint64 &Date) override;
    qint64 GetItemColumnSize(PFSItem Item, int ColumnIndex) override;
    void ListviewGetText(quint32 Index, int Column, QString &CellText, quint8 FormatSizeSetting) override;
    void GetHintText(quint32 ItemIndex, QString &MyHintText) override;
    // Refused while the engine runs (the list only grows then) and while
    // the results are sorted after it.
    void SortList(int ColumnIndex) override;
    // A folder is opened in the panel (OnFolderToOpen), a file as the shell
    // model opens it.
    void ListViewDblClick() override;
    // A renamed result keeps its row, which then names the new name;
    // refused while the results are sorted after the search.
    bool RenameItem(quint32 ItemIndex, const QString &NewName) override;
    // The panel's own item menu.
    int ContextMenuPopup(const QPoint &TopLeft, bool ForParentFolder, const TNotifyEvent &CallBackMethod) override;
    void ShowProperties(bool ForParentFolder) override;
    void DoDrop(const QMimeData *DDTarget, TShiftState ShiftState, const QPoint &Point, quint32 &Effect,
                bool DragDropFromThisApp, const TNotifyEvent &OnFileOpCreated, const TNotifyEvent &OnFileOpLaunched,
                const TNotifyEvent &OnFileOpDestroyed) override;
    void GetDropEffectOnPath(const QMimeData *aDropTarget, quint32 &Effect, TShiftState ShiftState,
                             const QPoint &Point) override;
    bool SetPath(const QString &Value, bool Silent) override;
    bool SetPath(PCItemIDList aFullID, PCItemIDList PreselectedPIDL, int SelectPosition) override;
    bool IsPathStillAvailable() override { return true; }
    bool CanCreateDir() override { return false; }
    bool DirSize(int ItemIndex) override;
    QString CreateShortcut(int SenderTag, const QString &FilePath, const QString &FileName) override;
    void PasteItemFromClipboard() override {}
    void Back() override {}
    // Results whose entry is gone (deleted or moved away, here or by another
    // program) leave the list.
    void ReReadSource() override;
    void LanguageHasChanged() override;

private:
    void BuildColumns();
    void SearchBegin();
    void FilesFound(const TFoundFiles &Files);
    void SearchFinish();
    // Sorted by name (Sorted when given, else sorted here), the first
    // focused; then, once every result is numbered, the end of the search
    // is told.
    void ShowSortedResults(TSortedResults *Sorted);
    void BackgroundSortDone(TSortedResults &Sorted);
    // Takes Sorted as the list, as SortList(0) would order it.
    void TakeSortedItems(TSortedResults &Sorted);
    void TellSearchFinished();
    // What the sort after the search needs of a result.
    static quint8 SortGroupOf(PFSItem Item);
    static QByteArray SortNameOf(PFSItem Item);
    void AppendNameToSort(PFSItem Item);
    bool Sorting() const { return FBackgroundSort != nullptr || Renumbering(); }
    void AddFound(const TFoundFile &Found);
    platform::PShellFolder ParentFolderOf(const TFoundFile &Found);

    // The bound folder of a match in a folder of the file system.
    const platform::PShellFolder &ResultFolderOf(const TFoundFile &Found);

    TNotifyEvent FINeedToQuit;
    std::unique_ptr<TFindFileWQM> FFindFile;
    TNotifyEvent fOnSearchFinish;
    TNotifyEvent fOnSearchBegin;
    TFolderChangeEvent fOnFolderChange;
    TFileMatchEvent fOnFileMatch;
    TUserQueryToOpenFolderEvent fOnFolderToOpen;
    // The folders holding the results of the running search, bound once
    // each: thousands of results share a few folders. Folders of the
    // namespace, then those of the file system.
    QHash<QString, platform::PShellFolder> FParentFolders;
    QHash<QString, platform::PShellFolder> FResultFolders;
    // When the list host was last told the item count; invalid before the
    // first batch of a search.
    QElapsedTimer fLastListUpdate;
    // The sort by name that a long list gets after its search, running,
    // and what it sorts, gathered as the results come (in their order).
    std::unique_ptr<TBackgroundNameSort> FBackgroundSort;
    TNamesToSort FNamesToSort;
};

} // namespace panels
