/*
 * Reads and draws DjVu pages through DjVuLibre, which does its work as jobs and reports on them
 * through a message queue. Open creates the context and the document and waits until the document
 * is decoded; PageSize and RenderPage need both. Whoever waits also empties the queue through
 * HandleMessages, which keeps the last error text in FLastMessage for the reasons given to the
 * caller.
 */
#include "viewer/docs/uDjVuReader.h"

#include "platform/FileNameCodec.h"

#include <QRegularExpression>

#include <libdjvu/ddjvuapi.h>

namespace viewer {

namespace {

// Releases a format when it goes.
struct TDjVuFormat {
    // Three bytes a pixel, red first, as the QImage::Format_RGB888 of RenderPage needs. Made
    // before the constructor's body sets its row order.
    ddjvu_format_t *Format = ddjvu_format_create(DDJVU_FORMAT_RGB24, 0, nullptr);
    TDjVuFormat()
    {
        // Rows top to bottom, as QImage holds them.
        ddjvu_format_set_row_order(Format, 1);
        ddjvu_format_set_y_direction(Format, 1);
    }
    ~TDjVuFormat() { ddjvu_format_release(Format); }
    // A copy would release the same format twice.
    TDjVuFormat(const TDjVuFormat &) = delete;
    TDjVuFormat &operator=(const TDjVuFormat &) = delete;
};

} // namespace

TDjVuReader::TDjVuReader() = default;

// The document goes before the context it was made in. Either may be null when Open failed early
// or was never called.
TDjVuReader::~TDjVuReader()
{
    if (FDocument)
        ddjvu_document_release(FDocument);
    if (FContext)
        ddjvu_context_release(FContext);
}

void TDjVuReader::HandleMessages()
{
    // Peeking leaves the message in the queue and popping frees it, so its text is copied into
    // FLastMessage before the pop. An empty queue ends the loop without waiting.
    while (const ddjvu_message_t *message = ddjvu_message_peek(FContext)) {
        if (message->m_any.tag == DDJVU_ERROR && message->m_error.message) {
            // Without the library's message number ("[1-15114] ...").
            static const QRegularExpression number(QStringLiteral("^\\[[0-9-]+\\]\\s*"));
            FLastMessage = QString::fromUtf8(message->m_error.message).remove(number);
        }
        ddjvu_message_pop(FContext);
    }
}

bool TDjVuReader::WaitFor(ddjvu_job_s *Job)
{
    // Every change of a job's state comes with a message.
    while (ddjvu_job_status(Job) < DDJVU_JOB_OK) {
        // Returns at once while a message is queued, so the queue has to be emptied in each round
        // or the loop would spin.
        ddjvu_message_wait(FContext);
        HandleMessages();
    }
    // The job may have ended before the first round; this still picks up an error it left in the
    // queue.
    HandleMessages();
    return ddjvu_job_status(Job) == DDJVU_JOB_OK;
}

QString TDjVuReader::Open(const QString &FileName)
{
    FContext = ddjvu_context_create("quillenmark");
    if (!FContext)
        return QStringLiteral("the DjVu library cannot start.");
    const QByteArray name = platform::TextToFileName(FileName);
    FDocument = ddjvu_document_create_by_filename(FContext, name.constData(), 1);
    if (!FDocument || !WaitFor(ddjvu_document_job(FDocument))) {
        const QString reason = FLastMessage.isEmpty() ? QStringLiteral("unknown error") : FLastMessage;
        return QStringLiteral("it is damaged or is no DjVu document (%1).").arg(reason);
    }
    // Asked after the document's job has ended, since the count is not known before.
    FPageCount = ddjvu_document_get_pagenum(FDocument);
    if (FPageCount <= 0)
        return QStringLiteral("it has no pages.");
    return {};
}

QSizeF TDjVuReader::PageSize(int Index)
{
    if (!FDocument || Index < 0 || Index >= FPageCount)
        return {};
    ddjvu_pageinfo_t info{};
    ddjvu_status_t status;
    // This call gives a status and no job to hand to WaitFor, so it is repeated after each message
    // until the page's data has arrived.
    while ((status = ddjvu_document_get_pageinfo(FDocument, Index, &info)) < DDJVU_JOB_OK) {
        ddjvu_message_wait(FContext);
        HandleMessages();
    }
    HandleMessages();
    if (status != DDJVU_JOB_OK || info.width <= 0 || info.height <= 0 || info.dpi <= 0)
        return {};
    // A page turned a quarter shows its height across.
    const bool turned = info.rotation % 2 != 0;
    // A page of 2550 x 3300 pixels at 300 dpi gives 612 x 792 points, or 792 x 612 when turned a
    // quarter.
    const double width = (turned ? info.height : info.width) * PointsPerInch / info.dpi;
    const double height = (turned ? info.width : info.height) * PointsPerInch / info.dpi;
    return {width, height};
}

TDocPage TDjVuReader::RenderPage(int Index, double Dpi)
{
    TDocPage result;
    result.Index = Index;
    if (!FDocument || Index < 0 || Index >= FPageCount) {
        result.Error = QStringLiteral("there is no page %1.").arg(Index + 1);
        return result;
    }
    ddjvu_page_t *page = ddjvu_page_create_by_pageno(FDocument, Index);
    if (!page || !WaitFor(ddjvu_page_job(page))) {
        if (page)
            ddjvu_page_release(page);
        result.Error = QStringLiteral("page %1 cannot be read (%2).")
                           .arg(Index + 1)
                           .arg(FLastMessage.isEmpty() ? QStringLiteral("unknown error") : FLastMessage);
        return result;
    }
    const int resolution = ddjvu_page_get_resolution(page);
    const int pageWidth = ddjvu_page_get_width(page);
    const int pageHeight = ddjvu_page_get_height(page);
    // Guards the divisions by the resolution. A page that fails the test leaves the image null and
    // ends in the error below.
    if (resolution > 0 && pageWidth > 0 && pageHeight > 0) {
        const QSizeF points(pageWidth * PointsPerInch / resolution, pageHeight * PointsPerInch / resolution);
        // Output pixels per page pixel: at 150 dpi a 300 dpi page of 2550 x 3300 is scaled by 0.5
        // to 1275 x 1650.
        const double scale = DpiWithinLimit(points, Dpi) / resolution;
        const int width = std::max(1, qRound(pageWidth * scale));
        const int height = std::max(1, qRound(pageHeight * scale));
        QImage image(width, height, QImage::Format_RGB888);
        // Serves as both the page's rectangle and the part to draw, so the whole page is drawn in
        // one call.
        const ddjvu_rect_t rect{0, 0, unsigned(width), unsigned(height)};
        const TDjVuFormat format;
        // QImage pads its rows to four bytes (1275 pixels take 3825 bytes, stored as 3828), so the
        // library is given the real row length. The image is null when its memory could not be
        // had.
        if (!image.isNull()
            && ddjvu_page_render(page, DDJVU_RENDER_COLOR, &rect, &rect, format.Format,
                                 static_cast<unsigned long>(image.bytesPerLine()),
                                 reinterpret_cast<char *>(image.bits())))
            result.Image = image;
    }
    ddjvu_page_release(page);
    if (result.Image.isNull())
        result.Error = QStringLiteral("page %1 cannot be drawn.").arg(Index + 1);
    return result;
}

} // namespace viewer
