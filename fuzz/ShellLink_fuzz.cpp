// Link files: a symbolic link's target (its first line here) and a desktop
// entry of type Link (the rest), both read as shortcuts to a place on disk.
#include "panels/libShellLink.h"
#include "support/FuzzSupport.h"

using namespace panels;

namespace {

// Absolute, without "." or ".." parts or doubled slashes.
bool IsCleanAbsolutePath(const QByteArray &Path)
{
    if (!Path.startsWith('/'))
        return false;
    if (Path == "/")
        return true;
    if (Path.endsWith('/') || Path.contains("//"))
        return false;
    for (const QByteArray &part : Path.mid(1).split('/'))
        if (part == "." || part == "..")
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray target = input.left(lineEnd < 0 ? input.size() : lineEnd);
    // A symbolic link's target never holds a zero byte.
    if (!target.isEmpty() && !target.contains('\0'))
        fuzz::Expect(IsCleanAbsolutePath(AbsoluteLinkTarget("/home/user/links/link", target)),
                     "a link's target becomes a clean absolute path");
    const std::optional<TLinkTarget> link =
        ParseDesktopLink("/home/user/Desktop/entry.desktop", lineEnd < 0 ? input : input.mid(lineEnd + 1));
    if (link) {
        fuzz::Expect(IsCleanAbsolutePath(link->Path), "a desktop link's target is a clean absolute path");
        fuzz::Expect(!link->Path.contains('\0'), "a desktop link's target holds no zero byte");
    }
    return 0;
}
