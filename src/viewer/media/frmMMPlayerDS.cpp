/*
 * Plays one media item at a time inside a frame with a picture area, a control bar and a popup
 * menu. Open closes the old item, copies the new one and asks the wrapper factory for a back-end,
 * whose callbacks then enable the controls and fill the stream menus. One timer polls that
 * back-end for position, length and play state; a second one carries sound samples from its tap to
 * the oscilloscope and the visualiser. FOpenSerial goes up with every Open and Close, and queued
 * events and tag results carrying an older number are dropped. The wrapper, the tap and the
 * current item can each be null, so methods test them first.
 */
#include "viewer/media/frmMMPlayerDS.h"

#include "foundation/uElidedLabel.h"
#include "viewer/media/MMProtocols.h"
#include "viewer/media/QMPlayListsMngr.h"
#include "viewer/media/frmBeatDrop.h"
#include "viewer/media/uMMWrapperFactory.h"
#include "viewer/media/uOscilloscope.h"
#include "viewer/media/uQMAudioFiles.h"
#include "viewer/media/uVisualFeed.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace viewer::media {

// Cuts to whole seconds and shows a negative time as zero. 3725999 ms gives 3725 s: 3725 / 3600 =
// 1, 62 % 60 = 2, 3725 % 60 = 5, so "01:02:05". Hours are padded to two digits but may grow
// longer.
QString FormatTrackTime(qint64 AMSec)
{
    const qint64 seconds = std::max<qint64>(AMSec, 0) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Turns a mouse x into a slider value, leaving 7 pixels free at either end of the bar. With a
// width of 214 and a range of 0 to 100 the track is 200 long, so x = 107 gives 100 / 200 * 100 =
// 50, and x = 3 gives -2, clamped to 0.
int PositionBarClickValue(int AX, int AWidth, int AMinimum, int AMaximum)
{
    constexpr int margin = 7;
    // A bar of 14 pixels or less would leave no track; the floor of 1 keeps the division below
    // valid.
    const int track = std::max(AWidth - 2 * margin, 1);
    const double value = double(AX - margin) / track * (AMaximum - AMinimum) + AMinimum;
    // std::clamp needs its bounds in order, so a maximum below the minimum is replaced by the
    // minimum.
    return std::clamp(int(std::lround(value)), AMinimum, std::max(AMinimum, AMaximum));
}

// The position bar: a left press puts the handle under the mouse at once
// (and starts dragging it from there), and the player hears of the press
// and of the release.
class TPositionBar : public QSlider {
public:
    using QSlider::QSlider;
    // Both callbacks may be empty. This one gets the x of the press within the bar.
    std::function<void(int)> OnLeftDown;
    std::function<void()> OnLeftUp;

protected:
    void mousePressEvent(QMouseEvent *AEvent) override
    {
        // The callback moves the handle before QSlider sees the press. In the other order QSlider
        // could take it for a click beside the handle and page towards it instead of starting a
        // drag.
        if (AEvent->button() == Qt::LeftButton && OnLeftDown)
            OnLeftDown(int(AEvent->position().x()));
        QSlider::mousePressEvent(AEvent);
    }
    void mouseReleaseEvent(QMouseEvent *AEvent) override
    {
        // QSlider ends its drag first, so the position timer that the callback restarts does not
        // move a handle still held by the mouse.
        QSlider::mouseReleaseEvent(AEvent);
        if (AEvent->button() == Qt::LeftButton && OnLeftUp)
            OnLeftUp();
    }
};

namespace {

// Draws the placeholder in code, so no picture file has to be found at run time. It is made once
// per frame and ShowCover scales it to each label.
QImage MakeNoCoverArt()
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(48, 48, 52));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(150, 150, 160));
    // A quaver: two note heads joined by a beam.
    painter.drawEllipse(QRectF(62, 160, 52, 40));
    painter.drawEllipse(QRectF(146, 144, 52, 40));
    painter.drawRect(QRectF(104, 70, 10, 112));
    painter.drawRect(QRectF(188, 54, 10, 112));
    // The beam joins the two stem tops: its upper edge runs from the left stem's corner (104, 70)
    // to the right stem's (198, 54), and it is 22 pixels deep.
    painter.drawPolygon(QPolygonF({QPointF(104, 70), QPointF(198, 54), QPointF(198, 76), QPointF(104, 92)}));
    return image;
}

// A GL widget shown where no GL context can be made takes the window
// down with it: the visualiser is only ever shown where one can.
bool VisualiserCanRun()
{
    // The off-screen platforms draw windows without GL whatever a context
    // test says.
    static const bool usable = QGuiApplication::platformName() != QLatin1String("offscreen")
                               && QGuiApplication::platformName() != QLatin1String("minimal")
                               && TfrmBeatDrop::OpenGLAvailable();
    // Worked out once per process, on the first call, because the last test creates a surface and
    // a context. The platform names are compared first, so on those two platforms no context is
    // tried.
    return usable;
}

