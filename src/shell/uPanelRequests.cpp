/*
 * Carries out two requests of a panel: creating an item in its folder and showing the properties
 * of its disk. Creation checks the frame first, lets it run the dialog, then starts the follow-up
 * action, refreshes the other side and returns the focus, in that order. The disk request reduces
 * the folder to its mount root.
 */
#include "shell/uPanelRequests.h"

#include "foundation/libMsgDlgFcts.h"
#include "panels/frmDiskInfos.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "platform/RawFile.h"
#include "foundation/uLanguageManager.h"
#include "shell/uPanelItems.h"
#include "shell/uPanelSlot.h"
#include "shell/uToolLaunchers.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>

namespace shell {

namespace {

constexpr int AfterCreationEdit = 1;
constexpr int AfterCreationOpen = 2;

// An action other than these two starts nothing.
void RunAfterCreation(QWidget *Owner, const panels::TCreatedItem &Created)
{
    if (Created.ActionAfterCreation == AfterCreationEdit)
        EditFileWithEditor(Owner, Created.Path, QFileInfo(Created.Path).absolutePath());
    else if (Created.ActionAfterCreation == AfterCreationOpen)
        foundation::ShellExecuteReport(Owner, Created.Path, QStringList());
}

} // namespace

void CreateItemInPanel(QWidget *Owner, TPanelSlot *Panel, TPanelSlot *Opposite, int Kind)
{
    panels::TFrame2 *frame = FrameOf(Panel);
    if (!frame || frame->SearchMode() || !frame->Controler())
        return;
    if (!frame->Controler()->CanCreateDir()) {
        foundation::ShowErrorMessage(Owner, foundation::LangConst("frmMainShellNewInVirtual"));
        return;
    }
    // The dialog runs the event loop: the window and its panels may go.
    const QPointer<QWidget> owner(Owner);
    const QPointer<TPanelSlot> panel(Panel);
    const QPointer<TPanelSlot> opposite(Opposite);
    const std::optional<panels::TCreatedItem> created = frame->CreateItemWithDialog(Kind);
    if (!panel || !owner)
        return;
    // Without a created item the follow-up and the refresh are skipped, yet the list still gets
    // the focus back.
    if (created) {
        RunAfterCreation(owner, *created);
        if (opposite)
            opposite->RefreshListIfChangeInFolder();
    }
    // Tested again because the follow-up action and the refresh ran since the first test; the
    // guarded pointer is null once the panel is deleted.
    if (panel)
        panel->FocusList();
}

void ShowDiskProperties(QWidget *Owner, const TPanelSlot *Panel)
{
    // A null panel and an empty path end as an empty root too, so one test covers them.
    const QString root = Panel && !Panel->FPath().isEmpty() ? platform::MountRootOf(Panel->FPath()) : QString();
    if (root.isEmpty()) {
        QApplication::beep();
        return;
    }
    panels::TDiskInfos::ShowFor(Owner, root);
}

} // namespace shell
