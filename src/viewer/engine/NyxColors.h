#pragma once

#include <QColor>

namespace viewer {

// Ink that stays readable on Ground: Ink itself when it stands out enough
// (a contrast ratio of at least 4.5), otherwise the same hue made lighter
// on a dark ground or darker on a light one until it does. Colours chosen
// for a light window (dark blue digits) then still read on a dark one.
QColor ReadableInk(const QColor &Ink, const QColor &Ground);

// The contrast ratio of two colours, from 1 (none) to 21 (black on white).
double ContrastRatio(const QColor &First, const QColor &Second);

} // namespace viewer
