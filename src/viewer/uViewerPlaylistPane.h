#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QTreeWidget;
class QToolButton;

// The viewer window's playlist pane: the window's list of files, opened
// from and saved to playlist files, with files added, removed and dropped.
namespace viewer {

class TFrmViewer;

// What removing the selected items does to the list and its current item.
struct TPlaylistRemoval {
    QList<int> Removed;      // ascending indexes
    int NewCurrent = -1;     // index in the shortened list, -1 for none
    bool CurrentRemoved = false;
};
// The current item, when selected, is replaced by the first unselected
// item from it onwards, else the nearest unselected one before it. A
// current item that stays keeps naming the same file: its index drops by
// the number of items removed before it.
TPlaylistRemoval PlanPlaylistRemoval(int Count, const QList<int> &Selected, int Current);

// The filters of "Save Playlist", 1-based as the dialog lists them.
enum TPlaylistSaveFilter {
    psM3U8 = 1,
    psM3U8Bom,
    psM3UAnsi,
    psXSPF,
    psSimpleAnsi,
    psSimpleUtf8,
    psSimpleUtf16LE,
    psSimpleUtf16BE,
};
QStringList PlaylistSaveFilters();
QStringList PlaylistOpenFilters();
// Writes Paths as Filter asks (blocking: a worker's work); the path
// written, with the extension the format forces. On failure Error names
// the file and the reason and an existing file is left as it was.
bool SavePlaylistAs(const QStringList &Paths, const QString &Target, int Filter, QString &Written,
                    QString &Error);

class TViewerPlaylistPane : public QWidget {
    Q_OBJECT
public:
    TViewerPlaylistPane(TFrmViewer &AFrame, QWidget *AParent);

    // The dialogs, replaceable: Save chooses a target and sets Filter
    // (1-based); Open chooses playlists or, for Add, any files. Empty when
    // cancelled.
    std::function<QString(int &Filter)> AskSaveTarget;
    std::function<QString()> AskPlaylist;
    std::function<QStringList()> AskFilesToAdd;

    QTreeWidget *Tree() const { return FTree; }
    // The tree follows the window's list.
    void RefreshPlaylistTree();
    void OpenPlaylist();
    void SavePlaylist();
    void AddToPlaylist();
    void RemoveFromPlaylist();
    // Reads a playlist on a worker; the window's list takes it. Unless
    // AMustBePlaylist, a file whose content is no playlist is left alone
    // without a word.
    void LoadPlaylist(const QString &AFile, bool AMustBePlaylist = true);
    void SaveTo(const QString &ATarget, int AFilter);
    // One playlist replaces the list; anything else is appended.
    void DropFiles(const QStringList &AFiles);

Q_SIGNALS:
    // A load, save or drop ended (Ok false after the user was told why).
    void PlaylistLoaded(bool Ok);
    void PlaylistSaved(bool Ok, const QString &Written);

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    QToolButton *AddButton(const char *AName, const QString &ACaption, void (TViewerPlaylistPane::*AHandler)());
    void OpenItem(int AIndex);
    void ShowError(const QString &AText);

    TFrmViewer &FFrame;
    QTreeWidget *FTree = nullptr;
};

} // namespace viewer