// Fits the picture into the box without distorting it: 600 x 300 in a 100 x 100 box becomes 100 x
// 50. A null picture or an empty box gives an empty pixmap, which clears the label it is set on.
QPixmap ScaledCover(const QImage &AImage, QSize ABox)
{
    if (AImage.isNull() || ABox.isEmpty())
        return {};
    return QPixmap::fromImage(AImage.scaled(ABox, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

// A copy of the item being played: the viewer's list may change while it
// plays.
struct TfrmMMPlayer::TCurrentItem {
    // Shown as the title when the tags give none.
    QString Filename;
    QString FilePath;
    bool IsMMProtocol = false;
    // Null until tags are known; a file without readable tags leaves it null.
    std::shared_ptr<TQMAudioFiles> Tags;
};

// The order of the Create calls matters: AddAction puts its buttons on the toolbar made by
// CreateLayout, and the closing step touches widgets and actions from the layout, the toolbar and
// the popup.
TfrmMMPlayer::TfrmMMPlayer(QWidget *AParent)
    : TMediaPlayerFrame(AParent)
    , FNoCoverArt(MakeNoCoverArt())
    , FWrappers(new TMMWrappers(this))
    , FTagsWatcher(new QFutureWatcher<std::shared_ptr<TQMAudioFiles>>(this))
    , FSleepHold(std::make_unique<TSystemSleepHold>())
    , FBeatDropPath(TfrmBeatDrop::DefaultPresetFolder())
{
    setObjectName(QStringLiteral("frmMMPlayer"));
    CreateLayout();
    CreateToolbar();
    CreatePopup();
    FTimerMM.setInterval(TimerInterval);
    connect(&FTimerMM, &QTimer::timeout, this, &TfrmMMPlayer::TimerMMTimer);
    FVisualFeed.setInterval(VisualFeedInterval);
    connect(&FVisualFeed, &QTimer::timeout, this, &TfrmMMPlayer::FeedVisuals);
    connect(FTagsWatcher, &QFutureWatcherBase::finished, this, &TfrmMMPlayer::TagsLoaded);
    // With nothing open yet, this puts the labels and actions into their "nothing is playing"
    // state.
    Close(false);
}

// Playback, the visualiser and the sleep hold end here while the widgets they report to still
// exist. The base class would delete child objects only after this class's members are gone.
TfrmMMPlayer::~TfrmMMPlayer()
{
    Close(true);
    // The wrappers and the watched panels go while the frame is still
    // whole, so none of them reaches a frame that is half gone.
    for (QWidget *watched : {FPnlVideoOut, FPnlTags, static_cast<QWidget *>(FImgAlbumCoverVis),
                             static_cast<QWidget *>(FImgAlbumCover)})
        watched->removeEventFilter(this);
    delete FWrappers;
    FWrappers = nullptr;
}

// The picture area takes the spare height above a control panel fixed at 130 pixels. The album
// label and the visualiser lie in PnlVideoOut without a layout, so they can cover the same area;
// eventFilter gives them their size.
void TfrmMMPlayer::CreateLayout()
{
    auto *frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);

    FPnlView = new QWidget(this);
    FPnlView->setObjectName(QStringLiteral("pnlView"));
    auto *viewLayout = new QVBoxLayout(FPnlView);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    FPnlVideoOut = new QWidget(FPnlView);
    FPnlVideoOut->setObjectName(QStringLiteral("PnlVideoOut"));
    FPnlVideoOut->setCursor(Qt::PointingHandCursor);
    FPnlVideoOut->setAutoFillBackground(true);
    QPalette black = FPnlVideoOut->palette();
    black.setColor(QPalette::Window, Qt::black);
    FPnlVideoOut->setPalette(black);
    FPnlVideoOut->installEventFilter(this);
    viewLayout->addWidget(FPnlVideoOut);
    FImgAlbumCoverVis = new QLabel(FPnlVideoOut);
    FImgAlbumCoverVis->setObjectName(QStringLiteral("ImgAlbumCoverVis"));
    FImgAlbumCoverVis->setAlignment(Qt::AlignCenter);
    FImgAlbumCoverVis->installEventFilter(this);
    FImgAlbumCoverVis->hide();
    frameLayout->addWidget(FPnlView, 1);

    FPnlControls = new QWidget(this);
    FPnlControls->setObjectName(QStringLiteral("pnlControls"));
    FPnlControls->setFixedHeight(130);
    FPnlControls->setAutoFillBackground(true);
    auto *controlsLayout = new QVBoxLayout(FPnlControls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    controlsLayout->setSpacing(0);
    auto *facts = new QHBoxLayout;
    facts->setContentsMargins(0, 0, 0, 0);
    controlsLayout->addLayout(facts, 1);

    FPnlTags = new QWidget(FPnlControls);
    FPnlTags->setObjectName(QStringLiteral("pnlTags"));
    FPnlTags->installEventFilter(this);
    auto *tagsLayout = new QHBoxLayout(FPnlTags);
    tagsLayout->setContentsMargins(2, 2, 2, 2);
    FImgAlbumCover = new QLabel(FPnlTags);
    FImgAlbumCover->setObjectName(QStringLiteral("ImgAlbumCover"));
    FImgAlbumCover->setAlignment(Qt::AlignCenter);
    FImgAlbumCover->installEventFilter(this);
    tagsLayout->addWidget(FImgAlbumCover);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    tagsLayout->addLayout(texts, 1);
    FLblTrackArtistTitle = new foundation::TElidedLabel(FPnlTags);
    FLblTrackArtistTitle->setObjectName(QStringLiteral("lblTrackArtistTitle"));
    QFont bold = FLblTrackArtistTitle->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    FLblTrackArtistTitle->setFont(bold);
    FLblTrackArtistTitle->setAlignment(Qt::AlignCenter);
    // Lets the panel become narrower than a long title needs; without it the text could force a
    // minimum width on the panel.
    FLblTrackArtistTitle->setMinimumWidth(1);
    texts->addWidget(FLblTrackArtistTitle);
    FTrackBarMM = new TPositionBar(Qt::Horizontal, FPnlTags);
    FTrackBarMM->setObjectName(QStringLiteral("SpTBXTrackBarMM"));
    FTrackBarMM->setToolTip(tr("Use this track bar to navigate into the track"));
    // Stands until WrapperMediaOpen sets the real maximum. From then on one step is one
    // TimerInterval of playing time.
    FTrackBarMM->setRange(0, 100);
    FTrackBarMM->setPageStep(10);
    // A press stops the position timer and the release below starts it again, so polling does not
    // pull the handle away during a drag.
    FTrackBarMM->OnLeftDown = [this](int AX) { PositionBarLeftDown(AX); };
    FTrackBarMM->OnLeftUp = [this] {
        if (FMMWrapper)
            FTimerMM.start();
    };
    // Fires for moves by the user and by the timer alike; PositionBarChanged tells them apart by
    // FPosUpdatedByTimer.
    connect(FTrackBarMM, &QSlider::valueChanged, this, &TfrmMMPlayer::PositionBarChanged);
    texts->addWidget(FTrackBarMM);
    FLblTrackAlbum = new foundation::TElidedLabel(FPnlTags);
    FLblTrackAlbum->setObjectName(QStringLiteral("lblTrackAlbum"));
    FLblTrackAlbum->setAlignment(Qt::AlignCenter);
    FLblTrackAlbum->setMinimumWidth(1);
    texts->addWidget(FLblTrackAlbum);
    FLblTrackTime = new QLabel(FPnlTags);
    FLblTrackTime->setObjectName(QStringLiteral("lblTrackTime"));
    FLblTrackTime->setAlignment(Qt::AlignCenter);
    texts->addWidget(FLblTrackTime);
    // Equal stretches on both sides centre the tag panel, whose width resizeEvent sets.
    facts->addStretch(1);
    facts->addWidget(FPnlTags);
    facts->addStretch(1);

    FPnlOscillo = new QWidget(FPnlControls);
    FPnlOscillo->setObjectName(QStringLiteral("pnlOscillo"));
    FPnlOscillo->setFixedWidth(157);
    auto *oscilloLayout = new QVBoxLayout(FPnlOscillo);
    oscilloLayout->setContentsMargins(2, 2, 2, 2);
    FImgOscilloscope = new TOscilloscope(FPnlOscillo);
    FImgOscilloscope->setObjectName(QStringLiteral("imgOscilloscope"));
    oscilloLayout->addWidget(FImgOscilloscope);
    // Stays hidden until UpdateVideoState finds a back-end that hands out samples.
    FPnlOscillo->hide();
    facts->addWidget(FPnlOscillo);

    auto *pnlCtrlVol = new QWidget(FPnlControls);
    pnlCtrlVol->setObjectName(QStringLiteral("pnlCtrlVol"));
    pnlCtrlVol->setFixedHeight(35);
    auto *volLayout = new QHBoxLayout(pnlCtrlVol);
    volLayout->setContentsMargins(0, 0, 0, 0);
    FTbCtrls = new QToolBar(pnlCtrlVol);
    FTbCtrls->setObjectName(QStringLiteral("tbCtrls"));
    FTbCtrls->setIconSize(QSize(20, 20));
    volLayout->addStretch(1);
    volLayout->addWidget(FTbCtrls);
    volLayout->addStretch(1);
    controlsLayout->addWidget(pnlCtrlVol);
    frameLayout->addWidget(FPnlControls);
}

// The hint is stored twice on purpose: SetEnabledWithReason overwrites the tool tip and later
// takes the plain hint back from the status tip. AName becomes the object name.
QAction *TfrmMMPlayer::AddAction(const char *AName, const QString &ACaption, const QString &AHint)
{
    auto *action = new QAction(ACaption, this);
    action->setObjectName(QLatin1String(AName));
    action->setToolTip(AHint);
    action->setStatusTip(AHint);
    FTbCtrls->addAction(action);
    return action;
}

// The toolbar makes a button for an action once it is added, so the button can be looked up only
// after AddAction. InstantPopup opens the menu on a plain click, with no separate arrow.
QAction *TfrmMMPlayer::AddSubmenu(const char *AName, const QString &ACaption, const QString &AHint, QMenu *AMenu)
{
    QAction *action = AddAction(AName, ACaption, AHint);
    action->setMenu(AMenu);
    if (auto *button = qobject_cast<QToolButton *>(FTbCtrls->widgetForAction(action)))
        button->setPopupMode(QToolButton::InstantPopup);
    return action;
}

void TfrmMMPlayer::AddSpacer()
{
    auto *spacer = new QWidget(FTbCtrls);
    spacer->setFixedWidth(16);
    FTbCtrls->addWidget(spacer);
}

// Buttons appear in the order of the calls here, so moving a call moves its button.
void TfrmMMPlayer::CreateToolbar()
{
    QStyle *look = style();
    FItPlay = AddAction("TBXItPlay", tr("Play"), tr("Play the track"));
    FItPlay->setIcon(look->standardIcon(QStyle::SP_MediaPlay));
    connect(FItPlay, &QAction::triggered, this, &TfrmMMPlayer::Play);
    FItPause = AddAction("TBXItPause", tr("Pause"), tr("Pause the playback"));
    FItPause->setIcon(look->standardIcon(QStyle::SP_MediaPause));
    connect(FItPause, &QAction::triggered, this, &TfrmMMPlayer::Pause);
    FItStop = AddAction("TBXItStop", tr("Stop"), tr("Stop the playback"));
    FItStop->setIcon(look->standardIcon(QStyle::SP_MediaStop));
    // The lambda keeps the checked flag that triggered sends, false for this action, from arriving
    // as AFreeBeatDrop.
    connect(FItStop, &QAction::triggered, this, [this] { Stop(true); });
    FItStepBackw = AddAction("TBXItStepBackw", tr("Previous"), tr("Jump to previous track in the playlist"));
    FItStepBackw->setIcon(look->standardIcon(QStyle::SP_MediaSkipBackward));
    connect(FItStepBackw, &QAction::triggered, this, [this] { PrevNextClick(false); });
    FItStepForw = AddAction("TBXItStepForw", tr("Next"), tr("Jump to following track in the playlist"));
    FItStepForw->setIcon(look->standardIcon(QStyle::SP_MediaSkipForward));
    connect(FItStepForw, &QAction::triggered, this, [this] { PrevNextClick(true); });
    FItRepeat = AddAction("itRepeat", tr("Repeat"), tr("Infinite repeat of the playlist"));
    FItRepeat->setCheckable(true);
    // triggered reports clicks but not setChecked, so SetRepeatList can set the check mark without
    // being called again.
    connect(FItRepeat, &QAction::triggered, this, [this](bool AChecked) { SetRepeatList(AChecked); });
    AddSpacer();
    FItFullScr = AddAction("TBXItFullScr", tr("Fullscreen"), tr("Toggle fullscreen mode"));
    FItFullScr->setIcon(look->standardIcon(QStyle::SP_TitleBarMaxButton));
    connect(FItFullScr, &QAction::triggered, this, [this] {
        if (PlayingFullScreen())
            PlayNormalScreen();
        else
            PlayFullScreen();
    });
    AddSpacer();
    FAudioMenu = new QMenu(this);
    FAudioMenu->setObjectName(QStringLiteral("ItAudioListMenu"));
    connect(FAudioMenu, &QMenu::aboutToShow, this, [this] { StreamMenuShown(true); });
    FItAudioList = AddSubmenu("ItAudioList", tr("Audio"), tr("List of audio streams in the media"), FAudioMenu);
    FSubtitlesMenu = new QMenu(this);
    FSubtitlesMenu->setObjectName(QStringLiteral("itSubtitlesMenu"));
    connect(FSubtitlesMenu, &QMenu::aboutToShow, this, [this] { StreamMenuShown(false); });
    FItSubtitles =
        AddSubmenu("itSubtitles", tr("Subtitles"), tr("List of subtitle streams in the media"), FSubtitlesMenu);
    AddSpacer();
    CreateVisualizationMenu();
    CreateFrameworksMenu();
    AddSpacer();
    FItVolumeMute = AddAction("itVolumeMute", QString(), tr("Set volume to minimum"));
    FItVolumeMute->setIcon(look->standardIcon(QStyle::SP_MediaVolumeMuted));
    // FVolumeBar is made further down. The lambda reads the member when clicked, and by then it
    // exists.
    connect(FItVolumeMute, &QAction::triggered, this, [this] {
        if (FVolumeBar->isEnabled())
            FVolumeBar->setValue(FVolumeBar->minimum());
    });
    FVolumeBar = new QSlider(Qt::Horizontal, FTbCtrls);
    FVolumeBar->setObjectName(QStringLiteral("SpTBXTrackBarVol"));
    FVolumeBar->setToolTip(tr("Change volume"));
    // The same 0 to 10 scale goes unchanged to SetMediaVolume10.
    FVolumeBar->setRange(0, 10);
    FVolumeBar->setPageStep(1);
    // Set before the signal is connected, so the starting value does not run VolumeBarChanged.
    FVolumeBar->setValue(5);
    FVolumeBar->setFixedWidth(90);
    connect(FVolumeBar, &QSlider::valueChanged, this, &TfrmMMPlayer::VolumeBarChanged);
    // The toolbar wraps the slider in an action. Close enables both that action and the slider.
    FItVolumeBar = FTbCtrls->addWidget(FVolumeBar);
    FItVolumeFull = AddAction("itVolumeFull", QString(), tr("Set volume to maximum"));
    FItVolumeFull->setIcon(look->standardIcon(QStyle::SP_MediaVolume));
    connect(FItVolumeFull, &QAction::triggered, this, [this] {
        if (FVolumeBar->isEnabled())
            FVolumeBar->setValue(FVolumeBar->maximum());
    });
}

// The menu has two parts: an exclusive choice of what audio tracks show, and preset commands that
// matter to the visualiser alone. The second part is collected in FPresetItems, so it can be
// hidden or disabled together.
void TfrmMMPlayer::CreateVisualizationMenu()
{
    FVisMenu = new QMenu(this);
    FVisMenu->setObjectName(QStringLiteral("itVisListMenu"));
    auto *group = new QActionGroup(FVisMenu);
    const auto choice = [&](const char *AName, const QString &ACaption, TVisualType AType) {
        QAction *action = FVisMenu->addAction(ACaption);
        action->setObjectName(QLatin1String(AName));
        action->setCheckable(true);
        group->addAction(action);
        // This lambda outlives the function, so it copies AType; the outer one may capture by
        // reference because it is used only here.
        connect(action, &QAction::triggered, this, [this, AType] { AudioVisClick(AType); });
        return action;
    };
    FItAudioVisNone = choice("itAudioVisNone", tr("No visualisation"), vtNone);
    FItAudioVisCoverArt = choice("itAudioVisCovertArt", tr("Album picture"), vtAlbumCover);
    FItAudioVisShow = choice("itAudioVisShow", tr("Audio visualisation (random)"), vtAudioVisualizer);
    FItAudioVisShow->setChecked(true);
    FVisMenu->addSeparator();
    // AStep names the visualiser method to run. FBeatDrop is looked up at the click, since the
    // widget is made on first use and does not exist while the menu is built.
    const auto preset = [&](const char *AName, const QString &ACaption, void (TfrmBeatDrop::*AStep)()) {
        QAction *action = FVisMenu->addAction(ACaption);
        action->setObjectName(QLatin1String(AName));
        connect(action, &QAction::triggered, this, [this, AStep] {
            if (BeatDropShown())
                (FBeatDrop->*AStep)();
        });
        FPresetItems << action;
    };
    preset("itBeatDropNextPresetSoftCut", tr("Next preset (soft cut)"), &TfrmBeatDrop::PresetNextSoftCut);
    preset("itBeatDropNextPresetHardCut", tr("Next preset (hard cut)"), &TfrmBeatDrop::PresetNextHardCut);
    preset("itBeatDropPreviousPreset", tr("Previous preset"), &TfrmBeatDrop::PresetPrevious);
    FItShowHidePresetTitle = FVisMenu->addAction(tr("Show/Hide preset title"));
    FItShowHidePresetTitle->setObjectName(QStringLiteral("itBeatDropShowHidePresetTitle"));
    FItShowHidePresetTitle->setCheckable(true);
    connect(FItShowHidePresetTitle, &QAction::triggered, this,
            [this](bool AChecked) { SetAudioVisBeatDropShowPresetName(AChecked); });
    FPresetItems << FItShowHidePresetTitle;
    connect(FVisMenu, &QMenu::aboutToShow, this, &TfrmMMPlayer::VisualizationShown);
    FItVisList = AddSubmenu("itVisList", tr("Visualization"), tr("list of visualization effects for audio tracks"),
                            FVisMenu);
}

// The slot number serves as enum value, as index into the friendly names and as the action's data,
// which FrameworksShown compares with the current choice. The names must therefore stay in the
// order of the enum.
void TfrmMMPlayer::CreateFrameworksMenu()
{
    FFrameworkMenu = new QMenu(this);
    FFrameworkMenu->setObjectName(QStringLiteral("TBXItFrameworkMenu"));
    auto *group = new QActionGroup(FFrameworkMenu);
    for (int slot = 0; slot < MMSelectionCount; ++slot) {
        const auto selection = TMMSelection(slot);
        QAction *item = FFrameworkMenu->addAction(QLatin1String(MMSelectionFriendlyNames[size_t(slot)]));
        item->setData(slot);
        item->setCheckable(true);
        group->addAction(item);
        // A back-end that is not installed stays in the list, disabled, so the user can see that
        // it exists and why it cannot be chosen.
        if (!MMBackEndAvailable(selection)) {
            item->setEnabled(false);
            item->setToolTip(tr("This back-end is not installed on this system"));
        }
        connect(item, &QAction::triggered, this, [this, selection] { FrameworkClick(selection); });
    }
    // Menus do not show their actions' tool tips by default, so without this the reason above
    // would stay invisible.
    FFrameworkMenu->setToolTipsVisible(true);
    connect(FFrameworkMenu, &QMenu::aboutToShow, this, &TfrmMMPlayer::FrameworksShown);
    FItFramework = AddSubmenu("TBXItFramework", tr("Frameworks"),
                              tr("Choose between the backend multimedia frameworks available (GStreamer, Qt "
                                 "Multimedia and optionally Videolan VLC)"),
                              FFrameworkMenu);
}

// These actions run the same methods as their toolbar twins. PopupShown copies the enabled state
// from the toolbar each time the menu opens, so it need not be kept in step in between.
void TfrmMMPlayer::CreatePopup()
{
    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("TntPopupMMedia"));
    const auto item = [&](const char *AName, const QString &ACaption, auto AHandler) {
        QAction *action = FPopup->addAction(ACaption);
        action->setObjectName(QLatin1String(AName));
        connect(action, &QAction::triggered, this, AHandler);
        return action;
    };
    FMmPlay = item("mmPlay", tr("Play"), [this] { Play(); });
    FMmPause = item("mmPause", tr("Pause"), [this] { Pause(); });
    FMmStop = item("mmStop", tr("Stop"), [this] { Stop(true); });
    FMmStepForth = item("mmStepForth", tr("Next track"), [this] { PrevNextClick(true); });
    FMmStepBack = item("mmStepBack", tr("Previous track"), [this] { PrevNextClick(false); });
    FPopup->addSeparator();
    FMmFullScreen = item("mmFullScreen", tr("FullScreen"), [this] { FItFullScr->trigger(); });
    // A click flips the mark by itself, whatever the screen then does; PopupShown sets it from the
    // real state at the next opening.
    FMmFullScreen->setCheckable(true);
    FPopup->addSeparator();
    // The popup has its own stream menus, but RebuildStreamMenu fills them with the very actions
    // of the toolbar menus.
    FPopAudioMenu = FPopup->addMenu(tr("Audio"));
    FMmAudio = FPopAudioMenu->menuAction();
    FMmAudio->setObjectName(QStringLiteral("mmAudio"));
    connect(FPopAudioMenu, &QMenu::aboutToShow, this, [this] { StreamMenuShown(true); });
    FPopSubtitlesMenu = FPopup->addMenu(tr("Subtitles"));
    FMmSubtitles = FPopSubtitlesMenu->menuAction();
    FMmSubtitles->setObjectName(QStringLiteral("mmSubtitles"));
    connect(FPopSubtitlesMenu, &QMenu::aboutToShow, this, [this] { StreamMenuShown(false); });
    connect(FPopup, &QMenu::aboutToShow, this, &TfrmMMPlayer::PopupShown);
}

// Wraps a bare path in an item without tags, so Open reads them itself. "/music/a.mp3" gets the
// name "a.mp3", while a stream keeps its whole URL as name.
bool TfrmMMPlayer::OpenPath(const QString &APath)
{
    TQMPlayListItem item;
    item.FilePath = APath;
    item.IsMMProtocol = IsMediaStreamURL(APath);
    item.Filename = item.IsMMProtocol ? APath : QFileInfo(APath).fileName();
    return Open(item);
}

// True means the item was handed to a back-end, or the path was empty; whether the media plays is
// known later, through WrapperMediaOpen or WrapperMediaError. Since closing comes first, a failed
// call also leaves the previous item closed.
bool TfrmMMPlayer::Open(const TQMPlayListItem &AItem)
{
    FLastError.clear();
    Close(false);
    // An empty path is a request to close, and that is already done.
    if (AItem.FilePath.isEmpty())
        return true;
    // Streams are not looked for on disk. A missing file returns false with LastError left empty.
    if (!AItem.IsMMProtocol && !QFileInfo::exists(AItem.FilePath))
        return false;
    try {
        FCurrentItem = std::make_unique<TCurrentItem>();
        FCurrentItem->Filename = AItem.Filename;
        FCurrentItem->FilePath = AItem.FilePath;
        FCurrentItem->IsMMProtocol = AItem.IsMMProtocol;
        // The list owns its tag object, so the frame takes a copy that stays valid when the list
        // drops the item.
        if (AItem.IsTagsLoaded && AItem.AudioFile)
            FCurrentItem->Tags = std::make_shared<TQMAudioFiles>(*AItem.AudioFile);
        // Raised before the tag job starts, because that job is marked with this number.
        ++FOpenSerial;
        UpdateTrackLabels();
        if (!FCurrentItem->Tags && !FCurrentItem->IsMMProtocol)
            LoadTagsOnWorker();
        // The buttons stay off until the back-end reports the media open, which may be well after
        // this method returns.
        SetControlsEnabled(false);
        FTrackBarMM->setEnabled(false);
        FTimerMM.stop();
        FItRepeat->setChecked(FRepeatList);
        FPosUpdatedByTimer = false;

        TMMWrapperEvents events;
        events.Context = this;
        events.OnMediaOpen = [this] { WrapperMediaOpen(); };
        events.OnMediaError = [this] { WrapperMediaError(); };
        events.OnMediaEnded = [this] { WrapperMediaEnded(); };
        events.OnMediaMultiAudio = [this] { WrapperMultiAudio(); };
        events.OnMediaSubsFound = [this] { WrapperSubsFound(); };
        events.OnMediaFilterGraphChanged = [this](std::shared_ptr<TSampleRing> ATap) {
            WrapperFilterGraphChanged(std::move(ATap));
        };
        QString error;
        FMMWrapper = FWrappers->CreateMMWrapper(AItem.FilePath, FPnlVideoOut, FMMFramework, events, &error);
        // FCurrentItem stays set on this path, so FrameworkClick can try the same item with
        // another back-end.
        if (!FMMWrapper) {
            FLastError = error;
            return false;
        }
        // Takes over a tap the back-end already has; a later change arrives through the callback
        // above.
        WrapperFilterGraphChanged(FMMWrapper->AnalysisTap());
        FMMWrapper->SetPanelControl(FPnlControls);
        FMMWrapper->SetPopupMenu(FPopup);
        FMMWrapper->BlockScreenSaverInFullScreen = BlockScreenSaverInFullscr;
        FMMWrapper->HideMouseCursorInFullScreen = HideMouseCursorInFullscr;
        // UniqueConnection covers a wrapper that is handed out again for a later item. A doubled
        // click connection would run MMOutputClick twice, pausing and at once resuming.
        connect(FMMWrapper, &TBaseMMWrapper::OnMediaChangedFullscreenStatus, this,
                &TfrmMMPlayer::WrapperFullscreenChanged, Qt::UniqueConnection);
        connect(FMMWrapper, &TBaseMMWrapper::OnClick, this, &TfrmMMPlayer::MMOutputClick, Qt::UniqueConnection);
        // The stored choices are applied again, because the wrapper just obtained has not been
        // told of them.
        SetAudioVisualType(FAudioVisualType);
        SetAudioVisBeatDropShowPresetName(FAudioVisBeatDropShowPresetName);
        FImgOscilloscope->SetOscilloRenderMode(FOscilloRM);
        FImgOscilloscope->Clear();
        return true;
    } catch (const std::exception &failure) {
        // An exception from any step above ends as a normal failure with its text in LastError.
        FLastError = QString::fromUtf8(failure.what());
        return false;
    }
}

// Reads the tags away from the GUI thread. The job gets its own copy of the path and touches
// nothing of the frame, so the frame may move on to another item meanwhile.
void TfrmMMPlayer::LoadTagsOnWorker()
{
    const QString path = FCurrentItem->FilePath;
    FTagsWatcher->setFuture(QtConcurrent::run([path] { return std::make_shared<TQMAudioFiles>(path); }));
    // The watcher reports through the event loop, so the number is in place before TagsLoaded can
    // run.
    FTagsWatcher->setProperty("serial", FOpenSerial);
}

void TfrmMMPlayer::TagsLoaded()
{
    // An answer for an item no longer played is dropped.
    if (!FCurrentItem || FTagsWatcher->property("serial").toULongLong() != FOpenSerial)
        return;
    std::shared_ptr<TQMAudioFiles> tags = FTagsWatcher->result();
    // Without usable tags the labels keep the file name they already show.
    if (!tags || !tags->IsKnown())
        return;
    FCurrentItem->Tags = std::move(tags);
    UpdateTrackLabels();
}

// Artist "A" and title "B" give "A -- B", and a title alone stands by itself. An artist without a
// title is not enough: the file name is shown then.
void TfrmMMPlayer::UpdateTrackLabels()
{
    if (!FCurrentItem)
        return;
    FLblTrackArtistTitle->clear();
    FLblTrackAlbum->clear();
    if (const TQMAudioFiles *tags = FCurrentItem->Tags.get()) {
        if (!tags->Title().isEmpty())
            FLblTrackArtistTitle->setText(tags->Artist().isEmpty() ? tags->Title()
                                                                   : tags->Artist() + QStringLiteral(" -- ") + tags->Title());
        if (!tags->Album().isEmpty())
            FLblTrackAlbum->setText(tr("Album: %1").arg(tags->Album()));
    }
    if (FLblTrackArtistTitle->text().isEmpty())
        FLblTrackArtistTitle->setText(FCurrentItem->Filename);
    ShowCover();
}

// The tags' first picture; for media without video and without a picture
// the placeholder once the media is open; otherwise nothing.
void TfrmMMPlayer::ShowCover()
{
    // Stays null when neither case below applies, which empties both labels.
    QImage cover;
    if (FCurrentItem && FCurrentItem->Tags && FCurrentItem->Tags->PictureCount() > 0)
        cover = FCurrentItem->Tags->GetPicture(0);
    else if (FCurrentItem && FMediaOpened && !HasVideo())
        cover = FNoCoverArt;
    for (QLabel *image : {FImgAlbumCover, FImgAlbumCoverVis}) {
        // The property keeps the picture in full size. The pixmap fits only the label's present
        // size, so a resize has to come back here.
        image->setProperty("cover", cover);
        image->setPixmap(ScaledCover(cover, image->size()));
    }
}

// Close calls this after dropping the current item; ShowCover then finds none and clears the
// pictures too.
void TfrmMMPlayer::ClearTrackFacts()
{
    FLblTrackArtistTitle->clear();
    FLblTrackAlbum->clear();
    FLblTrackTime->clear();
    ShowCover();
}

// Also used with nothing open. The wrapper's media is closed but FMMWrapper keeps its value, so a
// non-null pointer does not mean that media is open; FMediaOpened tells that. With AFreeBeatDrop
// false a running visualiser carries on into the next item.
void TfrmMMPlayer::Close(bool AFreeBeatDrop)
{
    // The tap goes first: nothing reads the sound of media let go of.
    FVisualFeed.stop();
    FTap.reset();
    // Has to come before the wrapper is closed, since it leaves full screen and reads the state a
    // last time.
    Stop(AFreeBeatDrop);
    FSleepHold->AllowSystemSleep();
    FTimerMM.stop();
    if (FMMWrapper)
        FMMWrapper->Close();
    FImgOscilloscope->Clear();
    FCurrentItem.reset();
    // Events and tag results still queued for the old item carry the old number and are ignored on
    // arrival.
    ++FOpenSerial;
    FMediaOpened = false;
    // Empty differs from both true and false, so the next poll of opened media refreshes the
    // picture area even if it is of the same kind as before.
    FShownVideoState.reset();
    FCurrentMediaDuration = 0;
    ClearTrackFacts();
    SetControlsEnabled(false);
    SetEnabledWithReason(FItVisList, false, tr("nothing is playing"));
    FTrackBarMM->setEnabled(false);
    // These work without media: the user can move to another item, set the volume or choose
    // another back-end.
    for (QAction *action : {FItStepBackw, FItStepForw, FItFramework, FItVolumeMute, FItVolumeFull, FItVolumeBar,
                            FItRepeat})
        action->setEnabled(true);
    FVolumeBar->setEnabled(true);
}

// Disabling also covers the stream menus, but enabling leaves them alone: RebuildStreamMenu turns
// them on once streams are found.
void TfrmMMPlayer::SetControlsEnabled(bool AEnabled)
{
    const QString closed = tr("nothing is playing");
    for (QAction *action : {FItPlay, FItPause, FItStop, FItFullScr, FMmPlay, FMmPause, FMmStop, FMmFullScreen})
        SetEnabledWithReason(action, AEnabled, closed);
    if (!AEnabled) {
        for (QAction *action : {FItAudioList, FMmAudio})
            SetEnabledWithReason(action, false, tr("the media has no list of audio streams"));
        for (QAction *action : {FItSubtitles, FMmSubtitles})
            SetEnabledWithReason(action, false, tr("the media has no subtitles"));
    }
}

// A disabled action says why in its tool tip, as in "Play the track (not available: nothing is
// playing)". The hint is taken from the status tip, which stays untouched, so reasons do not pile
// up over repeated calls.
void TfrmMMPlayer::SetEnabledWithReason(QAction *AAction, bool AEnabled, const QString &AReason)
{
    AAction->setEnabled(AEnabled);
    QString hint = AAction->statusTip();
    // The popup's actions have no status tip; their caption takes its place.
    if (hint.isEmpty())
        hint = AAction->text();
    AAction->setToolTip(AEnabled ? hint : tr("%1 (not available: %2)").arg(hint, AReason));
}

// Starts the visualiser again if Stop(true) closed it; StartBeatDrop leaves a running one alone.
void TfrmMMPlayer::Play()
{
    if (FMMWrapper) {
        FTimerMM.start();
        FMMWrapper->Play();
    }
    if (BeatDropShown())
        StartBeatDrop();
}

void TfrmMMPlayer::Pause()
{
    if (!FMMWrapper)
        return;
    FMMWrapper->Pause();
    // The timer stops before the last refresh. TimerMMTimer asks for the sleep hold while the
    // timer is active, so the other order would renew it during a pause.
    FTimerMM.stop();
    TimerMMTimer();
    FSleepHold->AllowSystemSleep();
}

// Leaves full screen, then follows the same order as Pause. Pass false when another item is to
// follow, so the visualiser need not start anew.
void TfrmMMPlayer::Stop(bool AFreeBeatDrop)
{
    PlayNormalScreen();
    if (FMMWrapper) {
        FMMWrapper->Stop();
        FTimerMM.stop();
        TimerMMTimer();
        FSleepHold->AllowSystemSleep();
    }
    if (AFreeBeatDrop && BeatDropShown())
        StopBeatDrop();
}

void TfrmMMPlayer::PlayFullScreen()
{
    if (FMMWrapper && !FMMWrapper->FullScreen())
        FMMWrapper->SetFullScreen(true);
}

// Runs with every Stop, so also when nothing was full screen; the owner window is activated in
// either case.
void TfrmMMPlayer::PlayNormalScreen()
{
    if (FMMWrapper)
        FMMWrapper->SetFullScreen(false);
    if (OwnerForm)
        OwnerForm->activateWindow();
}

TMMState TfrmMMPlayer::PlaybackState() const
{
    return FMMWrapper ? FMMWrapper->PlayState() : TMMState::mmsUninitialized;
}

bool TfrmMMPlayer::PlayingFullScreen() const
{
    return FMMWrapper && FMMWrapper->FullScreen();
}

QString TfrmMMPlayer::MMFrameworkFriendlyName() const
{
    return FMMWrapper ? QLatin1String(MMSelectionFriendlyNames[size_t(FMMFramework)]) : QString();
}

// Whether the back-end hands out its samples. If so, the oscilloscope and the built-in visualiser
// can be fed; if not, a visualisation has to come from the back-end itself.
bool TfrmMMPlayer::HasGraph() const
{
    return FMMWrapper && FMMWrapper->AnalysisTap() != nullptr;
}

bool TfrmMMPlayer::HasVideo() const
{
    return FMMWrapper && FMMWrapper->HasVideo();
}

// The handler runs from the event loop, so it may open or close media without a back-end callback
// still on the stack. An event sent under serial 7 is dropped after an Open: Close makes it 8 and
// Open 9. AEvent is looked up on delivery, and an empty handler is skipped.
void TfrmMMPlayer::Fire(std::function<void()> TMediaPlayerFrame::*AEvent)
{
    // An event of media let go of in the meantime is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, AEvent, serial = FOpenSerial] {
            if (serial == FOpenSerial && this->*AEvent)
                (this->*AEvent)();
        },
        Qt::QueuedConnection);
}

