/*
 * Renders one page of a PDF at a time into an image and shows it in a label inside a scroll area.
 * open loads the document and shows page 1; paging, zooming and resizing then change FCurrentPage
 * or the zoom and go through ShowPage, which does the rendering. Print renders the pages
 * separately at the printer's resolution and leaves the view alone. The document reads from
 * FDocumentFile while it lives, so it is released before the file wherever both go.
 */
#include "viewer/frmPdfHost.h"

#include "platform/RawFile.h"

#include <poppler-qt6.h>

#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace viewer {

namespace {

// PDF page sizes are given in points, 72 to the inch.
constexpr double PointsPerInch = 72.0;
constexpr double MinZoom = 0.05;
constexpr double MaxZoom = 16.0;
// A rendered page larger than this many pixels on a side is made smaller.
constexpr double MaxPageSide = 8192.0;

} // namespace

TfrmPdfHost::TfrmPdfHost(QWidget *AOwner) : QWidget(AOwner)
{
    FScroll = new QScrollArea(this);
    FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FScroll->setBackgroundRole(QPalette::Dark);
    FPageLabel = new QLabel(FScroll);
    FPageLabel->setAlignment(Qt::AlignCenter);
    FScroll->setWidget(FPageLabel);
    // ShowPage sizes the label to the image; a label stretched to the view would not bring up
    // scroll bars.
    FScroll->setWidgetResizable(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FScroll);
}

TfrmPdfHost::~TfrmPdfHost() = default;

bool TfrmPdfHost::open(const QString &AFileName)
{
    // Closing first leaves the view empty when the new file fails. An empty name returns false
    // too, but with LastError empty.
    Close();
    FLastError.clear();
    if (AFileName.isEmpty())
        return false;
    auto fail = [this, &AFileName](const QString &AReason) {
        FDocument.reset();
        FDocumentFile.reset();
        FLastError = QStringLiteral("The PDF file \"%1\" cannot be shown: %2").arg(AFileName, AReason);
        return false;
    };
    std::unique_ptr<QFile> file = platform::IsFilePath(AFileName) ? platform::OpenFileForReading(AFileName) : nullptr;
    if (!file)
        return fail(QStringLiteral("it does not exist or is no file."));
    FDocument.reset();
    // The member has to own the file before loading, as the document goes on reading from it after
    // load returns.
    FDocumentFile = std::move(file);
    FDocument = Poppler::Document::load(FDocumentFile.get());
    if (!FDocument)
        return fail(QStringLiteral("it is damaged or is no PDF file."));
    if (FDocument->isLocked())
        return fail(QStringLiteral("it is encrypted with a password."));
    if (FDocument->numPages() <= 0)
        return fail(QStringLiteral("it has no pages."));
    FDocument->setRenderHint(Poppler::Document::Antialiasing);
    FDocument->setRenderHint(Poppler::Document::TextAntialiasing);
    FFilePath = AFileName;
    FCurrentPage = 1;
    ShowPage();
    return true;
}

// FFitWidth and FZoom are kept, so the next document opens with the same zoom mode. LastError is
// kept too.
void TfrmPdfHost::Close()
{
    FDocument.reset();
    FDocumentFile.reset();
    FFilePath.clear();
    FCurrentPage = 0;
    FPageImage = QImage();
    FPageLabel->clear();
    FPageLabel->resize(0, 0);
}

bool TfrmPdfHost::IsLoaded() const
{
    return FDocument != nullptr;
}

int TfrmPdfHost::PageCount() const
{
    return FDocument ? FDocument->numPages() : 0;
}

// Asking for the page already shown succeeds without rendering, scrolling or a signal.
bool TfrmPdfHost::GoToPage(int APage)
{
    if (!FDocument || APage < 1 || APage > PageCount())
        return false;
    if (APage != FCurrentPage) {
        FCurrentPage = APage;
        ShowPage();
        FScroll->verticalScrollBar()->setValue(0);
    }
    return true;
}

bool TfrmPdfHost::NextPage()
{
    return GoToPage(FCurrentPage + 1);
}

bool TfrmPdfHost::PrevPage()
{
    return GoToPage(FCurrentPage - 1);
}

void TfrmPdfHost::AdjustWindow()
{
    FFitWidth = true;
    ShowPage();
}

// Leaves fit-width mode, so later resizing keeps this zoom. Values are limited: 0 becomes 0.05 and
// 100 becomes 16.
void TfrmPdfHost::SetZoom(double AZoom)
{
    FFitWidth = false;
    FZoom = std::clamp(AZoom, MinZoom, MaxZoom);
    ShowPage();
}

double TfrmPdfHost::FitWidthZoom() const
{
    if (!FDocument)
        return 1.0;
    const std::unique_ptr<Poppler::Page> page = FDocument->page(FCurrentPage - 1);
    if (!page || page->pageSizeF().width() <= 0)
        return 1.0;
    const int width = FScroll->viewport()->width() - 2 * FScroll->frameWidth();
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    // A page 612 points wide takes 816 pixels at 96 dpi; with a width of 408 the zoom is 408 * 72
    // / (612 * 96) = 0.5.
    return std::clamp(width * PointsPerInch / (page->pageSizeF().width() * dpi), MinZoom, MaxZoom);
}

// Without a document nothing is drawn, but a mode or zoom set beforehand applies at the next open.
// OnPageChanged follows each rendering, so zooming and resizing emit it as well.
void TfrmPdfHost::ShowPage()
{
    if (!FDocument)
        return;
    if (FFitWidth)
        FZoom = FitWidthZoom();
    const std::unique_ptr<Poppler::Page> page = FDocument->page(FCurrentPage - 1);
    if (!page)
        return;
    const QSizeF points = page->pageSizeF();
    double resolution = (logicalDpiX() > 0 ? logicalDpiX() : 96.0) * FZoom;
    const double longest = std::max(points.width(), points.height()) / PointsPerInch * resolution;
    // A page 720 points high at 96 dpi and zoom 16 would be 15360 pixels high; the resolution
    // drops from 1536 to 819.2, which gives 8192. FZoom still says 16.
    if (longest > MaxPageSide)
        resolution *= MaxPageSide / longest;
    FPageImage = page->renderToImage(resolution, resolution);
    FPageLabel->setPixmap(QPixmap::fromImage(FPageImage));
    FPageLabel->resize(FPageImage.size());
    Q_EMIT OnPageChanged(FCurrentPage);
}

bool TfrmPdfHost::Print(QPrinter &APrinter)
{
    if (!FDocument)
        return false;
    QPainter painter;
    if (!painter.begin(&APrinter))
        return false;
    const QRect area = painter.viewport();
    for (int index = 0; index < PageCount(); ++index) {
        // The painter starts on the first sheet, so a new one is asked for from the second page
        // on.
        if (index > 0 && !APrinter.newPage())
            return false;
        const std::unique_ptr<Poppler::Page> page = FDocument->page(index);
        if (!page)
            continue;
        const QImage image = page->renderToImage(APrinter.resolution(), APrinter.resolution());
        // Enlarges as well as shrinks: a 5000 x 5000 image on an area of 4000 x 6000 is drawn at
        // 4000 x 4000.
        const QSize fitted = image.size().scaled(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(area.topLeft(), fitted), image);
    }
    return painter.end();
}

void TfrmPdfHost::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    if (FFitWidth && FDocument)
        ShowPage();
}

} // namespace viewer
