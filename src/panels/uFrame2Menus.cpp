// The panel frame's item menus, its "New" menu, the properties window and
// the info tip.

#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellNew.h"
#include "foundation/uSettings.h"
#include "foundation/uThumbRequestFormats.h"
#include "panels/ContextMenu.h"
#include "panels/QMCrumbBar.h"
#include "panels/QMHintWindow.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uFrame2Painting.h"
#include "panels/uLinkFollow.h"
#include "panels/uShellCtxtMenuManager.h"
#include "platform/RawFile.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>

#include <exception>

namespace panels {

// These texts are read at different moments. CreateItemMenus copies the copy-path, copy-to-panel
// and view texts into its actions once, so a text replaced after that does not reach them.
// QMNonFSDelete and QMListNoInfoTip are read at each use.
QString QMListNoInfoTip = QStringLiteral("There is no infotip for this item");
QString QMNonFSCopyPath = QStringLiteral("Copy full path");
QString QMNonFSGet = QStringLiteral("Copy to the other panel");
QString QMNonFSView = QStringLiteral("View");
QString QMNonFSDelete = QStringLiteral("Delete");

namespace {

// Codes at or above this one come from a model without an item menu: the
// panel shows its own.
constexpr int NonFSMenuFirstCode = 0xFFFC;
// The one code that enables Rename, Delete and Cut without asking about the item. The codes 0xFFFC
// to 0xFFFE make ContextPopup look at the focused item's capabilities instead.
constexpr int NonFSMenuRenamable = 0xFFFF;
// The tip at the cursor keeps this distance from it.
constexpr int TipCursorOffset = 15;
// Stands for "no mouse position": LVContextPopup and QMCrumbContextPopup compare the requested
// point with it to tell the menu key from a click.
const QPoint KeyboardRequest(-1, -1);

// The test is for URLs, so copied text or a picture does not count. The clipboard may return no
// data at all, which counts as no files.
bool ClipboardHoldsFiles()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasUrls();
}

} // namespace

// Needs PopupFolder and the crumb bar to exist already. It only builds the entries and their
// handlers; what is visible or enabled is worked out each time a menu opens, by PopupFolderPopup,
// ContextPopup and PopupCtxtNonFSPopup. A second call would insert the entries again.
void TFrame2::CreateItemMenus()
{
    // The new entries go before the third action of the menu. With fewer than three actions
    // value() gives null, and Qt then appends them at the end.
    QAction *refreshSeparator = PopupFolder->actions().value(2);
    PopupFolderNew = new QMenu(tr("New"), PopupFolder);
    PopupFolderNew->setObjectName(QStringLiteral("PopupFolderNew"));
    PopupFolder->insertMenu(refreshSeparator, PopupFolderNew);
    PopupFolderPaste = new QAction(QMCtxPaste, PopupFolder);
    connect(PopupFolderPaste, &QAction::triggered, this, [this] {
        if (MyFrmLVControler)
            MyFrmLVControler->PasteItemFromClipboard();
    });
    // Inserted before the same action as the "New" menu, so the order becomes New, Paste, then
    // that action.
    PopupFolder->insertAction(refreshSeparator, PopupFolderPaste);
    connect(PopupFolder, &QMenu::aboutToShow, this, [this] { PopupFolderPopup(); });

    PopupCtxtNonFS = new QMenu(this);
    PopupCtxtNonFS->setObjectName(QStringLiteral("PopupCtxtNonFS"));
    NonFSGoToParent = PopupCtxtNonFS->addAction(QMListParentFolder, this, [this] { NonFSGoToParentClick(); });
    PopupCtxtNonFS->addAction(QMCtxOpen, this, [this] { ExecuteFocusedItem(); });
    NonFSCutToClipBoard = PopupCtxtNonFS->addAction(QMCtxCut, this, [this] {
        if (MyFrmLVControler)
            MyFrmLVControler->CutItemsToClipboard();
    });
    PopupCtxtNonFS->addAction(QMCtxCopy, this, [this] {
        if (MyFrmLVControler)
            MyFrmLVControler->CopyItemsToClipboard();
    });
    NonFSPaste = PopupCtxtNonFS->addAction(QMCtxPaste, this, [this] {
        if (MyFrmLVControler)
            MyFrmLVControler->PasteItemFromClipboard();
    });
    NonFSRename = PopupCtxtNonFS->addAction(QMCtxRename, this, [this] { PostFrameMessage(WM_RENAMEFOCUSED); });
    // The pcBeforeDelete notice must go out before the delete message is posted, as for the shell
    // menu's delete command. ContextPopup sets this action's text and enabled state each time
    // before the menu shows.
    NonFSDelete = PopupCtxtNonFS->addAction(QMCtxMoveToTrash, this, [this] {
        RaisePropertyChanged(pcBeforeDelete, true);
        PostFrameMessage(WM_RECYCLEFROMCTXMENU);
    });
    PopupCtxtNonFS->addSeparator();
    // An empty path leaves the clipboard as it was, rather than clearing what the user had copied.
    NonFSCopyPath = PopupCtxtNonFS->addAction(QMNonFSCopyPath, this, [this] {
        const QString path = QueryFocusedFilePath(false);
        if (!path.isEmpty())
            QGuiApplication::clipboard()->setText(path);
    });
    // Offered once the main window binds them to its copy and view commands.
    NonFSGet = PopupCtxtNonFS->addAction(QMNonFSGet);
    NonFSGet->setVisible(false);
    NonFSView = PopupCtxtNonFS->addAction(QMNonFSView);
    NonFSView->setVisible(false);
    PopupCtxtNonFS->addSeparator();
    NonFSProperties = PopupCtxtNonFS->addAction(QMCtxProperties, this, [this] { proprietesFocusedClick(); });
    connect(PopupCtxtNonFS, &QMenu::aboutToShow, this, [this] { PopupCtxtNonFSPopup(); });

    QMCrumbBar1->SetOnCrumbContextPopup([this](QObject *Sender, const QPoint &MousePos, bool &Handled) {
        QMCrumbContextPopup(Sender, MousePos, Handled);
    });
}

