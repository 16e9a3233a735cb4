#pragma once

#include "foundation/uColors.h"
#include "viewer/frmViewerIni.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QSplitter;
class QStackedWidget;
class QToolBar;

namespace platform {
template <typename TResult>
class TWorkerResult;
}

// The body of the viewer window: a list of files (the playlist) of which it
// shows one at a time, choosing for each the host that shows it best: the
// multi-mode viewer control (text, binary, hex, Unicode, rich text, web,
// pictures and media), the code view, the document view, or the thumbnail and
// preview host. It walks the list, notices when the shown file changes or
// goes away, and deletes the temporary copies it was handed.
namespace viewer {

class TQMNyViewer;
class TCodeView;
class TViewerCommands;
class TViewerFindBar;
class TViewerInfoPane;
class TViewerOpenWithPane;
class TViewerPlaylistPane;
class TViewerPathLabel;
class TViewerStatusBar;
class TViewerToolBars;
class TDocView;
class TFrmPrevHdlr;
class TNyFileNotification;
class TNyMediaControl;
namespace media {
class TMediaPlayerFrame;
}

// The detection lists of the mode choice (extensions without dot, any case).
bool IsImageExtension(const QString &Extension);
bool IsMediaExtension(const QString &Extension);

// The mode a file opens in: a forced mode of the settings' ForcedViewModes,
// else, with detection on, the engine's detection corrected by the
// extension lists; with detection off the settings' mode. An empty file is
// text. A file the engine would show as binary or web page and for which a
// thumbnailer is installed goes to the preview host (the thumbnailer stands
// in for the preview handlers of other systems), unless it is txt, csv or
// xml.
TQMViewerMode ChooseViewerMode(const QString &FilePath, const TFrmViewerIni &Settings);

// The code page the text modes read a file in: UTF-8 for valid UTF-8 text,
// Windows-1252 for 8-bit text that is not UTF-8 when the locale's code page
// is UTF-8 (it would show only replacement marks), else the locale's page.
int TextEncodingOfFile(const QString &FilePath);

// The code view takes no file above this size.
constexpr qint64 CodeViewMaxFileSize = 250000000;

// The back-end order of MMFrameworkOrder: one digit per back-end, each
// below the number of back-ends of the current order; any other text
// leaves the current order.
QList<int> MediaFrameworkOrder(const QString &Digits, const QList<int> &Current);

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
    // A playlist file that opens as the list of its entries rather than
    // as a file: mode detection on and a playlist's extension, or an XML
    // or text file whose content is a playlist.
    bool OpensAsPlaylist(const QString &Path) const;
    // Asks whether to reload a changed file or keep showing a deleted one.
    void ReloadIfNeeded();
    // Shows the current file in another mode (the mode buttons).
    void ShowInMode(TQMViewerMode Mode);
    void Next();
    void Prev();
    // Opens the playlist's item; false (the current item unchanged) when
    // it cannot be shown.
    bool OpenPlaylistIndex(int Index);
    // Appends files to the playlist without opening them.
    void AppendToPlaylist(const QStringList &Files);
    // Removes the items at these indexes. A removed current item gives way
    // to the next unselected one (else the nearest before it), which opens;
    // with none left nothing is shown.
    void RemoveFromPlaylist(const QList<int> &Selected);

    TFrmViewerIni &Settings() { return FSettings; }
    // Applies the settings to the hosts.
    void UpdateViewerSettings();
    // Writes the settings into Section of FileName, with the engine's
    // current detection lists and the window's current states.
    bool SaveToIni(const QString &FileName, const QString &Section);

    // Theme colours, given by the viewer process from the skin; the text
    // hosts take them at CommitColorChanges.
    foundation::TColor ColorBackGround = foundation::clWindow;
    foundation::TColor ColorForeGround = foundation::clWindowText;
    foundation::TColor ColorBackGroundSel = foundation::clHighlight;
    foundation::TColor ColorForeGroundSel = foundation::clHighlightText;
    foundation::TColor ColorBackGroundFoc = foundation::clWindow;
    foundation::TColor ColorForeGroundFoc = foundation::clWindowText;
    foundation::TColor ColorPanelBackGround = foundation::clBtnFace;
    foundation::TColor ColorPanelForeGround = foundation::clBtnText;
    foundation::TColor ColorAccent = 0x00C0C0C0;
    void CommitColorChanges(bool IsDarkerTheme);

