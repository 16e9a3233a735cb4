/*
 * Implements the entries the viewer finds by name, making the concrete players and starting
 * GStreamer.
 */
#include "viewer/media/uMediaModuleEntries.h"

#include "viewer/media/NyMediaPlayer.h"
#include "viewer/media/frmMMPlayerDS.h"
#include "viewer/media/uGstMMWrapper.h"

#include <type_traits>

// A lookup by name checks no types, so an entry that no longer matches the pointer type its caller
// uses has to stop the build here.
static_assert(std::is_same_v<decltype(&qm_viewer_make_media_player_frame), viewer::media::TMakeMediaPlayerFrameEntry>);
static_assert(std::is_same_v<decltype(&qm_viewer_make_media_playback), viewer::media::TMakeMediaPlaybackEntry>);
static_assert(std::is_same_v<decltype(&qm_viewer_media_prepare), viewer::media::TPrepareMediaEntry>);

viewer::media::TMediaPlayerFrame *qm_viewer_make_media_player_frame(QWidget *AParent)
{
    return new viewer::media::TfrmMMPlayer(AParent);
}

viewer::media::TMediaPlayback *qm_viewer_make_media_playback(QWidget *AParent)
{
    return new viewer::TNyMediaPlayer(AParent);
}

void qm_viewer_media_prepare()
{
    viewer::media::PrepareGStreamer();
}
