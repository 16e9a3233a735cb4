/*
 * Shows the favourites list as rows of a tree and carries each change back into that list. The
 * rows are only a picture of the list: a row's state number encodes which favourite it stands for,
 * so every change goes to FList_ first and the User rows are then rebuilt by ListChanged. Filling
 * hangs on the tree's expanded and collapsed signals, so collapsing and expanding a node is the
 * way to refresh it. Buttons, Ctrl+Up and Ctrl+Down and drops all find their favourite through
 * SelectedFavorite. Opening hands an item ID list to CallingFrame and then closes the dialog.
 */
#include "shell/frmFavorites.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellFileFcts.h"
#include "panels/frmLVControler.h"
#include "shell/clsQMFavList.h"
#include "foundation/uLanguageManager.h"

#include <QCollator>
#include <QDir>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace shell {

QString QMFavSystem = QStringLiteral("System");
QString QMFavUser = QStringLiteral("User");
QString QMFavWiz1Dir = QStringLiteral("Step 1: Choose a folder.");
QString QMFavWiz2AliasCaption = QStringLiteral("Alias");
QString QMFavWiz2Alias = QStringLiteral("Step 2: Enter the name shown for this favorite.");
QString QMFavWiz2AliasExample = QStringLiteral("Example: My projects");
QString QMFavWiz2CommentCaption = QStringLiteral("Comment");
QString QMFavWiz3Comment = QStringLiteral("Step 3: Enter a comment (optional).");
QString QMFavWiz3CommentExample = QStringLiteral("Example: the folders I work in");
QString QMFavWiz3PathCaption = QStringLiteral("Path");
QString QMFavWizFinal = QStringLiteral("Add this favorite?");
QString QMConfirmRemoveItem = QStringLiteral("Are you sure you want to remove this item?");

namespace {

// Column 0 of each row keeps its state here: 0 or 1 for the two nodes, -2 for a system folder, -3
// and lower for favourites. Favourite 4 is stored as -7 and read back as -(-7 + 3) = 4.
constexpr int StateRole = Qt::UserRole;

QString FormText(const char *Key, const char *Default)
{
    return foundation::LanguageManager().FormText(QStringLiteral("frmFavorites"), QLatin1String(Key), QString::fromUtf8(Default));
}

// "/home/me/Music/" is cleaned to "/home/me/Music" and gives "Music". The root has nothing after
// its slash, so "/" itself is returned and the name is not empty.
QString LastComponent(const QString &Path)
{
    const QString cleaned = QDir::cleanPath(Path);
    const QString name = cleaned.section(u'/', -1);
    return name.isEmpty() ? cleaned : name;
}

QString WithTrailingSlash(const QString &Path)
{
    return Path.endsWith(u'/') ? Path : Path + u'/';
}

// Folder icons come from the icon theme; a favourite outside the file
// system takes the theme's generic place icon.
QIcon PlaceIcon(const QString &Path)
{
    // One provider is made on the first call and shared by all later ones.
    static QFileIconProvider provider;
    return QDir::isAbsolutePath(Path) ? provider.icon(QFileInfo(Path)) : QIcon::fromTheme(QStringLiteral("folder"));
}

} // namespace

