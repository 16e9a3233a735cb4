/*
 * Runs the folder tab row of a panel frame: its menu, its new-tab button, the drags over it and
 * the frame's move from one tab's folder to another's. StoreTabState writes the folder, focused
 * item, sorting and view of the frame into a tab's record, and RestoreTabState puts a record back
 * into the frame. A switch of tabs stores the tab being left before it restores the chosen one.
 * Create has to run first, since the panel, the tab bar and the tab records are made there. Menu
 * commands find their tab through the TabUnderPopup index.
 */
#include "panels/uFrame2Tabs.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uScopeGuards.h"
#include "foundation/uSettingsPaths.h"
#include "panels/clsQMTabFolder.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uDropEffectLookup.h"
#include "panels/uDroppedSources.h"
#include "panels/uItemMimeData.h"
#include "panels/uPaneDrops.h"
#include "platform/RawFile.h"
#include "platform/WorkerResult.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QToolButton>

namespace panels {

QString QMListTabFolderEmptyTitle = QStringLiteral("Folder Tab cannot be empty");
// Shown when the user tries to close the only tab.
QString QMListTabFolderEmptyCaption =
    QStringLiteral("There must always be at least one folder in the tab.\r\nThis one will not be removed this time.");
QString QMListTabFolderRemoveLocked = QStringLiteral("This item is locked, are you sure you want to remove it?");
QString QMListTabFolderRename = QStringLiteral("Rename page");
QString QMListTabFolderRenameText = QStringLiteral("The name shown on the tab (empty for the folder's own):");

namespace {

// The nearest folder above a location that is gone; the location itself
// while it exists, or when something above it is a file (a place inside an
// archive, which the archive's model finds).
QString NearestExistingLocation(const QString &Path)
{
    // The path is cleaned first because a trailing slash would make path() return the same folder
    // instead of its parent.
    QString location = QDir::cleanPath(Path);
    // With only /a present, /a/b/c becomes /a/b and then /a. The test for the root ends the climb
    // even if nothing exists.
    while (!platform::PathExists(location) && location != QLatin1String("/"))
        location = QFileInfo(location).path();
    // If the climb ends at a file, as for /a/x.zip/docs where /a/x.zip is a file, the full path is
    // returned uncut.
    return platform::IsFilePath(location) ? Path : location;
}

bool IsMissingLocalPath(const QString &Path)
{
    // A location that does not start with a slash never counts as missing, so the callers pass its
    // text on unchanged.
    return Path.startsWith(u'/') && !platform::PathExists(Path);
}

// The key of the empty part of the tab row among the tabs' folders, which
// no item list has.
const QByteArray BesideTabsKey;

bool NamesOneItem(const TItemTransfer &Transfer)
{
    // Item lists take precedence over paths, and the counts differ: one item means two entries
    // among the lists but one among the paths.
    return Transfer.ItemLists.isEmpty() ? Transfer.Paths.size() == 1 : Transfer.ItemLists.size() == 2;
}

// The one item of a drag when it is a folder of its own (not a place
// inside an archive), or why it could not be read.
struct TOneFolder {
    // Null together with an empty Error means the item was read but is no folder that can open as
    // a tab.
    platform::UniqueIDList Folder;
    QString Error;
};

// Looks at the item: runs on a worker.
TOneFolder OneFolderOf(const TItemTransfer &Transfer)
{
    TOneFolder found;
    std::vector<platform::UniqueIDList> items = TransferredItems(Transfer, &found.Error);
    // A list that counts as a folder while its parsing name is a file is refused, and so is a drag
    // of several items. The list is moved out, so the result owns it after the vector is gone.
    if (items.size() == 1 && foundation::IsFolderPIDL(items.front().get()) &&
        !platform::IsFilePath(foundation::PIDLToParsingName(items.front().get())))
        found.Folder = std::move(items.front());
    return found;
}

// A full copy of a drop's data, kept after the drop event returned.
std::shared_ptr<QMimeData> FullCopyOfDroppedData(const QMimeData *Mime)
{
    auto copy = std::make_shared<QMimeData>();
    // Each format is read out now, because the original data belongs to the drag and cannot be
    // asked later.
    for (const QString &format : Mime->formats())
        copy->setData(format, Mime->data(format));
    return copy;
}

} // namespace

// Drags over the tab row: onto a tab, the items go into its folder; onto
// the empty part of the row, one folder opens as a new tab. Whether the
// one item dragged there is a folder is looked at on a worker like a
// folder's effect, and so is the folder it turns out to be at the drop.
class TFrame2Tabs::TDropTarget : public QObject {
public:
    explicit TDropTarget(TFrame2Tabs &Tabs)
        : FTabs(Tabs)
    {
    }

protected:
    // Drag events end here and do not reach the tab bar's own handling. The cast for DragEnter
    // holds because QDragEnterEvent derives from QDragMoveEvent.
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        switch (Event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            DragOver(static_cast<QDragMoveEvent *>(Event));
            return true;
        case QEvent::DragLeave:
            FDropEffects.Clear();
            return true;
        case QEvent::Drop:
            Drop(static_cast<QDropEvent *>(Event));
            // The remembered answers are cleared only after Drop, which still looks them up, and
            // must not carry over to the next drag.
            FDropEffects.Clear();
            return true;
        default:
            return QObject::eventFilter(Watched, Event);
        }
    }

private:
    PCItemIDList TabFolderAt(const QPointF &Pos, int &Tab) const
    {
        // Tab becomes -1 beside the tabs. The returned list is borrowed from the tab's record, and
        // it is null both beside the tabs and for a tab that is kept by its location text only.
        Tab = FTabs.FTabBar->tabAt(Pos.toPoint());
        return FTabs.FTabFolder->InRange(Tab) ? FTabs.FTabFolder->Item(Tab).FullPIDL.get() : nullptr;
    }

