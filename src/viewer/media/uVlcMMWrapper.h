#pragma once

#include "viewer/media/uBaseMMWrapper.h"

#include <QStringList>

#include <memory>

namespace viewer::media {

class TVideoSurface;
struct TVlcBridge;
struct TVlcPlayer;

// Slot 2: libvlc 3, loaded at run time ("libvlc.so.5"), so the program runs
// without it. Opening first describes the media (audio or video, at most
// 1000 ms, without playing it); audio gets libvlc's "goom" picture. Events
// come on libvlc's threads and are queued to the GUI thread; stopping and
// releasing a player run on a worker, so the GUI thread never waits for
// libvlc to leave the playing state. Extra libvlc arguments come from the
// environment variable QM_VLC_ARGS (tests: "--aout=dummy --vout=dummy").
class TVlcMMWrapper : public TBaseMMWrapper {
    Q_OBJECT
public:
    explicit TVlcMMWrapper(QObject *AParent = nullptr);
    ~TVlcMMWrapper() override;

    TMMSelection Selection() const override { return mmselVLC; }
    // False without LastError when libvlc cannot be loaded.
    bool OpenMedia(const QString &APath, QWidget *ADestControl) override;
    TMMState PlayState() const override;
    qint64 MediaPositionMSec() const override;
    void SetMediaPositionMSec(qint64 AValue) override;
    void SetMediaVolume10(qint64 AValue) override;
    QWidget *VideoWidget() const override;
    int AudioCurrent() const override;
    void SetAudioCurrent(int AValue) override;
    int SubtitleCurrent() const override;
    void SetSubtitleCurrent(int AValue) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Close() override;
    void AdjustAspectRatio() override;
    void VisualisationShowHide(bool AShow) override;

    TDetectedMediaType DetectedMediaType() const { return FDetectedMediaType; }
    // The per-media options given to libvlc for the current media.
    QStringList MediaOptions() const { return FMediaOptions; }
    // What ExifTool last read, for media libvlc cannot tell: its file name
    // and its audio and video tag lines.
    void SetExifToolReading(const QString &AFileName, const QStringList &ATagsAudio, const QStringList &ATagsVideo);

private:
    // Queued from libvlc's threads.
    Q_INVOKABLE void HandleVlcEvent(int AType, qint64 AValue, quint64 ASerial);
    Q_INVOKABLE void ShowVlcFrame();
    void MediaParsed();
    // Asks ExifTool on a worker for a local file libvlc could not tell as
    // audio or video; the media is taken up again with the answer. False
    // when there is nothing to ask.
    bool AskExifTool();
    void ReadFacts();
    void ListStreams();

    std::shared_ptr<TVlcBridge> FBridge;
    std::shared_ptr<TVlcPlayer> FPlayer;
    QPointer<TVideoSurface> FVideo;
    TDetectedMediaType FDetectedMediaType = TDetectedMediaType::dmtUnknown;
    QStringList FMediaOptions;
    bool FAlreadyOpen = false;
    qint64 FVolume10 = -1;
    QString FExifFileName;
    QStringList FExifAudio;
    QStringList FExifVideo;
};

// Whether libvlc.so.5 loads and offers what the wrapper calls.
bool VlcBackEndAvailable();
// libvlc's player state as the wrappers' state.
TMMState VlcStateToMMState(int AState);
// The media type ExifTool's last reading tells, only when it read this very
// file (names compared ignoring case): audio tags first, then video tags.
TDetectedMediaType DetectedTypeFromExifTool(const QString &APath, const QString &AExifFileName,
                                            const QStringList &ATagsAudio, const QStringList &ATagsVideo);
// ExifTool's reading of a file for the media type: its name and its audio
// and video tag lines (none when the tool cannot read it). Runs the tool
// and waits for it: for workers only.
struct TExifMediaTags {
    QString FileName;
    QStringList Audio;
    QStringList Video;
};
TExifMediaTags ReadExifMediaTags(const QString &APath);
// Whether audio gets the "goom" picture: every libvlc but 1.x.
bool VlcVersionWantsGoom(const QString &AVersion);

} // namespace viewer::media
