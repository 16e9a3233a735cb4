// The trash's records (info/<entry>.trashinfo), which any program that
// trashes files writes and which name the place an entry is restored to.
#include "platform/TrashShellFolder.h"
#include "support/FuzzSupport.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    const std::optional<TrashInfo> info = ParseTrashInfo(input);
    if (!info)
        return 0;
    fuzz::Expect(!info->OriginalPath.isEmpty(), "a record names a place");
    fuzz::Expect(!info->OriginalPath.contains('\0'), "a place to restore to holds no zero byte");
    fuzz::Expect(input.contains("[Trash Info]"), "only the record's own group is read");
    return 0;
}