void TfrmMMPlayer::SettingsChanged()
{
    if (OnSettingsChanged)
        OnSettingsChanged();
}

void TfrmMMPlayer::WrapperMediaOpen()
{
    if (!FMMWrapper)
        return;
    // Set ahead of the calls below: ShowCover and ShowVideoWidget both depend on it.
    FMediaOpened = true;
    FCurrVideoWidget = FMMWrapper->VideoWidget();
    for (QAction *action : {FItPlay, FItPause, FItStop, FItFullScr})
        SetEnabledWithReason(action, true, {});
    UpdateVideoState();
    ShowCover();
    FCurrentMediaDuration = FMMWrapper->MediaDurationMSec();
    {
        // Without the blocker, resetting the bar would emit valueChanged and PositionBarChanged
        // would seek in the media just opened.
        const QSignalBlocker quiet(FTrackBarMM);
        FTrackBarMM->setValue(0);
        // A track of 60000 ms gets 60000 / TimerInterval steps.
        FTrackBarMM->setMaximum(int(FCurrentMediaDuration / TimerInterval));
    }
    FTrackBarMM->setEnabled(FMMWrapper->CanSeek());
    FVolumeBar->setEnabled(true);
    // The slider does not move when an item changes, so no signal would carry its value to this
    // back-end.
    FMMWrapper->SetMediaVolume10(FVolumeBar->value());
    // Fills in time and buttons now instead of one interval later.
    TimerMMTimer();
    FTimerMM.start();
    Fire(&TMediaPlayerFrame::OnMediaOpen);
}

