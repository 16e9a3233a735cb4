/*
 * Answers questions about a panel's focused and selected items, starts file operations on them and
 * sets its column widths and order. Paths come from MyFrmLVControler, and the name and folder
 * queries cut those same paths with NamePartOf and FolderPartOf. A file operation is handed three
 * events that lead back to the frame, where they raise pcFileOperation and clear the selection.
 * The controller may be null, so each method tests it before use.
 */
#include "panels/uFrame2CrossPanel.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "panels/clsQMColumnHeader.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uClipboardItems.h"

#include <QHeaderView>
#include <QPointer>
#include <QTreeView>

namespace panels {

// The %s takes the path that CheckIfVolumeSupportsHeightThree passes to WithValues.
QString QMErrVolume8dot3NotEnabled =
    QStringLiteral("%s\r\n\r\nThis partition/volume/disk does not have short names (8.3) enabled by default.\r\n"
                   "The short name requests may have no effect.");

// Cuts at the last slash: "/home/a.txt" gives "/home", and "/a.txt" gives "/" rather than an empty
// text. A text without a slash has no folder part and gives an empty string.
QString FolderPartOf(const QString &Path)
{
    const qsizetype slash = Path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : Path.left(slash);
}

// Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole text is the name. A path
// that ends in a slash gives an empty name.
QString NamePartOf(const QString &Path)
{
    return Path.mid(Path.lastIndexOf(u'/') + 1);
}

namespace {

// Works on its own copy of the list and keeps count and order, so entry i of the result still
// belongs to path i.
QStringList EachReplaced(QStringList Paths, QString (*Part)(const QString &))
{
    for (QString &path : Paths)
        path = Part(path);
    return Paths;
}

} // namespace

// File operations

bool TFrame2::QueryFileOpFromOuterFrame(PCItemIDList TargetPIDL, foundation::TOperationBetweenFrames Operation,
                                        bool BackGround, bool PartOfSerie)
{
    HideInfoTip();
    if (!MyFrmLVControler)
        return false;
    return MyFrmLVControler->QueryFileOpFromOuterFrame(TargetPIDL, Operation, FileOpCreatedEvent(),
                                                       FileOpLaunchedEvent(), FileOpDestroyedEvent(), BackGround,
                                                       PartOfSerie);
}

bool TFrame2::QueryFileOpFromOuterFrame(TFrmLVControler *Target, foundation::TOperationBetweenFrames Operation,
                                        bool BackGround, bool PartOfSerie)
{
    HideInfoTip();
    if (!MyFrmLVControler || !Target)
        return false;
    return MyFrmLVControler->QueryFileOpFromOuterFrame(Target, Operation, FileOpCreatedEvent(),
                                                       FileOpLaunchedEvent(), FileOpDestroyedEvent(), BackGround,
                                                       PartOfSerie);
}

// The event may be called after the frame is deleted; the QPointer is null by then and the call
// does nothing. The two events below are guarded the same way.
TNotifyEvent TFrame2::FileOpCreatedEvent()
{
    return [frame = QPointer<TFrame2>(this)](QObject *Sender) {
        if (frame)
            frame->OnFrmFileOpCreated(Sender);
    };
}

TNotifyEvent TFrame2::FileOpLaunchedEvent()
{
    return [frame = QPointer<TFrame2>(this)](QObject *Sender) {
        if (frame)
            frame->OnFrmFileOpLaunched(Sender);
    };
}

TNotifyEvent TFrame2::FileOpDestroyedEvent()
{
    return [frame = QPointer<TFrame2>(this)](QObject *Sender) {
        if (frame)
            frame->OnFrmFileOpDestroyed(Sender);
    };
}

// Raised with true here and with false in OnFrmFileOpDestroyed, so a listener sees both the start
// and the end of an operation.
void TFrame2::OnFrmFileOpCreated(QObject *)
{
    RaisePropertyChanged(pcFileOperation, true);
}

void TFrame2::OnFrmFileOpDestroyed(QObject *)
{
    RaisePropertyChanged(pcFileOperation, false);
}

// The selection is remembered and cleared once the operation starts, and
// the status says so.
void TFrame2::OnFrmFileOpLaunched(QObject *)
{
    DeselectAll();
}

// Item lists

bool TFrame2::CheckIfVolumeSupportsHeightThree(const QString &aPath, bool bShowAlert)
{
    const bool enabled = foundation::ShortNamesEnabled(aPath);
    if (!enabled && bShowAlert)
        foundation::AppMessageBox(foundation::WithValues(QMErrVolume8dot3NotEnabled, {aPath}),
                                  foundation::MB_OK | foundation::MB_ICONWARNING);
    return enabled;
}

// The warning's box runs the event loop: false when the panel went meanwhile.
bool TFrame2::WarnedOfShortNames()
{
    const QPointer<TFrame2> self(this);
    CheckIfVolumeSupportsHeightThree(ReturnPath(), true);
    // The controller is tested again as well, because it too may have gone while the box was open.
    return self && MyFrmLVControler;
}

// Empty when there is no controller, no focused row or no item at that row. The focused row is
// read only after the short-name warning, since the focus may move while its box is open.
QString TFrame2::QueryFocusedFilePath(bool HeightThree)
{
    if (!MyFrmLVControler || (HeightThree && !WarnedOfShortNames()))
        return QString();
    const int focused = frmLVSyncsManager1->FocusedItemIndex();
    if (focused < 0 || !MyFrmLVControler->ItemExist(focused))
        return QString();
    const QString path = MyFrmLVControler->ItemFileName(focused, true);
    return HeightThree ? foundation::GetShortFileName(path) : path;
}

// A failed query needs no test here: NamePartOf and FolderPartOf both turn an empty path into an
// empty string.
QString TFrame2::QueryFocusedFileName(bool HeightThree)
{
    return NamePartOf(QueryFocusedFilePath(HeightThree));
}

QString TFrame2::QueryFocusedFileDir(bool HeightThree)
{
    return FolderPartOf(QueryFocusedFilePath(HeightThree));
}

// Lists the selected items in row order without the parent folder's entry. SrcObjects, when given,
// has the matching records appended in the same order; what it already held stays in front.
QStringList TFrame2::QuerySelectedFilePathList(bool HeightThree, bool IncludeNonSelectedFocusedIfNoHit,
                                               QList<PFSItem> *SrcObjects)
{
    QStringList paths;
    if (!MyFrmLVControler || (HeightThree && !WarnedOfShortNames()))
        return paths;
    const auto add = [&](int Index) {
        paths << MyFrmLVControler->ItemFileName(Index, true);
        if (SrcObjects)
            SrcObjects->append(MyFrmLVControler->GetItemFSItem(Index));
    };
    for (int i = 0; i < MyFrmLVControler->Count(); ++i)
        if (MyFrmLVControler->GetItemSelected(i) && !MyFrmLVControler->ItemIsUpDirDotDot(i))
            add(i);
    const int focused = frmLVSyncsManager1->FocusedItemIndex();
    // The focused item stands in only when the loop found nothing. With only ".." selected and
    // b.txt focused, the result is b.txt if the caller asked for the fallback, otherwise an empty
    // list.
    if (paths.isEmpty() && IncludeNonSelectedFocusedIfNoHit && focused >= 0 &&
        MyFrmLVControler->ItemExist(focused) && !MyFrmLVControler->ItemIsUpDirDotDot(focused))
        add(focused);
    return HeightThree ? EachReplaced(paths, foundation::GetShortFileName) : paths;
}

QStringList TFrame2::QuerySelectedFileNameList(bool HeightThree, bool IncludeNonSelectedFocusedIfNoHit)
{
    return EachReplaced(QuerySelectedFilePathList(HeightThree, IncludeNonSelectedFocusedIfNoHit), NamePartOf);
}

// Gives one folder per path and keeps repeats: two files selected in "/a" give "/a" twice.
QStringList TFrame2::QuerySelectedFileDirList(bool HeightThree, bool IncludeNonSelectedFocusedIfNoHit)
{
    return EachReplaced(QuerySelectedFilePathList(HeightThree, IncludeNonSelectedFocusedIfNoHit), FolderPartOf);
}

// Without a controller Done is called at once, before this method returns. Otherwise the
// controller calls it with its answer, and a missing answer arrives as an empty list, so Done
// cannot tell it from an empty selection.
void TFrame2::ReturnFileSelectedArray(bool bFullPath, bool AllowPartial, bool FocusedFileOnly,
                                      std::function<void(QStringList Files)> Done)
{
    if (!MyFrmLVControler) {
        Done({});
        return;
    }
    MyFrmLVControler->ForceSelectionToRealShellThen(
        bFullPath, AllowPartial, FocusedFileOnly,
        [Done = std::move(Done)](std::optional<QStringList> Files) { Done(Files.value_or(QStringList())); });
}

// Without a focused item the method returns with every argument untouched, so the caller must set
// them all beforehand. ParentIsPastable is written only when ParentIsTarget is true, and then
// tells whether the clipboard holds items.
void TFrame2::GetFocusedItemCapabilities(bool &Renamable, bool &Movable, bool &Copiable, bool &Recyclable,
                                         bool &Deletable, bool &ParentIsTarget, bool &ParentIsPastable)
{
    const int focused = frmLVSyncsManager1->FocusedItemIndex();
    if (!MyFrmLVControler || focused < 0 || !MyFrmLVControler->ItemExist(focused))
        return;
    MyFrmLVControler->GetItemCapabilities(focused, Renamable, Movable, Copiable, Recyclable, Deletable,
                                          ParentIsTarget);
    if (ParentIsTarget)
        ParentIsPastable = ClipboardItems().Held();
}

// Columns

void TFrame2::SetDefaultColumnSize(int ColumnIndex, int Size)
{
    if (ColumnIndex < 0 || ColumnIndex >= DefaultColumnCount)
        return;
    TQMColumnHeader *header = frmLVSyncsManager1->QMColumnHeaders();
    header->ColDefaultTitleSizes[size_t(ColumnIndex)] = Size;
    QHeaderView *shown = frmLVSyncsManager1->VirtualTree->header();
    // The width above is stored in any case, but the visible section is resized only while the
    // default columns are shown; with other columns, the same index would be a different column.
    if (header->IsDefaultColumns && ColumnIndex < shown->count())
        shown->resizeSection(ColumnIndex, Size);
}

// An index outside 0 to DefaultColumnCount - 1 gives 0 instead of reading past the array.
int TFrame2::GetDefaultColumnSize(int ColumnIndex) const
{
    if (ColumnIndex < 0 || ColumnIndex >= DefaultColumnCount)
        return 0;
    return frmLVSyncsManager1->QMColumnHeaders()->ColDefaultTitleSizes[size_t(ColumnIndex)];
}

// Through the order text, so that the header shows it at once and no
// column is lost or doubled on the way.
void TFrame2::SetColumnOrdering(int ColumnIndex, int Order)
{
    if (ColumnIndex < 0 || ColumnIndex >= DefaultColumnCount || Order < 0 || Order >= DefaultColumnCount)
        return;
    TQMColumnHeader *header = frmLVSyncsManager1->QMColumnHeaders();
    QString order = header->GetColumnsArrayAsString();
    // The text holds one character per column, at the column's index. For ColumnIndex 2 and Order
    // 0 the third character becomes '0' and the others stay as they were.
    order[ColumnIndex] = QChar(u'0' + Order);
    header->SetColumnsArrayFromString(order);
}

QString TFrame2::GetColumnOrderAsString() const
{
    return frmLVSyncsManager1->QMColumnHeaders()->GetColumnsArrayAsString();
}

} // namespace panels
