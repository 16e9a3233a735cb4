#pragma once

#include "foundation/libQMPIDLFcts.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QEvent;
class QListView;
class QTimer;

namespace foundation {
class TQMImageList;
class TSkinnedPanel;
} // namespace foundation

// The drop-down list a crumb of the breadcrumb bar opens: the sub-folders of
// one location, picked with the mouse or the keyboard. A row with
// sub-folders of its own opens a further list beside it, like a menu, and a
// choice made anywhere in that cascade is reported up to the first list.
namespace panels {

class TBaseFrmLVModel;
class TPopupComboVT;
class TPopupComboRows;
class TPopupComboDelegate;

// A list operation found nothing to show.
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sender: the list reporting. SenderLostFocus: it closed because it lost the
// activation. Selected: a row was chosen; SelectedFullPIDL is a copy of the
// chosen shell row's list (null for a text row) and StringPath its path text.
using TOnNeedToClose =
    std::function<void(TPopupComboVT *Sender, bool SenderLostFocus, bool Selected, bool FocusParentForm,
                       platform::UniqueIDList SelectedFullPIDL, QString StringPath)>;

class TPopupComboVT : public QWidget {
    Q_OBJECT
public:
    // The language module replaces it at start-up.
    static QString QMFolderEmpty;

    // One row of the list (the folder tree has a row record of its own).
    struct TShellNode {
        // Shell rows: the absolute list, its parent folder and its last item
        // (pointing into FullPIDL). Text rows: FullPIDL is null.
        platform::UniqueIDList FullPIDL;
        PCItemIDList SimplePIDL = nullptr;
        platform::PShellFolder ShellFolder;
        QString DisplayName;
        QString FullPath;
        int ClosedImageIndex = -1;
        int OpenedImageIndex = -1;
        int OverlayIndex = -1;
        // Drawn with its open icon and hot: its cascaded list is open.
        bool Expanded = false;
        bool HotTracked = false;
        bool HotTrackedButton = false;
        // Lies on the panel's current location.
        bool Bolded = false;
        bool IsShared = false;
        bool HasSubFolder = false;
        bool IsSeparator = false;
        // A hidden folder: its icon is drawn faded.
        bool IsGhosted = false;
        // Key text given to AddItem.
        QString Tag;
        // Names the row to the icon requests; never given to another row.
        quint64 RequestKey = 0;
    };

    explicit TPopupComboVT(QWidget *AOwner = nullptr);
    ~TPopupComboVT() override;

    QListView *VT = nullptr;
    foundation::TSkinnedPanel *SpTBXPanel1 = nullptr;

    // Hidden folders are listed (true from creation).
    bool ShowHidden = true;
    // The panel's current location: rows on its way are bold. Set and freed
    // by the caller; cascaded lists share it.
    PItemIDList PIDLPathToHighlight = nullptr;
    // Lists the rows; not owned. Without one, shell locations are listed
    // through the namespace directly and text locations have no rows.
    TBaseFrmLVModel *ModelInUse = nullptr;
    int Tag = 0;

    TOnNeedToClose OnNeedToClose;

    // Fills the list with the sub-folders of a shell location, taking the
    // list over; null does nothing. Raises EListError when there are none.
    void SetRootPIDL(PItemIDList Value);
    PCItemIDList RootPIDL() const { return FRootPIDL.get(); }
    // The same for a location given as text; empty does nothing.
    void SetRootPath(const QString &Value);
    QString RootPath() const { return FRootPath; }

    // PosInList below 0 or at or beyond the row count appends.
    void AddPIDLItem(PItemIDList FullItemToAdd, int PosInList);
    void AddStringItem(const QString &aFullPath, int PosInList);
    // A plain row; the caption "-" makes a separator.
    void AddItem(const QString &ItemToAdd, const QString &KeyWStr, int ImageIndex, int PosInList);
    QStringList Items() const { return FItems; }
    void SetItems(const QStringList &Value);
    int ItemCount() const { return int(FItems.size()); }
    const TShellNode &Row(int Index) const { return *FShellList.at(size_t(Index)); }

