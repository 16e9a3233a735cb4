// Data other programs drop without items: file contents in our own stream
// format, and web links in Mozilla's and Netscape's forms. Whatever they
// hold, the file they become is named inside the target folder.
#include "panels/uDroppedData.h"
#include "support/FuzzSupport.h"

#include <QMimeData>

using namespace panels;

namespace {

void ExpectNamesAFileOfItsOwn(const QMimeData &Mime)
{
    QString error;
    const std::optional<TDroppedFile> file = DroppedFileOf(&Mime, error);
    if (!file)
        return;
    fuzz::Expect(error.isEmpty(), "a file to write carries no error");
    const QString &name = file->FileName;
    fuzz::Expect(!name.contains(u'/') && !name.contains(QChar(0)), "no separator or NUL in the name");
    fuzz::Expect(name != QLatin1String(".") && name != QLatin1String(".."), "no name of a folder");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);

    QMimeData streams;
    streams.setData(FileStreamsMimeType, input);
    ExpectNamesAFileOfItsOwn(streams);

    QMimeData mozilla;
    mozilla.setData(QStringLiteral("text/x-moz-url"), input);
    ExpectNamesAFileOfItsOwn(mozilla);

    QMimeData netscape;
    netscape.setData(QStringLiteral("_NETSCAPE_URL"), input);
    ExpectNamesAFileOfItsOwn(netscape);
    return 0;
}
