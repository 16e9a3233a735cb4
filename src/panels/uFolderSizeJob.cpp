/*
 * Sums the file bytes below each root on a worker thread, one root at a time, and reports each
 * total on the job's own thread. Start launches the first walk; the watcher's finished handler
 * emits its total and launches the next, until FNext reaches the end of the roots. The job and its
 * walks share one flag, which Stop clears to end both the running walk and the chain.
 */
#include "panels/uFolderSizeJob.h"

#include "foundation/libQMPIDLFcts.h"
#include "platform/FindData.h"
#include "platform/FolderEntries.h"
#include "platform/ShellFolderBase.h"

#include <QPointer>

#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <sys/stat.h>

namespace panels {

qint64 FolderTreeSize(const QByteArray &Root, const std::atomic<bool> &Proceed)
{
    // Doubles as the queue: subfolders are appended while the loop runs, so size() is read again
    // each turn.
    QList<QByteArray> folders{Root};
    qint64 total = 0;
    for (qsizetype i = 0; i < folders.size() && Proceed.load(std::memory_order_relaxed); ++i) {
        // A copy, since appending below may move the list's elements.
        const QByteArray folder = folders[i];
        const platform::UniqueDir dir = platform::OpenFolderEntries(folder);
        while (dir && Proceed.load(std::memory_order_relaxed)) {
            const dirent *entry = ::readdir(dir.get());
            if (!entry)
                break;
            platform::FindData data;
            if (platform::IsDotOrDotDot(entry->d_name)
                || platform::ReadFindData(::dirfd(dir.get()), QByteArray(entry->d_name), data) != 0)
                continue;
            if ((data.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY) && !S_ISLNK(data.nMode))
                folders.append(platform::JoinPath(folder, data.cFileName));
            else
                total += foundation::FindDataFileSize(data, true);
        }
    }
    return total;
}

TFolderSizeJob::TFolderSizeJob(QList<QByteArray> Roots, QObject *Parent)
    : QObject(Parent)
    , FRoots(std::move(Roots))
    , FProceed(std::make_shared<std::atomic<bool>>(true))
{
    connect(&FWatcher, &QFutureWatcher<qint64>::finished, this, [this] {
        if (!FProceed->load())
            return;
        const int index = FNext++;
        // A slot of FolderSized may delete the job, so StartNext runs only while self is set.
        const QPointer<TFolderSizeJob> self(this);
        Q_EMIT FolderSized(index, FWatcher.result());
        if (self)
            StartNext();
    });
}

TFolderSizeJob::~TFolderSizeJob()
{
    Stop();
}

void TFolderSizeJob::Start()
{
    StartNext();
}

void TFolderSizeJob::Stop()
{
    FProceed->store(false);
}

void TFolderSizeJob::StartNext()
{
    if (!FProceed->load())
        return;
    if (FNext >= FRoots.size()) {
        Q_EMIT Finished();
        return;
    }
    const QByteArray root = FRoots.at(FNext);
    // The worker's own reference keeps the flag alive after the job is gone.
    const std::shared_ptr<std::atomic<bool>> proceed = FProceed;
    FWatcher.setFuture(QtConcurrent::run([root, proceed] { return FolderTreeSize(root, *proceed); }));
}

} // namespace panels