// Does nothing unless the viewer has set MMNeedNextFile.
void TfrmMMPlayer::WrapperMediaEnded()
{
    if (!FMMWrapper || !MMNeedNextFile)
        return;
    // Without a PlaylistCount handler the list counts as one item. A single item with repeat on is
    // played again here, and the viewer gets no end event.
    const int count = PlaylistCount ? PlaylistCount() : 1;
    if (count < 2 && FRepeatList) {
        Play();
        return;
    }
    // Read first, because the next two calls leave full screen.
    const bool wasFullScreen = PlayingFullScreen();
    PlayNormalScreen();
    Stop(false);
    // Queued ahead of the full-screen call below, so the viewer's handler runs before it. Media
    // whose length stayed 0 sends no end event.
    if (FCurrentMediaDuration != 0)
        Fire(&TMediaPlayerFrame::OnMediaEnded);
    // After the viewer opened the next item, that one goes full screen.
    if (wasFullScreen && FMMWrapper)
        QMetaObject::invokeMethod(this, &TfrmMMPlayer::PlayFullScreen, Qt::QueuedConnection);
}

// The text is copied now because the event is delivered later. When the back-end gives no text,
// LastError keeps what it had.
void TfrmMMPlayer::WrapperMediaError()
{
    if (FMMWrapper && !FMMWrapper->LastError().isEmpty())
        FLastError = FMMWrapper->LastError();
    Fire(&TMediaPlayerFrame::OnMediaError);
}

