// A file of any content opened as a compiled HTML help file for the
// document view: its topics are found and the first ones read with the
// pictures they refer to, which must all come from the file itself.
#include "support/FuzzSupport.h"
#include "viewer/docs/uChmReader.h"
#include "viewer/docs/uDocSession.h"

using namespace viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QString file = fuzz::WriteInputFile(QStringLiteral("help.chm"), fuzz::InputBytes(data, size));
    TChmReader reader;
    const TDocOpened opened = TDocSession::OpenReader(reader, file);
    fuzz::Expect(opened.Error.isEmpty() == (opened.PageCount > 0), "a document is read exactly when it has pages");
    fuzz::Expect(opened.PageNames.size() == opened.PageCount, "every page has its name");
    for (int page = 0; page < std::min(opened.PageCount, 4); ++page) {
        const TDocPage topic = reader.RenderPage(page, 96);
        fuzz::Expect(topic.Name == opened.PageNames.at(page), "a page read is the page named");
        fuzz::Expect(topic.Error.isEmpty() || topic.Error.contains(topic.Name), "a page that fails is named");
        for (auto it = topic.Resources.cbegin(); it != topic.Resources.cend(); ++it)
            fuzz::Expect(!ResolveDocReference(topic.Name, it.key()).isEmpty(),
                         "a page loads nothing from outside the file");
    }
    return 0;
}
