/*
 * Draws sound into an ARGB image, as waveforms or as spectrum columns depending on the draw mode.
 * Wave modes build on the previous frame, fading it towards the background and shifting it before
 * the new samples go on top, so older sound leaves a trail. Spectrum modes clear the image and
 * carry their history in FFTPeacks and FFTFallOff instead, which hold one entry per pixel of image
 * width. SetRendedRect keeps the image and both arrays at matching sizes.
 */
#include "viewer/media/uDisplayRender.h"

#include "foundation/uColors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace viewer::media {

namespace {

constexpr int InitialWidth = 110;
constexpr int InitialHeight = 70;
constexpr int FadeAlpha = 32;
constexpr int PaletteTopRows = 10;
constexpr int CurveSteps = 254;
// Mode 5 draws its peaks in the picture's first line colour; the outline
// colour mode 9 uses does not carry over to it.
constexpr QRgb PeakLineColor = 0xFFFFFFFF;

// Moves a channel 32/255 of the way to its target: 0 towards 255 gives 32. The division truncates,
// so a difference of 7 or less yields 0 and the channel stops there, while 8 still moves it by 1.
quint8 BlendChannel(int AFrom, int ATo)
{
    return quint8(AFrom + (ATo - AFrom) * FadeAlpha / 255);
}

// A 16-bit signed reading of half the sample, as the curve radii take it.
int HalfSample(int ASample)
{
    // The shift rounds down, so -3 gives -2 where a division would give -1.
    return qint16(ASample >> 1);
}

} // namespace

TDisplayRender::TDisplayRender()
    : FRandom(std::random_device{}())
{
    // Colours are set first because the palette and the first fill of the image below read them.
    SetColorBackground(foundation::clBtnFace);
    SetColorChannelRight(foundation::clWindowText);
    SetColorChannelLeft(foundation::clGrayText);
    SetColorChannelMiddel(foundation::clGrayText);
    SetColorPeaks2And3(foundation::clBlue);
    SetColorChannelDiff(foundation::clWindowText);
    FPaletteBitmap = QImage(PaletteWidth, PaletteHeight, QImage::Format_ARGB32);
    FPaletteBitmap.fill(Qt::transparent);
    for (int y = PaletteTopRows; y < PaletteHeight; ++y)
        for (int x = 0; x < PaletteWidth; ++x)
            FPaletteBitmap.setPixel(x, y, FColorChannelRight);
    SetRendedRect(QRect(0, 0, InitialWidth, InitialHeight));
}

// clNone turns into 0, fully transparent, if AllowClNoneColor is set at the time of the call;
// otherwise the caller's default is used.
QRgb TDisplayRender::StoredColor(foundation::TColor AColor, foundation::TColor ADefault) const
{
    if (AColor == foundation::clNone) {
        if (AllowClNoneColor)
            return 0;
        AColor = ADefault;
    }
    return foundation::ColorToQColor(AColor).rgba();
}

// Only the stored value changes. Pixels already drawn keep the old background until a clear, a
// fade or a spectrum frame reaches them.
void TDisplayRender::SetColorBackground(foundation::TColor AColor)
{
    FColorBackground = StoredColor(AColor, foundation::clBtnFace);
}

void TDisplayRender::SetColorChannelRight(foundation::TColor AColor)
{
    FColorChannelRight = StoredColor(AColor, foundation::clWindowText);
}

void TDisplayRender::SetColorChannelLeft(foundation::TColor AColor)
{
    FColorChannelLeft = StoredColor(AColor, foundation::clGrayText);
}

void TDisplayRender::SetColorChannelMiddel(foundation::TColor AColor)
{
    FColorChannelMiddel = StoredColor(AColor, foundation::clGrayText);
}

void TDisplayRender::SetColorPeaks2And3(foundation::TColor AColor)
{
    FColorPeaks2And3 = StoredColor(AColor, foundation::clBlue);
}

void TDisplayRender::SetColorChannelDiff(foundation::TColor AColor)
{
    FColorChannelDiff = StoredColor(AColor, foundation::clWindowText);
}

void TDisplayRender::Clear()
{
    FVideoBuffer.fill(FColorBackground);
    // Without this, bars and peaks of the earlier sound would go on falling after the clear.
    std::fill(FFTPeacks.begin(), FFTPeacks.end(), 0);
    std::fill(FFTFallOff.begin(), FFTFallOff.end(), 0);
}

