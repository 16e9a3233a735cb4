#include "panels/uFSItem.h"

namespace panels {

TItemFullID &TItemFullID::operator=(platform::UniqueIDList List)
{
    FList = std::move(List);
    FFolder = nullptr;
    FChild = nullptr;
    return *this;
}

void TItemFullID::reset(PItemIDList List)
{
    *this = platform::UniqueIDList(List);
}

void TItemFullID::SetInFolder(PCItemIDList Folder, PCItemIDList Child)
{
    FList.reset();
    FFolder = Folder;
    FChild = Child;
}

PItemIDList TItemFullID::get() const
{
    if (!FList && FChild) {
        if (!FFolder)
            return const_cast<PItemIDList>(FChild);
        FList.reset(platform::ILCombine(FFolder, FChild));
    }
    return FList.get();
}

PCItemIDList TItemFullID::Last() const
{
    if (FChild)
        return platform::ILFindLastID(FChild);
    return FList ? platform::ILFindLastID(FList.get()) : nullptr;
}

bool TItemFullID::Equals(PCItemIDList Other) const
{
    if (FList || !FFolder)
        return platform::ILIsEqual(get(), Other);
    const platform::UniqueIDList full(platform::ILCombine(FFolder, FChild));
    return platform::ILIsEqual(full.get(), Other);
}

TFSItem::TFSItem() = default;
TFSItem::~TFSItem() = default;

PCItemIDList TFSItem::ID() const
{
    return FullID.Last();
}

} // namespace panels
