#include "fileops/uFileWorkPool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

int CreateTemporaryFile(int Folder, mode_t Mode, QByteArray &Name)
{
    static std::atomic<quint64> made{0};
    static const QByteArray prefix = ".qmcopy-" + QByteArray::number(::getpid()) + '-';
    for (;;) {
        Name = prefix + QByteArray::number(made++);
        const int fd = ::openat(Folder, Name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}

void CopyExtendedAttributes(int In, int Out)
{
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
        loff_t to = from;
        loff_t src = from;
        const ssize_t copied = ::copy_file_range(In, &src, Out, &to, size_t(Size - from), 0);
        if (copied > 0) {
            from += copied;
            continue;
        }
        if (copied == 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP))
            return false;
        QByteArray buffer(Size - from, Qt::Uninitialized);
        const ssize_t got = ::pread(In, buffer.data(), size_t(buffer.size()), from);
        return got == buffer.size() && ::pwrite(Out, buffer.constData(), size_t(got), from) == got;
    }
    return true;
}

// Owner and mode change only where they differ, as the operation does.
void CopyOwnerModeAndTimes(int In, int Out, const struct stat &SourceStat)
{
    const mode_t mode = SourceStat.st_mode & 01777;
    struct stat made;
    const bool madeKnown = ::fstat(Out, &made) == 0;
    if (!madeKnown || made.st_uid != SourceStat.st_uid || made.st_gid != SourceStat.st_gid)
        ::fchown(Out, SourceStat.st_uid, SourceStat.st_gid);
    if (!madeKnown || (made.st_mode & 07777) != mode)
        ::fchmod(Out, mode);
    CopyExtendedAttributes(In, Out);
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
    FBatch.clear();
    FPool.waitForDone();
}

void TFileWorkPool::Copy(TSmallFileCopy Job)
{
    if (!FBatch.isEmpty() && (FBatch.size() >= BatchSize || FBatch.constFirst().TargetFolder != Job.TargetFolder))
        StartBatch();
    FBatch.append(std::move(Job));
}

void TFileWorkPool::StartBatch()
{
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
        QByteArray temporary;
        const TFd out(in.valid() ? CreateTemporaryFile(Job.TargetFolder->get(), Job.CreateMode, temporary) : -1);
        if (out.valid()) {
            copied = CopyAllData(in.get(), out.get(), size);
            if (copied && FOnBlockCopied)
                FOnBlockCopied(Job.Source, size);
            if (copied) {
                CopyOwnerModeAndTimes(in.get(), out.get(), Job.SourceStat);
                copied = !FControl->IsCancelled() &&
                         ::renameat2(Job.TargetFolder->get(), temporary.constData(), Job.TargetFolder->get(),
                                     Job.TargetName.constData(), RENAME_NOREPLACE) == 0;
            }
            if (!copied)
                ::unlinkat(Job.TargetFolder->get(), temporary.constData(), 0);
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
        for (const QByteArray &name : job.Names)
            if (FControl->CheckPauseAndCancel() || ::unlinkat(job.Folder->get(), name.constData(), 0) != 0)
                left.append(name);
        {
            const std::lock_guard lock(FMutex);
            if (!left.isEmpty())
                FAnyUnlinkLeft = true;
            FUnlinksDone.insert(ticket, left);
        }
        FUnlinked.notify_all();
    });
    return ticket;
}

TFileWorkPool::TCopyResults TFileWorkPool::TakeCopyResults()
{
    const std::lock_guard lock(FMutex);
    TCopyResults results = std::move(FResults);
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
    FUnlinked.wait(lock, [&] { return FUnlinksDone.contains(Ticket); });
    QList<QByteArray> left = FUnlinksDone.take(Ticket);
    FAnyUnlinkLeft = std::any_of(FUnlinksDone.cbegin(), FUnlinksDone.cend(),
                                 [](const QList<QByteArray> &Names) { return !Names.isEmpty(); });
    return left;
}

} // namespace fileops
