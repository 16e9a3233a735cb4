/*
 * Holds what the back-ends share: the check of the destination widget, bounds-checked stream
 * lookups, and the move into full screen and back. Going in records a placement for the
 * destination and the panel, then reparents both into a new form. Both ways out, the form's Closed
 * signal and the destructor, run through LeaveFullScreen, which restores from those placements.
 * SetFullScreen(false) itself only closes the form.
 */
#include "viewer/media/uBaseMMWrapper.h"

#include "viewer/media/uFullScreenForm.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QScreen>
#include <QWidget>

namespace viewer::media {

// Where a control sat before full screen took it: parent, bounds and its
// place in the parent's box layout (the layout's "alignment").
struct TBaseMMWrapper::TPlacement {
    QPointer<QWidget> Control;
    QPointer<QWidget> Parent;
    QRect Geometry;
    bool Visible = true;
    QPointer<QBoxLayout> Layout;
    int LayoutIndex = -1;
    int Stretch = 0;

    // isVisibleTo records whether the control itself is shown, even while an ancestor is hidden.
    explicit TPlacement(QWidget *AControl)
        : Control(AControl), Parent(AControl->parentWidget()), Geometry(AControl->geometry()),
          Visible(AControl->isVisibleTo(AControl->parentWidget()))
    {
        if (Parent)
            Layout = qobject_cast<QBoxLayout *>(Parent->layout());
        if (Layout) {
            LayoutIndex = Layout->indexOf(AControl);
            if (LayoutIndex >= 0)
                Stretch = Layout->stretch(LayoutIndex);
        }
    }