// The feed timer runs exactly while there is a tap to read; a null tap stops it.
void TfrmMMPlayer::WrapperFilterGraphChanged(std::shared_ptr<TSampleRing> ATap)
{
    FTap = std::move(ATap);
    if (FTap)
        FVisualFeed.start();
    else
        FVisualFeed.stop();
}

// The back-end cannot be changed in full screen: the button is hidden here and FrameworkClick
// ignores the choice.
void TfrmMMPlayer::WrapperFullscreenChanged()
{
    FItFramework->setVisible(!PlayingFullScreen());
}

// With no streams reported the menu stays as it is, disabled since the item was opened.
// WrapperSubsFound works the same way for subtitles.
void TfrmMMPlayer::WrapperMultiAudio()
{
    if (FMMWrapper && FMMWrapper->AudioCount() > 0)
        RebuildStreamMenu(true);
}

void TfrmMMPlayer::WrapperSubsFound()
{
    if (FMMWrapper && FMMWrapper->SubtitleCount() > 0)
        RebuildStreamMenu(false);
}

// Builds one set of actions, owned by the toolbar menu and shared with the popup. Callers have
// checked that FMMWrapper is set.
void TfrmMMPlayer::RebuildStreamMenu(bool AAudio)
{
    QMenu *menu = AAudio ? FAudioMenu : FSubtitlesMenu;
    QMenu *popupMenu = AAudio ? FPopAudioMenu : FPopSubtitlesMenu;
    // The popup shows the same items: it lets go of them first, so that
    // clearing the menu that owns them frees them.
    popupMenu->clear();
    menu->clear();
    // Clearing a menu frees its actions but not the action groups parented to it; without this one
    // more would stay behind at each rebuild.
    qDeleteAll(menu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
    auto *group = new QActionGroup(menu);
    const int count = AAudio ? FMMWrapper->AudioCount() : FMMWrapper->SubtitleCount();
    for (int i = 0; i < count; ++i) {
        // The back-end's own ID, not the position in the list. Choosing a stream and marking the
        // current one both go by it.
        const qint32 tag = AAudio ? FMMWrapper->AudioID(i) : FMMWrapper->SubtitleID(i);
        QString caption = (AAudio ? FMMWrapper->AudioDescription(i) : FMMWrapper->SubtitleDescription(i)).trimmed();
        // A stream with ID 3 and a blank description becomes "Audio stream 3".
        if (caption.isEmpty())
            caption = (AAudio ? tr("Audio stream %1") : tr("Subtitle stream %1")).arg(tag);
        QAction *item = menu->addAction(caption);
        item->setData(tag);
        item->setCheckable(true);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, tag, AAudio] {
            if (!FMMWrapper)
                return;
            if (AAudio)
                FMMWrapper->SetAudioCurrent(tag);
            else
                FMMWrapper->SetSubtitleCurrent(tag);
        });
    }
    popupMenu->addActions(menu->actions());
    for (QAction *action : {AAudio ? FItAudioList : FItSubtitles, AAudio ? FMmAudio : FMmSubtitles})
        SetEnabledWithReason(action, true, {});
}

