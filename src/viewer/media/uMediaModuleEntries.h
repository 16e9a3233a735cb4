#pragma once

#include "viewer/media/uMediaModule.h"

// What the viewer reaches of this library once it loaded it
// (uMediaModule.h), with C linkage so it finds them by name.
extern "C" {

viewer::media::TMediaPlayerFrame *qm_viewer_make_media_player_frame(QWidget *AParent);
viewer::media::TMediaPlayback *qm_viewer_make_media_playback(QWidget *AParent);
// Run on the worker that loads the library: starts the media back-end, so
// the first player made on the window's thread finds it ready.
void qm_viewer_media_prepare();
}
