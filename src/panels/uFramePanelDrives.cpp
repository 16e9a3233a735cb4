/*
 * Shows a pane of buttons for mounted drives, FTP sites, virtual folders and the favorites
 * manager, and handles clicks, keys, drops and menus on them. A look at the mount table runs on a
 * worker and returns plain data; the buttons are then rebuilt on the GUI thread, but only when the
 * mounts or FTP sites changed or a refresh is forced. Free space arrives later, button by button,
 * from a separate pool. A button's index ties its properties, gauge and group id together, and a
 * build number tells late answers from current ones.
 */
#include "panels/uFramePanelDrives.h"

#include "foundation/clsQMImageList.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "panels/frmDiskInfos.h"
#include "panels/uShellCtxtMenuManager.h"
#include "panels/uShellTreeRequest.h"
#include "platform/FileNameCodec.h"
#include "platform/MountTableWatcher.h"
#include "platform/ShellTypes.h"
#include "platform/RawFile.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>

namespace panels {

using namespace platform;

namespace {

constexpr int ButtonHeight = 30;
constexpr int LabelHeight = 20;
constexpr int GaugeWidth = 8;

QString QMPressKey = QStringLiteral("Press %1");
QString QMNumPad = QStringLiteral("Num. pad %1");
QString QMDiskFreeSpaceDynUnit = QStringLiteral("%1 free on %2");
QString QMDiskNotReady = QStringLiteral("Disk not ready");
QString QMDriveMoreFav = QStringLiteral("More...");
QString QMDrivePointsToFav = QStringLiteral("Opens Favorites Manager");
QString QMDriveProperties = QStringLiteral("Disk properties");

// The figures of mounts are read on threads of their own: a hung mount
// holds one of them, never the worker that reads folders and icons for
// every pane. The pool is never freed, as the exit must not wait for a
// thread stuck in a system call.
QThreadPool &VolumeFiguresPool()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(4);
        return made;
    }();
    return *pool;
}

// Makes a QPixmap, so it belongs to the GUI thread; FindDrives hands over icon indexes for this
// reason. An index without a picture gives an empty icon.
QIcon IconOfIndex(int IconIndex)
{
    const QImage picture =
        foundation::SystemImageOfIndex(IconIndex, foundation::ImgListStyleSize(foundation::ilsSmall));
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

QIcon IconOfPIDL(PCItemIDList PIDL)
{
    return IconOfIndex(foundation::GetPIDLIconIndex(PIDL));
}

QString HintLine(const QString &Text)
{
    return QStringLiteral("\u2022 ") + Text;
}

// The name a drive shows after its root: its label, else the last part of
// its root, else its file-system type.
QString DriveName(const MountEntry &Mount)
{
    const QString label = VolumeLabelOf(Mount.Source);
    if (!label.isEmpty())
        return label;
    const QString last = QFileInfo(FileNameToText(Mount.MountPoint)).fileName();
    return last.isEmpty() ? QString::fromLatin1(Mount.FileSystemType) : last;
}

// A mount point that is a file (a bound file) is no drive. A network
// mount's point is not looked at: a hung server would hold the pane up.
bool IsFolderMount(const MountEntry &Mount)
{
    return DriveKindOf(Mount) == DriveKind::Network || IsFolderPath(FileNameToText(Mount.MountPoint));
}

} // namespace

