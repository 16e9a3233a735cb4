#include "shell/uQuickView.h"

#include "foundation/uSettingsLists.h"
#include "shell/frmMainGui.h"
#include "shell/uQMListerManager.h"

#include <QLayout>
#include <QTabWidget>

namespace shell {

namespace {

constexpr int ExplorationSheet = 0;
constexpr int PreviewSheet = 1;

// The panel's files to view; a panel that cannot hand them over (an archive
// that fails to extract) gives none, with the reason in the log.
QStringList FilesOf(TPanelSlot &Panel, bool FocusedFileOnly, bool &Temporary)
{
    try {
        return Panel.FilesToView(FocusedFileOnly, Temporary);
    } catch (const std::exception &error) {
        qWarning("Quillenmark: nothing to view: %s", error.what());
        return {};
    }
}

TPreviewViewerMaker &PreviewViewerMaker()
{
    static TPreviewViewerMaker maker;
    return maker;
}

} // namespace

void RegisterPreviewViewerMaker(TPreviewViewerMaker Maker)
{
    PreviewViewerMaker() = std::move(Maker);
}

TQuickView::TQuickView(TfrmMainGui *MainWindow)
    : QObject(MainWindow)
    , FMainWindow(MainWindow)
{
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

TPreviewViewer *TQuickView::PreviewIn(QWidget *Sheet) const
{
    return Sheet ? Sheet->findChild<TPreviewViewer *>() : nullptr;
}

void TQuickView::ActQuickViewOut()
{
    TPanelSlot *panel = FMainWindow->FocusedPanel();
    if (!panel)
        return;
    bool temporary = false;
    const QStringList files = FilesOf(*panel, false, temporary);
    if (!files.isEmpty())
        GetListerManager().CreateNewQMLister(files, temporary, nullptr, foundation::BuildViewerSearchParam());
}

void TQuickView::ActQuickView()
{
    TPanelSlot *panel = FMainWindow->FocusedPanel();
    if (!panel || !PreviewViewerMaker())
        return;
    bool temporary = false;
    const QStringList files = FilesOf(*panel, true, temporary);
    if (files.isEmpty())
        return;
    const bool panelOnLeft = panel == FMainWindow->Frame21;
    QWidget *sheet = VisualSheet(!panelOnLeft);
    TPreviewViewer *preview = PreviewIn(sheet);
    if (!preview) {
        preview = PreviewViewerMaker()(sheet);
        sheet->layout()->addWidget(preview);
        connect(preview, &TPreviewViewer::CloseRequested, this, [this, sheet] { CloseEmbeddedViewer(sheet); });
    }
    (panelOnLeft ? FMainWindow->PcRight : FMainWindow->PCLeft)->setCurrentIndex(PreviewSheet);
    preview->ShowFiles(files, temporary);
    (panelOnLeft ? EmbeddedViewFilePathLeft : EmbeddedViewFilePathRight) = files.first();
    // The panel keeps the keyboard: the preview follows it.
    panel->FocusList();
}

bool TQuickView::EscapeClosesPreview()
{
    if (!SheetShown(VisualSheet(true)) && !SheetShown(VisualSheet(false)))
        return false;
    const bool panelOnLeft = FMainWindow->FocusedPanel() != FMainWindow->Frame22;
    CloseEmbeddedViewer(VisualSheet(!panelOnLeft));
    return true;
}

void TQuickView::CloseEmbeddedViewer(QWidget *Sheet)
{
    if (!Sheet)
        return;
    if (TPreviewViewer *preview = PreviewIn(Sheet))
        preview->ShowFiles({}, false);
    if (SheetShown(Sheet)) {
        const bool left = Sheet == VisualSheet(true);
        (left ? FMainWindow->PCLeft : FMainWindow->PcRight)->setCurrentIndex(ExplorationSheet);
        (left ? EmbeddedViewFilePathRight : EmbeddedViewFilePathLeft).clear();
    }
}

} // namespace shell
