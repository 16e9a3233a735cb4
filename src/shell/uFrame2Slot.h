#pragma once

#include "shell/uPanelSlot.h"

namespace panels {
class TFrame2;
}

// A side of the main window holding the panel frame: every request of the
// main window goes to the frame, and the frame's notifications come back as
// the slot's PropertyChanged signal.
namespace shell {

class TFrame2Slot : public TPanelSlot {
    Q_OBJECT
public:
    // Name ends with the side's digit ("Frame21", "Frame22"), which also
    // chooses the section of the frame's saved tabs. MainForm receives the
    // media commands the frame does not handle. The frame is ready to
    // navigate when the constructor returns.
    TFrame2Slot(const QString &Name, QWidget *MainForm, QWidget *Parent = nullptr);
    ~TFrame2Slot() override;

    panels::TFrame2 *Frame() const { return FFrame; }

    void ChangePath(PCItemIDList FolderPIDL) override;
    void ChangePath(const QString &Path) override;
    void ChangePathToSpecialFolder(int Code) override;
    void SetListInBackground(bool Value) override;
    bool ListFilling() const override;
    PCItemIDList GetFullPIDL() const override;
    QString FPath() const override;
    void GoUpDir() override;
    void RefreshListIfChangeInFolder() override;
    void tbToolRefreshClick(bool ForceRefresh) override;
    void WMDeviceChange() override;
    panels::THistorique *Historique() const override;
    void tbHistPrevClick() override;
    void tbHistNextClick() override;
    void PrevClick(const panels::THistoryMenuItem &Item) override;
    void PopUpHistoryClick(const panels::THistoryMenuItem &Item) override;
    QWidget *PathBar() const override;
    void OnIdle(bool &Done) override;

    void FrameEnter() override;
    void FrameExit() override;
    void FocusList() override;
    void SelectAll(bool WithFolders) override;
    void PopupListMenu() override;
    void FilesToView(bool FocusedFileOnly, TFilesToViewDone Done) override;

    TLVViewMode GetViewMode() const override;
    void SetViewMode(TLVViewMode Mode) override;
    void SetActReport(QAction *Action) override;
    void ShowThumbFlow() override;
    bool ThumbFlowShown() const override;
    void HideAlternativeView() override;
    void SetColumnOrdering(int Position, int Column) override;
    QString GetColumnOrderAsString() const override;
    void SetDefaultColumnSize(int Column, int Width) override;
    void FitDefaultColumnSizes() override;
    int GetDefaultColumnSize(int Column) const override;
    int SortColumn() const override;
    bool SortAscending() const override;
    void SortList(int Column, bool Ascending) override;
    bool TreeOpened() const override;
    int TreeOpenedWidth() const override;
    void SetTreePane(bool Opened, int Width) override;
    void SetShowSystemAndHidden(bool Show) override;
    void SetShowGridLines(bool Show) override;
    void SetFormatSizeSetting(int Format) override;
    bool DragDropFromThisApp() const override;
    void SetDragDropFromThisApp(bool Value) override;

private:
    panels::TFrame2 *FFrame;
};

} // namespace shell
