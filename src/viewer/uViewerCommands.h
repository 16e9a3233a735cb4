#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QPrinter;
class QToolBar;

namespace foundation {
class TAssocHandlerSpTBXHelper;
}

namespace viewer {

class TFrmViewer;
namespace media {
class TMediaPlayerFrame;
}

// The viewer window's commands: the "&File" and "&Edit" menus (the edit
// menu is also the text views' popup menu), the second toolbar with those
// menus, "¶", "Word wrap", "Prev", "Next", "Print" and "Close window",
// and the keys of all of them and of the mode buttons.
class TViewerCommands : public QObject {
    Q_OBJECT
public:
    explicit TViewerCommands(TFrmViewer &AFrame);

    QToolBar *ToolBar() const { return FToolBar; }
    QMenu *FileMenu() const { return FFileMenu; }
    QMenu *EditMenu() const { return FEditMenu; }
    // An action by its object name ("SpTBXpopCopy", "TBXItPrint", ...).
    QAction *Action(const QString &AName) const;

    // Enables the file menu's items, the edit menu and the toggles for what
    // is shown now.
    void UpdateFileMenuState();

    // The work of the commands, without their dialogs. False (after saying
    // why) when nothing was written.
    bool SaveCopyTo(const QString &ATarget);
    bool SaveSelectionTo(const QString &ATarget);
    // Mode 0 line, 1 percent, 2 and 3 offset (1-based); false without a
    // target.
    bool GotoPosition(int AMode, qint64 AValue);
    void CopyHexaView();
    void SelectLine();
    // The code view's whole text as HTML with its colours.
    bool ExportHtmlTo(const QString &ATarget);
    // A media key by the window system's application command: 1 and 12
    // previous, 2 and 11 next; 13 stop, 14 play/pause, 46 play and 47
    // pause only while media plays. True when handled.
    bool HandleAppCommand(int ACommand);
    // How a print ended: the user hears of a failure.
    void Printed(bool APrinted);

private:
    QAction *AddAction(const char *AName, const QString &ACaption, const QKeySequence &AKey,
                       void (TViewerCommands::*AHandler)());
    void CreateFileMenu();
    void CreateEditMenu();
    void CreateToolBar();
    void AssignModeKeys();
    void UpdateTextMenu();
    void FillOpenWithMenu();
    QString AskSaveFileName(const QString &AProposed);
    bool AskPrinter(QPrinter &APrinter);

    void OpenFiles();
    void SaveAs();
    void SaveSelection();
    void CloseWindow();
    // "Preferences": the options dialog with its Viewers page alone.
    void ShowPreferences();
    void ToggleInfoPane();
    void TogglePlaylistPane();
    void SelectAll();
    void Copy();
    void CopyHexValues();
    void Find();
    void FindNext();
    void FindPrev();
    void Goto();
    void ShowCodepageMenu();
    void ShowLexersMenu();
    void ExportHtml();
    void AddMediaKeys();
    // The media player while it shows the current file, else null.
    media::TMediaPlayerFrame *Player() const;
    void Print();
    void ToggleWordWrap();
    void ToggleNonVisible();

    TFrmViewer &FFrame;
    QToolBar *FToolBar = nullptr;
    QMenu *FFileMenu = nullptr;
    QMenu *FEditMenu = nullptr;
    QMenu *FOpenWithMenu = nullptr;
    foundation::TAssocHandlerSpTBXHelper *FOpenWithHelper = nullptr;
};

} // namespace viewer