    // The media back-ends to try, in order.
    QList<int> MMFrameworkOrder() const { return FMMFrmwrkOrder; }
    // The open-with layout of the settings, and the one the process sets
    // for embedded viewers.
    TQMOpenWithMode OpenWithModeIni = vQMOpenWithAuto;
    TQMOpenWithMode OpenWithModeOverride = vQMOpenWithAuto;
    TQMOpenWithMode EffectiveOpenWithMode() const;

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
    // Colours the code view's text with the named lexer ("null": none)
    // from now on, for this file; a file the text engine shows goes to the
    // code view with it, or the user is told why it cannot.
    void ForceLexer(const QString &Name);
    TViewerPathLabel *PathLabel() const { return FPathLabel; }
    TViewerInfoPane *InfoPane() const { return FInfoPane; }
    TViewerPlaylistPane *PlaylistPane() const { return FPlaylistPane; }
    TViewerOpenWithPane *OpenWithPane() const { return FOpenWithPane; }
    // Shows or hides the info and playlist panes (the toolbar toggles);
    // a shown info pane reads the file's metadata.
    void SetInfoPaneVisible(bool AVisible);
    void SetPlaylistPaneVisible(bool AVisible);
    // The open-with layout after a change of the settings.
    void ArrangeOpenWith();
    // The code view; null until code first shows.
    TCodeView *CodeView() const { return FCodeView; }
    TDocView *DocHost() const { return FDocHost; }
    // The media player; null until the first media shows.
    media::TMediaPlayerFrame *MediaPlayer() const { return FPlayer; }
    bool FileHasChanged() const { return FFileHasChanged; }
    bool KeepingDeletedFile() const { return FFileDoesntExistButKeepIt; }

    // "Close window": hidden unless the frame lives inside another window.
    QAction *CloseAction() const { return FActClose; }
    QToolBar *ModeToolBar() const { return FToolBar; }
    // The toolbars' dock, which keeps their layout.
    TViewerToolBars *ToolBars() const { return FToolBars; }
    QAction *PrevAction() const { return FActPrev; }
    QAction *NextAction() const { return FActNext; }
    QAction *SaveAsAction() const { return FActSaveAs; }
    QAction *DetachAction() const { return FActDetach; }
    // The position carried from one mode to the next.
    qint64 SavedSelStart() const { return FSavSelStart; }
    qint64 SavedSelLength() const { return FSavSelLength; }
    qint64 SavedPos() const { return FSavPos; }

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
    void OnDetachQuery();
    // The playlist or its current item changed.
    void PlaylistChanged();

private:
    void CreateToolBar();
    void ConnectPositionSignals();
    void ShowHost(QWidget *Host);
    // AKeepVisualiser: a media follows, whose player keeps its visualiser.
    void HideHosts(bool AKeepVisualiser = false);
    // True when the file shows in the code view, or will once its library
    // is loaded (Again then shows it).
    bool TryCodeView(const std::function<void()> &Again);
    bool MakeCodeViewHost();
    bool ShowInEngine(TQMViewerMode Mode);
    bool ShowImage(QString &Error);
    TNyMediaControl *MediaControl();
    void RememberPosition();
    void PlaylistFileRead();
    static bool IsPlaylistByContentOnly(const QString &Path);
    bool OpenStream(const QString &Url);
    void ReportMediaFailure(const QString &Reason);
    static bool HeadReadsAsPlaylist(const QString &Path);
    TQMViewerMode ModeOfUnlistedPlaylist(const QString &Path) const;
    // The player, made (with its library) on the first call; null when its
    // library cannot be loaded, with the reason in Error.
    media::TMediaPlayerFrame *Player(QString &Error);
    void LoadLexerStyles();
    void ReloadScintillaStyles();
    void ApplyPlayerColors();
    void ApplyPlayerSettings();
    void PlayMedia();
    void PlayFileMedia();
    // Whether our library Library is there; if not, it is loaded on a
    // worker and Again runs when it is there, or OnError with the reason it
    // cannot be loaded, unless another file or mode came first.
    bool LibraryReady(const char *Library, const char *PrepareEntry, std::function<void()> Again,
                      std::function<void(const QString &Error)> OnError);
    // The same for a mode whose library is missing: the file's bytes show,
    // with the reason.
    bool LibraryReadyFor(const char *Library, const char *PrepareEntry, TQMViewerMode Mode, bool ByButton);
    void TellCodeViewMissing();
    // The code view with the lexer the user chose.
    void ShowForcedLexer();
    // Shows the file in the binary mode with the reason it could not be
    // shown as it should.
    void FallBackToBinary(QString Reason);
    void HandleMediaError();
    void PreviewFailed(const QString &FilePath, const QString &Reason);
    void RememberTextViewPosition();
    void RememberCodeViewPosition();
    void RestoreTextViewPosition();
    void RestoreCodeViewPosition();
    void ApplyTextHostSettings();
    bool ShowDocument(QString &AError);
    void DocumentFailed(const QString &FilePath, const QString &Reason);
    bool ShowPreview();
    void RunMode(TQMViewerMode Mode, bool ByButton);
    void WatchFile();
    void StopWatching();
    bool OpenIndex(int Index);
    void DeleteTempFiles();
    void CheckModeAction();
    void CreatePanes();
    void FileChangedForPanes();

