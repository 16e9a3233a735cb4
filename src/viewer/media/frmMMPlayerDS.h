#pragma once

#include "viewer/media/uBaseMMWrapper.h"
#include "viewer/media/uMediaPlayerFrame.h"
#include "viewer/media/uSystemSleepHold.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSlider;
class QToolBar;

namespace viewer {
struct TQMPlayListItem;
class TQMAudioFiles;
class TfrmBeatDrop;
} // namespace viewer

namespace viewer::media {

class TMMWrappers;
class TOscilloscope;
class TSampleRing;

// "hh:nn:ss" of a time in milliseconds; hours count on past a day, so a
// 25-hour recording reads 25:00:00. Negative times read as 0.
QString FormatTrackTime(qint64 AMSec);
// The position-bar value for a click at AX on a bar AWidth pixels wide
// whose ends leave 7 pixels for the handle, kept within the bar's range.
int PositionBarClickValue(int AX, int AWidth, int AMinimum, int AMaximum);

// The media player inside the viewer: the picture area, the track facts
// (title, artist, album, cover, time), the transport toolbar and its popup,
// the back-end choice, the audio and subtitle streams, the visualisation of
// audio-only media and the volume. It plays through the wrappers of the
// back-ends and keeps the session awake while media plays.
class TfrmMMPlayer : public TMediaPlayerFrame {
    Q_OBJECT
public:
    // The position bar moves one step per tick.
    static constexpr int TimerInterval = 150;
    // How often the sound is read for the pictures of it.
    static constexpr int VisualFeedInterval = 40;

    explicit TfrmMMPlayer(QWidget *AParent = nullptr);
    ~TfrmMMPlayer() override;

    // Opens a copy of the item: its tags are read on a worker and shown
    // when they come.
    bool Open(const TQMPlayListItem &AItem);
    bool OpenPath(const QString &APath) override;
    void Close(bool AFreeBeatDrop) override;
    void Play() override;
    void Pause() override;
    void Stop(bool AFreeBeatDrop) override;
    void PlayFullScreen();
    void PlayNormalScreen();

    QString LastError() const override { return FLastError; }
    TMMState PlaybackState() const override;
    bool PlayingFullScreen() const override;
    TMMSelection MMFramework() const override { return FMMFramework; }
    void SetMMFramework(TMMSelection AValue) override { FMMFramework = AValue; }
    bool RepeatList() const override { return FRepeatList; }
    void SetRepeatList(bool AValue) override;
    TVisualType AudioVisualType() const override { return FAudioVisualType; }
    void SetAudioVisualType(TVisualType AValue) override;
    bool AudioVisBeatDropShowPresetName() const override { return FAudioVisBeatDropShowPresetName; }
    void SetAudioVisBeatDropShowPresetName(bool AValue) override;
    void SetWaveFFTRendererColors(foundation::TColor AColorBackground, foundation::TColor AColorChannelRight,
                                  foundation::TColor AColorChannelLeft, foundation::TColor AColorChannelMiddel,
                                  foundation::TColor AColorPeaks2And3, foundation::TColor AColorChannelDiff,
                                  bool AAllowClNone) override;

    // The friendly name of MMFramework while a wrapper exists, else "".
    QString MMFrameworkFriendlyName() const;
    TBaseMMWrapper *MMWrapper() const { return FMMWrapper; }
    // The wrappers of the three back-ends (tests replace how they are made).
    TMMWrappers *Wrappers() const { return FWrappers; }
    void SetOscilloRenderMode(int AMode);
    // The preset folder of the visualiser.
    QString BeatDropPath() const { return FBeatDropPath; }
    void SetBeatDropPath(const QString &AValue) { FBeatDropPath = AValue; }
    // Who asks the session to stay awake (tests count the requests).
    void SetSleepInhibitorMaker(TSystemSleepHold::TMaker AMaker);
    bool HoldingSystemAwake() const { return FSleepHold->Held(); }
    qint64 CurrentMediaDuration() const { return FCurrentMediaDuration; }
    bool HasCurrentItem() const { return FCurrentItem != nullptr; }

    QPointer<QWidget> OwnerForm;
    bool BlockScreenSaverInFullscr = true;
    bool HideMouseCursorInFullscr = true;

    // One tick of the 150 ms timer.
    void TimerMMTimer();
    // The click on the picture, the cover or the visualiser.
    void MMOutputClick();

    QSlider *PositionBar() const;
    QSlider *VolumeBar() const { return FVolumeBar; }
    QLabel *TrackTitleLabel() const { return FLblTrackArtistTitle; }
    QLabel *AlbumLabel() const { return FLblTrackAlbum; }
    QLabel *TimeLabel() const { return FLblTrackTime; }
    QLabel *AlbumCover() const { return FImgAlbumCover; }
    QLabel *AlbumCoverVis() const { return FImgAlbumCoverVis; }
    const QImage &NoCoverArt() const { return FNoCoverArt; }
    QWidget *VideoOut() const { return FPnlVideoOut; }
    QWidget *ControlsPanel() const { return FPnlControls; }
    QWidget *OscilloPanel() const { return FPnlOscillo; }
    TOscilloscope *Oscilloscope() const { return FImgOscilloscope; }
    // The visualiser's host; null until a visualisation was first shown.
    TfrmBeatDrop *BeatDrop() const { return FBeatDrop; }
    QMenu *PopupMenu() const { return FPopup; }
    QMenu *AudioMenu() const { return FAudioMenu; }
    QMenu *SubtitlesMenu() const { return FSubtitlesMenu; }
    QMenu *VisualizationMenu() const { return FVisMenu; }
    QMenu *FrameworksMenu() const { return FFrameworkMenu; }
    const QTimer &TimerMM() const { return FTimerMM; }

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    struct TCurrentItem;

