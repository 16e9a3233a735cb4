#pragma once

#include "viewer/media/uProjectMEngine.h"

#include <QOpenGLWidget>
#include <QPointer>
#include <QTimer>

#include <memory>

// The visualiser inside the player's picture area: projectM draws into this
// widget from the audio the media back-end hands to AddPCM. Without OpenGL
// or presets it reports OnBeatDropFailed and the player shows the album
// picture instead.
namespace viewer {

class TAudioDevicesWatcher;

class TfrmBeatDrop : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit TfrmBeatDrop(QWidget *Parent = nullptr);
    ~TfrmBeatDrop() override;

    static QString DefaultPresetFolder();
    // Whether this display can give an OpenGL context at all.
    static bool OpenGLAvailable();
    // Tests put a fake engine in place of projectM.
    void SetEngineFactory(TVisualiserEngineFactory Factory);

    // Starts the visualiser with the presets of the folder; false when it
    // runs already or the folder does not exist. The engine itself starts
    // with the first frame, when the GL context is there.
    bool open(const QString &PresetFolder);
    void Close();
    bool BeatDropLoaded() const { return FBeatDropLoaded; }
    // True once an engine draws.
    bool EngineRunning() const { return FEngine != nullptr; }
    int FramesDrawn() const { return FFramesDrawn; }
    int EnginesStarted() const { return FEnginesStarted; }
    bool PresetNameShowing() const { return FPresetNameShowing; }

    void PresetNextSoftCut();
    void PresetNextHardCut();
    void PresetPrevious();
    void PresetShowHideTitle();

public Q_SLOTS:
    // Interleaved float samples, Frames per channel; dropped while no
    // engine runs.
    void AddPCM(const float *Samples, int Frames, int Channels);

Q_SIGNALS:
    void OnBeatDropClicked();
    void OnBeatDropFailed(const QString &Reason);

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int Width, int Height) override;
    void mousePressEvent(QMouseEvent *Event) override;

private:
    void StartEngine();
    void DropEngine();
    void Restart();

    TVisualiserEngineFactory FFactory;
    std::unique_ptr<IVisualiserEngine> FEngine;
    QPointer<TAudioDevicesWatcher> FAudioDevicesWatcher;
    QTimer FFrameTimer;
    QString FPresetFolder;
    bool FBeatDropLoaded = false;
    bool FPresetNameShowing = false;
    int FFramesDrawn = 0;
    int FEnginesStarted = 0;
};

} // namespace viewer
