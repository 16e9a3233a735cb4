/*
 * Shows the entries of a TAppBar as toolbar buttons and turns clicks, menu choices and drops into
 * calls on it. The bar's Changed signal rebuilds the toolbar with one action per entry, so a
 * toolbar position is also an entry index; buttons, menu and drops rely on this. A drop is queued
 * by the toolbar, planned in DropAt from the current geometry, and examined on a worker before its
 * result is carried out. The context menu keeps its entry in FPopupTag, which the menu handlers
 * read when they run. Menu items have no captions until ApplyTexts has run.
 */
#include "shell/uAppBarView.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/uDroppedSources.h"
#include "panels/uPaneDrops.h"
#include "platform/WorkerResult.h"
#include "shell/frmAppBarParams.h"
#include "shell/frmChooseApp.h"
#include "shell/frmFavorites.h"
#include "shell/frmMainGui.h"
#include "shell/uAppBarDrops.h"
#include "foundation/uLanguageManager.h"
#include "shell/uPanelItems.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStyle>
#include <QToolBar>

#include <functional>

namespace shell {

// These first values are fetched during static initialization. ApplyTexts fetches them again
// through its table of messages, so a text added here needs a row there to follow the language.
QString QMConfirmRemoveAllItems = foundation::LangConst("QMConfirmRemoveAllItems");
QString frmAppBarRemSeparator = foundation::LangConst("frmAppBarRemSeparator");
QString frmAppBarRemButton = foundation::LangConst("frmAppBarRemButton");
QString frmAppBarEmptyHint = foundation::LangConst("frmAppBarEmptyHint");

namespace {

// Set by RebuildToolBar on the widget of each button and read back by the context menu. Separators
// and the empty bar's hint do not carry it.
const char *const EntryIndexProperty = "AppBarIndex";

QString FormText(const QString &Key, const char *Default)
{
    return foundation::LanguageManager().FormText(QStringLiteral("frmMainGui"), Key, QString::fromUtf8(Default));
}

// Adds ".Caption" to the key itself, unlike FormText, whose callers pass the full key:
// "AppBarLaunch" is looked up as "AppBarLaunch.Caption".
QString ParamsText(const char *Key, const char *Default)
{
    const QString key = QLatin1String(Key) + QLatin1String(".Caption");
    return foundation::LanguageManager().FormText(QStringLiteral("formAppBarParams"), key, QString::fromUtf8(Default));
}

// One item per action, in toolbar order, so on a bar with entries an index in the list is the
// entry's index. An action without a widget still gets an item, to keep the count right; its null
// rectangle contains no point.
QList<TAppBarItemGeometry> GeometryOf(QToolBar *Bar)
{
    QList<TAppBarItemGeometry> items;
    for (QAction *action : Bar->actions()) {
        TAppBarItemGeometry item;
        if (QWidget *widget = Bar->widgetForAction(action))
            item.Rect = widget->geometry();
        item.Separator = action->isSeparator();
        items.append(item);
    }
    return items;
}

// DROPEFFECT_NONE and unknown values become IgnoreAction, which the drag and drop handlers take as
// a refusal.
Qt::DropAction DropActionOf(int Effect)
{
    switch (Effect) {
    case DROPEFFECT_MOVE: return Qt::MoveAction;
    case DROPEFFECT_COPY: return Qt::CopyAction;
    case DROPEFFECT_LINK: return Qt::LinkAction;
    default: return Qt::IgnoreAction;
    }
}

// The toolbar itself: its context menu and drops go to the view.
class TAppToolBar : public QToolBar {
public:
    TAppToolBar(TAppBarView &View, QWidget *Parent)
        : QToolBar(Parent)
        , FView(View)
    {
        setAcceptDrops(true);
    }

protected:
    void contextMenuEvent(QContextMenuEvent *Event) override
    {
        Event->accept();
        int tag = -1;
        // Climbs from the innermost child under the mouse to the bar, because the index sits on
        // the button's widget and the mouse may be over something inside it.
        for (QWidget *child = childAt(Event->pos()); child && child != this; child = child->parentWidget())
            if (const QVariant index = child->property(EntryIndexProperty); index.isValid())
                tag = index.toInt();
        // Separators have no index property and are found by their geometry. On an empty bar the
        // hint label is found here as item 0, which PopUpContextMenu turns into -1 because there
        // are no entries.
        if (tag < 0)
            tag = IndexOfSeparatorAt(Event->pos());
        FView.PopUpContextMenu(tag, Event->globalPos());
    }
    void dragEnterEvent(QDragEnterEvent *Event) override
    {
        // Qt sends no move or drop events for a drag that is not accepted on entering, so data
        // without URLs is turned away here.
        if (Event->mimeData()->hasUrls())
            Event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *Event) override
    {
        const TAppBarDragOver over = DragOverAppBarPoint(GeometryOf(this), Event->position().toPoint(),
                                                         Event->modifiers() & Qt::ShiftModifier);
        const Qt::DropAction action = DropActionOf(over.Effect);
        if (action == Qt::IgnoreAction) {
            Event->ignore();
            return;
        }
        // The source may not offer the wanted action: over empty space a link is wanted, and a
        // source that allows only copy and move gets its own proposed action instead.
        Event->setDropAction(Event->possibleActions() & action ? action : Event->proposedAction());
        Event->accept();
    }
    // The drop is taken at once and carried out after the event: a started
    // program may fail with a message and a file operation asks first,
    // while the drag's data goes with the event.
    void dropEvent(QDropEvent *Event) override
    {
        const QPoint point = Event->position().toPoint();
        const TAppBarDragOver over = DragOverAppBarPoint(GeometryOf(this), point,
                                                         Event->modifiers() & Qt::ShiftModifier);
        const Qt::DropAction action = DropActionOf(over.Effect);
        if (action == Qt::IgnoreAction) {
            Event->ignore();
            return;
        }
        Event->setDropAction(action);
        Event->accept();
        // The view may be gone by the time the queued call runs, so it is held weakly. The toolbar
        // is the call's context object, so Qt discards the call if the toolbar goes first.
        const QPointer<TAppBarView> view(&FView);
        QMetaObject::invokeMethod(
            this,
            [view, mime = panels::CopyOfDroppedData(Event->mimeData()), point, keys = Event->modifiers()] {
                if (view)
                    view->DropAt(mime.get(), point, keys);
            },
            Qt::QueuedConnection);
    }

private:
    // Answers the index of whatever item lies at the position, button or separator. It finds
    // separators only because the caller has looked for a button's index first.
    int IndexOfSeparatorAt(const QPoint &Pos) const
    {
        const QList<QAction *> items = actions();
        for (int i = 0; i < items.size(); ++i)
            if (QWidget *widget = widgetForAction(items[i]); widget && widget->geometry().contains(Pos))
                return i;
        return -1;
    }

