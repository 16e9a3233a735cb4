// QOI pictures: decoded directly and through QImageReader, the way
// thumbnails and the viewer read them.
#include "foundation/uQoiImage.h"
#include "support/FuzzSupport.h"

#include <QBuffer>
#include <QImageReader>

using namespace foundation;

namespace {

// The same bytes take two ways: through QoiDecode and back by QoiEncode, and through a
// QImageReader. The format must be registered before CheckReader runs, so that QImageReader can
// find a handler for "qoi".
void CheckDirectDecoding(const QByteArray &input)
{
    TQoiHeader header;
    const TArrayOfARGB pixels = QoiDecode(input, header);
    // The product is formed in 64 bits so that it does not wrap at 32. An empty result also has to
    // match, so it needs a header with a width or height of 0.
    fuzz::Expect(quint64(pixels.size()) == quint64(header.Width) * header.Height,
                 "the decoder gives one pixel per header pixel");
    // Only 3 or 4 channels and colour space 0 or 1 go on to the encoder, which is given this same
    // header.
    if (pixels.isEmpty() || (header.Channels != 3 && header.Channels != 4) || header.Colorspace > 1)
        return;
    TQoiHeader again;
    fuzz::Expect(QoiDecode(QoiEncode(pixels, header), again) == pixels, "encoding keeps every pixel");
    QoiBytesToImageRec(input);
}

void CheckReader(const QByteArray &input)
{
    QBuffer device;
    device.setData(input);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "qoi");
    const QSize announced = reader.size();
    const QImage image = reader.read();
    if (!image.isNull())
        fuzz::Expect(image.size() == announced, "the reader announces the size it reads");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    RegisterQoiImageFormat();
    const QByteArray input = fuzz::InputBytes(data, size);
    CheckDirectDecoding(input);
    CheckReader(input);
    return 0;
}
