#pragma once

#include "platform/SleepInhibitor.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace viewer::media {

// The borderless window a video plays in full screen. The control panel
// shows over the picture; with HideMouseCursor on, panel and cursor go 3 s
// after the last mouse movement and come back on the next one. Any key
// closes the window. While it shows with BlockScreenSaver on, the desktop's
// screen saver is held off.
class TFullScreenForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int HideDelayMs = 3000;
    using TSleepInhibitorMaker = std::function<std::unique_ptr<platform::SleepInhibitor>()>;

    explicit TFullScreenForm(QWidget *AParent = nullptr);
    ~TFullScreenForm() override;

    bool BlockScreenSaver = true;
    bool HideMouseCursor = false;
    QPointer<QWidget> DisplayControl;
    QPointer<QWidget> ControlPanel;

    // A mouse move at a global position, from the form or the picture.
    void FormMouseMove(const QPoint &AGlobalPos);
    bool ControlsHidden() const { return FControlsHidden; }
    const QTimer &HideTimer() const { return FHideTimer; }

    // The screen-saver service (tests); null restores the session bus one.
    static void SetSleepInhibitorMaker(TSleepInhibitorMaker AMaker);

Q_SIGNALS:
    void Closed();

protected:
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    struct THook {
        QPointer<QWidget> Control;
        bool Tracking;
    };
    void HookMouseMoves();
    void UnhookMouseMoves();
    void ShowHideControls(bool AShow);
    void PlaceControls();
    void HoldScreenSaver();
    void ReleaseScreenSaver();

    QTimer FHideTimer;
    QPoint FSavCursorPos;
    bool FControlsHidden = false;
    bool FClosed = false;
    std::vector<THook> FHooks;
    std::shared_ptr<struct TScreenSaverHold> FHold;
};

} // namespace viewer::media