TQMspTBXButton::TQMspTBXButton(TfrmPanelDrive2 *Pane, QWidget *Parent)
    : QToolButton(Parent)
    , FPane(Pane)
{
    setCheckable(true);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A long root is cut rather than widening the pane.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(ButtonHeight);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

// The pane's shortcuts come first; a key it does not take, such as Space, keeps its usual effect
// on the button.
void TQMspTBXButton::keyPressEvent(QKeyEvent *Event)
{
    if (!FPane->HandleKey(Event->key(), Event->modifiers(), Event->text()))
        QToolButton::keyPressEvent(Event);
}

void TQMspTBXButton::dragEnterEvent(QDragEnterEvent *Event)
{
    dragMoveEvent(Event);
}

// The pane decides for the button, found by its place in the list. Ignoring the move tells Qt that
// a drop here is refused.
void TQMspTBXButton::dragMoveEvent(QDragMoveEvent *Event)
{
    const Qt::DropAction action = FPane->DragOverButton(FPane->Buttons().indexOf(this), Event->mimeData(),
                                                        Event->modifiers());
    if (action == Qt::IgnoreAction)
        return Event->ignore();
    Event->setDropAction(action);
    Event->accept();
}

void TQMspTBXButton::dragLeaveEvent(QDragLeaveEvent *)
{
    FPane->DragLeftButton();
}

// The drop is taken at once and done after the drop event: the file
// operation may ask the user, and the pane may be rebuilt meanwhile.
void TQMspTBXButton::dropEvent(QDropEvent *Event)
{
    FPane->DragLeftButton();
    const Qt::DropAction action = Event->dropAction();
    if (!FBtnProperties.FullPIDL || action == Qt::IgnoreAction || !Event->mimeData()->hasUrls()) {
        Event->ignore();
        return;
    }
    Event->accept();
    // Both the folder and the data are copied, since the event's data ends with the event and the
    // button may be deleted before the call runs. With the pane as context, the call is dropped if
    // the pane goes first.
    QMetaObject::invokeMethod(
        FPane,
        [pane = FPane, folder = ILToBytes(FBtnProperties.FullPIDL.get()), mime = CopyOfDroppedData(Event->mimeData()),
         action] { pane->DropOnButton(mime.get(), PIDLFromBytes(folder).get(), action); },
        Qt::QueuedConnection);
}

TfrmPanelDrive2::TfrmPanelDrive2(QWidget *Parent)
    : TDrivesPane(Parent)
    , TitleMappedLabel(tr("Mapped drives"))
    , TitleVirtLabel(tr("Virtuals"))
    , TitleFTPLabel(tr("FTP"))
    , TitleUserLabel(tr("User"))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PgScrller = new QScrollArea(this);
    PgScrller->setObjectName(QStringLiteral("PgScrller"));
    PgScrller->setWidgetResizable(true);
    PgScrller->setFrameShape(QFrame::NoFrame);
    PgScrller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(PgScrller);
    // Room for a drive's root and name beside its bar.
    setMinimumWidth(180);
    FMounts = new MountTableWatcher(this);
    connect(FMounts, &MountTableWatcher::MountsChanged, this, &TfrmPanelDrive2::MountsChanged);
}

TfrmPanelDrive2::~TfrmPanelDrive2() = default;

// Two looks with the same key need no rebuild. Roots are sorted so the order of the mount table
// does not matter, while FTP sites keep theirs because FTPIndex counts along it. The characters 0
// and 1 separate the entries and the two lists. A new volume label alone does not change the key.
QString TfrmPanelDrive2::MountsKey(const QList<TFoundDrive> &Drives) const
{
    QStringList roots;
    for (const TFoundDrive &drive : Drives)
        roots.append(FileNameToText(drive.Mount.MountPoint));
    roots.sort();
    return roots.join(QChar(0)) + QChar(1) + FTPList.join(QChar(0));
}

// Runs on a worker: it waits for each mount's file system.
QList<TfrmPanelDrive2::TFoundDrive> TfrmPanelDrive2::FindDrives()
{
    QList<TFoundDrive> drives;
    for (const MountEntry &mount : UserMounts(ParseMountTable(ReadMountTable()))) {
        if (!IsFolderMount(mount))
            continue;
        try {
            const UniqueIDList root(foundation::PathToPIDL(FileNameToText(mount.MountPoint)));
            drives.append({mount, PIDLBytes(root.get()), foundation::GetPIDLIconIndex(root.get())});
        } catch (const EOleSysError &) {
            // Unmounted meanwhile: a button that leads nowhere is no use.
        }
    }
    return drives;
}

