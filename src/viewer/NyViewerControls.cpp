/*
 * Puts a rich text view, or a picture box paired with a media player, behind the common control
 * interface, and makes the control a viewer mode needs. The media control first sorts a file into
 * picture or other media. A picture is read at once by the image box, while other media needs the
 * player, whose library may still have to be loaded. In that case the name waits in FWaitingFile
 * until PlayerModuleLoaded takes it up. Loading and unloading both go through ShowOnly, which
 * decides what is visible in the frame.
 */
#include "viewer/NyViewerControls.h"

#include "platform/ModuleLibrary.h"
#include "viewer/NyImageBox.h"
#include "viewer/NyxLinkOpen.h"
#include "viewer/NyxREProc.h"
#include "viewer/RichEditURL.h"
#include "viewer/uViewerModes.h"
#include "viewer/engine/NyViewerMsg.h"
#include "viewer/engine/NyxSProc.h"
#include "viewer/media/uMediaModule.h"

#include <QImageReader>
#include <QIODevice>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace viewer {

// The view is both sender and context of the connection, and the lambda holds nothing of this
// control, so a queued click is dropped once the view is gone.
TNyRichControl::TNyRichControl(QWidget *AParent)
    : FEdit(new TRichEditURL(AParent))
{
    FEdit->setObjectName(QStringLiteral("VRichEdit"));
    // Queued: the question a file link asks must not run inside the view's
    // mouse handling.
    QObject::connect(FEdit, &TRichEditURL::URLClick, FEdit,
                     [](const QString &AUrl) { TNyLinkOpener::Instance().Open(AUrl); }, Qt::QueuedConnection);
}

QWidget *TNyRichControl::Widget()
{
    return FEdit;
}

bool TNyRichControl::LoadFile(const QString &AFileName)
{
    return RE_LoadFile(*FEdit, AFileName, 0, 0, nullptr);
}

bool TNyRichControl::LoadStream(QIODevice *AStream)
{
    return AStream && RE_LoadStream(*FEdit, *AStream, 0, 0, nullptr);
}

void TNyRichControl::Unload()
{
    FEdit->clear();
}

// FImageBox is built with FFrame as its parent, so FFrame has to stay declared before it in the
// class: members are set up in declaration order.
TNyMediaControl::TNyMediaControl(QWidget *AParent)
    : FFrame(new QWidget(AParent))
    , FImageBox(new TNyImageBox(FFrame))
{
    FFrame->setObjectName(QStringLiteral("VMedia"));
    FImageBox->setObjectName(QStringLiteral("VImageBox"));
    auto *layout = new QVBoxLayout(FFrame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FImageBox);
    ShowOnly(nullptr);
    QObject::connect(FImageBox, &TNyImageBox::OnClick, FReceiver.get(), [this] { TellImageClicked(false); });
    QObject::connect(FImageBox, &TNyImageBox::OnContextPopup, FReceiver.get(), [this] { TellImageClicked(true); });
}

void TNyMediaControl::TellImageClicked(bool ARight)
{
    if (Events.ImageClicked)
        Events.ImageClicked(ARight);
}

// Makes the player on first need and keeps it, so its signals are connected once. After a failure
// FPlayer stays null, and the next media file tries again.
bool TNyMediaControl::MakePlayer()
{
    if (FPlayer)
        return true;
    FPlayer = media::MakeMediaPlayback(FFrame, FLastError);
    if (!FPlayer) {
        // Told from the event loop, as the web mode tells its own: the
        // viewer goes on meanwhile, and keeps no pointer across the message.
        QTimer::singleShot(0, FFrame, [error = FLastError] { ShowErrorBox(error, nullptr); });
        return false;
    }
    FPlayer->setObjectName(QStringLiteral("VMediaPlayer"));
    FFrame->layout()->addWidget(FPlayer);
    QObject::connect(FPlayer, &media::TMediaPlayback::OnError, FReceiver.get(), [this](const QString &AMessage) {
        // Stored before the event goes out, so a handler that asks LastError() gets this message.
        FLastError = AMessage;
        if (Events.Failed)
            Events.Failed(AMessage);
    });
    QObject::connect(FPlayer, &media::TMediaPlayback::OnMediaPlaybackEnd, FReceiver.get(), [this] {
        if (Events.PlaybackEnded)
            Events.PlaybackEnded();
    });
    return true;
}

