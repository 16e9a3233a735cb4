/*
 * Runs the drives pane for a panel frame and remembers, for each mount root, the folder last
 * visited there. The button and the pane are created first, then Wire hooks the pane's callbacks
 * to the frame and fills it. RememberLocation records where a navigation ended, and ButtonClick
 * reads that record to choose between the remembered folder and the root itself. Showing and
 * hiding also keep the button's pressed look and the keyboard focus in step with the pane.
 */
#include "panels/uFrame2Drives.h"

#include "foundation/libQMPIDLFcts.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/uFramePanelDrives.h"

#include <QApplication>
#include <QDir>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>

namespace panels {

TFrame2Drives::TFrame2Drives(TFrame2 &Frame)
    : FFrame(Frame)
{
}

void TFrame2Drives::StopFollowingFocus()
{
    // The connected lambda reads the frame's svDrives, so a focus change arriving while the
    // widgets are being destroyed must no longer reach it.
    QObject::disconnect(FFocusChanged);
}

QToolButton *TFrame2Drives::CreateButton(QWidget *ButtonParent)
{
    QToolButton *button = NewPaneButton(
        ButtonParent, QStringLiteral("spShellDrives"),
        TFrame2::tr("Display a list of all drives, some virtual folders, your favorites and system folders"),
        FFrame.style()->standardIcon(QStyle::SP_DriveHDIcon));
    QObject::connect(button, &QToolButton::clicked, &FFrame, [this] { FFrame.spShellDrivesClick(); });
    return button;
}

void TFrame2Drives::CreatePane(QSplitter *Splitter)
{
    FFrame.FrmPanelDrive1 = new TfrmPanelDrive2;
    FFrame.FrmPanelDrive1->setObjectName(QStringLiteral("FrmPanelDrive1"));
    FFrame.svDrives = NewPaneHolder(Splitter, QStringLiteral("svDrives"), FFrame.FrmPanelDrive1);
    // Leaving the drives pane closes it.
    FFocusChanged = QObject::connect(qApp, &QApplication::focusChanged, &FFrame, [this](QWidget *Old, QWidget *Now) {
        // Focus moving between two widgets of the pane leaves it open. A null Now, when no widget
        // has the focus any more, counts as outside and closes it.
        if (Opened() && FFrame.svDrives->isAncestorOf(Old) && !FFrame.svDrives->isAncestorOf(Now))
            Hide();
    });
}

void TFrame2Drives::Wire()
{
    TDrivesPane *pane = FFrame.FrmPanelDrive1;
    pane->OnBtnPIDLClick = [this](PCItemIDList ButtonPIDL) { ButtonClick(ButtonPIDL); };
    pane->OnBtnFTPClick = [this](const QString &Address) { FFrame.ChangePath(Address); };
    pane->OnBtnPlusClick = [this] {
        if (FFrame.OnQueryFavoritesShow)
            FFrame.OnQueryFavoritesShow(&FFrame);
    };
    pane->OnQuerySearchInFolder = FFrame.OnQuerySearch;
    pane->Populate(true);
}

void TFrame2Drives::FTPConnectionChanged(const QString &FTPName, int Index, FTPConnectionAction Action)
{
    auto *pane = dynamic_cast<TfrmPanelDrive2 *>(FFrame.FrmPanelDrive1);
    if (!pane)
        return;
    QStringList &list = pane->FTPList;
    // An index past the end is clamped: 5 in a list of two inserts at 2. Removal requires the name
    // at Index to match, so a stale index cannot take out another connection.
    if (Action == ftpcaConnect)
        list.insert(qBound(0, Index, int(list.size())), FTPName);
    else if (Index >= 0 && Index < list.size() && list[Index] == FTPName)
        list.removeAt(Index);
    pane->Populate(false);
}

bool TFrame2Drives::Opened() const
{
    return !FFrame.svDrives->isHidden();
}

void TFrame2Drives::Show()
{
    if (FFrame.SearchMode() || Opened())
        return;
    // Made visible before FocusAndCheckBtn, since a hidden widget cannot take the keyboard focus.
    FFrame.svDrives->show();
    FFrame.FocusList();
    FFrame.FrmPanelDrive1->FocusAndCheckBtn(FFrame.FullPIDL());
    FFrame.spShellDrives->setDown(true);
    if (FFrame.OnDisplayDrivesPane)
        FFrame.OnDisplayDrivesPane(&FFrame);
}

void TFrame2Drives::Hide()
{
    if (!Opened())
        return;
    // Only a panel that has the keyboard keeps it: the pane also closes
    // when the user moves to the other panel.
    const bool hadFocus = FFrame.HoldsFocus();
    // The focus was read before this call because hiding the pane can itself move the focus.
    FFrame.svDrives->hide();
    FFrame.spShellDrives->setDown(false);
    if (hadFocus)
        FFrame.FocusList();
}

void TFrame2Drives::Toggle()
{
    Opened() ? Hide() : Show();
}

void TFrame2Drives::ButtonClick(PCItemIDList ButtonPIDL)
{
    TFrmLVControler *controler = FFrame.Controler();
    if (!controler)
        return;
    // A mount root's button goes back to the folder last visited under it.
    const QString remembered = FLastVisited.value(foundation::PIDLToParsingName(ButtonPIDL));
    // Nothing is remembered for a root not visited yet, and its button then opens the root. After
    // a visit to /media/usb/photos under /media/usb, the button for /media/usb leads to photos.
    if (remembered.isEmpty())
        controler->SetPath(ButtonPIDL, nullptr, 0);
    else
        controler->SetPath(remembered, false);
    FFrame.SyncAfterNavigation();
}

void TFrame2Drives::RememberLocation(const QString &MountRoot)
{
    // Cleared first, so that each early return leaves the mount root unknown instead of keeping
    // that of the previous location. Needs a frame that has its controler.
    FMountRoot.clear();
    const TFrmLVControler *controler = FFrame.Controler();
    const TBaseFrmLVModel *model = controler->ModelInUse();
    const QString location = controler->Path();
    if (!model || !model->IsWindowsFS() || controler->PathIsVirtualFolder() || !QDir::isAbsolutePath(location))
        return;
    FMountRoot = MountRoot;
    if (FMountRoot.isEmpty())
        return;
    // Replaces the earlier entry, so a root has one remembered folder, kept as long as this object
    // lives.
    FLastVisited.insert(FMountRoot, location);
}

} // namespace panels
