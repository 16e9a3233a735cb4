/*
 * Plays one file by walking the list of back-end numbers until a back-end opens it, and converts
 * volume steps to and from the scales used elsewhere. LoadFromFile resets the state kept for a
 * file and calls OpenWithNextBackEnd, which creates a wrapper and returns; the outcome arrives
 * later through the wrapper's events. WrapperFailed moves on to the next back-end as long as
 * nothing has opened, WrapperOpened starts the position timer, and WrapperEnded repeats the file
 * or starts the end timer. FWrapper may be null at many points, so the controls test it before
 * use.
 */
#include "viewer/media/NyMediaPlayer.h"

#include "viewer/media/uMMWrapperFactory.h"
#include "viewer/media/uOscilloscope.h"
#include "viewer/media/uQtMMWrapper.h"

#include "foundation/libFileFolderFcts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaMetaData>
#include <QToolButton>
#include <QMediaPlayer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

int ClampedStep(int AStep)
{
    return qBound(0, AStep, NyMediaVolumeMax);
}

} // namespace

// The clamp keeps the table index within 0 to 10, so a step of 15 reads the last entry, 0, and a
// step of -3 reads the first, -9640.
int NyVolumeToWMP64(int AStep)
{
    return NyWMP64VolumeTable[ClampedStep(AStep)];
}

int NyVolumeFromWMP64(int AValue)
{
    // The binary search needs the table to stay in ascending order. For -1500 the first entry not
    // below it is -1440, which gives step 2; a value above 0 finds no entry and gives 0.
    const auto found = std::lower_bound(NyWMP64VolumeTable.begin(), NyWMP64VolumeTable.end(), AValue);
    return found == NyWMP64VolumeTable.end() ? 0 : int(found - NyWMP64VolumeTable.begin());
}

int NyVolumeToWMP9(int AStep)
{
    return ClampedStep(AStep) * 10;
}

int NyVolumeFromWMP9(int AValue)
{
    return AValue / 10;
}

float NyVolumeGain(int AStep)
{
    // Hundredths of a decibel become an amplitude factor, hence the division by 2000: step 1 is
    // -2000 and gives 0.1, step 10 is 0 and gives 1.0.
    return std::pow(10.0f, NyVolumeToWMP64(AStep) / 2000.0f);
}

int NyVolumeStepOfGain(float AGain)
{
    // The logarithm has no finite value for zero or below, so such gains are taken as silence
    // before it is computed.
    if (AGain <= 0)
        return 0;
    // Rounding, rather than cutting off, lets a gain made by NyVolumeGain find its own table entry
    // again despite float error: 0.1 gives -2000 and so step 1.
    return NyVolumeFromWMP64(int(std::lround(2000.0 * std::log10(AGain))));
}

bool NyMediaBackEndAvailable()
{
    for (int slot = 0; slot < media::MMSelectionCount; ++slot)
        if (media::MMBackEndAvailable(media::TMMSelection(slot)))
            return true;
    return false;
}

