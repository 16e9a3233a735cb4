#pragma once

#include "platform/SleepInhibitor.h"

#include <functional>
#include <memory>

namespace viewer::media {

// Keeps the session awake while media plays. The session bus is asked on a
// worker, so neither holding nor releasing waits on the GUI thread; a
// release never overtakes the hold it ends.
class TSystemSleepHold {
public:
    using TMaker = std::function<std::unique_ptr<platform::SleepInhibitor>()>;

    explicit TSystemSleepHold(TMaker AMaker = {});
    ~TSystemSleepHold();

    // Holds once; further calls while held do nothing.
    void PreventSystemSleep();
    void AllowSystemSleep();
    bool Held() const { return FHold != nullptr; }

private:
    TMaker FMaker;
    std::shared_ptr<struct TSleepHoldState> FHold;
};

} // namespace viewer::media