// Right click and menu key on the list

void TFrame2::LVContextPopup(int ItemIndex, const QPoint &MousePos)
{
    if (!MyFrmLVControler)
        return;
    // A keyboard request is known either by the special position or by the flag set beforehand.
    // The flag is cleared at once so that it counts for this request only; left set, the next
    // right click would be placed as a keyboard menu.
    const bool keyboard = MousePos == KeyboardRequest || ContextInvokedThroughKeyboard;
    ContextInvokedThroughKeyboard = false;
    TfrmLVSyncsManager *host = frmLVSyncsManager1;
    // Ctrl with a right click shows no menu, whatever it hits. On an item it toggles the selection
    // of the focused item, not of ItemIndex, and it leaves the parent-folder entry alone.
    if ((host->ContextMenuModifiers() & Qt::ControlModifier) && !keyboard) {
        const int focused = host->FocusedItemIndex();
        if (ItemIndex >= 0 && focused >= 0 && !MyFrmLVControler->ItemIsUpDirDotDot(focused)) {
            MyFrmLVControler->SetItemSelected(focused, !MyFrmLVControler->GetItemSelected(focused));
            host->RepaintItem(focused);
            SetAppHintToSelectionState();
        }
        return;
    }
    if (host->ItemsCount() == 0)
        return;
    // The list's background has the panel's own menu: the location's
    // commands (new items, paste, properties) and the view modes, which the
    // views without a column header offer nowhere else.
    if (ItemIndex < 0 && !keyboard) {
        // popup() returns at once, unlike the item menu below, which runs an event loop before it
        // comes back.
        PopupFolder->popup(host->ClientToScreen(MousePos));
        return;
    }
    // The menu and its commands act on the focused item, so the focus has to move first: with item
    // 3 focused and a click on item 7, the menu would otherwise act on 3. The flag is set just
    // around the change, for handlers that run inside it.
    if (ItemIndex >= 0 && ItemIndex != host->FocusedItemIndex()) {
        IgnoreKeyboardPressWhenFocusChanges = true;
        host->SetFocusedItemIndex(ItemIndex);
        IgnoreKeyboardPressWhenFocusChanges = false;
    }
    try {
        ContextPopup(keyboard, false);
    } catch (const std::exception &) {
        // The menu could not be shown; the list stays as it is.
    }
}

