#include "foundation/FoundationInit.h"

namespace foundation {

void initialize()
{
}

void finalize()
{
}

} // namespace foundation
