// Archive content detection over any bytes a file may hold: the result
// depends on those bytes alone, and the checksum and header helpers stay
// within the buffer they are given.
#include "fileops/uArcSignatures.h"
#include "support/FuzzSupport.h"

#include <QBuffer>

using namespace fileops;

namespace {

TArchiveType DetectIn(const QByteArray &Bytes)
{
    QBuffer device;
    device.setData(Bytes);
    device.open(QIODevice::ReadOnly);
    return DetectArchiveType(device);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);

    const TArchiveType type = DetectIn(input);
    fuzz::Expect(type <= atMBR, "a known format or none");
    fuzz::Expect(DetectIn(input) == type, "detecting twice gives the same format");
    if (input.isEmpty())
        fuzz::Expect(type == atUnk, "an empty file is no archive");

    const qsizetype half = input.size() / 2;
    fuzz::Expect(ArcCrc32(ArcCrc32(0, input.constData(), half), input.constData() + half, input.size() - half) ==
                     ArcCrc32(0, input.constData(), input.size()),
                 "a checksum continues where it stopped");
    const quint32 pe = FindPEHeader(input, input.size());
    fuzz::Expect(pe == 0 || qsizetype(pe) + 4 <= input.size(), "a header found lies within the bytes");
    return 0;
}