// Shows the menu through the list controller and takes over only when the result is one of the
// codes from NonFSMenuFirstCode up; then the panel's own PopupCtxtNonFS appears at the same place.
// Commands of the first menu arrive through OnShellCtxtMenuReturned, which relies on the flag set
// here.
void TFrame2::ContextPopup(bool InvokedThroughKeyboard, bool ForParentFolder)
{
    if (!MyFrmLVControler)
        return;
    HideInfoTip();
    // Set for the location's menus only: a crumb menu must not make a later
    // item menu act on the location.
    FContextMenuReturnsForParentFolder = ForParentFolder;
    TfrmLVSyncsManager *host = frmLVSyncsManager1;
    // The cursor position holds for mouse requests only. From the keyboard the menu opens at the
    // list's top-left corner for the location, or under the focused item for an item.
    QPoint position = QCursor::pos();
    if (InvokedThroughKeyboard && ForParentFolder)
        position = host->ClientToScreen(QPoint(1, 1));
    else if (InvokedThroughKeyboard)
        position = host->ClientToScreen(host->GetDisplayRect(quint32(host->FocusedItemIndex())).bottomLeft());
    GetShellCtxtMenuManager(this).SearchAvailable = bool(OnQuerySearch);
    // The panel can be destroyed while the menu is open, so both the callback and the code after
    // the call check this pointer before touching a member.
    const QPointer<TFrame2> self(this);
    const int result = MyFrmLVControler->ContextMenuPopUp(position, ForParentFolder, [self](QObject *Sender) {
        if (self)
            self->OnShellCtxtMenuReturned(Sender);
    });
    // The menu ran the event loop.
    if (!self || !MyFrmLVControler || result < NonFSMenuFirstCode)
        return;
    // What the focused item allows, as its keys do: a server or an archive
    // that can be written renames and deletes; a location without a trash
    // deletes for good, and says so.
    bool renamable = false, movable = false, copiable = false, recyclable = false, deletable = false,
         parentIsTarget = false;
    // The focus is read again because it may have changed while the menu ran. With no existing
    // item focused the capabilities stay false, and codes below 0xFFFF leave Rename, Delete and
    // Cut disabled.
    const int focused = frmLVSyncsManager1->FocusedItemIndex();
    if (focused >= 0 && MyFrmLVControler->ItemExist(focused))
        MyFrmLVControler->GetItemCapabilities(focused, renamable, movable, copiable, recyclable, deletable,
                                              parentIsTarget);
    // Two cases: 0xFFFF enables all three commands and names the delete one "move to trash". With
    // 0xFFFC and an item that is deletable but not recyclable, Delete is enabled under the text of
    // QMNonFSDelete, and Cut is disabled.
    const bool anyChange = result == NonFSMenuRenamable;
    NonFSRename->setEnabled(anyChange || renamable);
    NonFSDelete->setEnabled(anyChange || recyclable || deletable);
    NonFSDelete->setText(anyChange || recyclable ? QMCtxMoveToTrash : QMNonFSDelete);
    NonFSCutToClipBoard->setEnabled(anyChange);
    // Opening the menu emits aboutToShow, and PopupCtxtNonFSPopup then settles the entries that
    // were not set here.
    PopupCtxtNonFS->popup(position);
}

// With nothing focused the index is -1, which LVContextPopup takes for the list's background
// unless the request came from the keyboard.
void TFrame2::DisplayFocusedItemCtxtPopup(const QPoint &AtPos)
{
    LVContextPopup(frmLVSyncsManager1->FocusedItemIndex(), AtPos);
}

