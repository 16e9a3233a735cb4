// The news feed a web site sends: reading it never fails unsafely, and a
// feed it accepts reads the same once more.
#include "shell/uRSSFeed.h"
#include "support/FuzzSupport.h"

using namespace shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    const std::optional<TRSSFeedRec> entries = ParseRSSFeed(input);
    if (!entries)
        return 0;
    fuzz::Expect(!input.isEmpty(), "an empty body is no feed");
    const std::optional<TRSSFeedRec> again = ParseRSSFeed(input);
    fuzz::Expect(again && again->size() == entries->size(), "a feed reads the same twice");
    return 0;
}
