#pragma once

#include "viewer/media/uDisplayRender.h"
#include "viewer/media/uVisualFeed.h"

#include <QTimer>
#include <QWidget>

#include <memory>

namespace viewer::media {

// The live picture of the sound beside the player's controls: every 40 ms
// it takes the newest samples of the audio tap, analyses them and draws
// them with the renderer, all on the GUI thread. A click moves to the next
// mode.
class TOscilloscope : public QWidget {
    Q_OBJECT
public:
    static constexpr int FrameIntervalMs = 40;

    explicit TOscilloscope(QWidget *AParent = nullptr);

    // The tap to read; null stops the picture (it keeps the last frame).
    void SetTap(std::shared_ptr<TSampleRing> ATap);
    // Values above 9 become 0.
    void SetOscilloRenderMode(int AMode);
    int OscilloRenderMode() const { return FRender.RenderMode(); }
    const TDisplayRender &Render() const { return FRender; }
    // Draws one frame from the newest samples; false when none came since
    // the last frame.
    bool RenderNewest();
    // Draws one frame from interleaved samples read elsewhere (a player
    // that feeds more than one picture from the same tap); false for none.
    bool RenderSamples(const std::vector<float> &AFrames, int AChannels);
    // The background colour only, as before any sound.
    void Clear();
    // The renderer, to set its colours.
    TDisplayRender &Render() { return FRender; }
    int FramesRendered() const { return FFramesRendered; }

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
    TDisplayRender FRender;
    std::shared_ptr<TSampleRing> FTap;
    QTimer FTimer;
    int FFramesRendered = 0;
};

} // namespace viewer::media