void TDisplayRender::SetRendedRect(const QRect &ARect)
{
    FRendedRect = ARect;
    // At least 1x1, so an empty rectangle still leaves a valid image to draw into.
    const QSize size(std::max(ARect.width(), 1), std::max(ARect.height(), 1));
    // An unchanged size keeps the picture and so the wave trails; a new size starts from plain
    // background.
    if (FVideoBuffer.size() != size) {
        FVideoBuffer = QImage(size, QImage::Format_ARGB32);
        FVideoBuffer.fill(FColorBackground);
    }
    FFTPeacks.resize(size_t(size.width()), 0);
    FFTFallOff.resize(size_t(size.width()), 0);
}

void TDisplayRender::Render(const TWaveData &AWaveData, const TFFTData &AFFTData)
{
    // Modes outside 0 to 99 leave the image as it is. A mode sent to RenderSpectrum that has no
    // case in DrawSpectrumColumn clears the image and updates the peaks but draws no columns.
    if (FDrawMode >= 0 && FDrawMode <= WaveModeLast)
        RenderWave(AWaveData);
    else if (FDrawMode > WaveModeLast && FDrawMode <= 99)
        RenderSpectrum(AFFTData);
}

// Format_ARGB32 is not premultiplied, so each channel can be blended on its own. Alpha is blended
// too, which lets old strokes fade out over a transparent background.
void TDisplayRender::Fade()
{
    const int r = qRed(FColorBackground), g = qGreen(FColorBackground), b = qBlue(FColorBackground),
              a = qAlpha(FColorBackground);
    for (int y = 0; y < FVideoBuffer.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(FVideoBuffer.scanLine(y));
        for (int x = 0; x < FVideoBuffer.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(BlendChannel(qRed(p), r), BlendChannel(qGreen(p), g), BlendChannel(qBlue(p), b),
                            BlendChannel(qAlpha(p), a));
        }
    }
}

void TDisplayRender::ScrollUp()
{
    const int height = FVideoBuffer.height();
    const qsizetype lineBytes = FVideoBuffer.bytesPerLine();
    // Runs from the top down, so each row is copied before it is overwritten.
    for (int y = 1; y < height; ++y)
        std::memcpy(FVideoBuffer.scanLine(y - 1), FVideoBuffer.constScanLine(y), size_t(lineBytes));
    auto *last = reinterpret_cast<QRgb *>(FVideoBuffer.scanLine(height - 1));
    std::fill(last, last + FVideoBuffer.width(), FColorBackground);
}

void TDisplayRender::ScrollRight(int APixels)
{
    const int width = FVideoBuffer.width();
    // Capped so that the count of moved pixels cannot go negative: a 3-pixel image shifts by 3 and
    // is simply refilled.
    const int shift = std::min(APixels, width);
    for (int y = 0; y < FVideoBuffer.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(FVideoBuffer.scanLine(y));
        // Source and target overlap within the line, which memmove allows and memcpy does not.
        std::memmove(line + shift, line, size_t(width - shift) * sizeof(QRgb));
        std::fill(line, line + shift, FColorBackground);
    }
}