namespace {

// Minutes are not carried over into hours: 125000 ms reads "2:05" and 3725000 ms reads "62:05".
// Parts of a second are dropped.
QString DurationText(qint64 AMs)
{
    const qint64 seconds = AMs / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Names the translation context explicitly, so free functions and members look their texts up in
// the same place.
QString PlayerText(const char *AText)
{
    return QCoreApplication::translate("TNyMediaPlayer", AText);
}

constexpr int PositionIntervalMs = 150;
constexpr int OscilloscopeWidth = 157;

} // namespace

TNyMediaPlayer::TNyMediaPlayer(QWidget *AParent)
    : TMediaPlayback(AParent), FWrappers(new media::TMMWrappers(this)), FVideo(new QWidget(this)),
      FControls(new QWidget(this)), FEndTimer(new QTimer(this)), FPositionTimer(new QTimer(this)),
      FFacts(new QLabel(this)), FPlayButton(new QToolButton(FControls)), FStopButton(new QToolButton(FControls)),
      FFullScreenButton(new QToolButton(FControls)), FPosition(new QLabel(FControls)),
      FOscilloscope(new media::TOscilloscope(FControls))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FVideo->setObjectName(QStringLiteral("pnlVideoOut"));
    FVideo->setAutoFillBackground(true);
    QPalette black = FVideo->palette();
    black.setColor(QPalette::Window, Qt::black);
    FVideo->setPalette(black);
    layout->addWidget(FVideo, 1);
    FFacts->setObjectName(QStringLiteral("lblMediaFacts"));
    FFacts->setAlignment(Qt::AlignCenter);
    FFacts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FFacts->hide();
    // The picture panel and the facts label have the same stretch because they take turns in the
    // same space; UpdateFacts shows at most one of them.
    layout->addWidget(FFacts, 1);
    FControls->setObjectName(QStringLiteral("pnlControls"));
    FControls->setAutoFillBackground(true);
    // Its own background, not the black of the picture it shows over in
    // full screen.
    QPalette panel = FControls->palette();
    panel.setColor(QPalette::Window, palette().color(QPalette::Window));
    FControls->setPalette(panel);
    auto *controls = new QHBoxLayout(FControls);
    controls->setContentsMargins(4, 2, 4, 2);
    FPlayButton->setObjectName(QStringLiteral("btnMediaPlay"));
    FStopButton->setObjectName(QStringLiteral("btnMediaStop"));
    FStopButton->setText(PlayerText("Stop"));
    FFullScreenButton->setObjectName(QStringLiteral("btnMediaFullScreen"));
    FFullScreenButton->setText(PlayerText("Fullscreen"));
    FFullScreenButton->setToolTip(PlayerText("Toggle fullscreen mode"));
    FPosition->setObjectName(QStringLiteral("lblMediaPosition"));
    FOscilloscope->setObjectName(QStringLiteral("imgOscilloscope"));
    FOscilloscope->setFixedWidth(OscilloscopeWidth);
    FOscilloscope->hide();
    controls->addWidget(FPlayButton);
    controls->addWidget(FStopButton);
    controls->addWidget(FFullScreenButton);
    controls->addWidget(FPosition, 1);
    controls->addWidget(FOscilloscope);
    FControls->setFixedHeight(48);
    layout->addWidget(FControls);
    connect(FPlayButton, &QToolButton::clicked, this, &TNyMediaPlayer::MediaPause);
    connect(FStopButton, &QToolButton::clicked, this, &TNyMediaPlayer::MediaStop);
    connect(FFullScreenButton, &QToolButton::clicked, this, [this] {
        if (FWrapper)
            FWrapper->SetFullScreen(!FWrapper->FullScreen());
    });
    // Runs once per end of the media. Its interval is the pause before OnMediaPlaybackEnd and is
    // also where MediaPlaylistPause keeps its value.
    FEndTimer->setSingleShot(true);
    FEndTimer->setInterval(500);
    connect(FEndTimer, &QTimer::timeout, this, &TNyMediaPlayer::OnMediaPlaybackEnd);
    FPositionTimer->setInterval(PositionIntervalMs);
    connect(FPositionTimer, &QTimer::timeout, this, &TNyMediaPlayer::UpdateControls);
    UpdateControls();
}

TNyMediaPlayer::~TNyMediaPlayer()
{
    // The back-ends paint into the picture panel while they stop.
    delete FWrappers;
}

media::TBaseMMWrapper *TNyMediaPlayer::Player() const
{
    return FWrapper;
}

void TNyMediaPlayer::LoadFromFile(const QString &AFileName)
{
    // A pause still running from the previous file must not report its end while the new file is
    // loading.
    FEndTimer->stop();
    if (FWrapper)
        FWrapper->Close();
    FWrapper = nullptr;
    FFileName = AFileName;
    // The search through the back-ends starts over here and nowhere else. Within one file the
    // index only grows, so the retries come to an end.
    FNextBackEnd = 0;
    FFailures.clear();
    FOpened = false;
    FPlaysDone = 0;
    FOscilloscope->SetTap(nullptr);
    FOscilloscope->hide();
    UpdateFacts();
    if (!NyMediaBackEndAvailable()) {
        Q_EMIT OnError(PlayerText("Cannot play \"%1\": no media back-end is installed (GStreamer's base plug-ins, "
                                  "Qt Multimedia or libvlc)")
                           .arg(AFileName));
        return;
    }
    OpenWithNextBackEnd();
}

