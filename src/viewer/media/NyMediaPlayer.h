#pragma once

#include "viewer/media/uMediaModule.h"

#include <QPointer>

#include <array>

class QLabel;
class QTimer;
class QToolButton;

namespace viewer::media {
class TBaseMMWrapper;
class TMMWrappers;
class TOscilloscope;
} // namespace viewer::media

namespace viewer {

// Volume of the older player back-end, in hundredths of a decibel, for the
// viewer's volume steps 0 to 10. Stored settings hold such values.
constexpr std::array<int, 11> NyWMP64VolumeTable = {-9640, -2000, -1440, -1070, -810, -610, -450, -320, -200, -100, 0};
constexpr int NyMediaVolumeMax = 10;

int NyVolumeToWMP64(int AStep);
// The first step whose table value is at or above AValue; 0 if none.
int NyVolumeFromWMP64(int AValue);
int NyVolumeToWMP9(int AStep);
int NyVolumeFromWMP9(int AValue);
// The linear gain of a step: its decibels from the table.
float NyVolumeGain(int AStep);
int NyVolumeStepOfGain(float AGain);

// Whether any media back-end can run here; without one the player reports
// an error instead of playing.
bool NyMediaBackEndAvailable();

// The back-end numbers of the viewer's settings (MMFrameworkOrder).
constexpr int NyMediaBackEndGStreamer = 0;
constexpr int NyMediaBackEndQt = 1;
constexpr int NyMediaBackEndVlc = 2;

// Plays one audio or video file through the first media back-end of the
// settings' order that opens it; fires OnMediaPlaybackEnd a pause after the
// media ended. Below the picture a strip holds the play, stop and full
// screen buttons, the position and, with a back-end that taps the audio,
// the live picture of the sound; a file without pictures shows its facts
// (name, size, length) in place of the picture.
class TNyMediaPlayer : public media::TMediaPlayback {
    Q_OBJECT
public:
    explicit TNyMediaPlayer(QWidget *AParent = nullptr);
    ~TNyMediaPlayer() override;

    void LoadFromFile(const QString &AFileName) override;
    void Unload() override;
    QString FileName() const override { return FFileName; }
    // The back-ends to try, in order; those this machine lacks are passed
    // over, a back-end that cannot open the file hands it to the next, and
    // a file is refused when none of them plays it.
    void SetBackEndOrder(const QList<int> &AOrder) { FBackEndOrder = AOrder; }
    // Replaces the wrappers (tests make them with their own back-ends).
    media::TMMWrappers *Wrappers() const { return FWrappers; }
    // The text of the facts shown for a file without pictures.
    QString FactsText() const;
    QToolButton *PlayButton() const { return FPlayButton; }
    QToolButton *FullScreenButton() const { return FFullScreenButton; }
    media::TOscilloscope *Oscilloscope() const { return FOscilloscope; }
    void MediaPlay();
    void MediaPause() override;
    void MediaStop();

    int MediaVolume() const override;
    void SetMediaVolume(int AStep) override;
    bool MediaMute() const override;
    void SetMediaMute(bool AValue) override;
    bool MediaLoop() const { return FLoop; }
    void SetMediaLoop(bool AValue);
    int MediaPlayCount() const { return FPlayCount; }
    void SetMediaPlayCount(int AValue);
    bool MediaAutoPlay() const { return FAutoPlay; }
    void SetMediaAutoPlay(bool AValue) { FAutoPlay = AValue; }
    bool MediaFit() const { return FFit; }
    void SetMediaFit(bool AValue);
    int MediaPlaylistPause() const;
    void SetMediaPlaylistPause(int AMs);

    // The back-end playing the file; null while none has opened it.
    media::TBaseMMWrapper *Player() const;

private:
    void OpenWithNextBackEnd();
    void WrapperOpened();
    void WrapperFailed();
    void WrapperEnded();
    void ApplyVolume();
    void UpdateFacts();
    void UpdateControls();

    media::TMMWrappers *FWrappers;
    QPointer<media::TBaseMMWrapper> FWrapper;
    QWidget *FVideo;
    QWidget *FControls;
    QTimer *FEndTimer;
    QTimer *FPositionTimer;
    QLabel *FFacts;
    QToolButton *FPlayButton;
    QToolButton *FStopButton;
    QToolButton *FFullScreenButton;
    QLabel *FPosition;
    media::TOscilloscope *FOscilloscope;
    QString FFileName;
    // The next entry of the order to try for this file, the reasons of the
    // back-ends that failed it, and whether one opened it.
    int FNextBackEnd = 0;
    QStringList FFailures;
    bool FOpened = false;
    int FPlaysDone = 0;
    bool FMute = false;
    QList<int> FBackEndOrder = {NyMediaBackEndGStreamer, NyMediaBackEndQt, NyMediaBackEndVlc};
    int FVolume = NyMediaVolumeMax;
    bool FLoop = false;
    int FPlayCount = 1;
    bool FAutoPlay = true;
    bool FFit = true;
};

} // namespace viewer
