/*
 * Plays media through one QMediaPlayer that is kept from file to file. OpenMedia closes the
 * previous file, points the player at the new one and returns; the outcome comes later through the
 * player's signals, which lead to MediaOpened, OnMediaEnded or OnMediaError. MediaOpened copies
 * the player's facts and track lists into the wrapper's fields. Before the first open there is no
 * player, and Play, Pause and Stop do nothing.
 */
#include "viewer/media/uQtMMWrapper.h"

#include "viewer/media/uMediaSource.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVideoWidget>

namespace viewer::media {

namespace {

QString TrackName(const QMediaMetaData &ATrack)
{
    const QString title = ATrack.stringValue(QMediaMetaData::Title);
    return title.isEmpty() ? ATrack.stringValue(QMediaMetaData::Language) : title;
}

std::vector<TTrackDescription> TracksOf(const QList<QMediaMetaData> &ATracks)
{
    std::vector<TTrackDescription> list;
    // The size before each push is the track's number, so three tracks get 0, 1 and 2, the indexes
    // the player's own lists use.
    for (const QMediaMetaData &track : ATracks)
        list.push_back({qint32(list.size()), TrackName(track)});
    return list;
}

} // namespace

bool QtBackEndAvailable()
{
    const QByteArray backEnd = qgetenv("QT_MEDIA_BACKEND");
    // Another back-end named in the variable needs no GStreamer plug-ins and passes at once; an
    // unset variable or "gstreamer" goes on to the folder search.
    if (!backEnd.isEmpty() && backEnd != "gstreamer")
        return true;
    QStringList folders;
    for (const char *variable : {"GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_PATH_1_0",
                                 "GST_PLUGIN_PATH"})
        folders += qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders << QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/gstreamer-1.0")
            << QStringLiteral("/usr/lib/gstreamer-1.0");
    return std::any_of(folders.cbegin(), folders.cend(), [](const QString &folder) {
        return QFileInfo::exists(folder + QStringLiteral("/libgstplayback.so"));
    });
}

TQtMMWrapper::TQtMMWrapper(QObject *AParent)
    : TBaseMMWrapper(AParent)
{
}

TQtMMWrapper::~TQtMMWrapper()
{
    if (!FPlayer)
        return;
    // The player's back-end calls into its outputs while it stops.
    FPlayer->stop();
    FPlayer->setVideoOutput(nullptr);
    FPlayer->setAudioOutput(nullptr);
    // The widget's parent is the destination control, so it is deleted here; the player and the
    // audio output go as children of the wrapper.
    delete FVideo;
}

void TQtMMWrapper::MakePlayer(QWidget *ADestControl)
{
    if (!FPlayer) {
        FPlayer = new QMediaPlayer(this);
        FAudio = new QAudioOutput(this);
        FPlayer->setAudioOutput(FAudio);
        connect(FPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            // Both statuses can come for one file; FOpenFired lets only the first announce the
            // opening.
            if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && !FOpenFired)
                MediaOpened();
            else if (status == QMediaPlayer::EndOfMedia)
                Q_EMIT OnMediaEnded();
        });
        connect(FPlayer, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &reason) {
            FLastError = reason.isEmpty() ? QMViewMMUnableToRender() : reason;
            Q_EMIT OnMediaError();
        });
        connect(FPlayer, &QMediaPlayer::hasVideoChanged, this, [this](bool video) { FHasVideo = video; });
        connect(FPlayer, &QMediaPlayer::seekableChanged, this, [this](bool seekable) { FCanSeek = seekable; });
    }
    if (!FVideo || FVideo->parentWidget() != ADestControl) {
        // The output is detached first, so the player does not hold a deleted widget. A widget
        // already in this control is reused.
        FPlayer->setVideoOutput(nullptr);
        delete FVideo;
        FVideo = new QVideoWidget(ADestControl);
        FPlayer->setVideoOutput(FVideo);
    }
    FVideo->setGeometry(ADestControl->rect());
    FVideo->show();
}

bool TQtMMWrapper::OpenMedia(const QString &APath, QWidget *ADestControl)
{
    TBaseMMWrapper::OpenMedia(APath, ADestControl);
    // Close() clears the path and the opened flag, so it must run before the new path is set.
    Close();
    MakePlayer(ADestControl);
    FCurrentMediaPath = APath;
    FLastError.clear();
    SetMediaSource(FPlayer, APath);
    FPlayer->play();
    // True says only that the open was started; a file that cannot be played is reported by
    // OnMediaError.
    return true;
}

