#pragma once

#include "tools/frmDiffText.h"

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QPushButton;
class QStackedWidget;
class QToolBar;

namespace tools {

class TFlyingToolBox;
class TFrameDiffDir;

enum TDiffMode { dmFiles, dmFolders, dmImages };

QString QMTitleDiff();
QString QMDiffSelectTwo();

// Reads of the two files a comparison's command line names ("-QMDiff" LEFT
// RIGHT ...), started on workers; none when it names no two files.
std::array<TDiffTxtReading, 2> StartCommandLineReads(const QStringList &Arguments);

// The comparison process's window: the text comparison for two files, the
// folder comparison for two folders. Keeps its placement and the folder
// options in the settings file, and turns view, edit and compare requests
// into processes of this executable.
class TFormDiffs : public QMainWindow {
    Q_OBJECT
public:
    // Arguments as after the program name: "-QMDiff" LEFT RIGHT [SKIN].
    // The settings file is read at once; two files are read and compared at
    // once, two folders when the window first shows. CommandLineReads are
    // reads of the two files started before the window was built
    // (StartCommandLineReads); the window takes them in place of its own.
    explicit TFormDiffs(const QStringList &Arguments, QWidget *parent = nullptr);
    TFormDiffs(const QStringList &Arguments, std::array<TDiffTxtReading, 2> CommandLineReads,
               QWidget *parent = nullptr);
    ~TFormDiffs() override;

    TDiffMode DiffMode() const { return FDiffMode; }
    void SetDiffMode(TDiffMode Value);
    QString PathA() const { return FPathA; }
    QString PathB() const { return FPathB; }
    void SetPathA(const QString &Value);
    void SetPathB(const QString &Value);
    // (Re)reads placement and folder options from the settings file.
    void IniFile(const QString &IniPath);
    void Compare();
    void UpdateToolbarActions();
    void SaveDiffReport(const QString &ReportPath);
    // Writes the keys this window owns into the settings file, under its
    // lock, leaving every other key as the file has it now.
    void SaveOwnSettings();

    void EditFile(const QString &Path);
    void QuickViewFile(const QString &Path);
    void CompareFiles(const QString &Path1, const QString &Path2);

    TFrameDiffTxt *TextFrame() const { return FrameDiffTxt1; }
    TFrameDiffDir *FolderFrame() const { return FrameDiffDir1; }
    TFlyingToolBox *FlyingToolBox() const { return FFlyingToolBox; }
    QToolBar *MainToolBar() const { return tbMainDiff; }
    // Copies, saves and find (file mode), Synchronize (folder mode).
    QToolBar *MergeToolBar() const { return tbMergeDiff; }
    QAction *CompareAction() const { return actCompare; }
    // The window's actions by object name ("actCopyLTR", "actFind" ...).
    QAction *Action(const QString &Name) const;
    QPushButton *btnCancel;
    QPushButton *btnHelp;

    // Merges of the text comparison: the selected difference (or all) into
    // the other side; nothing in the folder or image mode.
    void CopyDiffLeftToRight(bool OnlySelectedDiff);
    void CopyDiffRightToLeft(bool OnlySelectedDiff);
    // Saves the side the last copy changed ("Save current"), or both
    // changed sides; false when declined or failed.
    bool SaveCurrent();
    bool SaveBoth();
    // Looks for the text from the focused row on (Find asks for it first);
    // a text that is nowhere gets a beep and a message.
    void FindNext(const QString &Text);
    QString LastSearch() const { return FLastSearch; }
    // The help page of the current mode.
    QString HelpPage() const;
    // The file the toolbar layout is kept in.
    static QString ToolBarLayoutFile();

    std::function<void(const QString &)> OnQuickViewWanted;
    std::function<void(const QString &)> OnEditWanted;
    std::function<void(const QString &, const QString &)> OnFileCompareWanted;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildActions();
    // The mode the command line's two paths ask for, if any.
    std::optional<TDiffMode> CommandLineMode() const;
    void HandleCommandLine();
    void ApplyPlacement();
    void SelectFolder(bool left);
    void SelectFile(bool left);
    void SelectImage(bool left);
    void BuildMenus();
    void SetActionIcons();
    void LoadToolBarLayout();
    void SaveToolBarLayout();
    void AskFind();
    // False when the user keeps the window for unsaved merges.
    bool MergesSavedOrDropped();
    void FollowTextScroll(int DeltaY);
    // Sets one side's path and loads it into the frame the mode shows.
    void SetPath(bool left, const QString &Value);
    // The command line's read of the side when it reads that path; a read
    // of another path is stopped. Either way the window no longer keeps it.
    std::optional<TDiffTxtReading> TakeCommandLineRead(int side, const QString &path);
    void ChooseReport();
    // The window's own name check: requests start processes only from the
    // real program, never from a test or another binary linking this code.
    bool CanStartOwnProcesses(const QString &What, const QString &Paths) const;
    QString CurrentSkin() const;

    QStringList FArguments;
    // Reads of the command line's files not taken yet.
    std::array<TDiffTxtReading, 2> FCommandLineReads;
    QString FIniPath;
    QString FPathA;
    QString FPathB;
    TDiffMode FDiffMode = dmFiles;
    bool FCommandLineHandled = false;
    // The side the last copy went into: 0 left, 1 right.
    int FLastMergeTarget = 1;
    QString FLastSearch;
    TFrameDiffTxt *FrameDiffTxt1;
    TFrameDiffDir *FrameDiffDir1;
    TFlyingToolBox *FFlyingToolBox;
    QStackedWidget *FFrames;
    QToolBar *tbMainDiff;
    QToolBar *tbMergeDiff;
    QAction *actFileMode;
    QAction *actFolderMode;
    QAction *actImageMode;
    QAction *actSelectFileA;
    QAction *actSelectFileB;
    QAction *actSelectFolderA;
    QAction *actSelectFolderB;
    QAction *actSelectImageA;
    QAction *actSelectImageB;
    QAction *actCopyLTR;
    QAction *actCopyRTL;
    QAction *actCopyAllLTR;
    QAction *actCopyAllRTL;
    QAction *actSaveCurrent;
    QAction *actSaveBoth;
    QAction *actFind;
    QAction *actFindNext;
    QAction *actSynchronize;
    QAction *actSaveDiffReport;
    QAction *actCompare;
    QAction *actGotoFirstDiff;
    QAction *actGotoPrevDiff;
    QAction *actGotoNextDiff;
    QAction *actGotoLastDiff;
    QAction *actExit;
};

// The comparison process: settings, the window, the event loop.
int RunComparisonProcess(const QStringList &Arguments);

} // namespace tools
