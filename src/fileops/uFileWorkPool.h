#pragma once

#include "fileops/uFileOpControl.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// Copying a tree of many small files, or deleting one, costs a few system
// calls per file, most of them waiting on the file system: a few threads
// beside the operation's own do that work for files that need no
// question. They never ask anything; what they could not do goes back to
// the operation, which does it again itself and asks as it always does.
namespace fileops {

// Owns a file descriptor.
class TFd {
public:
    explicit TFd(int Fd = -1) : FFd(Fd) {}
    ~TFd();
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int get() const { return FFd; }
    bool valid() const { return FFd >= 0; }
    void reset(int Fd = -1);

private:
    int FFd;
};

// An open folder shared by the operation and the work handed over in it:
// it stays open until the last of them lets it go.
using PFolderFd = std::shared_ptr<const TFd>;

// A hidden name of this process's own (".qmcopy-<process id>-<number>"),
// new at each call, for what is made before it takes its real name.
QByteArray NewTemporaryName();

// A copy being written in the folder of its target, which takes its name
// only once it is complete. It has no name at all where the file system
// allows (O_TMPFILE), so that nothing of it stays when the process is
// killed; elsewhere it has a hidden name of ours (NewTemporaryName) and is
// removed when it goes unpublished.
class TTemporaryFile {
public:
    TTemporaryFile() = default;
    ~TTemporaryFile();
    TTemporaryFile(const TTemporaryFile &) = delete;
    TTemporaryFile &operator=(const TTemporaryFile &) = delete;

    // A new empty file with Mode (less the umask) in the open Folder; false
    // with errno set when it cannot be made.
    bool Create(int Folder, mode_t Mode);
    int Fd() const { return FFd.get(); }
    // Gives it Name in its folder; a file of that name is replaced only
    // when Replace is set (else EEXIST). False with errno set.
    bool Publish(const QByteArray &Name, bool Replace);
    // Drops it: nothing of it stays.
    void Discard();

private:
    int FFolder = -1;
    TFd FFd;
    // Empty while it has no name.
    QByteArray FName;
    bool FPublished = false;
};

// Reads an open folder from its first entry, through a descriptor of its
// own: a duplicate shares the read position of the open folder, which an
// earlier read may have left at its end. Null with errno set on failure.
DIR *ReadFolderFromStart(int Folder);

// Removes from an open folder the hidden files that copies of processes no
// longer running left there (killed before they were complete): ours, at
// least ten minutes old.
void RemoveLeftovers(int Folder);

void CopyExtendedAttributes(int In, int Out);

// A regular file without holes whose target name is free: copied under a
// temporary name and renamed in, never over anything, once complete.
struct TSmallFileCopy {
    qsizetype Index = 0;
    QString Source;
    PFolderFd SourceFolder;
    QByteArray SourceName;
    PFolderFd TargetFolder;
    QByteArray TargetName;
    struct stat SourceStat {};
    // What the copy is made with, before owner and mode are set.
    mode_t CreateMode = 0600;
};

// The files (never folders) of one open folder to unlink.
struct TFolderUnlinks {
    PFolderFd Folder;
    QList<QByteArray> Names;
};

class TFileWorkPool {
public:
    // OnBlockCopied: called on the thread that copied, after a file's data.
    TFileWorkPool(int Threads, PFileOpControl Control,
                  std::function<void(const QString &Source, qint64 Done)> OnBlockCopied);
    // Waits for the work started; files not started yet are left undone.
    ~TFileWorkPool();
    TFileWorkPool(const TFileWorkPool &) = delete;
    TFileWorkPool &operator=(const TFileWorkPool &) = delete;

    // Files at most this large are worth handing over; larger ones are
    // copied in steps between which pause and cancel are seen.
    static constexpr qint64 LargestFile = 1024 * 1024;

    // Files of one folder go to one thread together: threads working in one
    // folder would mostly wait for each other on it.
    void Copy(TSmallFileCopy Job);
    // Answers a ticket for WaitForUnlinks.
    qsizetype Unlink(TFolderUnlinks Job);

    struct TCopyResults {
        // Index and bytes of each file copied.
        QList<std::pair<qsizetype, qint64>> Copied;
        // Indexes of the files not copied (nothing of them is left).
        QList<qsizetype> NotCopied;
    };
    // What finished since the last call.
    TCopyResults TakeCopyResults();
    // Starts what is held back and waits at most Milliseconds for all the
    // work; true when it is done.
    bool WaitForDone(int Milliseconds);
    // Waits for one folder's unlinks; answers the names that are still there.
    QList<QByteArray> WaitForUnlinks(qsizetype Ticket);
    // Some unlinks not waited for yet ended with names left.
    bool AnyUnlinkLeft() const { return FAnyUnlinkLeft.load(); }

private:
    void StartBatch();
    bool CopyFile(const TSmallFileCopy &Job);

    // At most this many files go to a thread at once.
    static constexpr qsizetype BatchSize = 128;

    QThreadPool FPool;
    PFileOpControl FControl;
    std::function<void(const QString &, qint64)> FOnBlockCopied;
    mutable std::mutex FMutex;
    std::condition_variable FUnlinked;
    TCopyResults FResults;
    QList<TSmallFileCopy> FBatch;
    qsizetype FNextTicket = 0;
    std::atomic<bool> FAnyUnlinkLeft{false};
    // Ticket -> names left, once that folder's unlinks ended.
    QHash<qsizetype, QList<QByteArray>> FUnlinksDone;
};

} // namespace fileops
