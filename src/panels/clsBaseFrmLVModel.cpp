#include "panels/clsBaseFrmLVModel.h"

#include "foundation/uThumbRequestFormats.h"

namespace panels {

int UpDirIconIndex = -1;
std::unique_ptr<foundation::TThumbRequestFormats> UpDirThumbRequest;

namespace {

void FreeThumb(foundation::TThumbRequestFormats *Thumb)
{
    delete Thumb;
}

} // namespace

foundation::TThumbRequestFormats &TFSItem::Thumb()
{
    if (!ThumbRqstFrmt)
        ThumbRqstFrmt = decltype(ThumbRqstFrmt)(new foundation::TThumbRequestFormats, {FreeThumb});
    return *ThumbRqstFrmt;
}

bool TFSItem::HasThumbnail() const
{
    return ThumbRqstFrmt && ThumbRqstFrmt->HasBitmap();
}

} // namespace panels