    // Beside the tabs a drag of exactly one folder is offered a link until
    // its item was looked at.
    Qt::DropAction ActionBesideTabs(const QMimeData *Mime, Qt::KeyboardModifiers Keys)
    {
        const TItemTransfer transfer = DecodeItemMimeData(*Mime);
        if (!NamesOneItem(transfer))
            return Qt::IgnoreAction;
        std::optional<quint32> effect = FDropEffects.Find(BesideTabsKey, Keys);
        // The transfer is captured by value, as the worker may run after the drag event and its
        // data are gone. Later moves with the same keys find the answer under BesideTabsKey.
        if (!effect)
            FDropEffects.Ask(BesideTabsKey, Keys,
                             [transfer] { return OneFolderOf(transfer).Folder ? platform::DROPEFFECT_LINK : platform::DROPEFFECT_NONE; });
        return DropActionOfEffect(effect.value_or(platform::DROPEFFECT_LINK));
    }

    Qt::DropAction ActionOver(QDropEvent *Event)
    {
        int tab = -1;
        const PCItemIDList folder = TabFolderAt(Event->position(), tab);
        if (tab < 0)
            return ActionBesideTabs(Event->mimeData(), Event->modifiers());
        // A tab without an item list, such as one showing an archive or a server, takes no drops.
        if (!folder)
            return Qt::IgnoreAction;
        // Data that names no local places, such as text or links from another program, can only be
        // copied into the folder.
        if (!DragsLocalPlaces(Event->mimeData()))
            return Event->mimeData()->hasText() || Event->mimeData()->hasUrls() ? Qt::CopyAction : Qt::IgnoreAction;
        return DropActionOfEffect(EffectOnFolder(Event->mimeData(), folder, Event->modifiers()));
    }

    quint32 EffectOnFolder(const QMimeData *Mime, PCItemIDList Folder, Qt::KeyboardModifiers Keys)
    {
        // The answer is kept per folder and per modifier keys, so pressing another key during the
        // drag asks again. Until the worker has answered, the provisional effect is shown.
        const QByteArray key = DropTargetKey(Folder);
        if (const std::optional<quint32> effect = FDropEffects.Find(key, Keys))
            return *effect;
        FDropEffects.Ask(key, Keys, DropEffectOnFolderWork(Mime, Folder, Keys));
        return ProvisionalDropEffect;
    }

    void DragOver(QDragMoveEvent *Event)
    {
        const Qt::DropAction action = ActionOver(Event);
        if (action == Qt::IgnoreAction) {
            Event->ignore();
            return;
        }
        Event->setDropAction(action);
        Event->accept();
    }