// Starts a look or, while one runs, notes that another is wanted. Example: ask 1 is running when
// ask 2 comes; its end sets FAnsweredAsk to 1 and starts ask 3, so FAnsweredAsk equals FLastAsk
// only once the repeat has ended.
void TfrmPanelDrive2::Populate(bool ForceRefresh)
{
    FRebuildWanted = false;
    ++FLastAsk;
    // One look at a time: on a hung mount each look would hold a thread of
    // the shared pool for good. Asks made meanwhile are served by one more
    // look when it ends.
    if (FPopulating) {
        FPopulateAgain = true;
        FForceAgain = FForceAgain || ForceRefresh;
        return;
    }
    FForceRebuild = FForceRebuild || ForceRefresh;
    const quint64 ask = FLastAsk;
    // Shared with the worker, so a look that outlives the pane still has somewhere to write.
    auto found = std::make_shared<QList<TFoundDrive>>();
    FPopulating = new QFutureWatcher<void>(this);
    connect(FPopulating, &QFutureWatcherBase::finished, this, [this, found, ask] {
        FPopulating->deleteLater();
        // Cleared before the repeat below, which would otherwise take this finished look for one
        // still running and only queue itself again.
        FPopulating = nullptr;
        // Shown even when the table changed meanwhile: mounts that change
        // faster than a look ends would otherwise never get their buttons.
        DrivesFound(*found);
        FAnsweredAsk = ask;
        if (std::exchange(FPopulateAgain, false))
            Populate(std::exchange(FForceAgain, false));
    });
    FPopulating->setFuture(QtConcurrent::run([found] { *found = FindDrives(); }));
}

void TfrmPanelDrive2::DrivesFound(const QList<TFoundDrive> &Drives)
{
    const QString key = MountsKey(Drives);
    // The exchange stands first so the force flag is used up by this look whether or not the key
    // has changed.
    if (!std::exchange(FForceRebuild, false) && key == FBuiltKey)
        return;
    FBuiltKey = key;
    Build(Drives);
    // The new buttons check the place last shown, without taking the focus.
    if (FCheckedPlace)
        CheckButtonOf(FCheckedPlace.get());
}

void TfrmPanelDrive2::UnPopulate()
{
    // Late readings of the old build return before they count down, so the counter starts again
    // from zero here.
    FSpaceReadings = 0;
    FDropEffects.Clear();
    FBtnDrives.clear();
    FGauges.clear();
    FLabels.clear();
    // takeWidget hands the panel over to the caller, so deleting it also deletes its rows,
    // buttons, layout and group. The lists were emptied first and keep no dangling pointers.
    // Before the first build this deletes null, which does nothing.
    delete PgScrller->takeWidget();
    pnlButtons = nullptr;
    FLayout = nullptr;
    FGroup = nullptr;
}

void TfrmPanelDrive2::Build(const QList<TFoundDrive> &Drives)
{
    UnPopulate();
    // Readings started below carry this number; a reading of an earlier build no longer matches
    // and cannot write into a new button with the same index.
    ++FBuilds;
    pnlButtons = new QWidget;
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    FLayout = new QVBoxLayout(pnlButtons);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    FGroup = new QButtonGroup(pnlButtons);
    FGroup->setExclusive(true);

    AddLabel(TitleMappedLabel);
    for (const TFoundDrive &drive : Drives)
        AddDriveButton(drive);
    if (!FTPList.isEmpty()) {
        AddLabel(TitleFTPLabel);
        for (int i = 0; i < FTPList.size(); ++i) {
            // Sites count from 0 in FTPIndex but from 1 on screen: the first has index 0, the
            // caption [FTP #1] and the key F1 in its hint.
            TBtnProperties ftp;
            ftp.ButtonType = btFTPs;
            ftp.btnCaption = QStringLiteral("[FTP #%1]").arg(i + 1);
            ftp.btnHint = HintLine(FTPList[i]) + QStringLiteral("\r\n")
                          + HintLine(QMPressKey.arg(QStringLiteral("F%1").arg(i + 1)));
            ftp.FTPIndex = i;
            AddButton(std::move(ftp), style()->standardIcon(QStyle::SP_DriveNetIcon));
        }
    }
    AddLabel(TitleVirtLabel);
    // The position is the digit HandleKey accepts, so this order must match the list in
    // OpenVirtualFolder. A missing folder adds no button and leaves the other digits as they are.
    const PCItemIDList virtuals[] = {foundation::DesktopPIDL, foundation::DrivesPIDL, foundation::NetworkPIDL,
                                     foundation::RecycleBinPIDL};
    for (int digit = 0; digit < 4; ++digit)
        AddVirtualButton(virtuals[digit], digit);
    AddLabel(TitleUserLabel);
    TBtnProperties more;
    more.ButtonType = btUser;
    more.btnCaption = QMDriveMoreFav;
    more.btnHint = HintLine(QMDrivePointsToFav) + QStringLiteral("\r\n")
                   + HintLine(QMPressKey.arg(QMNumPad.arg(4)));
    AddButton(std::move(more), style()->standardIcon(QStyle::SP_DirHomeIcon));
    FLayout->addStretch(1);
    PgScrller->setWidget(pnlButtons);
}

