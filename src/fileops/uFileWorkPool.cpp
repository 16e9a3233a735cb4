/*
 * Copies small files and unlinks names on a thread pool, while the caller collects the outcomes
 * later. Copies are held back until the batch is full or the target folder changes; one task then
 * copies them in turn and stores each result under the mutex. Unlinks start at once, each folder
 * under a ticket. A copy is written to a temporary file, compared with what was known of its
 * source and only then given its name. The last batch starts only in WaitForDone, so a caller must
 * end with that.
 */
#include "fileops/uFileWorkPool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace fileops {

TFd::~TFd()
{
    if (FFd >= 0)
        ::close(FFd);
}

void TFd::reset(int Fd)
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = Fd;
}

QByteArray NewTemporaryName()
{
    // Shared by the threads of the process, so two calls at once still get different numbers:
    // process 4321 makes ".qmcopy-4321-0", then ".qmcopy-4321-1".
    static std::atomic<quint64> made{0};
    return ".qmcopy-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(made++);
}

namespace {

// A file without a name can be given one through /proc (or, with the right
// to read any file, directly); without either it is not made unnamed.
bool UnnamedFilesUsable()
{
    static const bool usable = ::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

bool LinkUnnamed(int Fd, int Folder, const QByteArray &Name)
{
    if (::linkat(Fd, "", Folder, Name.constData(), AT_EMPTY_PATH) == 0)
        return true;
    // A taken name is final, as the way through /proc would meet it too. Other errors, such as a
    // missing right to link by descriptor, leave that way worth trying.
    if (errno == EEXIST)
        return false;
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(Fd);
    return ::linkat(AT_FDCWD, path.constData(), Folder, Name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

} // namespace

TTemporaryFile::~TTemporaryFile()
{
    if (!FPublished)
        Discard();
}

bool TTemporaryFile::Create(int Folder, mode_t Mode)
{
    FFolder = Folder;
    if (UnnamedFilesUsable()) {
        FFd.reset(::openat(Folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, Mode));
        // Only a file system without unnamed files is worth a named one.
        if (FFd.valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return FFd.valid();
    }
    for (;;) {
        FName = NewTemporaryName();
        // O_EXCL makes a taken name fail with EEXIST, and the loop then tries the next number. Any
        // other error would come again and ends it.
        FFd.reset(::openat(Folder, FName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode));
        if (FFd.valid() || errno != EEXIST)
            break;
    }
    if (!FFd.valid())
        FName.clear();
    return FFd.valid();
}

bool TTemporaryFile::Publish(const QByteArray &Name, bool Replace)
{
    if (!FName.isEmpty()) {
        FPublished =
            ::renameat2(FFolder, FName.constData(), FFolder, Name.constData(), Replace ? 0 : RENAME_NOREPLACE) == 0;
        return FPublished;
    }
    // linkat refuses a name that exists, which is just what is wanted here, but it also means that
    // replacing needs the detour below.
    if (!Replace) {
        FPublished = LinkUnnamed(FFd.get(), FFolder, Name);
        return FPublished;
    }
    // Linked under a hidden name first, then renamed over the old file in
    // one step: the old file is never missing.
    QByteArray hidden;
    for (bool linked = false; !linked;) {
        hidden = NewTemporaryName();
        linked = LinkUnnamed(FFd.get(), FFolder, hidden);
        if (!linked && errno != EEXIST)
            return false;
    }
    if (::renameat(FFolder, hidden.constData(), FFolder, Name.constData()) != 0) {
        // unlinkat may overwrite errno, and the caller is promised the reason the rename failed.
        const int error = errno;
        ::unlinkat(FFolder, hidden.constData(), 0);
        errno = error;
        return false;
    }
    FPublished = true;
    return true;
}

void TTemporaryFile::Discard()
{
    if (!FName.isEmpty() && FFd.valid())
        ::unlinkat(FFolder, FName.constData(), 0);
    FFd.reset();
    FName.clear();
}

DIR *ReadFolderFromStart(int Folder)
{
    // closedir also closes the descriptor given to fdopendir. With a duplicate, the caller's
    // Folder stays open.
    const int fd = ::fcntl(Folder, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return nullptr;
    }
    ::rewinddir(dir);
    return dir;
}

void RemoveLeftovers(int Folder)
{
    DIR *dir = ReadFolderFromStart(Folder);
    if (!dir)
        return;
    const QByteArray prefix = ".qmcopy-";
    const qint64 now = ::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix))
            continue;
        // Only names of exactly two numbers count: ".qmcopy-4321-7" gives 4321 and 7, while
        // ".qmcopy-4321" or a name with a third part is left alone.
        const QList<QByteArray> parts = name.mid(prefix.size()).split('-');
        bool pidOk = false;
        bool numberOk = false;
        const pid_t pid = parts.size() == 2 ? pid_t(parts.at(0).toInt(&pidOk)) : 0;
        if (parts.size() == 2)
            parts.at(1).toULongLong(&numberOk);
        // A file of this very process may still be in the making on another thread.
        if (!pidOk || !numberOk || pid <= 0 || pid == ::getpid())
            continue;
        // A process of that number still runs (ours or another user's).
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (::fstatat(Folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid() ||
            !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) || now - st.st_mtim.tv_sec < 600)
            continue;
        ::unlinkat(Folder, name.constData(), 0);
    }
    ::closedir(dir);
}

void CopyExtendedAttributes(int In, int Out)
{
    // The first call only asks for the size. The list may change before the second, so the names
    // are cut at what that one really delivered.
    const ssize_t size = ::flistxattr(In, nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, '\0');
    const ssize_t got = ::flistxattr(In, names.data(), names.size());
    if (got <= 0)
        return;
    for (const QByteArray &name : names.left(got).split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t valueSize = ::fgetxattr(In, name.constData(), nullptr, 0);
        if (valueSize < 0)
            continue;
        QByteArray value(valueSize, '\0');
        // A value whose length changed between the two calls is not copied. The other attributes
        // still are.
        if (::fgetxattr(In, name.constData(), value.data(), value.size()) == valueSize)
            ::fsetxattr(Out, name.constData(), value.constData(), value.size(), 0);
    }
}

namespace {

// All of a small file's data; false on any failure, a source that became
// shorter included.
bool CopyAllData(int In, int Out, qint64 Size)
{
    loff_t from = 0;
    while (from < Size) {
        // Both offsets are passed explicitly, so the files' own positions do not move and the
        // fallback below can go on at the same place.
        loff_t to = from;
        loff_t src = from;
        const ssize_t copied = ::copy_file_range(In, &src, Out, &to, size_t(Size - from), 0);
        if (copied > 0) {
            // Fewer bytes than asked for may be copied: after 600 of 1000, the next round asks for
            // 400 from offset 600.
            from += copied;
            continue;
        }
        // Zero means the source ended before Size. The four errors listed mean that this pair of
        // files cannot be copied this way, for instance across file systems, and lead to plain
        // reading and writing.
        if (copied == 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP))
            return false;
        // The rest goes through one buffer in a single read and write, where anything short counts
        // as failure. This suits small files only.
        QByteArray buffer(Size - from, Qt::Uninitialized);
        const ssize_t got = ::pread(In, buffer.data(), size_t(buffer.size()), from);
        return got == buffer.size() && ::pwrite(Out, buffer.constData(), size_t(got), from) == got;
    }
    return true;
}

// The source still is what Known says, and the copy holds all of it: a
// file written to meanwhile goes back to the operation, which copies it
// to its end and asks when it keeps changing.
bool StillAsKnown(int In, const struct stat &Known)
{
    struct stat now;
    return ::fstat(In, &now) == 0 && now.st_size == Known.st_size && now.st_mtim.tv_sec == Known.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == Known.st_mtim.tv_nsec;
}

// Owner and mode change only where they differ, as the operation does.
void CopyOwnerModeAndTimes(int In, int Out, const struct stat &SourceStat)
{
    // The set-user and set-group bits are not taken over, the sticky bit is: 04755 becomes 0755.
    const mode_t mode = SourceStat.st_mode & 01777;
    struct stat made;
    const bool madeKnown = ::fstat(Out, &made) == 0;
    if (!madeKnown || made.st_uid != SourceStat.st_uid || made.st_gid != SourceStat.st_gid)
        ::fchown(Out, SourceStat.st_uid, SourceStat.st_gid);
    if (!madeKnown || (made.st_mode & 07777) != mode)
        ::fchmod(Out, mode);
    CopyExtendedAttributes(In, Out);
    // UTIME_OMIT leaves the access time alone. The modification time is set after the data are
    // written, since writing would change it again.
    const struct timespec times[2] = {{0, UTIME_OMIT}, SourceStat.st_mtim};
    ::futimens(Out, times);
}

} // namespace

