#include "panels/uFSItem.h"

#include "platform/FileNameCodec.h"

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

TFSItemExtras::TFSItemExtras() = default;
TFSItemExtras::~TFSItemExtras() = default;

TFSItem::TFSItem() = default;
TFSItem::~TFSItem() = default;

QString TFSItem::FullPath() const
{
    return FFolderText ? *FFolderText + platform::FileNameToText(FileData.cFileName) : FFullPath;
}

void TFSItem::SetFullPath(QString Path)
{
    FFullPath = std::move(Path);
    FFolderText = nullptr;
}

void TFSItem::SetFullPathInFolder(const QString *FolderText)
{
    FFullPath.clear();
    FFolderText = FolderText;
}

const TFSItemExtras &TFSItem::Extras() const
{
    static const TFSItemExtras none;
    return FExtras ? *FExtras : none;
}

TFSItemExtras &TFSItem::ExtrasToSet()
{
    if (!FExtras)
        FExtras = std::make_unique<TFSItemExtras>();
    return *FExtras;
}

PCItemIDList TFSItem::ID() const
{
    return FullID.Last();
}

} // namespace panels
