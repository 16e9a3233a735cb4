#pragma once

#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTabBar>

#include <functional>
#include <memory>
#include <vector>

namespace foundation {
class TMemIniFile;
}

// The folder tabs of a panel: one record per tab with the location it
// shows and how it showed it, the tab row that displays them, and the
// settings section they are kept in between two runs.
namespace panels {

// One tab's location and view.
struct TFolderItem {
    // Null for a location without a list (an archive, a server).
    platform::UniqueIDList FullPIDL;
    // The last element of FullPIDL (points into it).
    PCItemIDList SimplePIDL = nullptr;
    platform::PShellFolder ParentFolder;
    QString Path;
    // The caption, "&" doubled so that it shows literally.
    QString DisplayName;
    QString FocusedItem;
    int SortColIndex = 0;
    int OffsetY = 0;
    bool AscendingSort = true;
    int ViewStyle = 3;
    bool ShowThumb = false;
    bool Lock = false;
    // When the tab was last chosen: higher is more recent.
    quint32 Tag = 0;
};
using PFolderItem = TFolderItem *;

// What a tab shows, as the panel restores it.
struct TTabInfos {
    PCItemIDList FullPIDL = nullptr;
    QString Path;
    QString FocusedItem;
    int SortCol = 0;
    int OffsetY = 0;
    bool Ascending = true;
    int ViewStyle = 3;
    bool Thumbs = false;
};

// The caption of a tab on a location without a list: "scheme://authority"
// (without a password) for an address, the last element of a file-system
// or archive text; "&" doubled.
QString TabCaptionOfText(const QString &Text);
// "&" doubled, so that a caption shows it literally.
QString EscapeAmpersands(const QString &Text);

// The tab row: a middle click and a double click are reported with the tab
// under the mouse (-1 for the empty part of the row), and the chosen tab
// gets a frame.
class TFolderTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TFolderTabBar(QWidget *Parent = nullptr);

Q_SIGNALS:
    void MouseUp(Qt::MouseButton Button, const QPoint &Pos);
    void ContextPopup(const QPoint &Pos);

protected:
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
};

// The tab store over a tab row; record i is shown by tab i.
class TTabFolder : public QObject {
    Q_OBJECT
public:
    explicit TTabFolder(TFolderTabBar *aTabControl);
    ~TTabFolder() override;

    // Puts a location and its view in tab aIndex, or in a new tab
    // (duplicating CreateTabOverIdx when that names a tab). A locked tab
    // keeps its location: moving away from it opens a new tab in front.
    void SetTabInfos(int aIndex, PCItemIDList aFullPIDL, const QString &aPath, const QString &aFocusedItem,
                     const QString &aDisplayName, int SortCol, int aOffsetY, bool Ascending, int aViewStyle,
                     bool Thumbs, bool CreateNewTab, bool CreateTabBackgrnd, int CreateTabOverIdx);
    // False for an index outside the tabs. The list is the record's own.
    bool GetTabInfos(int aIndex, TTabInfos &Infos) const;
    QString GetHint(int aIndex) const;
    // Makes the tab the active one; an index outside the tabs means the last.
    void TabFolderChoose(int aIndex);
    // Removes the tab and activates ForceNextSelection, or with -1 the
    // remaining tab chosen most recently.
    void TabFolderDelete(int aIndex, int ForceNextSelection);
    void ToggleLockPageClick();
    void CloseAllUnlockedPageClick();
    void TCFolderTabsContextPopup(const QPoint &MousePos);
    // The alias the user gave the tab (shown as typed).
    void RenameTab(int aIndex, const QString &Alias);

    // A failing load leaves no tabs; a failing save is logged and leaves the
    // file as it was.
    void LoadFromIni(const QString &IniFile, const QString &IniSection);
    bool SaveToIni(const QString &IniFile, const QString &IniSection) const;
    void LoadFromIni(const foundation::TMemIniFile &Ini, const QString &IniSection);
    void SaveToIni(foundation::TMemIniFile &Ini, const QString &IniSection) const;

    int Count() const { return int(FItems.size()); }
    const TFolderItem &Item(int aIndex) const { return *FItems.at(size_t(aIndex)); }
    bool InRange(int aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    int CurrentUsedByClient() const { return FCurrentUsedByClient; }
    int TabUnderPopup() const { return FTabUnderPopup; }
    void SetTabUnderPopup(int Value) { FTabUnderPopup = Value; }
    TFolderTabBar *TabControl() const { return FTabControl.data(); }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    bool TabAutoFit() const { return FTabAutoFit; }
    void SetTabAutoFit(bool Value);
    int UnderDBlClick() const { return FUnderDBlClick; }
    void SetUnderDBlClick(int Value) { FUnderDBlClick = Value; }

    // The user chose another tab; not raised while the store or the panel
    // changes tabs itself (see TActiveTabChangeDetached).
    std::function<void(int TabIndex)> OnActiveTabChange;
    std::function<void(int TabIndex)> OnTabCloseButtonClicked;
    std::function<void(int TabIndex)> OnDblClick;
    std::function<void(Qt::MouseButton Button, const QPoint &Pos)> OnMouseUp;

    // While one lives, tab changes made in code do not reach
    // OnActiveTabChange.
    class TActiveTabChangeDetached {
    public:
        explicit TActiveTabChangeDetached(TTabFolder &Folder);
        ~TActiveTabChangeDetached();
        TActiveTabChangeDetached(const TActiveTabChangeDetached &) = delete;
        TActiveTabChangeDetached &operator=(const TActiveTabChangeDetached &) = delete;

    private:
        TTabFolder &FFolder;
    };

private:
    int AddTab();
    void RemoveTab(int aIndex);
    void TabClosing(int aIndex);
    void TabMoved(int From, int To);
    void ActiveTabChanged(int aIndex);
    void UpdateCloseButtons();
    void ShowTab(int aIndex);
    void SetLocation(TFolderItem &Item, PCItemIDList aFullPIDL, const QString &aPath, const QString &aDisplayName);
    void CopyLocation(TFolderItem &Item, const TFolderItem &From);

    std::vector<std::unique_ptr<TFolderItem>> FItems;
    int FCurrentUsedByClient = -1;
    int FTabUnderPopup = -1;
    // The tab row may go first when both go with their window.
    QPointer<TFolderTabBar> FTabControl;
    bool FVisible = true;
    int FUnderDBlClick = -2;
    bool FTabAutoFit = false;
    quint32 FHighestTab = 0;
    int FActiveTabChangeDetached = 0;
};

} // namespace panels
