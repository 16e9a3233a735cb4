#include "viewer/uViewerPreview.h"

#include "foundation/uSettingsPaths.h"
#include "viewer/frmViewer.h"

#include <QAction>
#include <QVBoxLayout>

namespace viewer {

TViewerPreview::TViewerPreview(QWidget *Parent)
    : shell::TPreviewViewer(Parent)
    , FFrame(new TFrmViewer(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FFrame);
    FFrame->Settings().LoadFromFile(foundation::IniFilePath, QStringLiteral("QuickView"));
    FFrame->UpdateViewerSettings();
    // The panel keeps the keyboard while the preview follows it.
    FFrame->ForceFocusInTextMode = false;
    FFrame->CloseAction()->setVisible(true);
    connect(FFrame, &TFrmViewer::OnCloseQuery, this, &shell::TPreviewViewer::CloseRequested);
}

void TViewerPreview::ShowFiles(const QStringList &Files, bool Temporary)
{
    if (Files.isEmpty())
        FFrame->OpenFileList({}, false);
    else if (Files.first() != FFrame->FilePlaying())
        FFrame->OpenFileList(Files, Temporary);
}

QString TViewerPreview::ShownFile() const
{
    return FFrame->FilePlaying();
}

void RegisterViewerPreview()
{
    shell::RegisterPreviewViewerMaker([](QWidget *Parent) { return new TViewerPreview(Parent); });
}

} // namespace viewer