void TfrmPanelDrive2::AddLabel(const QString &Title)
{
    auto *label = new QLabel(Title, pnlButtons);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(LabelHeight);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Midlight);
    FLayout->addSpacing(LabelHeight / 2);
    FLayout->addWidget(label);
    FLabels.append(label);
}

// The index is the button's position in FBtnDrives and serves as its key in FGauges and its id in
// the group; the click and menu handlers capture it as well. This holds because buttons are only
// appended, and removed all together by UnPopulate.
TQMspTBXButton *TfrmPanelDrive2::AddButton(TBtnProperties Properties, const QIcon &Icon)
{
    auto *row = new QWidget(pnlButtons);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    const int index = int(FBtnDrives.size());
    if (Properties.ggShowGauge) {
        auto *gauge = new QFrame(row);
        gauge->setFixedSize(GaugeWidth, ButtonHeight);
        gauge->setAutoFillBackground(true);
        rowLayout->addWidget(gauge);
        FGauges.insert(index, gauge);
    } else {
        rowLayout->addSpacing(GaugeWidth);
    }
    auto *button = new TQMspTBXButton(this, row);
    button->setText(Properties.btnCaption);
    button->setToolTip(Properties.btnHint);
    button->setIcon(Icon);
    // Read before Properties is moved into the button below. A button without a folder behind it
    // takes no drops.
    button->setAcceptDrops(Properties.ButtonType != btUser && Properties.FullPIDL);
    button->FBtnProperties = std::move(Properties);
    rowLayout->addWidget(button);
    FLayout->addWidget(row);
    FGroup->addButton(button, index);
    FBtnDrives.append(button);
    connect(button, &QToolButton::clicked, this, [this, index] { ButtonClick(index); });
    connect(button, &QWidget::customContextMenuRequested, this, [this, index, button](const QPoint &Pos) {
        ShowButtonContextMenu(index, button->mapToGlobal(Pos));
    });
    if (FGauges.contains(index))
        ShowGauge(index);
    return button;
}

void TfrmPanelDrive2::AddDriveButton(const TFoundDrive &Found)
{
    const MountEntry &mount = Found.Mount;
    TBtnProperties drive;
    drive.ButtonType = btMappedDrives;
    drive.DrivePath = FileNameToText(mount.MountPoint);
    drive.Kind = DriveKindOf(mount);
    drive.RemoteName = QString::fromLocal8Bit(mount.Source);
    const QString name = DriveName(mount);
    drive.btnCaption = QStringLiteral("[%1] %2").arg(drive.DrivePath, name);
    // The first letter of the name is the drive's key: "Data" gives D and "2024 backup" gives B.
    // It is stored in upper case for the comparison in HandleKey, and a name without letters sets
    // no key.
    const auto letter = std::find_if(name.begin(), name.end(), [](QChar c) { return c.isLetter(); });
    if (letter != name.end())
        drive.DriveLetterLC = letter->toUpper();
    drive.ggShowGauge = true;
    drive.FullPIDL = PIDLFromBytes(Found.FullPIDL);
    const QIcon icon = IconOfIndex(Found.IconIndex);
    const int index = int(FBtnDrives.size());
    AddButton(std::move(drive), icon);
    ReadFreeSpace(index, mount.MountPoint);
}

void TfrmPanelDrive2::AddVirtualButton(PCItemIDList PIDL, int Digit)
{
    if (!PIDL)
        return;
    TBtnProperties folder;
    folder.ButtonType = btVirtualFolders;
    folder.FullPIDL = ILCloneUnique(PIDL);
    folder.btnCaption = foundation::GetPIDLDisplayName(PIDL);
    folder.btnHint = HintLine(folder.btnCaption) + QStringLiteral("\r\n")
                     + HintLine(QMPressKey.arg(QMNumPad.arg(Digit)));
    AddButton(std::move(folder), IconOfPIDL(PIDL));
}

