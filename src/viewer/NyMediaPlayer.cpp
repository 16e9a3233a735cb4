/*
 * Plays sound and video through QMediaPlayer, with buttons and a position text below the picture.
 * The player's signals drive the display: status, length and metadata changes run UpdateFacts,
 * which chooses between the video and a text about the file, while state and position changes run
 * UpdateControls. The end of the media starts a single-shot timer that leads to OnMediaPlaybackEnd
 * after a pause. FPlayer is null when no back-end is found, so its users test it first. Free
 * functions convert volume steps to and from other scales.
 */
#include "viewer/NyMediaPlayer.h"

#include "viewer/media/uMediaSource.h"

#include "foundation/libFileFolderFcts.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaMetaData>
#include <QToolButton>
#include <QLibraryInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

// The step serves as a table index, so one outside the range moves to the nearer end.
int ClampedStep(int AStep)
{
    return qBound(0, AStep, NyMediaVolumeMax);
}

} // namespace

int NyVolumeToWMP64(int AStep)
{
    return NyWMP64VolumeTable[ClampedStep(AStep)];
}

// The search needs the table in ascending order. A value between two entries gives the higher
// step, and one above the last entry gives 0.
int NyVolumeFromWMP64(int AValue)
{
    const auto found = std::lower_bound(NyWMP64VolumeTable.begin(), NyWMP64VolumeTable.end(), AValue);
    return found == NyWMP64VolumeTable.end() ? 0 : int(found - NyWMP64VolumeTable.begin());
}

int NyVolumeToWMP9(int AStep)
{
    return ClampedStep(AStep) * 10;
}

int NyVolumeFromWMP9(int AValue)
{
    // The remainder is dropped: 57 gives 5.
    return AValue / 10;
}

float NyVolumeGain(int AStep)
{
    // Dividing by 2000 treats the table value as hundredths of a decibel of amplitude: -600 gives
    // a gain of about 0.5.
    return std::pow(10.0f, NyVolumeToWMP64(AStep) / 2000.0f);
}

int NyVolumeStepOfGain(float AGain)
{
    // Zero and negative gains have no logarithm and count as silence.
    if (AGain <= 0)
        return 0;
    // Rounding removes the small float error of NyVolumeGain, which could otherwise land the
    // search on the neighbouring step. A gain of 0.5 gives -602 before the lookup.
    return NyVolumeFromWMP64(int(std::lround(2000.0 * std::log10(AGain))));
}

// Answers before a QMediaPlayer is made. A back-end named in the environment other than gstreamer
// is accepted without a look at the disk; otherwise the playback plug-in must exist in one of the
// folders.
bool NyMediaBackEndAvailable()
{
    const QByteArray backEnd = qgetenv("QT_MEDIA_BACKEND");
    if (!backEnd.isEmpty() && backEnd != "gstreamer")
        return true;
    QStringList folders;
    // Each variable may list several folders separated by colons; an unset one adds none.
    for (const char *variable : {"GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_PATH_1_0",
                                 "GST_PLUGIN_PATH"})
        folders += qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders << QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/gstreamer-1.0")
            << QStringLiteral("/usr/lib/gstreamer-1.0");
    return std::any_of(folders.cbegin(), folders.cend(), [](const QString &folder) {
        return QFileInfo::exists(folder + QStringLiteral("/libgstplayback.so"));
    });
}

