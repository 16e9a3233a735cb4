/*
 * Keeps the item list, path and rarely needed extras of a listed entry while storing as little per
 * record as possible. FFolder tells borrowed parts from an owned list, and get() turns the former
 * into the latter on first use. Paths are likewise joined on request, and extras are allocated by
 * the first call that changes them.
 */
#include "panels/uFSItem.h"

#include "platform/FileNameCodec.h"

namespace panels {

namespace {

// The folder of an entry whose item list is whole already.
const quint16 NoFolderTerminator = 0;
// Recognised by its address, which differs from null and from real folders' lists; its zero
// terminator also makes it a valid empty list.
const PCItemIDList NoFolder = reinterpret_cast<PCItemIDList>(&NoFolderTerminator);

} // namespace

TItemFullID::~TItemFullID()
{
    FreeOwned();
}

void TItemFullID::FreeOwned()
{
    // A non-null folder, NoFolder included, means FList is borrowed and must not be freed.
    if (!FFolder)
        platform::ILFree(FList);
    FList = nullptr;
    FFolder = nullptr;
}

TItemFullID &TItemFullID::operator=(platform::UniqueIDList List)
{
    FreeOwned();
    FList = List.release();
    return *this;
}

void TItemFullID::reset(PItemIDList List)
{
    *this = platform::UniqueIDList(List);
}

void TItemFullID::SetInFolder(PCItemIDList Folder, PCItemIDList Child)
{
    FreeOwned();
    if (!Child)
        return;
    FList = const_cast<PItemIDList>(Child);
    // Storing null here would mark Child as owned, and FreeOwned() would then free memory
    // belonging to someone else.
    FFolder = Folder ? Folder : NoFolder;
}

PItemIDList TItemFullID::get() const
{
    if (FFolder && FFolder != NoFolder) {
        const PItemIDList full = platform::ILCombine(FFolder, FList);
        // Both parts stay in place on failure, so a later call can try again.
        if (!full)
            return nullptr;
        FList = full;
        // From here on the list is owned; the borrowed item it replaces is not freed.
        FFolder = nullptr;
    }
    return FList;
}

PCItemIDList TItemFullID::Last() const
{
    return FList ? platform::ILFindLastID(FList) : nullptr;
}

bool TItemFullID::Equals(PCItemIDList Other) const
{
    if (!FFolder || FFolder == NoFolder)
        return platform::ILIsEqual(FList, Other);
    const platform::UniqueIDList full(platform::ILCombine(FFolder, FList));
    return platform::ILIsEqual(full.get(), Other);
}

TFSItemExtras::TFSItemExtras() = default;
TFSItemExtras::~TFSItemExtras() = default;

TFSItem::TFSItem() = default;
TFSItem::~TFSItem()
{
    // Placed extras lie in a larger block, so only their destructor may run here.
    if (FExtrasPlaced)
        FExtras->~TFSItemExtras();
    else
        delete FExtras;
}

QString TFSItem::FullPath() const
{
    return FFolderText ? *FFolderText + platform::FileNameToText(FileData.cFileName) : Extras().FullPath;
}

void TFSItem::SetFullPath(QString Path)
{
    ExtrasToSet().FullPath = std::move(Path);
    // FullPath() prefers the folder text, which would hide the path just set.
    FFolderText = nullptr;
}

void TFSItem::SetFullPathInFolder(const QString *FolderText)
{
    if (FExtras)
        FExtras->FullPath.clear();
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
        FExtras = new TFSItemExtras;
    return *FExtras;
}

const TFSItemTexts &TFSItem::Texts() const
{
    static const TFSItemTexts none;
    return FExtras && FExtras->Texts ? *FExtras->Texts : none;
}

TFSItemTexts &TFSItem::TextsToSet()
{
    TFSItemExtras &extras = ExtrasToSet();
    if (!extras.Texts)
        extras.Texts = std::make_unique<TFSItemTexts>();
    return *extras.Texts;
}

void TFSItem::ForgetInfoTip()
{
    if (FExtras && FExtras->Texts)
        FExtras->Texts->sInfoTip.clear();
}

void TFSItem::PlaceExtras(TFSItemExtras *Extras)
{
    // Extras made earlier would be lost, so placing must come before any call that makes them.
    Q_ASSERT(!FExtras);
    FExtras = Extras;
    FExtrasPlaced = true;
}

PCItemIDList TFSItem::ID() const
{
    return FullID.Last();
}

} // namespace panels
