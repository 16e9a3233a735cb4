#include "foundation/uColors.h"

#include <QGuiApplication>

#include <optional>

namespace foundation {

namespace {

std::optional<QPalette> &rememberedPalette()
{
    static std::optional<QPalette> palette;
    return palette;
}

struct SystemColorRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The desktop palette role that plays the part of each system colour index.
std::optional<SystemColorRole> roleOfSystemColor(int index)
{
    constexpr QPalette::ColorGroup A = QPalette::Active;
    constexpr QPalette::ColorGroup D = QPalette::Disabled;
    switch (index) {
    case 0: return SystemColorRole{A, QPalette::Button};           // scroll bar
    case 1: return SystemColorRole{A, QPalette::Window};           // desktop
    case 2: return SystemColorRole{A, QPalette::Highlight};        // active caption
    case 3: return SystemColorRole{A, QPalette::Mid};              // inactive caption
    case 4: return SystemColorRole{A, QPalette::Window};           // menu
    case 5: return SystemColorRole{A, QPalette::Base};             // window
    case 6: return SystemColorRole{A, QPalette::Shadow};           // window frame
    case 7: return SystemColorRole{A, QPalette::WindowText};       // menu text
    case 8: return SystemColorRole{A, QPalette::Text};             // window text
    case 9: return SystemColorRole{A, QPalette::HighlightedText};  // caption text
    case 10: return SystemColorRole{A, QPalette::Window};          // active border
    case 11: return SystemColorRole{A, QPalette::Window};          // inactive border
    case 12: return SystemColorRole{A, QPalette::Dark};            // application workspace
    case 13: return SystemColorRole{A, QPalette::Highlight};
    case 14: return SystemColorRole{A, QPalette::HighlightedText};
    case 15: return SystemColorRole{A, QPalette::Button};          // button face
    case 16: return SystemColorRole{A, QPalette::Dark};            // button shadow
    case 17: return SystemColorRole{D, QPalette::Text};            // grey text
    case 18: return SystemColorRole{A, QPalette::ButtonText};
    // Disabled text on the mid-grey inactive caption is unreadable.
    case 19: return SystemColorRole{A, QPalette::WindowText};      // inactive caption text
    case 20: return SystemColorRole{A, QPalette::Light};           // button highlight
    case 21: return SystemColorRole{A, QPalette::Shadow};          // 3D dark shadow
    case 22: return SystemColorRole{A, QPalette::Midlight};        // 3D light
    case 23: return SystemColorRole{A, QPalette::ToolTipText};     // info text
    case 24: return SystemColorRole{A, QPalette::ToolTipBase};     // info background
    case 26: return SystemColorRole{A, QPalette::Link};            // hot-tracked item
    case 27: return SystemColorRole{A, QPalette::Highlight};       // active caption gradient
    case 28: return SystemColorRole{A, QPalette::Mid};             // inactive caption gradient
    case 29: return SystemColorRole{A, QPalette::Highlight};       // menu highlight
    case 30: return SystemColorRole{A, QPalette::Window};          // menu bar
    default: return std::nullopt;
    }
}

} // namespace

QPalette SystemPalette()
{
    if (rememberedPalette())
        return *rememberedPalette();
    return QGuiApplication::palette();
}

void RememberSystemPalette()
{
    if (!rememberedPalette())
        rememberedPalette() = QGuiApplication::palette();
}

QColor ColorToQColor(TColor color)
{
    if (color == clNone || color == clDefault)
        return {};
    if (IsSystemColor(color)) {
        const auto role = roleOfSystemColor(color & 0xFF);
        if (!role)
            return QColor(Qt::black);
        return SystemPalette().color(role->group, role->role);
    }
    const quint32 value = quint32(color);
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

TColor QColorToColor(const QColor &color)
{
    if (!color.isValid())
        return clNone;
    return TColor(quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16));
}

} // namespace foundation
