#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO nobody writes to: opening it for reading blocks inside the system
// call, as a read on a hung mount does, and no stop request reaches a worker
// stuck there. Release lets every such reader through. ReleaseAfter does it
// from a thread of its own later, so that code that would wait for the stuck
// worker ends late (and fails the stall watch) instead of hanging the test.
class TStuckFifo {
public:
    explicit TStuckFifo(const QString &Folder)
        : FPath(Folder + QStringLiteral("/stuck.fifo"))
    {
        FMade = ::mkfifo(QFile::encodeName(FPath).constData(), 0600) == 0;
    }

    ~TStuckFifo()
    {
        Release();
        if (FReleaser.joinable())
            FReleaser.join();
        if (FHeld >= 0)
            ::close(FHeld);
        ::unlink(QFile::encodeName(FPath).constData());
    }

    TStuckFifo(const TStuckFifo &) = delete;
    TStuckFifo &operator=(const TStuckFifo &) = delete;

    bool Made() const { return FMade; }
    QString Path() const { return FPath; }

    // Blocks the calling thread until the FIFO is released.
    static void OpenAndClose(const QString &Path)
    {
        const int handle = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
        if (handle >= 0)
            ::close(handle);
    }

    // Opened for reading and writing a FIFO never blocks and counts as its
    // writer: every reader waiting in open() goes on, and later ones too.
    void Release()
    {
        const std::lock_guard lock(FLock);
        if (FHeld < 0)
            FHeld = ::open(QFile::encodeName(FPath).constData(), O_RDWR | O_CLOEXEC);
        FReleased.notify_all();
    }

    void ReleaseAfter(std::chrono::milliseconds Delay)
    {
        FReleaser = std::thread([this, Delay] {
            std::unique_lock lock(FLock);
            if (FReleased.wait_for(lock, Delay, [this] { return FHeld >= 0; }))
                return;
            lock.unlock();
            Release();
        });
    }

private:
    QString FPath;
    bool FMade = false;
    std::mutex FLock;
    std::condition_variable FReleased;
    int FHeld = -1;
    std::thread FReleaser;
};
