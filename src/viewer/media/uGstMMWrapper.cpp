#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "viewer/media/uGstMMWrapper.h"

#include "viewer/media/uVisualFeed.h"

#include "platform/FileNameCodec.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace viewer::media {

namespace {

// The kinds of stream a user picks a track of, as indexes into the chosen
// tracks.
constexpr int KindAudio = 0;
constexpr int KindVideo = 1;
constexpr int KindSubtitle = 2;
constexpr GstStreamType KindTypes[] = {GST_STREAM_TYPE_AUDIO, GST_STREAM_TYPE_VIDEO, GST_STREAM_TYPE_TEXT};
// A preroll takes well under a second; one still under way after this long
// has stalled.
constexpr int PrerollPatienceMs = 8000;
constexpr int MaxPrerollRestarts = 2;

bool InitGStreamer()
{
    static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
    return ready;
}

bool HasElement(const char *AName)
{
    GstElementFactory *factory = gst_element_factory_find(AName);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

QString AudioSinkDescription()
{
    const QString custom = qEnvironmentVariable("QM_GST_AUDIO_SINK");
    return custom.isEmpty() ? QStringLiteral("autoaudiosink") : custom;
}

GstElement *ParseBin(const QString &ADescription)
{
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(ADescription.toUtf8().constData(), TRUE, &error);
    if (error) {
        g_error_free(error);
        if (bin)
            gst_object_unref(bin);
        return nullptr;
    }
    return bin;
}

GstElement *ChildOf(GstElement *ABin, const char *AName)
{
    return gst_bin_get_by_name(GST_BIN(ABin), AName);
}

QString UriOf(const QString &APath)
{
    const QUrl url(APath);
    if (!QFileInfo::exists(APath) && url.isValid() && url.scheme().size() > 1)
        return APath;
    const QByteArray name = platform::TextToFileName(QFileInfo(APath).absoluteFilePath());
    gchar *uri = gst_filename_to_uri(name.constData(), nullptr);
    const QString result = uri ? QString::fromUtf8(uri) : QString();
    g_free(uri);
    return result;
}

bool KindMatches(GstStreamType AType, int AKind)
{
    return (AType & KindTypes[AKind]) != 0;
}

QString StreamId(GstStream *AStream)
{
    return QString::fromUtf8(gst_stream_get_stream_id(AStream));
}

QString StreamName(GstStream *AStream)
{
    GstTagList *tags = gst_stream_get_tags(AStream);
    QString name;
    if (tags) {
        gchar *value = nullptr;
        if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &value) ||
            gst_tag_list_get_string(tags, GST_TAG_LANGUAGE_CODE, &value))
            name = QString::fromUtf8(value);
        g_free(value);
        gst_tag_list_unref(tags);
    }
    return name;
}

// A mapped frame lives as long as the QImage that shows it. It holds the
// buffer, not the sample: the sink reuses its sample and must be able to
// change it when new caps come, which it cannot while another holds it.
struct TMappedFrame {
    GstBuffer *Buffer;
    GstMapInfo Map;
};

void ReleaseFrame(void *AFrame)
{
    auto *frame = static_cast<TMappedFrame *>(AFrame);
    gst_buffer_unmap(frame->Buffer, &frame->Map);
    gst_buffer_unref(frame->Buffer);
    delete frame;
}

QImage ImageOf(GstSample *ASample)
{
    GstVideoInfo info;
    GstCaps *caps = gst_sample_get_caps(ASample);
    GstBuffer *buffer = gst_sample_get_buffer(ASample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return {};
    auto *frame = new TMappedFrame{gst_buffer_ref(buffer), {}};
    if (!gst_buffer_map(frame->Buffer, &frame->Map, GST_MAP_READ)) {
        gst_buffer_unref(frame->Buffer);
        delete frame;
        return {};
    }
    return QImage(frame->Map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                  GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32, ReleaseFrame, frame);
}

} // namespace

