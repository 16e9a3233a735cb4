#include "viewer/uViewerPreview.h"

#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "viewer/frmViewer.h"

#include <QAction>
#include <QSet>
#include <QVBoxLayout>

namespace viewer {

TViewerPreview::TViewerPreview(QWidget *Parent)
    : TPreviewViewer(Parent)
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
    connect(FFrame, &TFrmViewer::OnCloseQuery, this, &TPreviewViewer::CloseRequested);
    LeaveWindowKeysToTheWindow();
}

void TViewerPreview::LeaveWindowKeysToTheWindow()
{
    // A key both the main window and the preview claimed would do nothing
    // at all (Qt drops ambiguous shortcuts): the window's keys win.
    QSet<QKeySequence> taken;
    for (const QAction *action : window()->findChildren<QAction *>()) {
        const auto *owner = qobject_cast<const QWidget *>(action->parent());
        if (owner && (owner == FFrame || FFrame->isAncestorOf(owner)))
            continue;
        if (action->shortcutContext() != Qt::WidgetShortcut)
            for (const QKeySequence &key : action->shortcuts())
                taken.insert(key);
    }
    for (QAction *action : FFrame->findChildren<QAction *>()) {
        QList<QKeySequence> keys = action->shortcuts();
        keys.removeIf([&taken](const QKeySequence &AKey) { return taken.contains(AKey); });
        action->setShortcuts(keys);
    }
}

void TViewerPreview::ShowFiles(const QStringList &Files, bool Temporary)
{
    // The panel's last search is the preview's first one, as for a viewer
    // window.
    if (!foundation::ViewerSearchText.isEmpty()) {
        FFrame->LastSearchContent = foundation::ViewerSearchText;
        FFrame->LastSearchCaseSensitive = foundation::ViewerSearchCaseSensitive;
        FFrame->LastSearchWholeWord = foundation::ViewerSearchWholeWord;
        FFrame->LastSearchHexa = foundation::ViewerSearchHexa;
    }
    if (Files.isEmpty())
        FFrame->OpenFileList({}, false);
    else if (Files.first() != FFrame->FilePlaying())
        FFrame->OpenFileList(Files, Temporary);
}

QString TViewerPreview::ShownFile() const
{
    return FFrame->FilePlaying();
}

} // namespace viewer