// Collects candidates from Qt's standard locations, the environment and the temporary folder, then
// drops what is missing or repeated and sorts the rest. The disk is asked on every call, so the
// result can differ between two calls.
QStringList SystemFolderPaths()
{
    QStringList paths;
    const QStandardPaths::StandardLocation locations[] = {
        QStandardPaths::DesktopLocation,       QStandardPaths::DocumentsLocation,
        QStandardPaths::DownloadLocation,      QStandardPaths::MusicLocation,
        QStandardPaths::PicturesLocation,      QStandardPaths::MoviesLocation,
        QStandardPaths::HomeLocation,          QStandardPaths::GenericConfigLocation,
        QStandardPaths::GenericDataLocation,   QStandardPaths::GenericCacheLocation,
        QStandardPaths::ApplicationsLocation,  QStandardPaths::FontsLocation,
    };
    for (const QStandardPaths::StandardLocation location : locations)
        paths << QStandardPaths::writableLocation(location);
    // An unset variable gives an empty string here, which the filter below drops.
    for (const char *xdg : {"XDG_TEMPLATES_DIR", "XDG_PUBLICSHARE_DIR"})
        paths << QString::fromLocal8Bit(qgetenv(xdg));
    paths << QDir::cleanPath(QDir::tempPath());
    QStringList unique;
    for (const QString &path : std::as_const(paths)) {
        const QString cleaned = QDir::cleanPath(path);
        if (path.isEmpty() || !QFileInfo(cleaned).isDir())
            continue;
        // Several locations may resolve to the same folder; the first one found stays. The
        // comparison ignores case.
        if (std::none_of(unique.begin(), unique.end(),
                         [&](const QString &Known) { return Known.compare(cleaned, Qt::CaseInsensitive) == 0; }))
            unique << cleaned;
    }
    // The sort is stable, so folders with equal last components stay in the order in which they
    // were gathered.
    std::stable_sort(unique.begin(), unique.end(), [](const QString &A, const QString &B) {
        return LastComponent(A).compare(LastComponent(B), Qt::CaseInsensitive) < 0;
    });
    return unique;
}