    TFrmViewerIni FSettings;
    QToolBar *FToolBar = nullptr;
    TViewerToolBars *FToolBars = nullptr;
    QStackedWidget *FHosts = nullptr;
    QLabel *FNothing = nullptr;
    TQMNyViewer *FEngine = nullptr;
    TViewerCommands *FCommands = nullptr;
    TViewerFindBar *FFindBar = nullptr;
    TViewerStatusBar *FStatusBar = nullptr;
    TViewerPathLabel *FPathLabel = nullptr;
    QSplitter *FSplitter = nullptr;
    TViewerInfoPane *FInfoPane = nullptr;
    TViewerPlaylistPane *FPlaylistPane = nullptr;
    // The playlist file whose entries are being read.
    QString FPlaylistFileLoading;
    TViewerOpenWithPane *FOpenWithPane = nullptr;
    TCodeView *FCodeView = nullptr;
    // Why the code view's library could not be loaded; the user is told
    // once, and code shows as text from then on.
    QString FCodeViewError;
    TDocView *FDocHost = nullptr;
    // The theme's dark flag: the document view shows dark pages.
    bool FDarkerTheme = false;
    TFrmPrevHdlr *FPreview = nullptr;
    media::TMediaPlayerFrame *FPlayer = nullptr;
    // Counts the modes run: a wait for a library outlived by another run is
    // dropped.
    quint64 FModeRuns = 0;
    TNyFileNotification *FWatcher = nullptr;
    QList<QAction *> FModeActions;
    QAction *FActPrev = nullptr;
    QAction *FActNext = nullptr;
    QAction *FActClose = nullptr;
    QAction *FActSaveAs = nullptr;
    QAction *FActDetach = nullptr;

    QStringList FPlaylist;
    int FCurrentIdx = -1;
    // The files handed over for deletion, exactly as given.
    QStringList FFilesToDelete;
    QString FLongFilePath;
    TQMViewerMode FCurrentMode = vQMmodeText;
    bool FFileHasChanged = false;
    bool FFileDoesntExistButKeepIt = false;
    bool FCheckingReload = false;
    QList<int> FMMFrmwrkOrder = {0, 1, 2};
    // The order for the file shown: a rotated video puts the back-ends
    // that turn it first.
    QList<int> FMMOrderOfFile;
    // The entry of FMMOrderOfFile the player tries now.
    int FMMFrmwrkUsed = 0;
    std::unique_ptr<platform::TWorkerResult<int>> FRotationRead;
    qint64 FSavSelStart = 0;
    qint64 FSavSelLength = 0;
    qint64 FSavPos = 0;
    qint64 FSavCaret = 0;
    // A lexer the user chose, and the limit's message shown for it.
    bool FForceLexer = false;
    QString FForceLexerName;
};

} // namespace viewer
