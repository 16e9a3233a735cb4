#pragma once

#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// How long the GUI thread takes to answer, as a window manager's pings see
// the window: a watcher thread posts to it every 50 ms and keeps the
// longest wait. Made on the GUI thread; a wait still running when it stops
// is left out.
class TGuiStallWatch {
public:
    TGuiStallWatch()
        : FThread([this] { Watch(); })
    {
    }
    ~TGuiStallWatch() { Stop(); }
    TGuiStallWatch(const TGuiStallWatch &) = delete;
    TGuiStallWatch &operator=(const TGuiStallWatch &) = delete;

    void Stop()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }
    qint64 LongestMs() const { return FLongestMs; }

private:
    void Watch()
    {
        using namespace std::chrono;
        while (!FStop) {
            const auto answered = std::make_shared<std::atomic<bool>>(false);
            const auto posted = steady_clock::now();
            QMetaObject::invokeMethod(&FReceiver, [answered] { *answered = true; }, Qt::QueuedConnection);
            while (!*answered && !FStop)
                std::this_thread::sleep_for(milliseconds(1));
            // A wait cut short by Stop is not counted.
            if (!*answered)
                return;
            const qint64 waited = duration_cast<milliseconds>(steady_clock::now() - posted).count();
            FLongestMs = std::max<qint64>(FLongestMs, waited);
            std::this_thread::sleep_for(milliseconds(50));
        }
    }

    QObject FReceiver; // lives on the GUI thread
    std::atomic<bool> FStop = false;
    std::atomic<qint64> FLongestMs = 0;
    std::thread FThread;
};
