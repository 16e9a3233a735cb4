/*
 * Makes the concrete player for callers that know only its interface.
 */
#include "viewer/media/uMediaPlayerFrame.h"

#include "viewer/media/frmMMPlayerDS.h"

namespace viewer::media {

TMediaPlayerFrame *CreateMediaPlayerFrame(QWidget *AParent)
{
    return new TfrmMMPlayer(AParent);
}

} // namespace viewer::media
