#pragma once

#include <QString>
#include <QWidget>

// The viewer's players live in a library of their own, with the media
// back-ends (GStreamer, Qt Multimedia, libvlc), the visualiser (projectM)
// and OpenGL. It is loaded the first time a viewer plays something, so a
// viewer that shows text or pictures never maps them.
namespace viewer::media {

class TMediaPlayerFrame;

// The small player of the viewer control's media mode.
class TMediaPlayback : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Starts playing the file; a file that cannot be played is told by the
    // player itself.
    virtual void LoadFromFile(const QString &AFileName) = 0;
    virtual void Unload() = 0;
    // The file loaded last; empty after Unload.
    virtual QString FileName() const = 0;
    // Toggles between playing and pausing.
    virtual void MediaPause() = 0;
    // Volume steps 0 (silent) to 10.
    virtual int MediaVolume() const = 0;
    virtual void SetMediaVolume(int AStep) = 0;
    virtual bool MediaMute() const = 0;
    virtual void SetMediaMute(bool AValue) = 0;

Q_SIGNALS:
    void OnMediaPlaybackEnd();
    // A file that cannot be played: the text names the file and the reason.
    void OnError(const QString &AMessage);
};

// The entries that library exports with C linkage, under these names.
using TMakeMediaPlayerFrameEntry = TMediaPlayerFrame *(*)(QWidget *AParent);
using TMakeMediaPlaybackEntry = TMediaPlayback *(*)(QWidget *AParent);
using TPrepareMediaEntry = void (*)();
inline constexpr char MediaModuleLibrary[] = "libqm_viewer_media.so";
inline constexpr char MakeMediaPlayerFrameEntryName[] = "qm_viewer_make_media_player_frame";
inline constexpr char MakeMediaPlaybackEntryName[] = "qm_viewer_make_media_playback";
// Run on the worker that loads the library (platform::LoadModuleInBackground).
inline constexpr char PrepareMediaEntryName[] = "qm_viewer_media_prepare";

// The viewer window's player, a child of AParent; null when the library
// cannot be loaded, with the reason in Error.
TMediaPlayerFrame *MakeMediaPlayerFrame(QWidget *AParent, QString &Error);
// The viewer control's player, a child of AParent; null as above.
TMediaPlayback *MakeMediaPlayback(QWidget *AParent, QString &Error);

} // namespace viewer::media
