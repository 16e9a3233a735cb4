#pragma once

#include "foundation/uColors.h"
#include "platform/ItemIDList.h"

#include <QFont>
#include <QFutureWatcher>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;

namespace foundation {
class TQMImageList;
} // namespace foundation

// The breadcrumb bar above a panel's list: one crumb per level of the
// current location, each a name (a click navigates there) and an arrow (a
// click drops down that level's sub-folders). A click on the icon or on the
// empty part of the bar turns it into a text box for typing a location. The
// bar never navigates itself: it reports the chosen location through
// OnNewPath and is told the new location afterwards.
//
// Locations are shell item lists, or texts for archives ("/home/u/a.zip\x\y",
// whose inner crumbs have the paths "\x\" and "\x\y\") and FTP servers
// ("ftp://host/a/b": crumbs with the paths "/", "/a/" and "/a/b/").
namespace panels {

class TBaseFrmLVModel;
class TCustomQMCrumbBar;
class TCrumbPageScroller;
class TPopupComboVT;
class TTypedPathLookup;
struct TTypedPlace;

using foundation::TColor;

// NewPIDL is the chosen shell location (the handler owns it), or null for a
// location given as text.
using TOnNewPathSelectedEvent = std::function<void(const QString &NewPath, platform::UniqueIDList NewPIDL)>;
using TOnContextPopupEvent = std::function<void(QObject *Sender, const QPoint &MousePos, bool &Handled)>;
using TCrumbNotifyEvent = std::function<void(QObject *Sender)>;

// One button of the crumb row: the name of crumb Tag, or its arrow. The
// root arrow left of the crumbs has Tag -1.
class TCrumbItem : public QToolButton {
    Q_OBJECT
public:
    TCrumbItem(TCustomQMCrumbBar *Bar, int ATag, bool AIsArrow, QWidget *Parent);

    int Tag;
    bool IsArrow;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *Event) override;
    // Only the bar checks and unchecks an item; a click does not.
    void nextCheckState() override {}

private:
    TCustomQMCrumbBar *FBar;
};

class TCustomQMCrumbBar : public QWidget {
    Q_OBJECT
public:
    // Caption of the Go button; the language module replaces it at start-up.
    static QString QMOK;

    // "ftp://", "ftps://" or "sftp://" in any letter case.
    static bool IsFTPAddress(const QString &Text);

    explicit TCustomQMCrumbBar(QWidget *AOwner = nullptr);
    ~TCustomQMCrumbBar() override;

    // The current location as a shell list (null after a text location that
    // names no existing item). Writing copies the list and rebuilds the
    // crumbs, unless it is the location shown already (the desktop is
    // always rebuilt).
    PCItemIDList PIDL() const { return FPIDL.get(); }
    void SetPIDL(PCItemIDList Value);
    // The current location as text, without a trailing separator.
    QString Path() const { return FPath; }
    void SetPath(const QString &Value);

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    bool Editing() const { return FEditing; }
    // A typed place is being looked up; its new path comes when found.
    bool LookingUp() const { return FTypedLookup != nullptr; }
    void SetEditing(bool Value);
    QString Hint() const { return FHint; }
    void SetHint(const QString &Value);
    // Kept for the host; the crumbs keep their own font.
    QFont Font() const { return FFont; }
    void SetFont(const QFont &Value);

    bool PopupIsLikeMenu() const { return FPopupIsLikeMenu; }
    void SetPopupIsLikeMenu(bool Value) { FPopupIsLikeMenu = Value; }
    bool PopupIsPIDLEnum() const { return FPopupIsPIDLEnum; }
    void SetPopupIsPIDLEnum(bool Value) { FPopupIsPIDLEnum = Value; }
    // 0 or less: the default limits.
    int PopupMaxHeight() const { return FPopupMaxHeight; }
    void SetPopupMaxHeight(int Value) { FPopupMaxHeight = Value; }
    int PopupMaxWidth() const { return FPopupMaxWidth; }
    void SetPopupMaxWidth(int Value) { FPopupMaxWidth = Value; }

    TOnContextPopupEvent OnCrumbContextPopup() const { return FCrumbContextPopup; }
    void SetOnCrumbContextPopup(const TOnContextPopupEvent &Value) { FCrumbContextPopup = Value; }
    TOnNewPathSelectedEvent OnNewPath;
    TCrumbNotifyEvent OnBeginEdit;
    TCrumbNotifyEvent OnEndEdit;

    // Repaints, recolours, and gives the text box the bar's colours.
    void Repaint();
    // Keeps the deepest crumb in view.
    void Resize();
    void SetFilteredButtonImage(const foundation::TQMImageList &ImagesList, int ImageIndex);
    // The crumb under the mouse cursor: its path and a copy of its list,
    // with its name item (name and arrow are then drawn checked until
    // DragLeave or the next hit test). Over no crumb: the current location
    // and no item.
    void GetHitInfo(platform::UniqueIDList &aPIDL, QString &aPath, TCrumbItem *&DynItem);
    void GetHitInfoAt(const QPoint &GlobalPos, platform::UniqueIDList &aPIDL, QString &aPath, TCrumbItem *&DynItem);
    // Unchecks every crumb item.
    void DragLeave();
    // The background or text colour for the active state and the item's hot
    // state.
    TColor CrumbColor(bool Hot, bool Background) const;

