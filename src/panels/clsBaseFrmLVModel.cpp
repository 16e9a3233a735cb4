/*
 * Defines the shared up-folder icon state and gives list items their thumbnail request, made on
 * first access.
 */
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
    auto &thumb = TextsToSet().ThumbRqstFrmt;
    if (!thumb)
        thumb = std::remove_reference_t<decltype(thumb)>(new foundation::TThumbRequestFormats, {FreeThumb});
    return *thumb;
}

// Asking does not create a request; one that exists without a bitmap still gives false.
bool TFSItem::HasThumbnail() const
{
    const auto &thumb = Texts().ThumbRqstFrmt;
    return thumb && thumb->HasBitmap();
}

} // namespace panels