    // The drop is taken at once and done after the drop event: the file
    // operation may ask the user, and the drag's data goes with the event.
    void Drop(QDropEvent *Event)
    {
        // The action is worked out anew for the drop position and keys. It may still rest on a
        // provisional answer if the worker has not finished.
        const Qt::DropAction action = ActionOver(Event);
        int tab = -1;
        const PCItemIDList folder = TabFolderAt(Event->position(), tab);
        if (action == Qt::IgnoreAction) {
            Event->ignore();
            return;
        }
        Event->setDropAction(action);
        Event->accept();
        if (tab < 0) {
            OpenAsTab(DecodeItemMimeData(*Event->mimeData()));
            return;
        }
        // The folder's list is cloned because the tab may be closed or its record rewritten before
        // the queued call runs. The keys and the data are copied for the same reason.
        const QPointer<TFrame2> frame(&FTabs.FFrame);
        QMetaObject::invokeMethod(
            &FTabs.FFrame,
            [frame, target = std::shared_ptr<ITEMIDLIST>(platform::ILClone(folder), platform::IDListDeleter()),
             mime = FullCopyOfDroppedData(Event->mimeData()), keys = Event->modifiers()] {
                if (!frame)
                    return;
                // Data naming items goes through the file operation with the keys held at the
                // drop; other data, such as text, goes the way that needs no item lists.
                if (NamesItems(DecodeItemMimeData(*mime)))
                    frame->DropItemsOnLocation(*mime, target.get(), keys);
                else
                    frame->DropDataNoPIDLOnLocation(mime.get(), target.get());
            },
            Qt::QueuedConnection);
    }

    // The folder dragged beside the tabs opens as a tab behind the active
    // one once it was read; a dragged item that cannot be read is named to
    // the user with the reason.
    void OpenAsTab(const TItemTransfer &Transfer)
    {
        // The item is examined again, since the drop may come before the answer asked for during
        // the drag. An item that was read but is no folder opens nothing and shows no message.
        platform::RunOwnedWork<TOneFolder>(
            *this, [Transfer] { return OneFolderOf(Transfer); },
            [this](TOneFolder &Found) {
                if (Found.Folder)
                    FTabs.NewBackgroundTabFor(Found.Folder.get());
                else if (!Found.Error.isEmpty())
                    foundation::AppMessageBox(Found.Error, foundation::MB_OK | foundation::MB_ICONERROR);
            });
    }

    TFrame2Tabs &FTabs;
    // A tab shows its answer on the drag's next move; beside the tabs, the
    // answer whether the drag is one folder.
    TDropEffectLookup FDropEffects{nullptr};
};

TFrame2Tabs::TFrame2Tabs(TFrame2 &Frame)
    : FFrame(Frame)
{
}

// Defined here because TDropTarget is a complete type only in this file, and destroying the object
// needs that.
TFrame2Tabs::~TFrame2Tabs() = default;

