#pragma once

#include "foundation/uColorValues.h"
#include "panels/uLVSyncsHost.h"
#include "platform/FindData.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace foundation {
class TThumbRequestFormats;
} // namespace foundation

// The record of one listed entry, shared by the panel's lists and by the
// handlers of archives and FTP servers, which stand on Qt Core alone.
namespace panels {

using foundation::TColor;

// Frees a thumbnail holder with the code that made it, so that freeing an
// item needs none.
struct TThumbFree {
    void (*Free)(foundation::TThumbRequestFormats *) = nullptr;
    void operator()(foundation::TThumbRequestFormats *Thumb) const { Free(Thumb); }
};

enum TThumbExtractionStatus : quint8 { tesNothing, tesExtracting, tesExtractedIfAny };

// The item-identifier list of a listed entry. An entry of a listing keeps
// only its own last item and shares its folder's list with the whole
// listing (both stored by the listing's arena); the full list is put
// together the first time it is asked for and kept, so a large folder does
// not hold its location's items once per entry. Other entries own their
// full list. Used on the thread that owns the records.
class TItemFullID {
public:
    TItemFullID() = default;
    ~TItemFullID();
    TItemFullID(const TItemFullID &) = delete;
    TItemFullID &operator=(const TItemFullID &) = delete;

    TItemFullID &operator=(platform::UniqueIDList List);
    void reset(PItemIDList List = nullptr);
    // The list is Folder followed by Child (one item), both owned by
    // someone that outlives the record; a null Folder makes Child the
    // whole list.
    void SetInFolder(PCItemIDList Folder, PCItemIDList Child);

    PItemIDList get() const;
    explicit operator bool() const { return FList != nullptr; }
    // The last item, without putting the full list together.
    PCItemIDList Last() const;
    // Names the same item as Other (see ILIsEqual), without keeping a
    // full list made for the comparison.
    bool Equals(PCItemIDList Other) const;

private:
    void FreeOwned();

    // Without a folder, FList is the full list, owned; with one, FList is
    // the entry's item, owned by someone else, to be put after the
    // folder's list (NoFolder stands for a list that is whole already).
    mutable PItemIDList FList = nullptr;
    mutable PCItemIDList FFolder = nullptr;
};

// The texts a list works out for an entry when it is shown or pointed at,
// and its thumbnail: only the entries shown get them, so even where every
// entry has extras (archives, servers) few have these.
struct TFSItemTexts {
    QString TypeName;
    QString sInfoTip;
    QString LVAttrs;
    QStringList VirtColDetails;
    // Made and freed by the list code (TFSItem::Thumb()), which has the
    // image code.
    std::unique_ptr<foundation::TThumbRequestFormats, TThumbFree> ThumbRqstFrmt;
};

// What few entries of a folder listing have (what archive and server
// entries carry, the texts above), apart from the record, so a large
// folder's records stay small. Archive and server entries always have them.
struct TFSItemExtras {
    TFSItemExtras();
    ~TFSItemExtras();
    TFSItemExtras(const TFSItemExtras &) = delete;
    TFSItemExtras &operator=(const TFSItemExtras &) = delete;

    QString HostOS;
    QString Method;
    // The path set for an entry that has no folder text (see FullPath()).
    QString FullPath;
    // Made when first asked for (TFSItem::TextsToSet()).
    std::unique_ptr<TFSItemTexts> Texts;
    qint64 UnpVer = 0;
    qint64 FileCRC = 0;
    // Sizes and time an archive or a server reports for the entry.
    qint64 PackSize = 0;
    qint64 UnpSize = 0;
    quint64 FileTime = 0;
};

// One listed entry. A model creates it zero-filled (these defaults) and
// then sets what applies to it. A large folder holds one per entry, so the
// flags are bits and the fields are ordered to leave no gaps.
struct TFSItem {
    TFSItem();
    ~TFSItem();
    TFSItem(const TFSItem &) = delete;
    TFSItem &operator=(const TFSItem &) = delete;

    // The last item of FullID, null without FullID.
    PCItemIDList ID() const;
    // The thumbnail holder, made when first asked for: most items of a
    // large folder never get one. These two are defined with the list
    // models (clsBaseFrmLVModel.cpp): a program that only reads archives
    // keeps items without linking any image code.
    foundation::TThumbRequestFormats &Thumb();
    bool HasThumbnail() const;
    // The entry's path (inside an archive or on a server, its path there):
    // the one set, else, for an entry of a folder listing, the text of its
    // folder followed by that of its name.
    QString FullPath() const;
    void SetFullPath(QString Path);
    // FolderText ends with a separator and outlives the record.
    void SetFullPathInFolder(const QString *FolderText);
    // The extras for reading: empty ones when the entry has none.
    const TFSItemExtras &Extras() const;
    // The extras for changing, made when first asked for.
    TFSItemExtras &ExtrasToSet();
    bool HasExtras() const { return FExtras != nullptr; }
    // The texts for reading: empty ones when the entry has none.
    const TFSItemTexts &Texts() const;
    // The texts for changing, made (with the extras) when first asked for.
    TFSItemTexts &TextsToSet();
    // Forgets the tip text (for a change of language) without making
    // extras for an entry that has none: a large list has few.
    void ForgetInfoTip();
    // Gives a record without extras ones made in memory that outlives it
    // (blocks of many records' extras): the record destroys them but leaves
    // the memory to its owner.
    void PlaceExtras(TFSItemExtras *Extras);

    platform::PShellFolder ShellFolder;
    TItemFullID FullID;
    platform::FindData FileData;
    QString DisplayName;
    // -10: details not loaded; -1: folder size not computed; -2: no attributes.
    qint64 LVSize = 0;
    int ImageIndex = 0;
    int OpenImageIndex = 0;
    int ClosedImageIndex = 0;
    int IndexInList = 0;
    int OverlayIndex = 0;
    TColor TextColor = 0;
    TThumbExtractionStatus ThumbExtractionStatus = tesNothing;
    quint8 OnlineStorageStatus = 0;
    bool IsUpDir : 1 = false;
    bool Empty : 1 = false;
    bool Selected : 1 = false;
    bool Focused : 1 = false;
    bool Bolded : 1 = false;
    bool GotTypeName : 1 = false;
    bool IsFolder : 1 = false;
    bool IsShared : 1 = false;
    bool IsLink : 1 = false;
    bool IsFileSystem : 1 = false;
    bool IsGhosted : 1 = false;
    bool IsNTFSCompressed : 1 = false;
    bool IconIsExtracting : 1 = false;
    bool OnlineStatusIsExtracting : 1 = false;
    bool ThumbIsForViewOnly : 1 = false;
    bool sInfoTipOnlyForToolTip : 1 = false;
    bool DirSizeComputed : 1 = false;
    // Someone else owns the record: clearing the list neither frees nor
    // deletes it.
    bool SelfManaged : 1 = false;

private:
    bool FExtrasPlaced : 1 = false;
    const QString *FFolderText = nullptr;
    TFSItemExtras *FExtras = nullptr;
};
using PFSItem = TFSItem *;

} // namespace panels
