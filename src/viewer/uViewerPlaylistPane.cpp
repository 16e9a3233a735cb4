/*
 * Shows the frame's playlist as a flat tree and turns buttons, keys and drops into calls on the
 * frame. The pane keeps no list of its own: changes go to FFrame, whose PlaylistChanged signal
 * rebuilds the tree. Playlist files are read and written on worker threads by free functions that
 * touch no widget. A future watcher brings the result back to the pane's thread, where the frame
 * is updated, errors are shown and the closing signal is emitted.
 */
#include "viewer/uViewerPlaylistPane.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/uSettings.h"
#include "viewer/QMViewerSearch.h"
#include "viewer/frmViewer.h"
#include "viewer/media/QMPlayListsMngr.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QSaveFile>
#include <QStringEncoder>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace viewer {

namespace {

// What a worker hands back from reading one file. A file not recognised as a playlist gives Ok
// true, IsPlaylist false and no Paths, which is no error. Paths and Error can both be filled when
// a list was read in part, so test them separately.
struct TPlaylistLoad {
    bool Ok = false;
    bool IsPlaylist = false;
    QStringList Paths;
    QString Error;
};

// One dropped or chosen file: its entries when it is a playlist.
TPlaylistLoad ReadPlaylistFile(const QString &AFile, bool AMustBePlaylist)
{
    TPlaylistLoad load;
    TQMPlaylistManager manager;
    // When the file has to be a playlist, an unrecognised type still goes on to the loader, so
    // that whatever LastError reports reaches the user.
    if (manager.DetectPlaylistType(AFile) == ptUnk && !AMustBePlaylist) {
        load.Ok = true;
        return load;
    }
    load.IsPlaylist = true;
    load.Ok = manager.LoadFromAnyFile(AFile);
    load.Paths = manager.FilePathsAsStrings();
    load.Error = manager.LastError();
    return load;
}

// Runs a file dialog modally (hidden files as the panels show them) and
// answers the chosen files, none when cancelled or closed meanwhile; the
// chosen name filter's number (from 1) goes to Filter when asked for.
QStringList ChosenFiles(const QPointer<QFileDialog> &ADialog, int *Filter = nullptr)
{
    if (foundation::ShowHiddenSystem)
        ADialog->setFilter(ADialog->filter() | QDir::Hidden);
    // exec runs an event loop in which the dialog's parent, and the dialog with it, may be
    // destroyed. The guarded pointer must therefore be tested before the dialog is used again; the
    // empty answer then looks like a cancel to the callers.
    const bool accepted = ADialog->exec() == QDialog::Accepted;
    if (!ADialog)
        return {};
    ADialog->deleteLater();
    // Turns the position in the filter list into a TPlaylistSaveFilter value: the third entry has
    // index 2 and gives 3, psM3UAnsi. A filter that is not found gives 0, which SavePlaylistAs
    // refuses.
    if (Filter)
        *Filter = int(ADialog->nameFilters().indexOf(ADialog->selectedNameFilter())) + 1;
    return accepted ? ADialog->selectedFiles() : QStringList();
}

// Looks the captions up in the translation context of TFrmViewer, not of this pane.
QString PlaylistText(const char *AText)
{
    return QCoreApplication::translate("TFrmViewer", AText);
}

// Writes one path per line with a byte order mark, the last line ended as well. QSaveFile replaces
// the target at commit, so a failed open or a short write leaves an existing file untouched.
bool WriteSimpleUtf16(const QStringList &Paths, const QString &Target, bool BigEndian, QString &Error)
{
    const QString text = Paths.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QStringEncoder encoder(BigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                           QStringConverter::Flag::WriteBom);
    const QByteArray data = encoder(text);
    QSaveFile file(Target);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    Error = QStringLiteral("The list \"%1\" cannot be written: %2").arg(Target, file.errorString());
    return false;
}

} // namespace

