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

foundation::TThumbRequestFormats &TFSItem::Thumb()
{
    if (!ThumbRqstFrmt)
        ThumbRqstFrmt = std::make_unique<foundation::TThumbRequestFormats>();
    return *ThumbRqstFrmt;
}

bool TFSItem::HasThumbnail() const
{
    return ThumbRqstFrmt && ThumbRqstFrmt->HasBitmap();
}

} // namespace panels
