/*
 * Wraps the POSIX file calls for paths held as text or raw bytes, turning text into the name's own
 * bytes with TextToFileName before each system call. Most functions report failure through errno,
 * so cleanup on the error paths must not disturb it. Files are handed out as QFile objects that
 * own their descriptor. WriteRawFileWhole chains the helpers at the top: find the real target,
 * create a passing file beside it, fill it, then rename it into place. MountRootOf joins
 * CanonicalPath with the mount table parser.
 */
#include "platform/RawFile.h"

#include "platform/FileNameCodec.h"
#include "platform/MountTable.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace platform {

namespace {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a write replaces: the end of a chain of links, or the path
// itself when nothing is there yet.
QByteArray WriteTarget(const QByteArray &RawPath)
{
    char resolved[PATH_MAX];
    struct stat status {};
    if (::lstat(RawPath.constData(), &status) == 0 && S_ISLNK(status.st_mode)
        && ::realpath(RawPath.constData(), resolved))
        return QByteArray(resolved);
    return RawPath;
}

bool WriteAll(int fd, QByteArrayView Bytes)
{
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped; one
    // interrupted by a signal is simply repeated.
    for (qsizetype written = 0; written < Bytes.size();) {
        const ssize_t step = ::write(fd, Bytes.data() + written, size_t(Bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0) {
            // A write of zero bytes sets no errno, yet the caller turns errno into its message.
            if (step == 0)
                errno = EIO;
            return false;
        }
        written += step;
    }
    return true;
}

// Creates a new file beside Target with a name no other file has; -1 with
// errno set when the folder takes none.
int CreatePassingFile(const QByteArray &Target, QByteArray &PassingPath)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name extends the target's own path, which puts both in one folder: a rename cannot
        // cross file systems.
        PassingPath = Target + ".qm-" + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        // O_EXCL makes the name check and the creation one step. Only a name already taken is
        // worth another try; other errors would come back each time.
        const int fd = ::open(PassingPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

std::unique_ptr<QFile> OpenRawFileForReading(const QByteArray &RawPath, QIODevice::OpenMode Mode)
{
    const int fd = ::open(RawPath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    // A folder opens too, but only to fail at the first read.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        // Set after close, which may itself change errno.
        errno = EISDIR;
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    // The QFile owns the descriptor only once this open succeeds; until then it has to be closed
    // by hand.
    if (!file->open(fd, Mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    return file;
}

std::unique_ptr<QFile> OpenFileForReading(const QString &Path, QIODevice::OpenMode Mode)
{
    return OpenRawFileForReading(TextToFileName(Path), Mode);
}

bool StatPath(const QString &Path, struct stat &Status)
{
    return ::stat(TextToFileName(Path).constData(), &Status) == 0;
}

bool IsFolderPath(const QString &Path)
{
    struct stat status {};
    return StatPath(Path, status) && S_ISDIR(status.st_mode);
}

bool IsFilePath(const QString &Path)
{
    struct stat status {};
    return StatPath(Path, status) && S_ISREG(status.st_mode);
}

bool PathExists(const QString &Path)
{
    struct stat status {};
    return ::lstat(TextToFileName(Path).constData(), &status) == 0;
}

QString FreeName(const QString &Path)
{
    constexpr int MaxAttempts = 10000;
    const qsizetype slash = Path.lastIndexOf(u'/');
    const QString folder = Path.left(slash + 1);
    const QString name = Path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the start is part of the name, not an extension: ".profile" gives ".profile (2)",
    // while "a.tar.gz" gives "a.tar (2).gz".
    const bool hasExtension = dot > 0;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString ext = hasExtension ? name.mid(dot) : QString();
    for (int n = 2; n < MaxAttempts; ++n) {
        const QString candidate = folder + stem + QStringLiteral(" (%1)").arg(n) + ext;
        if (!PathExists(candidate))
            return candidate;
    }
    return QString();
}

bool IsLinkPath(const QString &Path)
{
    struct stat status {};
    return ::lstat(TextToFileName(Path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

QString CanonicalPath(const QString &Path)
{
    char resolved[PATH_MAX];
    return ::realpath(TextToFileName(Path).constData(), resolved) ? FileNameToText(QByteArray(resolved)) : QString();
}

bool MakeFolderPath(const QString &Path)
{
    const QByteArray raw = TextToFileName(Path);
    // The search starts at 1 to pass over a leading slash. For "/a/b" the rounds create "/a",
    // then, with no slash left, "/a/b".
    for (qsizetype slash = raw.indexOf('/', 1); ; slash = raw.indexOf('/', slash + 1)) {
        const QByteArray folder = slash < 0 ? raw : raw.left(slash);
        // EEXIST is accepted for whatever has the name, a file included; the stat after the loop
        // decides whether the whole path is a folder.
        if (!folder.isEmpty() && ::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    struct stat status {};
    if (::stat(raw.constData(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool RenamePath(const QString &From, const QString &To)
{
    return ::rename(TextToFileName(From).constData(), TextToFileName(To).constData()) == 0;
}

bool RemoveFilePath(const QString &Path)
{
    return ::unlink(TextToFileName(Path).constData()) == 0;
}

bool RemoveFolderTree(const QString &Path)
{
    // A non-zero answer from the callback ends the walk, so the first entry that cannot be removed
    // stops it.
    const auto remove = [](const char *Entry, const struct stat *, int, struct FTW *) { return ::remove(Entry); };
    // FTW_DEPTH visits the contents before their folder, which can only be removed empty; FTW_PHYS
    // removes links themselves instead of walking through them. A path that was already gone
    // counts as success.
    return ::nftw(TextToFileName(Path).constData(), remove, 16, FTW_DEPTH | FTW_PHYS) == 0 || errno == ENOENT;
}

std::unique_ptr<QFile> OpenFileWithFlags(const QString &Path, int Flags, mode_t Mode)
{
    const int fd = ::open(TextToFileName(Path).constData(), Flags | O_CLOEXEC, Mode);
    if (fd < 0)
        return nullptr;
    // The access mode is a small number within Flags, not a set of bits: O_RDONLY is 0 and could
    // not be found by testing a bit.
    const int access = Flags & O_ACCMODE;
    const QIODevice::OpenMode qtMode = access == O_RDONLY   ? QIODevice::ReadOnly
                                       : access == O_WRONLY ? QIODevice::WriteOnly
                                                            : QIODevice::ReadWrite;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, qtMode | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        errno = EIO;
        return nullptr;
    }
    return file;
}

bool WriteRawFileWhole(const QByteArray &RawPath, QByteArrayView Bytes, QString &Error)
{
    const QByteArray target = WriteTarget(RawPath);
    QByteArray passing;
    const int fd = CreatePassingFile(target, passing);
    if (fd < 0) {
        Error = ErrnoText(errno);
        return false;
    }
    struct stat existing {};
    // Each step runs only if the one before succeeded. Permissions are copied when a target
    // exists; a new file keeps 0666 less the umask. The fsync has to precede the rename, or a
    // crash could leave the new name on incomplete contents.
    bool done = (::stat(target.constData(), &existing) != 0 || ::fchmod(fd, existing.st_mode & 07777) == 0)
                && WriteAll(fd, Bytes) && ::fsync(fd) == 0;
    // Kept before close and unlink can overwrite it.
    int error = errno;
    // Some file systems report a failed write only at close; an earlier error takes precedence
    // over this one.
    if (::close(fd) != 0 && done) {
        done = false;
        error = errno;
    }
    if (done && ::rename(passing.constData(), target.constData()) != 0) {
        done = false;
        error = errno;
    }
    if (!done) {
        Error = ErrnoText(error);
        ::unlink(passing.constData());
        return false;
    }
    return true;
}

QString MountRootOf(const QString &Path)
{
    const QString canonical = CanonicalPath(Path);
    if (canonical.isEmpty())
        return {};
    const QByteArray place = TextToFileName(canonical);
    QByteArray root;
    for (const MountEntry &mount : ParseMountTable(ReadMountTable())) {
        const QByteArray &point = mount.MountPoint;
        // A bare prefix is not enough: "/mnt/data2" starts with "/mnt/data" but has "2" where a
        // slash must follow. The equality test comes first, so at() stays within the path.
        const bool holds = point == "/" || place == point ||
                           (place.startsWith(point) && place.at(point.size()) == '/');
        // The longest mount point holding the path wins; on equal length the later entry does,
        // being mounted over the earlier.
        if (holds && point.size() >= root.size())
            root = point;
    }
    return root.isEmpty() ? QStringLiteral("/") : FileNameToText(root);
}

} // namespace platform