// Works on plain indexes and changes nothing itself. With Count 5 and items 1 and 3 selected, a
// current item 4 stays and becomes 2. If the current item is 3, the search finds 4 as its
// replacement, which also becomes 2, and CurrentRemoved is set.
TPlaylistRemoval PlanPlaylistRemoval(int Count, const QList<int> &Selected, int Current)
{
    // Flags per item absorb duplicate and out-of-range indexes, and reading them in order makes
    // Removed ascending however the selection was ordered. A negative Count is taken as an empty
    // list.
    QList<bool> selected(std::max(Count, 0), false);
    for (const int index : Selected)
        if (index >= 0 && index < Count)
            selected[index] = true;
    TPlaylistRemoval plan;
    for (int i = 0; i < Count; ++i)
        if (selected[i])
            plan.Removed << i;
    const auto newIndex = [&](int AOld) {
        return AOld - int(std::count_if(plan.Removed.cbegin(), plan.Removed.cend(), [AOld](int r) { return r < AOld; }));
    };
    const bool currentInList = Current >= 0 && Current < Count;
    // Without a valid current item there is nothing to replace, so CurrentRemoved stays false even
    // though items may be removed.
    if (!currentInList) {
        plan.NewCurrent = -1;
        return plan;
    }
    if (!selected[Current]) {
        plan.NewCurrent = newIndex(Current);
        return plan;
    }
    plan.CurrentRemoved = true;
    int replacement = -1;
    for (int i = Current; i < Count && replacement < 0; ++i)
        if (!selected[i])
            replacement = i;
    // Reached with no replacement when everything from the current item to the end is selected:
    // with Count 5, items 3 and 4 selected and 3 current, it finds 2. If the whole list is
    // selected, replacement stays -1.
    for (int i = Current - 1; i >= 0 && replacement < 0; --i)
        if (!selected[i])
            replacement = i;
    plan.NewCurrent = replacement < 0 ? -1 : newIndex(replacement);
    return plan;
}

// The order must match TPlaylistSaveFilter, because the dialog's answer is just the position
// counted from 1; XSPF stands fourth and psXSPF is 4. Inserting or moving an entry here alone
// would save in another format than the one chosen.
QStringList PlaylistSaveFilters()
{
    const QString simple = LangConstOr("QMDialogFiltersSimplePL", "Simple list");
    return {QStringLiteral("Unicode Playlist M3U8 (*.m3u8)"),
            QStringLiteral("Unicode Playlist M3U8 + BOM (*.m3u8)"),
            QStringLiteral("Playlist M3U (*.m3u)"),
            QStringLiteral("XML Shareable Playlist Format (XSPF) (*.xspf)"),
            simple + QStringLiteral(" (*)"),
            simple + QStringLiteral(" UTF8 (*)"),
            simple + QStringLiteral(" Unicode (*)"),
            simple + QStringLiteral(" Unicode Big Endian (*)")};
}

QStringList PlaylistOpenFilters()
{
    // These masks make up the first, combined filter; the single formats below repeat them, so a
    // new extension belongs in both places.
    const QStringList masks = {QStringLiteral("*.m3u *.m3u8 *.bsl"), QStringLiteral("*.asx *.wax *.wvx *.wmx"),
                               QStringLiteral("*.lap"), QStringLiteral("*.pls"), QStringLiteral("*.mpcpl"),
                               QStringLiteral("*.wpl *.zpl"), QStringLiteral("*.xspf")};
    return {LangConstOr("QMDialogFiltersPlaylists", "All supported playlist formats") + QStringLiteral(" (")
                + masks.join(u' ') + u')',
            QStringLiteral("Playlist M3U (*.m3u *.m3u8 *.bsl)"),
            QStringLiteral("XML Shareable Playlist Format (XSPF) (*.xspf)"),
            QStringLiteral("Windows Media Player & Groove Playlist (WPL & ZPL) (*.wpl *.zpl)"),
            QStringLiteral("Advanced Stream Redirector (ASX) (*.asx *.wax *.wvx *.wmx)"),
            QStringLiteral("PLS Audio Playlist (*.pls)"),
            QStringLiteral("Media Player Classic Playlist(MPCPL) (*.mpcpl)"),
            QStringLiteral("Light Alloy Playlist (LAP) (*.lap)"),
            LangConstOr("QMDialogFiltersAllFiles", "All Files") + QStringLiteral(" (*)")};
}