void TFrame2::QMCrumbContextPopup(QObject *, const QPoint &MousePos, bool &Handled)
{
    // While the address is being edited Handled stays untouched, which leaves the request to the
    // caller.
    if (QMCrumbBar1->Editing())
        return;
    Handled = true;
    // A crumb's menu is shown below without passing through ContextPopup, so the flag has to be
    // set here as well.
    FContextMenuReturnsForParentFolder = true;
    platform::UniqueIDList location;
    QString path;
    TCrumbItem *crumb = nullptr;
    if (MousePos != KeyboardRequest)
        QMCrumbBar1->GetHitInfoAt(MousePos, location, path, crumb);
    // The menu key, or a click that hits no crumb with an ID list, gets the menu of the panel's
    // current location.
    if (!crumb || !location) {
        ContextPopup(MousePos == KeyboardRequest, true);
        return;
    }
    // OnShellCtxtMenuReturned fetches the manager with the same call and reads LastResult from it,
    // so the menu has to run on this one.
    TShellCtxtMenuManager &manager = GetShellCtxtMenuManager(this);
    manager.Clear();
    const QPointer<TFrame2> self(this);
    manager.OnShellCtxtMenuReturned = [self](QObject *Sender) {
        if (self)
            self->OnShellCtxtMenuReturned(Sender);
    };
    manager.AddFullPidl(location.get());
    // The rename command posts WM_RENAMEFOCUSED, which concerns the list's focused item and not
    // the crumb, so the crumb's menu goes without it.
    manager.NoRenameInMenu = true;
    manager.SearchAvailable = bool(OnQuerySearch);
    manager.ShowMenu(MousePos.x(), MousePos.y());
}

// What a chosen command does

void TFrame2::OnShellCtxtMenuReturned(QObject *)
{
    // Runs the command that either menu left in the manager's LastResult.
    // FContextMenuReturnsForParentFolder tells whether the menu belonged to the location or to an
    // item. Rename, delete and the create dialog are posted as messages instead of being carried
    // out inside this callback.
    if (!MyFrmLVControler)
        return;
    const TShellCtxtMenuManager &manager = GetShellCtxtMenuManager(this);
    if (FContextMenuReturnsForParentFolder)
        QMCrumbBar1->DragLeave();
    // Read when the menu returns, so it is the Shift state at the moment of choosing that decides
    // between recycling and deleting for good.
    const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    const PFSItem focused = FocusedItem();
    switch (manager.LastResult()) {
    // The first own entry has three meanings: the parent entry goes up, a folder is opened, and
    // anything else asks the listener for a quick view. Without a listener a file is opened too.
    case cmdOwnItem0:
        if (focused && focused->IsUpDir)
            GoUpDir();
        else if ((focused && focused->IsFolder) || !FOnPropertyChanged)
            ExecuteFocusedItem();
        else
            RaisePropertyChanged(pcQueryQuickView, true);
        break;
    // The ID list and its alias are chosen by the same conditions, so they describe the same
    // place: the panel's location or the focused item. For an item's menu with nothing focused the
    // ID list is null and no favourite is added.
    case cmdOwnItem1: {
        PCItemIDList favorite = FContextMenuReturnsForParentFolder ? FullPIDL()
                                : focused                          ? focused->FullID.get()
                                                                   : nullptr;
        const QString alias = FContextMenuReturnsForParentFolder ? FPathDisplayName
                              : focused                          ? focused->DisplayName
                                                                 : QString();
        if (favorite && OnQueryAddToFavorites)
            OnQueryAddToFavorites(this, favorite, alias);
        break;
    }
    // The second own entry is shared by two commands, and the text it was given tells them apart:
    // QMListCreateItem opens the create dialog for a folder, any other text asks for the hash
    // lookup.
    case cmdOwnItem2:
        if (manager.StringToAdd2 == QMListCreateItem)
            PostFrameMessage(WM_SHOWCREATEITEMDIALOG, foundation::snFolder);
        else if (OnQueryHashVT)
            OnQueryHashVT(this);
        break;
    case cmdRenameVerb:
        PostFrameMessage(WM_RENAMEFOCUSED);
        break;
    case cmdFindVerb:
        if (focused && OnQuerySearch)
            OnQuerySearch(this, {focused->FullPath()});
        break;
    case cmdDeleteVerb:
        RaisePropertyChanged(pcBeforeDelete, true);
        PostFrameMessage(shift ? WM_KILLFROMCTXMENU : WM_RECYCLEFROMCTXMENU);
        break;
    case cmdOpenContainingVerb:
        // The target may lie on a slow or hung mount: it is looked up on a
        // worker, and browsed to only if the panel still shows where it was.
        // A link that leads nowhere opens nothing.
        if (focused && focused->IsLink) {
            // A copy of the location as it was at the click, kept by the callback to compare with
            // FullPIDL() when the answer comes.
            const auto place = std::make_shared<platform::UniqueIDList>(platform::ILCloneUnique(FullPIDL()));
            FollowLinkInBackground(focused->FullPath(), this, [this, place](TFollowedLink &Found) {
                if (!Found.Target || !platform::ILIsEqual(FullPIDL(), place->get()))
                    return;
                // For a file the last ID is cut off, leaving its folder; a target that is itself a
                // folder is opened as it is.
                if (!Found.IsFolder)
                    platform::ILRemoveLastID(Found.Target.get());
                // The callback does not navigate itself; it hands ownership of the target to the
                // member that is browsed to on idle.
                FPIDLToBrowseOnIdle = std::move(Found.Target);
            });
        }
        break;
    default:
        break;
    }
}

