/*
 * Adapts the panel frame to the slot interface the main window works with. Most calls pass
 * straight to the frame and nothing is cached here, so each getter answers with the frame's
 * present state. In the other direction, two callbacks set in the constructor turn the frame's
 * notifications into the slot's signals. The methods with logic of their own choose the files for
 * the viewer, move the focus to the list and fit the column widths.
 */
#include "shell/uFrame2Slot.h"

#include "panels/clsQMColumnHeader.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVAltCoverFlow.h"
#include "panels/frmLVControler.h"
#include "panels/frmLVSyncs.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uLVItemModel.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

namespace shell {

// The frame is a child of the slot and fills it without margins. The name, the main form and both
// callbacks are set before LVInit, so whatever the frame looks up or reports while it initialises
// finds them in place.
TFrame2Slot::TFrame2Slot(const QString &Name, QWidget *MainForm, QWidget *Parent)
    : TPanelSlot(Parent)
    , FFrame(new panels::TFrame2(this))
{
    setObjectName(Name);
    FFrame->setObjectName(Name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FFrame);
    FFrame->MainGui.MainForm = MainForm;
    // The sender given by the frame is dropped and the slot passed instead, because listeners know
    // the slot and not the frame inside it.
    FFrame->SetOnPropertyChanged([this](QObject *, TPropertyChanged Kind, bool Value) {
        Q_EMIT PropertyChanged(this, Kind, Value);
    });
    FFrame->OnListFilled = [this](QObject *) { Q_EMIT ListFilled(this); };
    FFrame->LVInit();
}

// As a child widget the frame is deleted by the QWidget base, after this body has run and the
// slot's own part is gone. Both callbacks capture this, so they are emptied here while the slot is
// still whole.
TFrame2Slot::~TFrame2Slot()
{
    // The frame's last notifications would reach a slot half destroyed.
    FFrame->SetOnPropertyChanged({});
    FFrame->OnListFilled = nullptr;
}

void TFrame2Slot::ChangePath(PCItemIDList FolderPIDL)
{
    FFrame->ChangePath(FolderPIDL, nullptr);
}

void TFrame2Slot::ChangePath(const QString &Path)
{
    FFrame->ChangePath(Path);
}

void TFrame2Slot::ChangePathToSpecialFolder(int Code)
{
    FFrame->ChangePathToSpecialFolder(Code);
}

void TFrame2Slot::SetListInBackground(bool Value)
{
    FFrame->SetListInBackground(Value);
}

bool TFrame2Slot::ListFilling() const
{
    return FFrame->ListFilling();
}

PCItemIDList TFrame2Slot::GetFullPIDL() const
{
    return FFrame->FullPIDL();
}

QString TFrame2Slot::FPath() const
{
    return FFrame->ReturnPath();
}

void TFrame2Slot::GoUpDir()
{
    FFrame->GoUpDir();
}

void TFrame2Slot::RefreshListIfChangeInFolder()
{
    FFrame->RefreshListIfChangeInFolder();
}

void TFrame2Slot::tbToolRefreshClick(bool ForceRefresh)
{
    FFrame->tbToolRefreshClick(ForceRefresh);
}

void TFrame2Slot::WMDeviceChange()
{
    FFrame->WMDeviceChange();
}

panels::THistorique *TFrame2Slot::Historique() const
{
    return FFrame->Historique();
}

void TFrame2Slot::tbHistPrevClick()
{
    FFrame->tbHistPrevClick();
}

void TFrame2Slot::tbHistNextClick()
{
    FFrame->tbHistNextClick();
}

void TFrame2Slot::PrevClick(const panels::THistoryMenuItem &Item)
{
    FFrame->PrevClick(Item);
}

void TFrame2Slot::PopUpHistoryClick(const panels::THistoryMenuItem &Item)
{
    FFrame->PopUpHistoryClick(Item);
}

// Hands out the frame's own widget, so whatever the caller does to it is done to the panel.
QWidget *TFrame2Slot::PathBar() const
{
    return FFrame->pnlCrumbBar;
}

void TFrame2Slot::OnIdle(bool &Done)
{
    FFrame->OnIdle(Done);
}

void TFrame2Slot::FrameEnter()
{
    FFrame->FrameEnter();
}

void TFrame2Slot::FrameExit()
{
    FFrame->FrameExit();
}

void TFrame2Slot::FocusList()
{
    // With no current list, or one that is hidden or disabled, the focus stays where it is.
    QAbstractItemView *list = FFrame->frmLVSyncsManager1->CurrentListView();
    if (list && list->isVisible() && list->isEnabled())
        list->setFocus();
}

void TFrame2Slot::SelectAll(bool WithFolders)
{
    FFrame->SelectAll(WithFolders);
}

void TFrame2Slot::PopupListMenu()
{
    // The menu opens at the top left corner of the list area, not at the mouse; popup returns at
    // once, without waiting for a choice.
    FFrame->PopupFolder->popup(FFrame->frmLVSyncsManager1->mapToGlobal(QPoint(0, 0)));
}

// Done is called with the paths and a flag that says whether they are copies. It runs before this
// method returns when there is nothing to view or every file has a path on disk; otherwise it is
// handed on with the request for copies. An empty list means there is nothing to view.
void TFrame2Slot::FilesToView(bool FocusedFileOnly, TFilesToViewDone Done)
{
    panels::TFrmLVControler *controler = FFrame->Controler();
    panels::TBaseFrmLVModel *model = controler->ModelInUse();
    if (!model) {
        Done({}, false);
        return;
    }
    // Accepts a null item and answers false, so the focused item needs no check of its own below.
    const auto isFile = [](panels::PFSItem Item) { return Item && !Item->IsUpDir && !Item->IsFolder; };
    QList<panels::PFSItem> items;
    if (!FocusedFileOnly)
        for (int i = 0; i < model->Count(); ++i)
            if (panels::PFSItem item = model->GetFSItem(i); isFile(item) && item->Selected)
                items << item;
    // Reached with FocusedFileOnly, and also when the selection holds no file, for example only
    // folders: the focused file stands in then.
    if (items.isEmpty() && isFile(model->GetFSItemFocused()))
        items << model->GetFSItemFocused();
    if (items.isEmpty()) {
        Done({}, false);
        return;
    }
    // The items of an archive or an FTP server carry their path inside it,
    // not a path on disk: they are always viewed through copies.
    QStringList files;
    // One item without a usable path ends the loop and leaves files shorter than items. With three
    // items of which the second has none, files holds 1 of 3, and copies are asked for instead of
    // a mixed list.
    for (panels::PFSItem item : std::as_const(items)) {
        if (!model->IsWindowsFS() || !item->IsFileSystem || item->FullPath().isEmpty())
            break;
        files << item->FullPath();
    }
    if (files.size() == items.size()) {
        Done(files, false);
        return;
    }
    // Done is moved into the callback because it may be needed after this method has ended. A
    // missing result becomes an empty list, still flagged as copies.
    controler->ForceSelectionToRealShellThen(true, true, FocusedFileOnly,
                                             [Done = std::move(Done)](std::optional<QStringList> Copies) {
                                                 Done(Copies.value_or(QStringList()), true);
                                             });
}

TLVViewMode TFrame2Slot::GetViewMode() const
{
    return FFrame->ViewMode();
}

void TFrame2Slot::SetViewMode(TLVViewMode Mode)
{
    FFrame->SetViewMode(Mode);
}

void TFrame2Slot::SetActReport(QAction *Action)
{
    FFrame->MainGui.ActReport = Action;
}

void TFrame2Slot::ShowThumbFlow()
{
    FFrame->ShowThumbFlow();
}

bool TFrame2Slot::ThumbFlowShown() const
{
    // The cast gives null both when no alternative view is open and when another kind of view is,
    // so only the cover flow answers true.
    return qobject_cast<const panels::TfrmLVAlterCoverFlow *>(FFrame->AlternativeFrmLV()) != nullptr;
}

void TFrame2Slot::HideAlternativeView()
{
    FFrame->HideAlternativeView();
}

void TFrame2Slot::SetColumnOrdering(int Position, int Column)
{
    FFrame->SetColumnOrdering(Position, Column);
}

QString TFrame2Slot::GetColumnOrderAsString() const
{
    return FFrame->GetColumnOrderAsString();
}

void TFrame2Slot::SetDefaultColumnSize(int Column, int Width)
{
    FFrame->SetDefaultColumnSize(Column, Width);
}

void TFrame2Slot::FitDefaultColumnSizes()
{
    // The widths depend on the panel's font and on the size format in use, so a change of either
    // has to come before this call.
    const auto widths =
        panels::FittedDefaultColumnWidths(FFrame->frmLVSyncsManager1->PanelFont(),
                                          FFrame->frmLVSyncsManager1->ItemModel()->FormatSizeSetting());
    for (int column = 0; column < panels::DefaultColumnCount; ++column)
        SetDefaultColumnSize(column, widths[column]);
}

int TFrame2Slot::GetDefaultColumnSize(int Column) const
{
    return FFrame->GetDefaultColumnSize(Column);
}

int TFrame2Slot::SortColumn() const
{
    return FFrame->Controler()->SortColumn();
}

bool TFrame2Slot::SortAscending() const
{
    return FFrame->Controler()->SortOrderAsc();
}

void TFrame2Slot::SortList(int Column, bool Ascending)
{
    FFrame->SortList(Column, Ascending, true);
}

bool TFrame2Slot::TreeOpened() const
{
    return FFrame->TreeOpened();
}

int TFrame2Slot::TreeOpenedWidth() const
{
    return FFrame->TreeOpenedWidth();
}

void TFrame2Slot::SetTreePane(bool Opened, int Width)
{
    FFrame->SetTreePane(Opened, Width);
}

void TFrame2Slot::SetShowSystemAndHidden(bool Show)
{
    FFrame->SetShowSystemAndHidden(Show);
}

void TFrame2Slot::SetShowGridLines(bool Show)
{
    FFrame->SetShowGridLines(Show);
}

void TFrame2Slot::SetFormatSizeSetting(int Format)
{
    // Only the low eight bits are kept: 256 would arrive as 0. The repaint follows the change so
    // that the sizes on screen are drawn in the new format.
    FFrame->frmLVSyncsManager1->ItemModel()->SetFormatSizeSetting(quint8(Format));
    FFrame->frmLVSyncsManager1->RepaintAll();
}

bool TFrame2Slot::DragDropFromThisApp() const
{
    return FFrame->DragDropFromThisApp;
}

void TFrame2Slot::SetDragDropFromThisApp(bool Value)
{
    FFrame->DragDropFromThisApp = Value;
}

} // namespace shell