bool SavePlaylistAs(const QStringList &Paths, const QString &Target, int Filter, QString &Written, QString &Error)
{
    TQMPlaylistManager manager;
    manager.AssignList(Paths);
    bool ok = false;
    switch (Filter) {
    // The three M3U variants differ in two arguments: the second selects UTF-8 over the system
    // encoding, the third adds the byte order mark.
    case psM3U8: ok = manager.SaveToM3U(Target, true, false, true, true); break;
    case psM3U8Bom: ok = manager.SaveToM3U(Target, true, true, true, true); break;
    case psM3UAnsi: ok = manager.SaveToM3U(Target, false, false, true, true); break;
    case psXSPF: ok = manager.SaveToXSPF(Target, true); break;
    case psSimpleAnsi: ok = manager.SaveToFile(Target, TPlaylistEncoding::System); break;
    case psSimpleUtf8: ok = manager.SaveToFile(Target, TPlaylistEncoding::Utf8); break;
    case psSimpleUtf16LE:
    case psSimpleUtf16BE:
        // The UTF-16 formats bypass the manager, so they fill Written and Error themselves and
        // return here, before its LastError and PlaylistPath are consulted.
        if (!WriteSimpleUtf16(Paths, Target, Filter == psSimpleUtf16BE, Error))
            return false;
        Written = Target;
        return true;
    default:
        Error = QStringLiteral("The playlist \"%1\" cannot be written: no such format").arg(Target);
        return false;
    }
    if (!ok) {
        Error = manager.LastError();
        return false;
    }
    // The manager's path wins over Target when it has one, so the caller learns the name really
    // written.
    Written = manager.PlaylistPath().isEmpty() ? Target : manager.PlaylistPath();
    return true;
}

TViewerPlaylistPane::TViewerPlaylistPane(TFrmViewer &AFrame, QWidget *AParent)
    : QWidget(AParent), FFrame(AFrame), FTree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("SpDockPnlPlaylist"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(AddButton("SpItPlaylistOpen", PlaylistText("Open Playlist"), &TViewerPlaylistPane::OpenPlaylist));
    buttons->addWidget(AddButton("SpItPlaylistSave", PlaylistText("Save Playlist"), &TViewerPlaylistPane::SavePlaylist));
    buttons->addWidget(AddButton("SpItPlaylistAdd", PlaylistText("Add to Playlist"), &TViewerPlaylistPane::AddToPlaylist));
    buttons->addWidget(
        AddButton("SpItPlaylistRemove", PlaylistText("Remove from Playlist"), &TViewerPlaylistPane::RemoveFromPlaylist));
    buttons->addStretch();
    FTree->setObjectName(QStringLiteral("lvPlaylist"));
    FTree->setHeaderHidden(true);
    FTree->setRootIsDecorated(false);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setAcceptDrops(true);
    FTree->viewport()->setAcceptDrops(true);
    // Drag and drop events of an item view arrive at its viewport, key presses at the view itself,
    // so both need the filter.
    FTree->viewport()->installEventFilter(this);
    FTree->installEventFilter(this);
    connect(FTree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *Item) { OpenItem(FTree->indexOfTopLevelItem(Item)); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(FTree, 1);

    AskSaveTarget = [this](int &Filter) {
        const QPointer<QFileDialog> dialog = new QFileDialog(this);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilters(PlaylistSaveFilters());
        const QStringList chosen = ChosenFiles(dialog, &Filter);
        return chosen.isEmpty() ? QString() : chosen.first();
    };
    AskPlaylist = [this] {
        const QPointer<QFileDialog> dialog = new QFileDialog(this);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilters(PlaylistOpenFilters());
        const QStringList chosen = ChosenFiles(dialog);
        return chosen.isEmpty() ? QString() : chosen.first();
    };
    AskFilesToAdd = [this] {
        const QPointer<QFileDialog> dialog = new QFileDialog(
            this, QString(), QFileInfo(FFrame.FilePlaying()).absolutePath(),
            LangConstOr("QMDialogFiltersAllFiles", "All Files") + QStringLiteral(" (*)"));
        dialog->setFileMode(QFileDialog::ExistingFiles);
        return ChosenFiles(dialog);
    };
    connect(&FFrame, &TFrmViewer::PlaylistChanged, this, &TViewerPlaylistPane::RefreshPlaylistTree);
    // The signal reports later changes; files the frame already holds need this first fill.
    RefreshPlaylistTree();
}

QToolButton *TViewerPlaylistPane::AddButton(const char *AName, const QString &ACaption,
                                            void (TViewerPlaylistPane::*AHandler)())
{
    auto *button = new QToolButton(this);
    button->setObjectName(QLatin1String(AName));
    button->setText(ACaption);
    button->setToolTip(ACaption);
    connect(button, &QToolButton::clicked, this, AHandler);
    return button;
}

// Rebuilds the tree from scratch, so a selection does not survive it. Items are added in playlist
// order without sorting, because OpenItem and RemoveFromPlaylist use an item's row as its playlist
// index.
void TViewerPlaylistPane::RefreshPlaylistTree()
{
    const QStringList paths = FFrame.Playlist();
    const int current = FFrame.CurrentIndex();
    static const QMimeDatabase mimes;
    FTree->setUpdatesEnabled(false);
    FTree->clear();
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < paths.size(); ++i) {
        const QFileInfo info(paths.at(i));
        // A path ending in a slash has no file name part, so the whole path is shown instead of a
        // blank row.
        auto *item = new QTreeWidgetItem({info.fileName().isEmpty() ? paths.at(i) : info.fileName()});
        item->setToolTip(0, paths.at(i));
        // Matching by extension needs no look into the file, so missing files get an icon of their
        // type too.
        const QMimeType type = mimes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        // A missing file is drawn ghosted.
        const bool exists = info.exists();
        item->setIcon(0, exists ? icon : QIcon(icon.pixmap(16, QIcon::Disabled)));
        if (!exists)
            item->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
        if (i == current) {
            QFont font = item->font(0);
            font.setBold(true);
            item->setFont(0, font);
        }
        items << item;
    }
    FTree->addTopLevelItems(items);
    FTree->setUpdatesEnabled(true);
}

