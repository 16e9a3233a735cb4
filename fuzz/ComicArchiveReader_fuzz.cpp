// A file of any content opened as a comic book archive through the 7-Zip
// library for the document view: its pictures are found, ordered, and the
// first ones read and drawn small.
#include "support/FuzzSupport.h"
#include "viewer/docs/uComicArchiveReader.h"
#include "viewer/docs/uDocSession.h"

using namespace viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QString file = fuzz::WriteInputFile(QStringLiteral("comic.cb7"), fuzz::InputBytes(data, size));
    TComicArchiveReader reader;
    const TDocOpened opened = TDocSession::OpenReader(reader, file);
    fuzz::Expect(opened.Error.isEmpty() == (opened.PageCount > 0), "a document is read exactly when it has pages");
    TDocScale scale;
    scale.Zoom = 0.25;
    for (int page = 0; page < std::min(opened.PageCount, 3); ++page) {
        const TDocRendered rendered = TDocSession::RenderWith(reader, page, scale);
        fuzz::Expect(rendered.Page.Image.isNull() != rendered.Page.Error.isEmpty(),
                     "a page is drawn or says why not");
    }
    return 0;
}
