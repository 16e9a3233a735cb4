#include "foundation/FoundationInit.h"

#include "foundation/MPThreadManagerQM.h"
#include "foundation/clsQMImageList.h"
#include "foundation/uOnlineStorageStatus.h"
#include "foundation/uQoiImage.h"

namespace foundation {

void initialize()
{
    // Picture lists: the shared image lists and our own picture formats.
    InitQMImageLists();
    RegisterQoiImageFormat();
}

void finalize()
{
    // The request worker goes first: it may still be using the others.
    FreeGlobalThreadManager();
    FinalizeOnlineStorageStatus();
    FinalizeQMImageLists();
}

} // namespace foundation
