#pragma once

#include <functional>

// Handles events until Done holds or LimitMs have passed; answers Done. The
// limit only keeps a broken run from hanging: tests never time anything.
bool WaitUntil(const std::function<bool()> &Done, int LimitMs = 60000);