// The mark is set on opening, by asking the back-end, so it is right even if the stream was
// changed by something other than this menu. The popup shares the actions and needs no loop of its
// own.
void TfrmMMPlayer::StreamMenuShown(bool AAudio)
{
    if (!FMMWrapper)
        return;
    const int current = AAudio ? FMMWrapper->AudioCurrent() : FMMWrapper->SubtitleCurrent();
    for (QAction *item : (AAudio ? FAudioMenu : FSubtitlesMenu)->actions())
        item->setChecked(item->data().toInt() == current);
}

// Decides what fills the picture area. A video hides the visualiser and the album picture. Audio
// shows the stored choice, and for vtAudioVisualizer the built-in visualiser is used when there is
// a tap, the back-end's own otherwise.
void TfrmMMPlayer::UpdateVideoState()
{
    const bool video = HasVideo();
    // Remembered so that TimerMMTimer comes back here only after a change.
    FShownVideoState = video;
    SetEnabledWithReason(FItVisList, !video, tr("a video shows its own pictures"));
    // Wanted and possible are kept apart: a visualiser that is wanted but cannot run here leads to
    // the album picture at the end of this method.
    const bool hostWanted = HasGraph() && !video && FAudioVisualType == vtAudioVisualizer;
    const bool hostVisible = hostWanted && VisualiserCanRun();
    if (hostVisible)
        BeatDropHost()->show();
    else if (FBeatDrop)
        FBeatDrop->hide();
    if (FMMWrapper)
        FMMWrapper->VisualisationShowHide(video || FAudioVisualType == vtAudioVisualizer);
    FPnlOscillo->setVisible(HasGraph());
    FImgAlbumCoverVis->setVisible(!video && FAudioVisualType == vtAlbumCover);
    if (FImgAlbumCoverVis->isVisibleTo(this))
        FImgAlbumCoverVis->raise();
    if (hostVisible) {
        FBeatDrop->raise();
        StartBeatDrop();
    } else if (BeatDropLoaded()) {
        FBeatDrop->Close();
    }
    // Queued because BeatDropFailed changes the visualisation choice, which this method is still
    // acting on.
    if (hostWanted && !hostVisible)
        QMetaObject::invokeMethod(this, &TfrmMMPlayer::BeatDropFailed, Qt::QueuedConnection);
    ShowVideoWidget();
}

