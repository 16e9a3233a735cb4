#include "panels/frmLVAltCoverFlow.h"

#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uThumbRequestFormats.h"
#include "foundation/uThumbnails.h"
#include "panels/frmLVControler.h"
#include "panels/uFSItem.h"
#include "panels/unitFlyingCow.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>

namespace panels {

namespace {

// The system pictures of the jumbo list the covers show until a
// thumbnail is made.
constexpr int SystemFileImage = 0;
constexpr int SystemFolderImage = 3;
constexpr quint8 JumboList = 3;
// One notch of a mouse wheel.
constexpr int WheelNotch = 120;

QImage DefaultPicture(int SystemImage)
{
    const int size = foundation::ThumbnailSize;
    return foundation::IconToBitmap(foundation::ImageListIconToIcon(SystemImage, size, size, JumboList), size, size);
}

QGraphicsDropShadowEffect *Glow(const QColor &Colour, QObject *Parent)
{
    auto *glow = new QGraphicsDropShadowEffect(Parent);
    glow->setOffset(0, 0);
    glow->setBlurRadius(6);
    glow->setColor(Colour);
    return glow;
}

} // namespace

TfrmLVAlterCoverFlow::TfrmLVAlterCoverFlow(QWidget *AOwner)
    : TfrmLVAlterBase(AOwner)
{
    setObjectName(QStringLiteral("frmLVAlterCoverFlow"));
    resize(570, 269);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::gray);
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::ButtonText, Qt::white);
    colours.setColor(QPalette::Button, Qt::gray);
    setPalette(colours);

    lblItemName = new QLabel(QStringLiteral(".."), this);
    lblItemName->setObjectName(QStringLiteral("lblItemName"));
    lblItemName->setAlignment(Qt::AlignCenter);
    lblItemName->setFixedHeight(25);
    QFont captionFont(foundation::GUIFont.isEmpty() ? font().family() : foundation::GUIFont);
    captionFont.setBold(true);
    lblItemName->setFont(captionFont);
    lblItemName->setGraphicsEffect(Glow(Qt::lightGray, lblItemName));

    btnClose = new QToolButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFixedSize(16, 16);
    btnClose->setAutoRaise(true);
    btnClose->setFocusPolicy(Qt::NoFocus);
    btnClose->setIcon(QIcon::fromTheme(QStringLiteral("window-close"), style()->standardIcon(QStyle::SP_TitleBarCloseButton)));
    btnClose->setIconSize(QSize(12, 12));
    btnClose->setToolTip(tr("Close"));
    btnClose->setGraphicsEffect(Glow(Qt::black, btnClose));
    connect(btnClose, &QToolButton::clicked, this, &TfrmLVAlterCoverFlow::btnCloseClick);

    auto *caption = new QHBoxLayout;
    caption->setContentsMargins(0, 0, 2, 0);
    caption->addSpacing(16);
    caption->addWidget(lblItemName, 1);
    caption->addWidget(btnClose, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(caption);

    foundation::ThumbExtractOrder = quint8(foundation::IExtractPrior & 0xFF);
}

TfrmLVAlterCoverFlow::~TfrmLVAlterCoverFlow()
{
    Clear();
}

QSize TfrmLVAlterCoverFlow::sizeHint() const
{
    return {TfrmLVAlterBase::sizeHint().width(),
            lblItemName->minimumHeight() + SceneHeightForCover(foundation::ThumbnailSize)};
}

void TfrmLVAlterCoverFlow::SetParentLV(QObject *Value)
{
    FParentLV = Value;
    if (!fc) {
        fc = new TFlyingCow(this);
        fc->setObjectName(QStringLiteral("pnlCoverFlow"));
        fc->installEventFilter(this);
        // A click on the covers gives the focus to the panel's list.
        fc->setFocusPolicy(Qt::ClickFocus);
        fc->setFocusProxy(this);
        static_cast<QBoxLayout *>(layout())->addWidget(fc, 1);
        connect(fc, &TFlyingCow::PictureRequested, this, &TfrmLVAlterCoverFlow::PictureRequested);
    }
    fc->SetBackColor(lblItemName->palette().color(QPalette::Window));
}

// -1 (no focused item) and indices past the covers are ignored: the
// caption keeps the last name.
void TfrmLVAlterCoverFlow::SetFocusedItem(quint32 ItemIndex)
{
    if (!fc || ItemIndex >= quint32(fc->Count()))
        return;
    fc->SetCurrentItem(int(ItemIndex));
    lblItemName->setText(fc->Item(int(ItemIndex)).Name);
}

void TfrmLVAlterCoverFlow::SetSelectedItem(quint32, bool) {}

void TfrmLVAlterCoverFlow::Clear()
{
    if (!fc)
        return;
    if (!FIsUpdating)
        fc->BeginUpdate();
    fc->Clear();
    if (!FIsUpdating)
        fc->EndUpdate();
}

void TfrmLVAlterCoverFlow::AddItem(const TFSItem &FSItem)
{
    if (fc)
        fc->Add({FSItem.DisplayName, QStringLiteral("0"), QString()});
}

void TfrmLVAlterCoverFlow::Reserve(qsizetype Count)
{
    if (fc)
        fc->Reserve(Count);
}

void TfrmLVAlterCoverFlow::BeginUpdate()
{
    if (!fc)
        return;
    fc->BeginUpdate();
    FIsUpdating = true;
}

