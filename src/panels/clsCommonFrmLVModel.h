#pragma once

#include "foundation/libFileFolderFcts.h"
#include "panels/clsBaseFrmLVModel.h"
#include "panels/uCollationKeys.h"
#include "panels/uDroppedData.h"
#include "panels/uDropEffectLookup.h"
#include "panels/uListSort.h"
#include "panels/uSelectionStats.h"

#include <QByteArray>
#include <QCollator>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMimeData;

// What every list model does the same way: the sort order and the sort
// itself, the file filter, selection and focus, text colours and image
// indexes, the alternative view's feed, the drop-target highlight while
// something is dragged over the list, and drops of web links and file
// contents that carry no item identifiers.
namespace panels {

class TFSItemArena;
class TListRenumbering;
class TAltViewFilling;

// Added to a drop effect that was just asked of the drop target.
constexpr quint32 DROPEFFECT_SCROLL = 0x80000000u;
// Added by a model to a provisional drop effect while it looks the target
// up on a worker: the item is not highlighted until the answer came.
constexpr quint32 DROPEFFECT_PENDING = 0x40000000u;

// Compares names the way people count: runs of digits as numbers, other
// characters without regard to letter case. -1, 0 or 1.
int compareLogical(const QString &A, const QString &B);
// The same order in bytes: compareLogical(A, B) has the sign of comparing
// logicalSortKey(A) with logicalSortKey(B) byte by byte, the shorter key
// first when one begins the other.
QByteArray logicalSortKey(const QString &Name);

using foundation::PathMatchSpec;

// The display filter on one entry's find data; touches nothing else, so a
// worker thread may ask it. Folders and virtual items pass unless the name
// filter includes folders.
bool FindDataMatchesFilter(const platform::FindData &FindData, const TFilterAttributes &Filter);

class TCommonFrmLVModel : public TBaseFrmLVModel {
public:
    TCommonFrmLVModel();
    ~TCommonFrmLVModel() override;

    // The controller's action, run after a file operation a model started.
    QAction *ActToPerformAfterOperation = nullptr;

    bool SortFolders() const { return FbSortFolders; }
    bool SortWithLogicalOrder() const { return FSortWithLogicalOrder; }
    void SetSortWithLogicalOrder(bool Value) { FSortWithLogicalOrder = Value; }

    void SetAlternativeView(TfrmLVAlterBase *Value) override;
    void ClearFSItems() override;
    void RefreshAlternativeView() override;
    int CompareItems(PFSItem Item1, PFSItem Item2) override;
    void SetSortOrderAsc(bool Value) override;
    void SetbSortFolders(bool Value) override;
    void SetSortColumnIndex(int Value) override;
    void SortItems() override;
    bool ItemMatchesFilter(const platform::FindData &FindData, const TFilterAttributes &Filter) override;
    void ItemThumbGenerated(PFSItem Item) override;
    void ItemIconGenerated(PFSItem Item) override;
    void InitFS(ILVSyncsHost *LVSyncsManager, QObject *ThreadCallbackDestinator) override;
    void CloseFS() override;
    PFSItem GetFSItemFocused() override;
    PFSItem GetFSItem(int ItemIdx) override;
    PFSItem GetFSItem(PCItemIDList PIDL) override;
    TColor GetItemTextColor(quint32 ItemIndex) override;
    // Kept as the selection changes: no pass over the list.
    void ReturnSelectionStats(qint64 &NbShellItems, qint64 &NbFiles, qint64 &NbFolders, qint64 &NbVirtuals,
                              qint64 &SizeFiles, qint64 &SizeFolders) override;
    void SetItemSelected(int ItemIdx, bool Value) override;
    // The ways to select an item of the list and to change its size: the
    // selection statistics follow.
    void MarkSelected(PFSItem Item, bool Value);
    void SetItemSize(PFSItem Item, qint64 Size) override;
    bool SetFocusedItem(int Ind, bool ScrollToIt) override;
    bool SetFocusedByPidl(PCItemIDList PIDL) override;
    bool SetFocusedByFileName(const QString &FileName) override;
    bool SetFocusedByCaption(const QString &Caption) override;
    bool SetFocusedByFullPath(const QString &FullPath) override;
    int FindLVIndexByCaption(const QString &wCaption) override;
    int FindLVIndexByFileName(const QString &wFilename) override;
    void DeselectAll() override;
    void SelectAll(bool WithFolders) override;
    void InvertSelection() override;
    void DeselectByFilter() override;
    void SelectByFilter() override;
    void ListviewGetImageIndex(quint32 Index, int Column, bool Overlay, bool &vGhosted, int &vImageIndex) override;
    void CreateRightIcone(int ItemIndex) override;
    // Writes the file on a worker; the user is told when it fails.
    void DoDropDataNoPIDL(const QMimeData *Target, PCItemIDList TargetID) override;
    int DragOverWichItem() override;
    void DoDragOver(const QMimeData *DDTarget, TShiftState ShiftState, const QPoint &Point,
                    quint32 &Effect) override;
    void DoDragLeave() override;
    void SetUpDirIcons(const QString &UpIcon16, const QString &UpIcon256) override;
    // The same from pictures drawn in memory, for a program that ships no
    // icon files: Icon becomes the up-folder entry's icon (as an icon file
    // would, only once), Thumbnail its thumbnail at the thumbnail size. A
    // null picture leaves its part as it is.
    static void SetUpDirPictures(const QImage &Icon, const QImage &Thumbnail);

