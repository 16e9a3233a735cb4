#pragma once

#include <QWidget>

#include <array>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QTimer;
class QToolButton;
class QVideoWidget;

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

// Qt's GStreamer back-end crashes when it is made without GStreamer's base
// plug-ins: without them the player reports an error instead of playing.
bool NyMediaBackEndAvailable();

// The back-end numbers of the viewer's settings (MMFrameworkOrder).
constexpr int NyMediaBackEndGStreamer = 0;
constexpr int NyMediaBackEndQt = 1;
constexpr int NyMediaBackEndVlc = 2;

// Plays one audio or video file; fires OnMediaPlaybackEnd a pause after the
// media ended. Below the picture a strip holds the play and stop buttons and
// the position; a file without pictures shows its facts (name, size,
// length, format) in place of the picture.
class TNyMediaPlayer : public QWidget {
    Q_OBJECT
public:
    explicit TNyMediaPlayer(QWidget *AParent = nullptr);
    ~TNyMediaPlayer() override;

    void LoadFromFile(const QString &AFileName);
    void Unload();
    QString FileName() const { return FFileName; }
    // The back-ends to try, in order; those this build lacks are passed
    // over, and a file is refused when none of them is here.
    void SetBackEndOrder(const QList<int> &AOrder) { FBackEndOrder = AOrder; }
    // The text of the facts shown for a file without pictures.
    QString FactsText() const;
    QToolButton *PlayButton() const { return FPlayButton; }
    void MediaPlay();
    void MediaPause(); // toggles between playing and pausing
    void MediaStop();

    int MediaVolume() const;
    void SetMediaVolume(int AStep);
    bool MediaMute() const;
    void SetMediaMute(bool AValue);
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

    // Null when no back-end is available.
    QMediaPlayer *Player() const { return FPlayer; }

Q_SIGNALS:
    void OnMediaPlaybackEnd();
    // A file that cannot be played: the text names the file and the reason.
    void OnError(const QString &AMessage);

private:
    void ApplyLoops();
    void UpdateFacts();
    void UpdateControls();

    QMediaPlayer *FPlayer;
    QAudioOutput *FAudio;
    QVideoWidget *FVideo;
    QTimer *FEndTimer;
    QLabel *FFacts;
    QToolButton *FPlayButton;
    QToolButton *FStopButton;
    QLabel *FPosition;
    QString FFileName;
    QList<int> FBackEndOrder = {NyMediaBackEndGStreamer, NyMediaBackEndQt, NyMediaBackEndVlc};
    int FVolume = NyMediaVolumeMax;
    bool FLoop = false;
    int FPlayCount = 1;
    bool FAutoPlay = true;
    bool FFit = true;
};

} // namespace viewer