// List is kept by reference and must outlive the dialog. The signals are connected before the User
// node is expanded at the end, because it is the expanded handler that creates the rows.
TfrmFavorites::TfrmFavorites(TQMFavList &List, QWidget *Parent)
    : QDialog(Parent)
    , FList_(List)
{
    setObjectName(QStringLiteral("frmFavorites"));
    setWindowTitle(FormText("Caption", "Favorites Manager"));
    // The default first step of the wizard; a caller may replace it. The ID list from the folder
    // dialog passes into Place, which frees it. A choice without an ID list counts as a cancel.
    ChooseFolder = [](QString &Path, platform::UniqueIDList &Place) {
        PItemIDList pidl = nullptr;
        if (!foundation::BrowseForFilePIDL(QMFavWiz1Dir, Path, pidl))
            return false;
        Place.reset(pidl);
        return Place != nullptr;
    };

    FList = new QTreeWidget(this);
    FList->setObjectName(QStringLiteral("ListView1"));
    FList->setColumnCount(2);
    FList->setHeaderLabels({FormText("ListView1.Columns[0].Caption", "Alias"),
                            FormText("ListView1.Columns[1].Caption", "Path")});
    FList->header()->setSectionsClickable(false);
    FList->setColumnWidth(0, 235);
    FList->setColumnWidth(1, 310);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Texts are changed only through bbEditItemClick; editing in the row would leave the
    // favourites list untouched.
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setRootIsDecorated(true);
    FList->setAllColumnsShowFocus(true);
    // Favourites are dragged to a new place; the rows are never moved by
    // the list itself, only rebuilt from the favourites.
    FList->setDragDropMode(QAbstractItemView::DragDrop);
    // After a drag that ends as a move, the view removes the dragged rows itself. A copy leaves
    // them alone until ListChanged rebuilds them.
    FList->setDefaultDropAction(Qt::CopyAction);
    // Drag and drop events arrive at the viewport, key presses at the tree, so the filter is
    // installed on both.
    FList->viewport()->installEventFilter(this);
    FNodeSystem = new QTreeWidgetItem(FList, {QMFavSystem});
    FNodeSystem->setFlags(FNodeSystem->flags() & ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
    FNodeSystem->setData(0, StateRole, StateCollapsed);
    FNodeSystem->setIcon(0, QIcon::fromTheme(QStringLiteral("drive-harddisk"), PlaceIcon(QStringLiteral("/"))));
    // The node has no children until it is expanded, so without this policy it would show no arrow
    // to expand it with.
    FNodeSystem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    FNodeUser = new QTreeWidgetItem(FList, {QMFavUser});
    // Unlike the System node, this one still takes drops: dropping on it moves a favourite to the
    // last place.
    FNodeUser->setFlags(FNodeUser->flags() & ~Qt::ItemIsDragEnabled);
    FNodeUser->setData(0, StateRole, StateCollapsed);
    FNodeUser->setIcon(0, QIcon::fromTheme(QStringLiteral("user-bookmarks"), PlaceIcon(QDir::homePath())));
    FNodeUser->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // Children are made at the moment of expanding, so they show the folders and favourites as
    // they are then.
    connect(FList, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *Node) {
        Node->setData(0, StateRole, StateExpanded);
        if (Node == FNodeSystem)
            FillSystemNode();
        else if (Node == FNodeUser)
            FillUserNode();
    });
    // Collapsing frees the child rows. Pointers to them are invalid afterwards, and the next
    // expansion starts from an empty node.
    connect(FList, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *Node) {
        Node->setData(0, StateRole, StateCollapsed);
        qDeleteAll(Node->takeChildren());
    });
    connect(FList, &QTreeWidget::itemSelectionChanged, this, &TfrmFavorites::ListView1SelectItem);
    // Activating a node row only opens or closes it; states below -1 are places that can be
    // opened.
    connect(FList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *Row) {
        if (StateOf(Row) < -1)
            bbOpenClick();
    });

    lblComment = new QLabel(this);
    lblComment->setObjectName(QStringLiteral("lblComment"));
    // The name serves twice: "bbAdd" becomes the object name and, as "bbAdd.Caption", the key of
    // the translated text.
    const auto button = [this](const char *Name, const char *Caption) {
        const QByteArray key = QByteArray(Name) + ".Caption";
        auto *added = new QPushButton(FormText(key.constData(), Caption), this);
        added->setObjectName(QLatin1String(Name));
        // Push buttons in a dialog are auto default, so Enter pressed in the list could also press
        // one of them.
        added->setAutoDefault(false);
        return added;
    };
    bbAdd = button("bbAdd", "&Add New");
    bbDeleteItem = button("bbDeleteItem", "&Remove");
    bbEditItem = button("bbEditItem", "&Edit");
    bbOpen = button("bbOpen", "&Open");
    bbMoveUp = button("bbMoveUp", "Move &Up");
    bbMoveDown = button("bbMoveDown", "Move Do&wn");
    bbMoveUp->setIcon(QIcon::fromTheme(QStringLiteral("go-up")));
    bbMoveDown->setIcon(QIcon::fromTheme(QStringLiteral("go-down")));
    bbMoveUp->setToolTip(QStringLiteral("Ctrl+Up"));
    bbMoveDown->setToolTip(QStringLiteral("Ctrl+Down"));
    bbCancel = button("bbCancel", "&Close");
    connect(bbAdd, &QPushButton::clicked, this, &TfrmFavorites::bbAddClick);
    connect(bbDeleteItem, &QPushButton::clicked, this, &TfrmFavorites::bbDeleteItemClick);
    connect(bbEditItem, &QPushButton::clicked, this, &TfrmFavorites::bbEditItemClick);
    connect(bbOpen, &QPushButton::clicked, this, &TfrmFavorites::bbOpenClick);
    connect(bbMoveUp, &QPushButton::clicked, this, &TfrmFavorites::bbMoveUpClick);
    connect(bbMoveDown, &QPushButton::clicked, this, &TfrmFavorites::bbMoveDownClick);
    FList->installEventFilter(this);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *added : {bbAdd, bbEditItem, bbDeleteItem, bbMoveUp, bbMoveDown})
        buttons->addWidget(added);
    buttons->addStretch();
    buttons->addWidget(bbOpen);
    buttons->addWidget(bbCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FList);
    layout->addWidget(lblComment);
    layout->addLayout(buttons);
    resize(680, 440);
    FList->expandItem(FNodeUser);
    // Nothing is selected yet, so this call puts the buttons into their disabled starting state.
    ListView1SelectItem();
}

// A null row counts as a collapsed node, which to the callers means neither a place nor a
// favourite.
int TfrmFavorites::StateOf(const QTreeWidgetItem *Row)
{
    return Row ? Row->data(0, StateRole).toInt() : StateCollapsed;
}

// The User rows are rebuilt on every show: the list may have changed
// from the bar meanwhile.
void TfrmFavorites::showEvent(QShowEvent *Event)
{
    // Expanding an already expanded node sends no signal, so it is collapsed first to make the
    // handler fill it again.
    FList->collapseItem(FNodeUser);
    FList->expandItem(FNodeUser);
    QDialog::showEvent(Event);
}

