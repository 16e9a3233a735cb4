#pragma once

#include "foundation/MPThreadManagerQM.h"
#include "foundation/clsQMImageList.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uThumbnails.h"

// What a panel frame needs before it is built (shell folders, picture lists,
// thumbnails) and its undoing in reverse, request threads first. The caller
// points the caches somewhere of its own beforehand.
inline void InitPanelGlobals()
{
    foundation::InitShellGlobals();
    foundation::InitQMImageLists();
    foundation::InitThumbnails();
}

inline void FinalizePanelGlobals()
{
    foundation::FreeGlobalThreadManager();
    foundation::FinalizeThumbnails();
    foundation::FinalizeQMImageLists();
    foundation::FinalizeShellGlobals();
}
