#include "foundation/FoundationInit.h"

#include "foundation/libQMPIDLFcts.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uWindowsVersion.h"

namespace foundation {

void initialize()
{
    InitializeWindowsVersion();
    InitShellGlobals();
    InitSettingsPaths();
}

void finalize()
{
    FinalizeSettings();
    FinalizeShellGlobals();
    FinalizeWindowsVersion();
}

} // namespace foundation