// The "New" menu and the location's menus

void TFrame2::AddNewFiles(QMenu *MenuItem)
{
    // The menu entries may outlive the panel's interest in them, so the callback checks the
    // guarded pointer before passing the chosen kind on.
    const QPointer<TFrame2> self(this);
    foundation::FillShellNewSubmenu(MenuItem, [self](int Kind) {
        if (self)
            self->Raccourcis1Click(Kind);
    });
}

void TFrame2::Raccourcis1Click(int Tag)
{
    // A handler from outside takes the command over completely; CreateItemWithDialog is only the
    // way without one.
    if (OnQueryShellNew)
        OnQueryShellNew(this, Tag);
    else
        CreateItemWithDialog(Tag);
}

// Returns the created item, or nothing when the location cannot take new items, the creation fails
// or the dialog gives no result. There are two ways: in place under a default name, followed by a
// rename, or through the dialog, followed by FocusCreatedItem.
std::optional<TCreatedItem> TFrame2::CreateItemWithDialog(int Kind)
{
    if (!MyFrmLVControler || !MyFrmLVControler->CanCreateDir())
        return std::nullopt;
    // Without the dialog, or where it cannot create, the item is made under
    // its default name and its name is edited in place at once.
    if (ReturnIsPathVirtual() || !CreateItemDialogRegistered()) {
        const QString created = MyFrmLVControler->CreateShortCut(Kind, QString(), QString());
        // An empty name means that nothing was created. Posting the rename then would start
        // editing whatever item has the focus.
        if (created.isEmpty())
            return std::nullopt;
        PostFrameMessage(WM_RENAMEFOCUSED);
        return TCreatedItem{created, -1};
    }
    // The panel can go away while the dialog is open. The item exists even so, which is why it is
    // returned below although the list can no longer be updated.
    const QPointer<TFrame2> self(this);
    const bool shellFolderModel = MyFrmLVControler->ModelInUse()->IsWindowsFS();
    std::optional<TCreatedItem> created = RunCreateItemDialog(window(), ReturnPath(), shellFolderModel, Kind);
    if (self && created)
        FocusCreatedItem(created->Path);
    return created;
}

void TFrame2::FocusCreatedItem(const QString &Path)
{
    // The flag is set by hand so that the refresh, which depends on it, runs now instead of
    // waiting for a notice that the folder changed.
    ChangeInFolder = true;
    RefreshListIfChangeInFolder();
    // A full path typed in the dialog may have put the item elsewhere.
    const QFileInfo created(Path);
    // Compared as QDir and not as text, so a trailing slash makes no difference. An item made in
    // /b while the panel shows /a leaves focus and selection alone.
    if (QDir(created.absolutePath()) != QDir(ReturnPath()))
        return;
    // The name is captured by value because the lambda may run after this function has returned,
    // once the listing is complete. If the name is not in the list, the old selection stays;
    // otherwise the new item becomes the only selected one.
    const auto focus = [this, name = created.fileName()] {
        if (!MyFrmLVControler->SetFocusedByFileName(name))
            return;
        MyFrmLVControler->DeselectAll();
        MyFrmLVControler->SetItemSelected(MyFrmLVControler->GetFocusedItemIndex(), true);
        SetAppHintToSelectionState();
    };
    // A folder read again on a worker has the new item once its entries are in.
    if (ListFilling())
        FAfterListing = {FPath, focus};
    else
        focus();
}

