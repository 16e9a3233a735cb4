#include "foundation/FoundationInit.h"

#include "foundation/libQMPIDLFcts.h"
#include "foundation/uWindowsVersion.h"

namespace foundation {

void initialize()
{
    InitializeWindowsVersion();
    InitShellGlobals();
}

void finalize()
{
    FinalizeShellGlobals();
    FinalizeWindowsVersion();
}

} // namespace foundation