bool GstBackEndAvailable()
{
    return InitGStreamer() && HasElement("playbin3") && HasElement("appsink") && HasElement("tee") &&
           HasElement("audioconvert") && HasElement("videoconvert") && HasElement("videoflip");
}

void PrepareGStreamer()
{
    if (!InitGStreamer())
        return;
    if (GstPluginFeature *player = GST_PLUGIN_FEATURE(gst_element_factory_find("playbin3"))) {
        if (GstPluginFeature *loaded = gst_plugin_feature_load(player))
            gst_object_unref(loaded);
        gst_object_unref(player);
    }
}

TVideoSurface::TVideoSurface(QWidget *AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("videoSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void TVideoSurface::SetFrame(QImage AFrame)
{
    FFrame = std::move(AFrame);
    update();
}

void TVideoSurface::Clear()
{
    FFrame = QImage();
    update();
}

void TVideoSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!FFrame.isNull())
        painter.drawImage(LetterboxRect(FFrame.size(), rect()), FFrame);
}

void TVideoSurface::mouseMoveEvent(QMouseEvent *AEvent)
{
    Q_EMIT MouseMoved(AEvent->globalPosition().toPoint());
}

void TVideoSurface::mouseReleaseEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() == Qt::LeftButton)
        Q_EMIT Clicked();
    else if (AEvent->button() == Qt::RightButton)
        Q_EMIT ContextMenuAsked(AEvent->globalPosition().toPoint());
}

// What GStreamer's threads reach: the wrapper while it wants this
// pipeline's messages and frames, and the audio tap. Cleared under the lock
// before the wrapper lets go of the pipeline, so nothing is posted to a
// wrapper that is gone.
struct TGstBridge {
    // Tells this pipeline's messages from those of one let go of.
    const quint64 Serial = NextSerial();
    std::mutex Lock;
    TGstMMWrapper *Receiver = nullptr;
    std::shared_ptr<TSampleRing> Tap;
    QImage Newest;
    bool FramePosted = false;
    // The first change of state ended: the media prerolled or failed.
    bool Settled = false;
    std::condition_variable SettledChanged;

    static quint64 NextSerial()
    {
        static std::atomic<quint64> serial{0};
        return ++serial;
    }
};

// One playbin3 with its sinks, made per media. The last owner stops it,
// which joins its streaming threads: that runs on a worker.
struct TGstPipeline {
    GstElement *Pipeline = nullptr;
    GstElement *VideoSink = nullptr;
    GstElement *TapSink = nullptr;
    std::shared_ptr<TGstBridge> Bridge = std::make_shared<TGstBridge>();

    ~TGstPipeline()
    {
        if (Pipeline) {
            WaitUntilSettled();
            gst_element_set_state(Pipeline, GST_STATE_NULL);
            GstBus *bus = gst_element_get_bus(Pipeline);
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
        }
        for (GstElement *element : {VideoSink, TapSink, Pipeline})
            if (element)
                gst_object_unref(element);
    }

    // Stopping a pipeline while its type finding hands the stream on
    // deadlocks GStreamer's decoding bins (and the process then hangs at
    // its exit, waiting for this worker): a pipeline still finding its
    // media's type is given time to preroll or fail first.
    void WaitUntilSettled()
    {
        if (gst_element_get_state(Pipeline, nullptr, nullptr, 0) != GST_STATE_CHANGE_ASYNC)
            return;
        std::unique_lock lock(Bridge->Lock);
        Bridge->SettledChanged.wait_for(lock, std::chrono::seconds(5), [this] { return Bridge->Settled; });
    }
};