namespace {

// Part seconds are dropped and minutes are not split into hours: 3725000 ms gives "62:05".
QString DurationText(qint64 AMs)
{
    const qint64 seconds = AMs / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString PlayerText(const char *AText)
{
    // A free function has no tr() of the class, so the context is named here.
    return QCoreApplication::translate("TNyMediaPlayer", AText);
}

} // namespace

// The widgets are built even without a player, so the window keeps its layout and the volume can
// still be set.
TNyMediaPlayer::TNyMediaPlayer(QWidget *AParent)
    : QWidget(AParent), FPlayer(NyMediaBackEndAvailable() ? new QMediaPlayer(this) : nullptr),
      FAudio(new QAudioOutput(this)), FVideo(new QVideoWidget(this)), FEndTimer(new QTimer(this)),
      FFacts(new QLabel(this)), FPlayButton(new QToolButton(this)), FStopButton(new QToolButton(this)),
      FPosition(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FVideo, 1);
    FFacts->setObjectName(QStringLiteral("lblMediaFacts"));
    FFacts->setAlignment(Qt::AlignCenter);
    FFacts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FFacts->hide();
    // Shares the space above the controls with the video; UpdateFacts shows at most one of the
    // two.
    layout->addWidget(FFacts, 1);
    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(4, 2, 4, 2);
    FPlayButton->setObjectName(QStringLiteral("btnMediaPlay"));
    FStopButton->setObjectName(QStringLiteral("btnMediaStop"));
    FStopButton->setText(PlayerText("Stop"));
    FPosition->setObjectName(QStringLiteral("lblMediaPosition"));
    controls->addWidget(FPlayButton);
    controls->addWidget(FStopButton);
    controls->addWidget(FPosition, 1);
    layout->addLayout(controls);
    // MediaPause is a toggle, so this one button starts, pauses and resumes.
    connect(FPlayButton, &QToolButton::clicked, this, &TNyMediaPlayer::MediaPause);
    connect(FStopButton, &QToolButton::clicked, this, &TNyMediaPlayer::MediaStop);
    UpdateControls();
    FAudio->setVolume(NyVolumeGain(FVolume));
    // Holds back the end report for a moment. Loading, unloading or stopping within that time
    // cancels it.
    FEndTimer->setSingleShot(true);
    FEndTimer->setInterval(500);
    connect(FEndTimer, &QTimer::timeout, this, &TNyMediaPlayer::OnMediaPlaybackEnd);
    if (!FPlayer)
        return;
    FPlayer->setAudioOutput(FAudio);
    FPlayer->setVideoOutput(FVideo);
    connect(FPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            FEndTimer->start();
        UpdateFacts();
    });
    connect(FPlayer, &QMediaPlayer::playbackStateChanged, this, &TNyMediaPlayer::UpdateControls);
    connect(FPlayer, &QMediaPlayer::positionChanged, this, &TNyMediaPlayer::UpdateControls);
    connect(FPlayer, &QMediaPlayer::durationChanged, this, &TNyMediaPlayer::UpdateFacts);
    connect(FPlayer, &QMediaPlayer::metaDataChanged, this, &TNyMediaPlayer::UpdateFacts);
    connect(FPlayer, &QMediaPlayer::hasVideoChanged, this, &TNyMediaPlayer::UpdateFacts);
    connect(FPlayer, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &reason) {
        Q_EMIT OnError(QStringLiteral("Cannot play \"%1\": %2").arg(FFileName, reason));
    });
}

TNyMediaPlayer::~TNyMediaPlayer()
{
    if (!FPlayer)
        return;
    // The player's back-end calls into its outputs while it stops.
    FPlayer->stop();
    // Both outputs are children of this widget and are deleted after this body, so the player must
    // let go of them first.
    FPlayer->setVideoOutput(nullptr);
    FPlayer->setAudioOutput(nullptr);
}

// Failures are reported through OnError alone. The name is stored before the checks, so the text
// about the file appears even when it cannot be played.
void TNyMediaPlayer::LoadFromFile(const QString &AFileName)
{
    FEndTimer->stop();
    FFileName = AFileName;
    UpdateFacts();
    if (!FBackEndOrder.contains(NyMediaBackEndQt)) {
        Q_EMIT OnError(PlayerText("Cannot play \"%1\": none of the media back-ends of the settings "
                                  "(MMFrameworkOrder) is available here")
                           .arg(AFileName));
        return;
    }
    if (!FPlayer) {
        Q_EMIT OnError(QStringLiteral("Cannot play \"%1\": no media back-end (GStreamer's base plug-ins are not "
                                      "installed)")
                           .arg(AFileName));
        return;
    }
    // Set before playback starts, so the count holds from the first pass.
    ApplyLoops();
    SetMediaSource(FPlayer, AFileName);
    // Without FAutoPlay the file is loaded but waits for the play button.
    if (FAutoPlay)
        FPlayer->play();
    UpdateControls();
}

// Name and size come from the file system and need no player. Length and metadata are added as the
// player learns them, which is why UpdateFacts runs again on its signals.
QString TNyMediaPlayer::FactsText() const
{
    if (FFileName.isEmpty())
        return {};
    const QFileInfo info(FFileName);
    QStringList lines{info.fileName(), foundation::FormatFileSize(-1, double(std::max<qint64>(info.size(), 0)))};
    if (FPlayer) {
        if (FPlayer->duration() > 0)
            lines << PlayerText("Length: %1").arg(DurationText(FPlayer->duration()));
        const QMediaMetaData data = FPlayer->metaData();
        for (const QMediaMetaData::Key key : {QMediaMetaData::Title, QMediaMetaData::ContributingArtist,
                                              QMediaMetaData::AlbumTitle, QMediaMetaData::AudioCodec,
                                              QMediaMetaData::AudioBitRate, QMediaMetaData::FileFormat}) {
            const QString value = data.stringValue(key);
            // Tags the file does not carry leave no empty line.
            if (!value.isEmpty())
                lines << QMediaMetaData::metaDataKeyToString(key) + QLatin1String(": ") + value;
        }
    }
    return lines.join(u'\n');
}

