/*
 * Plays audio and video through a libvlc looked up at run time and paints the decoded pictures on
 * a Qt widget. OpenMedia starts a parse; its queued event leads to MediaParsed, which settles
 * audio or video, if need be after asking ExifTool on a worker, and then creates and starts the
 * player. libvlc's threads reach the wrapper through a TVlcBridge, whose lock guards the receiver
 * pointer and the picture buffers. Later events update the facts and emit the open, end and error
 * signals. Stop, restart and release go through a single worker thread, so they run in the order
 * they were queued.
 */
#include "viewer/media/uVlcMMWrapper.h"

#include "viewer/media/uGstMMWrapper.h"

#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"
#include "viewer/media/ExifTool.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QMenu>
#include <QThreadPool>
#include <QUrl>

#include <dlfcn.h>
#include <vlc/vlc.h>

#include <atomic>
#include <mutex>

namespace viewer::media {

namespace {

// The libvlc calls the wrapper makes, looked up once in libvlc.so.5.
struct TVlcApi {
// One list of names feeds both the members and the lookup, so a call added here gets its pointer
// and its dlsym together. It also becomes mandatory: Vlc() yields null when one name is absent
// from the library.
#define QM_VLC_CALLS(X)                                                                                                \
    X(libvlc_new) X(libvlc_get_version) X(libvlc_errmsg) X(libvlc_media_new_path)                    \
    X(libvlc_media_new_location) X(libvlc_media_add_option) X(libvlc_media_release) X(libvlc_media_parse_with_options) \
    X(libvlc_media_get_parsed_status) X(libvlc_media_tracks_get) X(libvlc_media_tracks_release)                        \
    X(libvlc_media_event_manager) X(libvlc_event_attach) X(libvlc_event_detach) X(libvlc_media_player_new_from_media)  \
    X(libvlc_media_player_release) X(libvlc_media_player_play) X(libvlc_media_player_set_pause)                        \
    X(libvlc_media_player_stop) X(libvlc_media_player_get_state) X(libvlc_media_player_get_time)                       \
    X(libvlc_media_player_set_time) X(libvlc_media_player_get_length) X(libvlc_media_player_is_seekable)               \
    X(libvlc_media_player_event_manager) X(libvlc_audio_get_volume) X(libvlc_audio_set_volume)                         \
    X(libvlc_audio_get_track_count) X(libvlc_audio_get_track_description) X(libvlc_audio_get_track)                    \
    X(libvlc_audio_set_track) X(libvlc_video_get_spu_count) X(libvlc_video_get_spu_description) X(libvlc_video_get_spu) \
    X(libvlc_video_set_spu) X(libvlc_track_description_list_release) X(libvlc_video_get_size)                          \
    X(libvlc_video_set_callbacks) X(libvlc_video_set_format_callbacks)
// The header's declaration is used only inside decltype, which gives the pointer its exact type
// without linking the program against libvlc.
#define QM_VLC_MEMBER(name) decltype(&::name) name = nullptr;
    QM_VLC_CALLS(QM_VLC_MEMBER)
#undef QM_VLC_MEMBER
};

// Null when the library or one of its calls cannot be found. The result of the first call is kept,
// failure included, so there is no second attempt. The helpers below dereference it unchecked;
// OpenMedia tests it before using them, and later code relies on a player that only exists after
// that test.
const TVlcApi *Vlc()
{
    static const std::optional<TVlcApi> api = []() -> std::optional<TVlcApi> {
        void *library = dlopen("libvlc.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return std::nullopt;
        TVlcApi calls;
        bool complete = true;
#define QM_VLC_LOOKUP(name)                                                                                            \
    calls.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                           \
    complete = complete && calls.name;
        QM_VLC_CALLS(QM_VLC_LOOKUP)
#undef QM_VLC_LOOKUP
        // The library stays loaded for the life of the process.
        return complete ? std::optional<TVlcApi>(calls) : std::nullopt;
    }();
    return api ? &*api : nullptr;
}

// One worker, so a player's stop, play and release keep their order.
QThreadPool &VlcWorker()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

// One instance for the life of the process: releasing the last one unloads
// libvlc's plug-ins, and its tag reader leaves a dangling resolver in
// TagLib's global list, which the next instance's tag reader then calls.
libvlc_instance_t *SharedInstance()
{
    // The environment variable is read once, at the first open; later changes to it have no
    // effect, and a failed creation is remembered as null. The text is split at spaces, so an
    // argument cannot itself contain one. "--aout=dummy --vout=dummy" adds two entries to the
    // three fixed ones, giving libvlc five.
    static libvlc_instance_t *const instance = [] {
        QList<QByteArray> arguments{"--no-video-title-show", "--no-osd", "--no-sub-autodetect-file"};
        for (const QString &argument : qEnvironmentVariable("QM_VLC_ARGS").split(u' ', Qt::SkipEmptyParts))
            arguments << argument.toUtf8();
        // These pointers borrow the bytes held by the arguments list, so the list must be complete
        // before this and stay alive until libvlc_new returns.
        std::vector<const char *> argv;
        for (const QByteArray &argument : arguments)
            argv.push_back(argument.constData());
        return Vlc()->libvlc_new(int(argv.size()), argv.data());
    }();
    return instance;
}

QString QMViewMMVLCError()
{
    return QCoreApplication::translate("TVlcMMWrapper", "Problem with VLC");
}

// libvlc keeps its error text per thread, so this has to be called on the thread of the failing
// call and before another libvlc call replaces the text. Empty when there is none.
QString LibVlcError()
{
    const char *text = Vlc()->libvlc_errmsg();
    return text ? QString::fromUtf8(text) : QString();
}

// Takes over AList and releases it, which is why names are copied into QStrings first. A null list
// gives an empty result. ASkipFirst drops the leading entry, which for audio tracks is libvlc's
// "disable" choice.
std::vector<TTrackDescription> DescriptionsOf(libvlc_track_description_t *AList, bool ASkipFirst)
{
    std::vector<TTrackDescription> list;
    for (libvlc_track_description_t *item = AList; item; item = item->p_next) {
        if (ASkipFirst && item == AList)
            continue;
        const QByteArray raw(item->psz_name ? item->psz_name : "");
        const QString name = QString::fromUtf8(raw);
        list.push_back({item->i_id, name.isEmpty() ? QString::fromLatin1(raw) : name});
    }
    if (AList)
        Vlc()->libvlc_track_description_list_release(AList);
    return list;
}

} // namespace

// What libvlc's threads reach: the wrapper while it wants events of this
// media, and the picture buffer. Cleared under the lock before the wrapper
// lets go of the media, so nothing is posted to a wrapper that is gone.
struct TVlcBridge {
    // Tells this media's events from those of the media before it that
    // were still queued when it was closed.
    const quint64 Serial = NextSerial();
    std::mutex Lock;
    TVlcMMWrapper *Receiver = nullptr;
    QImage Buffer;
    QImage Newest;
    bool FramePosted = false;

