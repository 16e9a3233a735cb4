// RTF as a viewed file holds it: any bytes after the "{\rtf" head. The
// reader must end, stay within its bounds and leave a document whose text
// is no longer than the input.
#include "support/FuzzSupport.h"
#include "viewer/NyxRTFReader.h"

#include <QTextDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = "{\\rtf1 " + fuzz::InputBytes(data, size);
    QTextDocument document;
    QString error;
    fuzz::Expect(viewer::TNyRtfReader().Read(input, document, &error), "a document with the head is read");
    fuzz::Expect(document.characterCount() <= input.size() + 1, "no more characters than input bytes");
    return 0;
}