void TfrmFavorites::FillSystemNode()
{
    qDeleteAll(FNodeSystem->takeChildren());
    for (const QString &path : SystemFolderPaths()) {
        // Column 1 is more than display: bbOpenClick turns this text back into an ID list, so it
        // has to stay a real path.
        auto *row = new QTreeWidgetItem(FNodeSystem, {LastComponent(path), WithTrailingSlash(path)});
        row->setFlags(row->flags() & ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
        row->setData(0, StateRole, StateSystem);
        row->setIcon(1, PlaceIcon(path));
    }
}

// Child row i stands for favourite i, both by position and by state. SelectFavorite relies on the
// position, SelectedFavorite on the state, so rows must not be inserted, removed or sorted without
// a rebuild.
void TfrmFavorites::FillUserNode()
{
    qDeleteAll(FNodeUser->takeChildren());
    for (int i = 0; i < FList_.Count(); ++i) {
        auto *row = new QTreeWidgetItem(FNodeUser, {FList_.GetAlias(i), FList_.GetPath(i)});
        row->setData(0, StateRole, StateOfFavorite(i));
        row->setToolTip(0, FList_.GetHint(i));
        row->setIcon(1, PlaceIcon(FList_.GetPath(i)));
    }
}

// An index out of range, such as -1, leaves nothing selected. The same happens while the User node
// is collapsed, as it then has no children.
void TfrmFavorites::SelectFavorite(int Index)
{
    FList->clearSelection();
    if (Index >= 0 && Index < FNodeUser->childCount())
        FList->setCurrentItem(FNodeUser->child(Index));
}

// Gives the index in FList_, or -1 for a node, a system folder or no selection. State -3 gives 0
// and -5 gives 2.
int TfrmFavorites::SelectedFavorite() const
{
    const QList<QTreeWidgetItem *> selected = FList->selectedItems();
    const int state = selected.isEmpty() ? StateCollapsed : StateOf(selected.first());
    return state < StateSystem ? -(state + 3) : -1;
}

// Open needs a place, Edit and Remove a favourite; nothing is offered on a
// node row or without a selection.
void TfrmFavorites::ListView1SelectItem()
{
    const QList<QTreeWidgetItem *> selected = FList->selectedItems();
    const int state = selected.isEmpty() ? StateCollapsed : StateOf(selected.first());
    bbOpen->setEnabled(state < -1);
    bbDeleteItem->setEnabled(state < StateSystem);
    bbEditItem->setEnabled(state < StateSystem);
    const int favorite = SelectedFavorite();
    // With three favourites, the first (0) can only go down, the last (2) only up, since 2 + 1 < 3
    // is false; -1 disables both.
    bbMoveUp->setEnabled(favorite > 0);
    bbMoveDown->setEnabled(favorite >= 0 && favorite + 1 < FList_.Count());
    if (favorite >= 0)
        lblComment->setText(QStringLiteral("  ") + FList_.GetComment(favorite));
}

// A favourite brings its own ID list, a system folder is converted from its path text. On any
// failure the dialog stays open.
void TfrmFavorites::bbOpenClick()
{
    const QList<QTreeWidgetItem *> selected = FList->selectedItems();
    if (selected.isEmpty() || StateOf(selected.first()) > -2 || !CallingFrame)
        return;
    platform::UniqueIDList place;
    if (const int favorite = SelectedFavorite(); favorite >= 0) {
        place = FList_.GetPIDL(favorite);
    } else {
        // PathToPIDL reports a path it cannot convert by throwing, for instance when the folder
        // has gone since the node was filled.
        try {
            place.reset(foundation::PathToPIDL(selected.first()->text(1)));
        } catch (const std::exception &error) {
            foundation::ShowErrorMessage(this, QString::fromUtf8(error.what()));
            return;
        }
    }
    if (!place)
        return;
    // The receiver only borrows the pointer: place frees the ID list when this method ends, so it
    // must be copied to be kept.
    CallingFrame(place.get());
    accept();
}

// Only Cancel stops the removal; any other answer goes on to delete.
void TfrmFavorites::bbDeleteItemClick()
{
    const int favorite = SelectedFavorite();
    if (favorite < 0)
        return;
    if (foundation::MessageDlgRemember(QStringLiteral("Fav_ConfirmRemoveItem"), QMConfirmRemoveItem,
                                       panels::QMMsgRememberChoice, foundation::cbOK | foundation::cbCancel,
                                       foundation::tdiQuestion)
        == foundation::mrCancel)
        return;
    FList_.DeleteFavItem(favorite);
    ListChanged();
}

bool TfrmFavorites::ConfirmSummary(const QString &Path, const QString &Alias, const QString &Comment) const
{
    // Each line brings its own leading line break, so the extra one after the question leaves an
    // empty line before the details. The stated return type makes the lambda give a finished
    // QString even where + yields a string builder expression.
    const auto line = [](const QString &Caption, const QString &Value) -> QString {
        return u'\n' + Caption + QLatin1String(": ") + Value;
    };
    const QString summary = QMFavWizFinal + u'\n' + line(QMFavWiz3PathCaption, Path)
                            + line(QMFavWiz2AliasCaption, Alias) + line(QMFavWiz2CommentCaption, Comment);
    return foundation::AppMessageBox(summary, foundation::MB_OKCANCEL | foundation::MB_ICONINFORMATION)
           == foundation::mrOk;
}

// The steps run folder, alias, comment, summary. A cancel at any of them returns before the list
// is touched.
void TfrmFavorites::bbAddClick()
{
    QString path;
    platform::UniqueIDList place;
    if (!ChooseFolder || !ChooseFolder(path, place) || !place)
        return;
    // The place's display name is offered as the alias, ready to be accepted or overwritten.
    QString alias = foundation::GetPIDLDisplayName(place.get());
    if (!foundation::InputQueryTask(QMFavWiz2AliasCaption, QMFavWiz2Alias + u'\n' + QMFavWiz2AliasExample, alias, false))
        return;
    QString comment;
    if (!foundation::InputQueryTask(QMFavWiz2CommentCaption, QMFavWiz3Comment + u'\n' + QMFavWiz3CommentExample, comment,
                                    false))
        return;
    // The summary needs some text for a place that came without a path, so its parsing name stands
    // in.
    if (!ConfirmSummary(path.isEmpty() ? foundation::PIDLToParsingName(place.get()) : path, alias, comment))
        return;
    if (FList_.AddFav(place.get(), comment, alias))
        ListChanged();
}

// Both texts are asked for and confirmed before anything is written, so a cancel, or a No to the
// collision question, leaves the list as it was.
void TfrmFavorites::bbEditItemClick()
{
    int favorite = SelectedFavorite();
    if (favorite < 0)
        return;
    QString alias = FList_.GetAlias(favorite);
    if (!foundation::InputQueryTask(QMFavWiz2AliasCaption, QMFavWiz2Alias, alias, false))
        return;
    alias = alias.trimmed();
    // An alias of blanks only falls back to the folder's name: "/home/me/Projects/" gives
    // "Projects".
    if (alias.isEmpty())
        alias = LastComponent(FList_.GetPath(favorite));
    QString comment = FList_.GetComment(favorite);
    if (!foundation::InputQueryTask(QMFavWiz2CommentCaption, QMFavWiz3Comment, comment, false))
        return;
    comment = comment.trimmed();
    if (!ConfirmSummary(FList_.GetPath(favorite), alias, comment))
        return;
    QCollator collator;
    // Aliases that differ only in case collide, so "Work" meets an existing "work". The edited
    // favourite itself is skipped in the loop, which lets its own alias be kept.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (int other = 0; other < FList_.Count(); ++other) {
        if (other == favorite || collator.compare(FList_.GetAlias(other), alias) != 0)
            continue;
        QString question = QMFavCreateCollision;
        question.replace(QLatin1String("%s"), alias);
        if (foundation::MessageDlgRemember(QStringLiteral("Fav_CreateCollision"), question, panels::QMMsgRememberChoice,
                                           foundation::cbYes | foundation::cbNo, foundation::tdiWarning)
            != foundation::mrYes)
            return;
        FList_.DeleteFavItem(other);
        // Deleting an earlier entry moves the edited one down by one: with 4 being edited and 1
        // deleted, it is now at 3. Without this the texts would go to its neighbour.
        if (other < favorite)
            --favorite;
        // The deletion has shifted the indexes, so the loop ends with the first collision.
        break;
    }
    FList_.SetAlias(favorite, alias);
    FList_.SetComment(favorite, comment);
    // The comment label is set by hand, since the rebuild that follows drops the selected row and
    // its new text would not be shown.
    lblComment->setText(QStringLiteral("  ") + comment);
    ListChanged();
}

