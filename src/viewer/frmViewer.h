#pragma once

#include "viewer/frmViewerIni.h"

#include <QStringList>
#include <QWidget>

class QAction;
class QFileSystemWatcher;
class QLabel;
class QStackedWidget;
class QToolBar;

// The body of the viewer window: a list of files (the playlist) of which it
// shows one at a time, choosing for each the host that shows it best: the
// multi-mode viewer control (text, binary, hex, Unicode, rich text, web,
// pictures and media), the code view, the PDF view, or the thumbnail and
// preview host. It walks the list, notices when the shown file changes or
// goes away, and deletes the temporary copies it was handed.
namespace viewer {

class TQMNyViewer;
class TfrmScintilla;
class TViewerCommands;
class TViewerFindBar;
class TViewerPathLabel;
class TViewerStatusBar;
class TfrmPdfHost;
class TFrmPrevHdlr;

// The detection lists of the mode choice (extensions without dot, any case).
bool IsImageExtension(const QString &Extension);
bool IsMediaExtension(const QString &Extension);
bool IsPdfHostExtension(const QString &Extension);

// The mode a file opens in: a forced mode of the settings' ForcedViewModes,
// else, with detection on, the engine's detection corrected by the
// extension lists; with detection off the settings' mode. An empty file is
// text.
TQMViewerMode ChooseViewerMode(const QString &FilePath, const TFrmViewerIni &Settings);

// Whether a file handed over for deletion may be deleted: an existing file
// (not a link) whose canonical path lies inside the canonical folder
// TempFolder.
bool IsDeletableTempFile(const QString &FilePath, const QString &TempFolder);

// The host of the text the edit commands, the find bar and the status bar
// work on: the code view, else the engine's text view, else its rich view.
enum TViewerTextHost { thNone, thCodeView, thTextView, thRichText };

class TFrmViewer : public QWidget {
    Q_OBJECT
public:
    explicit TFrmViewer(QWidget *Parent = nullptr);
    ~TFrmViewer() override;

    // Replaces the playlist with Files and opens the first. With
    // DeleteFilesOnDestroy, the handed-over files that lie in the private
    // temporary folder are deleted when the list is replaced or the frame
    // ends; nothing else ever is.
    bool OpenFileList(const QStringList &Files, bool DeleteFilesOnDestroy);
    // Opens one path of the playlist (or any path); false when nothing
    // could be shown.
    bool OpenFile(const QString &Path);
    // Shows nothing.
    void Clear();
    // Asks whether to reload a changed file or keep showing a deleted one.
    void ReloadIfNeeded();
    // Shows the current file in another mode (the mode buttons).
    void ShowInMode(TQMViewerMode Mode);
    void Next();
    void Prev();

    TFrmViewerIni &Settings() { return FSettings; }
    // Applies the settings to the hosts.
    void UpdateViewerSettings();

    TQMViewerMode CurrentMode() const { return FCurrentMode; }
    QString FilePlaying() const { return FLongFilePath; }
    QStringList Playlist() const { return FPlaylist; }
    int CurrentIndex() const { return FCurrentIdx; }
    // The widget showing the current file; null while nothing is shown.
    QWidget *CurrentHost() const;
    TQMNyViewer *Engine() const { return FEngine; }
    TViewerTextHost TextHost() const;
    TViewerCommands *Commands() const { return FCommands; }
    TViewerFindBar *FindBar() const { return FFindBar; }
    TViewerStatusBar *StatusBar() const { return FStatusBar; }
    // After every change of file, mode, position or selection: the status
    // bar and the state of the menus.
    void RefreshUi();
    // Colours the code view's text with the named lexer ("null": none).
    void ForceLexer(const QString &Name);
    TViewerPathLabel *PathLabel() const { return FPathLabel; }
    TfrmScintilla *CodeView() const { return FCodeView; }
    TfrmPdfHost *PdfHost() const { return FPdfHost; }
    bool FileHasChanged() const { return FFileHasChanged; }
    bool KeepingDeletedFile() const { return FFileDoesntExistButKeepIt; }

    // "Close window": hidden unless the frame lives inside another window.
    QAction *CloseAction() const { return FActClose; }
    QToolBar *ModeToolBar() const { return FToolBar; }
    QAction *PrevAction() const { return FActPrev; }
    QAction *NextAction() const { return FActNext; }
    QAction *SaveAsAction() const { return FActSaveAs; }

    bool ForceFocusInTextMode = false;
    // The last search, handed to the first search of the viewer.
    QString LastSearchContent;
    bool LastSearchWholeWord = false;
    bool LastSearchCaseSensitive = false;
    bool LastSearchHexa = false;
    bool LastSearchHighlightAll = false;

Q_SIGNALS:
    // A file was taken (before it shows).
    void OnFileOpened();
    void OnCloseQuery();

private:
    void CreateToolBar();
    void ConnectPositionSignals();
    void ShowHost(QWidget *Host);
    void HideHosts();
    bool TryCodeView();
    bool ShowInEngine(TQMViewerMode Mode);
    bool ShowPdf();
    bool ShowPreview();
    void RunMode(TQMViewerMode Mode, bool ByButton);
    void WatchFile();
    void StopWatching();
    void OpenIndex(int Index);
    void DeleteTempFiles();
    void CheckModeAction();

    TFrmViewerIni FSettings;
    QToolBar *FToolBar = nullptr;
    QStackedWidget *FHosts = nullptr;
    QLabel *FNothing = nullptr;
    TQMNyViewer *FEngine = nullptr;
    TViewerCommands *FCommands = nullptr;
    TViewerFindBar *FFindBar = nullptr;
    TViewerStatusBar *FStatusBar = nullptr;
    TViewerPathLabel *FPathLabel = nullptr;
    TfrmScintilla *FCodeView = nullptr;
    TfrmPdfHost *FPdfHost = nullptr;
    TFrmPrevHdlr *FPreview = nullptr;
    QFileSystemWatcher *FWatcher = nullptr;
    QList<QAction *> FModeActions;
    QAction *FActPrev = nullptr;
    QAction *FActNext = nullptr;
    QAction *FActClose = nullptr;
    QAction *FActSaveAs = nullptr;

    QStringList FPlaylist;
    int FCurrentIdx = -1;
    // The files handed over for deletion, exactly as given.
    QStringList FFilesToDelete;
    QString FLongFilePath;
    TQMViewerMode FCurrentMode = vQMmodeText;
    bool FFileHasChanged = false;
    bool FFileDoesntExistButKeepIt = false;
    bool FCheckingReload = false;
};

} // namespace viewer