// The answer of a build gone meanwhile is dropped.
void TfrmPanelDrive2::ReadFreeSpace(int ButtonIndex, const QByteArray &Root)
{
    auto figures = std::make_shared<std::optional<VolumeFigures>>();
    auto *reading = new QFutureWatcher<void>(this);
    // Connected before setFuture, so the end of a quick reading is not missed. The build number is
    // captured now, when the reading starts, and compared when the answer comes.
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading, figures, ButtonIndex, build = FBuilds] {
        reading->deleteLater();
        FreeSpaceRead(build, ButtonIndex, *figures);
    });
    reading->setFuture(
        QtConcurrent::run(&VolumeFiguresPool(), [Root, figures] { *figures = QueryVolumeFigures(Root); }));
    // The finished signal comes through the event loop, so this runs before FreeSpaceRead counts
    // down.
    ++FSpaceReadings;
}

void TfrmPanelDrive2::FreeSpaceRead(int Build, int ButtonIndex, std::optional<VolumeFigures> Figures)
{
    if (Build != FBuilds || ButtonIndex < 0 || ButtonIndex >= FBtnDrives.size())
        return;
    --FSpaceReadings;
    TBtnProperties &drive = FBtnDrives[ButtonIndex]->FBtnProperties;
    drive.ggTotalDiskSpace = Figures ? qint64(Figures->TotalBytes()) : 0;
    drive.ggFreeDiskSpace = Figures ? qint64(Figures->AvailableBytes()) : 0;
    // Percent used, rounded up by the integer division: 125 free of 500 gives 100 - 25 = 75, and 1
    // free of 3 gives 67. With no figures or a total of zero it is -1, and the hint says the disk
    // is not ready.
    drive.ggGaugePercent =
        drive.ggTotalDiskSpace > 0 ? int(100 - drive.ggFreeDiskSpace * 100 / drive.ggTotalDiskSpace) : -1;
    const QString space = drive.ggTotalDiskSpace > 0
                              ? QMDiskFreeSpaceDynUnit.arg(foundation::FormatFileSize(-1, double(drive.ggFreeDiskSpace)),
                                                           foundation::FormatFileSize(-1, double(drive.ggTotalDiskSpace)))
                              : QMDiskNotReady;
    QStringList lines;
    if (drive.Kind == DriveKind::Network)
        lines.append(HintLine(drive.RemoteName));
    lines.append(HintLine(space));
    if (!drive.DriveLetterLC.isNull())
        lines.append(HintLine(QMPressKey.arg(drive.DriveLetterLC)));
    drive.btnHint = lines.join(QStringLiteral("\r\n"));
    FBtnDrives[ButtonIndex]->setToolTip(drive.btnHint);
    ShowGauge(ButtonIndex);
}

void TfrmPanelDrive2::ShowGauge(int ButtonIndex)
{
    QFrame *gauge = FGauges.value(ButtonIndex);
    if (!gauge)
        return;
    QPalette palette = gauge->palette();
    palette.setColor(QPalette::Window, UsageColor(FBtnDrives[ButtonIndex]->FBtnProperties.ggGaugePercent));
    gauge->setPalette(palette);
}

void TfrmPanelDrive2::ButtonClick(int ButtonIndex)
{
    if (ButtonIndex < 0 || ButtonIndex >= FBtnDrives.size())
        return;
    const TBtnProperties &button = FBtnDrives[ButtonIndex]->FBtnProperties;
    switch (button.ButtonType) {
    case btMappedDrives:
    case btVirtualFolders:
        // The handler gets a copy of the id list, which stays valid if the handler causes the
        // buttons to be rebuilt.
        if (OnBtnPIDLClick && button.FullPIDL)
            OnBtnPIDLClick(platform::UniqueIDList(ILClone(button.FullPIDL.get())).get());
        break;
    case btFTPs:
        if (OnBtnFTPClick && button.FTPIndex >= 0 && button.FTPIndex < FTPList.size())
            OnBtnFTPClick(FTPList[button.FTPIndex]);
        break;
    case btUser:
        if (OnBtnPlusClick)
            OnBtnPlusClick();
        break;
    }
}

// Uses no button, so it does not depend on a build. Digit must be 0 to 4, which HandleKey ensures:
// 4 stands for the favorites manager and the rest index the array.
void TfrmPanelDrive2::OpenVirtualFolder(int Digit)
{
    if (Digit == 4) {
        if (OnBtnPlusClick)
            OnBtnPlusClick();
        return;
    }
    const PCItemIDList virtuals[] = {foundation::DesktopPIDL, foundation::DrivesPIDL, foundation::NetworkPIDL,
                                     foundation::RecycleBinPIDL};
    if (OnBtnPIDLClick && virtuals[Digit])
        OnBtnPIDLClick(virtuals[Digit]);
}