// Ctrl+Up and Ctrl+Down move the selected favourite, before the list takes
// them for moving its current row.
bool TfrmFavorites::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FList && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        // The modifier must be Control alone; Ctrl+Shift+Up, for example, goes on to the list.
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            MoveSelected(key->key() == Qt::Key_Up ? -1 : 1);
            // The key is consumed even if the favourite could not move, so the current row never
            // wanders off instead.
            return true;
        }
    }
    if (Watched == FList->viewport())
        switch (Event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // The drag enter and drag move events derive from the drop event, so one cast serves
            // all three. The position is in viewport coordinates, as itemAt expects; over empty
            // space the target is null.
            auto *drop = static_cast<QDropEvent *>(Event);
            QTreeWidgetItem *target = FList->itemAt(drop->position().toPoint());
            // Entering is accepted for any of our drags, so that the moves
            // over the rows follow.
            const bool ours = drop->source() == FList
                              && (Event->type() == QEvent::DragEnter || FavoriteDropIndex(target) >= 0);
            drop->setDropAction(Qt::CopyAction);
            drop->setAccepted(ours);
            if (ours && Event->type() == QEvent::Drop)
                MoveSelectedTo(target);
            // Answering true keeps the tree's own drop handling out, which would otherwise insert
            // a copy of the row.
            return true;
        }
        default:
            break;
        }
    return QDialog::eventFilter(Watched, Event);
}

