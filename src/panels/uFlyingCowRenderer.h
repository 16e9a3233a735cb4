#pragma once

class QOpenGLWidget;

// The cover-flow scene's OpenGL renderer: a library of its own, with Qt's
// OpenGL widget libraries, loaded when Thumb Flow is first shown
// (unitFlyingCow.h), so a main window that never shows it does not map them.
namespace panels {

class TFlyingCow;

} // namespace panels

// The library's entry: the renderer of Scene, a child of it.
extern "C" QOpenGLWidget *qm_panels_make_cover_renderer(panels::TFlyingCow &Scene);
