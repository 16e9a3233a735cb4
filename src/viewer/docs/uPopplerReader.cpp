/*
 * Reads PDF documents through Poppler. Open keeps the file open in FFile, loads the document from
 * it and turns away locked or empty ones; the size and drawing methods then fetch the asked page
 * anew on each call. Without a document or page they give an empty size or an error text.
 */
#include "viewer/docs/uPopplerReader.h"

#include "platform/RawFile.h"

#include <poppler-qt6.h>

namespace viewer {

TPopplerReader::TPopplerReader() = default;

TPopplerReader::~TPopplerReader()
{
    // The document reads from the file until it goes.
    FDocument.reset();
}

QString TPopplerReader::Open(const QString &FileName)
{
    FFile = platform::IsFilePath(FileName) ? platform::OpenFileForReading(FileName) : nullptr;
    if (!FFile)
        return QStringLiteral("it does not exist or is no file.");
    // The document gets a bare pointer: FFile keeps the ownership and has to outlive it.
    FDocument = Poppler::Document::load(FFile.get());
    if (!FDocument)
        return QStringLiteral("it is damaged or is no PDF file.");
    // A locked document loads without an error, so it has to be refused here.
    if (FDocument->isLocked())
        return QStringLiteral("it is encrypted with a password.");
    if (FDocument->numPages() <= 0)
        return QStringLiteral("it has no pages.");
    FDocument->setRenderHint(Poppler::Document::Antialiasing);
    FDocument->setRenderHint(Poppler::Document::TextAntialiasing);
    return {};
}

int TPopplerReader::PageCount() const
{
    return FDocument ? FDocument->numPages() : 0;
}

QSizeF TPopplerReader::PageSize(int Index)
{
    const std::unique_ptr<Poppler::Page> page = FDocument ? FDocument->page(Index) : nullptr;
    return page ? page->pageSizeF() : QSizeF();
}

TDocPage TPopplerReader::RenderPage(int Index, double Dpi)
{
    TDocPage result;
    result.Index = Index;
    const std::unique_ptr<Poppler::Page> page = FDocument ? FDocument->page(Index) : nullptr;
    if (!page) {
        result.Error = QStringLiteral("page %1 cannot be read.").arg(Index + 1);
        return result;
    }
    const double dpi = DpiWithinLimit(page->pageSizeF(), Dpi);
    result.Image = page->renderToImage(dpi, dpi);
    if (result.Image.isNull())
        result.Error = QStringLiteral("page %1 cannot be drawn.").arg(Index + 1);
    return result;
}

} // namespace viewer