// A favourite row takes the place of the favourite dropped on; the User
// row puts it last.
int TfrmFavorites::FavoriteDropIndex(const QTreeWidgetItem *Target) const
{
    // -1 means that nothing can be dropped here: no favourite is being dragged, or the pointer is
    // over no row.
    if (SelectedFavorite() < 0 || !Target)
        return -1;
    if (Target == FNodeUser)
        return FList_.Count() - 1;
    const int state = StateOf(Target);
    return state < StateSystem && Target->parent() == FNodeUser ? -(state + 3) : -1;
}

void TfrmFavorites::MoveSelectedTo(const QTreeWidgetItem *Target)
{
    // Both indexes are taken before the change, because ListChanged deletes the old rows, Target
    // among them when it is a favourite. Dropping favourite 0 on favourite 2 asks for the move 0
    // to 2.
    const int from = SelectedFavorite();
    const int to = FavoriteDropIndex(Target);
    if (to < 0 || from == to || !FList_.MoveFav(from, to))
        return;
    ListChanged();
    SelectFavorite(to);
}

void TfrmFavorites::bbMoveUpClick()
{
    MoveSelected(-1);
}

void TfrmFavorites::bbMoveDownClick()
{
    MoveSelected(1);
}

// The keys do not look at the buttons' enabled state, so Ctrl+Up on the first favourite asks
// MoveFav for place -1. The rows are rebuilt only if it answers true.
void TfrmFavorites::MoveSelected(int Step)
{
    const int favorite = SelectedFavorite();
    if (favorite < 0 || !FList_.MoveFav(favorite, favorite + Step))
        return;
    ListChanged();
    SelectFavorite(favorite + Step);
}

// The owner may sort the list: the User rows are rebuilt from it.
void TfrmFavorites::ListChanged()
{
    // The owner comes first, so that the rebuild reads the list in its final order. Afterwards the
    // old rows and their selection are gone, which is why the move methods select again.
    if (OnListChanged)
        OnListChanged();
    FList->collapseItem(FNodeUser);
    FList->expandItem(FNodeUser);
    ListView1SelectItem();
}

} // namespace shell
