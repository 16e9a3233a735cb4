#pragma once

#include "viewer/NyViewer.h"

#include <functional>
#include <memory>

namespace viewer {

class TRichEditURL;
class TNyImageBox;

namespace media {
class TMediaPlayback;
}

// Rich text and plain text in the rich view.
class TNyRichControl : public TNyViewerModeControl {
public:
    explicit TNyRichControl(QWidget *AParent);
    QWidget *Widget() override;
    bool LoadFile(const QString &AFileName) override;
    bool LoadStream(QIODevice *AStream) override;
    void Unload() override;
    TRichEditURL *Edit() const { return FEdit; }

private:
    TRichEditURL *FEdit;
};

// What the media control takes a file for: by the extension lists, or as
// the viewer window's picture or media mode says.
enum TNyMediaKind { mkAuto, mkPicture, mkMedia };

// What the media control tells its viewer: a file the player could not
// play (the text names it and the reason), the end of playback, and
// clicks on the picture.
struct TNyMediaEvents {
    std::function<void(const QString &AMessage)> Failed;
    std::function<void()> PlaybackEnded;
    // The player is about to play a file: the viewer's volume goes to it.
    std::function<void()> PlayerStarting;
    std::function<void(bool ARight)> ImageClicked;
};

// Pictures in the picture box, other media in the media player; the one
// not in use is hidden. The player, and the library it lives in, comes with
// the first file that is no picture: the library is loaded on a worker, and
// the file plays when it is there.
class TNyMediaControl : public TNyViewerModeControl {
public:
    explicit TNyMediaControl(QWidget *AParent);
    QWidget *Widget() override;
    bool LoadFile(const QString &AFileName) override;
    // Streams are pictures only.
    bool LoadStream(QIODevice *AStream) override;
    void Unload() override;
    TNyImageBox *ImageBox() const { return FImageBox; }
    // Null until a file needed it and its library was loaded, and when that
    // library cannot be loaded.
    media::TMediaPlayback *Player() const { return FPlayer; }
    // Whether a file waits for the player's library.
    bool IsLoadingPlayer() const { return FPlayerWait != nullptr; }
    bool IsImage() const;
    void SetKind(TNyMediaKind AValue) { FKind = AValue; }
    // Why the last picture or the player could not be loaded.
    QString LastError() const override { return FLastError; }
    TNyMediaEvents Events;

private:
    void ShowOnly(QWidget *AShown);
    bool MakePlayer();
    bool PlayFile(const QString &AFileName);
    void PlayerModuleLoaded(const QString &AError);
    void TellImageClicked(bool ARight);

    TNyMediaKind FKind = mkAuto;
    QString FLastError;
    // The receiver of the signals of the box and the player: gone with the
    // control, so they never reach a deleted one.
    std::unique_ptr<QObject> FReceiver = std::make_unique<QObject>();
    QWidget *FFrame;
    TNyImageBox *FImageBox;
    media::TMediaPlayback *FPlayer = nullptr;
    // Lives while a file waits for the player's library; with the control
    // gone, so is the wait.
    std::unique_ptr<QObject> FPlayerWait;
    QString FWaitingFile;
};

// The control of the rich text, web and media modes; null for other modes,
// and for the web mode when its library cannot be loaded (the user is told
// why).
std::unique_ptr<TNyViewerModeControl> MakeNyViewerModeControl(TNyViewerMode AMode, QWidget *AParent);

} // namespace viewer
