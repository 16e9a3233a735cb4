/*
 * Picks a preview handler or a thumbnailer by the file's type and hosts the matching control in
 * its layout. FileSupported stores its findings in the FLastChecked fields, and Open relies on
 * them, checking again when the path differs.
 */
#include "viewer/frmPrevHdlr.h"

#include <QVBoxLayout>

namespace viewer {

TFrmPrevHdlr::TFrmPrevHdlr(QWidget *AOwner) : QWidget(AOwner)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TFrmPrevHdlr::~TFrmPrevHdlr()
{
    Close();
}

bool TFrmPrevHdlr::FileSupported(const QString &FilePath)
{
    FLastCheckedFilePath = FilePath;
    // Dropped first, so that a thumbnailer found for an earlier file is not used for this one.
    FLastCheckedThumbnailer.reset();
    GetPreviewType(FilePath, FLastCheckedPreviewType);
    if (FLastCheckedPreviewType == ptThumbnail)
        FLastCheckedThumbnailer = FindThumbnailerForFile(FilePath);
    return FLastCheckedPreviewType != ptNone;
}

bool TFrmPrevHdlr::Open(const QString &FilePath)
{
    Close();
    if (FilePath != FLastCheckedFilePath)
        FileSupported(FilePath);
    switch (FLastCheckedPreviewType) {
    case ptPreviewHandler:
        FPreview = new THostPreviewHandler(this);
        Host(FPreview);
        FPreview->SetFilePath(FilePath);
        return FPreview->IsLoaded();
    case ptThumbnail:
        FThumbnail = new THostThumbnail(this);
        Host(FThumbnail);
        FThumbnail->SetThumbnailer(FLastCheckedThumbnailer);
        // Connected before SetFilePath starts the work, so that an early failure is reported too.
        connect(FThumbnail, &THostThumbnail::OnLoaded, this,
                [this](const QString &APath, bool ALoaded, const QString &AError) {
                    if (!ALoaded)
                        Q_EMIT OnLoadFailed(APath, AError);
                });
        return FThumbnail->SetFilePath(FilePath);
    case ptNone: break;
    }
    return false;
}

void TFrmPrevHdlr::Host(QWidget *AControl)
{
    layout()->addWidget(AControl);
    AControl->resize(size());
    AControl->show();
}

void TFrmPrevHdlr::Close()
{
    // The QPointers turn null on deletion, so closing twice is harmless. The FLastChecked fields
    // stay for Open, which closes first.
    delete FPreview.data();
    delete FThumbnail.data();
}

} // namespace viewer