void TDisplayRender::RenderWave(const TWaveData &AWaveData)
{
    // Fading and scrolling come before drawing, so the new samples appear at full strength.
    Fade();
    if (FDrawMode <= 2)
        ScrollUp();
    else
        ScrollRight(5);
    const int width = FVideoBuffer.width();
    const int height = FVideoBuffer.height();
    const int count = int(AWaveData.size());
    QPainter painter(&FVideoBuffer);
    switch (FDrawMode) {
    case 0: {
        // A sample's x is the right channel and its y the left. The right line rests 10 rows
        // lower, so a sample of (5, 5) lands on rows 15 and 5.
        QPolygon right{QPoint(0, 10)};
        QPolygon left{QPoint(0, 0)};
        for (int i = 0; i < count; ++i) {
            right << QPoint(i, AWaveData[size_t(i)].x() + 10);
            left << QPoint(i, AWaveData[size_t(i)].y());
        }
        painter.setPen(QColor::fromRgba(FColorChannelRight));
        painter.drawPolyline(right);
        painter.setPen(QColor::fromRgba(FColorChannelLeft));
        painter.drawPolyline(left);
        break;
    }
    case 1:
        for (int i = 0; i < count; ++i) {
            const QPoint p = AWaveData[size_t(i)];
            // The joining line goes first, so the two channel points stay visible at its ends.
            painter.setPen(QColor::fromRgba(FColorChannelDiff));
            painter.drawLine(i, p.x() + 10, i, p.y());
            painter.setPen(QColor::fromRgba(FColorChannelRight));
            painter.drawPoint(i, p.x() + 10);
            painter.setPen(QColor::fromRgba(FColorChannelLeft));
            painter.drawPoint(i, p.y());
        }
        break;
    case 2:
        for (int i = 0; i < count; ++i) {
            const QPoint p = AWaveData[size_t(i)];
            // Both channels share one deflection mirrored about row height - 30: samples 20 and 30
            // give 10, which on a 70-row image spans rows 30 to 50.
            const int a = qint16((p.x() + p.y()) / 5);
            painter.setPen(QColor::fromRgba(FColorChannelRight));
            painter.drawLine(i, height - 30 - a, i, height - 30 + a);
            painter.setPen(QColor::fromRgba(FColorChannelMiddel));
            painter.drawPoint(i, height - a - 30);
            painter.setPen(QColor::fromRgba(FColorChannelLeft));
            painter.drawPoint(i, height + a - 30);
        }
        break;
    case 3:
        // DrawCurves opens its own painter, and an image can have only one active at a time.
        painter.end();
        DrawCurves(AWaveData, QPoint(width / 3, height / 2), QPoint(width / 2, height / 2), 1, 10);
        break;
    case 4:
        painter.end();
        // Both rings share a centre here and differ in size: a sample of 20 gives the right one a
        // radius of 20 and the left one 5 * 10 + 25 = 75.
        DrawCurves(AWaveData, QPoint(width / 2, height / 2), QPoint(width / 2, height / 2), 5, 25);
        break;
    default:
        break;
    }
}

// Draws one closed ring per channel. The first sample sets the start point; each further point
// takes its radius from a randomly picked sample, so the ring does not follow the samples in
// order. Empty data returns early, as there would be no first sample to read.
void TDisplayRender::DrawCurves(const TWaveData &AWaveData, QPoint ACentre1, QPoint ACentre2, int ARadiusFactor2,
                                int ARadiusOffset2)
{
    if (AWaveData.empty())
        return;
    const int width = FVideoBuffer.width();
    // Stays within both the samples and the image width: 512 samples on 110 pixels give 108. The
    // floor of 0 keeps the distribution's range valid on a 1-pixel image.
    const int lastColumn = std::max(0, std::min(width - 2, int(AWaveData.size()) - 1));
    std::uniform_int_distribution<int> column(0, lastColumn);
    QPainter painter(&FVideoBuffer);
    const auto curve = [&](QPoint centre, QRgb colour, auto sampleOf, auto radiusOf) {
        const int startRadius = radiusOf(sampleOf(AWaveData.front()));
        // Angle 0 points straight down, since the sine goes to x and the cosine to y, so the start
        // lies below the centre.
        const QPoint start(centre.x(), centre.y() + startRadius);
        QPolygon points{start};
        for (int k = 1; k <= CurveSteps; ++k) {
            // The last step, 254, reaches about 6.23, just short of a full turn; returning to the
            // start point closes the gap.
            const double angle = (k / 256.0) * 6.28;
            const int radius = radiusOf(sampleOf(AWaveData[size_t(column(FRandom))]));
            points << QPoint(centre.x() + int(std::trunc(std::sin(angle) * radius)),
                             centre.y() + int(std::trunc(std::cos(angle) * radius)));
        }
        points << start;
        painter.setPen(QColor::fromRgba(colour));
        painter.drawPolyline(points);
    };
    curve(ACentre1, FColorChannelRight, [](QPoint p) { return p.x(); }, [](int s) { return HalfSample(s) + 10; });
    curve(ACentre2, FColorChannelLeft, [](QPoint p) { return p.y(); },
          [&](int s) { return ARadiusFactor2 * HalfSample(s) + ARadiusOffset2; });
}

