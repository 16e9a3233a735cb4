/*
 * Resolves links to paths or item lists, and creates symbolic links. The reading functions all
 * pass through ResolveLink, which takes the target from a symbolic link or a desktop entry and
 * accepts it only if it exists. Paths stay raw bytes while they are resolved and become text only
 * for Qt calls, item lists and results. Failures travel as an empty optional, a null list, an
 * empty string or false.
 */
#include "panels/libShellLink.h"

#include "foundation/libQMPIDLFcts.h"
#include "platform/FileNameCodec.h"

#include <QDir>
#include <QFile>

#include <glib.h>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace panels {

namespace {

constexpr char DesktopEntryGroup[] = "Desktop Entry";
constexpr qsizetype FirstReadLinkBuffer = 256;

// GLib allocates the strings it returns, so they must be released with g_free, not delete.
struct GFreeDeleter {
    void operator()(gchar *text) const { g_free(text); }
};
using UniqueGChars = std::unique_ptr<gchar, GFreeDeleter>;

struct KeyFileDeleter {
    void operator()(GKeyFile *file) const { g_key_file_free(file); }
};

// A key missing from the entry arrives as null and becomes a null QString, so callers need no
// check of their own.
QString TextOf(const UniqueGChars &Value)
{
    return Value ? QString::fromUtf8(Value.get()) : QString();
}

// "/home/a" gives "/home". For "/a" the slash is at 0, where left(0) would give an empty name
// instead of the root. A bare name counts from the current directory.
QByteArray FolderOf(const QByteArray &RawPath)
{
    const qsizetype slash = RawPath.lastIndexOf('/');
    if (slash < 0)
        return QFile::encodeName(QDir::currentPath());
    return slash == 0 ? QByteArray("/") : RawPath.left(slash);
}


} // namespace