TFileWorkPool::TFileWorkPool(int Threads, PFileOpControl Control,
                             std::function<void(const QString &Source, qint64 Done)> OnBlockCopied)
    : FControl(std::move(Control))
    , FOnBlockCopied(std::move(OnBlockCopied))
{
    FPool.setMaxThreadCount(Threads);
}

TFileWorkPool::~TFileWorkPool()
{
    // FPool is declared before the mutex and the results and so is destroyed after them. Without
    // waiting here, running tasks could use members already gone.
    FBatch.clear();
    FPool.waitForDone();
}

void TFileWorkPool::Copy(TSmallFileCopy Job)
{
    // The first job stands for the whole batch, as its files share one target folder. The shared
    // pointers are compared, so the same folder opened twice counts as two.
    if (!FBatch.isEmpty() && (FBatch.size() >= BatchSize || FBatch.constFirst().TargetFolder != Job.TargetFolder))
        StartBatch();
    FBatch.append(std::move(Job));
}

void TFileWorkPool::StartBatch()
{
    // The exchange hands the batch to the task and leaves an empty one for the next files. FBatch
    // has no lock: Copy and WaitForDone belong on one thread.
    FPool.start([this, batch = std::exchange(FBatch, {})] {
        for (const TSmallFileCopy &job : batch) {
            const bool copied = CopyFile(job);
            const std::lock_guard lock(FMutex);
            if (copied)
                FResults.Copied.append({job.Index, job.SourceStat.st_size});
            else
                FResults.NotCopied.append(job.Index);
        }
    });
}

