// Text forms of digests and keys (hex, Base64, UU, escapes ...) as a user
// pastes them into the hash tool: every registered format decodes the input,
// and encodes it back to what it decoded.
#include "support/FuzzSupport.h"
#include "tools/DECFormat.h"
#include "tools/DECTypes.h"

using namespace tools;

namespace {

QList<const TDECFormat *> AllFormats()
{
    QList<const TDECFormat *> formats;
    for (TDECClass cls : FormatClassRegistry().Classes())
        formats.append(static_cast<const TDECFormat *>(cls));
    return formats;
}

int WordSize(const TDECFormat *format)
{
    if (format == TFormat_BigEndian16::ClassType())
        return 2;
    if (format == TFormat_BigEndian32::ClassType())
        return 4;
    if (format == TFormat_BigEndian64::ClassType())
        return 8;
    return 1;
}

void CheckFormat(const TDECFormat *format, const QByteArray &input)
{
    format->IsValid(input);
    try {
        format->Decode(input);
    } catch (const EDECFormatException &) {
    }
    const QByteArray whole = input.left(input.size() / WordSize(format) * WordSize(format));
    const QByteArray text = format->Encode(whole);
    fuzz::Expect(format->IsValid(text), "a format accepts its own text");
    fuzz::Expect(format->Decode(text) == whole, "a format decodes its own text to the bytes it encoded");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QList<const TDECFormat *> formats = AllFormats();
    const QByteArray input = fuzz::InputBytes(data, size);
    for (const TDECFormat *format : formats)
        CheckFormat(format, input);
    return 0;
}