    quint32 ItemIndex() const { return FItemIndex; }
    void SetItemIndex(quint32 Value);
    bool IsLikeMenu() const { return FIsLikeMenu; }
    void SetIsLikeMenu(bool Value);
    bool IsPIDLEnum() const { return FIsPIDLEnum; }
    void SetIsPIDLEnum(bool Value);
    const foundation::TQMImageList *Images() const { return FImages; }
    void SetImages(const foundation::TQMImageList *Value);
    bool IsShowingSubMenu() const { return FIsShowingSubMenu; }
    // The open cascaded list, or null.
    TPopupComboVT *SubForm() const { return FSubForm; }
    // The first row on the current location, -1 for none.
    int BoldedRow() const { return FBoldedNode; }

    // Frees every row, the listed location and the cascaded list.
    void CleanAllItems();
    // Keeps the window on its monitor; a list crossing the right edge flips
    // to LeftEdgeOfCaller minus its width.
    void CorrectFormPosition(int LeftEdgeOfCaller);
    // Sizes the window to its rows and the name column to the window.
    void FormResize();

    // Opens the cascaded list of the row, when it has sub-folders and none
    // is open yet.
    void OpenSubList(int RowIndex);
    // Reports the focused row as chosen, or that nothing was chosen.
    void ChooseFocusedRow();
    void CancelList();

    // The sub-folders of a shell location as new absolute lists, straight
    // from the namespace: folders only, hidden ones with ShowHidden, never an
    // item that is also a file. False when the location cannot be listed.
    static bool EnumerateShellSubFolders(PCItemIDList RootPIDL, bool ShowHidden,
                                         foundation::TIDListArray &ItemList);

    // Geometry the painting and the mouse share.
    int NodeHeight() const;
    int ArrowColumnWidth() const;
    int TreeMargin() const;
    // The width of column 0 (the names).
    int NameColumnWidth() const { return FNameColumnWidth; }

protected:
    bool event(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    friend class TPopupComboRows;
    friend class TPopupComboDelegate;

    void BeginFill();
    void InsertRow(std::unique_ptr<TShellNode> Node, int PosInList);
    void UpdateWindowSize();
    void UpdateNameColumn();
    void SortRows();
    void RequestIcons(const TShellNode &Node);
    void IconAnswered(QEvent *Event);
    int RowAt(const QPoint &ViewportPos) const;
    bool InArrowColumn(const QPoint &ViewportPos) const;
    void TrackMouse(const QPoint &ViewportPos);
    void ClearHotTracking();
    void HoverTimerFired();
    void MouseReleased(const QPoint &ViewportPos);
    bool HandleKey(int Key);
    void RepaintRow(int RowIndex);
    void RepaintRows();
    void CascadeClosed(TPopupComboVT *Sender, bool SenderLostFocus, bool Selected, bool FocusParentForm,
                       platform::UniqueIDList SelectedFullPIDL, QString StringPath);
    // Hides the window without a report.
    void HideList();
    // The activation went elsewhere; PressAt is the click that took it.
    void LoseActivation(std::optional<QPoint> PressAt);
    void DiscardIconAnswers();

    bool FIsLikeMenu = false;
    quint32 FItemIndex = 0;
    const foundation::TQMImageList *FImages = nullptr;
    QStringList FItems;
    platform::UniqueIDList FRootPIDL;
    bool FIsPIDLEnum = false;
    int FLongestText = 0;
    bool FIsShowingSubMenu = false;
    QPointer<TPopupComboVT> FSubForm;
    std::vector<std::unique_ptr<TShellNode>> FShellList;
    QString FRootPath;
    int FBoldedNode = -1;

    TPopupComboRows *FRows = nullptr;
    QTimer *FHoverTimer = nullptr;
    int FNameColumnWidth = 0;
    bool FHidingByUs = false;
    bool FIconsRequested = false;
    std::optional<QPoint> FLastOutsidePress;
};

} // namespace panels