    void Restore() const
    {
        // Either widget may have been destroyed during full screen; the guarded pointers then read
        // null and nothing is put back.
        if (!Control || !Parent)
            return;
        Control->setParent(Parent);
        // The index is capped because the layout may have shrunk: a recorded place 3 in a layout
        // now holding 2 items becomes 2, the end.
        if (Layout && LayoutIndex >= 0)
            Layout->insertWidget(std::min(LayoutIndex, Layout->count()), Control, Stretch);
        else
            Control->setGeometry(Geometry);
        // setParent hides a widget, so the recorded visibility has to be applied last.
        Control->setVisible(Visible);
    }
};

TBaseMMWrapper::TBaseMMWrapper(QObject *AParent)
    : QObject(AParent)
{
}

TBaseMMWrapper::~TBaseMMWrapper()
{
    // No notification here: it would call AdjustAspectRatio, which is pure virtual in this class,
    // after the back-end's part of the object is gone.
    LeaveFullScreen(false);
}

QString TBaseMMWrapper::QMViewMMUnableToRender()
{
    return QCoreApplication::translate("TBaseMMWrapper", "Unable to render this file");
}

bool TBaseMMWrapper::OpenMedia(const QString &, QWidget *ADestControl)
{
    if (!ADestControl)
        throw TMMWrapperError("TBaseMMWrapper.OpenMedia: DestControl cannot be \"nil\"");
    if (!ADestControl->parentWidget())
        throw TMMWrapperError("TBaseMMWrapper.OpenMedia: DestControl.Parent cannot be \"nil\"");
    FDestControl = ADestControl;
    return true;
}

// Resets only what describes the media; volume, path, last error and destination stay.
void TBaseMMWrapper::ClearMediaFacts()
{
    FMediaDurationMSec = 0;
    FHasVideo = false;
    FCanSeek = false;
    FOriginalVideoRect = {};
    FAudioCount = 0;
    FSubtitleCount = 0;
    FAudioDescription.clear();
    FSubtitleDescription.clear();
}

QString TBaseMMWrapper::AudioDescription(int AItemIndex) const
{
    return AItemIndex >= 0 && size_t(AItemIndex) < FAudioDescription.size() ? FAudioDescription[size_t(AItemIndex)].Name
                                                                             : QString();
}

qint32 TBaseMMWrapper::AudioID(int AItemIndex) const
{
    return AItemIndex >= 0 && size_t(AItemIndex) < FAudioDescription.size() ? FAudioDescription[size_t(AItemIndex)].ID
                                                                             : 0;
}

QString TBaseMMWrapper::SubtitleDescription(int AItemIndex) const
{
    return AItemIndex >= 0 && size_t(AItemIndex) < FSubtitleDescription.size()
               ? FSubtitleDescription[size_t(AItemIndex)].Name
               : QString();
}

qint32 TBaseMMWrapper::SubtitleID(int AItemIndex) const
{
    return AItemIndex >= 0 && size_t(AItemIndex) < FSubtitleDescription.size()
               ? FSubtitleDescription[size_t(AItemIndex)].ID
               : 0;
}

TFullScreenForm *TBaseMMWrapper::FullScreenForm() const
{
    return FFullScreenForm;
}

void TBaseMMWrapper::SetFullScreen(bool AValue)
{
    if (AValue == FFullScreen)
        return;
    if (AValue)
        EnterFullScreen();
    else if (FFullScreenForm)
        FFullScreenForm->close();
}

void TBaseMMWrapper::EnterFullScreen()
{
    if (!FDestControl)
        return;
    auto *form = new TFullScreenForm;
    FFullScreenForm = form;
    if (QScreen *screen = FDestControl->window()->screen())
        form->setGeometry(screen->geometry());
    form->BlockScreenSaver = BlockScreenSaverInFullScreen && FHasVideo;
    form->HideMouseCursor = HideMouseCursorInFullScreen;

    // Taken before setParent, because the placement reads the current parent, bounds and layout.
    FDestPlacement = std::make_unique<TPlacement>(FDestControl);
    FDestControl->setParent(form);
    FDestControl->show();
    form->DisplayControl = FDestControl;
    if (FPanelControl && FPanelControl != FDestControl) {
        FPanelPlacement = std::make_unique<TPlacement>(FPanelControl);
        FPanelControl->setParent(FDestControl);
        FPanelControl->show();
        form->ControlPanel = FPanelControl;
    }
    connect(form, &TFullScreenForm::Closed, this, [this] { LeaveFullScreen(true); });
    FFullScreen = true;
    Q_EMIT OnMediaChangedFullscreenStatus();
    // A slot of the signal above may already have left full screen, which clears this pointer.
    if (FFullScreenForm)
        FFullScreenForm->showFullScreen();
    AdjustAspectRatio();
}

void TBaseMMWrapper::LeaveFullScreen(bool ANotify)
{
    if (!FFullScreen)
        return;
    // Dropped first, so a nested call during the restore returns at the guard.
    FFullScreen = false;
    if (FFullScreenForm) {
        FFullScreenForm->DisplayControl = nullptr;
        FFullScreenForm->ControlPanel = nullptr;
    }
    // The panel sits inside the destination: it goes back first.
    if (FPanelPlacement)
        FPanelPlacement->Restore();
    if (FDestPlacement)
        FDestPlacement->Restore();
    FPanelPlacement.reset();
    FDestPlacement.reset();
    if (FFullScreenForm) {
        // Disconnected before hiding, so the form cannot trigger a second restore. Deletion is
        // deferred because this may be running inside the form's own Closed signal.
        FFullScreenForm->disconnect(this);
        FFullScreenForm->hide();
        FFullScreenForm->deleteLater();
    }
    FFullScreenForm = nullptr;
    if (!ANotify)
        return;
    AdjustAspectRatio();
    Q_EMIT OnMediaChangedFullscreenStatus();
}

void TBaseMMWrapper::VideoMouseMove(const QPoint &AGlobalPos)
{
    if (FFullScreen && FFullScreenForm)
        FFullScreenForm->FormMouseMove(AGlobalPos);
}

// A 1920x1080 picture in an 800x600 area at the origin becomes 800x450, placed 75 rows down. An
// empty source or destination returns the destination unchanged.
QRect LetterboxRect(QSize ASource, const QRect &ADest)
{
    if (ASource.isEmpty() || ADest.isEmpty())
        return ADest;
    const QSize fitted = ASource.scaled(ADest.size(), Qt::KeepAspectRatio);
    return QRect(ADest.left() + (ADest.width() - fitted.width()) / 2,
                 ADest.top() + (ADest.height() - fitted.height()) / 2, fitted.width(), fitted.height());
}

} // namespace viewer::media
