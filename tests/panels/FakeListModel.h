/*
 * Gives tests a list model that lives in memory and a host that remembers what the model asked of
 * the view. TFakeListModel connects itself to its own Host; Add creates records whose size stays
 * unloaded until InitFSItems covers them, which makes lazy loading and sorting observable.
 * Positions, counters and the host's count must agree with FItems: adding keeps them in step,
 * whereas Shuffle leaves the positions stale until Renumber or SortList runs. TRowsListModel
 * stores no rows and answers from a single record it rewrites for each index.
 */
#pragma once

// A recording host and the smallest concrete list model, for the tests of
// the common model and for the sort benchmark.

#include "panels/clsCommonFrmLVModel.h"
#include "foundation/libQMPIDLFcts.h"
#include "platform/FileNameCodec.h"

#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>

namespace panels {

// Plays the view. Setters store their value or append to a list that tests read directly;
// painting, update brackets and view mode changes have no effect.
class TFakeHost : public ILVSyncsHost {
public:
    quint32 Count = 0;
    int Focused = -1;
    // Holds one entry per request in order, so a row repainted twice appears twice.
    QList<int> Repainted;
    QList<int> MadeVisible;
    // Hit testing for a test to supply; while empty, no point lies on an item and the answer is
    // -1.
    std::function<int(int X, int Y)> ItemAt;
    // The last column and image requested; -1 for both means that no sort icon was set.
    std::pair<int, int> SortIcon{-1, -1};
    TBaseFrmLVModel *Shown = nullptr;

    quint32 ItemsCount() const override { return Count; }
    void SetItemsCount(quint32 Value) override { Count = Value; }
    int FocusedItemIndex() const override { return Focused; }
    void SetFocusedItemIndex(int Value) override { Focused = Value; }
    void RepaintItem(int ItemIndex) override { Repainted.append(ItemIndex); }
    void RepaintAll() override {}
    void MakeVisible(int ItemIndex, bool) override { MadeVisible.append(ItemIndex); }
    int GetItemAt(int X, int Y) const override { return ItemAt ? ItemAt(X, Y) : -1; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void SetSortingHeaderIcon(int ColumnIndex, int aImageIndex) override { SortIcon = {ColumnIndex, aImageIndex}; }
    TQMColumnHeader *QMColumnHeaders() override { return nullptr; }
    void SetListModel(TBaseFrmLVModel *Model) override { Shown = Model; }
    TLVViewMode ViewMode() const override { return vmReport; }
    void SetViewMode(TLVViewMode) override {}
};

// Columns: 0 name, 2 size, 3 type, 4 modification date. Details (the size
// column) load on InitFSItems, as in the real models.
class TFakeListModel : public TCommonFrmLVModel {
public:
    static constexpr int ColName = 0;
    static constexpr int ColSize = 2;
    static constexpr int ColType = 3;
    static constexpr int ColDate = 4;

    // Host is a member, so it is already constructed when this body hands its address to the base.
    TFakeListModel() { InitFS(&Host, nullptr); }

    PFSItem Add(const QString &Name, qint64 Size = 0, bool Folder = false, quint64 WriteTime = 0)
    {
        auto *item = new TFSItem;
        item->DisplayName = Name;
        // A made-up location that serves only as a distinct path; nothing is created on disk.
        item->SetFullPath(QStringLiteral("/fake/") + Name);
        item->FileData.cFileName = platform::TextToFileName(Name);
        item->FileData.dwFileAttributes =
            Folder ? platform::FILE_ATTRIBUTE_DIRECTORY : platform::FILE_ATTRIBUTE_ARCHIVE;
        item->FileData.nFileSize = quint64(Size);
        item->FileData.ftLastWriteTime = WriteTime;
        item->IsFolder = Folder;
        item->IsFileSystem = true;
        // Marks the details as not loaded. LVSize keeps its starting value until InitFSItems puts
        // in the real one.
        item->Empty = true;
        item->LVSize = -10;
        item->TextColor = foundation::clNone;
        item->ImageIndex = -1;
        // Must be set before the record is appended, while Count() still equals its future
        // position.
        item->IndexInList = Count();
        AddSelfManaged(item);
        return item;
    }
    PFSItem AddUpDir()
    {
        PFSItem item = Add(QStringLiteral(".."), 0, true);
        item->IsUpDir = true;
        // Add has just counted ".." as a folder, but it is not part of the folder's content.
        --NbrOfFolders;
        FItems.move(FItems.size() - 1, 0);
        // Moving the entry to the front shifts the others: "a" and "b" at 0 and 1 end up at 1 and
        // 2.
        Renumber();
        return item;
    }
    // Takes a record owned elsewhere. Counted as the real models count
    // what they list.
    void AddSelfManaged(PFSItem Item)
    {
        // Appended first because the host's count below is taken from Count(). IndexInList is not
        // touched, so a record passed in directly needs the right one already, or a call to
        // Renumber.
        FItems.append(Item);
        ++(Item->IsFolder ? NbrOfFolders : NbrOfFiles);
        TotFileSize += foundation::FindDataFileSize(Item->FileData, true);
        Host.Count = quint32(Count());
    }
    void Renumber()
    {
        for (int i = 0; i < FItems.size(); ++i)
            FItems[i]->IndexInList = i;
    }
    QStringList Names() const
    {
        QStringList names;
        for (PFSItem item : FItems)
            names.append(item->DisplayName);
        return names;
    }
    template <typename Random>
    void Shuffle(Random &Generator)
    {
        // Only the order changes; IndexInList still tells the old position afterwards. A generator
        // with the same seed repeats the order, so runs can be compared.
        std::shuffle(FItems.begin(), FItems.end(), Generator);
    }
    // Sets the location directly, since SetPath does nothing in this model. The list is cloned and
    // the caller keeps its own.
    void SetLocation(PCItemIDList Location) { FullPIDL.reset(platform::ILClone(Location)); }