void TFrame2::PopupFolderPopup()
{
    // Runs before each showing of the location's menu. "New" is hidden where items cannot be made,
    // but only greyed in search mode, like Paste and the Affichage1 submenu.
    const bool searching = SearchMode();
    const bool isVirtual = ReturnIsPathVirtual();
    // A virtual location offers new items only inside an archive, which is a
    // file.
    const bool newItems = !isVirtual || platform::IsFilePath(ReturnPath());
    PopupFolderNew->menuAction()->setVisible(newItems);
    if (newItems)
        AddNewFiles(PopupFolderNew);
    PopupFolderPaste->setEnabled(ClipboardHoldsFiles() && !searching);
    Affichage1->menuAction()->setEnabled(!searching);
    PopupFolderNew->menuAction()->setEnabled(!searching);
}

void TFrame2::PopupCtxtNonFSPopup()
{
    // Paste disappears here when there is nothing to paste, whereas the location's menu keeps it
    // greyed.
    const bool paste = ClipboardHoldsFiles() && !SearchMode();
    NonFSPaste->setVisible(paste);
    NonFSPaste->setEnabled(paste);
    // Matches NonFSGoToParentClick, which does nothing outside search mode.
    NonFSGoToParent->setVisible(SearchMode());
    // Nothing is focused on an empty list's menu: the item commands wait.
    const PFSItem focused = FocusedItem();
    // Also guards the use of focused in the last line: when it is null, onItem is false and
    // IsFolder is not read.
    const bool onItem = focused && !focused->IsUpDir;
    for (QAction *action : {NonFSCopyPath, NonFSGet, NonFSProperties})
        action->setEnabled(onItem);
    // A viewer shows files: a folder is opened instead.
    NonFSView->setEnabled(onItem && !focused->IsFolder);
}

void TFrame2::BindNonFSCommand(QAction *MenuItem, const std::function<void()> &Command)
{
    // Drops the action's earlier connections to this panel first, so that binding again replaces
    // the command. Without it two bindings would run both commands on one click.
    MenuItem->disconnect(this);
    connect(MenuItem, &QAction::triggered, this, Command);
    MenuItem->setVisible(true);
}

void TFrame2::NonFSGoToParentClick()
{
    const PFSItem focused = FocusedItem();
    if (!SearchMode() || !focused || !focused->FullID)
        return;
    // The item's ID is copied, and the folder's derived from the copy, so that neither depends on
    // the list item while ChangePath moves the panel elsewhere. Both are freed on return.
    const platform::UniqueIDList item(platform::ILClone(focused->FullID.get()));
    const platform::UniqueIDList folder(foundation::GetParentPIDL(item.get()));
    ChangePath(folder.get(), item.get());
}

// Properties

void TFrame2::ShowDirProperties()
{
    if (MyFrmLVControler)
        MyFrmLVControler->ShowProperties(true);
}

void TFrame2::proprietesFocusedClick()
{
    if (MyFrmLVControler)
        MyFrmLVControler->ShowProperties(false);
}

// The info tip

bool TFrame2::InfoTipShownHere() const
{
    // One tip window serves several panels, so Shower has to name this one. A tip that follows the
    // mouse does not count as shown here.
    if (!InfoTipWindowExists())
        return false;
    const TQMHintWindow &tip = InfoTipWindow();
    return tip.isVisible() && tip.Shower == this && !tip.FollowMouse;
}

void TFrame2::HideInfoTip()
{
    if (InfoTipWindowExists())
        InfoTipWindow().HideHint();
}

