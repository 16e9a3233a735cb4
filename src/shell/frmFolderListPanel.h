#pragma once

#include "shell/uPanelSlot.h"

#include <QList>

class QFileSystemWatcher;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace shell {

// A plain panel for the main window's slots: the folder's name and a list of
// its items through the shell namespace, folders first. Opening a folder
// item enters it. It keeps the option globals it is given and hands them
// back unchanged where it has no use for them.
class TFolderListPanel : public TPanelSlot {
    Q_OBJECT
public:
    explicit TFolderListPanel(QWidget *Parent = nullptr);

    void ChangePath(PCItemIDList FolderPIDL) override;
    void ChangePath(const QString &Path) override;
    void ChangePathToSpecialFolder(int Code) override;
    PCItemIDList GetFullPIDL() const override { return FFullPIDL.get(); }
    QString FPath() const override;
    void GoUpDir() override;
    void RefreshListIfChangeInFolder() override;
    void tbToolRefreshClick(bool ForceRefresh) override;

    void FrameEnter() override;
    void FrameExit() override;
    void FocusList() override;

    TLVViewMode GetViewMode() const override { return FViewMode; }
    void SetViewMode(TLVViewMode Mode) override;
    void SetColumnOrdering(int Position, int Column) override;
    QString GetColumnOrderAsString() const override;
    void SetDefaultColumnSize(int Column, int Width) override;
    int GetDefaultColumnSize(int Column) const override;
    int SortColumn() const override { return FSortColumn; }
    bool SortAscending() const override { return FSortAscending; }
    void SortList(int Column, bool Ascending) override;
    bool TreeOpened() const override { return FTreeOpened; }
    int TreeOpenedWidth() const override { return FTreeOpenedWidth; }
    void SetTreePane(bool Opened, int Width) override;
    void SetShowSystemAndHidden(bool Show) override;
    void SetShowGridLines(bool Show) override;
    void SetFormatSizeSetting(int Format) override;

    // The names the list shows, in their order.
    QStringList ItemNames() const;

private:
    void Populate();
    void OpenItem(QListWidgetItem *Item);
    void WatchFolder();

    QLabel *FPathLabel = nullptr;
    QListWidget *FList = nullptr;
    QFileSystemWatcher *FWatcher = nullptr;
    platform::UniqueIDList FFullPIDL;
    bool FChangeInFolder = false;
    bool FShowSystemAndHidden = false;
    TLVViewMode FViewMode = vmReport;
    QList<int> FColumnOrder;
    QList<int> FColumnWidths;
    int FSortColumn = 0;
    bool FSortAscending = true;
    bool FTreeOpened = false;
    int FTreeOpenedWidth = 136;
    int FFormatSize = 0;
};

} // namespace shell
