#include "foundation/FoundationInit.h"

#include "foundation/uSettingsPaths.h"

namespace foundation {

void initialize()
{
    InitSettingsPaths();
}

void finalize()
{
    FinalizeSettings();
}

} // namespace foundation
