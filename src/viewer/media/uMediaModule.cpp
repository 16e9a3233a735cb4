/*
 * Makes the players through entries looked up by name in the media library, so the calling code
 * needs no link to it; a failed lookup gives null.
 */
#include "viewer/media/uMediaModule.h"

#include "platform/ModuleLibrary.h"

namespace viewer::media {

TMediaPlayerFrame *MakeMediaPlayerFrame(QWidget *AParent, QString &Error)
{
    // Error is handed to the lookup only, not to the entry itself.
    if (const auto make = platform::ModuleEntryAs<TMakeMediaPlayerFrameEntry>(MediaModuleLibrary,
                                                                             MakeMediaPlayerFrameEntryName, Error))
        return make(AParent);
    return nullptr;
}

TMediaPlayback *MakeMediaPlayback(QWidget *AParent, QString &Error)
{
    if (const auto make =
            platform::ModuleEntryAs<TMakeMediaPlaybackEntry>(MediaModuleLibrary, MakeMediaPlaybackEntryName, Error))
        return make(AParent);
    return nullptr;
}

} // namespace viewer::media
