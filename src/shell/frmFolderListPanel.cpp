/*
 * Shows the contents of one shell folder as a plain list. The current folder is the absolute ID
 * list FFullPIDL; opening an item, going up and the special folders all go through ChangePath,
 * which replaces it, fills the list with Populate and then sends PropertyChanged. A file system
 * watcher follows the shown folder and causes a refill when it changes. Of the settings, sorting
 * and hidden items refill the list at once, while column order, column widths, tree pane and size
 * format are only stored.
 */
#include "shell/frmFolderListPanel.h"

#include "foundation/libQMPIDLFcts.h"

#include <QApplication>
#include <QCollator>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace shell {

namespace {

constexpr int ChildRole = Qt::UserRole;
constexpr int IsFolderRole = Qt::UserRole + 1;

// An entry while it is being sorted. The child ID list is held as bytes, so entries can be copied
// and swapped without anyone owning a raw list.
struct TListedItem {
    QString Name;
    QByteArray Child;
    bool IsFolder = false;
};

// An empty ID list means the desktop, which cannot be bound as its own child and is returned
// directly. A null result means that the folder cannot be opened.
platform::PShellFolder FolderOf(PCItemIDList FolderPIDL)
{
    if (platform::ILIsEmpty(FolderPIDL))
        return foundation::DesktopFolder;
    platform::PShellFolder folder;
    if (foundation::DesktopFolder && foundation::DesktopFolder->BindToObject(FolderPIDL, folder) == platform::S_OK)
        return folder;
    return nullptr;
}

// The first name the icon theme knows wins; if it knows none, the style's folder or file icon is
// used. Folder must not be null.
QIcon IconOf(const platform::PShellFolder &Folder, PCItemIDList Child, bool IsFolder)
{
    for (const QString &name : Folder->GetIconNames(Child))
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    return QApplication::style()->standardIcon(IsFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

} // namespace

TFolderListPanel::TFolderListPanel(QWidget *Parent)
    : TPanelSlot(Parent)
    , FWatcher(new QFileSystemWatcher(this))
{
    // The columns start in their natural order: position 0 shows column 0 and so on.
    for (int column = 0; column < PanelColumnCount - 1; ++column)
        FColumnOrder.append(column);
    FColumnWidths = {270, 26, 90, 120, 120, 120, 120, 50};

    setFrameShape(QFrame::StyledPanel);
    FPathLabel = new QLabel(this);
    FPathLabel->setObjectName(QStringLiteral("PathLabel"));
    FPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("FileList"));
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(FPathLabel);
    layout->addWidget(FList);
    setFocusProxy(FList);

    connect(FList, &QListWidget::itemActivated, this, &TFolderListPanel::OpenItem);
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        FChangeInFolder = true;
        RefreshListIfChangeInFolder();
    });
    // Populate writes to the label, the list and the watcher and reads FFullPIDL, so it has to
    // come last.
    FFullPIDL.reset(platform::ILClone(foundation::DesktopPIDL));
    Populate();
}

void TFolderListPanel::ChangePath(PCItemIDList FolderPIDL)
{
    // A folder that cannot be bound is refused before anything changes, so the panel stays where
    // it was.
    if (!FolderPIDL || !FolderOf(FolderPIDL))
        return;
    FFullPIDL.reset(platform::ILClone(FolderPIDL));
    Populate();
    // Sent after the refill, so that listeners already find the new path and items.
    Q_EMIT PropertyChanged(this, pcPathChanged, true);
}

void TFolderListPanel::ChangePath(const QString &Path)
{
    try {
        const platform::UniqueIDList pidl(foundation::PathToPIDL(Path));
        ChangePath(pidl.get());
    } catch (const std::exception &error) {
        // A path that cannot be converted is only logged; the panel keeps its folder.
        qWarning("Quillenmark: %s", error.what());
    }
}

void TFolderListPanel::ChangePathToSpecialFolder(int Code)
{
    switch (Code) {
    case sfComputer:
        ChangePath(foundation::DrivesPIDL);
        break;
    case sfNetwork:
        // Without a network folder the desktop is shown, as for an unknown code.
        ChangePath(foundation::NetworkPIDL ? foundation::NetworkPIDL : foundation::DesktopPIDL);
        break;
    default:
        ChangePath(foundation::DesktopPIDL);
        break;
    }
}

QString TFolderListPanel::FPath() const
{
    return foundation::PIDLToParsingName(FFullPIDL.get());
}

void TFolderListPanel::GoUpDir()
{
    // The desktop is the root and has no parent to go to.
    if (platform::ILIsEmpty(FFullPIDL.get()))
        return;
    const platform::UniqueIDList parent(foundation::GetParentPIDL(FFullPIDL.get()));
    ChangePath(parent.get());
}

void TFolderListPanel::RefreshListIfChangeInFolder()
{
    if (FChangeInFolder)
        Populate();
}

void TFolderListPanel::tbToolRefreshClick(bool)
{
    Populate();
}

void TFolderListPanel::FrameEnter()
{
    FPathLabel->setForegroundRole(QPalette::Highlight);
}

void TFolderListPanel::FrameExit()
{
    FPathLabel->setForegroundRole(QPalette::WindowText);
}

void TFolderListPanel::FocusList()
{
    if (FList->isVisible() && FList->isEnabled())
        FList->setFocus(Qt::OtherFocusReason);
}

void TFolderListPanel::SetViewMode(TLVViewMode Mode)
{
    FViewMode = Mode;
    // Icon and thumbnail modes use wrapped icons; vmList keeps small rows but also wraps from left
    // to right; every other mode becomes a single column from top to bottom.
    const bool icons = Mode == vmIcon || Mode == vmThumbs;
    FList->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    FList->setFlow(icons || Mode == vmList ? QListView::LeftToRight : QListView::TopToBottom);
    FList->setWrapping(icons || Mode == vmList);
}

