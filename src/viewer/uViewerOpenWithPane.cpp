/*
 * Offers programs for the current file as a row of buttons or as one menu. In the full layout
 * FileOpened requests the handlers of the file's extension asynchronously, and HandlersLoaded
 * turns the answer into buttons. In the compact layout nothing is loaded ahead: the menu is filled
 * just before it shows. FExtension ties late answers and cache notices to the file now shown.
 */
#include "viewer/uViewerOpenWithPane.h"

#include "foundation/uAssocHandlers.h"
#include "viewer/QMViewerSearch.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace viewer {

TViewerOpenWithPane::TViewerOpenWithPane(std::function<QString()> FilePath, QWidget *Parent)
    : QWidget(Parent)
    , FFilePath(std::move(FilePath))
    , FFullBar(new QToolBar(this))
    , FCompactBar(new QToolBar(this))
    , FCompactMenu(new QMenu(LangConstOr("QMOpenWithMenu", "Open with"), this))
    , FFullActions(new QMenu(this))
{
    // The helper asks for the path through this callback instead of keeping a copy, so buttons
    // built earlier still get the file shown at the time of the call; with no file, Abort is set.
    FHelper = new foundation::TAssocHandlerSpTBXHelper(
        [this](QStringList &FilePaths, bool &Abort) {
            const QString path = FFilePath();
            FilePaths = {path};
            Abort = path.isEmpty();
        },
        this);
    FHelper->Owner = this;
    FHelper->OpenWithLabel.clear();
    FHelper->MoreLabel = LangConstOr("QMDriveMoreFav", "More...");
    FFullBar->setObjectName(QStringLiteral("tbAssocHandlers"));
    FFullBar->setWindowTitle(QStringLiteral("Handlers"));
    FFullBar->setIconSize(QSize(32, 32));
    FFullBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FCompactBar->setObjectName(QStringLiteral("tbAssocHandlersCompact"));
    FCompactBar->setWindowTitle(QStringLiteral("Compact Handlers"));
    FCompactMenu->setObjectName(QStringLiteral("smItOpenWithCompact"));
    auto *button = new QToolButton(FCompactBar);
    button->setObjectName(QStringLiteral("btnOpenWithCompact"));
    button->setText(FCompactMenu->title());
    button->setMenu(FCompactMenu);
    button->setPopupMode(QToolButton::InstantPopup);
    FCompactBar->addWidget(button);
    connect(FCompactMenu, &QMenu::aboutToShow, this, &TViewerOpenWithPane::FillCompactMenu);
    connect(&foundation::TAssocHandlerManager::Instance(), &foundation::TAssocHandlerManager::CacheClearForExt, this,
            &TViewerOpenWithPane::CacheCleared);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FFullBar);
    layout->addWidget(FCompactBar);
    // Has to come last, since it uses both bars and the action menu. It also calls FFilePath
    // through FileOpened, so the callback must already work while the pane is being constructed.
    SetCompact(false);
}

void TViewerOpenWithPane::SetCompact(bool ACompact)
{
    FCompact = ACompact;
    FCompactBar->setVisible(ACompact);
    FFullBar->setVisible(!ACompact);
    if (ACompact) {
        FFullBar->clear();
        FFullActions->clear();
    } else {
        FileOpened();
    }
}

void TViewerOpenWithPane::FileOpened()
{
    const QString path = FFilePath();
    FExtension = path.isEmpty() ? QString() : foundation::HandlerExtensionOf(path);
    // Cleared before the new answer arrives, so that programs for the previous type are not
    // offered meanwhile.
    FFullBar->clear();
    FFullActions->clear();
    if (FCompact || path.isEmpty())
        return;
    // The answer may come after the pane is gone; the guarded pointer is null by then and the
    // callback does nothing.
    const QPointer<TViewerOpenWithPane> alive(this);
    foundation::TAssocHandlerManager &manager = foundation::TAssocHandlerManager::Instance();
    manager.LoadHandlersAsync(
        FExtension,
        [alive](const QString &Extension, const foundation::TAssocHandlerList &) {
            if (alive)
                alive->HandlersLoaded(Extension);
        },
        manager.SharedImages());
}

void TViewerOpenWithPane::HandlersLoaded(const QString &AExtension)
{
    if (FCompact || AExtension.compare(FExtension, Qt::CaseInsensitive) != 0)
        return;
    FFullBar->clear();
    FHelper->PopulateSubMenuItem(FFullActions, FExtension, foundation::TAssocHandlerManager::Instance().SharedImages(),
                                 32, true);
    for (QAction *action : FFullActions->actions())
        if (!action->isSeparator())
            FFullBar->addAction(action);
    // One width for all buttons, enough for a short name.
    constexpr int ButtonWidthLimit = 220;
    // Two passes: find the widest button, then give that width to them all, up to the limit. Hints
    // of 90 and 150 give 150 for both; hints of 90 and 300 give 220.
    int width = 0;
    for (QAction *action : FFullBar->actions())
        if (QWidget *widget = FFullBar->widgetForAction(action))
            width = std::max(width, widget->sizeHint().width());
    for (QAction *action : FFullBar->actions())
        if (QWidget *widget = FFullBar->widgetForAction(action))
            widget->setFixedWidth(std::min(width, ButtonWidthLimit));
    Q_EMIT HandlersShown();
}

void TViewerOpenWithPane::FillCompactMenu()
{
    const QString path = FFilePath();
    FCompactMenu->clear();
    if (!path.isEmpty())
        FHelper->FillSubMenuItem(FCompactMenu, {path}, 32, true);
}

void TViewerOpenWithPane::CacheCleared(const QString &AExtension, bool AClearingDone)
{
    // The compact menu needs no refresh here, as it is rebuilt whenever it opens.
    if (AClearingDone && !FCompact && AExtension.compare(FExtension, Qt::CaseInsensitive) == 0)
        FileOpened();
}

} // namespace viewer
