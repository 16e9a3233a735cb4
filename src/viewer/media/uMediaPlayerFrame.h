#pragma once

#include "foundation/uColorValues.h"
#include "viewer/media/uMMTypes.h"

#include <QString>
#include <QWidget>

#include <functional>

// What the viewer sees of its media player: a widget that opens one file at
// a time and reports back through plain callbacks. Nothing here needs the
// media libraries, so the player can live in a module loaded on demand.
namespace viewer::media {

// What an audio-only media shows in the picture area.
enum TVisualType { vtNone = 0, vtAlbumCover = 1, vtAudioVisualizer = 2 };

class TMediaPlayerFrame : public QWidget {
public:
    using QWidget::QWidget;

    // Run on the GUI thread once the player is done with its own reaction;
    // a handler may open the next file or close the player.
    std::function<void()> OnMediaOpen;
    std::function<void()> OnMediaError;
    std::function<void()> OnMediaEnded;
    std::function<void()> MMNeedNextFile;
    std::function<void()> MMNeedPrevFile;
    // The user changed RepeatList, AudioVisualType or the preset-name
    // switch: the viewer stores them.
    std::function<void()> OnSettingsChanged;
    // How many items the viewer's playlist holds (a single item repeats in
    // the player itself).
    std::function<int()> PlaylistCount;

    // Opens a file or stream address with the back-end MMFramework: true
    // when playback starts (an empty path: true, nothing opened), false
    // with LastError set when the back-end refused it.
    virtual bool OpenPath(const QString &APath) = 0;
    virtual void Close(bool AFreeBeatDrop) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop(bool AFreeBeatDrop) = 0;

    virtual QString LastError() const = 0;
    virtual TMMState PlaybackState() const = 0;
    virtual bool PlayingFullScreen() const = 0;
    virtual TMMSelection MMFramework() const = 0;
    virtual void SetMMFramework(TMMSelection AValue) = 0;
    virtual bool RepeatList() const = 0;
    virtual void SetRepeatList(bool AValue) = 0;
    virtual TVisualType AudioVisualType() const = 0;
    virtual void SetAudioVisualType(TVisualType AValue) = 0;
    virtual bool AudioVisBeatDropShowPresetName() const = 0;
    virtual void SetAudioVisBeatDropShowPresetName(bool AValue) = 0;
    // The colours of the live picture of the sound.
    virtual void SetWaveFFTRendererColors(foundation::TColor AColorBackground, foundation::TColor AColorChannelRight,
                                          foundation::TColor AColorChannelLeft, foundation::TColor AColorChannelMiddel,
                                          foundation::TColor AColorPeaks2And3, foundation::TColor AColorChannelDiff,
                                          bool AAllowClNone) = 0;
};

} // namespace viewer::media