// The back-end's picture widget shows a video, or the visualisation of a
// back-end that draws its own; otherwise it would cover the album picture
// (a native video window stays above its siblings whatever is raised).
void TfrmMMPlayer::ShowVideoWidget()
{
    QWidget *picture = FMMWrapper ? FMMWrapper->VideoWidget() : nullptr;
    // Until the media is open the widget stays visible whatever HasVideo says. Afterwards, audio
    // from a back-end with a tap hides it, since the built-in visualiser or the album picture
    // takes the place.
    if (picture)
        picture->setVisible(!FMediaOpened || HasVideo() || (!HasGraph() && FAudioVisualType == vtAudioVisualizer));
}

// Made on first use, where a GL context can be made: a GL widget in the
// window changes how the whole window is drawn.
TfrmBeatDrop *TfrmMMPlayer::BeatDropHost()
{
    if (FBeatDrop)
        return FBeatDrop;
    FBeatDrop = new TfrmBeatDrop(FPnlVideoOut);
    FBeatDrop->setObjectName(QStringLiteral("frmBeatDrop"));
    // No layout manages this widget, so it gets the area's size now and from eventFilter later. It
    // stays hidden until a caller shows it.
    FBeatDrop->setGeometry(FPnlVideoOut->rect());
    FBeatDrop->hide();
    connect(FBeatDrop, &TfrmBeatDrop::OnBeatDropClicked, this, &TfrmMMPlayer::MMOutputClick);
    connect(FBeatDrop, &TfrmBeatDrop::OnBeatDropFailed, this, &TfrmMMPlayer::BeatDropFailed);
    return FBeatDrop;
}

// Asks whether the widget would be visible within the frame, so the answer does not change while
// the window itself is hidden.
bool TfrmMMPlayer::BeatDropShown() const
{
    return FBeatDrop && FBeatDrop->isVisibleTo(this);
}

// Not the same as shown: after Stop(true) the widget is still visible but its visualiser is
// closed.
bool TfrmMMPlayer::BeatDropLoaded() const
{
    return FBeatDrop && FBeatDrop->BeatDropLoaded();
}

// The early return matters: open gives false for a visualiser already running, which would be
// taken for a failure below.
void TfrmMMPlayer::StartBeatDrop()
{
    if (BeatDropLoaded())
        return;
    if (!VisualiserCanRun() || !BeatDropHost()->open(FBeatDropPath))
        // Said at once rather than left black: the album picture instead.
        QMetaObject::invokeMethod(this, &TfrmMMPlayer::BeatDropFailed, Qt::QueuedConnection);
}

void TfrmMMPlayer::StopBeatDrop()
{
    if (BeatDropLoaded())
        FBeatDrop->Close();
}

// Reads the tap once per picture frame on the GUI thread and hands the
// samples to the oscilloscope and the visualiser; the streaming thread only
// ever writes the ring.
void TfrmMMPlayer::FeedVisuals()
{
    if (!FTap)
        return;
    int channels = 1;
    const std::vector<float> samples = FTap->ReadNewest(WaveChannelBlock, channels);
    if (samples.empty())
        return;
    if (FPnlOscillo->isVisibleTo(this))
        FImgOscilloscope->RenderSamples(samples, channels);
    // Samples are interleaved, so 1024 floats in 2 channels are 512 frames. The lower bound of 1
    // avoids dividing by a channel count of 0.
    if (BeatDropLoaded())
        FBeatDrop->AddPCM(samples.data(), int(samples.size()) / std::max(channels, 1), channels);
    // A back-end that made a new picture widget shows it only after a
    // pause and play.
    if (FMMWrapper && FMMWrapper->VideoWidget() != FCurrVideoWidget && !PlayingFullScreen() && HasVideo()
        && PlaybackState() == TMMState::mmsPlaying) {
        Pause();
        Play();
        // Stored so that the pause and play happen once per new widget, not at every tick.
        FCurrVideoWidget = FMMWrapper->VideoWidget();
    }
}

// Runs on each tick, and directly after open, pause and stop so that the display is right at once.
void TfrmMMPlayer::TimerMMTimer()
{
    if (!FMMWrapper)
        return;
    if (FTimerMM.isActive())
        FSleepHold->PreventSystemSleep();
    // The length may become known or change after opening, so the bar's range is corrected here.
    if (FMMWrapper->MediaDurationMSec() != FCurrentMediaDuration) {
        FCurrentMediaDuration = FMMWrapper->MediaDurationMSec();
        FTrackBarMM->setMaximum(int(FCurrentMediaDuration / TimerInterval));
    }
    // Catches a back-end that reports video only some time after it opened the media.
    if (FMediaOpened && FShownVideoState != HasVideo())
        UpdateVideoState();
    const qint64 position = FMediaOpened ? FMMWrapper->MediaPositionMSec() : 0;
    FLblTrackTime->setText(FormatTrackTime(position) + QStringLiteral(" -- ") + FormatTrackTime(FCurrentMediaDuration));
    // Marks the move as a display update. Without the flag PositionBarChanged would take it for
    // the user's and seek at every tick.
    FPosUpdatedByTimer = true;
    FTrackBarMM->setValue(int(position / TimerInterval));
    FPosUpdatedByTimer = false;
    const TMMState state = FMMWrapper->PlayState();
    // Play and Pause share one place: the one that makes sense in the present state is visible.
    FItPlay->setVisible(state != TMMState::mmsPlaying);
    FItPause->setVisible(state == TMMState::mmsPlaying);
    FMmPlay->setVisible(FItPlay->isVisible());
    FMmPause->setVisible(FItPause->isVisible());
    if (!FFrameworkMenu->isEmpty()) {
        FItFramework->setEnabled(true);
        FItFramework->setText(MMFrameworkFriendlyName());
    }
}

// Clicks on the picture, the covers and the visualiser all end here. Stopped or unopened media
// ignores them.
void TfrmMMPlayer::MMOutputClick()
{
    switch (PlaybackState()) {
    case TMMState::mmsPlaying:
        Pause();
        break;
    case TMMState::mmsPaused:
        Play();
        break;
    default:
        break;
    }
}

// In full screen playback stops first, which also brings back the normal window; the visualiser is
// kept for the next item. The viewer then chooses that item in its handler.
void TfrmMMPlayer::PrevNextClick(bool ANext)
{
    if (PlayingFullScreen())
        Stop(false);
    Fire(ANext ? &TMediaPlayerFrame::MMNeedNextFile : &TMediaPlayerFrame::MMNeedPrevFile);
}

// Copies state and tool tip from the toolbar twins. Without a wrapper everything in the table is
// off, even Next and Previous, which stay enabled on the toolbar.
void TfrmMMPlayer::PopupShown()
{
    const bool wrapper = FMMWrapper != nullptr;
    const std::pair<QAction *, QAction *> twins[] = {{FMmPlay, FItPlay},           {FMmPause, FItPause},
                                                     {FMmStop, FItStop},           {FMmStepForth, FItStepForw},
                                                     {FMmStepBack, FItStepBackw}, {FMmFullScreen, FItFullScr}};
    for (const auto &[popupItem, toolbarItem] : twins) {
        popupItem->setEnabled(wrapper && toolbarItem->isEnabled());
        popupItem->setToolTip(toolbarItem->toolTip());
    }
    FMmFullScreen->setChecked(PlayingFullScreen());
}

QSlider *TfrmMMPlayer::PositionBar() const
{
    return FTrackBarMM;
}

// Acts on moves by the user only. The value counts TimerInterval steps and is widened before
// multiplying, so a long track does not overflow an int.
void TfrmMMPlayer::PositionBarChanged(int AValue)
{
    if (!FPosUpdatedByTimer && FMMWrapper)
        FMMWrapper->SetMediaPositionMSec(qint64(AValue) * TimerInterval);
}

// Setting the value also seeks at once, through valueChanged. The timer rests until the button is
// released.
void TfrmMMPlayer::PositionBarLeftDown(int AX)
{
    FTimerMM.stop();
    FTrackBarMM->setValue(PositionBarClickValue(AX, FTrackBarMM->width(), FTrackBarMM->minimum(),
                                                FTrackBarMM->maximum()));
}

// With no wrapper the slider just keeps its value; WrapperMediaOpen applies it to the next media.
void TfrmMMPlayer::VolumeBarChanged(int AValue)
{
    if (FMMWrapper)
        FMMWrapper->SetMediaVolume10(AValue);
}

void TfrmMMPlayer::SetRepeatList(bool AValue)
{
    // A click has already flipped the mark, but the stored value still differs then, so the change
    // goes through.
    if (FRepeatList == AValue && FItRepeat->isChecked() == AValue)
        return;
    FRepeatList = AValue;
    FItRepeat->setChecked(AValue);
    SettingsChanged();
}