    TFakeHost Host;
    // The ranges exactly as requested, before they are cut to the existing rows.
    QList<std::pair<int, int>> InitRanges;
    int DropEffectQueries = 0;
    // Answers 1 by default while the path answers 2, so a test can tell which of the two was
    // consulted.
    std::function<quint32(int ItemIndex)> DropEffectOnItem = [](int) { return quint32(1); };
    quint32 DropEffectOnPath = 2;
    // The files drops of data without items wrote.
    QStringList DroppedFiles;
    void DroppedDataWritten(const QString &Path) override { DroppedFiles.append(Path); }

    void InitFSItems(int StartIndex, int EndIndex) override
    {
        InitRanges.append({StartIndex, EndIndex});
        // The range may reach past both ends: -3 to 10 with four items loads 0 to 3.
        for (int i = qMax(0, StartIndex); i <= EndIndex && i < Count(); ++i) {
            TFSItem &item = *FItems[i];
            // Items loaded earlier are skipped, so a size that a test changed afterwards is not
            // overwritten.
            if (!item.Empty)
                continue;
            // Folders get -1, which sets them apart from an empty file with size 0.
            SetItemSize(&item, item.IsFolder ? -1 : qint64(item.FileData.nFileSize));
            item.Empty = false;
        }
    }
    void GetItemColumnText(PFSItem Item, int ColumnIndex, QString &Text) override
    {
        Text = ColumnIndex == ColName ? Item->DisplayName : ColumnIndex == ColType ? Item->Texts().TypeName : QString();
    }
    // The column is ignored: all date columns answer with the modification time.
    void GetItemColumnDate(PFSItem Item, int, quint64 &Date) override { Date = Item->FileData.ftLastWriteTime; }
    qint64 GetItemColumnSize(PFSItem Item, int) override { return Item->LVSize; }
    // Columns 4 to 6 count as dates, although only 4 has a name here.
    bool ColumnIsDate(int ColumnIndex) override { return ColumnIndex >= ColDate && ColumnIndex <= 6; }
    bool ColumnIsSize(int ColumnIndex) override { return ColumnIndex == ColSize; }
    bool ColumnsAreShell() override { return false; }
    int ComparePIDLs(int, PCItemIDList, PCItemIDList) override { return 0; }
    void GetDropEffectOnPath(const QMimeData *, quint32 &Effect, TShiftState, const QPoint &) override
    {
        Effect = DropEffectOnPath;
    }
    void GetDropEffectOnItem(const QMimeData *, int ItemIndex, quint32 &Effect, TShiftState, const QPoint &) override
    {
        ++DropEffectQueries;
        Effect = DropEffectOnItem(ItemIndex);
    }
    void SortList(int ColumnIndex) override
    {
        // The column has to be set before SortItems, which is not told it by argument. Renumber
        // then brings the positions in line with the new order.
        SetSortColumnIndex(ColumnIndex);
        SortItems();
        Renumber();
    }