namespace {

// One worker, so pipelines are torn down one after the other.
QThreadPool &GstWorker()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

// Each callback of a pipeline owns a share of its bridge, which GStreamer
// lets go of once no call can come any more: a message posted while the
// pipeline stops, on a thread of GStreamer's, still finds the bridge alive.
gpointer ShareOf(const std::shared_ptr<TGstBridge> &ABridge)
{
    return new std::shared_ptr<TGstBridge>(ABridge);
}

void DropShare(gpointer AShare)
{
    delete static_cast<std::shared_ptr<TGstBridge> *>(AShare);
}

TGstBridge *BridgeOf(gpointer AShare)
{
    return static_cast<std::shared_ptr<TGstBridge> *>(AShare)->get();
}

GstBusSyncReply OnBusMessage(GstBus *, GstMessage *AMessage, gpointer ABridge)
{
    constexpr int wanted = GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_ASYNC_DONE |
                           GST_MESSAGE_STREAM_COLLECTION | GST_MESSAGE_STREAMS_SELECTED;
    if ((GST_MESSAGE_TYPE(AMessage) & wanted) == 0)
        return GST_BUS_DROP;
    TGstBridge *bridge = BridgeOf(ABridge);
    std::lock_guard guard(bridge->Lock);
    if (GST_MESSAGE_TYPE(AMessage) & (GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)) {
        bridge->Settled = true;
        bridge->SettledChanged.notify_all();
    }
    if (bridge->Receiver) {
        std::shared_ptr<GstMessage> message(gst_message_ref(AMessage), gst_message_unref);
        QMetaObject::invokeMethod(bridge->Receiver, "HandleGstMessage", Qt::QueuedConnection,
                                  Q_ARG(std::shared_ptr<GstMessage>, message),
                                  Q_ARG(quint64, bridge->Serial));
    }
    return GST_BUS_DROP;
}

GstFlowReturn OnVideoSample(GstAppSink *ASink, gpointer ABridge)
{
    TGstBridge *bridge = BridgeOf(ABridge);
    GstSample *sample = gst_app_sink_pull_sample(ASink);
    if (!sample)
        return GST_FLOW_OK;
    QImage frame = ImageOf(sample);
    gst_sample_unref(sample);
    std::lock_guard guard(bridge->Lock);
    bridge->Newest = std::move(frame);
    if (bridge->Receiver && !bridge->FramePosted) {
        bridge->FramePosted = true;
        QMetaObject::invokeMethod(bridge->Receiver, "ShowNewestFrame", Qt::QueuedConnection);
    }
    return GST_FLOW_OK;
}

GstFlowReturn OnTapSample(GstAppSink *ASink, gpointer ABridge)
{
    TGstBridge *bridge = BridgeOf(ABridge);
    GstSample *sample = gst_app_sink_pull_sample(ASink);
    if (!sample)
        return GST_FLOW_OK;
    GstAudioInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (gst_audio_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // Only the pipeline of the open media writes: the ring has one writer.
        std::lock_guard guard(bridge->Lock);
        if (bridge->Receiver)
            bridge->Tap->Write(reinterpret_cast<const float *>(map.data), map.size / sizeof(float),
                               GST_AUDIO_INFO_CHANNELS(&info));
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// playbin3's source bin splits a local file into its streams itself and
// hands each to the decoding bin as an input of its own. The decoding bin
// (GStreamer 1.22) then forgets an input whose stream ended before another
// input's stream began, and stopping the pipeline dereferences the forgotten
// input and crashes. Left whole, the file reaches the decoding bin as one
// input, whose streams it takes up together.
void KeepSourceUnsplit(GstElement *, GstElement *AElement, gpointer)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(AElement), "parse-streams"))
        g_object_set(AElement, "parse-streams", FALSE, nullptr);
}

