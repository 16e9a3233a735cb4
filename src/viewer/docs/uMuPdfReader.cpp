/*
 * Reads page-based documents through MuPDF: Open makes a context, opens the file with the handler
 * named in FMagic and counts the pages, and PageSize and RenderPage then work on that document.
 * The helpers in the unnamed namespace wrap MuPDF's calls in fz_try and fz_catch, so an error
 * comes back as a null, a -1 or an empty rectangle, except in the two openers, which rethrow to
 * Open. Open returns an empty string on success and a reason otherwise; until it has succeeded,
 * sizes are empty and rendering gives an error text.
 */
#include "viewer/docs/uMuPdfReader.h"

#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QtEndian>

#include <mupdf/fitz.h>

#include <cstring>

namespace viewer {

namespace {

// MuPDF reports through these instead of writing to the terminal; the
// reason of a failure is taken where it is caught.
void IgnoreMessage(void *, const char *) {}

// The zipped FictionBook's first .fb2 entry, read whole. The MuPDF calls
// below unwind by longjmp: no local may have a destructor.
fz_buffer *ReadZippedFictionBook(fz_context *Context, const char *FileName)
{
    // Stands before fz_try: if the archive cannot be opened there is nothing to drop yet, and the
    // error goes straight to the caller's fz_try.
    fz_archive *archive = fz_open_zip_archive(Context, FileName);
    fz_buffer *book = nullptr;
    fz_try(Context)
    {
        const int count = fz_count_archive_entries(Context, archive);
        for (int i = 0; i < count && !book; ++i) {
            const char *name = fz_list_archive_entry(Context, archive, i);
            // An entry without a name counts as length 0 and is passed over; the test below also
            // asks for at least one character before the extension.
            const size_t length = name ? std::strlen(name) : 0;
            if (length > 4 && fz_strcasecmp(name + length - 4, ".fb2") == 0)
                book = fz_read_archive_entry(Context, archive, name);
        }
        if (!book)
            fz_throw(Context, FZ_ERROR_GENERIC, "no FictionBook in the archive");
    }
    fz_always(Context) fz_drop_archive(Context, archive);
    fz_catch(Context) fz_rethrow(Context);
    return book;
}

// Opens the document or throws MuPDF's error.
fz_document *OpenDocument(fz_context *Context, const char *FileName, const char *Magic)
{
    fz_stream *stream = nullptr;
    fz_buffer *book = nullptr;
    fz_document *document = nullptr;
    // A longjmp out of fz_try may lose values that locals got inside it; fz_var keeps these two
    // readable in fz_always. The document is returned only when nothing was thrown, so it needs no
    // such mark.
    fz_var(stream);
    fz_var(book);
    fz_try(Context)
    {
        if (std::strcmp(Magic, TMuPdfReader::ZippedFictionBook) == 0) {
            book = ReadZippedFictionBook(Context, FileName);
            stream = fz_open_buffer(Context, book);
            document = fz_open_document_with_stream(Context, "fb2", stream);
        } else {
            stream = fz_open_file(Context, FileName);
            document = fz_open_document_with_stream(Context, Magic, stream);
        }
    }
    fz_always(Context)
    {
        // Dropped on success as well: the document holds its own reference to what it reads from,
        // so these calls give up just the local ones. Both accept null after an early failure.
        fz_drop_stream(Context, stream);
        fz_drop_buffer(Context, book);
    }
    fz_catch(Context) fz_rethrow(Context);
    return document;
}

// The page count, or -1 with the reason in Message.
int CountPages(fz_context *Context, fz_document *Document, const char *&Message)
{
    int count = -1;
    fz_try(Context) count = fz_count_pages(Context, Document);
    fz_catch(Context)
    {
        Message = fz_caught_message(Context);
        count = -1;
    }
    return count;
}

// The page's bounds in points. A page that cannot be loaded gives the empty rectangle, which
// PageSize turns into an empty size.
fz_rect PageBounds(fz_context *Context, fz_document *Document, int Index)
{
    fz_page *page = nullptr;
    fz_rect bounds = fz_empty_rect;
    fz_var(page);
    fz_try(Context)
    {
        page = fz_load_page(Context, Document, Index);
        bounds = fz_bound_page(Context, page);
    }
    fz_always(Context) fz_drop_page(Context, page);
    fz_catch(Context) bounds = fz_empty_rect;
    return bounds;
}

// The page as a pixmap of RGB samples; null with the reason in Message.
fz_pixmap *DrawPage(fz_context *Context, fz_document *Document, int Index, float Scale, const char *&Message)
{
    fz_pixmap *pixmap = nullptr;
    // The final 0 asks for no alpha channel, which leaves the three samples per pixel that
    // RenderPage copies.
    fz_try(Context) pixmap = fz_new_pixmap_from_page_number(Context, Document, Index, fz_scale(Scale, Scale),
                                                            fz_device_rgb(Context), 0);
    fz_catch(Context)
    {
        Message = fz_caught_message(Context);
        pixmap = nullptr;
    }
    return pixmap;
}

// MuPDF 1.21 takes a Palm database's record offsets as they come, and
// reads outside the file for records that end before they begin: the
// offsets must rise and lie inside the file.
bool HasSaneRecords(const QString &FileName)
{
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(FileName);
    if (!file)
        return false;
    const QByteArray header = file->read(78);
    if (header.size() < 78)
        return false;
    // The count is the big-endian 16-bit number in the last two of the 78 bytes. Each list entry
    // takes 8 bytes, and its first four are the record's offset.
    const quint32 count = qFromBigEndian<quint16>(header.constData() + 76);
    const QByteArray list = file->read(qint64(count) * 8);
    if (count == 0 || list.size() < qsizetype(count) * 8)
        return false;
    const quint64 size = quint64(file->size());
    // The first record may not begin before the list ends: with 2 records that is 78 + 2 * 8 = 94.
    // Equal neighbours pass, and so does an offset equal to the file's size.
    quint64 previous = 78 + quint64(count) * 8;
    for (quint32 i = 0; i < count; ++i) {
        const quint64 offset = qFromBigEndian<quint32>(list.constData() + i * 8);
        if (offset < previous || offset > size)
            return false;
        previous = offset;
    }
    return true;
}

QString KindOf(const QByteArray &Magic)
{
    if (Magic == TMuPdfReader::ZippedFictionBook || Magic == "fb2")
        return QStringLiteral("FictionBook");
    if (Magic == "cbz" || Magic == "cbt")
        return QStringLiteral("comic book");
    if (Magic == "mobi")
        return QStringLiteral("MOBI or PalmDoc");
    return QString::fromLatin1(Magic.toUpper());
}

} // namespace

TMuPdfReader::TMuPdfReader(QByteArray Magic) : FMagic(std::move(Magic)) {}

// The document is freed through the context, so it goes first. After a failed Open there may be a
// context without a document; dropping null does nothing.
TMuPdfReader::~TMuPdfReader()
{
    if (FContext) {
        fz_drop_document(FContext, FDocument);
        fz_drop_context(FContext);
    }
}

// The double extensions are tested first, because the last part of "book.fb2.zip" alone would be
// "zip". A name without a dot comes back whole as its own magic.
QByteArray TMuPdfReader::MagicOf(const QString &FileName)
{
    const QString name = FileName.section(u'/', -1).toLower();
    if (name.endsWith(QLatin1String(".fb2.zip")) || name.endsWith(QLatin1String(".fbz"))
        || name.endsWith(QLatin1String(".fb2z")) || name.endsWith(QLatin1String(".zfb2")))
        return ZippedFictionBook;
    const QString extension = name.section(u'.', -1);
    if (extension == QLatin1String("pdb") || extension == QLatin1String("prc"))
        return "mobi";
    if (extension == QLatin1String("oxps"))
        return "xps";
    return extension.toLatin1();
}

QString TMuPdfReader::Open(const QString &FileName)
{
    FContext = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!FContext)
        return QStringLiteral("the document library cannot start.");
    fz_set_error_callback(FContext, IgnoreMessage, nullptr);
    fz_set_warning_callback(FContext, IgnoreMessage, nullptr);
    // Must come before OpenDocument, which hands the record offsets to MuPDF.
    if (FMagic == "mobi" && !HasSaneRecords(FileName))
        return QStringLiteral("it is damaged or is no %1 document (its records overlap).").arg(KindOf(FMagic));
    // Kept in a local so that the bytes outlive the pointer given to OpenDocument.
    const QByteArray name = platform::TextToFileName(FileName);
    const char *message = nullptr;
    fz_try(FContext)
    {
        fz_register_document_handlers(FContext);
        FDocument = OpenDocument(FContext, name.constData(), FMagic.constData());
    }
    fz_catch(FContext)
    {
        message = fz_caught_message(FContext);
        FDocument = nullptr;
    }
    if (!FDocument)
        return QStringLiteral("it is damaged or is no %1 document (%2).")
            .arg(KindOf(FMagic), QString::fromUtf8(message ? message : "unknown error"));
    FPageCount = CountPages(FContext, FDocument, message);
    if (FPageCount < 0)
        return QStringLiteral("it is damaged or is no %1 document (%2).")
            .arg(KindOf(FMagic), QString::fromUtf8(message ? message : "unknown error"));
    if (FPageCount == 0)
        return QStringLiteral("it has no pages.");
    return {};
}

