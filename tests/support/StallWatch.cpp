/*
 * Measures how long the application's event loop leaves a call unanswered. A watcher thread stamps
 * and posts one call at a time, the loop's thread answers it, and both update shared state under
 * one lock. The application object must exist before a watch is made.
 */
#include "support/StallWatch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::chrono::milliseconds PostEvery{50};

// GCC defines a macro for the address sanitizer, Clang answers through __has_feature.
bool UnderSanitizers()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace

// Shared with the calls posted to the event loop, which may run after the
// watch is gone (they then only touch this).
struct TStallWatch::TShared {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Stop = false;
    // True from posting to answer, so no second call overwrites Posted meanwhile.
    bool Waiting = false;
    Clock::time_point Posted;
    Clock::duration Longest{};
};

TStallWatch::TStallWatch()
    : FShared(std::make_shared<TShared>())
{
    FThread = std::thread([shared = FShared] {
        std::unique_lock<std::mutex> lock(shared->Lock);
        while (!shared->Stop) {
            if (!shared->Waiting) {
                shared->Waiting = true;
                shared->Posted = Clock::now();
                // Queued, because run directly it would block on the lock this thread holds.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [shared] {
                        const std::lock_guard<std::mutex> answered(shared->Lock);
                        shared->Longest = std::max(shared->Longest, Clock::now() - shared->Posted);
                        shared->Waiting = false;
                        shared->Changed.notify_all();
                    },
                    Qt::QueuedConnection);
            }
            // Releases the lock so the answer can get in; only Stop ends the wait early.
            shared->Changed.wait_for(lock, PostEvery, [&] { return shared->Stop; });
        }
        if (shared->Waiting)
            shared->Longest = std::max(shared->Longest, Clock::now() - shared->Posted);
    });
}

TStallWatch::~TStallWatch()
{
    {
        const std::lock_guard<std::mutex> lock(FShared->Lock);
        FShared->Stop = true;
        FShared->Changed.notify_all();
    }
    // Joined after unlocking: the thread needs the lock to leave its wait.
    FThread.join();
}

std::chrono::milliseconds TStallWatch::Longest() const
{
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    Clock::duration longest = FShared->Longest;
    // A pending call counts too: 80 ms recorded and 300 ms waiting gives 300.
    if (FShared->Waiting)
        longest = std::max(longest, Clock::now() - FShared->Posted);
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

std::chrono::milliseconds TStallWatch::Allowed()
{
    return std::chrono::milliseconds(UnderSanitizers() ? 1000 : 250);
}
