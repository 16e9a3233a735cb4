#include "viewer/media/uOscilloscope.h"

#include <QMouseEvent>
#include <QPainter>

namespace viewer::media {

TOscilloscope::TOscilloscope(QWidget *AParent)
    : QWidget(AParent)
{
    setToolTip(tr("Click on the visualization to change mode."));
    FTimer.setInterval(FrameIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TOscilloscope::RenderNewest);
}

void TOscilloscope::SetTap(std::shared_ptr<TSampleRing> ATap)
{
    FTap = std::move(ATap);
    if (FTap)
        FTimer.start();
    else
        FTimer.stop();
}

void TOscilloscope::SetOscilloRenderMode(int AMode)
{
    FRender.SetRenderMode(AMode > TDisplayRender::SpectrumModeLast || AMode < 0 ? 0 : AMode);
    update();
}

bool TOscilloscope::RenderNewest()
{
    if (!FTap)
        return false;
    int channels = 1;
    const std::vector<float> frames = FTap->ReadNewest(WaveChannelBlock, channels);
    return RenderSamples(frames, channels);
}

bool TOscilloscope::RenderSamples(const std::vector<float> &AFrames, int AChannels)
{
    if (AFrames.empty())
        return false;
    const QSize image = FRender.VideoBuffer().size();
    TWaveData wave;
    TFFTData spectrum;
    if (FRender.RenderMode() <= TDisplayRender::WaveModeLast) {
        int numSamples = 0;
        const std::vector<int> data = AnalyseWaveform(AFrames, AChannels, numSamples);
        wave = WaveDataOf(data, AChannels, numSamples, AnalyserMaxY, image);
    } else {
        spectrum = FFTDataOf(AnalyseSpectrum(AFrames, AChannels), AnalyserMaxY, image);
    }
    FRender.Render(wave, spectrum);
    ++FFramesRendered;
    update();
    return true;
}

void TOscilloscope::Clear()
{
    FRender.Clear();
    update();
}

void TOscilloscope::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(rect(), FRender.VideoBuffer());
}

void TOscilloscope::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    FRender.SetRendedRect(rect());
}

void TOscilloscope::mouseReleaseEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() == Qt::LeftButton)
        SetOscilloRenderMode(FRender.RenderMode() + 1);
}

} // namespace viewer::media