QWidget *TNyMediaControl::Widget()
{
    return FFrame;
}

// Asked relative to the frame, so the answer holds even while the frame itself or a window around
// it is hidden.
bool TNyMediaControl::IsImage() const
{
    return FImageBox->isVisibleTo(FFrame);
}

// A null AShown hides both parts. The player is tested because it may not exist yet.
void TNyMediaControl::ShowOnly(QWidget *AShown)
{
    FImageBox->setVisible(AShown == FImageBox);
    if (FPlayer)
        FPlayer->setVisible(AShown == FPlayer);
}

bool TNyMediaControl::LoadFile(const QString &AFileName)
{
    FLastError.clear();
    FWaitingFile.clear();
    // The kind outranks the name: with mkMedia a .png goes to the player. In mkAuto the image list
    // decides, and that list is empty while ExtImagesUse is off, so a .png then counts as media
    // too.
    const bool picture = FKind == mkPicture
                         || (FKind == mkAuto && IsExtensionInList(AFileName, EffectiveExtImages(NyViewerOptions())));
    if (picture) {
        ShowOnly(FImageBox);
        return FImageBox->LoadFromFile(AFileName, &FLastError);
    }
    if (!FPlayer && !platform::IsModuleReady(QLatin1String(media::MediaModuleLibrary))) {
        ShowOnly(nullptr);
        FWaitingFile = AFileName;
        // One load serves every file that waits: if a.mp4 and then b.mp4 are asked for before the
        // library is there, only the name changes, and b.mp4 plays.
        if (!FPlayerWait) {
            FPlayerWait = std::make_unique<QObject>();
            platform::LoadModuleInBackground(QLatin1String(media::MediaModuleLibrary), media::PrepareMediaEntryName,
                                             FPlayerWait.get(),
                                             [this](const QString &AError) { PlayerModuleLoaded(AError); });
        }
        // True means the file was taken, not that it plays. A library that fails to load shows up
        // later, in LastError() and an error box.
        return true;
    }
    return PlayFile(AFileName);
}

bool TNyMediaControl::PlayFile(const QString &AFileName)
{
    if (!MakePlayer()) {
        ShowOnly(nullptr);
        return false;
    }
    ShowOnly(FPlayer);
    if (Events.PlayerStarting)
        Events.PlayerStarting();
    FPlayer->LoadFromFile(AFileName);
    // A file the player cannot play is reported through OnError, not by this result.
    return true;
}

// The file asked for last plays, unless another took its place meanwhile.
void TNyMediaControl::PlayerModuleLoaded(const QString &AError)
{
    // Ending the wait first turns IsLoadingPlayer() false, and lets a later file start a new load
    // if this one failed.
    FPlayerWait.reset();
    const QString file = std::exchange(FWaitingFile, QString());
    if (file.isEmpty())
        return;
    if (!AError.isEmpty()) {
        FLastError = AError;
        ShowErrorBox(AError, nullptr);
        return;
    }
    PlayFile(file);
}

bool TNyMediaControl::LoadStream(QIODevice *AStream)
{
    if (!AStream)
        return false;
    AStream->seek(0);
    QImageReader reader(AStream);
    // Decoded before anything is switched, so a stream without a readable picture leaves the
    // display as it was.
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;
    ShowOnly(FImageBox);
    FImageBox->LoadPicture(picture);
    return true;
}

void TNyMediaControl::Unload()
{
    // The library load may still finish; with no name left, PlayerModuleLoaded then plays nothing.
    FWaitingFile.clear();
    FImageBox->Unload();
    if (FPlayer)
        FPlayer->Unload();
    ShowOnly(nullptr);
}

std::unique_ptr<TNyViewerModeControl> MakeNyViewerModeControl(TNyViewerMode AMode, QWidget *AParent)
{
    switch (AMode) {
    case vmodeRTF: return std::make_unique<TNyRichControl>(AParent);
    case vmodeWeb: return MakeWebModeControl(AParent);
    case vmodeMedia: return std::make_unique<TNyMediaControl>(AParent);
    default: return nullptr;
    }
}

} // namespace viewer
