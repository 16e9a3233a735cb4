/*
 * Finds out what kind of preview a file can have, and shows a thumbnail made on a worker thread.
 * SetFilePath of the thumbnail widget clears the old picture, starts RunThumbnailer through
 * QtConcurrent and hands the result to Finished, which stores it, repaints and emits OnLoaded. The
 * preview-handler widget has no handler to load, so it paints only a line of text. Widget state is
 * touched in the GUI thread alone; the worker gets copies.
 */
#include "viewer/uHostPreview.h"

#include <QtConcurrent/QtConcurrentRun>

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
    // A 300 by 200 widget asks for 300, a 50 by 40 one for 128, and a side of 2000 for 1024.
    return std::clamp(std::max(width(), height()), MinRequestSize, MaxRequestSize);
}

bool THostThumbnail::SetFilePath(const QString &AValue)
{
    FFilePath = AValue;
    FPicture = QImage();
    FLastError.clear();
    FLoaded = false;
    // A run for an earlier file reports to nobody.
    delete std::exchange(FRun, nullptr);
    update();
    if (!FThumbnailer)
        FThumbnailer = FindThumbnailerForFile(AValue);
    if (!FThumbnailer) {
        FLastError = QStringLiteral("No thumbnail of \"%1\": no thumbnailer takes its type.").arg(AValue);
        return false;
    }
    FRun = new QFutureWatcher<std::pair<QImage, QString>>(this);
    // Connected before setFuture, so that even a run that ends at once is reported.
    connect(FRun, &QFutureWatcherBase::finished, this, [this, run = FRun, path = AValue] {
        const std::pair<QImage, QString> result = run->result();
        Finished(path, result.first, result.second);
    });
    // Everything the worker needs is captured by value, so it never reads the widget, which may
    // change or be deleted while the thumbnailer runs.
    FRun->setFuture(QtConcurrent::run(
        [entry = *FThumbnailer, path = AValue, size = RequestSize(), limit = FTimeLimitMs] {
            QString error;
            QImage picture = RunThumbnailer(entry, path, size, limit, &error);
            return std::make_pair(std::move(picture), error);
        }));
    return true;
}

bool THostThumbnail::IsLoading() const
{
    return FRun && !FRun->isFinished();
}

void THostThumbnail::Finished(const QString &AFilePath, const QImage &APicture, const QString &AError)
{
    if (AFilePath != FFilePath)
        return;
    FPicture = APicture;
    FLastError = AError;
    // A null picture is how a failed run shows itself; OnLoaded is emitted for it too, with the
    // error text.
    FLoaded = !FPicture.isNull();
    update();
    Q_EMIT OnLoaded(AFilePath, FLoaded, FLastError);
}

void THostThumbnail::paintEvent(QPaintEvent *)
{
    if (FPicture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scales up as well as down: a 256 by 128 picture in a 100 by 100 widget becomes 100 by 50,
    // centred by moveCenter.
    const QSize fitted = FPicture.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(rect().center());
    painter.drawImage(target, FPicture);
}

} // namespace viewer