std::shared_ptr<TGstPipeline> MakePipeline(const std::shared_ptr<TSampleRing> &ATap)
{
    if (!InitGStreamer())
        return {};
    GstElement *playbin = gst_element_factory_make("playbin3", nullptr);
    // The flip turns a video by its orientation tag (a phone held upright).
    GstElement *video = ParseBin(
        QStringLiteral("videoconvert ! videoflip video-direction=auto ! video/x-raw,format=BGRx ! appsink name=video"));
    // The tap's queue must hold as much as the sink's: a short leaky one
    // dropped nineteen buffers in twenty while the sink ran ahead.
    GstElement *audio = ParseBin(
        QStringLiteral("tee name=split ! queue ! audioconvert ! audioresample ! %1 "
                       "split. ! queue ! audioconvert ! "
                       "audio/x-raw,format=F32LE,layout=interleaved ! appsink name=tap sync=true drop=true max-buffers=1")
            .arg(AudioSinkDescription()));
    if (!playbin || !video || !audio) {
        for (GstElement *element : {playbin, video, audio})
            if (element)
                gst_object_unref(element);
        return {};
    }
    auto pipe = std::make_shared<TGstPipeline>();
    pipe->Bridge->Tap = ATap;
    pipe->Pipeline = GST_ELEMENT(gst_object_ref_sink(playbin));
    pipe->VideoSink = ChildOf(video, "video");
    pipe->TapSink = ChildOf(audio, "tap");
    GstAppSinkCallbacks videoCallbacks{};
    videoCallbacks.new_sample = OnVideoSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(pipe->VideoSink), &videoCallbacks, ShareOf(pipe->Bridge), DropShare);
    GstAppSinkCallbacks tapCallbacks{};
    tapCallbacks.new_sample = OnTapSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(pipe->TapSink), &tapCallbacks, ShareOf(pipe->Bridge), DropShare);
    g_object_set(pipe->Pipeline, "video-sink", video, "audio-sink", audio, nullptr);
    g_signal_connect(pipe->Pipeline, "element-setup", G_CALLBACK(KeepSourceUnsplit), nullptr);
    GstBus *bus = gst_element_get_bus(pipe->Pipeline);
    gst_bus_set_sync_handler(bus, OnBusMessage, ShareOf(pipe->Bridge), DropShare);
    gst_object_unref(bus);
    return pipe;
}

} // namespace

TGstMMWrapper::TGstMMWrapper(QObject *AParent)
    : TBaseMMWrapper(AParent), FTap(std::make_shared<TSampleRing>())
{
    qRegisterMetaType<std::shared_ptr<GstMessage>>("std::shared_ptr<GstMessage>");
}

TGstMMWrapper::~TGstMMWrapper()
{
    Close();
    delete FVideo.data();
}

void TGstMMWrapper::ReleasePipeline()
{
    FPipeline = nullptr;
    FVideoSink = nullptr;
    if (!FPipe)
        return;
    {
        std::lock_guard guard(FPipe->Bridge->Lock);
        FPipe->Bridge->Receiver = nullptr;
    }
    GstWorker().start([pipe = std::move(FPipe)]() mutable { pipe.reset(); });
    FPipe = nullptr;
}

void TGstMMWrapper::HandleGstMessage(std::shared_ptr<GstMessage> AMessage, quint64 ASerial)
{
    if (FPipe && FPipe->Bridge->Serial == ASerial)
        HandleMessage(AMessage.get());
}

void TGstMMWrapper::ShowNewestFrame()
{
    if (!FPipe)
        return;
    QImage frame;
    {
        std::lock_guard guard(FPipe->Bridge->Lock);
        FPipe->Bridge->FramePosted = false;
        frame = std::move(FPipe->Bridge->Newest);
    }
    if (FVideo && !frame.isNull())
        FVideo->SetFrame(std::move(frame));
}

bool TGstMMWrapper::MakeOwnPipeline()
{
    FPipe = MakePipeline(FTap);
    if (!FPipe) {
        FLastError = tr("GStreamer's playbin3 cannot be made");
        return false;
    }
    FPipe->Bridge->Receiver = this;
    FPipeline = FPipe->Pipeline;
    FVideoSink = FPipe->VideoSink;
    return true;
}

