#pragma once

#include "viewer/media/uMMTypes.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

class QMenu;
class QWidget;

namespace viewer::media {

class TFullScreenForm;
class TSampleRing;

enum class TDetectedMediaType { dmtUnknown, dmtAudio, dmtVideo };

struct TTrackDescription {
    qint32 ID = 0;
    QString Name;
};

// What OpenMedia throws for a destination it cannot use.
class TMMWrapperError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One media back-end behind the interface the player talks to: open a file
// or stream into a widget, transport, position, volume, audio and subtitle
// streams, full screen. Lives and is used on the GUI thread; every event is
// a signal delivered there.
class TBaseMMWrapper : public QObject {
    Q_OBJECT
public:
    explicit TBaseMMWrapper(QObject *AParent = nullptr);
    ~TBaseMMWrapper() override;

    virtual TMMSelection Selection() const = 0;

    // Checks the destination (it must exist and have a parent; otherwise it
    // throws) and keeps it. Back-ends call it first. True when playback
    // started; false with LastError set.
    virtual bool OpenMedia(const QString &APath, QWidget *ADestControl);
    virtual TMMState PlayState() const = 0;
    virtual qint64 MediaPositionMSec() const = 0;
    virtual void SetMediaPositionMSec(qint64 AValue) = 0;
    qint64 MediaDurationMSec() const { return FMediaDurationMSec; }
    qint64 MediaVolume10() const { return FMediaVolume10; }
    virtual void SetMediaVolume10(qint64 AValue) = 0;
    bool HasVideo() const { return FHasVideo; }
    bool CanSeek() const { return FCanSeek; }
    QMenu *PopupMenu() const { return FPopupMenu; }
    virtual void SetPopupMenu(QMenu *AMenu) { FPopupMenu = AMenu; }
    virtual QString LastError() const { return FLastError; }
    virtual QString CurrentMediaPath() const { return FCurrentMediaPath; }
    // The audio tap of the back-end that has one (slot 0), else null.
    virtual std::shared_ptr<TSampleRing> AnalysisTap() const { return {}; }
    // The widget showing the picture; another one after it was re-created.
    virtual QWidget *VideoWidget() const = 0;

    int AudioCount() const { return FAudioCount; }
    int SubtitleCount() const { return FSubtitleCount; }
    virtual int AudioCurrent() const = 0;
    virtual void SetAudioCurrent(int AValue) = 0;
    virtual int SubtitleCurrent() const = 0;
    virtual void SetSubtitleCurrent(int AValue) = 0;
    // The i-th listed stream; outside the list "" and ID 0.
    virtual QString AudioDescription(int AItemIndex) const;
    virtual qint32 AudioID(int AItemIndex) const;
    virtual QString SubtitleDescription(int AItemIndex) const;
    virtual qint32 SubtitleID(int AItemIndex) const;

    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    // Leaves the wrapper ready for the next OpenMedia.
    virtual void Close() = 0;
    virtual void AdjustAspectRatio() = 0;
    virtual void VisualisationShowHide(bool AShow) = 0;

    // Full screen moves the destination and the control panel into a
    // borderless window on the main window's screen and back; it does not
    // wait for the window to close.
    bool FullScreen() const { return FFullScreen; }
    void SetFullScreen(bool AValue);
    TFullScreenForm *FullScreenForm() const;
    bool BlockScreenSaverInFullScreen = true;
    bool HideMouseCursorInFullScreen = false;
    QWidget *PanelControl() const { return FPanelControl; }
    void SetPanelControl(QWidget *AControl) { FPanelControl = AControl; }
    QWidget *DestControl() const { return FDestControl; }
    // A mouse move over the picture (global position): in full screen it
    // brings the hidden controls back.
    void VideoMouseMove(const QPoint &AGlobalPos);

Q_SIGNALS:
    void OnMediaOpen();
    void OnMediaError();
    void OnMediaEnded();
    void OnMediaMultiAudio();
    void OnMediaSubsFound();
    // The audio tap was made for new media, or goes (null).
    void OnMediaFilterGraphChanged(std::shared_ptr<viewer::media::TSampleRing> ATap);
    void OnMediaChangedFullscreenStatus();
    void OnClick();

protected:
    static QString QMViewMMUnableToRender();
    void ClearMediaFacts();

    qint64 FMediaDurationMSec = 0;
    bool FHasVideo = false;
    qint64 FMediaVolume10 = 0;
    QString FLastError;
    QString FCurrentMediaPath;
    QMenu *FPopupMenu = nullptr;
    QPointer<QWidget> FDestControl;
    QPointer<QWidget> FPanelControl;
    bool FCanSeek = false;
    QRect FOriginalVideoRect;
    int FAudioCount = 0;
    int FSubtitleCount = 0;
    std::vector<TTrackDescription> FAudioDescription;
    std::vector<TTrackDescription> FSubtitleDescription;

private:
    struct TPlacement;
    void EnterFullScreen();
    void LeaveFullScreen(bool ANotify);

    QPointer<TFullScreenForm> FFullScreenForm;
    bool FFullScreen = false;
    std::unique_ptr<TPlacement> FDestPlacement;
    std::unique_ptr<TPlacement> FPanelPlacement;
};

// Fits a picture of ASource into ADest keeping its proportions, centred.
QRect LetterboxRect(QSize ASource, const QRect &ADest);

} // namespace viewer::media