// Returns true when the key is taken. Digits come first and pass with no modifier except the
// keypad one, so Ctrl+1 is left alone. A letter may carry Shift only, and keys that type no text
// or several characters are not taken.
bool TfrmPanelDrive2::HandleKey(int Key, Qt::KeyboardModifiers Modifiers, const QString &Text)
{
    if (Key >= Qt::Key_0 && Key <= Qt::Key_4 && (Modifiers & ~Qt::KeypadModifier) == Qt::NoModifier) {
        OpenVirtualFolder(Key - Qt::Key_0);
        return true;
    }
    if (Text.size() != 1 || !Text[0].isLetter() || (Modifiers & ~Qt::ShiftModifier) != Qt::NoModifier)
        return false;
    const QChar letter = Text[0].toUpper();
    // The click runs the same path as the mouse, down to ButtonClick. When drives share a letter
    // the first in the pane wins, and the loop is left at once because the handler may rebuild the
    // list.
    for (TQMspTBXButton *button : std::as_const(FBtnDrives)) {
        if (button->FBtnProperties.ButtonType == btMappedDrives && button->FBtnProperties.DriveLetterLC == letter) {
            button->click();
            return true;
        }
    }
    return false;
}

void TfrmPanelDrive2::FocusAndCheckBtn(PCItemIDList aFullPIDL)
{
    if (!foundation::IsPathPIDL(aFullPIDL))
        return;
    // Remembered for DrivesFound, which checks the place again after a rebuild. A location that is
    // no path has returned above and leaves the last one in force.
    FCheckedPlace = ILCloneUnique(aFullPIDL);
    TQMspTBXButton *best = CheckButtonOf(aFullPIDL);
    if (best && best->focusPolicy() != Qt::NoFocus && best->isVisible())
        best->setFocus();
}

TQMspTBXButton *TfrmPanelDrive2::CheckButtonOf(PCItemIDList FullPIDL)
{
    TQMspTBXButton *best = nullptr;
    int bestDepth = -1;
    for (TQMspTBXButton *button : std::as_const(FBtnDrives)) {
        const PCItemIDList place = button->FBtnProperties.FullPIDL.get();
        if (!place)
            continue;
        if (ILIsEqual(place, FullPIDL)) {
            best = button;
            break;
        }
        // Mount roots nest ("/" holds every other): the deepest one above
        // the location is its drive.
        if (ILIsParent(place, FullPIDL, false) && ILGetCount(place) > bestDepth) {
            best = button;
            bestDepth = ILGetCount(place);
        }
    }
    // Checking emits no clicked signal, so nothing is browsed to, and the exclusive group unchecks
    // the previous button. With no match the old check stays.
    if (best)
        best->setChecked(true);
    return best;
}

// The buttons stay while their menu is open: a mount change meanwhile
// rebuilds the pane after the menu has closed.
void TfrmPanelDrive2::ShowButtonContextMenu(int ButtonIndex, const QPoint &GlobalPos)
{
    if (ButtonIndex < 0 || ButtonIndex >= FBtnDrives.size() || !FBtnDrives[ButtonIndex]->FBtnProperties.FullPIDL)
        return;
    const TBtnProperties &button = FBtnDrives[ButtonIndex]->FBtnProperties;
    // Copies what the answer needs, so ButtonMenuReturned does not depend on the button. MountRoot
    // stays empty for virtual folders, whose menu then gets no disk properties entry.
    FButtonUnderCtxtMenu = TButtonUnderMenu{platform::ILCloneUnique(button.FullPIDL.get()),
                                            button.ButtonType == btMappedDrives ? button.DrivePath : QString()};
    TShellCtxtMenuManager &manager = GetShellCtxtMenuManager(this);
    manager.Clear();
    // The pane may be destroyed while the menu is up; both the callback and the code after
    // ShowMenu ask this pointer before touching a member.
    const QPointer<TfrmPanelDrive2> self(this);
    manager.OnShellCtxtMenuReturned = [self](QObject *) {
        if (self)
            self->ButtonMenuReturned(GetShellCtxtMenuManager(self).LastResult());
    };
    // A mount root keeps its name: renaming it is no business of this pane.
    manager.NoRenameInMenu = true;
    manager.SearchAvailable = bool(OnQuerySearchInFolder);
    if (!FButtonUnderCtxtMenu.MountRoot.isEmpty())
        manager.StringToAdd0 = QMDriveProperties;
    manager.AddFullPidl(button.FullPIDL.get());
    FMenuOpen = true;
    manager.ShowMenu(GlobalPos.x(), GlobalPos.y());
    if (!self)
        return;
    FMenuOpen = false;
    // The look waits for the next turn of the event loop, after this call has returned, and is
    // dropped if the pane goes first.
    if (FRebuildWanted)
        QTimer::singleShot(0, this, [this] { Populate(false); });
}

