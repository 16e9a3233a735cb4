/*
 * Computes the contrast of two colours and moves an ink's lightness until it stands out from its
 * ground. Channels are linearised and weighted into a luminance, and ReadableInk tests its
 * candidates by the ratio of luminances.
 */
#include "viewer/engine/NyxColors.h"

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

constexpr double ReadableRatio = 4.5;

double Linear(double Channel)
{
    return Channel <= 0.03928 ? Channel / 12.92 : std::pow((Channel + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor &Color)
{
    const QColor rgb = Color.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor &First, const QColor &Second)
{
    const double a = RelativeLuminance(First);
    const double b = RelativeLuminance(Second);
    // The lighter colour goes on top, so argument order does not matter; white and black give 1.05
    // / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ReadableInk(const QColor &Ink, const QColor &Ground)
{
    if (!Ink.isValid() || !Ground.isValid() || ContrastRatio(Ink, Ground) >= ReadableRatio)
        return Ink;
    // At luminance 0.18 black reaches 0.23 / 0.05 = 4.6 and white 1.05 / 0.23 = 4.57, so the end
    // chosen passes on either side.
    const bool darkGround = RelativeLuminance(Ground) < 0.18;
    const QColor hsl = Ink.toHsl();
    const float hue = hsl.hslHueF();
    const float saturation = hsl.hslSaturationF();
    // Lightness moves away from the ground in small steps; the far end
    // (white or black) always reads.
    for (int step = 1; step <= 20; ++step) {
        const float lightness = darkGround ? std::min(1.0F, hsl.lightnessF() + 0.05F * float(step))
                                           : std::max(0.0F, hsl.lightnessF() - 0.05F * float(step));
        const QColor candidate = QColor::fromHslF(hue, saturation, lightness).toRgb();
        if (ContrastRatio(candidate, Ground) >= ReadableRatio)
            return candidate;
    }
    return darkGround ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace viewer