    // A self-check for the tests, run after every change as a model's
    // invariants must hold then: each item's IndexInList is its position,
    // ".." is the first item or absent, every neighbour pair is in sort
    // order, a host shows as many items as the list holds, and the folder,
    // file and size counters equal a recount.
    // Empty when all hold, else one line per broken rule.
    QStringList ConsistencyProblems();

    // Shows the sort arrow of a column in the host.
    void SetHeaderIcon(int ColumnIndex, bool bSortOrderAsc);
    // The host repaints the item.
    void InvalidateNodeIcon(PFSItem FSItem);
    int RowOf(const TFSItem &Item) const override;

protected:
    // The alternative view shows this model's items.
    bool ShowsAlternativeView() const;
    // The list's order when a sort away from the model can give it: by the
    // name column or a date or size column of the usual columns; none for
    // another column, whose texts only the model can tell.
    std::optional<TListOrder> WorkerListOrder();
    // What a sort on a worker reads of a record of the list, copied.
    TListSortRow ListSortRow(PFSItem Item, const TListOrder &Order);
    // The arena that holds the list's self-managed records, taken with
    // them when the list is cleared; none for a model without one.
    virtual std::unique_ptr<TFSItemArena> TakeItemArena();
    // The list was just made of new records, none selected (see
    // TSelectionTally::NoneSelected).
    void ListHoldsNoSelection() { FSelectionTally.NoneSelected(FItems); }
    // Records none selected were appended to the list.
    void ListGainedUnselected() { FSelectionTally.GainedUnselected(FItems); }
    // Takes Sorted, the list's records in another order, as the list and
    // numbers them in slices (see TListRenumbering); Numbered runs once all
    // are. The list must not change meanwhile (see Renumbering).
    void TakeReorderedList(QList<PFSItem> &Sorted, std::vector<int> NewRowOfOld, std::function<void()> Numbered);
    bool Renumbering() const { return FRenumbering != nullptr; }
    // The row where a record that had Row may be now: the same row, or the
    // one a re-sort still being numbered moved it to. Nothing of the record
    // is read, so it may have been freed meanwhile.
    std::pair<int, int> RowsOfFormerRow(int Row) const;
    // The effect known for a drop on Item with ShiftState held; none while
    // a model still looks it up (in FDropEffects).
    virtual std::optional<quint32> KnownDropEffectOnItem(const TFSItem &Item, TShiftState ShiftState)
    {
        Q_UNUSED(Item);
        Q_UNUSED(ShiftState);
        return std::nullopt;
    }

    // A file a drop of data without items wrote at Path.
    virtual void DroppedDataWritten(const QString &Path) { Q_UNUSED(Path); }
    // Tells the user why a drop did nothing.
    void ReportDropError(const QString &Error);

    // The drop effects looked up on a worker for the drag over the list,
    // forgotten when it leaves or the list is made anew.
    TDropEffectLookup FDropEffects{[this] { ShowLookedUpDropEffect(); }};

private:
    struct TKeySpan;
    struct TKeyBlock;
    struct TSortKey;
    struct TSortKeys;
    struct TSortEntry;
    struct TSortPlan;
    TSortPlan MakeSortPlan();
    // The item's group and number go into Entry, the key of its column
    // text into Block.
    void AddSortKey(PFSItem Item, quint32 Index, const TSortPlan &Plan, TSortEntry &Entry, TSortKeys &Keys,
                    TKeyBlock &Block);
    static TKeySpan AppendNameKey(const QString &Text, const TSortPlan &Plan, TKeyBlock &Block);
    void PrepareNameKey(TSortKeys &Keys, quint32 Index, const TSortPlan &Plan, TKeyBlock &Block);
    static quint64 KeyPrefix(TKeySpan Span, const QByteArray &Bytes);
    static int CompareSpans(TKeySpan A, TKeySpan B, const TSortKeys &Keys);
    int CompareKeyNames(quint32 A, quint32 B, const TSortPlan &Plan, TSortKeys &Keys);
    static int CompareEntryTexts(const TSortEntry &Entry1, const TSortEntry &Entry2, const TSortKeys &Keys);
    int CompareEntries(const TSortEntry &Entry1, const TSortEntry &Entry2, TSortKeys &Keys, const TSortPlan &Plan);
    void QuickSort(std::vector<TSortEntry> &Entries, TSortKeys &Keys, const TSortPlan &Plan, int L, int R);
    // The sort of a large list, on several threads.
    void SortInParts(const TSortPlan &Plan, int Parts, std::vector<TSortEntry> &Entries, TSortKeys &Keys);
    template <typename TLess>
    static void MergeSortedParts(std::vector<TSortEntry> &Entries, std::vector<qsizetype> Bounds, TLess Less);
    void ClearDropHighlight();
    // A drag resting on an item being looked up shows the answer at once.
    void ShowLookedUpDropEffect();
    bool FocusFirstMatch(const std::function<bool(const TFSItem &)> &Matches);

    QCollator FCollator;
    // FCollator's order as byte keys, for sorting.
    TCollationKeys FCollationKeys;
    TSelectionTally FSelectionTally;
    std::unique_ptr<TListRenumbering> FRenumbering;
    std::unique_ptr<TAltViewFilling> FAltViewFilling;
    // Owns the writes of dropped data under way: a write that ends after
    // the model went reports nothing.
    const std::unique_ptr<QObject> FDropWrites = std::make_unique<QObject>();
};

} // namespace panels