void TViewerPlaylistPane::OpenItem(int AIndex)
{
    // The index is -1 when Return is pressed without a current item; the test drops that as well
    // as rows beyond the frame's present list.
    if (AIndex >= 0 && AIndex < FFrame.Playlist().size())
        FFrame.OpenPlaylistIndex(AIndex);
}

void TViewerPlaylistPane::ShowError(const QString &AText)
{
    foundation::MessageDlgTask(AText, LangConstOr("QMUnexpectedError", "Unexpected error"), foundation::cbOK,
                               foundation::tdiError);
}

void TViewerPlaylistPane::OpenPlaylist()
{
    // An unset dialog function counts as a cancelled dialog.
    const QString file = AskPlaylist ? AskPlaylist() : QString();
    if (!file.isEmpty())
        LoadPlaylist(file);
}

void TViewerPlaylistPane::LoadPlaylist(const QString &AFile, bool AMustBePlaylist)
{
    // The pane owns the watcher: if the pane is destroyed first, watcher and connection go with
    // it, and the worker's result is dropped.
    auto *watcher = new QFutureWatcher<TPlaylistLoad>(this);
    connect(watcher, &QFutureWatcher<TPlaylistLoad>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const TPlaylistLoad load = watcher->result();
        // A playlist read without entries leaves the frame's list as it is, yet still ends with
        // PlaylistLoaded(true).
        if (load.Ok && !load.Paths.isEmpty())
            FFrame.OpenFileList(load.Paths, false);
        // A playlist read in part is shown with what was left out.
        if (!load.Error.isEmpty())
            ShowError(load.Error);
        Q_EMIT PlaylistLoaded(load.Ok);
    });
    // Set after connecting, so that the finished signal of a very quick worker is not missed. The
    // lambda holds copies and no pointer to the pane, which may be gone before the reading ends.
    watcher->setFuture(QtConcurrent::run([AFile, AMustBePlaylist] { return ReadPlaylistFile(AFile, AMustBePlaylist); }));
}

void TViewerPlaylistPane::SavePlaylist()
{
    // The default holds when a replaced AskSaveTarget returns a path without setting the filter.
    int filter = psM3U8;
    const QString target = AskSaveTarget ? AskSaveTarget(filter) : QString();
    if (!target.isEmpty())
        SaveTo(target, filter);
}

