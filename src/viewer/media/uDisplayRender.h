#pragma once

#include "foundation/uColorValues.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <random>
#include <vector>

namespace viewer::media {

// One point per picture column: X is the first channel's sample, Y the
// second channel's (for mono the first one's minus 5), both in pixels.
using TWaveData = std::vector<QPoint>;
// One spectrum value in pixels per column.
using TFFTData = std::vector<int>;

// Draws a live picture of the sound into an off-screen image: waveform
// modes 0 to 4 (fading trails, scrolling) and spectrum modes 5 to 9 (bars
// with falling peaks). Pure image logic: no widget, no thread of its own.
class TDisplayRender {
public:
    static constexpr int WaveModeLast = 4;
    static constexpr int SpectrumModeLast = 9;
    static constexpr int PaletteWidth = 5;
    static constexpr int PaletteHeight = 80;

    TDisplayRender();

    // Modes 0 to 4 draw AWaveData, 5 to 99 AFFTData (only 5 to 9 draw
    // anything), any other mode nothing.
    void Render(const TWaveData &AWaveData, const TFFTData &AFFTData);

    int RenderMode() const { return FDrawMode; }
    void SetRenderMode(int AMode) { FDrawMode = AMode; }
    QRect RendedRect() const { return FRendedRect; }
    // Resizes the picture to the rectangle's size and gives the peak and
    // bar arrays one entry per column (new entries 0).
    void SetRendedRect(const QRect &ARect);
    // Fills the picture with the background colour and drops the peaks.
    void Clear();

    // The colour setters take stored colours (system colours allowed); with
    // AllowClNoneColor off, clNone stores the colour's default.
    bool AllowClNoneColor = false;
    void SetColorBackground(foundation::TColor AColor);
    void SetColorChannelRight(foundation::TColor AColor);
    void SetColorChannelLeft(foundation::TColor AColor);
    void SetColorChannelMiddel(foundation::TColor AColor);
    void SetColorPeaks2And3(foundation::TColor AColor);
    void SetColorChannelDiff(foundation::TColor AColor);
    QRgb ColorBackground() const { return FColorBackground; }
    QRgb ColorChannelRight() const { return FColorChannelRight; }
    QRgb ColorChannelLeft() const { return FColorChannelLeft; }
    QRgb ColorChannelMiddel() const { return FColorChannelMiddel; }
    QRgb ColorPeaks2And3() const { return FColorPeaks2And3; }
    QRgb ColorChannelDiff() const { return FColorChannelDiff; }

    const QImage &VideoBuffer() const { return FVideoBuffer; }
    const QImage &PaletteBitmap() const { return FPaletteBitmap; }
    const std::vector<int> &Peaks() const { return FFTPeacks; }
    const std::vector<int> &Bars() const { return FFTFallOff; }

private:
    QRgb StoredColor(foundation::TColor AColor, foundation::TColor ADefault) const;
    void RenderWave(const TWaveData &AWaveData);
    void RenderSpectrum(const TFFTData &AFFTData);
    void Fade();
    void ScrollUp();
    void ScrollRight(int APixels);
    void DrawCurves(const TWaveData &AWaveData, QPoint ACentre1, QPoint ACentre2, int ARadiusFactor2,
                    int ARadiusOffset2);
    void DrawPaletteBar(int AX, int AWidth, int ABar, bool AStretchWholeColumn);
    void DrawSpectrumColumn(int AIndex);

    int FDrawMode = 0;
    // Heights in pixels: int, so a picture taller than 255 pixels fits.
    std::vector<int> FFTPeacks;
    std::vector<int> FFTFallOff;
    QRect FRendedRect;
    QRgb FColorBackground;
    QRgb FColorChannelRight;
    QRgb FColorChannelLeft;
    QRgb FColorChannelMiddel;
    QRgb FColorPeaks2And3;
    QRgb FColorChannelDiff;
    QImage FPaletteBitmap;
    QImage FVideoBuffer;
    std::minstd_rand FRandom;
};

} // namespace viewer::media
