// Style files of the code view: every entry keeps its value and a name,
// and numbered names stay numbers.
#include "support/FuzzSupport.h"
#include "viewer/SciPropertyLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    for (const viewer::TSciPropertyItem &item : viewer::ParseSciProperties(input)) {
        fuzz::Expect(!item.Name.isEmpty() || item.Number >= 0, "an entry has a name");
        fuzz::Expect(item.Number >= -1, "a number is -1 or more");
        fuzz::Expect(item.Value == item.Value.trimmed(), "values are trimmed");
    }
    return 0;
}
