#pragma once

#include "viewer/media/uBaseMMWrapper.h"

class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;

namespace viewer::media {

// Slot 1: Qt Multimedia's player with its audio output and video widget,
// made on the first open and reused. It has no audio tap and no
// visualisation of its own.
class TQtMMWrapper : public TBaseMMWrapper {
    Q_OBJECT
public:
    explicit TQtMMWrapper(QObject *AParent = nullptr);
    ~TQtMMWrapper() override;

    TMMSelection Selection() const override { return mmselWMP9; }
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
    // Outside the list: -1, as the player numbers "no subtitles".
    qint32 SubtitleID(int AItemIndex) const override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Close() override;
    void AdjustAspectRatio() override;
    void VisualisationShowHide(bool) override {}

    QMediaPlayer *Player() const { return FPlayer; }
    QAudioOutput *AudioOutput() const { return FAudio; }

private:
    void MakePlayer(QWidget *ADestControl);
    void MediaOpened();

    QMediaPlayer *FPlayer = nullptr;
    QAudioOutput *FAudio = nullptr;
    QVideoWidget *FVideo = nullptr;
    bool FOpenFired = false;
};

// Qt's GStreamer back-end crashes when it is made without GStreamer's base
// plug-ins: without them this slot is not available.
bool QtBackEndAvailable();

} // namespace viewer::media