    // The crumbs, from the top level down to the location.
    int CrumbCount() const { return int(FSubDirList.size()); }
    QString CrumbPath(int Index) const { return FSubDirList.at(Index); }
    PCItemIDList CrumbPIDL(int Index) const { return FSubPIDLList.at(size_t(Index)).get(); }
    TBaseFrmLVModel *CrumbModel(int Index) const { return FSubModelToEnum.at(Index); }
    TCrumbItem *CrumbNameItem(int Index) const { return FCrumbItems.at(2 * Index); }
    TCrumbItem *CrumbArrowItem(int Index) const { return FCrumbItems.at(2 * Index + 1); }
    TCrumbItem *RootArrowItem() const { return FRootArrowItem; }
    QLineEdit *EditCrumb() const { return FEditCrumb; }
    QToolButton *GoButton() const { return FGoButton; }
    // The drop-down of the crumbs' arrows, made when first asked for.
    TPopupComboVT *PopupComboVT();
    // How far the crumb row is scrolled, and how far it can be.
    int ScrollPosition() const;
    int ScrollRange() const;

    bool ReturnPIDLInNewPathEvent = true;
    // The panel's shell-folder model and the model in use, set by the host
    // before each new location; they list the sub-folders. Not owned.
    TBaseFrmLVModel *ShellModel = nullptr;
    TBaseFrmLVModel *ModelToUseToEnum = nullptr;
    bool ShowFilteredButton = false;
    QToolButton *MainToolbarButton = nullptr;
    // A filter indicator, hidden until the host shows it.
    QToolButton *FilteredDirButton = nullptr;
    // Active caption, inactive caption, caption text, inactive caption text.
    TColor ColorActiveCaption = foundation::SystemColor(2);
    TColor ColorInactiveCaption = foundation::SystemColor(3);
    TColor ColorActiveCaptionText = foundation::SystemColor(9);
    TColor ColorInactiveCaptionText = foundation::SystemColor(19);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ShowShellLocation(PCItemIDList Value);
    void ReadLocationIcon();
    void ShowFTPLocation(const QString &Value);
    void ShowArchiveLocation(const QString &Value);
    void ClearCrumbs();
    void AddCrumb(PCItemIDList APIDL, const QString &APath, TBaseFrmLVModel *Model, const QString &Caption);
    void FinishRebuild(int IconIndex);
    bool CrumbHasSubFolder(int Index);
    void NameClick(int Index);
    void ArrowClick(int Index);
    void RootClick();
    void PreparePopup(TBaseFrmLVModel *Model);
    void SetPopupLimits(int DefaultMaxWidth);
    void ShowPopup(TCrumbItem *Item);
    void PopupClosed(bool SenderLostFocus, bool Selected, platform::UniqueIDList SelectedFullPIDL,
                     QString StringPath);
    void GoAction();
    void TypedFolderFound(const QString &Text, const TTypedPlace &Found);
    void RaiseNewPath(const QString &NewPath);
    void RaiseNewPathForPIDL(PCItemIDList Value);
    void ApplyColors(QWidget *Target);

    QFont FFont;
    int SavItemsHeight = 0;
    bool FActive = false;
    bool FPopupIsLikeMenu = false;
    bool FPopupIsPIDLEnum = false;
    int FPopupMaxHeight = 0;
    int FPopupMaxWidth = 0;
    QString FHint;
    bool FEditing = false;
    bool FEndingEdit = false;
    TOnContextPopupEvent FCrumbContextPopup;
    QWidget *MainToolbar = nullptr;
    QWidget *DynamicToolBar = nullptr;
    TCrumbItem *FPopupedItem = nullptr;
    QLineEdit *FEditCrumb = nullptr;
    QToolButton *FGoButton = nullptr;
    TCrumbPageScroller *ScrollWindow = nullptr;
    TCrumbItem *FRootArrowItem = nullptr;
    // Per crumb: a copy of its list (null for a text crumb), its path text
    // and the model that lists its sub-folders.
    std::vector<platform::UniqueIDList> FSubPIDLList;
    QStringList FSubDirList;
    QList<TBaseFrmLVModel *> FSubModelToEnum;
    // Name and arrow of every crumb, alternating.
    QList<TCrumbItem *> FCrumbItems;
    platform::UniqueIDList FPIDL;
    QString FPath;
    TPopupComboVT *FPopupComboVT = nullptr;
    // The typed place being looked up on a worker.
    std::unique_ptr<TTypedPathLookup> FTypedLookup;
    QFutureWatcher<void> *FIconReading = nullptr;
};

class TQMCrumbBar : public TCustomQMCrumbBar {
    Q_OBJECT
public:
    using TCustomQMCrumbBar::TCustomQMCrumbBar;
};

} // namespace panels