void TDisplayRender::RenderSpectrum(const TFFTData &AFFTData)
{
    FVideoBuffer.fill(FColorBackground);
    const int height = FVideoBuffer.height();
    // Values beyond the image width have no entry in the arrays and are ignored.
    const size_t columns = std::min(AFFTData.size(), FFTPeacks.size());
    for (size_t i = 0; i < columns; ++i) {
        const int v = std::min(AFFTData[i], height - 1);
        // A louder value lifts both at once; otherwise the peak sinks by 1 per frame and the bar
        // by 3. From 20 with silence next, the peak is at 19 and the bar at 17.
        FFTPeacks[i] = v < FFTPeacks[i] ? FFTPeacks[i] - 1 : v;
        FFTFallOff[i] = v < FFTFallOff[i] ? std::max(FFTFallOff[i] - 3, 0) : v;
        DrawSpectrumColumn(int(i));
    }
    if (FDrawMode == SpectrumModeLast) {
        QPainter painter(&FVideoBuffer);
        painter.setPen(QColor::fromRgba(FColorBackground));
        // Runs after all columns, so over an opaque background these lines cut the bars into
        // blocks three rows high.
        for (int y = 0; y < height; y += 4)
            painter.drawLine(0, y, FVideoBuffer.width() - 1, y);
    }
}

// A plain bar copies the palette's bottom ABar rows, so a given height above the base keeps its
// colour however long the bar is. Stretching fits the whole palette column into the bar instead.
// Three rows stay free below: a bar of 20 on 70 rows fills rows 47 to 66.
void TDisplayRender::DrawPaletteBar(int AX, int AWidth, int ABar, bool AStretchWholeColumn)
{
    const int height = FVideoBuffer.height();
    const QRect target(AX, height - ABar - 3, AWidth, ABar);
    // Mode 7 places columns 2 pixels apart, so on a 110-pixel image those from index 55 on lie
    // past the right edge and end here.
    if (ABar <= 0 || !target.intersects(FVideoBuffer.rect()))
        return;
    // A bar taller than the palette stretches the palette's whole column.
    const QRect source = AStretchWholeColumn || ABar > PaletteHeight ? QRect(0, 0, AWidth, PaletteHeight)
                                                                     : QRect(0, PaletteHeight - ABar, AWidth, ABar);
    QPainter painter(&FVideoBuffer);
    // Source mode copies alpha as well, so transparent palette rows replace the background instead
    // of letting it show through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(target, FPaletteBitmap, source);
}

void TDisplayRender::DrawSpectrumColumn(int AIndex)
{
    const int height = FVideoBuffer.height();
    const int width = FVideoBuffer.width();
    const int peak = FFTPeacks[size_t(AIndex)];
    const int bar = FFTFallOff[size_t(AIndex)];
    const auto peakPixel = [&](int x) {
        // The level is capped at height - 1, so this row can come out as low as -2; the check
        // below skips such peaks.
        const int y = height - peak - 3;
        if (x >= 0 && x < width && y >= 0 && y < height)
            FVideoBuffer.setPixel(x, y, FColorPeaks2And3);
    };
    switch (FDrawMode) {
    case 5: {
        // Bars are 5 pixels wide with a gap of 1: index 2 covers pixels 13 to 17. On 110 pixels,
        // index 17 is the last that fits.
        const int left = 6 * AIndex + 1;
        // Bars that do not fit whole are left out.
        if (left + 5 > width)
            return;
        const int y = height - peak - 3;
        if (y >= 0 && y < height)
            std::fill_n(reinterpret_cast<QRgb *>(FVideoBuffer.scanLine(y)) + left, 5, PeakLineColor);
        // Drawn after the peak line, so it overwrites that line while bar and peak are equally
        // high.
        DrawPaletteBar(left, 5, bar, false);
        break;
    }
    case 6:
        DrawPaletteBar(AIndex, 1, bar, false);
        peakPixel(AIndex);
        break;
    case 7:
        DrawPaletteBar(2 * AIndex, 1, bar, false);
        peakPixel(2 * AIndex);
        break;
    case 8:
        DrawPaletteBar(AIndex, 1, bar, true);
        peakPixel(AIndex);
        break;
    case 9:
        if (AIndex % 10 == 0) {
            QPainter painter(&FVideoBuffer);
            painter.setPen(QColor::fromRgba(FColorBackground));
            painter.setBrush(QColor::fromRgba(FColorChannelRight));
            // Heights are rounded down to steps of 4: a bar of 22 counts as 20, which on 70 rows
            // puts the top at row 46. The box reaches down to row height, one past the image, so
            // its lower outline is not seen.
            const int top = height - 4 - (bar / 4) * 4;
            painter.drawRect(QRect(QPoint(AIndex, top), QPoint(AIndex + 10, height)));
        }
        break;
    default:
        break;
    }
}

} // namespace viewer::media