void TfrmPanelDrive2::ButtonMenuReturned(int Command)
{
    // Taken out and reset first, so one menu gives one action; a call without a pending button
    // ends at the null check.
    const TButtonUnderMenu button = std::move(FButtonUnderCtxtMenu);
    FButtonUnderCtxtMenu = {};
    if (!button.FullPIDL)
        return;
    switch (Command) {
    case cmdOwnItem0:
        if (OnQueryDiskProperties)
            OnQueryDiskProperties(button.MountRoot);
        else
            TDiskInfos::ShowFor(window(), button.MountRoot);
        break;
    case cmdFindVerb:
        if (OnQuerySearchInFolder)
            OnQuerySearchInFolder(this, {foundation::PIDLToParsingName(button.FullPIDL.get())});
        else
            InvokeShellVerbOnItem(this, QStringLiteral("properties"), button.FullPIDL.get());
        break;
    case cmdDeleteVerb:
        InvokeShellVerbOnItem(this, QStringLiteral("delete"), button.FullPIDL.get());
        break;
    default:
        break;
    }
}

void TfrmPanelDrive2::MountsChanged()
{
    // Several changes while the menu is open end in a single look.
    FRebuildWanted = FMenuOpen;
    if (!FMenuOpen)
        Populate(false);
}

Qt::DropAction TfrmPanelDrive2::DragOverButton(int ButtonIndex, const QMimeData *Mime, Qt::KeyboardModifiers Keys)
{
    // Setting the font of each button here also covers a move straight from one button to the
    // next.
    for (int i = 0; i < FBtnDrives.size(); ++i) {
        QFont font = FBtnDrives[i]->font();
        font.setBold(i == ButtonIndex);
        FBtnDrives[i]->setFont(font);
    }
    if (ButtonIndex < 0 || ButtonIndex >= FBtnDrives.size() || !FBtnDrives[ButtonIndex]->FBtnProperties.FullPIDL) {
        FDropEffects.Clear();
        return Qt::IgnoreAction;
    }
    const PCItemIDList target = FBtnDrives[ButtonIndex]->FBtnProperties.FullPIDL.get();
    const QByteArray key = ILToBytes(target);
    if (!DragsLocalPlaces(Mime))
        return Qt::IgnoreAction;
    // Effects are looked up by folder and modifier keys, so pressing Ctrl over the same button
    // asks anew. Until an answer is there, moves go ahead with the provisional effect.
    std::optional<quint32> effect = FDropEffects.Find(key, Keys);
    if (!effect) {
        FDropEffects.Ask(key, Keys, DropEffectOnFolderWork(Mime, target, Keys));
        effect = ProvisionalDropEffect;
    }
    return DropActionOfEffect(*effect);
}

void TfrmPanelDrive2::DragLeftButton()
{
    for (TQMspTBXButton *button : std::as_const(FBtnDrives)) {
        QFont font = button->font();
        font.setBold(false);
        button->setFont(font);
    }
    // The key of an effect says nothing about the dragged data, so the answers go with the drag;
    // the next one could otherwise be given an effect worked out for other files.
    FDropEffects.Clear();
}

// Runs from the event loop once dropEvent has returned, with copies of the data and folder that
// last for this call.
bool TfrmPanelDrive2::DropOnButton(const QMimeData *Mime, PCItemIDList Folder, Qt::DropAction Action)
{
    return DropOnFolder(this, Mime, Folder, Action, QApplication::keyboardModifiers());
}

} // namespace panels
