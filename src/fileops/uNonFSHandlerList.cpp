/*
 * Fills and serves a list view from the records of an open handler (a folder inside an archive or
 * on an FTP server), and brings the selection out through temporary copies. ListCurrentFolder
 * takes the handler's records into FItems and adds "..", SortList orders them, and InitFSItems and
 * ListviewGetText complete a record when the view first needs it. Clipboard and drag both go
 * through CopySelectionToTempThen, which starts the extraction and hands the copied paths to a
 * callback later. That callback can run after the model is gone, so it either leaves the model
 * alone or checks FAlive first.
 */
#include "fileops/uNonFSHandlerList.h"

#include "fileops/uNonFSFolderList.h"
#include "foundation/clsQMImageList.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellNew.h"
#include "foundation/uSettings.h"
#include "foundation/uThumbRequestFormats.h"
#include "foundation/uThumbnails.h"
#include "panels/clsIShellFolderList.h"
#include "panels/clsQMColumnHeader.h"
#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "platform/RawFile.h"
#include "platform/WinConstants.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace fileops {

namespace {

// Replaces the width the handler gives for column 0; the other columns keep theirs.
constexpr int NameColumnWidth = 300;
// Limits the name in FileData, not DisplayName, which keeps its full text.
constexpr int FileNameFieldLength = 256;

QList<QUrl> UrlsOf(const QStringList &Paths)
{
    QList<QUrl> urls;
    for (const QString &path : Paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

} // namespace

const QString CopiedFilesMimeType = QStringLiteral("x-special/gnome-copied-files");

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::InitFS(panels::ILVSyncsHost *LVSyncsManager, QObject *ThreadCallbackDestinator)
{
    // The base runs first so that the values set below are the ones that stand.
    TModelBase::InitFS(LVSyncsManager, ThreadCallbackDestinator);
    this->FIsWindowsFS = false;
    this->PathIsVirtualFolder = true;
    this->FCanCalcDirSize = false;
    this->SetSortOrderAsc(true);
    this->BoldedListItem = nullptr;
}

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::RaiseNeedToQuit()
{
    // Called through a local copy: the call may end this model, and the callable must outlive the
    // member it came from.
    const panels::TNotifyEvent quit = this->INeedToQuit;
    if (quit)
        quit(nullptr);
}

// ---- Listing ----

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::ApplyHeaders()
{
    panels::TQMColumnHeader *header = this->LVSync ? this->LVSync->QMColumnHeaders() : nullptr;
    TBaseNonWinFS *handler = ListedHandler();
    if (!header || !handler)
        return;
    THeaderCol columns;
    handler->GetHeaders(columns);
    header->ClearList();
    // The index i follows the order of GetHeaders, which is also how ListviewGetText counts its
    // columns: 0 is the name, 1 the size, 2 the type.
    for (int i = 0; i < columns.size(); ++i)
        header->AddColumn(columns[i].Caption, i == 0 ? NameColumnWidth : columns[i].Width, columns[i].Alignment, i,
                          0);
    header->ApplyColumnTitles(true);
}

// The record is allocated here and belongs to no handler, so it is not marked SelfManaged as the
// listed ones are. Empty lets InitFSItems give it its icon on first display, and an LVSize of -2
// makes ListviewGetText leave its size cell blank.
template <class TModelBase>
panels::PFSItem TNonFSHandlerList<TModelBase>::MakeUpDirItem() const
{
    auto *item = new panels::TFSItem;
    item->IsUpDir = true;
    item->DisplayName = QStringLiteral("..");
    item->Empty = true;
    item->LVSize = -2;
    item->TextColor = 0x1FFFFFFF;
    item->IsFolder = true;
    item->ImageIndex = item->OpenImageIndex = item->ClosedImageIndex = -1;
    item->OverlayIndex = -1;
    item->FileData.dwFileAttributes = platform::FILE_ATTRIBUTE_DIRECTORY;
    item->FileData.cFileName = platform::TextToFileName(item->DisplayName);
    return item;
}

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::ListCurrentFolder()
{
    this->NbrOfFolders = this->NbrOfFiles = 0;
    this->TotFileSize = this->TotSelectedItemSize = 0;
    // The view is told of zero rows before the records go, so it has no reason to ask for one that
    // is already cleared.
    if (this->LVSync)
        this->LVSync->SetItemsCount(0);
    this->ClearFSItems();
    // Without a handler the loop is skipped and the list holds ".." alone.
    TBaseNonWinFS *handler = ListedHandler();
    for (int i = 0; handler && i < handler->ItemCount(); ++i) {
        const panels::PFSItem item = handler->GetPArcQMItem(i);
        if (!item)
            continue;
        // The handler owns its records; the list only shows them.
        item->SelfManaged = true;
        // The handler keeps its records between listings, so a selection mark from an earlier one
        // has to be taken off.
        item->Selected = false;
        // Runs before the fields below are derived, so a name or size it changes reaches FileData,
        // the filter and the totals.
        PrepareListedItem(*item);
        item->FileData.nFileSize = quint64(item->Extras().UnpSize);
        item->FileData.cFileName = platform::TextToFileName(item->DisplayName.left(FileNameFieldLength));
        item->FileData.ftLastWriteTime = item->Extras().FileTime;
        // The filter reads FileData, which is why it is filled first. A record left out is not
        // counted either.
        if (!this->ItemMatchesFilter(item->FileData, this->FilterAttrs))
            continue;
        if (item->IsFolder) {
            ++this->NbrOfFolders;
        } else {
            ++this->NbrOfFiles;
            this->TotFileSize += item->Extras().UnpSize;
        }
        this->FItems.append(item);
    }
    // ".." passes neither the filter nor the counters: one folder and files of 10 and 20 bytes
    // give NbrOfFolders 1, NbrOfFiles 2, TotFileSize 30 and four rows. It is added last; its final
    // place is left to the sort.
    this->FItems.append(MakeUpDirItem());
    if (this->LVSync)
        this->LVSync->SetItemsCount(quint32(this->FItems.size()));
    this->RefreshAlternativeView();
}

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::ListAndSort()
{
    ListCurrentFolder();
    // An index kept from the previous folder could lie past the end of this list. SortList then
    // follows the item that was at 0 before sorting, so the focus is set to the first row again
    // afterwards.
    this->FocusedIndex = 0;
    SortList(this->FSortColumnIndex);
    this->SetFocusedItem(0, true);
}

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::SortList(int ColumnIndex)
{
    if (this->FItems.isEmpty())
        return;
    // Sorting moves the records, so the focus is remembered by name and not by index.
    const panels::PFSItem focused = this->GetFSItem(this->FocusedIndex);
    const QString focusedName = focused ? focused->DisplayName : QString();
    this->FSortColumnIndex = ColumnIndex;
    this->SortItems();
    this->SetHeaderIcon(this->FSortColumnIndex, this->FSortOrderAsc);
    // Each record stores its own row, which is out of date once the order changes.
    for (int i = 0; i < this->Count(); ++i)
        this->FItems[i]->IndexInList = i;
    FocusName(focusedName);
}

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::FocusName(const QString &Name)
{
    if (Name.isEmpty() || !this->SetFocusedByCaption(Name))
        this->SetFocusedItem(0, true);
}

// ---- Items ----

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::InitFSItems(int StartIndex, int EndIndex)
{
    TBaseNonWinFS *handler = ListedHandler();
    // EndIndex is included, and the range is cut to the list: -3 to 10 with five items handles
    // rows 0 to 4.
    for (int i = qMax(0, StartIndex); i <= EndIndex && i < this->Count(); ++i) {
        panels::TFSItem &item = *this->FItems[i];
        // Empty marks a record not yet completed; it is cleared at the end of the loop, so each
        // record is worked on once per marking.
        if (!item.Empty)
            continue;
        item.Bolded = false;
        if (item.IsUpDir) {
            item.ImageIndex = panels::UpDirIconIndex;
            item.ThumbExtractionStatus = panels::tesExtractedIfAny;
        } else {
            InitListedItem(i, item);
            // The type text is kept in the record, and GotTypeName tells ListviewGetText not to
            // ask the handler again.
            item.TextsToSet().TypeName = handler ? handler->GetItemText(&item, 2) : QString();
            item.GotTypeName = true;
        }
        item.Empty = false;
    }
}

// The column index is ignored because a record has a single date. Item must not be null.
template <class TModelBase>
void TNonFSHandlerList<TModelBase>::GetItemColumnDate(panels::PFSItem Item, int, quint64 &Date)
{
    Date = Item->Extras().FileTime;
}

template <class TModelBase>
QString TNonFSHandlerList<TModelBase>::GetItemName(bool FullPath)
{
    return this->GetItemName(this->GetFSItemFocused(), FullPath);
}

template <class TModelBase>
QString TNonFSHandlerList<TModelBase>::GetItemName(int index, bool FullPath)
{
    return this->GetItemName(this->GetFSItem(index), FullPath);
}

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::ListviewGetText(quint32 Index, int Column, QString &CellText,
                                                    quint8 FormatSizeSetting)
{
    // Cleared first, so an invalid index or a closed handler gives a blank cell.
    CellText.clear();
    const panels::PFSItem item = this->GetFSItem(int(Index));
    TBaseNonWinFS *handler = ListedHandler();
    if (!item || !handler)
        return;
    switch (Column) {
    case 0: CellText = item->DisplayName; break;
    case 1:
        // LVSize serves here as a marker: -1 shows the folder text and -2 nothing. For other
        // values the size comes from UnpSize, so a file with LVSize -10 and UnpSize 2048 shows
        // 2048 formatted.
        if (item->LVSize == -1)
            CellText = panels::QMListDirType;
        else if (item->LVSize != -2)
            CellText = foundation::FormatFileSize(FormatSizeSetting, double(item->Extras().UnpSize));
        break;
    case 2:
        if (item->IsUpDir) {
            const QString kind = handler->ContainerKindText();
            CellText = kind.isEmpty() ? panels::QMListUpDirType : panels::QMListUpDirType + u' ' + kind;
        } else {
            // The view may ask for this cell before InitFSItems has reached the row, so the text
            // is fetched here too and kept.
            if (!item->GotTypeName) {
                item->TextsToSet().TypeName = handler->GetItemText(item, 2);
                item->GotTypeName = true;
            }
            CellText = item->Texts().TypeName;
        }
        break;
    default:
        if (!item->IsUpDir)
            CellText = OtherCellText(item, Column, FormatSizeSetting);
        break;
    }
}

template <class TModelBase>
bool TNonFSHandlerList<TModelBase>::GenerateThumbnail(quint32 ItemIndex, bool)
{
    // Nothing is extracted or downloaded for pictures: the cell shows the
    // item's icon at the thumbnail size.
    const panels::PFSItem item = this->GetFSItem(int(ItemIndex));
    if (!item)
        return false;
    // True means the picture was there already. One made below is announced through
    // ItemThumbGenerated, and the answer is still false.
    if (item->HasThumbnail())
        return true;
    item->ThumbExtractionStatus = panels::tesExtractedIfAny;
    if (item->IsUpDir)
        return false;
    // The bitmap is drawn from the image list, so the record needs its icon index first.
    if (item->ImageIndex < 0) {
        CreateRightIcone(int(ItemIndex));
        this->ItemIconGenerated(item);
    }
    foundation::TThumbRequestFormats &thumb = item->Thumb();
    thumb.Width = foundation::ThumbnailSize;
    thumb.Height = foundation::ThumbnailSize;
    thumb.Bitmap = foundation::ImageListIconToBitmap(item->ImageIndex, thumb.Width, thumb.Height, 3);
    item->ThumbIsForViewOnly = true;
    if (thumb.HasBitmap())
        this->ItemThumbGenerated(item);
    return false;
}

// Needs an open handler. Path() and the name are joined directly, so the path must bring its own
// separator. Files and folders both count as taken: with "New.txt" and "New[2].txt" present, "New"
// and ".txt" give "New[3].txt".
template <class TModelBase>
QString TNonFSHandlerList<TModelBase>::FreeNameInContainer(const QString &Body, const QString &Suffix) const
{
    const TBaseNonWinFS *handler = ListedHandler();
    const QString folder = handler->Path();
    QString name = Body + Suffix;
    for (int n = 2; handler->FileExistsInArc(folder + name) || handler->FolderExistsInArc(folder + name); ++n)
        name = Body + u'[' + QString::number(n) + u']' + Suffix;
    return name;
}

template <class TModelBase>
QString TNonFSHandlerList<TModelBase>::NewFolderName(const QString &Typed) const
{
    // A typed name is returned as it is, even if the container already holds it; only the default
    // name is numbered.
    return Typed.isEmpty() ? FreeNameInContainer(foundation::QMNewItemDefaultFolder, QString()) : Typed;
}

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::CreateRightIcone(int ItemIndex)
{
    const panels::PFSItem item = this->GetFSItem(ItemIndex);
    if (!item || item->IsUpDir)
        return;
    item->ImageIndex = foundation::SystemImageIndexOfName(item->DisplayName, item->IsFolder);
    item->ClosedImageIndex = item->ImageIndex;
    // A folder gets a second look-up for its open state; a file uses one icon for all three.
    item->OpenImageIndex =
        item->IsFolder ? foundation::SystemImageIndexOfName(item->DisplayName, true, true) : item->ImageIndex;
    item->OverlayIndex = item->IsLink ? 1 : -1;
}

template <class TModelBase>
bool TNonFSHandlerList<TModelBase>::EnumeratePath(const QString &RootPath, bool OnlyFolder, bool Sorted,
                                                  bool ShowHidden, QStringList &ItemList)
{
    TBaseNonWinFS *handler = ListedHandler();
    // With no handler the answer is false and ItemList is left untouched.
    return handler && handler->EnumerateSubFolders(RootPath, OnlyFolder, Sorted, ShowHidden, ItemList);
}

template <class TModelBase>
bool TNonFSHandlerList<TModelBase>::HasSubFolder(const QString &FullPath)
{
    TBaseNonWinFS *handler = ListedHandler();
    return handler && handler->HasSubFolder(FullPath);
}

// ---- Clipboard and dragging out ----

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::PutCopiesOnClipboard(bool Cut)
{
    // The callback captures Cut and not the model, so it works even when the model is gone by
    // then. A failed copy leaves the clipboard as it was.
    CopySelectionToTempThen([Cut](const QString &, const QStringList &Entries) {
        if (Entries.isEmpty())
            return;
        // The clipboard takes ownership of the data in setMimeData, so it is not deleted here.
        auto *data = new QMimeData;
        const QList<QUrl> urls = UrlsOf(Entries);
        data->setUrls(urls);
        QByteArray copied = Cut ? "cut" : "copy";
        for (const QUrl &url : urls)
            copied += '\n' + url.toEncoded();
        data->setData(CopiedFilesMimeType, copied);
        QGuiApplication::clipboard()->setMimeData(data);
    });
}

template <class TModelBase>
QStringList TNonFSHandlerList<TModelBase>::PathsOfItemsToAdd(const foundation::TIDListArray &ArrFullPIDLs)
{
    QStringList paths;
    for (PCItemIDList pidl : ArrFullPIDLs)
        paths.append(foundation::PIDLToParsingName(pidl));
    // Empty texts are dropped before the check, so a mixed selection still adds the items that
    // have a path, without a message.
    paths.removeAll(QString());
    if (paths.isEmpty())
        foundation::MessageDlgTask(panels::QMErrNoItemSelected, QString(), foundation::cbOK, foundation::tdiError);
    return paths;
}

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::GetDropEffectOnItem(const QMimeData *Data, int, quint32 &Effect,
                                                        panels::TShiftState Shift, const QPoint &Point)
{
    // Items are never dropped into a listed item, only into the folder.
    this->GetDropEffectOnPath(Data, Effect, Shift, Point);
}

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::BeginDrag(QMimeData *DDSource)
{
    if (DDSource && !FLastDragEntries.isEmpty())
        DDSource->setUrls(UrlsOf(FLastDragEntries));
}

template <class TModelBase>
bool TNonFSHandlerList<TModelBase>::PrepareDrag(panels::TBaseFrmLVModel::TDragPrepared Prepared)
{
    // A drop in another program reads the paths the moment it happens:
    // they are named only once the copies are whole.
    FLastTmpFolderForDD.clear();
    FLastDragEntries.clear();
    // Tested here so that a drag with nothing to copy ends without the beep of
    // CopySelectionToTempThen.
    if (SelectionNames().isEmpty())
        return false;
    // The callback holds its own share of the flag, which therefore outlives the model. It must be
    // read before any member is touched; once it is false, Prepared is not called.
    const std::shared_ptr<bool> alive = FAlive;
    const QString temp = CopySelectionToTempThen(
        [this, alive, Prepared = std::move(Prepared)](const QString &TempFolder, const QStringList &Entries) {
            if (!*alive)
                return;
            FLastTmpFolderForDD = TempFolder.isEmpty() ? QString() : TempFolder + u'/';
            // Set before BeginDrag, which takes the URLs from this member.
            FLastDragEntries = Entries;
            if (Entries.isEmpty()) {
                Prepared(nullptr);
                return;
            }
            auto data = std::make_unique<QMimeData>();
            BeginDrag(data.get());
            Prepared(std::move(data));
        });
    // False means no worker runs. If the extraction refused to start, Prepared has already been
    // called with null; if there was no selection or no temporary folder, it has not been called
    // at all.
    return !temp.isEmpty();
}

template <class TModelBase>
QStringList TNonFSHandlerList<TModelBase>::SelectionNames() const
{
    QStringList names;
    for (const panels::PFSItem item : this->FItems)
        if (item->Selected && !item->IsUpDir)
            names.append(item->DisplayName);
    if (names.isEmpty()) {
        // The view's own focus counts when there is a view; FocusedIndex stands in for it
        // otherwise. The focused item is used only when nothing is selected, and ".." gives no
        // name in either case.
        const int focused = this->LVSync ? this->LVSync->FocusedItemIndex() : this->FocusedIndex;
        if (focused >= 0 && focused < this->FItems.size() && !this->FItems[focused]->IsUpDir)
            names.append(this->FItems[focused]->DisplayName);
    }
    return names;
}

template <class TModelBase>
void TNonFSHandlerList<TModelBase>::DoDragSourceOnDrop(QObject *, Qt::DropAction, bool &ContinueDrop)
{
    // The drop goes on only while the folder of copies still exists; a failed copy leaves the path
    // empty, which stops it.
    ContinueDrop = !FLastTmpFolderForDD.isEmpty() && QFileInfo(FLastTmpFolderForDD).isDir();
}

template <class TModelBase>
QString TNonFSHandlerList<TModelBase>::CopySelectionToTempThen(TCopiesDone Done)
{
    // Nothing to copy ends with a beep, and Done is not called.
    if (this->SelectedFullPaths(false).isEmpty()) {
        QApplication::beep();
        return {};
    }
    const QString temp = NewTempFolderOrSay();
    if (temp.isEmpty())
        return {};
    // The message is fetched now and captured by value, because the virtual call would need a
    // model that may be gone when the worker ends.
    const auto ended = [message = NothingCopiedMessage(), temp, Done = std::move(Done)](bool Ok) {
        // Success alone is not enough: a run that reports Ok but leaves the folder empty is
        // treated as a failure, so the folder is removed and Done gets empty values.
        const QStringList entries = Ok ? platform::FolderEntryPaths(temp, true) : QStringList();
        if (entries.isEmpty()) {
            platform::RemoveFolderTree(temp);
            if (!message.isEmpty())
                foundation::MessageDlgTask(message, QString(), foundation::cbOK, foundation::tdiError);
        }
        if (Done)
            Done(entries.isEmpty() ? QString() : temp, entries);
    };
    // When the extraction does not start, ended is called here to remove the new folder and inform
    // Done.
    if (!this->ExtractFilesSelected(temp + u'/', true, false, false, false, ended)) {
        ended(false);
        return {};
    }
    return temp;
}

QString NewTempFolderOrSay()
{
    const QString temp = foundation::CreateUniqueTempFolder();
    // The application's own temporary folder counts as a failure too: CopySelectionToTempThen
    // deletes the whole folder it was given when a copy fails, which must not hit the shared one.
    // QDir compares the folders and not the spelling, so a trailing slash makes no difference.
    if (temp.isEmpty() || QDir(temp) == QDir(foundation::GetAppTempFolder())) {
        foundation::MessageDlgTask(QMOpsMngrErrTmpFolderFailed, QString(), foundation::cbOK, foundation::tdiWarning);
        return {};
    }
    return temp;
}

// The member bodies are in this source file, so each base model needs its instantiation here; a
// further one without it would fail to link.
template class TNonFSHandlerList<panels::TNonFSFolderList>;
template class TNonFSHandlerList<panels::TNonFSFTPFolderList>;

} // namespace fileops