void TfrmMMPlayer::FrameworksShown()
{
    for (QAction *item : FFrameworkMenu->actions())
        item->setChecked(item->data().toInt() == int(FMMFramework));
}

// The choice is kept even when nothing is open, and the next Open uses it.
void TfrmMMPlayer::FrameworkClick(TMMSelection ASelection)
{
    if (PlayingFullScreen())
        return;
    FMMFramework = ASelection;
    if (!FCurrentItem)
        return;
    // Open drops FCurrentItem before it reads its argument, so the item is rebuilt as a separate
    // copy. Its tags are left out and get read again.
    TQMPlayListItem item;
    item.Filename = FCurrentItem->Filename;
    item.FilePath = FCurrentItem->FilePath;
    item.IsMMProtocol = FCurrentItem->IsMMProtocol;
    // A back-end that cannot open the item says so instead of leaving a
    // closed player behind without a word.
    if (!Open(item))
        Fire(&TMediaPlayerFrame::OnMediaError);
}

void TfrmMMPlayer::VisualizationShown()
{
    const bool slot0 = FMMWrapper && FMMWrapper->Selection() == mmselDS;
    for (QAction *item : std::as_const(FPresetItems))
        item->setVisible(slot0);
}

void TfrmMMPlayer::AudioVisClick(TVisualType AType)
{
    // This does not loop: SetAudioVisualType calls back here only with a wrapper and no video, the
    // opposite of this condition.
    if (!FMMWrapper || HasVideo()) {
        // The check follows the stored choice, not the ignored click.
        SetAudioVisualType(FAudioVisualType);
        return;
    }
    for (QAction *item : std::as_const(FPresetItems))
        item->setEnabled(AType == vtAudioVisualizer);
    FImgAlbumCoverVis->setVisible(AType == vtAlbumCover);
    if (AType == vtAlbumCover)
        FImgAlbumCoverVis->raise();
    // Compared before the new value is stored. SetAudioVisualType stores it beforehand, so a
    // change made through it is not reported as one by the user.
    const bool changed = FAudioVisualType != AType;
    FAudioVisualType = AType;
    QAction *checked = AType == vtNone ? FItAudioVisNone : AType == vtAlbumCover ? FItAudioVisCoverArt : FItAudioVisShow;
    // setChecked does not emit triggered, so this does not run the method again.
    checked->setChecked(true);
    if (AType == vtAudioVisualizer) {
        if (HasGraph()) {
            // StartBeatDrop finds that the visualiser cannot run and queues the switch to the
            // album picture.
            if (!VisualiserCanRun())
                StartBeatDrop();
            else if (!BeatDropShown()) {
                BeatDropHost()->show();
                FBeatDrop->raise();
                StartBeatDrop();
            }
        } else {
            FMMWrapper->VisualisationShowHide(true);
        }
    } else {
        StopBeatDrop();
        if (FBeatDrop)
            FBeatDrop->hide();
        if (!HasVideo())
            FMMWrapper->VisualisationShowHide(false);
    }
    ShowVideoWidget();
    if (changed)
        SettingsChanged();
}

// Sets the choice from code. Without media, or with a video, only the value and the check mark
// change.
void TfrmMMPlayer::SetAudioVisualType(TVisualType AValue)
{
    FAudioVisualType = AValue;
    QAction *item = AValue == vtNone ? FItAudioVisNone : AValue == vtAlbumCover ? FItAudioVisCoverArt : FItAudioVisShow;
    item->setChecked(true);
    if (FMMWrapper && !HasVideo())
        AudioVisClick(AValue);
}

void TfrmMMPlayer::SetAudioVisBeatDropShowPresetName(bool AValue)
{
    const bool changed = FAudioVisBeatDropShowPresetName != AValue;
    FAudioVisBeatDropShowPresetName = AValue;
    FItShowHidePresetTitle->setChecked(AValue);
    // The widget offers just a toggle, so its state is compared first; otherwise setting true
    // twice would hide the title again.
    if (BeatDropLoaded() && FBeatDrop->PresetNameShowing() != AValue)
        FBeatDrop->PresetShowHideTitle();
    if (changed)
        SettingsChanged();
}

// Takes the same path as a click on "Album picture", so the fallback is also stored and reported
// as a settings change.
void TfrmMMPlayer::BeatDropFailed()
{
    FItAudioVisCoverArt->trigger();
}

void TfrmMMPlayer::SetOscilloRenderMode(int AMode)
{
    // A mode below 0 or above SpectrumModeLast becomes 0.
    FOscilloRM = AMode > TDisplayRender::SpectrumModeLast || AMode < 0 ? 0 : AMode;
    FImgOscilloscope->SetOscilloRenderMode(FOscilloRM);
}

void TfrmMMPlayer::SetWaveFFTRendererColors(foundation::TColor AColorBackground, foundation::TColor AColorChannelRight,
                                            foundation::TColor AColorChannelLeft,
                                            foundation::TColor AColorChannelMiddel,
                                            foundation::TColor AColorPeaks2And3, foundation::TColor AColorChannelDiff,
                                            bool AAllowClNone)
{
    TDisplayRender &render = FImgOscilloscope->Render();
    render.AllowClNoneColor = AAllowClNone;
    render.SetColorBackground(AColorBackground);
    render.SetColorChannelRight(AColorChannelRight);
    render.SetColorChannelLeft(AColorChannelLeft);
    render.SetColorChannelMiddel(AColorChannelMiddel);
    render.SetColorPeaks2And3(AColorPeaks2And3);
    render.SetColorChannelDiff(AColorChannelDiff);
    FImgOscilloscope->Clear();
}

// The old hold is released before its object is replaced. If media is playing, the next timer tick
// asks for a new one.
void TfrmMMPlayer::SetSleepInhibitorMaker(TSystemSleepHold::TMaker AMaker)
{
    FSleepHold->AllowSystemSleep();
    FSleepHold = std::make_unique<TSystemSleepHold>(std::move(AMaker));
}

// A width of 1000 gives the tag panel max(400, min(835, 360)) = 400, given the 157 pixel
// oscilloscope panel; 600 gives max(240, 360) = 360, and 400 gives max(160, 235) = 235.
void TfrmMMPlayer::resizeEvent(QResizeEvent *AEvent)
{
    TMediaPlayerFrame::resizeEvent(AEvent);
    // Two fifths of the frame, but room for the cover and a readable title
    // in a narrow one.
    FPnlTags->setFixedWidth(std::max(2 * width() / 5, std::min(width() - FPnlOscillo->width() - 8, 360)));
    if (FMMWrapper)
        FMMWrapper->AdjustAspectRatio();
}

void TfrmMMPlayer::changeEvent(QEvent *AEvent)
{
    TMediaPlayerFrame::changeEvent(AEvent);
    // The "Album: %1" text was translated when it was set, so it has to be set again.
    if (AEvent->type() == QEvent::LanguageChange)
        UpdateTrackLabels();
}

// Sizes the children that have no layout and turns mouse releases into play, pause or the popup.
// Events are passed on to the base class afterwards, not swallowed here.
bool TfrmMMPlayer::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FPnlVideoOut && AEvent->type() == QEvent::Resize) {
        FImgAlbumCoverVis->setGeometry(FPnlVideoOut->rect());
        if (FBeatDrop)
            FBeatDrop->setGeometry(FPnlVideoOut->rect());
        ShowCover();
        if (FMMWrapper)
            FMMWrapper->AdjustAspectRatio();
    } else if (AWatched == FPnlTags && AEvent->type() == QEvent::Resize) {
        // The cover is a square as high as the panel's inner area.
        const int side = FPnlTags->contentsRect().height();
        FImgAlbumCover->setFixedSize(side, side);
        ShowCover();
    } else if ((AWatched == FPnlVideoOut || AWatched == FImgAlbumCoverVis || AWatched == FImgAlbumCover)
               && AEvent->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(AEvent);
        // The small cover in the control bar reacts to the left button but opens no popup.
        if (mouse->button() == Qt::LeftButton)
            MMOutputClick();
        else if (mouse->button() == Qt::RightButton && AWatched != FImgAlbumCover)
            FPopup->popup(mouse->globalPosition().toPoint());
    }
    return TMediaPlayerFrame::eventFilter(AWatched, AEvent);
}

} // namespace viewer::media
