#pragma once

#include "panels/clsQMHistorique.h"
#include "panels/frmFrame2.h"
#include "panels/uLVSyncsHost.h"
#include "platform/ItemIDList.h"

#include <QFrame>
#include <QString>

#include <functional>

// What the main window needs of a file panel. Each side of the main window
// holds one panel behind this interface: navigation and its history, the
// focus, idle time, and the panel's share of the option globals, applied at
// start and collected again at close.
class QAction;

namespace shell {

using panels::TLVViewMode;
using enum panels::TLVViewMode;
// The notifications a panel sends to the main window.
using panels::TPropertyChanged;
using enum panels::TPropertyChanged;

// Special folders a panel can be sent to by code.
constexpr int sfDesktop = 1;
constexpr int sfComputer = 2;
constexpr int sfNetwork = 3;

// Columns of a panel's details view.
constexpr int PanelColumnCount = 8;

class TPanelSlot : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;

    // Navigation. A list or path that names nothing existing leaves the
    // panel on the nearest place that exists.
    virtual void ChangePath(PCItemIDList FolderPIDL) = 0;
    virtual void ChangePath(const QString &Path) = 0;
    virtual void ChangePathToSpecialFolder(int Code) = 0;
    // While set, moves to file-system folders show the location at once and
    // fill the list in the background; ListFilled follows each such fill.
    virtual void SetListInBackground(bool Value) = 0;
    virtual bool ListFilling() const = 0;
    // The panel's folder, owned by the panel; its text form.
    virtual PCItemIDList GetFullPIDL() const = 0;
    virtual QString FPath() const = 0;
    virtual void GoUpDir() = 0;
    // Reloads the list when its folder changed since it was read.
    virtual void RefreshListIfChangeInFolder() = 0;
    virtual void tbToolRefreshClick(bool ForceRefresh) = 0;
    // A file system was mounted or unmounted.
    virtual void WMDeviceChange() = 0;
    // The visited places; null while the panel cannot navigate.
    virtual panels::THistorique *Historique() const = 0;
    virtual void tbHistPrevClick() = 0;
    virtual void tbHistNextClick() = 0;
    // A back or forward menu entry, and a recent-locations menu entry.
    virtual void PrevClick(const panels::THistoryMenuItem &Item) = 0;
    virtual void PopUpHistoryClick(const panels::THistoryMenuItem &Item) = 0;
    // The bar that shows the panel's location; history menus open below it.
    virtual QWidget *PathBar() const = 0;
    // The application has nothing else to do.
    virtual void OnIdle(bool &Done) = 0;

    // Focus: the main window tells the panel when it becomes the focused
    // one and when it stops being it.
    virtual void FrameEnter() = 0;
    virtual void FrameExit() = 0;
    // The list takes the focus when it can.
    virtual void FocusList() = 0;
    // Selects every item, or the files only.
    virtual void SelectAll(bool WithFolders) = 0;
    // The panel's own menu (view modes, sorting, refresh), at the top left
    // of its list.
    virtual void PopupListMenu() = 0;
    // The files to view, with full paths, to Done: the selected files, or
    // the focused one (always with FocusedFileOnly). Items of archives and
    // remote places are first copied to a new private temporary folder on
    // a worker, and Done runs once they are, even when the panel went;
    // Temporary then says the copies are the viewer's to delete. Files of
    // a folder go to Done before this returns.
    using TFilesToViewDone = std::function<void(const QStringList &Files, bool Temporary)>;
    virtual void FilesToView(bool FocusedFileOnly, TFilesToViewDone Done) = 0;

    // The panel's share of the option globals.
    virtual TLVViewMode GetViewMode() const = 0;
    virtual void SetViewMode(TLVViewMode Mode) = 0;
    // The main window's command that shows this side in the details view.
    virtual void SetActReport(QAction *Action) = 0;
    // The details view with the Thumb Flow strip above it.
    virtual void ShowThumbFlow() = 0;
    virtual bool ThumbFlowShown() const = 0;
    virtual void HideAlternativeView() = 0;
    virtual void SetColumnOrdering(int Position, int Column) = 0;
    virtual QString GetColumnOrderAsString() const = 0;
    virtual void SetDefaultColumnSize(int Column, int Width) = 0;
    // Every default column takes its default width: the design's, scaled
    // to the screen, wide enough for the panel's size and date texts.
    virtual void FitDefaultColumnSizes() = 0;
    virtual int GetDefaultColumnSize(int Column) const = 0;
    virtual int SortColumn() const = 0;
    virtual bool SortAscending() const = 0;
    virtual void SortList(int Column, bool Ascending) = 0;
    virtual bool TreeOpened() const = 0;
    virtual int TreeOpenedWidth() const = 0;
    virtual void SetTreePane(bool Opened, int Width) = 0;
    virtual void SetShowSystemAndHidden(bool Show) = 0;
    virtual void SetShowGridLines(bool Show) = 0;
    virtual void SetFormatSizeSetting(int Format) = 0;

    // Set by the main window while a drag started in one of its panels.
    virtual bool DragDropFromThisApp() const = 0;
    virtual void SetDragDropFromThisApp(bool Value) = 0;

Q_SIGNALS:
    void PropertyChanged(shell::TPanelSlot *Sender, shell::TPropertyChanged Kind, bool Value);
    void ListFilled(shell::TPanelSlot *Sender);
};

} // namespace shell