void TNyMediaPlayer::OpenWithNextBackEnd()
{
    // The handlers call back into this object. A null tap means there is no sound to draw, so the
    // oscilloscope is hidden again.
    media::TMMWrapperEvents events;
    events.Context = this;
    events.OnMediaOpen = [this] { WrapperOpened(); };
    events.OnMediaError = [this] { WrapperFailed(); };
    events.OnMediaEnded = [this] { WrapperEnded(); };
    events.OnMediaFilterGraphChanged = [this](std::shared_ptr<media::TSampleRing> tap) {
        FOscilloscope->SetTap(tap);
        FOscilloscope->setVisible(tap != nullptr);
    };
    while (FNextBackEnd < FBackEndOrder.size()) {
        // The index moves on before the attempt, so a later call from WrapperFailed continues with
        // the following entry instead of repeating the one that failed.
        const auto selection = media::TMMSelection(FBackEndOrder[FNextBackEnd++]);
        // The order comes from outside as plain numbers. The range test has to precede the other
        // uses, because the selection also indexes the table of friendly names below.
        if (selection < 0 || selection >= media::MMSelectionCount || !media::MMBackEndAvailable(selection))
            continue;
        QString error;
        media::TBaseMMWrapper *wrapper = FWrappers->CreateMMWrapper(FFileName, FVideo, selection, events, &error);
        if (!wrapper) {
            FFailures << QStringLiteral("%1: %2").arg(QLatin1String(media::MMSelectionFriendlyNames[selection]), error);
            continue;
        }
        FWrapper = wrapper;
        wrapper->SetPanelControl(FControls);
        wrapper->HideMouseCursorInFullScreen = true;
        wrapper->BlockScreenSaverInFullScreen = true;
        // The volume and mute state live in the player, not in the wrapper, so a newly made
        // wrapper has to be given them.
        ApplyVolume();
        UpdateControls();
        // Having a wrapper does not yet mean that the file opened. WrapperOpened or WrapperFailed
        // decides that, and FOpened stays false until then.
        return;
    }
    FWrapper = nullptr;
    // An empty list of failures means that no back-end was even tried: the entries were out of
    // range or not available, or the order was empty.
    const QString reasons = FFailures.isEmpty()
                                ? PlayerText("none of the media back-ends of the settings (MMFrameworkOrder) is "
                                             "available here")
                                : FFailures.join(QStringLiteral("; "));
    Q_EMIT OnError(PlayerText("Cannot play \"%1\": %2").arg(FFileName, reasons));
    UpdateFacts();
}

void TNyMediaPlayer::WrapperOpened()
{
    // From here on an error is reported to the user instead of handing the file to another
    // back-end.
    FOpened = true;
    // Without automatic play the media is paused as soon as it has opened, so it is ready for the
    // play button.
    if (!FAutoPlay && FWrapper)
        FWrapper->Pause();
    // The video widget belongs to the wrapper, so the stored fit has to be applied again for each
    // one that opens.
    SetMediaFit(FFit);
    FPositionTimer->start();
    UpdateFacts();
}

void TNyMediaPlayer::WrapperFailed()
{
    if (!FWrapper)
        return;
    // The reason is fetched first, since the wrapper is closed and let go further down.
    const QString reason = FWrapper->LastError();
    if (FOpened) {
        Q_EMIT OnError(PlayerText("Cannot play \"%1\": %2").arg(FFileName, reason));
        return;
    }
    // Not opened yet: the next back-end of the order gets the file.
    FFailures << QStringLiteral("%1: %2").arg(QLatin1String(media::MMSelectionFriendlyNames[FWrapper->Selection()]),
                                              reason);
    FWrapper->Close();
    FWrapper = nullptr;
    FOscilloscope->SetTap(nullptr);
    FOscilloscope->hide();
    OpenWithNextBackEnd();
}

void TNyMediaPlayer::WrapperEnded()
{
    // Counts finished plays. With a play count of 3 the first and second end start the media again
    // and the third starts the pause; with looping on, the count is not looked at.
    ++FPlaysDone;
    if (FWrapper && (FLoop || FPlaysDone < FPlayCount)) {
        FWrapper->Play();
        return;
    }
    FEndTimer->start();
    UpdateControls();
}

QString TNyMediaPlayer::FactsText() const
{
    if (FFileName.isEmpty())
        return {};
    const QFileInfo info(FFileName);
    QStringList lines{info.fileName(), foundation::FormatFileSize(-1, double(std::max<qint64>(info.size(), 0)))};
    // A duration of zero or less counts as unknown, and the line is left out.
    if (FWrapper && FWrapper->MediaDurationMSec() > 0)
        lines << PlayerText("Length: %1").arg(DurationText(FWrapper->MediaDurationMSec()));
    // Tags are read from the Qt back-end's player alone; with another back-end, or with no
    // wrapper, the cast gives null and the text ends after the size or length. Tags without a
    // value get no line.
    if (auto *qt = qobject_cast<media::TQtMMWrapper *>(FWrapper.data()); qt && qt->Player()) {
        const QMediaMetaData data = qt->Player()->metaData();
        for (const QMediaMetaData::Key key : {QMediaMetaData::Title, QMediaMetaData::ContributingArtist,
                                              QMediaMetaData::AlbumTitle, QMediaMetaData::AudioCodec,
                                              QMediaMetaData::AudioBitRate, QMediaMetaData::FileFormat}) {
            const QString value = data.stringValue(key);
            if (!value.isEmpty())
                lines << QMediaMetaData::metaDataKeyToString(key) + QLatin1String(": ") + value;
        }
    }
    return lines.join(u'\n');
}

