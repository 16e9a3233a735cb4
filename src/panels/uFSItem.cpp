#include "panels/uFSItem.h"

namespace panels {

TFSItem::TFSItem() = default;
TFSItem::~TFSItem() = default;

PCItemIDList TFSItem::ID() const
{
    return FullID ? platform::ILFindLastID(FullID.get()) : nullptr;
}

} // namespace panels
