// Hex phrases typed into the viewer's search ("4D 5A 90"): read as bytes,
// and bytes written as hex read back.
#include "support/FuzzSupport.h"
#include "foundation/NyxSHex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::InputBytes(data, size);
    QByteArray bytes;
    const bool read = foundation::HexTextToBytes(input, bytes);
    const qsizetype digits = input.size() - input.count(' ');
    fuzz::Expect(bytes.size() <= digits / 2, "no more bytes than digit pairs");
    if (read)
        fuzz::Expect(bytes.size() == digits / 2, "a text read whole gives a byte per digit pair");

    QByteArray text;
    foundation::BytesToHexText(input, text);
    QByteArray back;
    fuzz::Expect(foundation::HexTextToBytes(text, back) && back == input, "bytes written as hex read back");
    return 0;
}