QSizeF TMuPdfReader::PageSize(int Index)
{
    if (!FDocument || Index < 0 || Index >= FPageCount)
        return {};
    const fz_rect bounds = PageBounds(FContext, FDocument, Index);
    return fz_is_empty_rect(bounds) ? QSizeF() : QSizeF(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
}

TDocPage TMuPdfReader::RenderPage(int Index, double Dpi)
{
    TDocPage result;
    result.Index = Index;
    if (!FDocument || Index < 0 || Index >= FPageCount) {
        result.Error = QStringLiteral("there is no page %1.").arg(Index + 1);
        return result;
    }
    const QSizeF size = PageSize(Index);
    // A size that could not be read cannot be limited, so the asked resolution is used as it is.
    const double dpi = size.isEmpty() ? Dpi : DpiWithinLimit(size, Dpi);
    const char *message = nullptr;
    fz_pixmap *pixmap = DrawPage(FContext, FDocument, Index, float(dpi / PointsPerInch), message);
    if (!pixmap) {
        result.Error = QStringLiteral("page %1 cannot be drawn (%2).")
                           .arg(Index + 1)
                           .arg(QString::fromUtf8(message ? message : "unknown error"));
        return result;
    }
    const int width = fz_pixmap_width(FContext, pixmap);
    const int height = fz_pixmap_height(FContext, pixmap);
    const qsizetype stride = qsizetype(fz_pixmap_stride(FContext, pixmap));
    const unsigned char *samples = fz_pixmap_samples(FContext, pixmap);
    // Rows are copied one by one because the strides may differ: QImage pads a row to a multiple
    // of 4 bytes, so a width of 5 has 15 bytes of samples but takes 16 in the image.
    QImage image(width, height, QImage::Format_RGB888);
    if (!image.isNull() && fz_pixmap_components(FContext, pixmap) == 3)
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), samples + y * stride, size_t(width) * 3);
    fz_drop_pixmap(FContext, pixmap);
    result.Image = image;
    if (result.Image.isNull())
        result.Error = QStringLiteral("page %1 is too large to draw.").arg(Index + 1);
    return result;
}

} // namespace viewer
