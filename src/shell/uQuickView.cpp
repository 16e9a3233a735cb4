/*
 * Shows a panel's files either through the lister manager or inside the preview sheet on the
 * opposite side. The panel hands its files to a callback, which checks that the objects it needs
 * still exist before going on. An in-window preview goes from ActQuickView to PreviewFiles and, if
 * the sheet is hidden, through FPending and the tab change to PreviewSheetActivated; both routes
 * end in ShowInSheet. The two remembered paths belong to the side of the panel the file came from,
 * not to the side of the sheet showing it.
 */
#include "shell/uQuickView.h"

#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "panels/QMHintWindow.h"
#include "panels/frmFrame2.h"
#include "shell/QMOptionsUnit.h"
#include "shell/frmMainGui.h"
#include "shell/uPanelItems.h"
#include "shell/uProcessRoles.h"
#include "shell/uQMListerManager.h"
#include "viewer/uViewerOptions.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include <utility>

namespace shell {

namespace {

// Page positions in both tab controls. The code finds sheets by these numbers, so the page order
// of the two controls must agree with them.
constexpr int ExplorationSheet = 0;
constexpr int PreviewSheet = 1;

// The panel's files to view, to Done; a panel that cannot hand them over
// (an archive that fails to extract) gives none, with the reason in the log.
void FilesOf(TPanelSlot &Panel, bool FocusedFileOnly, const TPanelSlot::TFilesToViewDone &Done)
{
    // Callers treat the empty list differently: the two view commands stop on it, while
    // PreviewSheetActivated passes it on and so empties the preview.
    try {
        Panel.FilesToView(FocusedFileOnly, Done);
    } catch (const std::exception &error) {
        qWarning("Quillenmark: nothing to view: %s", error.what());
        Done({}, false);
    }
}

TPreviewViewerMaker &PreviewViewerMaker()
{
    // A function-local static is built on first use, so registration does not depend on the
    // initialisation order of other source files.
    static TPreviewViewerMaker maker;
    return maker;
}

TPreviewViewerReady &PreviewViewerReady()
{
    static TPreviewViewerReady ready;
    return ready;
}

} // namespace

void RegisterPreviewViewerMaker(TPreviewViewerMaker Maker, TPreviewViewerReady Ready)
{
    // Both are replaced together. Leaving out Ready installs an empty function, so the check of an
    // earlier maker cannot linger beside a new one.
    PreviewViewerMaker() = std::move(Maker);
    PreviewViewerReady() = std::move(Ready);
}

void RegisterViewerModule()
{
    // Until a maker is registered, ActQuickView returns at once and ShowInSheet creates no viewer.
    RegisterProcessRole(TProcessRole::prViewer, viewer::RunViewerRoleFromModule);
    RegisterPreviewViewerMaker(viewer::MakePreviewViewerFromModule, viewer::PreviewViewerReady);
    viewer::RegisterViewerOptionsDialog(ShowViewerOptions);
}

TQuickView::TQuickView(TfrmMainGui *MainWindow)
    : QObject(MainWindow)
    , FMainWindow(MainWindow)
{
    // Selecting the preview tab by hand and selecting it from PreviewFiles both arrive here, so
    // the two share one path. Going back to the exploration tab is ignored.
    for (QTabWidget *tabs : {MainWindow->PCLeft, MainWindow->PcRight})
        connect(tabs, &QTabWidget::currentChanged, this, [this, tabs](int Index) {
            if (Index == PreviewSheet)
                PreviewSheetActivated(tabs->widget(PreviewSheet));
        });
}

QWidget *TQuickView::VisualSheet(bool Left) const
{
    QTabWidget *tabs = Left ? FMainWindow->PCLeft : FMainWindow->PcRight;
    return tabs->widget(PreviewSheet);
}

bool TQuickView::SheetShown(QWidget *Sheet) const
{
    for (QTabWidget *tabs : {FMainWindow->PCLeft, FMainWindow->PcRight})
        if (tabs->widget(PreviewSheet) == Sheet)
            return tabs->currentIndex() == PreviewSheet;
    return false;
}

bool TQuickView::OnLeft(const TPanelSlot *Panel) const
{
    // A panel outside the left tab control counts as being on the right.
    return FMainWindow->PCLeft->isAncestorOf(Panel);
}

TPreviewViewer *TQuickView::PreviewIn(QWidget *Sheet) const
{
    // The sheet itself records whether its viewer exists: there is no separate pointer to keep in
    // step, but the viewer must stay a descendant of the sheet.
    return Sheet ? Sheet->findChild<TPreviewViewer *>() : nullptr;
}

void TQuickView::TakeLastSearch(const TPanelSlot *Panel)
{
    // These settings are shared by both kinds of viewer, so this has to run before the search
    // parameter is built or the files are shown. Without a frame the previous values stay.
    const panels::TFrame2 *frame = FrameOf(Panel);
    if (!frame)
        return;
    foundation::ViewerSearchText = frame->LastValidSearch.Expression;
    foundation::ViewerSearchWholeWord = frame->LastValidSearch.WholeWord;
    foundation::ViewerSearchCaseSensitive = frame->LastValidSearch.CaseSensitive;
    foundation::ViewerSearchHexa = frame->LastValidSearch.Hexa;
}

void TQuickView::ActQuickViewOut()
{
    if (panels::InfoTipWindowExists())
        panels::InfoTipWindow().HideHint();
    TPanelSlot *panel = FMainWindow->FocusedPanel();
    if (!panel)
        return;
    // The files still open if the panel is gone by the time they arrive; the search settings then
    // stay as they were.
    FilesOf(*panel, false, [panel = QPointer<TPanelSlot>(panel)](const QStringList &Files, bool Temporary) {
        if (Files.isEmpty())
            return;
        if (panel)
            TakeLastSearch(panel);
        GetListerManager().CreateNewQMLister(Files, Temporary, nullptr, foundation::BuildViewerSearchParam());
    });
}

void TQuickView::ActQuickView(TPanelSlot *Panel)
{
    TPanelSlot *panel = Panel ? Panel : FMainWindow->FocusedPanel();
    // Checked before the files are requested, so a panel is not made to extract something that
    // could not be shown.
    if (!panel || !PreviewViewerMaker())
        return;
    if (panels::InfoTipWindowExists())
        panels::InfoTipWindow().HideHint();
    FilesOf(*panel, true,
            [self = QPointer<TQuickView>(this), panel = QPointer<TPanelSlot>(panel)](const QStringList &Files,
                                                                                      bool Temporary) {
                if (self && panel && !Files.isEmpty())
                    self->PreviewFiles(panel, Files, Temporary);
            });
}

void TQuickView::PreviewFiles(TPanelSlot *Panel, const QStringList &Files, bool Temporary)
{
    QTabWidget *otherSide = OnLeft(Panel) ? FMainWindow->PcRight : FMainWindow->PCLeft;
    if (otherSide->currentIndex() != PreviewSheet) {
        // Must be stored before the tab changes: setCurrentIndex emits currentChanged during the
        // call, and PreviewSheetActivated takes the request from there. For a left panel with
        // PcRight on page 0, the files wait here, PcRight goes to page 1, and the handler shows
        // them.
        FPending = TPendingPreview{Panel, Files, Temporary};
        otherSide->setCurrentIndex(PreviewSheet);
        return;
    }
    ShowInSheet(Panel, otherSide->widget(PreviewSheet), Files, Temporary);
}

// The panel of the sheet's own side gives way to the other one, which takes
// the keyboard and shows its focused file.
void TQuickView::PreviewSheetActivated(QWidget *Sheet)
{
    // Taken and cleared in one step, so a later tab change by the user cannot show the files of an
    // old request.
    std::optional<TPendingPreview> pending = std::exchange(FPending, std::nullopt);
    const bool sheetOnLeft = Sheet == VisualSheet(true);
    // The source panel is the one opposite the sheet: the left sheet is fed by Frame22, the right
    // one by Frame21.
    TPanelSlot *panel = sheetOnLeft ? FMainWindow->Frame22 : FMainWindow->Frame21;
    // The tab control gives the focus to the sheet it shows once this has
    // run: the panel takes it back then.
    QTimer::singleShot(0, panel, [panel] { panel->FocusList(); });
    // A request for another panel, or for one destroyed meanwhile, is dropped and the current
    // panel is asked instead.
    if (pending && pending->Panel == panel) {
        ShowInSheet(panel, Sheet, pending->Files, pending->Temporary);
        return;
    }
    panel->FocusList();
    // An empty list is passed on here, unlike in ActQuickView: the sheet is already visible and
    // would otherwise keep showing its previous file.
    FilesOf(*panel, true,
            [self = QPointer<TQuickView>(this), panel = QPointer<TPanelSlot>(panel),
             sheet = QPointer<QWidget>(Sheet)](const QStringList &Files, bool Temporary) {
                if (self && panel && sheet)
                    self->ShowInSheet(panel, sheet, Files, Temporary);
            });
}

void TQuickView::ShowInSheet(TPanelSlot *Panel, QWidget *Sheet, const QStringList &Files, bool Temporary)
{
    TPreviewViewer *preview = PreviewIn(Sheet);
    if (!preview && PreviewViewerMaker()) {
        // The files show once the viewer can be made; requests made
        // meanwhile follow in their order, and the last one stays.
        const auto again = [this, panel = QPointer<TPanelSlot>(Panel), Sheet, Files, Temporary] {
            if (panel)
                ShowInSheet(panel, Sheet, Files, Temporary);
        };
        // A false answer means that the ready check has kept the callback, which runs this method
        // again from the top. Of two waiting requests the first makes the viewer, and the second
        // finds it through PreviewIn and just replaces the files. Sheet is the owner handed over,
        // so the callback is not due once it is gone.
        if (PreviewViewerReady() && !PreviewViewerReady()(Sheet, again))
            return;
        preview = PreviewViewerMaker()(Sheet);
        // The sheet must already have a layout. This branch runs once per viewer, so the close
        // signal is connected once too.
        Sheet->layout()->addWidget(preview);
        connect(preview, &TPreviewViewer::CloseRequested, this, [this, Sheet] { CloseEmbeddedViewer(Sheet); });
    }
    if (!preview)
        return;
    TakeLastSearch(Panel);
    // The first path is then stored for PreviewFollowsFocus to compare with. A left panel fills
    // EmbeddedViewFilePathLeft although its viewer is on the right; with no files, value(0) gives
    // an empty string.
    preview->ShowFiles(Files, Temporary);
    (OnLeft(Panel) ? EmbeddedViewFilePathLeft : EmbeddedViewFilePathRight) = Files.value(0);
    // The panel keeps the keyboard: the preview follows it.
    Panel->FocusList();
}

void TQuickView::PreviewFollowsFocus(TPanelSlot *Panel)
{
    if (!Panel)
        return;
    const bool left = OnLeft(Panel);
    if (!SheetShown(VisualSheet(!left)))
        return;
    panels::TFrame2 *frame = FrameOf(Panel);
    // Comparing with the remembered path avoids reloading the same file. If the left panel moves
    // from a.txt to b.txt, the paths differ and the preview is requested again; a second call on
    // b.txt does nothing once it has been shown.
    const QString focused = frame ? frame->QueryFocusedFilePath(false) : QString();
    if (focused != (left ? EmbeddedViewFilePathLeft : EmbeddedViewFilePathRight))
        ActQuickView(Panel);
}

void TQuickView::ReleaseFile(const QString &File)
{
    // Both sides are checked because both may show the file. The remembered path stays, so
    // PreviewFollowsFocus does not reopen the file while the focus remains on it.
    for (bool left : {true, false}) {
        TPreviewViewer *preview = PreviewIn(VisualSheet(left));
        if (preview && preview->ShownFile() == File)
            preview->ShowFiles({}, false);
    }
}

void TQuickView::ActEscape()
{
    TPanelSlot *panel = FMainWindow->FocusedPanel();
    panels::TFrame2 *frame = FrameOf(panel);
    if (!frame)
        return;
    // One branch runs per key press, so the order of the tests decides what closes first. A
    // running search is stopped before its results can be closed, and a preview beside the results
    // goes before the results themselves.
    QWidget *otherSheet = VisualSheet(!OnLeft(panel));
    if (frame->PanelInfoSizeDir->isVisible())
        panel->FocusList();
    else if (frame->InfoTipShownHere())
        frame->HideInfoTip();
    else if (frame->SearchRunning())
        frame->StopSearch();
    else if (frame->SearchMode() && SheetShown(otherSheet))
        CloseEmbeddedViewer(otherSheet);
    else if (frame->SearchMode()) {
        // What was typed in the form stays; from there the exit button
        // leaves the tool.
        const QWidget *form = frame->Search().pnlSearch;
        if (!form || !form->isAncestorOf(QApplication::focusWidget()))
            frame->CloseSearch();
    } else if (SheetShown(VisualSheet(true)) || SheetShown(VisualSheet(false)))
        CloseEmbeddedViewer(otherSheet);
    else if (frame->DrivesPaneOpened())
        frame->HideDrivesPane();
}

void TQuickView::CloseEmbeddedViewer(QWidget *Sheet)
{
    if (!Sheet)
        return;
    // The viewer widget stays in the sheet for the next preview; it is just emptied, even when the
    // sheet is not the visible tab.
    if (TPreviewViewer *preview = PreviewIn(Sheet))
        preview->ShowFiles({}, false);
    if (SheetShown(Sheet)) {
        // The remembered path is cleared on the opposite side, where its source panel is: closing
        // the left sheet clears EmbeddedViewFilePathRight.
        const bool left = Sheet == VisualSheet(true);
        (left ? FMainWindow->PCLeft : FMainWindow->PcRight)->setCurrentIndex(ExplorationSheet);
        (left ? EmbeddedViewFilePathRight : EmbeddedViewFilePathLeft).clear();
    }
}

} // namespace shell
