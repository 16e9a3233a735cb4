#include "foundation/FoundationInit.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uDarkMode.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinColors.h"
#include "foundation/uWindowsVersion.h"

namespace foundation {

void initialize()
{
    InitializeWindowsVersion();
    InitShellGlobals();
    InitSettingsPaths();
    InitDarkModeSupport();
    InitSkinColors();
    InitMsgDlgFcts();
}

void finalize()
{
    FinalizeMsgDlgFcts();
    FinalizeSkinColors();
    FinalizeSettings();
    FinalizeShellGlobals();
    FinalizeWindowsVersion();
}

} // namespace foundation