bool TGstMMWrapper::StartPreroll()
{
    const QString uri = UriOf(FCurrentMediaPath);
    g_object_set(FPipeline, "uri", uri.toUtf8().constData(), nullptr);
    if (uri.isEmpty() || gst_element_set_state(FPipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        ReleasePipeline();
        FLastError = QMViewMMUnableToRender();
        return false;
    }
    QTimer::singleShot(PrerollPatienceMs, this, [this, serial = FPipe->Bridge->Serial] { RestartStalledPreroll(serial); });
    return true;
}

// GStreamer's decodebin3 (1.22) now and then stops once it has chosen its
// streams, its threads idle, and never prerolls nor fails: such a pipeline
// is made anew, twice at most, as a user would open the file again.
void TGstMMWrapper::RestartStalledPreroll(quint64 ASerial)
{
    if (!FPipe || FPipe->Bridge->Serial != ASerial || FOpenFired || FPrerollRestarts >= MaxPrerollRestarts
        || gst_element_get_state(FPipeline, nullptr, nullptr, 0) != GST_STATE_CHANGE_ASYNC)
        return;
    RestartPreroll();
}

void TGstMMWrapper::RestartPreroll()
{
    ++FPrerollRestarts;
    ReleasePipeline();
    if (!MakeOwnPipeline() || !StartPreroll())
        Q_EMIT OnMediaError();
}

bool TGstMMWrapper::OpenMedia(const QString &APath, QWidget *ADestControl)
{
    TBaseMMWrapper::OpenMedia(APath, ADestControl);
    Close();
    FPrerollRestarts = 0;
    if (!MakeOwnPipeline())
        return false;
    if (!FVideo || FVideo->parentWidget() != ADestControl) {
        delete FVideo.data();
        FVideo = new TVideoSurface(ADestControl);
        connect(FVideo, &TVideoSurface::MouseMoved, this, &TBaseMMWrapper::VideoMouseMove);
        connect(FVideo, &TVideoSurface::Clicked, this, &TBaseMMWrapper::OnClick);
        connect(FVideo, &TVideoSurface::ContextMenuAsked, this, [this](const QPoint &at) {
            if (FPopupMenu)
                FPopupMenu->popup(at);
        });
        ADestControl->installEventFilter(this);
    }
    FVideo->setGeometry(ADestControl->rect());
    FVideo->show();
    FCurrentMediaPath = APath;
    FLastError.clear();
    Q_EMIT OnMediaFilterGraphChanged(FTap);
    return StartPreroll();
}

void TGstMMWrapper::HandleMessage(GstMessage *AMessage)
{
    switch (GST_MESSAGE_TYPE(AMessage)) {
    case GST_MESSAGE_STREAM_COLLECTION: {
        GstStreamCollection *collection = nullptr;
        gst_message_parse_stream_collection(AMessage, &collection);
        TakeCollection(collection);
        break;
    }
    case GST_MESSAGE_STREAMS_SELECTED: {
        FSelectedStreams.clear();
        for (guint i = 0; i < gst_message_streams_selected_get_size(AMessage); ++i) {
            GstStream *stream = gst_message_streams_selected_get_stream(AMessage, i);
            FSelectedStreams << StreamId(stream);
            gst_object_unref(stream);
        }
        // The selection names streams of its own collection, which may be
        // newer than the last one whose message came.
        GstStreamCollection *collection = nullptr;
        gst_message_parse_streams_selected(AMessage, &collection);
        TakeCollection(collection);
        KeepChosenTracks();
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
        if (!FOpenFired && GST_MESSAGE_SRC(AMessage) == GST_OBJECT(FPipeline))
            MediaOpened();
        break;
    case GST_MESSAGE_ERROR:
        MediaFailed(AMessage);
        break;
    case GST_MESSAGE_EOS:
        MediaEnded();
        break;
    default:
        break;
    }
}

void TGstMMWrapper::MediaOpened()
{
    FOpenFired = true;
    gint64 duration = 0;
    if (gst_element_query_duration(FPipeline, GST_FORMAT_TIME, &duration) && duration > 0)
        FMediaDurationMSec = duration / GST_MSECOND;
    GstQuery *seeking = gst_query_new_seeking(GST_FORMAT_TIME);
    if (gst_element_query(FPipeline, seeking)) {
        gboolean seekable = FALSE;
        gst_query_parse_seeking(seeking, nullptr, &seekable, nullptr, nullptr);
        FCanSeek = seekable;
    }
    gst_query_unref(seeking);
    FOriginalVideoRect = {};
    GstPad *pad = gst_element_get_static_pad(FVideoSink, "sink");
    if (GstCaps *caps = pad ? gst_pad_get_current_caps(pad) : nullptr) {
        GstVideoInfo info;
        if (gst_video_info_from_caps(&info, caps))
            FOriginalVideoRect = QRect(0, 0, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
        gst_caps_unref(caps);
    }
    if (pad)
        gst_object_unref(pad);
    FHasVideo = FOriginalVideoRect.width() != 0;
    AdjustAspectRatio();
    FMediaVolume10 = qint64(PipelineVolume() * 10 + 1e-6);
    // Playing before the event, so a handler that pauses has the last word.
    Play();
    KeepChosenTracks();
    Q_EMIT OnMediaOpen();
    ListStreams();
    if (FAudioCount > 0)
        Q_EMIT OnMediaMultiAudio();
    if (FSubtitleCount > 0)
        Q_EMIT OnMediaSubsFound();
}

void TGstMMWrapper::MediaFailed(GstMessage *AMessage)
{
    GError *error = nullptr;
    gst_message_parse_error(AMessage, &error, nullptr);
    const QString text = error ? QString::fromUtf8(error->message) : QString();
    const bool streamingStopped = error && error->domain == GST_STREAM_ERROR && error->code == GST_STREAM_ERROR_FAILED;
    if (error)
        g_error_free(error);
    // The source bin of GStreamer 1.22 now and then starts streaming from a
    // pad not yet active, and its thread stops with an internal error before
    // the media prerolled: that try is made anew like a stalled one.
    if (streamingStopped && !FOpenFired && FPrerollRestarts < MaxPrerollRestarts) {
        RestartPreroll();
        return;
    }
    FLastError = FOpenFired ? text : QMViewMMUnableToRender();
    const QString path = FCurrentMediaPath;
    ReleasePipeline();
    FCurrentMediaPath = path;
    Q_EMIT OnMediaError();
}

void TGstMMWrapper::MediaEnded()
{
    SetFullScreen(false);
    Stop();
    Q_EMIT OnMediaEnded();
}

void TGstMMWrapper::ListStreams()
{
    FAudioDescription.clear();
    FSubtitleDescription.clear();
    if (FCollection) {
        for (guint i = 0; i < gst_stream_collection_get_size(FCollection); ++i) {
            GstStream *stream = gst_stream_collection_get_stream(FCollection, i);
            const GstStreamType type = gst_stream_get_stream_type(stream);
            for (auto [kind, list] : {std::pair{KindAudio, &FAudioDescription}, {KindSubtitle, &FSubtitleDescription}})
                if (KindMatches(type, kind))
                    list->push_back({qint32(list->size()), StreamName(stream)});
        }
    }
    FAudioCount = int(FAudioDescription.size());
    FSubtitleCount = int(FSubtitleDescription.size());
}

void TGstMMWrapper::TakeCollection(GstStreamCollection *ACollection)
{
    if (!ACollection || ACollection == FCollection) {
        if (ACollection)
            gst_object_unref(ACollection);
        return;
    }
    if (FCollection)
        gst_object_unref(FCollection);
    FCollection = ACollection;
    ++FCollectionNumber;
}

// A demuxer that announces its streams anew gives them new IDs, and the
// decoding bin falls back to its first track of each kind: the user's
// tracks are asked for again by their numbers, once per collection. Asked
// for only once the media prerolled: a request during the preroll stalls
// GStreamer 1.22's decoding bin.
void TGstMMWrapper::KeepChosenTracks()
{
    if (FOpenFired && SelectionIsOfCollection() && !ChosenTracksPlay() && FRequestedCollection != FCollectionNumber)
        SelectChosenTracks();
}

bool TGstMMWrapper::ChosenTracksPlay() const
{
    return std::ranges::all_of(std::array{KindAudio, KindVideo, KindSubtitle},
                               [this](int kind) { return TrackToSelect(kind) == CurrentOf(kind); });
}

int TGstMMWrapper::CurrentOf(int AKind) const
{
    if (!FCollection)
        return -1;
    int index = 0;
    for (guint i = 0; i < gst_stream_collection_get_size(FCollection); ++i) {
        GstStream *stream = gst_stream_collection_get_stream(FCollection, i);
        if (!KindMatches(gst_stream_get_stream_type(stream), AKind))
            continue;
        if (FSelectedStreams.contains(StreamId(stream)))
            return index;
        ++index;
    }
    return -1;
}

int TGstMMWrapper::CountOf(int AKind) const
{
    int count = 0;
    for (guint i = 0; FCollection && i < gst_stream_collection_get_size(FCollection); ++i)
        if (KindMatches(gst_stream_get_stream_type(gst_stream_collection_get_stream(FCollection, i)), AKind))
            ++count;
    return count;
}

void TGstMMWrapper::SelectStream(int AKind, int AIndex)
{
    // Before the media prerolled the number is kept, and asked for once it
    // did.
    if (AIndex < 0 || (FCollection && AIndex >= CountOf(AKind)))
        return;
    FChosenTracks[AKind] = AIndex;
    if (FOpenFired && SelectionIsOfCollection())
        SelectChosenTracks();
}

bool TGstMMWrapper::SelectionIsOfCollection() const
{
    for (guint i = 0; FCollection && i < gst_stream_collection_get_size(FCollection); ++i)
        if (FSelectedStreams.contains(StreamId(gst_stream_collection_get_stream(FCollection, i))))
            return true;
    return false;
}

// Each kind gets the user's track, else the one playing (none stays none),
// else, for streams announced anew, its first as the decoding bin picks.
int TGstMMWrapper::TrackToSelect(int AKind) const
{
    const int chosen = FChosenTracks[AKind];
    if (chosen >= 0 && chosen < CountOf(AKind))
        return chosen;
    return SelectionIsOfCollection() ? CurrentOf(AKind) : 0;
}

void TGstMMWrapper::SelectChosenTracks()
{
    if (!FCollection || !FPipeline)
        return;
    FRequestedCollection = FCollectionNumber;
    std::vector<QByteArray> ids;
    for (int kind : {KindAudio, KindVideo, KindSubtitle}) {
        const int wanted = TrackToSelect(kind);
        int index = 0;
        for (guint i = 0; i < gst_stream_collection_get_size(FCollection); ++i) {
            GstStream *stream = gst_stream_collection_get_stream(FCollection, i);
            if (KindMatches(gst_stream_get_stream_type(stream), kind) && index++ == wanted)
                ids.push_back(gst_stream_get_stream_id(stream));
        }
    }
    GList *list = nullptr;
    for (const QByteArray &id : ids)
        list = g_list_append(list, const_cast<char *>(id.constData()));
    gst_element_send_event(FPipeline, gst_event_new_select_streams(list));
    g_list_free(list);
}

int TGstMMWrapper::AudioCurrent() const
{
    return CurrentOf(KindAudio);
}

void TGstMMWrapper::SetAudioCurrent(int AValue)
{
    SelectStream(KindAudio, AValue);
}

int TGstMMWrapper::SubtitleCurrent() const
{
    return CurrentOf(KindSubtitle);
}

void TGstMMWrapper::SetSubtitleCurrent(int AValue)
{
    SelectStream(KindSubtitle, AValue);
}

TMMState TGstMMWrapper::PlayState() const
{
    if (!FPipeline)
        return TMMState::mmsUninitialized;
    if (FStopped)
        return TMMState::mmsStopped;
    GstState current = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(FPipeline, &current, &pending, 0);
    switch (pending != GST_STATE_VOID_PENDING ? pending : current) {
    case GST_STATE_PLAYING:
        return TMMState::mmsPlaying;
    case GST_STATE_PAUSED:
        return TMMState::mmsPaused;
    case GST_STATE_READY:
    case GST_STATE_NULL:
        return TMMState::mmsStopped;
    default:
        return TMMState::mmsUninitialized;
    }
}

qint64 TGstMMWrapper::MediaPositionMSec() const
{
    if (!FPipeline || !FOpenFired || FStopped || PlayState() < TMMState::mmsPaused)
        return 0;
    gint64 position = 0;
    return gst_element_query_position(FPipeline, GST_FORMAT_TIME, &position) ? position / GST_MSECOND : 0;
}

void TGstMMWrapper::SetMediaPositionMSec(qint64 AValue)
{
    if (FPipeline && FOpenFired && PlayState() >= TMMState::mmsPaused)
        gst_element_seek_simple(FPipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                std::max<qint64>(AValue, 0) * GST_MSECOND);
}

double TGstMMWrapper::PipelineVolume() const
{
    gdouble volume = 0;
    if (FPipeline)
        g_object_get(FPipeline, "volume", &volume, nullptr);
    return volume;
}

void TGstMMWrapper::SetMediaVolume10(qint64 AValue)
{
    FMediaVolume10 = std::clamp<qint64>(AValue, 0, 10);
    if (FPipeline)
        g_object_set(FPipeline, "volume", gdouble(FMediaVolume10) / 10.0, nullptr);
}

void TGstMMWrapper::Play()
{
    if (!FPipeline || FCurrentMediaPath.isEmpty())
        return;
    FStopped = false;
    gst_element_set_state(FPipeline, GST_STATE_PLAYING);
}

void TGstMMWrapper::Pause()
{
    if (!FPipeline || FCurrentMediaPath.isEmpty())
        return;
    FStopped = false;
    gst_element_set_state(FPipeline, GST_STATE_PAUSED);
}

void TGstMMWrapper::Stop()
{
    if (!FPipeline || FCurrentMediaPath.isEmpty())
        return;
    SetFullScreen(false);
    // Paused at the start rather than taken down to READY, which joins the
    // streaming threads on the calling thread, the GUI thread.
    gst_element_set_state(FPipeline, GST_STATE_PAUSED);
    if (FOpenFired)
        gst_element_seek_simple(FPipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
    FStopped = true;
}

void TGstMMWrapper::Close()
{
    ReleasePipeline();
    if (FCollection)
        gst_object_unref(FCollection);
    FCollection = nullptr;
    FSelectedStreams.clear();
    FChosenTracks.fill(-1);
    FRequestedCollection = 0;
    FOpenFired = false;
    FStopped = false;
    FCurrentMediaPath.clear();
    ClearMediaFacts();
    if (FVideo)
        FVideo->Clear();
}

void TGstMMWrapper::AdjustAspectRatio()
{
    if (FVideo && FDestControl)
        FVideo->setGeometry(FDestControl->rect());
}

QRect TGstMMWrapper::VideoRect() const
{
    return FDestControl ? LetterboxRect(NativeVideoSize(), FDestControl->rect()) : QRect();
}

bool TGstMMWrapper::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FDestControl && AEvent->type() == QEvent::Resize)
        AdjustAspectRatio();
    return TBaseMMWrapper::eventFilter(AWatched, AEvent);
}

} // namespace viewer::media
