/*
 * Turns folder paths into open descriptors for an operation that walks trees, and keeps them for
 * the next request. A request looks first through FChain, deepest folder first, then through
 * FRoots for the longest root that holds the path; OpenBelow opens what remains, one name at a
 * time. Open and Holding never create a folder, Make may. Calls change both lists without a lock,
 * so one object serves one thread at a time.
 */
#include "fileops/uOpenFolders.h"

#include "platform/FileNameCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

namespace {

QString WithoutTrailingSlash(QString Path)
{
    // The size test keeps "/" itself; "/a//" becomes "/a". Paths are compared as text, so "/a" and
    // "/a/" must not both occur.
    while (Path.size() > 1 && Path.endsWith(u'/'))
        Path.chop(1);
    return Path;
}

bool IsBelow(const QString &Path, const QString &Folder)
{
    if (Folder == QLatin1String("/"))
        return Path.size() > 1 && Path.startsWith(u'/');
    // The character after the prefix must be a slash: "/ab" starts with "/a" but is not below it.
    // The size test comes first so that at() stays in range.
    return Path.size() > Folder.size() && Path.startsWith(Folder) && Path.at(Folder.size()) == u'/';
}

QString Joined(const QString &Folder, const QString &Name)
{
    return Folder == QLatin1String("/") ? QString(u'/' + Name) : QString(Folder + u'/' + Name);
}

QString ParentOf(const QString &Path)
{
    const qsizetype slash = Path.lastIndexOf(u'/');
    // "/a" gives "/", and so does "/" itself, which is how OpenRoot sees that no parent is left.
    return slash <= 0 ? QStringLiteral("/") : Path.left(slash);
}

// A root is named by the user: its path is followed, and made with its
// parents when asked.
int OpenRoot(const QString &Folder, bool MakeMissing, bool &Made)
{
    const QByteArray raw = platform::TextToFileName(Folder);
    const int fd = ::open(raw.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT || !MakeMissing || Folder == ParentOf(Folder))
        return fd;
    bool parentMade = false;
    const int parent = OpenRoot(ParentOf(Folder), true, parentMade);
    if (parent < 0)
        return -1;
    ::close(parent);
    // EEXIST means somebody else made the folder since the first open; Made then stays as it was,
    // and the open below decides whether it is usable.
    if (::mkdir(raw.constData(), 0777) == 0)
        Made = true;
    else if (errno != EEXIST)
        return -1;
    return ::open(raw.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

void TOpenFolders::AddRoot(const QString &Folder)
{
    const QString path = WithoutTrailingSlash(Folder);
    for (const TEntry &root : std::as_const(FRoots))
        if (root.Path == path)
            return;
    FRoots.append({path, nullptr});
}

PFolderFd TOpenFolders::Open(const QString &Folder)
{
    bool made = false;
    return Make(Folder, made, false);
}

PFolderFd TOpenFolders::Make(const QString &Folder, bool &Made)
{
    return Make(Folder, Made, true);
}

PFolderFd TOpenFolders::Make(const QString &Folder, bool &Made, bool MakeMissing)
{
    Made = false;
    const QString path = WithoutTrailingSlash(Folder);
    // With "/r/a" and "/r/a/b" in the chain, a request for "/r/a/c" stops at "/r/a", drops
    // "/r/a/b" and opens only "c".
    for (qsizetype i = FChain.size() - 1; i >= 0; --i) {
        if (FChain.at(i).Path == path)
            return FChain.at(i).Fd;
        if (IsBelow(path, FChain.at(i).Path)) {
            FChain.resize(i + 1);
            return OpenBelow(FChain.at(i), path, MakeMissing, Made);
        }
    }
    qsizetype best = -1;
    for (qsizetype i = 0; i < FRoots.size(); ++i) {
        const QString &root = FRoots.at(i).Path;
        // The longest matching root wins, so with roots "/r" and "/r/s" the path "/r/s/x" starts
        // from "/r/s".
        if ((root == path || IsBelow(path, root)) && (best < 0 || root.size() > FRoots.at(best).Path.size()))
            best = i;
    }
    if (best < 0) {
        FRoots.append({path, nullptr});
        best = FRoots.size() - 1;
    }
    TEntry &root = FRoots[best];
    if (!root.Fd) {
        bool rootMade = false;
        const int fd = OpenRoot(root.Path, MakeMissing, rootMade);
        if (fd < 0)
            return nullptr;
        root.Fd = std::make_shared<const TFd>(fd);
        // A root made only on the way to a deeper folder does not count as Folder being made.
        Made = rootMade && root.Path == path;
    }
    if (root.Path == path)
        return root.Fd;
    // The chain describes folders below a single root, so it starts afresh when another one is
    // entered.
    FChain.clear();
    return OpenBelow(root, path, MakeMissing, Made);
}

// Base is taken by value because the appends to FChain may move the very entry the caller passed.
PFolderFd TOpenFolders::OpenBelow(TEntry Base, const QString &Folder, bool MakeMissing, bool &Made)
{
    // Base "/a" and Folder "/a/b/c" leave "b" and "c"; below "/" there is no further slash to
    // skip.
    const QStringList names =
        Folder.mid(Base.Path == QLatin1String("/") ? 1 : Base.Path.size() + 1).split(u'/');
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
            errno = EINVAL;
            return nullptr;
        }
        const QByteArray raw = platform::TextToFileName(name);
        // O_NOFOLLOW guards only the last part of a path, which is why each openat gets a single
        // name.
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(Base.Fd->get(), raw.constData(), flags);
        if (fd < 0 && errno == ENOENT && MakeMissing) {
            if (::mkdirat(Base.Fd->get(), raw.constData(), 0777) == 0)
                Made = i == names.size() - 1;
            else if (errno != EEXIST)
                return nullptr;
            fd = ::openat(Base.Fd->get(), raw.constData(), flags);
        }
        if (fd < 0)
            return nullptr;
        Base = {Joined(Base.Path, name), std::make_shared<const TFd>(fd)};
        // Folders reached before a later name fails stay in the chain, which remains valid for the
        // next request.
        FChain.append(Base);
    }
    return Base.Fd;
}

PFolderFd TOpenFolders::Holding(const QString &Path, QByteArray &Name)
{
    const QString path = WithoutTrailingSlash(Path);
    Name = platform::TextToFileName(path.mid(path.lastIndexOf(u'/') + 1));
    return Open(ParentOf(path));
}

QString CommonFolderOf(const QStringList &Paths)
{
    QString common;
    for (const QString &path : Paths) {
        const QString folder = ParentOf(WithoutTrailingSlash(path));
        if (common.isNull()) {
            common = folder;
            continue;
        }
        // For "/a/b/x" and "/a/c/y" the common folder starts as "/a/b" and is cut to "/a", which
        // holds "/a/c". It shortens until it fits or reaches "/".
        while (common != folder && !IsBelow(folder, common) && common != QLatin1String("/"))
            common = ParentOf(common);
    }
    return common.isNull() ? QStringLiteral("/") : common;
}

} // namespace fileops
