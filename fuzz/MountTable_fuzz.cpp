#include "platform/MountTable.h"
#include "support/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

// The mount table is read from the kernel, but its fields hold names any
// user may give a mount point.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray table(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
    const QList<platform::MountEntry> entries = platform::ParseMountTable(table);
    for (const platform::MountEntry &entry : platform::UserMounts(entries)) {
        fuzz::Expect(entry.MountPoint.startsWith('/'), "a user mount is an absolute path");
    }
    return 0;
}
