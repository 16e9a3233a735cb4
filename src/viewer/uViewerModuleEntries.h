#pragma once

#include "viewer/uViewerModule.h"

// What the program reaches of this library once it loaded it
// (uViewerModule.h), with C linkage so it finds them by name.
extern "C" {

// Runs the viewer role until its window closes; answers the exit code.
int qm_viewer_run_role(const QStringList &Arguments);
// A viewer frame for a preview sheet of the main window.
viewer::TPreviewViewer *qm_viewer_make_preview(QWidget *Parent);
}
