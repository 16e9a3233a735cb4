#include "viewer/uHostPreview.h"

#include <QPainter>

namespace viewer {

QString GetPreviewHandlerClsid(const QString &)
{
    return QString();
}

QString GetThumbnailProviderClsid(const QString &FileName)
{
    const std::optional<TThumbnailerEntry> entry = FindThumbnailerForFile(FileName);
    return entry ? entry->FileName : QString();
}

bool GetPreviewType(const QString &FileName, TPreviewType &Type)
{
    Type = ptNone;
    if (!GetPreviewHandlerClsid(FileName).isEmpty())
        Type = ptPreviewHandler;
    else if (!GetThumbnailProviderClsid(FileName).isEmpty())
        Type = ptThumbnail;
    return Type != ptNone;
}

THostPreviewHandler::THostPreviewHandler(QWidget *AOwner) : QWidget(AOwner) {}

void THostPreviewHandler::SetFilePath(const QString &AValue)
{
    FFilePath = AValue;
    FLoaded = false;
    FPreviewGUIDStr = GetPreviewHandlerClsid(AValue);
    update();
}

void THostPreviewHandler::paintEvent(QPaintEvent *)
{
    if (!FPreviewGUIDStr.isEmpty())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, tr("No preview available."));
}

THostThumbnail::THostThumbnail(QWidget *AOwner) : QWidget(AOwner) {}

int THostThumbnail::RequestSize() const
{
    return std::clamp(std::max(width(), height()), MinRequestSize, MaxRequestSize);
}

void THostThumbnail::SetFilePath(const QString &AValue)
{
    FFilePath = AValue;
    FPicture = QImage();
    FLastError.clear();
    if (!FThumbnailer)
        FThumbnailer = FindThumbnailerForFile(AValue);
    if (FThumbnailer)
        FPicture = RunThumbnailer(*FThumbnailer, AValue, RequestSize(), FTimeLimitMs, &FLastError);
    else
        FLastError = QStringLiteral("No thumbnail of \"%1\": no thumbnailer takes its type.").arg(AValue);
    FLoaded = !FPicture.isNull();
    update();
}

void THostThumbnail::paintEvent(QPaintEvent *)
{
    if (FPicture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = FPicture.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(rect().center());
    painter.drawImage(target, FPicture);
}

} // namespace viewer