void TFolderListPanel::SetColumnOrdering(int Position, int Column)
{
    if (Position >= 0 && Position < FColumnOrder.size())
        FColumnOrder[Position] = Column;
}

// The numbers follow each other without a separator, so the order 0, 2, 1 gives "021".
QString TFolderListPanel::GetColumnOrderAsString() const
{
    QString order;
    for (int column : FColumnOrder)
        order += QString::number(column);
    return order;
}

void TFolderListPanel::SetDefaultColumnSize(int Column, int Width)
{
    if (Column >= 0 && Column < FColumnWidths.size())
        FColumnWidths[Column] = Width;
}

int TFolderListPanel::GetDefaultColumnSize(int Column) const
{
    // A column out of range gives 0.
    return FColumnWidths.value(Column);
}

void TFolderListPanel::SortList(int Column, bool Ascending)
{
    FSortColumn = Column;
    FSortAscending = Ascending;
    Populate();
}

void TFolderListPanel::SetTreePane(bool Opened, int Width)
{
    FTreeOpened = Opened;
    FTreeOpenedWidth = Width;
}

void TFolderListPanel::SetShowSystemAndHidden(bool Show)
{
    // A needless refill would clear the selection and put the current row back to the first one.
    if (FShowSystemAndHidden == Show)
        return;
    FShowSystemAndHidden = Show;
    Populate();
}

void TFolderListPanel::SetShowGridLines(bool)
{
    // A plain list has no grid lines to show.
}

void TFolderListPanel::SetFormatSizeSetting(int Format)
{
    FFormatSize = Format;
}

QStringList TFolderListPanel::ItemNames() const
{
    QStringList names;
    for (int row = 0; row < FList->count(); ++row)
        names.append(FList->item(row)->text());
    return names;
}

void TFolderListPanel::Populate()
{
    FChangeInFolder = false;
    FList->clear();
    const QString path = FPath();
    // File system folders show their path. Other places have a parsing name that does not begin
    // with a slash and show their display name instead.
    FPathLabel->setText(path.startsWith(u'/') ? path : foundation::GetPIDLDisplayName(FFullPIDL.get()));
    // Watching is set up before the early return below, so a folder that could not be listed can
    // still trigger a refill.
    WatchFolder();
    const platform::PShellFolder folder = FolderOf(FFullPIDL.get());
    QSharedPointer<platform::IEnumIDList> entries;
    quint32 flags = platform::SHCONTF_FOLDERS | platform::SHCONTF_NONFOLDERS;
    if (FShowSystemAndHidden)
        flags |= platform::SHCONTF_INCLUDEHIDDEN;
    if (!folder || platform::Failed(folder->EnumObjects(flags, entries)) || !entries)
        return;

    QList<TListedItem> items;
    PItemIDList child = nullptr;
    while (entries->Next(child) == platform::S_OK) {
        // Each child from the enumerator is owned here and freed at the end of its turn, which is
        // why the entry keeps a byte copy.
        const platform::UniqueIDList owned(child);
        TListedItem item;
        folder->GetDisplayNameOf(child, platform::SHGDN_INFOLDER, item.Name);
        // The variable works both ways: it names the attribute asked for and receives the answer.
        quint32 attributes = platform::SFGAO_FOLDER;
        item.IsFolder = folder->GetAttributesOf(child, attributes) == platform::S_OK
                     && (attributes & platform::SFGAO_FOLDER) != 0;
        item.Child = platform::ILToBytes(child);
        items.append(item);
    }
    QCollator collator;
    // Digits are compared as numbers, so "file2" comes before "file10".
    collator.setNumericMode(true);
    std::sort(items.begin(), items.end(), [&](const TListedItem &a, const TListedItem &b) {
        // Folders stay on top in either direction; only names are reversed. Equal names answer
        // false both ways, as std::sort requires.
        if (a.IsFolder != b.IsFolder)
            return a.IsFolder;
        const int order = collator.compare(a.Name, b.Name);
        return FSortAscending ? order < 0 : order > 0;
    });
    for (const TListedItem &item : std::as_const(items)) {
        const platform::UniqueIDList childList(platform::ILCreateFromBytes(item.Child));
        auto *row = new QListWidgetItem(IconOf(folder, childList.get(), item.IsFolder), item.Name, FList);
        row->setData(ChildRole, item.Child);
        row->setData(IsFolderRole, item.IsFolder);
    }
    if (FList->count() > 0)
        FList->setCurrentRow(0);
}

// Only folders react to activation. The target is put together from the current folder and the
// child before ChangePath runs, because the refill deletes Item.
void TFolderListPanel::OpenItem(QListWidgetItem *Item)
{
    if (!Item || !Item->data(IsFolderRole).toBool())
        return;
    const platform::UniqueIDList child(platform::ILCreateFromBytes(Item->data(ChildRole).toByteArray()));
    const platform::UniqueIDList target(platform::ILCombine(FFullPIDL.get(), child.get()));
    ChangePath(target.get());
}

void TFolderListPanel::WatchFolder()
{
    // Qt warns when asked to remove an empty list of paths.
    if (!FWatcher->directories().isEmpty())
        FWatcher->removePaths(FWatcher->directories());
    const QString path = FPath();
    // Only a real path can be watched; places outside the file system are refreshed by hand or by
    // navigating.
    if (path.startsWith(u'/'))
        FWatcher->addPath(path);
}

} // namespace shell