void TfrmLVAlterCoverFlow::EndUpdate()
{
    if (!fc)
        return;
    fc->EndUpdate();
    FIsUpdating = false;
}

// A picture with alpha keeps it (Kind "2"); any other is shown opaque.
void TfrmLVAlterCoverFlow::ThumbGenerated(const TFSItem &FSItem)
{
    const int index = FSItem.IndexInList;
    if (!fc || index < 0 || index >= fc->Count() || FSItem.ThumbExtractionStatus != tesExtractedIfAny ||
        !FSItem.HasThumbnail() || !FSItem.Texts().ThumbRqstFrmt->HasBitmap())
        return;
    const QImage &bitmap = FSItem.Texts().ThumbRqstFrmt->Bitmap;
    const bool alpha = bitmap.hasAlphaChannel();
    fc->Item(index).Kind = alpha ? QStringLiteral("2") : QStringLiteral("1");
    fc->SetPreview(index, alpha ? bitmap : bitmap.convertToFormat(QImage::Format_RGB888));
}

void TfrmLVAlterCoverFlow::IconGenerated(const TFSItem &) {}

// A cover came into view without a picture: it shows the folder or file
// picture while its thumbnail is asked for, once.
void TfrmLVAlterCoverFlow::PictureRequested(int Index)
{
    auto *controler = dynamic_cast<TFrmLVControler *>(FParentLV);
    if (!fc || !controler || Index < 0 || Index >= fc->Count())
        return;
    const PFSItem item = controler->GetItemFSItem(Index);
    if (!item)
        return;
    switch (item->ThumbExtractionStatus) {
    case tesNothing:
        ShowDefaultPicture(Index, item->IsFolder);
        controler->GenerateThumbnails(quint32(Index), true);
        break;
    case tesExtractedIfAny:
        // Made before the covers were (the folder was shown earlier): the
        // thumbnail, or for an item without one its file or folder picture.
        if (item->HasThumbnail() && item->Texts().ThumbRqstFrmt->HasBitmap())
            ThumbGenerated(*item);
        else
            ShowDefaultPicture(Index, item->IsFolder);
        break;
    case tesExtracting:
        break;
    }
}

void TfrmLVAlterCoverFlow::ShowDefaultPicture(int Index, bool Folder)
{
    fc->Item(Index).Kind = QStringLiteral("2");
    fc->SetPreview(Index, DefaultPictureOf(Folder));
}

// Made when a cover first asks for one, not with the strip: an icon theme
// may hold them only at 512 pixels, and decoding and scaling the two held
// the main window's first map back by about 30 ms.
const QImage &TfrmLVAlterCoverFlow::DefaultPictureOf(bool Folder)
{
    QImage &picture = Folder ? FolderIcon : FileIcon;
    if (picture.isNull())
        picture = DefaultPicture(Folder ? SystemFolderImage : SystemFileImage);
    return picture;
}

bool TfrmLVAlterCoverFlow::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == focusProxy() && Event->type() == QEvent::KeyPress)
        return ListKeyPress(*static_cast<QKeyEvent *>(Event));
    if (Watched != fc)
        return TfrmLVAlterBase::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseMove:
        pnlCoverFlowMouseMove(static_cast<QMouseEvent *>(Event)->position().toPoint());
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton)
            pnlCoverFlowMouseDown(static_cast<QMouseEvent *>(Event)->position().toPoint());
        break;
    case QEvent::Wheel:
        pnlCoverFlowWheel(static_cast<QWheelEvent *>(Event)->angleDelta().y());
        return true;
    default:
        break;
    }
    return TfrmLVAlterBase::eventFilter(Watched, Event);
}

// Left and right go from cover to cover as up and down do in the list.
bool TfrmLVAlterCoverFlow::ListKeyPress(const QKeyEvent &Key)
{
    if (!fc || !isVisible() || fc->Count() == 0 || (Key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const int step = Key.key() == Qt::Key_Left ? -1 : Key.key() == Qt::Key_Right ? 1 : 0;
    if (step == 0)
        return false;
    FocusCover(std::clamp(fc->CurrentItem() + step, 0, fc->Count() - 1));
    return true;
}

void TfrmLVAlterCoverFlow::pnlCoverFlowMouseMove(const QPoint &Position)
{
    fc->SetMousePos(Position);
    const int under = fc->ItemUnderMouse();
    fc->setCursor(under >= 0 && under < fc->Count() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TfrmLVAlterCoverFlow::pnlCoverFlowMouseDown(const QPoint &Position)
{
    fc->SetMousePos(Position);
    FocusCover(fc->ItemUnderMouse());
}

// Each notch away from the user brings the previous cover to the middle,
// each notch towards the user the next.
void TfrmLVAlterCoverFlow::pnlCoverFlowWheel(int Delta)
{
    FWheelDelta += Delta;
    const int notches = FWheelDelta / WheelNotch;
    FWheelDelta %= WheelNotch;
    if (notches != 0 && fc->Count() > 0)
        FocusCover(std::clamp(fc->CurrentItem() - notches, 0, fc->Count() - 1));
}

// The panel moves its focus there, and its model centres the cover.
void TfrmLVAlterCoverFlow::FocusCover(int Index)
{
    if (Index >= 0 && Index < fc->Count() && OnFocusedItemChanged)
        OnFocusedItemChanged(this, Index);
}

void TfrmLVAlterCoverFlow::btnCloseClick()
{
    if (OnCloseRequest)
        OnCloseRequest(this);
}

} // namespace panels
