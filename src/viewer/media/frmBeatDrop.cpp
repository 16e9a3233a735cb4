#include "viewer/media/frmBeatDrop.h"

#include "viewer/media/uAudioEndPointWatcher.h"

#include <QDir>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace viewer {

namespace {
constexpr int FrameIntervalMs = 1000 / 35;
}

TfrmBeatDrop::TfrmBeatDrop(QWidget *Parent)
    : QOpenGLWidget(Parent)
    , FFactory(CreateProjectMEngine)
{
    setMinimumSize(64, 48);
    FFrameTimer.setInterval(FrameIntervalMs);
    connect(&FFrameTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

TfrmBeatDrop::~TfrmBeatDrop()
{
    Close();
    // The context goes in the base class's destructor, after this part.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
}

QString TfrmBeatDrop::DefaultPresetFolder()
{
    return QStringLiteral("/usr/share/projectM/presets");
}

bool TfrmBeatDrop::OpenGLAvailable()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    return context.create() && context.makeCurrent(&surface);
}

void TfrmBeatDrop::SetEngineFactory(TVisualiserEngineFactory Factory)
{
    FFactory = std::move(Factory);
}

bool TfrmBeatDrop::open(const QString &PresetFolder)
{
    if (FBeatDropLoaded || !QDir(PresetFolder).exists())
        return false;
    FPresetFolder = PresetFolder;
    FBeatDropLoaded = true;
    FPresetNameShowing = false;
    if (!FAudioDevicesWatcher) {
        FAudioDevicesWatcher = new TAudioDevicesWatcher(this);
        connect(FAudioDevicesWatcher, &TAudioDevicesWatcher::OnDefaultDeviceChangedEvent, this,
                &TfrmBeatDrop::Restart);
    }
    FFrameTimer.start();
    update();
    return true;
}

void TfrmBeatDrop::Close()
{
    FFrameTimer.stop();
    // Close may run from the watcher's own signal.
    if (FAudioDevicesWatcher)
        FAudioDevicesWatcher->deleteLater();
    FAudioDevicesWatcher = nullptr;
    DropEngine();
    FBeatDropLoaded = false;
    update();
}

void TfrmBeatDrop::DropEngine()
{
    if (FEngine && context()) {
        // The engine frees its GL objects in its own context.
        makeCurrent();
        FEngine.reset();
        doneCurrent();
    }
    FEngine.reset();
}

// A new default output: a fresh engine starts with the next frame.
void TfrmBeatDrop::Restart()
{
    if (!FBeatDropLoaded)
        return;
    DropEngine();
    update();
}

void TfrmBeatDrop::StartEngine()
{
    QString error;
    FEngine = FFactory(FPresetFolder, width() * devicePixelRatio(), height() * devicePixelRatio(), error);
    if (!FEngine) {
        FFrameTimer.stop();
        FBeatDropLoaded = false;
        // Reported once the frame is done, so no signal runs inside paintGL.
        QMetaObject::invokeMethod(this, [this, error] { Close(); Q_EMIT OnBeatDropFailed(error); },
                                  Qt::QueuedConnection);
        return;
    }
    ++FEnginesStarted;
    if (FPresetNameShowing)
        FEngine->ToggleTitle();
}

void TfrmBeatDrop::initializeGL()
{
    // Moved to another window (full screen) without contexts shared across
    // the process, the widget gets a new context: the engine's GL objects go
    // with the old one, and a fresh engine starts with the next frame.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TfrmBeatDrop::DropEngine, Qt::DirectConnection);
}

void TfrmBeatDrop::paintGL()
{
    if (FBeatDropLoaded && !FEngine)
        StartEngine();
    if (!FEngine) {
        context()->functions()->glClearColor(0, 0, 0, 1);
        context()->functions()->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    FEngine->RenderFrame();
    ++FFramesDrawn;
}

void TfrmBeatDrop::resizeGL(int Width, int Height)
{
    if (FEngine)
        FEngine->Resize(Width * devicePixelRatio(), Height * devicePixelRatio());
}

void TfrmBeatDrop::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton)
        Q_EMIT OnBeatDropClicked();
    QOpenGLWidget::mousePressEvent(Event);
}

void TfrmBeatDrop::AddPCM(const float *Samples, int Frames, int Channels)
{
    if (FEngine && Samples && Frames > 0)
        FEngine->AddPCM(Samples, Frames, Channels);
}

void TfrmBeatDrop::PresetNextSoftCut()
{
    if (FEngine)
        FEngine->SelectNext(false);
}

void TfrmBeatDrop::PresetNextHardCut()
{
    if (FEngine)
        FEngine->SelectNext(true);
}

void TfrmBeatDrop::PresetPrevious()
{
    if (FEngine)
        FEngine->SelectPrevious();
}

void TfrmBeatDrop::PresetShowHideTitle()
{
    if (!FEngine)
        return;
    FEngine->ToggleTitle();
    FPresetNameShowing = !FPresetNameShowing;
}

} // namespace viewer
