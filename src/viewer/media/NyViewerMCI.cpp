/*
 * Joins a QMediaPlayer to three buttons and a slider. The buttons drive the player directly, while
 * a timer copies the position to the slider and a moved slider seeks the player. FBusy separates
 * these two directions, so that the timer's own updates are not taken for seeks. The timer runs
 * only while a file name is set.
 */
#include "viewer/media/NyViewerMCI.h"

#include "viewer/media/uMediaSource.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QScopedValueRollback>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace viewer {

namespace {

// The track bar counts tenths of a second; a page is one second.
constexpr int TrackBarUnitMs = 100;
constexpr int TrackBarPage = 10;
constexpr int FollowIntervalMs = 250;

QToolButton *NewButton(QWidget *AParent, QStyle::StandardPixmap AIcon, const QString &ATip)
{
    auto *button = new QToolButton(AParent);
    button->setIcon(AParent->style()->standardIcon(AIcon));
    button->setToolTip(ATip);
    return button;
}

} // namespace

TMediaFrame::TMediaFrame(QWidget *AParent)
    : QWidget(AParent)
    , P(new QMediaPlayer(this))
    , FAudio(new QAudioOutput(this))
    , TrackBar1(new QSlider(Qt::Horizontal, this))
    , Timer1(new QTimer(this))
    , FPlay(NewButton(this, QStyle::SP_MediaPlay, QStringLiteral("Play")))
    , FPause(NewButton(this, QStyle::SP_MediaPause, QStringLiteral("Pause")))
    , FStop(NewButton(this, QStyle::SP_MediaStop, QStringLiteral("Stop")))
{
    P->setAudioOutput(FAudio);
    TrackBar1->setPageStep(TrackBarPage);
    auto *bar = new QHBoxLayout;
    for (QToolButton *button : {FPlay, FPause, FStop})
        bar->addWidget(button);
    bar->addWidget(TrackBar1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addLayout(bar);

    connect(FPlay, &QToolButton::clicked, P, &QMediaPlayer::play);
    connect(FPause, &QToolButton::clicked, P, &QMediaPlayer::pause);
    connect(FStop, &QToolButton::clicked, P, &QMediaPlayer::stop);
    connect(TrackBar1, &QSlider::valueChanged, this, &TMediaFrame::TrackBar1Change);
    connect(Timer1, &QTimer::timeout, this, &TMediaFrame::Timer1Timer);
    Timer1->setInterval(FollowIntervalMs);
}

TMediaFrame::~TMediaFrame()
{
    Timer1->stop();
    P->stop();
}

void TMediaFrame::SetFileName(const QString &AFileName)
{
    FFileName = AFileName;
    SetMediaSource(P, AFileName);
    if (AFileName.isEmpty())
        Timer1->stop();
    else
        Timer1->start();
    // Brings the slider up to date at once instead of waiting for the first tick.
    Timer1Timer();
}

void TMediaFrame::Close()
{
    P->stop();
    // The empty name also stops the timer and clears the player's source through SetFileName.
    SetFileName(QString());
}

void TMediaFrame::PlayPause()
{
    if (P->playbackState() == QMediaPlayer::PlayingState)
        P->pause();
    else
        P->play();
}

void TMediaFrame::Timer1Timer()
{
    // Changing the maximum or the value makes the slider emit valueChanged. Without this guard a
    // position of 1234 ms would set the slider to 12 and then seek the player back to 1200 ms. The
    // old value returns when the function ends.
    const QScopedValueRollback<bool> busy(FBusy, true);
    const qint64 length = P->duration();
    TrackBar1->setMaximum(int(qMax<qint64>(0, length) / TrackBarUnitMs));
    // The length is 0 while it is unknown; without the first test a player at position 0 would
    // count as finished and be stopped on each tick.
    if (length > 0 && P->position() >= length) {
        P->setPosition(0);
        P->stop();
    }
    TrackBar1->setValue(int(P->position() / TrackBarUnitMs));
}

void TMediaFrame::TrackBar1Change(int AValue)
{
    // Slider units are widened before the multiplication: 12 seeks to 1200 ms.
    if (!FBusy)
        P->setPosition(qint64(AValue) * TrackBarUnitMs);
}

} // namespace viewer