void TNyMediaPlayer::UpdateFacts()
{
    const bool pictures = FWrapper && FWrapper->HasVideo();
    // No black picture pane before the file is known to have pictures.
    FVideo->setVisible(pictures);
    FFacts->setVisible(!pictures && !FFileName.isEmpty());
    FFacts->setText(FactsText());
    UpdateControls();
}

void TNyMediaPlayer::UpdateControls()
{
    const bool playing = FWrapper && FWrapper->PlayState() == media::TMMState::mmsPlaying;
    const bool loaded = FWrapper && !FFileName.isEmpty();
    FPlayButton->setText(playing ? PlayerText("Pause") : PlayerText("Play"));
    FPlayButton->setEnabled(loaded);
    FStopButton->setEnabled(loaded);
    // Full screen waits until the file has opened, while play and stop need only a wrapper and a
    // file name.
    FFullScreenButton->setEnabled(loaded && FOpened);
    const qint64 duration = FWrapper ? FWrapper->MediaDurationMSec() : 0;
    // Reading the position through FWrapper is valid here because the duration is zero when there
    // is no wrapper. An unknown duration leaves the label empty.
    FPosition->setText(duration > 0 ? DurationText(FWrapper->MediaPositionMSec()) + QLatin1String(" / ") +
                                          DurationText(duration)
                                    : QString());
}

void TNyMediaPlayer::Unload()
{
    FEndTimer->stop();
    FPositionTimer->stop();
    // With the name gone, UpdateFacts at the end hides the facts and disables the buttons.
    FFileName.clear();
    if (FWrapper) {
        // Full screen is left while the wrapper still exists; after the pointer is cleared there
        // would be nothing to ask.
        FWrapper->SetFullScreen(false);
        FWrapper->Close();
    }
    FWrapper = nullptr;
    FOscilloscope->SetTap(nullptr);
    FOscilloscope->hide();
    UpdateFacts();
}

void TNyMediaPlayer::MediaPlay()
{
    if (FWrapper)
        FWrapper->Play();
    UpdateControls();
}

void TNyMediaPlayer::MediaPause()
{
    if (!FWrapper)
        return;
    // Toggles between the two: a state other than playing, stopped included, leads to Play.
    if (FWrapper->PlayState() == media::TMMState::mmsPlaying)
        FWrapper->Pause();
    else
        FWrapper->Play();
    UpdateControls();
}

void TNyMediaPlayer::MediaStop()
{
    // Stopping during the pause after the end cancels the pending OnMediaPlaybackEnd, so a
    // deliberate stop does not count as a finished file.
    FEndTimer->stop();
    if (FWrapper)
        FWrapper->Stop();
    UpdateControls();
}

int TNyMediaPlayer::MediaVolume() const
{
    return FVolume;
}

void TNyMediaPlayer::SetMediaVolume(int AStep)
{
    // The step is kept even when nothing is loaded; OpenWithNextBackEnd passes it to the next
    // wrapper.
    FVolume = ClampedStep(AStep);
    ApplyVolume();
}

bool TNyMediaPlayer::MediaMute() const
{
    return FMute;
}

void TNyMediaPlayer::SetMediaMute(bool AValue)
{
    FMute = AValue;
    ApplyVolume();
}

void TNyMediaPlayer::ApplyVolume()
{
    // Muting sends step 0 but leaves FVolume alone: with the volume at 7, muting sends 0 and
    // unmuting sends 7 again.
    if (FWrapper)
        FWrapper->SetMediaVolume10(FMute ? 0 : FVolume);
}

void TNyMediaPlayer::SetMediaLoop(bool AValue)
{
    FLoop = AValue;
}

void TNyMediaPlayer::SetMediaPlayCount(int AValue)
{
    // A count below 1 becomes 1, as the file has been played once by the time the count is
    // compared.
    FPlayCount = qMax(1, AValue);
}

void TNyMediaPlayer::SetMediaFit(bool AValue)
{
    FFit = AValue;
    // Takes effect at once only if the wrapper shows its picture in a QVideoWidget; otherwise the
    // value is just stored. Without fit the picture keeps its proportions but fills the widget, so
    // its edges may be cut off.
    if (auto *video = qobject_cast<QVideoWidget *>(FWrapper ? FWrapper->VideoWidget() : nullptr))
        video->setAspectRatioMode(AValue ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
}

int TNyMediaPlayer::MediaPlaylistPause() const
{
    return FEndTimer->interval();
}

void TNyMediaPlayer::SetMediaPlaylistPause(int AMs)
{
    // With 0 the end is still reported through the event loop, not from inside WrapperEnded.
    FEndTimer->setInterval(qMax(0, AMs));
}

} // namespace viewer
