#pragma once

#include <QtGlobal>

// Colours as they are stored, with no paint code: list items and settings
// carry them on Qt Core alone (foundation/uColors.h turns them into QColors).
namespace foundation {

// A stored colour, exactly as the settings files hold it: 0x00BBGGRR for an
// RGB colour, 0xFF0000nn for the system colour with index nn, clNone for
// "no colour". Kept in this form everywhere and turned into a QColor only
// when something is painted, through ColorToQColor.
using TColor = qint32;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clCream = 0xF0FBFF;

constexpr TColor SystemColor(int index) { return TColor(0xFF000000u | quint32(index)); }

constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clHotLight = SystemColor(26);
constexpr TColor clMenuHighlight = SystemColor(29);

// The colour of an RGB triple written the usual way (0xRRGGBB).
constexpr TColor RGBToColor(quint32 rgb)
{
    return TColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

constexpr bool IsSystemColor(TColor color) { return (quint32(color) & 0xFF000000u) == 0xFF000000u; }

} // namespace foundation
