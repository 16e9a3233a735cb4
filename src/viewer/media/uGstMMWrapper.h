#pragma once

#include "viewer/media/uBaseMMWrapper.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstStreamCollection GstStreamCollection;

namespace viewer::media {

// Paints the newest video frame, letterboxed on black, and passes mouse
// moves and clicks on to the wrapper that owns the picture.
class TVideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit TVideoSurface(QWidget *AParent);
    void SetFrame(QImage AFrame);
    void Clear();
    const QImage &Frame() const { return FFrame; }

Q_SIGNALS:
    void MouseMoved(const QPoint &AGlobalPos);
    void Clicked();
    void ContextMenuAsked(const QPoint &AGlobalPos);

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
    QImage FFrame;
};

// Slot 0: GStreamer's playbin3. Video goes through an appsink into a
// widget; the audio sink is a tee feeding the real sink and the analysis
// tap, whose samples reach the GUI thread through a lock-free ring. Bus
// messages are handed to the GUI thread by queued calls; the wrapper reacts
// only there. Each media gets a pipeline of its own; the one let go of is
// stopped and freed on a worker, so closing never waits for GStreamer. The audio sink can be replaced by a pipeline description in
// the environment variable QM_GST_AUDIO_SINK (tests use "fakesink sync=true").
class TGstMMWrapper : public TBaseMMWrapper {
    Q_OBJECT
public:
    explicit TGstMMWrapper(QObject *AParent = nullptr);
    ~TGstMMWrapper() override;

    TMMSelection Selection() const override { return mmselDS; }
    bool OpenMedia(const QString &APath, QWidget *ADestControl) override;
    TMMState PlayState() const override;
    qint64 MediaPositionMSec() const override;
    void SetMediaPositionMSec(qint64 AValue) override;
    void SetMediaVolume10(qint64 AValue) override;
    std::shared_ptr<TSampleRing> AnalysisTap() const override { return FTap; }
    QWidget *VideoWidget() const override { return FVideo; }
    int AudioCurrent() const override;
    void SetAudioCurrent(int AValue) override;
    int SubtitleCurrent() const override;
    void SetSubtitleCurrent(int AValue) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Close() override;
    void AdjustAspectRatio() override;
    void VisualisationShowHide(bool) override {}

    // The native video size (0 x 0 without video) and where the picture
    // shows inside the destination.
    QSize NativeVideoSize() const { return FOriginalVideoRect.size(); }
    QRect VideoRect() const;
    // The playbin's linear volume, 0 to 1.
    double PipelineVolume() const;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    // Queued from GStreamer's threads; messages of a pipeline let go of
    // are dropped.
    Q_INVOKABLE void HandleGstMessage(std::shared_ptr<GstMessage> AMessage, quint64 ASerial);
    Q_INVOKABLE void ShowNewestFrame();
    void ReleasePipeline();
    // Makes a pipeline for the media and takes it up; false when GStreamer
    // cannot make one.
    bool MakeOwnPipeline();
    // Sets the media's address and starts prerolling; false when the
    // pipeline refuses it at once.
    bool StartPreroll();
    void RestartStalledPreroll(quint64 ASerial);
    // Lets go of the pipeline that did not preroll and starts a new one.
    void RestartPreroll();
    void HandleMessage(GstMessage *AMessage);
    void MediaOpened();
    void MediaFailed(GstMessage *AMessage);
    void MediaEnded();
    void ListStreams();
    // Takes a collection posted by the pipeline, owning it.
    void TakeCollection(GstStreamCollection *ACollection);
    void KeepChosenTracks();
    bool ChosenTracksPlay() const;
    int CurrentOf(int AKind) const;
    int CountOf(int AKind) const;
    void SelectStream(int AKind, int AIndex);
    // Whether the streams last selected belong to the collection known.
    bool SelectionIsOfCollection() const;
    int TrackToSelect(int AKind) const;
    void SelectChosenTracks();

    std::shared_ptr<struct TGstPipeline> FPipe;
    // The playbin and video sink of FPipe, or null.
    GstElement *FPipeline = nullptr;
    GstElement *FVideoSink = nullptr;
    GstStreamCollection *FCollection = nullptr;
    QStringList FSelectedStreams;
    // The track the user chose of each kind (audio, video, subtitle) by its
    // number among the streams of that kind; -1 while none was chosen.
    std::array<int, 3> FChosenTracks{-1, -1, -1};
    // Counts the collections taken; the one whose streams were last asked
    // for.
    quint64 FCollectionNumber = 0;
    quint64 FRequestedCollection = 0;
    std::shared_ptr<TSampleRing> FTap;
    QPointer<TVideoSurface> FVideo;
    bool FOpenFired = false;
    int FPrerollRestarts = 0;
    // Stopped: paused at the start, and told apart from a pause.
    bool FStopped = false;
};

// Whether GStreamer with playbin3 and the app elements can run here.
bool GstBackEndAvailable();
// Starts GStreamer and loads the plug-in of its player element, from any
// thread: what the first pipeline would otherwise do on the window's thread.
void PrepareGStreamer();

} // namespace viewer::media