void TViewerPlaylistPane::SaveTo(const QString &ATarget, int AFilter)
{
    // Bundles the output parameters of SavePlaylistAs into one value that the future can carry
    // back.
    struct TSaved {
        bool Ok = false;
        QString Written;
        QString Error;
    };
    auto *watcher = new QFutureWatcher<TSaved>(this);
    connect(watcher, &QFutureWatcher<TSaved>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const TSaved saved = watcher->result();
        if (!saved.Ok)
            ShowError(saved.Error);
        Q_EMIT PlaylistSaved(saved.Ok, saved.Written);
    });
    // The playlist is fetched here, on the calling thread, when the lambda is created. The worker
    // writes that copy, so list changes made during the save do not reach the file.
    watcher->setFuture(QtConcurrent::run([paths = FFrame.Playlist(), ATarget, AFilter] {
        TSaved saved;
        saved.Ok = SavePlaylistAs(paths, ATarget, AFilter, saved.Written, saved.Error);
        return saved;
    }));
}

void TViewerPlaylistPane::AddToPlaylist()
{
    const QStringList files = AskFilesToAdd ? AskFilesToAdd() : QStringList();
    if (!files.isEmpty())
        FFrame.AppendToPlaylist(files);
}

void TViewerPlaylistPane::RemoveFromPlaylist()
{
    // Rows are gathered first and handed over in one call; removing them one by one would rebuild
    // the tree and shift the remaining rows.
    QList<int> selected;
    for (const QTreeWidgetItem *item : FTree->selectedItems())
        selected << FTree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item));
    if (!selected.isEmpty())
        FFrame.RemoveFromPlaylist(selected);
}

void TViewerPlaylistPane::DropFiles(const QStringList &AFiles)
{
    if (AFiles.isEmpty())
        return;
    // Several files are appended without looking inside them, so a playlist dropped together with
    // a song becomes an ordinary entry. This path needs no worker and signals at once.
    if (AFiles.size() > 1) {
        FFrame.AppendToPlaylist(AFiles);
        Q_EMIT PlaylistLoaded(true);
        return;
    }
    auto *watcher = new QFutureWatcher<TPlaylistLoad>(this);
    connect(watcher, &QFutureWatcher<TPlaylistLoad>::finished, this, [this, watcher, AFiles] {
        watcher->deleteLater();
        const TPlaylistLoad load = watcher->result();
        // A single file is appended when it turns out to be no playlist. A recognised playlist
        // that fails to load or is empty is not appended either; the present list stays.
        if (!load.IsPlaylist)
            FFrame.AppendToPlaylist(AFiles);
        else if (load.Ok && !load.Paths.isEmpty())
            FFrame.OpenFileList(load.Paths, false);
        if (!load.Error.isEmpty())
            ShowError(load.Error);
        Q_EMIT PlaylistLoaded(load.Ok);
    });
    watcher->setFuture(QtConcurrent::run([file = AFiles.first()] { return ReadPlaylistFile(file, false); }));
}

bool TViewerPlaylistPane::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FTree->viewport()) {
        // Moves are accepted as well as the entry, because the tree's own move handling could
        // otherwise refuse the drop. QDragEnterEvent derives from QDragMoveEvent, so one cast
        // serves both.
        if (AEvent->type() == QEvent::DragEnter || AEvent->type() == QEvent::DragMove) {
            auto *drag = static_cast<QDragMoveEvent *>(AEvent);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (AEvent->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(AEvent);
            QStringList files;
            // Dragging accepts URLs of any kind, but remote ones are left out here; if none
            // remain, DropFiles returns without a signal.
            for (const QUrl &url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    files << url.toLocalFile();
            drop->acceptProposedAction();
            DropFiles(files);
            return true;
        }
    } else if (AWatched == FTree && AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(AEvent)->key();
        // Return opens the current item, whatever else is selected, while Delete acts on the whole
        // selection. Returning true keeps the tree from handling these keys itself.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OpenItem(FTree->indexOfTopLevelItem(FTree->currentItem()));
            return true;
        }
        if (key == Qt::Key_Delete) {
            RemoveFromPlaylist();
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

} // namespace viewer