    TAppBarView &FView;
};

// URLs that are not local files are left out, so the list can be shorter than the drop, or empty.
QStringList LocalFilesOf(const QMimeData *Mime)
{
    QStringList files;
    for (const QUrl &url : Mime->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

// Runs on the worker started by AddDroppedItems, so it uses nothing but its argument. The entries
// keep the order of the dropped items.
std::vector<TPreparedAppEntry> PrepareDroppedEntries(const panels::TItemTransfer &Transfer)
{
    std::vector<TPreparedAppEntry> entries;
    for (const platform::UniqueIDList &item : panels::TransferredItems(Transfer))
        entries.push_back(PrepareAppEntry(item.get()));
    return entries;
}

// Finds an item by the object name given in CreateMenu. Callers use the result at once, so a name
// asked for must be one that was given there.
QAction *MenuItem(QMenu *Menu, const char *Name)
{
    return Menu->findChild<QAction *>(QLatin1String(Name));
}

} // namespace

TAppBarView::TAppBarView(TfrmMainGui &Window)
    : QObject(&Window)
    , W(Window)
{
    // The bar is a member and a child at once. Members are destroyed before the QObject base, and
    // the bar leaves the child list then, so it is not deleted a second time.
    FBar.setParent(this);
    FBar.IniPath = foundation::IniFolder + QLatin1String("QMFavorites.ini");
    if (!foundation::DataFolder.isEmpty()) {
        FBar.IconCacheFolder = foundation::DataFolder + QLatin1String("Resources/AppBarIcons/");
        FBar.SendToFolder = foundation::DataFolder + QLatin1String("SendTo/");
    }
    FBar.Owner = &Window;
    FBar.OnFolderToBrowse = [this](PCItemIDList Folder, PCItemIDList Preselect) { BrowseFolder(Folder, Preselect); };
    FToolBar = new TAppToolBar(*this, &Window);
    FToolBar->setObjectName(QStringLiteral("TBXAppBar"));
    FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Window.addToolBar(FToolBar);
    // The order from here on matters: the commands connect to the toolbar, the menu takes over one
    // of the commands, and the bar is loaded with its paths set and Changed already connected.
    // ApplySettings comes last because it looks up the commands.
    connect(&FBar, &TAppBar::Changed, this, &TAppBarView::RebuildToolBar);
    CreateCommands();
    CreateMenu();
    FBar.LoadFromIni();
    ApplySettings();
}

void TAppBarView::CreateCommands()
{
    // Command and bar follow each other without looping: the handler shows or hides the bar to
    // match the check mark, and the setChecked that answers the visibility change then finds the
    // state already right.
    QAction *showHide = W.NewAction(QStringLiteral("ActShowHideAppBar"), [this] {
        FToolBar->setVisible(W.Action(QStringLiteral("ActShowHideAppBar"))->isChecked());
    });
    showHide->setCheckable(true);
    showHide->setChecked(true);
    // A hidden window hides the bar too; only the bar's own state counts
    // (also when a saved layout hides it).
    connect(FToolBar, &QToolBar::visibilityChanged, showHide,
            [this, showHide] { showHide->setChecked(!FToolBar->isHidden()); });
    QAction *big = W.NewAction(QStringLiteral("ActDisplayAppBarWithBigIcons"), [this] {
        SetBigIcons(W.Action(QStringLiteral("ActDisplayAppBarWithBigIcons"))->isChecked());
    });
    big->setCheckable(true);
}

void TAppBarView::CreateMenu()
{
    FMenu = new QMenu(FToolBar);
    FMenu->setObjectName(QStringLiteral("TntPopupAppBar"));
    // Items are created without text; the object name is the key by which ApplyTexts gives them a
    // caption and PopUpContextMenu shows or hides them. The handlers read FPopupTag when
    // triggered, so one menu serves all entries.
    const auto add = [this](const char *Name, std::function<void()> Handler) {
        QAction *item = FMenu->addAction(QString());
        item->setObjectName(QLatin1String(Name));
        connect(item, &QAction::triggered, this, std::move(Handler));
        return item;
    };
    add("AppBarLaunch", [this] {
        if (FPopupTag >= 0)
            FBar.ExecuteApp(FPopupTag);
    });
    add("AppBarRunAs", [this] {
        if (FPopupTag >= 0)
            FBar.ExecuteApp(FPopupTag, true);
    });
    FMenu->addSeparator();
    add("AppBarAddseparator", [this] {
        // Opened beside the entries, the menu adds the separator at the end; opened on an entry,
        // it passes that entry's index as the place.
        if (FPopupTag < 0)
            FBar.AppendAppToBar(nullptr, true);
        else
            FBar.InsertIntoBar(nullptr, FPopupTag);
    });
    add("AppBarAddPrograms", [this] { AddPrograms(); });
    add("AppBarGotoAppDir", [this] {
        if (FPopupTag < 0 || FPopupTag >= FBar.Count() || FBar.Entry(FPopupTag).IsSeparator())
            return;
        // Works on its own copy of the ID list, so browsing does not depend on the entry staying
        // in the bar. The parent folder is opened with the entry's own item preselected in it.
        const platform::UniqueIDList pidl = platform::ILCloneUnique(FBar.Entry(FPopupTag).FullPidl.get());
        const platform::UniqueIDList parent(foundation::GetParentPIDL(pidl.get()));
        BrowseFolder(parent.get(), pidl.get());
    });
    FMenu->addSeparator();
    add("AppBarDeletebutton", [this] { RemoveEntry(); });
    add("AppBarDeleteAllbuttons", [this] { RemoveAll(); });
    FMenu->addSeparator();
    FMenu->addAction(W.Action(QStringLiteral("ActDisplayAppBarWithBigIcons")));
    add("AppBarProperties", [this] { ShowProperties(); });
}

void TAppBarView::PopUpContextMenu(int Tag, const QPoint &GlobalPos)
{
    // An index outside the bar counts as no entry: with three entries, 2 is kept and 3 becomes -1.
    // popup() returns at once, so the index has to stay in the member until an item is triggered.
    FPopupTag = Tag >= 0 && Tag < FBar.Count() ? Tag : -1;
    // The same menu is used each time, so whatever the last opening hid must be shown again before
    // this one hides its own.
    for (QAction *item : FMenu->actions())
        item->setVisible(true);
    QAction *remove = MenuItem(FMenu, "AppBarDeletebutton");
    QAction *gotoDir = MenuItem(FMenu, "AppBarGotoAppDir");
    if (FPopupTag < 0) {
        for (const char *name : {"AppBarGotoAppDir", "AppBarLaunch", "AppBarRunAs", "AppBarDeletebutton"})
            MenuItem(FMenu, name)->setVisible(false);
    } else if (FBar.Entry(FPopupTag).IsSeparator()) {
        for (const char *name : {"AppBarAddseparator", "AppBarGotoAppDir", "AppBarLaunch", "AppBarRunAs"})
            MenuItem(FMenu, name)->setVisible(false);
        remove->setText(frmAppBarRemSeparator);
        gotoDir->setToolTip({});
    } else {
        remove->setText(frmAppBarRemButton);
        gotoDir->setToolTip(FBar.Entry(FPopupTag).Path);
        MenuItem(FMenu, "AppBarRunAs")->setVisible(FBar.Entry(FPopupTag).IsExecutable);
    }
    FMenu->popup(GlobalPos);
}

void TAppBarView::RebuildToolBar()
{
    // The toolbar's clear() keeps the actions it made; one of them may be
    // the sender of what rebuilds it.
    const QList<QAction *> old = FToolBar->actions();
    // The old actions were listed before clear(), since the toolbar no longer knows them
    // afterwards. deleteLater() lets a button whose click led here finish its signal first.
    FToolBar->clear();
    for (QAction *action : old)
        action->deleteLater();
    // An empty bar would take no room and could not be found to drop on.
    if (FBar.Count() == 0) {
        auto *hint = new QLabel(frmAppBarEmptyHint, FToolBar);
        hint->setObjectName(QStringLiteral("AppBarEmptyHint"));
        hint->setEnabled(false);
        hint->setContentsMargins(6, 0, 6, 0);
        // The toolbar wraps the label in an action that owns it, so deleting the old actions at
        // the next rebuild removes the hint too.
        FToolBar->addWidget(hint);
    }
    for (int i = 0; i < FBar.Count(); ++i) {
        const TRecAppBar &entry = FBar.Entry(i);
        if (entry.IsSeparator()) {
            // A separator takes up a toolbar position like a button does. Skipping it would shift
            // the indexes of the entries after it.
            FToolBar->addSeparator();
            continue;
        }
        QIcon icon = entry.Icon;
        if (icon.isNull())
            icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
        // A single ampersand in an action's text marks a shortcut key, so "Q&A" is passed as
        // "Q&&A" to keep the character.
        const QString caption = QFileInfo(entry.Path).fileName().replace(u'&', QLatin1String("&&"));
        QAction *button = FToolBar->addAction(icon, caption);
        button->setObjectName(QStringLiteral("AppBarButton%1").arg(i));
        button->setToolTip(TAppBar::ComposeButtonHint(entry).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        // The index is fixed when the button is made. It stays right because a change of the bar
        // replaces the buttons.
        connect(button, &QAction::triggered, this, [this, i] { FBar.ExecuteApp(i); });
        if (QWidget *widget = FToolBar->widgetForAction(button))
            widget->setProperty(EntryIndexProperty, i);
    }
}

// Also stores the choice in the shared setting. The size comes from the style's small icon: where
// that is 16 pixels, big icons are 32.
void TAppBarView::SetBigIcons(bool Big)
{
    foundation::DisplayAppBarWithBigIcons = Big;
    const int small = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    FToolBar->setIconSize(QSize(small, small) * (Big ? 2 : 1));
}

void TAppBarView::ApplySettings()
{
    W.Action(QStringLiteral("ActShowHideAppBar"))->setChecked(!FToolBar->isHidden());
    W.Action(QStringLiteral("ActDisplayAppBarWithBigIcons"))->setChecked(foundation::DisplayAppBarWithBigIcons);
    // Called directly and not left to the command, because setChecked() signals nothing when the
    // check mark is already in the wanted state.
    SetBigIcons(foundation::DisplayAppBarWithBigIcons);
}

void TAppBarView::ApplyTexts()
{
    W.Action(QStringLiteral("ActShowHideAppBar"))
        ->setText(FormText(QStringLiteral("ActShowHideAppBar.Caption"), "Show or hide AppBar"));
    W.Action(QStringLiteral("ActDisplayAppBarWithBigIcons"))
        ->setText(FormText(QStringLiteral("ActDisplayAppBarWithBigIcons.Caption"), "Big icons in the AppBar"));
    FToolBar->setWindowTitle(FormText(QStringLiteral("TBXAppBar.Caption"), "AppBar"));
    const std::pair<const char *, const char *> captions[] = {
        {"AppBarLaunch", "Run"},
        {"AppBarRunAs", "Run As"},
        {"AppBarAddseparator", "Add separator"},
        {"AppBarAddPrograms", "Add Programs"},
        {"AppBarGotoAppDir", "Go to it"},
        {"AppBarDeletebutton", "Remove button"},
        {"AppBarDeleteAllbuttons", "Remove all buttons"},
        {"AppBarProperties", "Properties"},
    };
    for (const auto &[name, caption] : captions)
        MenuItem(FMenu, name)->setText(ParamsText(name, caption));
    // Pairs each global text with its key and writes it in place, so code reading these variables
    // later gets the new language. Several of them are defined outside this view.
    const std::pair<QString *, const char *> messages[] = {
        {&frmAppBarSendTo, "frmAppBarSendTo"},
        {&frmAppBarSendToHint, "frmAppBarSendToHint"},
        {&frmAppBarPath, "frmAppBarPath"},
        {&frmAppBarParams, "frmAppBarParams"},
        {&frmAppBarStartDir, "frmAppBarStartDir"},
        {&frmAppBarRunAs, "frmAppBarRunAs"},
        {&QMAppBarBadCommand, "QMAppBarBadCommand"},
        {&QMAppBarNoCacheFolder, "QMAppBarNoCacheFolder"},
        {&QMAppBarNotSaved, "QMAppBarNotSaved"},
        {&QMConfirmRemoveAllItems, "QMConfirmRemoveAllItems"},
        {&frmAppBarRemSeparator, "frmAppBarRemSeparator"},
        {&frmAppBarRemButton, "frmAppBarRemButton"},
        {&frmAppBarEmptyHint, "frmAppBarEmptyHint"},
        {&frmAppBarNoPathItem, "frmAppBarNoPathItem"},
        {&frmAppBarNoPathIcon, "frmAppBarNoPathIcon"},
        {&frmAppBarErrorIcon, "frmAppBarErrorIcon"},
        {&frmAppBarSeparator, "frmAppBarSeparator"},
        {&QMConfirmApplyChanges, "QMConfirmApplyChanges"},
        {&frmAppBarWindowModeNote, "frmAppBarWindowModeNote"},
    };
    for (const auto &[text, key] : messages)
        *text = foundation::LangConst(key);
    // The buttons' hints are made of these texts.
    RebuildToolBar();
}

bool TAppBarView::SaveAndReport()
{
    QString error;
    if (FBar.SaveToIni(&error))
        return true;
    // Both values are filled in by one arg() call, so a percent sign with a digit in the path is
    // not taken for the place of the error text.
    foundation::ShowErrorMessage(&W, QMAppBarNotSaved.arg(FBar.IniPath, error));
    return false;
}

// In the focused panel unless it shows search results.
void TAppBarView::BrowseFolder(PCItemIDList Folder, PCItemIDList Preselect)
{
    // Without a focused panel the folder opens in Frame21. A panel that has no frame is sent to
    // the folder itself, and the preselection is then lost; a frame showing search results is left
    // as it is.
    TPanelSlot *panel = W.FocusedPanel() ? W.FocusedPanel() : W.Frame21;
    panels::TFrame2 *frame = FrameOf(panel);
    if (!frame)
        panel->ChangePath(Folder);
    else if (!frame->SearchMode())
        frame->ChangePath(Folder, Preselect);
}

void TAppBarView::DropAt(const QMimeData *Mime, const QPoint &Point, Qt::KeyboardModifiers Keys)
{
    const bool shift = Keys & Qt::ShiftModifier;
    // Planned afresh from the toolbar as it is now, since this runs after the drop event. With a
    // separator at index 1, a drop on it gives adkInsert with 1, and the first new item takes that
    // place.
    const TAppBarDropPlan plan = PlanAppBarDrop(GeometryOf(FToolBar), Point, shift);
    switch (plan.Kind) {
    case adkNone: return;
    case adkIntoEntry: DropIntoEntry(plan.Index, Mime, DropActionOf(plan.Effect), Keys); return;
    case adkInsert: AddDroppedItems(Mime, plan.Index); return;
    case adkAppend: AddDroppedItems(Mime, -1); return;
    }
}

// The entry and the dropped files may lie on a slow or hung mount: what
// the entry does with them is found out, and its programs started, on a
// worker, from a copy of the entry; the rest is carried out once known.
void TAppBarView::DropIntoEntry(int Index, const QMimeData *Mime, Qt::DropAction Action, Qt::KeyboardModifiers Keys)
{
    if (Index < 0 || Index >= FBar.Count()) {
        FBar.CarryOut({});
        return;
    }
    platform::RunOwnedWork<TAppLaunch>(
        *this,
        [entry = FBar.Entry(Index).CloneForWorker(), files = LocalFilesOf(Mime)] {
            TAppLaunch launch = PlanEntryLaunch(*entry, files);
            // A drop that leads to a folder is not started here: it becomes a file operation,
            // which needs the main window and is left to the completion below.
            if (launch.Kind != TAppLaunch::lkBrowse)
                StartLaunch(launch, true);
            return launch;
        },
        [this, mime = panels::CopyOfDroppedData(Mime), Action, Keys](TAppLaunch &Launch) {
            if (Launch.Kind != TAppLaunch::lkBrowse)
                FBar.CarryOut(std::move(Launch));
            else if (Launch.BrowseTo)
                panels::DropOnFolder(&W, mime.get(), Launch.BrowseTo.get(), Action, Keys);
        });
}

// New entries for the dropped items, looked at on a worker (they may lie
// on a slow or hung mount), at Index or, with -1, at the end.
void TAppBarView::AddDroppedItems(const QMimeData *Mime, int Index)
{
    platform::RunOwnedWork<std::vector<TPreparedAppEntry>>(
        *this,
        [transfer = panels::DecodeItemMimeData(*Mime)] { return PrepareDroppedEntries(transfer); },
        [this, Index](std::vector<TPreparedAppEntry> &Entries) {
            // If no entry could be prepared, neither the bar nor its INI file is touched.
            if (Entries.empty())
                return;
            FBar.InsertPreparedEntries(std::move(Entries), Index);
            SaveAndReport();
        });
}

void TAppBarView::RemoveEntry()
{
    // Checked again because the bar may have changed since the menu was opened.
    if (FPopupTag < 0 || FPopupTag >= FBar.Count())
        return;
    if (foundation::MessageDlgRemember(QStringLiteral("AppBar_ConfirmRemoveItem"), QMConfirmRemoveItem,
                                       panels::QMMsgRememberChoice, foundation::cbYes | foundation::cbNo,
                                       foundation::tdiQuestion)
        == foundation::mrNo)
        return;
    FBar.RemoveAppFromBar(FPopupTag, true);
    // After removing entry 2, the former entry 3 has index 2. Keeping the old index would aim a
    // later command at the wrong entry.
    FPopupTag = -1;
}

// Asks through a plain message box, so the answer is not remembered as it can be for a single
// entry.
void TAppBarView::RemoveAll()
{
    if (foundation::AppMessageBox(QMConfirmRemoveAllItems, foundation::MB_YESNO | foundation::MB_ICONWARNING)
        == foundation::mrNo)
        return;
    FBar.ClearAppBar(true);
}

// Created on first use and then reused, with the main window as its parent. The QPointer turns
// null if the dialog is destroyed, and the next call makes a new one.
TfrmAppBarParams *TAppBarView::SettingsDialog()
{
    if (!FSettings)
        FSettings = new TfrmAppBarParams(*this, &W);
    return FSettings;
}

TfrmChooseApp *TAppBarView::Chooser()
{
    if (!FChooser)
        FChooser = new TfrmChooseApp(FBar, &W);
    return FChooser;
}

bool TAppBarView::AddPrograms()
{
    // exec() runs its own event loop, in which the view may be destroyed. Until the pointer has
    // been checked afterwards, no member may be touched.
    const QPointer<TAppBarView> self(this);
    const bool added = Chooser()->exec() == QDialog::Accepted;
    if (!self)
        return false;
    // The settings dialog may be open meanwhile, and it would go on showing the entries from
    // before the addition.
    if (added && FSettings && FSettings->isVisible())
        FSettings->Refresh();
    return added;
}

void TAppBarView::ShowProperties()
{
    TfrmAppBarParams *dialog = SettingsDialog();
    // Has to be set before exec(), so that the dialog opens with the menu's entry; -1 stands for
    // none. No member is used after exec(), so no check of the view's life is needed here.
    dialog->PreSelectedItem = FPopupTag;
    dialog->exec();
}

} // namespace shell
