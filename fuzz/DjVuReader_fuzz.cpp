// A file of any content opened as a DjVu document for the document view:
// read, counted, its first pages measured and drawn small.
#include "support/FuzzSupport.h"
#include "viewer/docs/uDjVuReader.h"
#include "viewer/docs/uDocSession.h"

using namespace viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QString file = fuzz::WriteInputFile(QStringLiteral("document.djvu"), fuzz::InputBytes(data, size));
    TDjVuReader reader;
    const TDocOpened opened = TDocSession::OpenReader(reader, file);
    fuzz::Expect(opened.Error.isEmpty() == (opened.PageCount > 0), "a document is read exactly when it has pages");
    TDocScale scale;
    scale.FitWidth = 64;
    for (int page = 0; page < std::min(opened.PageCount, 3); ++page) {
        const TDocRendered rendered = TDocSession::RenderWith(reader, page, scale);
        fuzz::Expect(rendered.Page.Image.isNull() != rendered.Page.Error.isEmpty(),
                     "a page is drawn or says why not");
    }
    return 0;
}
