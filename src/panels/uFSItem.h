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

enum TThumbExtractionStatus { tesNothing, tesExtracting, tesExtractedIfAny };

// One listed entry. A model creates it zero-filled (these defaults) and
// then sets what applies to it.
struct TFSItem {
    TFSItem();
    ~TFSItem();
    TFSItem(const TFSItem &) = delete;
    TFSItem &operator=(const TFSItem &) = delete;

    // The last item of FullID (points into it), null without FullID.
    PCItemIDList ID() const;
    // The thumbnail holder, made when first asked for: most items of a
    // large folder never get one. These two are defined with the list
    // models (clsBaseFrmLVModel.cpp): a program that only reads archives
    // keeps items without linking any image code.
    foundation::TThumbRequestFormats &Thumb();
    bool HasThumbnail() const;

    bool IsUpDir = false;
    platform::PShellFolder ShellFolder;
    platform::UniqueIDList FullID;
    platform::FindData FileData;
    bool Empty = false;
    bool Selected = false;
    bool Focused = false;
    bool Bolded = false;
    bool GotTypeName = false;
    bool IsFolder = false;
    bool IsShared = false;
    bool IsLink = false;
    bool IsFileSystem = false;
    bool IsGhosted = false;
    bool IsNTFSCompressed = false;
    int LastDropEffect = 0;
    TShiftState LastShiftState;
    QString DisplayName;
    QString FullPath;
    QString TypeName;
    QString sInfoTip;
    int ImageIndex = 0;
    int OpenImageIndex = 0;
    int ClosedImageIndex = 0;
    int IndexInList = 0;
    int OverlayIndex = 0;
    bool IconIsExtracting = false;
    quint8 OnlineStorageStatus = 0;
    bool OnlineStatusIsExtracting = false;
    TThumbExtractionStatus ThumbExtractionStatus = tesNothing;
    TColor TextColor = 0;
    QString LVModifDate;
    QString LVCreatDate;
    QString LVAccessDate;
    QString LVAttrs;
    // -10: details not loaded; -1: folder size not computed; -2: no attributes.
    qint64 LVSize = 0;
    QStringList VirtColDetails;
    // Made and freed by the list code (Thumb()), which has the image code.
    std::unique_ptr<foundation::TThumbRequestFormats, TThumbFree> ThumbRqstFrmt;
    bool ThumbIsForViewOnly = false;
    bool sInfoTipOnlyForToolTip = false;
    QString HostOS;
    QString Method;
    qint64 PackSize = 0;
    qint64 UnpSize = 0;
    qint64 UnpVer = 0;
    qint64 FileCRC = 0;
    quint64 FileTime = 0;
    bool DirSizeComputed = false;
    // Someone else owns the record: clearing the list neither frees nor
    // deletes it.
    bool SelfManaged = false;
};
using PFSItem = TFSItem *;

} // namespace panels