// A cancel or pause is seen before each file and before its rename: a
// cancelled copy leaves nothing behind.
bool TFileWorkPool::CopyFile(const TSmallFileCopy &Job)
{
    bool copied = false;
    const qint64 size = Job.SourceStat.st_size;
    if (!FControl->CheckPauseAndCancel()) {
        // Never blocking: a pipe put in the file's place fails to copy
        // instead, and the operation then asks about it.
        const TFd in(::openat(Job.SourceFolder->get(), Job.SourceName.constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        TTemporaryFile out;
        if (in.valid() && out.Create(Job.TargetFolder->get(), Job.CreateMode)) {
            copied = CopyAllData(in.get(), out.Fd(), size);
            // Told before the checks below, so the bytes reported may belong to a copy that is
            // still dropped.
            if (copied && FOnBlockCopied)
                FOnBlockCopied(Job.Source, size);
            copied = copied && StillAsKnown(in.get(), Job.SourceStat);
            if (copied) {
                CopyOwnerModeAndTimes(in.get(), out.Fd(), Job.SourceStat);
                // The name comes last, so nobody sees the file under it before its owner, mode and
                // times are set.
                copied = !FControl->IsCancelled() && out.Publish(Job.TargetName, false);
            }
        }
    }
    return copied;
}

qsizetype TFileWorkPool::Unlink(TFolderUnlinks Job)
{
    qsizetype ticket = 0;
    {
        const std::lock_guard lock(FMutex);
        ticket = FNextTicket++;
    }
    FPool.start([this, ticket, job = std::move(Job)] {
        QList<QByteArray> left;
        // After a cancel the loop still runs to its end, so that the names not tried are reported
        // as left.
        for (const QByteArray &name : job.Names)
            if (FControl->CheckPauseAndCancel() || ::unlinkat(job.Folder->get(), name.constData(), 0) != 0)
                left.append(name);
        {
            const std::lock_guard lock(FMutex);
            if (!left.isEmpty())
                FAnyUnlinkLeft = true;
            FUnlinksDone.insert(ticket, left);
        }
        // Wakes all waiters, since each may wait for a different ticket.
        FUnlinked.notify_all();
    });
    return ticket;
}

TFileWorkPool::TCopyResults TFileWorkPool::TakeCopyResults()
{
    const std::lock_guard lock(FMutex);
    TCopyResults results = std::move(FResults);
    // A moved-from list has no promised content, so the results are emptied explicitly.
    FResults = {};
    return results;
}

bool TFileWorkPool::WaitForDone(int Milliseconds)
{
    if (!FBatch.isEmpty())
        StartBatch();
    return FPool.waitForDone(Milliseconds);
}

QList<QByteArray> TFileWorkPool::WaitForUnlinks(qsizetype Ticket)
{
    std::unique_lock lock(FMutex);
    // A ticket can be waited for once: take() removes its entry, and a second wait would find
    // nothing to end it.
    FUnlinked.wait(lock, [&] { return FUnlinksDone.contains(Ticket); });
    QList<QByteArray> left = FUnlinksDone.take(Ticket);
    // The names just taken are the caller's now, so the flag is worked out again from the folders
    // not yet waited for.
    FAnyUnlinkLeft = std::any_of(FUnlinksDone.cbegin(), FUnlinksDone.cend(),
                                 [](const QList<QByteArray> &Names) { return !Names.isEmpty(); });
    return left;
}

} // namespace fileops