// Builds the row and returns its panel, which belongs to Parent. The order matters: the menu and
// the connections use the tab folder as their context object, and Wire reads the first menu entry.
QWidget *TFrame2Tabs::Create(QWidget *Parent)
{
    FPanel = new QWidget(Parent);
    FPanel->setObjectName(QStringLiteral("SpTBXPnlTabFolder"));
    auto *layout = new QHBoxLayout(FPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FTabBar = new TFolderTabBar(FPanel);
    FTabBar->setObjectName(QStringLiteral("TCFolderTabs"));
    FTabBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The frame places the row below the list until the main window says
    // otherwise.
    FTabBar->setShape(QTabBar::RoundedSouth);
    FNewTabButton = new QToolButton(FPanel);
    FNewTabButton->setObjectName(QStringLiteral("SpTBXSpeedButton1"));
    FNewTabButton->setText(QStringLiteral("+"));
    FNewTabButton->setAutoRaise(true);
    layout->addWidget(FTabBar, 1);
    layout->addWidget(FNewTabButton);
    FTabFolder = std::make_unique<TTabFolder>(FTabBar);
    FDropTarget = std::make_unique<TDropTarget>(*this);
    FTabBar->installEventFilter(FDropTarget.get());
    CreateMenu();
    Wire();
    return FPanel;
}

void TFrame2Tabs::CreateMenu()
{
    FMenu = new QMenu(FPanel);
    FMenu->setObjectName(QStringLiteral("puTabFolder"));
    const auto add = [this](const char *Name, const char *Text, auto Handler) {
        QAction *action = FMenu->addAction(QString::fromUtf8(Text));
        action->setObjectName(QLatin1String(Name));
        // With the tab folder as context, the connection ends when that object is destroyed, even
        // if the menu, a child of the panel, lives longer.
        QObject::connect(action, &QAction::triggered, FTabFolder.get(), Handler);
    };
    add("NewPage", "New page", [this] { NewPageClick(); });
    add("NewPageBackGround", "New page in background", [this] { NewPageBackGroundClick(); });
    add("RenameTCF", "Rename page", [this] { RenameTCFClick(); });
    add("ToggleLockPage", "Toggle lock", [this] { ToggleLockPageClick(); });
    add("CloseThisPage", "Close this page", [this] { CloseThisPageClick(); });
    add("CloseAllUnlockedPage", "Close all unlocked pages", [this] { CloseAllUnlockedPageClick(); });
    FMenu->addSeparator();
    add("ShowHideTabFolders", "Show hide Folder Tab", [this] { ShowHideTabFoldersClick(); });
    QObject::connect(FMenu, &QMenu::aboutToShow, FTabFolder.get(), [this] { puTabFolderPopup(); });
}

void TFrame2Tabs::Wire()
{
    // The button borrows its hint from the first menu entry, "New page", so that entry has to stay
    // first.
    FNewTabButton->setToolTip(FMenu->actions().constFirst()->text());
    QObject::connect(FNewTabButton, &QToolButton::clicked, FTabFolder.get(), [this] { sbNewTabClick(); });
    QObject::connect(FTabBar, &TFolderTabBar::ContextPopup, FTabFolder.get(),
                     [this](const QPoint &Pos) { ShowTabMenu(Pos); });
    FTabFolder->OnActiveTabChange = [this](int TabIndex) { TCFolderTabsActiveTabChange(TabIndex); };
    FTabFolder->OnTabCloseButtonClicked = [this](int TabIndex) { CloseThisPageClick(TabIndex); };
    FTabFolder->OnDblClick = [this](int TabIndex) { TCFolderTabsDblClick(TabIndex); };
    FTabFolder->OnMouseUp = [this](Qt::MouseButton Button, const QPoint &Pos) { TCFolderTabsMouseUp(Button, Pos); };
}

void TFrame2Tabs::ShowTabMenu(const QPoint &Pos)
{
    // Not exec(): the menu's own event loop could outlive the panel.
    FMenu->popup(FTabBar->mapToGlobal(Pos));
}

QString TFrame2Tabs::Section() const
{
    // The last character of the frame's object name tells the panels apart: a name ending in 1
    // gives the section TabFolder1. Renaming a frame would therefore lose its saved tabs.
    return QStringLiteral("TabFolder") + FFrame.objectName().right(1);
}

void TFrame2Tabs::AimMenuAtActiveTab()
{
    // A tab already chosen by the popup is kept; only an index that names no tab is replaced by
    // the active one.
    if (!FTabFolder->InRange(FTabFolder->TabUnderPopup()))
        FTabFolder->SetTabUnderPopup(ActiveIndex());
}

int TFrame2Tabs::ActiveIndex() const
{
    return FTabBar->currentIndex();
}

void TFrame2Tabs::Load()
{
    FTabFolder->LoadFromIni(foundation::IniFilePath, Section());
    FPanel->setVisible(FTabFolder->Visible());
}

void TFrame2Tabs::Save()
{
    // The active tab's record is brought up to date first, or the folder saved for it could be an
    // older one.
    StoreTabState(ActiveIndex(), false);
    FTabFolder->SaveToIni(foundation::IniFilePath, Section());
}

void TFrame2Tabs::StoreLocation()
{
    const TFrmLVControler *controler = FFrame.Controler();
    // Without a named location there is nothing worth recording, and the tab keeps what it has.
    if (!controler || controler->DisplayName().trimmed().isEmpty())
        return;
    // The guard lives to the end of the method, so it covers both the adding of the first tab and
    // the store after it.
    const TTabFolder::TActiveTabChangeDetached detached(*FTabFolder);
    // An empty row gets its first tab here; the store below then has an active tab to write to.
    if (FTabFolder->Count() == 0)
        StoreTabState(0, true, false);
    StoreTabState(ActiveIndex(), false);
}

void TFrame2Tabs::StoreTabState(int aIndex, bool CreateNewTab, bool CreateTabBackgrnd)
{
    TFrmLVControler *controler = FFrame.Controler();
    // ActiveIndex is -1 when the row has no tabs, and such a call changes nothing.
    if (aIndex < 0 || !controler)
        return;
    QString focusedItem;
    // With no focused item the index is below zero, and the first item's name is taken instead. An
    // empty list leaves the name empty.
    if (controler->Count() > 0)
        focusedItem = controler->ItemDisplayName(qMax(controler->GetFocusedItemIndex(), 0));
    int overIndex = -1;
    if (CreateNewTab) {
        // A new page asked for from the menu refers to the tab under the popup, not to the active
        // one: with tab 0 active and the menu opened on tab 3, overIndex is 3. The popup index is
        // then used up, so that a later click on the button does not go by it.
        overIndex = FTabFolder->InRange(FTabFolder->TabUnderPopup()) ? FTabFolder->TabUnderPopup() : aIndex;
        FTabFolder->SetTabUnderPopup(-1);
    }
    // Archives and servers are kept by their location text only.
    const TBaseFrmLVModel *model = controler->ModelInUse();
    // A null list here is what later makes ShowLocationOf go by the path text.
    const PCItemIDList location = model && model->IsWindowsFS() ? controler->FullPIDL() : nullptr;
    FTabFolder->SetTabInfos(aIndex, location, controler->Path(), focusedItem, QString(), controler->SortColumn(), 0,
                            controler->SortOrderAsc(), FFrame.ViewMode(), FFrame.FViewStyleWithThumb, CreateNewTab,
                            CreateTabBackgrnd, overIndex);
}

void TFrame2Tabs::RestoreTabState(int Index)
{
    TTabInfos infos;
    if (Index < 0 || !FTabFolder->GetTabInfos(Index, infos))
        return;
    // The stored number is bounded before the cast, so a value above vmThumbs becomes vmThumbs
    // instead of an invalid view mode.
    FFrame.SetViewMode(TLVViewMode(qBound(int(vmReport), infos.ViewStyle, int(vmThumbs))));
    const bool locked = FTabFolder->Item(Index).Lock;
    // A locked tab is unlocked for the navigation and locked again afterwards. The toggle works on
    // the tab under the popup, so the index is set before each call.
    if (locked) {
        FTabFolder->SetTabUnderPopup(Index);
        FTabFolder->ToggleLockPageClick();
    }
    ShowLocationOf(Index);
    // The navigation may have changed the tabs, so the index is checked again before the lock is
    // put back.
    if (locked && FTabFolder->InRange(Index)) {
        FTabFolder->SetTabUnderPopup(Index);
        FTabFolder->ToggleLockPageClick();
    }
    // Sorting and focus follow the navigation because they apply to the new folder's list. They
    // come from the values read before it, not from the record it rewrites.
    FFrame.SortList(infos.SortCol, infos.Ascending, true);
    if (TFrmLVControler *controler = FFrame.Controler(); controler && !infos.FocusedItem.isEmpty())
        controler->SetFocusedByDisplayName(infos.FocusedItem);
}

void TFrame2Tabs::ShowLocationOf(int Index)
{
    TTabInfos infos;
    FTabFolder->GetTabInfos(Index, infos);
    // The navigation rewrites the record: everything is copied first.
    const platform::UniqueIDList list = platform::ILCloneUnique(infos.FullPIDL);
    const QString path = infos.Path;
    // Without an item list only the text is left. A vanished local folder leads to its nearest
    // existing parent, other text is passed on as it is.
    if (!list) {
        FFrame.ChangePath(IsMissingLocalPath(path) ? NearestExistingLocation(path) : path);
        return;
    }
    const QString parsingName = foundation::PIDLToParsingName(list.get());
    // An item list that names a file cannot be opened as a plain folder, so the stored path text
    // is used. Only a list whose place still exists is handed over directly.
    if (platform::IsFilePath(parsingName))
        FFrame.ChangePath(path);
    else if (IsMissingLocalPath(parsingName))
        FFrame.ChangePath(NearestExistingLocation(parsingName));
    else
        FFrame.ChangePath(list.get(), nullptr);
}

// Adds a tab for the folder without leaving the active one. It takes over the current sorting and
// view, which is why a controller is needed, and has no focused item yet.
void TFrame2Tabs::NewBackgroundTabFor(PCItemIDList FullPIDL)
{
    const TFrmLVControler *controler = FFrame.Controler();
    if (!controler)
        return;
    FTabFolder->SetTabInfos(-1, FullPIDL, QString(), QString(), QString(), controler->SortColumn(), 0,
                            controler->SortOrderAsc(), FFrame.ViewMode(), FFrame.FViewStyleWithThumb, true, true, -1);
}

void TFrame2Tabs::NewPageClick()
{
    // While the row is hidden, a page is added only if there is none at all. An active index of -1
    // is raised to 0, since StoreTabState would ignore it and the first tab could never be made.
    if (FTabFolder->Visible() || FTabFolder->Count() == 0)
        StoreTabState(qMax(ActiveIndex(), 0), true, false);
}

void TFrame2Tabs::NewPageBackGroundClick()
{
    if (FTabFolder->Visible() || FTabFolder->Count() == 0)
        StoreTabState(qMax(ActiveIndex(), 0), true, true);
}

void TFrame2Tabs::sbNewTabClick()
{
    if (FPanel->isHidden())
        return;
    NewPageClick();
    FFrame.FocusList();
}

void TFrame2Tabs::TCFolderTabsActiveTabChange(int TabIndex)
{
    const foundation::TWaitCursor wait;
    // The frame still shows the old folder although the bar has already moved on, so the record is
    // found by CurrentUsedByClient and not by ActiveIndex. Storing after the restore would write
    // the new folder into the old tab.
    StoreTabState(FTabFolder->CurrentUsedByClient(), false);
    RestoreTabState(TabIndex);
    FTabFolder->TabFolderChoose(TabIndex);
}

void TFrame2Tabs::TCFolderTabsDblClick(int TabIndex)
{
    // A double click beside the tabs opens a new page; on a tab it closes that tab.
    if (TabIndex < 0) {
        sbNewTabClick();
        FTabFolder->SetUnderDBlClick(-2);
        FFrame.FocusList();
        return;
    }
    FTabFolder->SetTabUnderPopup(TabIndex);
    CloseThisPageClick();
    FTabFolder->SetUnderDBlClick(-2);
}

void TFrame2Tabs::TCFolderTabsMouseUp(Qt::MouseButton Button, const QPoint &Pos)
{
    // tabAt gives -1 beside the tabs, so a middle click there opens a new page, and on a tab it
    // closes it, just as a double click does.
    if (Button == Qt::MiddleButton)
        TCFolderTabsDblClick(FTabBar->tabAt(Pos));
}

void TFrame2Tabs::CloseThisPageClick(int TabIndex)
{
    if (!FTabFolder->Visible())
        return;
    // The last tab cannot be closed, so the panel keeps a tab to store its location in.
    if (FTabFolder->Count() == 1) {
        foundation::MessageDlgTask(QMListTabFolderEmptyCaption, QMListTabFolderEmptyTitle, foundation::cbOK,
                                   foundation::tdiError);
        return;
    }
    // An index that was passed in wins; otherwise the tab under the popup is meant. The popup
    // index is reset at once so that no later command acts on it.
    const int index = TabIndex >= 0 ? TabIndex : FTabFolder->TabUnderPopup();
    FTabFolder->SetTabUnderPopup(-1);
    if (!FTabFolder->InRange(index))
        return;
    if (FTabFolder->Item(index).Lock) {
        // The question runs its own event loop, during which the panel may go.
        const QPointer<TFrame2> frame(&FFrame);
        const int answer =
            foundation::MessageDlgRemember(QStringLiteral("List_TabRemoveLocked"), QMListTabFolderRemoveLocked,
                                           QMMsgRememberChoice, foundation::cbYes | foundation::cbNo,
                                           foundation::tdiWarning);
        // The frame is tested first, before any member is touched. The index is tested again
        // because tabs may have gone while the question was open.
        if (!frame || answer != foundation::mrYes || !FTabFolder->InRange(index))
            return;
    }
    const int active = ActiveIndex();
    // The second argument names the tab that was active if another one is closed: closing tab 1
    // with tab 3 active passes 1 and 3. Closing tab 3 itself passes 3 and -1.
    FTabFolder->TabFolderDelete(index, index == active ? -1 : active);
    // The active index is read anew, because the deletion may have shifted it or chosen another
    // tab.
    RestoreTabState(ActiveIndex());
}

void TFrame2Tabs::CloseActivePage()
{
    CloseThisPageClick(ActiveIndex());
}

void TFrame2Tabs::CloseAllUnlockedPageClick()
{
    if (!FTabFolder->Visible())
        return;
    FTabFolder->CloseAllUnlockedPageClick();
    // The tab shown may have been among those closed, so the frame follows whichever tab is active
    // now.
    RestoreTabState(ActiveIndex());
}

void TFrame2Tabs::ToggleLockPageClick()
{
    if (FTabFolder->Visible())
        FTabFolder->ToggleLockPageClick();
}

void TFrame2Tabs::RenameTCFClick()
{
    const int index = FTabFolder->TabUnderPopup();
    // The index was copied above, so the popup choice can be dropped before the dialog opens.
    FTabFolder->SetTabUnderPopup(-1);
    if (!FTabFolder->InRange(index))
        return;
    QString alias = FTabFolder->Item(index).DisplayName;
    // Tab texts double an ampersand to show it literally, so "R && D" is offered for editing as "R
    // & D".
    alias.replace(QLatin1String("&&"), QLatin1String("&"));
    const QPointer<TFrame2> frame(&FFrame);
    // After a cancel nothing changes. The frame is checked because the panel may go while the
    // dialog is open.
    if (foundation::InputQueryTask(QMListTabFolderRename, QMListTabFolderRenameText, alias, false) && frame)
        FTabFolder->RenameTab(index, alias);
}

void TFrame2Tabs::ShowHideTabFoldersClick()
{
    // isHidden tells the panel's own setting, whereas isVisible would also be false while the
    // window around it is not shown. The tab folder's flag is then set to match, as the page
    // commands and the saved state go by it.
    FPanel->setVisible(FPanel->isHidden());
    FTabFolder->SetVisible(!FPanel->isHidden());
}

void TFrame2Tabs::TCFScrollLeftExecute()
{
    const int count = FTabFolder->Count();
    if (FPanel->isHidden() || count < 2)
        return;
    const int active = ActiveIndex();
    // Going left from the first tab wraps to the last: with three tabs, 0 leads to 2. Setting the
    // bar's index is enough, since the tab change handler stores and restores the folders.
    FTabBar->setCurrentIndex(active <= 0 ? count - 1 : active - 1);
}

void TFrame2Tabs::TCFScrollRightExecute()
{
    const int count = FTabFolder->Count();
    if (FPanel->isHidden() || count < 2)
        return;
    const int active = ActiveIndex();
    // Going right wraps the other way: with three tabs, 2 leads to 0.
    FTabBar->setCurrentIndex(active >= count - 1 ? 0 : active + 1);
}

void TFrame2Tabs::SetTabFolderPosition(TTabFolderPosition Value)
{
    // The panel has to sit in a parent with a box layout; with another kind of layout the position
    // stays as it is.
    auto *layout = qobject_cast<QBoxLayout *>(FPanel->parentWidget()->layout());
    if (!layout)
        return;
    // Taking the panel out of the layout does not delete it; it is put back at the start for the
    // top or at the end for the bottom. The tab shape is turned with it, so that the tabs fit the
    // side of the list they are on.
    layout->removeWidget(FPanel);
    if (Value == ttpTop) {
        layout->insertWidget(0, FPanel);
        FTabBar->setShape(QTabBar::RoundedNorth);
    } else {
        layout->addWidget(FPanel);
        FTabBar->setShape(QTabBar::RoundedSouth);
    }
}

void TFrame2Tabs::puTabFolderPopup()
{
    // This runs on aboutToShow, so the list is asked to take the focus before an entry can be
    // chosen.
    FFrame.FocusList();
}

} // namespace panels