void TFrame2::DisplayItemInfoTip(int ItemIndex, bool AtCursorPos)
{
    // Builds the tip for one item: text, thumbnail if there is one, and the selection's totals as
    // header. With neither text nor picture it hides the tip, unless items are selected.
    if (!MyFrmLVControler || ListviewIsScrolling)
        return;
    TQMHintWindow &tip = InfoTipWindow();
    // A tip already up for this index stays, which spares gathering the statistics and text again
    // for repeated requests.
    if (tip.isVisible() && tip.Tag == ItemIndex)
        return;
    qint64 items = 0, files = 0, folders = 0, virtuals = 0, filesSize = 0, foldersSize = 0;
    MyFrmLVControler->ReturnSelectionStats(items, files, folders, virtuals, filesSize, foldersSize);
    const PFSItem item = MyFrmLVControler->GetItemFSItem(ItemIndex);
    const bool isFolder = item && item->IsFolder;
    QImage picture;
    // The picture is added only where the view shows no thumbnails itself, and not for folders.
    // When no usable one is ready, it is requested and this tip goes out without it.
    if (foundation::ThumbnailInInfotip && !FViewStyleWithThumb && item && !isFolder) {
        const foundation::TThumbRequestFormats *thumb = MyFrmLVControler->ItemThumb(ItemIndex);
        if (thumb && thumb->HasBitmap() && !item->ThumbIsForViewOnly)
            picture = thumb->Bitmap;
        else
            MyFrmLVControler->GenerateThumbnails(quint32(ItemIndex), false);
    }
    QString text = MyFrmLVControler->GetNodeHintText(quint32(ItemIndex));
    if (text.isEmpty() && picture.isNull() && items > 0)
        text = QMListNoInfoTip;
    if (text.isEmpty() && picture.isNull()) {
        tip.HideHint();
        return;
    }
    // Mode, owner and header are set before the size is calculated and the tip shown.
    tip.FollowMouse = AtCursorPos;
    tip.Shower = this;
    tip.Header = items > 0 ? SelectionStatsCaption(items, files, folders, virtuals, filesSize + foldersSize) : QString();
    const QRect size = tip.CalcHintRect(TQMHintWindow::MaxTextWidth, text);
    tip.ActivateHint(QRect(InfoTipPosition(ItemIndex, size, AtCursorPos), size.size()), text);
    tip.UpdateBitmap(picture);
    // InfoTipMouseEvent compares this index with the item under the mouse, so it must be that of
    // the item just shown.
    tip.Tag = ItemIndex;
}

void TFrame2::InfoTipMouseEvent(const QEvent *Event)
{
    if (!InfoTipWindowExists() || !InfoTipWindow().isVisible())
        return;
    TQMHintWindow &tip = InfoTipWindow();
    // Any event but a mouse move, such as a click or leaving the list, ends the tip. The check
    // also makes the cast to QMouseEvent below valid.
    if (Event->type() != QEvent::MouseMove) {
        tip.HideHint();
        return;
    }
    const QPoint pos = static_cast<const QMouseEvent *>(Event)->position().toPoint();
    const int item = frmLVSyncsManager1->GetItemAt(pos.x(), pos.y());
    if (item < 0 || item != tip.Tag)
        tip.HideHint();
    else if (tip.FollowMouse)
        tip.move(InfoTipPosition(item, tip.rect(), true));
}

// Gives the tip's top-left corner in screen coordinates. Only the horizontal position is fitted to
// the list and the screen; the vertical one stays as chosen. An index outside the list gives the
// list's own corner.
QPoint TFrame2::InfoTipPosition(int ItemIndex, const QRect &Rect, bool AtCursorPos) const
{
    const TfrmLVSyncsManager *host = frmLVSyncsManager1;
    const QPoint hostTopLeft = host->mapToGlobal(QPoint(0, 0));
    if (ItemIndex < 0 || quint32(ItemIndex) >= host->ItemsCount())
        return hostTopLeft;
    const QRect item = host->GetDisplayRect(quint32(ItemIndex));
    QPoint at = host->ClientToScreen(item.bottomLeft());
    if (AtCursorPos) {
        const QPoint cursor = QCursor::pos();
        // In the details view the tip follows the cursor sideways only and stays under the row, so
        // it does not cover it. In other views it keeps 15 pixels from the cursor both ways.
        const bool report = ViewMode() == vmReport;
        at = QPoint(cursor.x() + TipCursorOffset, report ? at.y() : cursor.y() + TipCursorOffset);
    }
    // With the list from x 100 to 500, a tip 150 wide at 420 would end at 570 and is moved to 350.
    // A list narrower than the tip puts it at the list's left edge instead.
    const int hostRight = hostTopLeft.x() + host->width();
    if (at.x() + Rect.width() > hostRight)
        at.setX(hostRight - Rect.width());
    if (host->width() < Rect.width())
        at.setX(hostTopLeft.x());
    const QScreen *screen = host->screen();
    // QRect::right() is the last pixel inside, so a screen from 0 with 1920 pixels gives 1919, and
    // the 1 makes it an edge like hostRight. This limit comes last and so wins over the list's.
    const int desktopRight = screen ? screen->availableGeometry().right() + 1 : hostRight;
    if (at.x() + Rect.width() > desktopRight)
        at.setX(desktopRight - Rect.width());
    return at;
}

} // namespace panels