void TQtMMWrapper::MediaOpened()
{
    FOpenFired = true;
    FHasVideo = FPlayer->hasVideo();
    FMediaDurationMSec = FPlayer->duration();
    FCanSeek = FPlayer->isSeekable();
    // Volume runs from 0 to 10 here and from 0 to 1 in Qt. The small addition keeps a product such
    // as 6.9999995 from being cut to 6.
    FMediaVolume10 = qint64(FAudio->volume() * 10 + 1e-6);
    // Directly connected handlers run before the track lists below are filled; those have signals
    // of their own.
    Q_EMIT OnMediaOpen();
    FAudioDescription = TracksOf(FPlayer->audioTracks());
    FAudioCount = int(FAudioDescription.size());
    if (FAudioCount > 0)
        Q_EMIT OnMediaMultiAudio();
    FSubtitleDescription = TracksOf(FPlayer->subtitleTracks());
    FSubtitleCount = int(FSubtitleDescription.size());
    if (FSubtitleCount > 0)
        Q_EMIT OnMediaSubsFound();
}

TMMState TQtMMWrapper::PlayState() const
{
    if (!FPlayer)
        return TMMState::mmsUninitialized;
    switch (FPlayer->playbackState()) {
    case QMediaPlayer::PlayingState:
        return TMMState::mmsPlaying;
    case QMediaPlayer::PausedState:
        return TMMState::mmsPaused;
    case QMediaPlayer::StoppedState:
        return TMMState::mmsStopped;
    }
    return TMMState::mmsUninitialized;
}

qint64 TQtMMWrapper::MediaPositionMSec() const
{
    return FPlayer ? FPlayer->position() : 0;
}

void TQtMMWrapper::SetMediaPositionMSec(qint64 AValue)
{
    if (FPlayer)
        FPlayer->setPosition(AValue);
}

void TQtMMWrapper::SetMediaVolume10(qint64 AValue)
{
    // Clamped before it is stored: 15 becomes 10 and sets Qt's volume to 1.0, while 7 sets 0.7.
    FMediaVolume10 = std::clamp<qint64>(AValue, 0, 10);
    if (FAudio)
        FAudio->setVolume(float(FMediaVolume10) / 10.0f);
}

QWidget *TQtMMWrapper::VideoWidget() const
{
    return FVideo;
}

int TQtMMWrapper::AudioCurrent() const
{
    return FPlayer ? FPlayer->activeAudioTrack() : -1;
}

void TQtMMWrapper::SetAudioCurrent(int AValue)
{
    if (FPlayer)
        FPlayer->setActiveAudioTrack(AValue);
}

int TQtMMWrapper::SubtitleCurrent() const
{
    return FPlayer ? FPlayer->activeSubtitleTrack() : -1;
}

void TQtMMWrapper::SetSubtitleCurrent(int AValue)
{
    if (FPlayer && AValue >= 0 && AValue < FSubtitleCount)
        FPlayer->setActiveSubtitleTrack(AValue);
}

qint32 TQtMMWrapper::SubtitleID(int AItemIndex) const
{
    return AItemIndex >= 0 && AItemIndex < FSubtitleCount ? TBaseMMWrapper::SubtitleID(AItemIndex) : -1;
}

void TQtMMWrapper::Play()
{
    if (FPlayer)
        FPlayer->play();
}

void TQtMMWrapper::Pause()
{
    if (FPlayer)
        FPlayer->pause();
}

void TQtMMWrapper::Stop()
{
    if (FPlayer)
        FPlayer->stop();
}

void TQtMMWrapper::Close()
{
    FOpenFired = false;
    FCurrentMediaPath.clear();
    ClearMediaFacts();
    if (!FPlayer)
        return;
    // The player is stopped and emptied but kept, with its outputs, for the next OpenMedia.
    FPlayer->stop();
    SetMediaSource(FPlayer, {});
}

void TQtMMWrapper::AdjustAspectRatio()
{
    // Only the widget's frame follows the control; QVideoWidget itself fits the picture inside,
    // keeping its proportions by default.
    if (FVideo && FDestControl)
        FVideo->setGeometry(FDestControl->rect());
}

} // namespace viewer::media
