#pragma once

#include "panels/uFrame2Panes.h"
#include "panels/uDropEffectLookup.h"
#include "panels/uPaneDrops.h"
#include "platform/ItemIDList.h"
#include "platform/MountTable.h"

#include <QColor>
#include <QFutureWatcher>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QToolButton>

#include <optional>

class QButtonGroup;
class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace platform {
class MountTableWatcher;
}

// The drives pane of a panel: a button per mounted file system a user keeps
// files on, with a bar of its used share, one per open FTP connection, the
// virtual folders desktop, computer, network and trash, and "More..." for
// the favorites. It is rebuilt when the mounts or the FTP connections
// change; the free space of each mount is read off the GUI thread, so a
// hung network mount never holds the pane up.
namespace panels {

enum TBtnTypes { btMappedDrives, btVirtualFolders, btFTPs, btUser };

struct TBtnProperties {
    QString btnCaption;
    QString btnHint;
    bool ggShowGauge = false;
    int ggGaugePercent = -1;
    qint64 ggTotalDiskSpace = 0;
    qint64 ggFreeDiskSpace = 0;
    platform::UniqueIDList FullPIDL;
    TBtnTypes ButtonType = btMappedDrives;
    // The upper-case letter that opens a drive (the first of its name).
    QChar DriveLetterLC;
    // The mount root of a drive.
    QString DrivePath;
    platform::DriveKind Kind = platform::DriveKind::Unknown;
    // What a network drive mounts ("//server/share").
    QString RemoteName;
    // The connection's place in the FTP list.
    int FTPIndex = -1;
};

class TfrmPanelDrive2;

class TQMspTBXButton : public QToolButton {
    Q_OBJECT
public:
    TQMspTBXButton(TfrmPanelDrive2 *Pane, QWidget *Parent);

    TBtnProperties FBtnProperties;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dragLeaveEvent(QDragLeaveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

private:
    TfrmPanelDrive2 *FPane;
};

class TfrmPanelDrive2 : public TDrivesPane {
    Q_OBJECT
public:
    explicit TfrmPanelDrive2(QWidget *Parent = nullptr);
    ~TfrmPanelDrive2() override;

    // Rebuilds the buttons when forced, or when the mounts or the FTP list
    // changed since the last build. The mount points are looked at on a
    // worker (one on a hung server would hold the window); the buttons
    // change when it is done.
    void Populate(bool ForceRefresh) override;
    // The mount points are being looked at.
    bool Populating() const { return FPopulating != nullptr; }
    // Counts the calls of Populate; Answered(LastAsk()) once the buttons
    // show a look that started after the last one.
    quint64 LastAsk() const { return FLastAsk; }
    bool Answered(quint64 Ask) const { return FAnsweredAsk >= Ask; }
    void UnPopulate();
    // Checks the button of the location: the one of that very place, else
    // the one of the deepest place above it.
    void FocusAndCheckBtn(PCItemIDList aFullPIDL) override;

    // A letter, a keypad digit or a digit 0 to 4 typed on a button.
    bool HandleKey(int Key, Qt::KeyboardModifiers Modifiers, const QString &Text);
    // The menu of a button: the item menu of its folder, with the disk
    // properties on top for a mount.
    void ShowButtonContextMenu(int ButtonIndex, const QPoint &GlobalPos);
    // What the pane does with the command chosen in a button's menu.
    void ButtonMenuReturned(int Command);
    // Dragged items over and dropped on a button's folder.
    Qt::DropAction DragOverButton(int ButtonIndex, const QMimeData *Mime, Qt::KeyboardModifiers Keys);
    void DragLeftButton();
    bool DropOnButton(const QMimeData *Mime, PCItemIDList Folder, Qt::DropAction Action);

    const QList<TQMspTBXButton *> &Buttons() const { return FBtnDrives; }
    QList<QLabel *> Labels() const { return FLabels; }
    QFrame *Gauge(int ButtonIndex) const { return FGauges.value(ButtonIndex); }
    // Whether every free-space reading asked for has come.
    bool SpaceReadingsDone() const { return FSpaceReadings == 0; }
    int Builds() const { return FBuilds; }

    // Names of the open FTP connections, kept by the host.
    QStringList FTPList;
    QString TitleMappedLabel;
    QString TitleVirtLabel;
    QString TitleFTPLabel;
    QString TitleUserLabel;
    // Opens the disk properties of a mount root; the default shows the
    // dialog of this program.
    std::function<void(const QString &MountRoot)> OnQueryDiskProperties;

private:
    // A mount that is a folder, with the list of its root.
    struct TFoundDrive {
        platform::MountEntry Mount;
        QByteArray FullPIDL;
        int IconIndex = -1;
    };
    static QList<TFoundDrive> FindDrives();
    void DrivesFound(const QList<TFoundDrive> &Drives);
    // Checks the button of the place, or of the deepest mount above it.
    TQMspTBXButton *CheckButtonOf(PCItemIDList FullPIDL);
    void Build(const QList<TFoundDrive> &Drives);
    void AddLabel(const QString &Title);
    TQMspTBXButton *AddButton(TBtnProperties Properties, const QIcon &Icon);
    void AddDriveButton(const TFoundDrive &Drive);
    void AddVirtualButton(PCItemIDList PIDL, int Digit);
    void ReadFreeSpace(int ButtonIndex, const QByteArray &Root);
    void FreeSpaceRead(int Build, int ButtonIndex, std::optional<platform::VolumeFigures> Figures);
    void ShowGauge(int ButtonIndex);
    void ButtonClick(int ButtonIndex);
    void MountsChanged();
    void OpenVirtualFolder(int Digit);
    QString MountsKey(const QList<TFoundDrive> &Drives) const;

    QScrollArea *PgScrller = nullptr;
    QWidget *pnlButtons = nullptr;
    QVBoxLayout *FLayout = nullptr;
    QButtonGroup *FGroup = nullptr;
    QList<TQMspTBXButton *> FBtnDrives;
    QHash<int, QFrame *> FGauges;
    QList<QLabel *> FLabels;
    QString FBuiltKey;
    int FBuilds = 0;
    int FSpaceReadings = 0;
    bool FMenuOpen = false;
    // The place of the button whose menu is open, kept apart from the
    // button, which a rebuild may free meanwhile.
    struct TButtonUnderMenu {
        platform::UniqueIDList FullPIDL;
        QString MountRoot;
    };
    TButtonUnderMenu FButtonUnderCtxtMenu;
    bool FRebuildWanted = false;
    // A button shows its answer on the drag's next move.
    TDropEffectLookup FDropEffects{nullptr};
    platform::MountTableWatcher *FMounts = nullptr;
    QFutureWatcher<void> *FPopulating = nullptr;
    bool FPopulateAgain = false;
    bool FForceAgain = false;
    bool FForceRebuild = false;
    quint64 FLastAsk = 0;
    quint64 FAnsweredAsk = 0;
    // The place whose button was last checked, checked again after a
    // rebuild.
    platform::UniqueIDList FCheckedPlace;
};

} // namespace panels
