#pragma once

#include <QPalette>
#include <QtGlobal>

class QWidget;

namespace foundation {

// Dark drawing of standard widgets. There is no theme library to bind on
// this platform: "supported" means a QApplication exists whose palette we can
// switch, and dark drawing is a dark QPalette, applied to the whole
// application or to the standard ("native") parts of one widget.

// No operating-system build number decides anything here; it stays 0.
extern quint32 DarkModeBuild;
extern bool DarkModeSupported;

// Detects support and remembers the desktop palette that light mode goes
// back to. Safe to run again (it can set DarkModeSupported, never clear it).
void InitDarkModeSupport();

// Gives the widget's standard parts (buttons, frames, scroll bars, selection,
// tool tips, links) the dark palette (allow) or the desktop's (not allow).
// False, and nothing changes, when dark mode is not supported.
bool DarkModeAllowForWindow(QWidget *window, bool allow);

// No desktop setting for high contrast is read on this platform.
bool IsHighContrastOn();

// Installs the dark palette on the whole application (allow), or puts the
// desktop's palette back.
void SetAppDarkMode(bool allow);

// Title bars belong to the window manager, which picks its own theme; the
// call is kept so skinning code reads the same on every platform.
void SetTitleBarDarkMode(QWidget *window, bool dark);

// The palette dark mode installs.
QPalette DarkModePalette();

} // namespace foundation
