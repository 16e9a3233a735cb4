// A file of any content opened as each kind of document MuPDF reads for the
// document view (XPS, EPUB, MOBI and PalmDoc, FictionBook plain and zipped,
// comics in ZIP and TAR): the first byte picks the kind, the rest is the
// file. The document is read, counted and its first pages drawn small.
#include "support/FuzzSupport.h"
#include "viewer/docs/uDocSession.h"
#include "viewer/docs/uMuPdfReader.h"

using namespace viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::EnsureApplication();
    static const char *const kinds[] = {"xps", "epub", "mobi", "fb2", TMuPdfReader::ZippedFictionBook, "cbz", "cbt"};
    const char *kind = kinds[data[0] % std::size(kinds)];
    const QString file = fuzz::WriteInputFile(QStringLiteral("document"), fuzz::InputBytes(data + 1, size - 1));
    TMuPdfReader reader{QByteArray(kind)};
    const TDocOpened opened = TDocSession::OpenReader(reader, file);
    fuzz::Expect(opened.Error.isEmpty() == (opened.PageCount > 0), "a document is read exactly when it has pages");
    fuzz::Expect(opened.Error.isEmpty() || opened.Error.contains(file), "the reason names the file");
    TDocScale scale;
    scale.Zoom = 0.25;
    for (int page = 0; page < std::min(opened.PageCount, 3); ++page) {
        const TDocRendered rendered = TDocSession::RenderWith(reader, page, scale);
        fuzz::Expect(rendered.Page.Image.isNull() != rendered.Page.Error.isEmpty(),
                     "a page is drawn or says why not");
    }
    return 0;
}