// LinkPath matters only for a relative Target. Link "/a/b/link" with target "../c" joins to
// "/a/b/../c"; ".." removes "b", leaving "/a/c". With no parts left the result is "/".
QByteArray AbsoluteLinkTarget(const QByteArray &LinkPath, const QByteArray &Target)
{
    // Cleaned by the bytes as the kernel walks them: "." and empty parts
    // stay where they are, ".." climbs, and never above the root (text
    // cleaning kept a leading "//..").
    const QByteArray joined = Target.startsWith('/') ? Target : FolderOf(LinkPath) + '/' + Target;
    QByteArrayList parts;
    for (const QByteArray &part : joined.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    return '/' + parts.join('/');
}

namespace {

std::optional<QByteArray> ReadSymbolicLink(const QByteArray &LinkPath)
{
    QByteArray buffer(FirstReadLinkBuffer, '\0');
    for (;;) {
        const ssize_t length = ::readlink(LinkPath.constData(), buffer.data(), size_t(buffer.size()));
        if (length < 0)
            return std::nullopt;
        // readlink cuts a long target without an error and adds no closing zero. A completely
        // filled buffer may therefore hold a cut target: 256 bytes returned into 256 means another
        // try with 512.
        if (length < buffer.size()) {
            buffer.truncate(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::optional<TLinkTarget> ParseDesktopLink(const QByteArray &LinkPath, const QByteArray &Content)
{
    const std::unique_ptr<GKeyFile, KeyFileDeleter> keyFile(g_key_file_new());
    if (!g_key_file_load_from_data(keyFile.get(), Content.constData(), gsize(Content.size()), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    const UniqueGChars type(g_key_file_get_string(keyFile.get(), DesktopEntryGroup, "Type", nullptr));
    const UniqueGChars url(g_key_file_get_string(keyFile.get(), DesktopEntryGroup, "URL", nullptr));
    if (TextOf(type) != QLatin1String("Link") || !url)
        return std::nullopt;
    const UniqueGChars path(g_filename_from_uri(url.get(), nullptr, nullptr));
    if (!path || path.get()[0] != '/')
        return std::nullopt;
    TLinkTarget link;
    // The path is already absolute here, so this only cleans it and LinkPath has no effect on the
    // result.
    link.Path = AbsoluteLinkTarget(LinkPath, QByteArray(path.get()));
    // A null locale means the current one; GLib falls back to the untranslated value when there is
    // no translation.
    link.Description = TextOf(
        UniqueGChars(g_key_file_get_locale_string(keyFile.get(), DesktopEntryGroup, "Comment", nullptr, nullptr)));
    link.IconLocation = TextOf(
        UniqueGChars(g_key_file_get_locale_string(keyFile.get(), DesktopEntryGroup, "Icon", nullptr, nullptr)));
    return link;
}

namespace {

// A desktop entry of type Link whose URL names a local file; a larger file
// is no shortcut.
std::optional<TLinkTarget> ReadDesktopLink(const QByteArray &LinkPath)
{
    constexpr qint64 MaxDesktopLinkSize = 1 << 20;
    QFile file(platform::FileNameToText(LinkPath));
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxDesktopLinkSize)
        return std::nullopt;
    // The read is capped as well, in case the file grew after its size was checked.
    return ParseDesktopLink(LinkPath, file.read(MaxDesktopLinkSize));
}

// The link's target when LinkPath is a link and its target exists.
std::optional<TLinkTarget> ResolveLink(const QString &LinkPath)
{
    const QByteArray raw = platform::TextToFileName(LinkPath);
    struct stat st {};
    // lstat examines the link itself; stat would follow it and never report S_ISLNK.
    if (raw.isEmpty() || ::lstat(raw.constData(), &st) != 0)
        return std::nullopt;
    std::optional<TLinkTarget> link;
    if (S_ISLNK(st.st_mode)) {
        if (const std::optional<QByteArray> target = ReadSymbolicLink(raw))
            link = TLinkTarget{AbsoluteLinkTarget(raw, *target), {}, {}};
    } else if (S_ISREG(st.st_mode) && raw.endsWith(".desktop")) {
        link = ReadDesktopLink(raw);
    }
    // stat follows any further links, so the whole chain must end at something that exists. The
    // returned Path is still the first step only: for a link to a link, it names the second link.
    if (!link || ::stat(link->Path.constData(), &st) != 0)
        return std::nullopt;
    return link;
}

// A std::exception thrown during the conversion becomes null, so callers have one failure to test.
PItemIDList PIDLOfPath(const QByteArray &RawPath)
{
    try {
        return foundation::PathToPIDL(platform::FileNameToText(RawPath));
    } catch (const std::exception &) {
        return nullptr;
    }
}

} // namespace

bool CreateShellLink(PCItemIDList TargetPIDL, const QString &Description, const QString &LinkPath)
{
    Q_UNUSED(Description)
    platform::PShellFolder parent;
    PCItemIDList child = nullptr;
    // A null or empty list names no item below a parent, so it is refused before binding.
    if (!TargetPIDL || platform::ILIsEmpty(TargetPIDL)
        || platform::Failed(foundation::BindToParentFolder(TargetPIDL, nullptr, parent, child)))
        return false;
    const QByteArray target = parent->GetPathOf(child);
    const QByteArray link = platform::TextToFileName(LinkPath);
    return !target.isEmpty() && !link.isEmpty() && ::symlink(target.constData(), link.constData()) == 0;
}

bool ReadShellLinkInfo(const QString &LinkPath, TShellLinkInfo &Info)
{
    const std::optional<TLinkTarget> link = ResolveLink(LinkPath);
    if (!link)
        return false;
    // The list is made before the first write to Info, because a failure here must leave Info as
    // it was.
    PItemIDList pidl = PIDLOfPath(link->Path);
    if (!pidl)
        return false;
    Info.PathName = platform::FileNameToText(link->Path);
    Info.Arguments.clear();
    Info.Description = link->Description;
    Info.WorkingDirectory.clear();
    Info.IconLocation = link->IconLocation;
    Info.IconIndex = 0;
    Info.ShowCmd = SW_SHOWNORMAL;
    Info.HotKey = 0;
    Info.PIDL = pidl;
    return true;
}

QString GetShellLinkTargetPath(const QString &LinkPath)
{
    const std::optional<TLinkTarget> link = ResolveLink(LinkPath);
    return link ? platform::FileNameToText(link->Path) : QString();
}

PItemIDList GetShellLinkTargetPIDL(const QString &LinkPath)
{
    const std::optional<TLinkTarget> link = ResolveLink(LinkPath);
    return link ? PIDLOfPath(link->Path) : nullptr;
}

PItemIDList GetShellLinkTargetPIDLOf(PCItemIDList LinkPIDL)
{
    platform::PShellFolder parent;
    PCItemIDList child = nullptr;
    if (platform::Failed(foundation::BindToParentFolder(LinkPIDL, nullptr, parent, child)))
        return nullptr;
    return GetShellLinkTargetPIDLOfChild(parent, child);
}

PItemIDList GetShellLinkTargetPIDLOfChild(const platform::PShellFolder &Folder, PCItemIDList Child)
{
    if (!Folder || !Child)
        return nullptr;
    // ResolveLink needs a name it can look up on disk, hence the parsing form and not the one
    // shown to users.
    return GetShellLinkTargetPIDL(foundation::GetChildDisplayName(Folder, Child, platform::SHGDN_FORPARSING));
}

} // namespace panels
