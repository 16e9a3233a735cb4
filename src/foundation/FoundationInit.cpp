#include "foundation/FoundationInit.h"

#include "foundation/uDarkMode.h"
#include "foundation/uSkinColors.h"

namespace foundation {

void initialize()
{
    InitDarkModeSupport();
    InitSkinColors();
}

void finalize()
{
    FinalizeSkinColors();
}

} // namespace foundation
