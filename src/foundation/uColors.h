#pragma once

#include "foundation/uColorValues.h"

#include <QColor>
#include <QPalette>
#include <QtGlobal>

namespace foundation {

// The one conversion from a stored colour to a paintable one. System colours
// are looked up in the desktop's palette (SystemPalette); clNone and
// clDefault give an invalid QColor.
QColor ColorToQColor(TColor color);

// The inverse for opaque colours, for code that keeps a colour picked on
// screen.
TColor QColorToColor(const QColor &color);

// The desktop's own palette, which system colours resolve against. It is the
// application palette as it stood when RememberSystemPalette was first
// called (at start-up, before any skin or dark mode touches the application
// palette), or the current application palette before that.
QPalette SystemPalette();
void RememberSystemPalette();

} // namespace foundation