    // The rest of the interface does nothing here.
    bool SetPath(const QString &, bool) override { return false; }
    bool SetPath(PCItemIDList, PCItemIDList, int) override { return false; }
    void ReReadSource() override {}
    QString GetItemName(bool) override { return {}; }
    QString GetItemName(int, bool) override { return {}; }
    QString GetItemName(PFSItem, bool) override { return {}; }
    void ListviewGetText(quint32, int, QString &, quint8) override {}
    void ListViewDblClick() override {}
    void ListViewKeyDown(int &, TShiftState) override {}
    void Back() override {}
    bool GenerateThumbnail(quint32, bool) override { return false; }
    void GetHintText(quint32, QString &) override {}
    bool RenameItem(quint32, const QString &) override { return false; }
    bool IsItemRenamable(quint32) override { return false; }
    QString GetDisplaynameForRenaming(quint32) override { return {}; }
    QString CreateShortcut(int, const QString &, const QString &) override { return {}; }
    int ContextMenuPopup(const QPoint &, bool, const TNotifyEvent &) override { return -1; }
    void ShowProperties(bool) override {}
    bool CanCreateDir() override { return false; }
    bool CreateNewDir(const QString &, const QString &) override { return false; }
    bool DirSize(int) override { return false; }
    void GetItemCapabilities(int, bool &, bool &, bool &, bool &, bool &, bool &) override {}
    bool LaunchFileOperation(PCItemIDList, const TNotifyEvent &, const TNotifyEvent &, const TNotifyEvent &,
                             const foundation::TIDListArray &, foundation::TOperationBetweenFrames, TShiftState, bool,
                             bool) override
    {
        return false;
    }
    bool LaunchFileOperation(PCItemIDList, const TNotifyEvent &, const TNotifyEvent &, const TNotifyEvent &,
                             foundation::TOperationBetweenFrames, bool, bool) override
    {
        return false;
    }
    void CutItemsToClipboard() override {}
    void CopyItemsToClipboard() override {}
    void PasteItemFromClipboard() override {}
    void BeginDrag(QMimeData *) override {}
    void DoDrop(const QMimeData *, TShiftState, const QPoint &, quint32 &, bool, const TNotifyEvent &,
                const TNotifyEvent &, const TNotifyEvent &) override
    {
    }
    void DoDragSourceOnDrop(QObject *, Qt::DropAction, bool &) override {}
    bool IsThisPathRelative(QString &) override { return false; }
    bool IsThisPathAbsolute(QString &) override { return false; }
    bool IsPathStillAvailable() override { return true; }
    void WMCommonThreadCallback(foundation::TWMThreadRequest &) override {}
    bool EnumeratePIDL(PCItemIDList, bool, bool, foundation::TIDListArray &) override { return false; }
    bool EnumeratePath(const QString &, bool, bool, bool, QStringList &) override { return false; }
    bool HasSubFolder(const QString &) override { return false; }
    void LanguageHasChanged() override {}
};

// Rows that are not stored: every row answers from one record, named
// "Item <row>" unless Text says otherwise. Notes every row asked about.
class TRowsListModel : public TFakeListModel {
public:
    TRowsListModel()
    {
        // These values hold for all rows, since GetFSItem rewrites only the position and the
        // selection. Empty is false because the row has no details to load.
        FRow.ImageIndex = -1;
        FRow.TextColor = foundation::clNone;
        FRow.Empty = false;
    }

    // Supplies the cell texts; by default row 5 shows "Item 5" in column 0 and nothing elsewhere.
    // A test may replace it, but must not leave it empty, because it is called unchecked.
    std::function<QString(int Row, int Column)> Text = [](int Row, int Column) {
        return Column == 0 ? QStringLiteral("Item %1").arg(Row) : QString();
    };
    std::function<bool(int Row)> Selected = [](int) { return false; };
    // A set, so it tells which rows were touched and not how often; a test can use it to see that
    // only visible rows are asked for.
    QSet<int> Asked;

    using TFakeListModel::GetFSItem;
    // Returns the same record for each index, so the pointer from an earlier call describes the
    // latest row. Callers must finish with one row before asking for the next. The index is not
    // checked against any count.
    PFSItem GetFSItem(int ItemIdx) override
    {
        Asked.insert(ItemIdx);
        FRow.IndexInList = ItemIdx;
        FRow.Selected = Selected(ItemIdx);
        return &FRow;
    }
    void InitFSItems(int StartIndex, int EndIndex) override
    {
        // Notes the range as given, without cutting it to existing rows, so a request beyond the
        // list becomes visible.
        for (int i = StartIndex; i <= EndIndex; ++i)
            Asked.insert(i);
    }
    void ListviewGetText(quint32 Index, int Column, QString &CellText, quint8) override
    {
        Asked.insert(int(Index));
        // The text comes from the function and not from FRow, whose DisplayName is never filled
        // in.
        CellText = Text(int(Index), Column);
    }

private:
    TFSItem FRow;
};

} // namespace panels
