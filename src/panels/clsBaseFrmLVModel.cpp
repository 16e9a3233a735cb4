#include "panels/clsBaseFrmLVModel.h"

#include "foundation/uThumbRequestFormats.h"

namespace panels {

int UpDirIconIndex = -1;
std::unique_ptr<foundation::TThumbRequestFormats> UpDirThumbRequest;

TFSItem::TFSItem() = default;
TFSItem::~TFSItem() = default;

PCItemIDList TFSItem::ID() const
{
    return FullID ? platform::ILFindLastID(FullID.get()) : nullptr;
}

} // namespace panels
