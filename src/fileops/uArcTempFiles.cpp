#include "fileops/uArcTempFiles.h"

#include "platform/FileNameCodec.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

namespace {

std::atomic<bool> UnnamedAllowed{true};

constexpr const char *KnownPrefixes[] = {".qm-extract-", ".qm-archive-"};
constexpr QLatin1StringView Suffix(".part");

QByteArray FdPath(int Fd)
{
    return "/proc/self/fd/" + QByteArray::number(Fd);
}

// Gives the unnamed file behind Fd the name Path.
bool LinkUnnamed(int Fd, const QByteArray &Path)
{
    if (::linkat(AT_FDCWD, FdPath(Fd).constData(), AT_FDCWD, Path.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    // Without /proc, the descriptor itself (a privilege on most systems).
    return errno == ENOENT && ::linkat(Fd, "", AT_FDCWD, Path.constData(), AT_EMPTY_PATH) == 0;
}

// The process id a hidden temporary name carries, 0 for other names.
pid_t WriterOf(const char *Name)
{
    const QByteArray name(Name);
    if (!name.endsWith(Suffix.data()))
        return 0;
    for (const char *prefix : KnownPrefixes) {
        if (!name.startsWith(prefix))
            continue;
        const QByteArray rest = name.mid(qsizetype(qstrlen(prefix)));
        const qsizetype dash = rest.indexOf('-');
        bool ok = false;
        const qlonglong pid = rest.left(dash).toLongLong(&ok);
        return ok && dash > 0 && pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
    }
    return 0;
}

bool IsRunning(pid_t Pid)
{
    return ::kill(Pid, 0) == 0 || errno != ESRCH;
}

} // namespace

QString ArcTempFileName(const QString &Folder, const QString &Prefix)
{
    return Folder + u'/' + Prefix + QString::number(QCoreApplication::applicationPid()) + u'-' +
           QString::number(QRandomGenerator::global()->generate64(), 36) + Suffix;
}

TArcTempFile::TArcTempFile(const QString &Folder, const QString &Prefix, mode_t Mode, bool MayBeUnnamed)
    : FFolder(Folder), FPrefix(Prefix)
{
    if (MayBeUnnamed && UnnamedAllowed) {
        FFd = ::open(platform::TextToFileName(Folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (FFd >= 0) {
            FUnnamed = true;
            SetModeUnlessCreatedWith(Mode);
            return;
        }
        // A file system without unnamed files says so with these.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            FError = errno;
            return;
        }
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString path = ArcTempFileName(Folder, Prefix);
        FFd = ::open(platform::TextToFileName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0600);
        if (FFd >= 0) {
            FNamedPath = path;
            SetModeUnlessCreatedWith(Mode);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    FError = errno;
}

TArcTempFile::~TArcTempFile()
{
    if (FFd >= 0)
        ::close(FFd);
    if (!FCommitted && !FNamedPath.isEmpty())
        ::unlink(platform::TextToFileName(FNamedPath).constData());
}

// Files are created 0600, which a mask rarely narrows: an extracted file,
// whose final mode is set once when it is complete, costs no call here.
void TArcTempFile::SetModeUnlessCreatedWith(mode_t Mode)
{
    if (Mode != 0600)
        ::fchmod(FFd, Mode);
}

QString TArcTempFile::ReadablePath() const
{
    return FUnnamed ? QString::fromLatin1(FdPath(FFd)) : FNamedPath;
}

bool TArcTempFile::Write(const void *Data, qsizetype Size)
{
    const char *bytes = static_cast<const char *>(Data);
    while (Size > 0) {
        const ssize_t written = ::write(FFd, bytes, size_t(std::min(Size, WritePiece)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            FError = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += written;
        Size -= written;
    }
    return true;
}

bool TArcTempFile::CommitAs(const QString &Target)
{
    const QByteArray target = platform::TextToFileName(Target);
    // Where nothing has the name yet, the unnamed file takes it in one step;
    // a link never replaces what is there, so an existing name (a file the
    // user chose to overwrite, a symbolic link) goes the renaming way.
    if (FUnnamed && FNamedPath.isEmpty()) {
        if (LinkUnnamed(FFd, target)) {
            FCommitted = true;
            return true;
        }
        if (errno != EEXIST) {
            FError = errno;
            return false;
        }
    }
    // An unnamed file gets a hidden name first: a name cannot replace
    // another in the same step it is given.
    for (int attempt = 0; FUnnamed && FNamedPath.isEmpty() && attempt < 16; ++attempt) {
        const QString path = ArcTempFileName(FFolder, FPrefix);
        if (LinkUnnamed(FFd, platform::TextToFileName(path)))
            FNamedPath = path;
        else if (errno != EEXIST)
            break;
    }
    if (FNamedPath.isEmpty()) {
        FError = errno;
        return false;
    }
    if (::rename(platform::TextToFileName(FNamedPath).constData(), target.constData()) != 0) {
        FError = errno;
        return false;
    }
    FCommitted = true;
    return true;
}

void RemoveLeftoversOfDeadWriters(const QString &Folder)
{
    DIR *dir = ::opendir(platform::TextToFileName(Folder).constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    const pid_t self = pid_t(QCoreApplication::applicationPid());
    while (const dirent *entry = ::readdir(dir)) {
        const pid_t writer = WriterOf(entry->d_name);
        if (writer == 0 || writer == self || IsRunning(writer))
            continue;
        struct stat status {};
        if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == ::geteuid())
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

void SetUnnamedArcTempFiles(bool Allowed)
{
    UnnamedAllowed = Allowed;
}

} // namespace fileops
