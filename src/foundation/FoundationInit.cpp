/*
 * Brings the foundation modules up in one fixed sequence and takes them down again, with the
 * background worker stopped before the modules its jobs call.
 */
#include "foundation/FoundationInit.h"

#include "foundation/MPThreadManagerQM.h"
#include "foundation/clsQMImageList.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uDarkMode.h"
#include "foundation/uOnlineStorageStatus.h"
#include "foundation/uQoiImage.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinColors.h"
#include "foundation/uThumbnails.h"
#include "foundation/uWindowsVersion.h"

namespace foundation {

// The thread manager has no step here, because GlobalThreadManager() creates it on first use.
void initialize()
{
    InitializeWindowsVersion();
    InitShellGlobals();
    InitQMImageLists();
    RegisterQoiImageFormat();
    InitThumbnails();
    InitSettingsPaths();
    InitDarkModeSupport();
    InitSkinColors();
    InitMsgDlgFcts();
}

void finalize()
{
    // The request worker goes first: it may still be using the others.
    FreeGlobalThreadManager();
    // From here on the modules go in reverse order of their start, the Windows version facts last.
    FinalizeOnlineStorageStatus();
    FinalizeMsgDlgFcts();
    FinalizeSkinColors();
    FinalizeSettings();
    FinalizeThumbnails();
    FinalizeQMImageLists();
    FinalizeShellGlobals();
    FinalizeWindowsVersion();
}

} // namespace foundation