    void CreateLayout();
    void CreateToolbar();
    QAction *AddAction(const char *AName, const QString &ACaption, const QString &AHint);
    QAction *AddSubmenu(const char *AName, const QString &ACaption, const QString &AHint, QMenu *AMenu);
    void AddSpacer();
    void CreatePopup();
    void CreateVisualizationMenu();
    void CreateFrameworksMenu();
    void LoadTagsOnWorker();
    void TagsLoaded();
    void UpdateTrackLabels();
    void ShowCover();
    void ClearTrackFacts();

    void WrapperMediaOpen();
    void WrapperMediaEnded();
    void WrapperMediaError();
    void WrapperFilterGraphChanged(std::shared_ptr<TSampleRing> ATap);
    void WrapperFullscreenChanged();
    void WrapperMultiAudio();
    void WrapperSubsFound();
    void RebuildStreamMenu(bool AAudio);
    void StreamMenuShown(bool AAudio);
    void UpdateVideoState();
    void ShowVideoWidget();
    bool HasGraph() const;
    bool HasVideo() const;
    TfrmBeatDrop *BeatDropHost();
    bool BeatDropShown() const;
    bool BeatDropLoaded() const;
    void StartBeatDrop();
    void StopBeatDrop();
    void FeedVisuals();

    void PrevNextClick(bool ANext);
    void PositionBarChanged(int AValue);
    void PositionBarLeftDown(int AX);
    void VolumeBarChanged(int AValue);
    void PopupShown();
    void FrameworksShown();
    void FrameworkClick(TMMSelection ASelection);
    void VisualizationShown();
    void AudioVisClick(TVisualType AType);
    void BeatDropFailed();
    void SetControlsEnabled(bool AEnabled);
    void SetEnabledWithReason(QAction *AAction, bool AEnabled, const QString &AReason);
    // Calls the viewer's handler once the event loop is back.
    void Fire(std::function<void()> TMediaPlayerFrame::*AEvent);
    void SettingsChanged();

    // Layout
    QWidget *FPnlView = nullptr;
    QWidget *FPnlVideoOut = nullptr;
    QLabel *FImgAlbumCoverVis = nullptr;
    TfrmBeatDrop *FBeatDrop = nullptr;
    QWidget *FPnlControls = nullptr;
    QWidget *FPnlTags = nullptr;
    QLabel *FImgAlbumCover = nullptr;
    QLabel *FLblTrackArtistTitle = nullptr;
    class TPositionBar *FTrackBarMM = nullptr;
    QLabel *FLblTrackAlbum = nullptr;
    QLabel *FLblTrackTime = nullptr;
    QWidget *FPnlOscillo = nullptr;
    TOscilloscope *FImgOscilloscope = nullptr;
    QToolBar *FTbCtrls = nullptr;
    QSlider *FVolumeBar = nullptr;
    QImage FNoCoverArt;

    // Toolbar items
    QAction *FItPlay = nullptr;
    QAction *FItPause = nullptr;
    QAction *FItStop = nullptr;
    QAction *FItStepBackw = nullptr;
    QAction *FItStepForw = nullptr;
    QAction *FItRepeat = nullptr;
    QAction *FItFullScr = nullptr;
    QAction *FItAudioList = nullptr;
    QAction *FItSubtitles = nullptr;
    QAction *FItVisList = nullptr;
    QAction *FItFramework = nullptr;
    QAction *FItVolumeMute = nullptr;
    QAction *FItVolumeBar = nullptr;
    QAction *FItVolumeFull = nullptr;
    QMenu *FAudioMenu = nullptr;
    QMenu *FSubtitlesMenu = nullptr;
    QMenu *FVisMenu = nullptr;
    QMenu *FFrameworkMenu = nullptr;
    QAction *FItAudioVisNone = nullptr;
    QAction *FItAudioVisCoverArt = nullptr;
    QAction *FItAudioVisShow = nullptr;
    QList<QAction *> FPresetItems;
    QAction *FItShowHidePresetTitle = nullptr;

    // Popup
    QMenu *FPopup = nullptr;
    QMenu *FPopAudioMenu = nullptr;
    QMenu *FPopSubtitlesMenu = nullptr;
    QAction *FMmPlay = nullptr;
    QAction *FMmPause = nullptr;
    QAction *FMmStop = nullptr;
    QAction *FMmStepForth = nullptr;
    QAction *FMmStepBack = nullptr;
    QAction *FMmFullScreen = nullptr;
    QAction *FMmAudio = nullptr;
    QAction *FMmSubtitles = nullptr;

    QTimer FTimerMM;
    QTimer FVisualFeed;
    TMMWrappers *FWrappers = nullptr;
    QPointer<TBaseMMWrapper> FMMWrapper;
    std::unique_ptr<TCurrentItem> FCurrentItem;
    quint64 FOpenSerial = 0;
    QFutureWatcher<std::shared_ptr<TQMAudioFiles>> *FTagsWatcher = nullptr;
    std::shared_ptr<TSampleRing> FTap;
    std::unique_ptr<TSystemSleepHold> FSleepHold;
    QPointer<QWidget> FCurrVideoWidget;
    std::optional<bool> FShownVideoState;
    bool FMediaOpened = false;
    qint64 FCurrentMediaDuration = 0;
    int FOscilloRM = 0;
    bool FPosUpdatedByTimer = false;
    QString FBeatDropPath;
    TVisualType FAudioVisualType = vtAudioVisualizer;
    bool FAudioVisBeatDropShowPresetName = false;
    QString FLastError;
    TMMSelection FMMFramework = mmselDS;
    bool FRepeatList = false;
};

} // namespace viewer::media