    // Runs on libvlc's threads. Holding the lock across the test and the queuing means
    // ReleaseOnWorker cannot clear Receiver between the two.
    void Post(int AType, qint64 AValue)
    {
        std::lock_guard guard(Lock);
        if (Receiver)
            QMetaObject::invokeMethod(Receiver, "HandleVlcEvent", Qt::QueuedConnection, Q_ARG(int, AType),
                                      Q_ARG(qint64, AValue), Q_ARG(quint64, Serial));
    }

    static quint64 NextSerial()
    {
        static std::atomic<quint64> serial{0};
        return ++serial;
    }
};

// A media and its player; released on the worker.
struct TVlcPlayer {
    libvlc_media_t *Media = nullptr;
    libvlc_media_player_t *Player = nullptr;
    // Callbacks hold this bridge as a raw pointer, so it has to outlive both the player and the
    // media.
    std::shared_ptr<TVlcBridge> Bridge;

    // Stopping first ends the playback threads that still use the callbacks. Bridge is a member
    // and is therefore destroyed after this body, so a callback arriving during the stop still
    // finds it. Player is null when the media was closed before its parse was taken up.
    ~TVlcPlayer()
    {
        if (Player) {
            Vlc()->libvlc_media_player_stop(Player);
            Vlc()->libvlc_media_player_release(Player);
        }
        if (Media)
            Vlc()->libvlc_media_release(Media);
    }
};

namespace {

// The event is only valid during the callback, so its number is copied out here. Each union member
// may be read for its own event type only; types without a value used by the wrapper post 0.
void OnVlcEvent(const libvlc_event_t *AEvent, void *ABridge)
{
    qint64 value = 0;
    if (AEvent->type == libvlc_MediaPlayerSeekableChanged)
        value = AEvent->u.media_player_seekable_changed.new_seekable;
    else if (AEvent->type == libvlc_MediaPlayerLengthChanged)
        value = AEvent->u.media_player_length_changed.new_length;
    static_cast<TVlcBridge *>(ABridge)->Post(AEvent->type, value);
}

// libvlc asks here for the picture layout before the first picture. RV32 takes 4 bytes a pixel,
// which matches a QImage row in Format_RGB32: a width of 1920 gives a pitch of 7680. The chroma is
// four characters without a terminator, and the returned 1 is the number of picture buffers.
unsigned OnVideoFormat(void **ABridge, char *AChroma, unsigned *AWidth, unsigned *AHeight, unsigned *APitches,
                       unsigned *ALines)
{
    auto *bridge = static_cast<TVlcBridge *>(*ABridge);
    std::memcpy(AChroma, "RV32", 4);
    APitches[0] = *AWidth * 4;
    ALines[0] = *AHeight;
    std::lock_guard guard(bridge->Lock);
    bridge->Buffer = QImage(int(*AWidth), int(*AHeight), QImage::Format_RGB32);
    return 1;
}

// The lock covers fetching the address only; libvlc fills the pixels after this returns.
void *OnVideoLock(void *ABridge, void **APlanes)
{
    auto *bridge = static_cast<TVlcBridge *>(ABridge);
    std::lock_guard guard(bridge->Lock);
    APlanes[0] = bridge->Buffer.bits();
    return nullptr;
}

void OnVideoDisplay(void *ABridge, void *)
{
    auto *bridge = static_cast<TVlcBridge *>(ABridge);
    std::lock_guard guard(bridge->Lock);
    // A deep copy, so libvlc can go on writing into Buffer while the GUI thread still holds this
    // picture.
    bridge->Newest = bridge->Buffer.copy();
    // At most one ShowVlcFrame is queued at a time. If three pictures arrive before the GUI thread
    // gets to it, Newest is replaced twice and only the third is painted, so a slow GUI drops
    // pictures instead of piling up calls.
    if (bridge->Receiver && !bridge->FramePosted) {
        bridge->FramePosted = true;
        QMetaObject::invokeMethod(bridge->Receiver, "ShowVlcFrame", Qt::QueuedConnection);
    }
}

// Clears Receiver before handing over the reference, so from here on nothing more is posted for
// this media. Play and Stop jobs already queued hold references of their own and run first on the
// same worker. An empty pointer is accepted and does nothing.
void ReleaseOnWorker(std::shared_ptr<TVlcPlayer> &APlayer)
{
    if (!APlayer)
        return;
    {
        std::lock_guard guard(APlayer->Bridge->Lock);
        APlayer->Bridge->Receiver = nullptr;
    }
    VlcWorker().start([player = std::move(APlayer)]() mutable { player.reset(); });
    APlayer = nullptr;
}

} // namespace

bool VlcBackEndAvailable()
{
    return Vlc() != nullptr;
}

TMMState VlcStateToMMState(int AState)
{
    switch (AState) {
    case libvlc_Playing:
        return TMMState::mmsPlaying;
    case libvlc_Paused:
        return TMMState::mmsPaused;
    case libvlc_Stopped:
    case libvlc_Ended:
        return TMMState::mmsStopped;
    // Covers opening, buffering and error as well, so a player that is still starting does not
    // count as playing.
    default:
        return TMMState::mmsUninitialized;
    }
}

// The file name is filled in even when the tool fails. AskExifTool relies on that: the name marks
// the file as already asked, and the empty lists then leave the type unknown.
TExifMediaTags ReadExifMediaTags(const QString &APath)
{
    TExifMediaTags tags;
    tags.FileName = APath;
    TExifToolStayOpen driver;
    if (driver.GetExifInfo(APath)) {
        tags.Audio = driver.TagsAudio();
        tags.Video = driver.TagsVideo();
    }
    return tags;
}

// A list counts from two lines on; a single line is not taken as evidence. With 1 audio line and
// 12 video lines the answer is video; with 8 and 12 it is audio, because audio is tested first.
TDetectedMediaType DetectedTypeFromExifTool(const QString &APath, const QString &AExifFileName,
                                            const QStringList &ATagsAudio, const QStringList &ATagsVideo)
{
    if (AExifFileName.isEmpty() || AExifFileName.compare(APath, Qt::CaseInsensitive) != 0)
        return TDetectedMediaType::dmtUnknown;
    if (ATagsAudio.size() > 1)
        return TDetectedMediaType::dmtAudio;
    if (ATagsVideo.size() > 1)
        return TDetectedMediaType::dmtVideo;
    return TDetectedMediaType::dmtUnknown;
}

// The dot belongs to the prefix, so a version starting with "10." is not mistaken for 1.x. An
// empty version text counts as wanting the picture.
bool VlcVersionWantsGoom(const QString &AVersion)
{
    return !AVersion.startsWith(QLatin1String("1."));
}

TVlcMMWrapper::TVlcMMWrapper(QObject *AParent)
    : TBaseMMWrapper(AParent)
{
    // -1 stands for "not listed yet" and makes ListStreams ask libvlc; 0 means it was asked and
    // there are none.
    FAudioCount = -1;
    FSubtitleCount = -1;
}

// Close comes first, because it clears the bridge's Receiver while this object is still whole.
// FVideo is a guarded pointer: if the parent widget has already deleted the surface, it is null
// and the delete does nothing.
TVlcMMWrapper::~TVlcMMWrapper()
{
    Close();
    delete FVideo.data();
}

// Close leaves this reading alone, so it may be supplied before OpenMedia. It is used only if its
// file name matches the media's path.
void TVlcMMWrapper::SetExifToolReading(const QString &AFileName, const QStringList &ATagsAudio,
                                       const QStringList &ATagsVideo)
{
    FExifFileName = AFileName;
    FExifAudio = ATagsAudio;
    FExifVideo = ATagsVideo;
}

// True means only that the parse has started. The outcome arrives later as OnMediaOpen or
// OnMediaError, so callers must not expect a player, a duration or a state on return.
bool TVlcMMWrapper::OpenMedia(const QString &APath, QWidget *ADestControl)
{
    TBaseMMWrapper::OpenMedia(APath, ADestControl);
    if (!Vlc())
        return false;
    // Must precede the assignments below, since Close empties the current path.
    Close();
    FCurrentMediaPath = APath;
    FAlreadyOpen = false;
    FAudioCount = -1;
    FSubtitleCount = -1;
    FLastError.clear();
    // The surface is reused while the target widget stays the same. It is built anew, with its
    // connections, for another target or when the old parent took it along on its destruction.
    if (!FVideo || FVideo->parentWidget() != ADestControl) {
        delete FVideo.data();
        FVideo = new TVideoSurface(ADestControl);
        connect(FVideo, &TVideoSurface::MouseMoved, this, &TBaseMMWrapper::VideoMouseMove);
        connect(FVideo, &TVideoSurface::Clicked, this, &TBaseMMWrapper::OnClick);
        connect(FVideo, &TVideoSurface::ContextMenuAsked, this, [this](const QPoint &at) {
            if (FPopupMenu)
                FPopupMenu->popup(at);
        });
    }
    FVideo->setGeometry(ADestControl->rect());
    FVideo->show();

    auto player = std::make_shared<TVlcPlayer>();
    player->Bridge = std::make_shared<TVlcBridge>();
    player->Bridge->Receiver = this;
    libvlc_instance_t *instance = SharedInstance();
    if (!instance) {
        FLastError = QMViewMMVLCError() + QLatin1String("\r\n") + LibVlcError();
        return false;
    }
    // An existing file is opened as a path even if its name looks like a URL. The scheme must be
    // longer than one letter, so "C:/a.mp3", which parses with the scheme "c", is still treated as
    // a path, while "rtsp" makes a location.
    const QUrl url(APath);
    if (!QFileInfo::exists(APath) && url.isValid() && url.scheme().size() > 1)
        player->Media = Vlc()->libvlc_media_new_location(instance, APath.toUtf8().constData());
    else
        player->Media = Vlc()->libvlc_media_new_path(
            instance, platform::TextToFileName(QFileInfo(APath).absoluteFilePath()).constData());
    FPlayer = player;
    if (!player->Media) {
        FLastError = QMViewMMVLCError() + QLatin1String("\r\n") + LibVlcError();
        ReleaseOnWorker(FPlayer);
        return false;
    }
    // Describing the media runs on libvlc's thread; playing starts once it
    // is done (or its 1000 ms are over).
    Vlc()->libvlc_event_attach(Vlc()->libvlc_media_event_manager(player->Media), libvlc_MediaParsedChanged,
                               OnVlcEvent, player->Bridge.get());
    // The handler is attached before this call, otherwise the end of a very quick parse could be
    // missed.
    if (Vlc()->libvlc_media_parse_with_options(player->Media, libvlc_media_parse_local, 1000) != 0) {
        FLastError = QMViewMMVLCError() + QLatin1String("\r\n") + LibVlcError();
        ReleaseOnWorker(FPlayer);
        return false;
    }
    return true;
}

// Runs on the GUI thread. An event queued for an earlier media carries another serial and is
// dropped, so it cannot end or alter the current one.
void TVlcMMWrapper::HandleVlcEvent(int AType, qint64 AValue, quint64 ASerial)
{
    if (!FPlayer || FPlayer->Bridge->Serial != ASerial)
        return;
    switch (AType) {
    case libvlc_MediaParsedChanged:
        // Once a player exists, a further parse event must not create a second one.
        if (!FPlayer->Player)
            MediaParsed();
        break;
    case libvlc_MediaPlayerPlaying:
        ReadFacts();
        // Playing is reported again after a pause or a restart; the flag limits OnMediaOpen to
        // once per media.
        if (!FAlreadyOpen) {
            FAlreadyOpen = true;
            Q_EMIT OnMediaOpen();
        }
        break;
    case libvlc_MediaPlayerLengthChanged:
        // ReadFacts also sets the duration, so the event's own value is stored after it and wins.
        ReadFacts();
        FMediaDurationMSec = AValue;
        break;
    case libvlc_MediaPlayerSeekableChanged:
        FCanSeek = AValue != 0;
        ReadFacts();
        break;
    case libvlc_MediaPlayerTimeChanged:
        ReadFacts();
        ListStreams();
        break;
    case libvlc_MediaPlayerEndReached:
        // Reaching the end without ever having played is reported as an error, not as a normal
        // end.
        if (!FAlreadyOpen) {
            FLastError = QMViewMMUnableToRender();
            Q_EMIT OnMediaError();
            break;
        }
        Q_EMIT OnMediaEnded();
        break;
    case libvlc_MediaPlayerEncounteredError: {
        const QString detail = LibVlcError();
        FLastError = detail.isEmpty() ? QMViewMMVLCError() : detail;
        Q_EMIT OnMediaError();
        break;
    }
    default:
        break;
    }
}

// Entered from the parse event, and a second time with ExifTool's answer if libvlc could not tell
// the type. It creates the player only on the pass that gets beyond AskExifTool.
void TVlcMMWrapper::MediaParsed()
{
    // Keeps the media alive to the end of this method, even if a handler of a signal emitted here
    // closes the wrapper.
    const std::shared_ptr<TVlcPlayer> player = FPlayer;
    FDetectedMediaType = TDetectedMediaType::dmtUnknown;
    libvlc_media_track_t **tracks = nullptr;
    const unsigned count = Vlc()->libvlc_media_tracks_get(player->Media, &tracks);
    // Video wins whatever the track order: for audio, video, audio the type goes to audio, then
    // video, and the last track no longer changes it.
    for (unsigned i = 0; i < count; ++i) {
        if (tracks[i]->i_type == libvlc_track_video)
            FDetectedMediaType = TDetectedMediaType::dmtVideo;
        else if (tracks[i]->i_type == libvlc_track_audio && FDetectedMediaType != TDetectedMediaType::dmtVideo)
            FDetectedMediaType = TDetectedMediaType::dmtAudio;
    }
    if (tracks)
        Vlc()->libvlc_media_tracks_release(tracks, count);
    // A local file in which libvlc found no stream at all would "play"
    // silently to its end: it is reported as unreadable instead.
    if (count == 0 && QFileInfo::exists(FCurrentMediaPath) &&
        Vlc()->libvlc_media_get_parsed_status(player->Media) != libvlc_media_parsed_status_timeout) {
        // A parse that ran into its time limit does not get here, since finding no stream then
        // only means that the description was not finished.
        FLastError = QMViewMMUnableToRender();
        Q_EMIT OnMediaError();
        return;
    }
    if (FDetectedMediaType == TDetectedMediaType::dmtUnknown)
        FDetectedMediaType = DetectedTypeFromExifTool(FCurrentMediaPath, FExifFileName, FExifAudio, FExifVideo);
    if (FDetectedMediaType == TDetectedMediaType::dmtUnknown && AskExifTool())
        return;
    FMediaOptions.clear();
    if (FDetectedMediaType == TDetectedMediaType::dmtAudio &&
        VlcVersionWantsGoom(QString::fromUtf8(Vlc()->libvlc_get_version())))
        FMediaOptions << QStringLiteral(":audio-visual=goom");
    // The options belong to the media, so they are added before a player is made from it and
    // started.
    for (const QString &option : FMediaOptions)
        Vlc()->libvlc_media_add_option(player->Media, option.toUtf8().constData());

    player->Player = Vlc()->libvlc_media_player_new_from_media(player->Media);
    if (!player->Player) {
        FLastError = QMViewMMVLCError() + QLatin1String("\r\n") + LibVlcError();
        Q_EMIT OnMediaError();
        return;
    }
    libvlc_event_manager_t *events = Vlc()->libvlc_media_player_event_manager(player->Player);
    // Events and picture callbacks are set up before play, so the first Playing event and the
    // first picture are not lost.
    for (const libvlc_event_e type :
         {libvlc_MediaPlayerSeekableChanged, libvlc_MediaPlayerPlaying, libvlc_MediaPlayerEndReached,
          libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerLengthChanged, libvlc_MediaPlayerTimeChanged})
        Vlc()->libvlc_event_attach(events, type, OnVlcEvent, player->Bridge.get());
    Vlc()->libvlc_video_set_callbacks(player->Player, OnVideoLock, nullptr, OnVideoDisplay, player->Bridge.get());
    Vlc()->libvlc_video_set_format_callbacks(player->Player, OnVideoFormat, nullptr);
    if (Vlc()->libvlc_media_player_play(player->Player) != 0) {
        FLastError = QMViewMMVLCError() + QLatin1String("\r\n") + LibVlcError();
        Q_EMIT OnMediaError();
    }
}

// False when this file was already asked about or the path is not a local file. The caller then
// goes on with an unknown type, which also ends the second pass through MediaParsed.
bool TVlcMMWrapper::AskExifTool()
{
    if (FExifFileName.compare(FCurrentMediaPath, Qt::CaseInsensitive) == 0 || !platform::IsFilePath(FCurrentMediaPath))
        return false;
    auto *reading = new QFutureWatcher<TExifMediaTags>(this);
    // The weak reference identifies the media that was asked about without keeping it alive. The
    // connection is made before setFuture, so a reading that finishes at once is still noticed.
    connect(reading, &QFutureWatcher<TExifMediaTags>::finished, this,
            [this, reading, asked = std::weak_ptr<TVlcPlayer>(FPlayer)] {
                reading->deleteLater();
                const TExifMediaTags tags = reading->result();
                // Another media, or none, took this one's place meanwhile.
                if (asked.expired() || asked.lock() != FPlayer || FPlayer->Player)
                    return;
                SetExifToolReading(tags.FileName, tags.Audio, tags.Video);
                MediaParsed();
            });
    // Runs on Qt's global pool rather than VlcWorker, so a slow ExifTool does not hold up stops
    // and releases. The path is captured by value because the member may change meanwhile.
    reading->setFuture(QtConcurrent::run([path = FCurrentMediaPath] { return ReadExifMediaTags(path); }));
    // Asked once per media: a file the tool cannot read either plays as
    // it is.
    FExifFileName = FCurrentMediaPath;
    // The old lines describe another file and must not be paired with the name just stored.
    FExifAudio.clear();
    FExifVideo.clear();
    return true;
}

// Called again on many events, because size, length and volume become known at different moments.
// An unknown length is stored as 0, and a size libvlc cannot give yet leaves the previous
// rectangle.
void TVlcMMWrapper::ReadFacts()
{
    libvlc_media_player_t *player = FPlayer ? FPlayer->Player : nullptr;
    if (!player)
        return;
    FMediaDurationMSec = std::max<qint64>(Vlc()->libvlc_media_player_get_length(player), 0);
    unsigned width = 0;
    unsigned height = 0;
    if (Vlc()->libvlc_video_get_size(player, 0, &width, &height) == 0 && width != 0)
        FOriginalVideoRect = QRect(0, 0, int(width), int(height));
    FHasVideo = FOriginalVideoRect.width() != 0;
    // The volume may have been chosen while there was no player, so it is applied here. It
    // survives Close and carries over to the next media; -1 means none was chosen and libvlc's own
    // level stays.
    if (FVolume10 >= 0)
        Vlc()->libvlc_audio_set_volume(player, int(FVolume10 * 10));
    const int volume = Vlc()->libvlc_audio_get_volume(player);
    // A negative reading means no volume is available and keeps the last value. Percent becomes
    // tenths by integer division, so 85 is stored as 8.
    if (volume >= 0)
        FMediaVolume10 = volume / 10;
}

// Called on each time change, but each count is taken once per media. A negative count leaves the
// -1 in place, so the next time change asks again. A count of 3 audio entries gives FAudioCount 2
// and two descriptions.
void TVlcMMWrapper::ListStreams()
{
    libvlc_media_player_t *player = FPlayer->Player;
    if (FAudioCount == -1) {
        const int tracks = Vlc()->libvlc_audio_get_track_count(player);
        if (tracks >= 0) {
            // libvlc's count includes its "disable" entry, which the list
            // leaves out.
            FAudioCount = std::max(tracks - 1, 0);
            FAudioDescription.clear();
            if (tracks >= 2) {
                FAudioDescription = DescriptionsOf(Vlc()->libvlc_audio_get_track_description(player), true);
                Q_EMIT OnMediaMultiAudio();
            }
        }
    }
    // FPlayer is tested again because a handler of OnMediaMultiAudio may have closed the media,
    // which also sets this count back to -1.
    if (FSubtitleCount == -1 && FPlayer) {
        const int subtitles = Vlc()->libvlc_video_get_spu_count(player);
        if (subtitles >= 0) {
            FSubtitleCount = subtitles;
            FSubtitleDescription.clear();
            if (subtitles > 0) {
                // Here the "disable" entry stays, as entry 0.
                FSubtitleDescription = DescriptionsOf(Vlc()->libvlc_video_get_spu_description(player), false);
                Q_EMIT OnMediaSubsFound();
            }
        }
    }
}

// Taking the picture and resetting the flag happen under one lock, so a later picture queues a new
// call. A call left over from an earlier media finds no picture in the new bridge and paints
// nothing.
void TVlcMMWrapper::ShowVlcFrame()
{
    if (!FPlayer)
        return;
    QImage frame;
    {
        std::lock_guard guard(FPlayer->Bridge->Lock);
        FPlayer->Bridge->FramePosted = false;
        frame = std::move(FPlayer->Bridge->Newest);
    }
    if (FVideo && !frame.isNull())
        FVideo->SetFrame(std::move(frame));
}

// Uninitialized also covers the time between OpenMedia and the end of the parse, ExifTool's
// reading included.
TMMState TVlcMMWrapper::PlayState() const
{
    if (!FPlayer || !FPlayer->Player)
        return TMMState::mmsUninitialized;
    return VlcStateToMMState(Vlc()->libvlc_media_player_get_state(FPlayer->Player));
}

qint64 TVlcMMWrapper::MediaPositionMSec() const
{
    if (!FPlayer || !FPlayer->Player)
        return 0;
    return std::max<qint64>(Vlc()->libvlc_media_player_get_time(FPlayer->Player), 0);
}

void TVlcMMWrapper::SetMediaPositionMSec(qint64 AValue)
{
    if (FPlayer && FPlayer->Player)
        Vlc()->libvlc_media_player_set_time(FPlayer->Player, AValue);
}

// Values outside 0..10 are clamped, and libvlc gets percent: 7 becomes 70. Without a player the
// value is kept for ReadFacts to apply.
void TVlcMMWrapper::SetMediaVolume10(qint64 AValue)
{
    FVolume10 = std::clamp<qint64>(AValue, 0, 10);
    FMediaVolume10 = FVolume10;
    if (FPlayer && FPlayer->Player)
        Vlc()->libvlc_audio_set_volume(FPlayer->Player, int(FVolume10 * 10));
}

QWidget *TVlcMMWrapper::VideoWidget() const
{
    return FVideo;
}

// The value is libvlc's track id, the one DescriptionsOf stores with each name, not a position in
// the list. The subtitle calls below work the same way.
int TVlcMMWrapper::AudioCurrent() const
{
    return FPlayer && FPlayer->Player ? Vlc()->libvlc_audio_get_track(FPlayer->Player) : -1;
}

void TVlcMMWrapper::SetAudioCurrent(int AValue)
{
    if (FPlayer && FPlayer->Player)
        Vlc()->libvlc_audio_set_track(FPlayer->Player, AValue);
}

int TVlcMMWrapper::SubtitleCurrent() const
{
    return FPlayer && FPlayer->Player ? Vlc()->libvlc_video_get_spu(FPlayer->Player) : -1;
}

void TVlcMMWrapper::SetSubtitleCurrent(int AValue)
{
    if (FPlayer && FPlayer->Player)
        Vlc()->libvlc_video_set_spu(FPlayer->Player, AValue);
}

void TVlcMMWrapper::Play()
{
    if (!FPlayer || !FPlayer->Player)
        return;
    // A paused player only has its pause lifted; a full play would have to wait behind the
    // worker's queue. Other states go through the worker.
    if (PlayState() == TMMState::mmsPaused) {
        Vlc()->libvlc_media_player_set_pause(FPlayer->Player, 0);
        return;
    }
    // After the stop queued before it, on the same worker.
    VlcWorker().start([player = FPlayer] { Vlc()->libvlc_media_player_play(player->Player); });
}

void TVlcMMWrapper::Pause()
{
    if (FPlayer && FPlayer->Player)
        Vlc()->libvlc_media_player_set_pause(FPlayer->Player, 1);
}

// The media and its player are kept, so Play can start them again; Close is what gives them up.
// The queued job holds its own reference in case Close follows at once.
void TVlcMMWrapper::Stop()
{
    if (!FPlayer || !FPlayer->Player)
        return;
    SetFullScreen(false);
    // libvlc's stop waits for its threads; the GUI thread does not.
    VlcWorker().start([player = FPlayer] { Vlc()->libvlc_media_player_stop(player->Player); });
}

// May be called with nothing open, as OpenMedia and the destructor do. The surface is kept, only
// emptied, for the next media.
void TVlcMMWrapper::Close()
{
    ReleaseOnWorker(FPlayer);
    FCurrentMediaPath.clear();
    FAlreadyOpen = false;
    ClearMediaFacts();
    FAudioCount = -1;
    FSubtitleCount = -1;
    if (FVideo)
        FVideo->Clear();
}

void TVlcMMWrapper::AdjustAspectRatio()
{
    if (FVideo && FDestControl)
        FVideo->setGeometry(FDestControl->rect());
}

// Does nothing once a video size is known, so only the surface of media without video can be
// hidden.
void TVlcMMWrapper::VisualisationShowHide(bool AShow)
{
    if (FVideo && !FHasVideo)
        FVideo->setVisible(AShow);
}

} // namespace viewer::media
