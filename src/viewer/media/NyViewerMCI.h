#pragma once

#include <QWidget>

class QAudioOutput;
class QMediaPlayer;
class QSlider;
class QTimer;
class QToolButton;

namespace viewer {

// The viewer's small media player: Play, Pause and Stop, and a track bar
// that follows the position and seeks when moved.
class TMediaFrame : public QWidget {
    Q_OBJECT

public:
    explicit TMediaFrame(QWidget *AParent = nullptr);
    ~TMediaFrame() override;

    void SetFileName(const QString &AFileName);
    QString FileName() const { return FFileName; }
    void Close();
    // Plays when not playing, pauses when playing.
    void PlayPause();

    QMediaPlayer *Player() const { return P; }
    QSlider *TrackBar() const { return TrackBar1; }
    QToolButton *PlayButton() const { return FPlay; }
    QToolButton *PauseButton() const { return FPause; }
    QToolButton *StopButton() const { return FStop; }
    // Follows the player: the track bar shows its position, and a player
    // at its end goes back to the start and stops.
    void Timer1Timer();

private:
    void TrackBar1Change(int AValue);

    QMediaPlayer *P;
    QAudioOutput *FAudio;
    QSlider *TrackBar1;
    QTimer *Timer1;
    QToolButton *FPlay;
    QToolButton *FPause;
    QToolButton *FStop;
    QString FFileName;
    bool FBusy = false;
};

} // namespace viewer