void TNyMediaPlayer::UpdateFacts()
{
    const bool pictures = FPlayer && FPlayer->hasVideo();
    // No black picture pane before the file is known to have pictures.
    FVideo->setVisible(pictures);
    FFacts->setVisible(!pictures && !FFileName.isEmpty());
    FFacts->setText(FactsText());
    // Keeps the buttons and the position text in step with a changed file or length.
    UpdateControls();
}

void TNyMediaPlayer::UpdateControls()
{
    const bool playing = FPlayer && FPlayer->playbackState() == QMediaPlayer::PlayingState;
    FPlayButton->setText(playing ? PlayerText("Pause") : PlayerText("Play"));
    FPlayButton->setEnabled(FPlayer && !FFileName.isEmpty());
    FStopButton->setEnabled(FPlayer && !FFileName.isEmpty());
    // A length of 0 means it is not known yet, and the text stays blank.
    FPosition->setText(FPlayer && FPlayer->duration() > 0
                           ? DurationText(FPlayer->position()) + QLatin1String(" / ") + DurationText(FPlayer->duration())
                           : QString());
}

void TNyMediaPlayer::Unload()
{
    FEndTimer->stop();
    // Cleared before the stop, whose state signal runs UpdateControls; that then finds no file and
    // disables the buttons.
    FFileName.clear();
    if (FPlayer) {
        FPlayer->stop();
        SetMediaSource(FPlayer, {});
    }
    UpdateFacts();
}

void TNyMediaPlayer::MediaPlay()
{
    if (FPlayer)
        FPlayer->play();
}

void TNyMediaPlayer::MediaPause()
{
    if (!FPlayer)
        return;
    if (FPlayer->playbackState() == QMediaPlayer::PlayingState)
        FPlayer->pause();
    else
        FPlayer->play();
}

void TNyMediaPlayer::MediaStop()
{
    // A stop during the pause after the end must not be followed by the end report.
    FEndTimer->stop();
    if (FPlayer)
        FPlayer->stop();
}

int TNyMediaPlayer::MediaVolume() const
{
    // Reads the gain back from the audio output, not from FVolume.
    return NyVolumeStepOfGain(FAudio->volume());
}

void TNyMediaPlayer::SetMediaVolume(int AStep)
{
    FVolume = ClampedStep(AStep);
    FAudio->setVolume(NyVolumeGain(FVolume));
}

bool TNyMediaPlayer::MediaMute() const
{
    return FAudio->isMuted();
}

void TNyMediaPlayer::SetMediaMute(bool AValue)
{
    FAudio->setMuted(AValue);
}

void TNyMediaPlayer::SetMediaLoop(bool AValue)
{
    FLoop = AValue;
    ApplyLoops();
}

void TNyMediaPlayer::SetMediaPlayCount(int AValue)
{
    // At least one pass is played. A count of -1 would mean QMediaPlayer::Infinite and never end.
    FPlayCount = qMax(1, AValue);
    ApplyLoops();
}

void TNyMediaPlayer::ApplyLoops()
{
    // Looping overrides the play count without losing it, so the count applies again once looping
    // is off.
    if (FPlayer)
        FPlayer->setLoops(FLoop ? QMediaPlayer::Infinite : FPlayCount);
}

void TNyMediaPlayer::SetMediaFit(bool AValue)
{
    FFit = AValue;
    // Both modes keep the proportions: true shows the whole picture, false fills the pane and cuts
    // off what sticks out.
    FVideo->setAspectRatioMode(AValue ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
}

int TNyMediaPlayer::MediaPlaylistPause() const
{
    return FEndTimer->interval();
}

void TNyMediaPlayer::SetMediaPlaylistPause(int AMs)
{
    // The timer's interval is the only place the pause is kept. A negative value becomes 0, which
    // reports the end as soon as the event loop runs again.
    FEndTimer->setInterval(qMax(0, AMs));
}

} // namespace viewer
