#pragma once

#include <chrono>
#include <memory>
#include <thread>

// Watches the thread of the application's event loop from a thread of its
// own: every 50 ms it posts an empty call there and records the longest
// time one took to be answered (a call still unanswered when the watch
// ends counts as long as it has waited). Tests that make the program read
// large or slow things assert with it that the window kept answering.
class TStallWatch {
public:
    TStallWatch();
    ~TStallWatch();
    TStallWatch(const TStallWatch &) = delete;
    TStallWatch &operator=(const TStallWatch &) = delete;

    std::chrono::milliseconds Longest() const;
    // The longest stall a test accepts: the sanitizers make every step of
    // the event loop several times slower.
    static std::chrono::milliseconds Allowed();

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
    std::thread FThread;
};
