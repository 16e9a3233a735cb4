/*
 * Runs a stored callback on a repeating QTimer. Setters that change something go through
 * UpdateTimer, which stops the timer and starts it again only if interval, enabled flag and
 * handler all allow it. Timeouts reach the virtual DoTimer through TimerFired.
 */
#include "viewer/engine/NyxTimer.h"

#include <QtGlobal>

#include <exception>

namespace viewer {

TOldTimer::TOldTimer(QObject *owner) : QObject(owner)
{
    connect(&FTimer, &QTimer::timeout, this, &TOldTimer::TimerFired);
}

TOldTimer::~TOldTimer()
{
    FTimer.stop();
}

void TOldTimer::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    UpdateTimer();
}

void TOldTimer::SetInterval(quint32 interval)
{
    if (interval == FInterval)
        return;
    FInterval = interval;
    UpdateTimer();
}

void TOldTimer::SetOnTimer(std::function<void()> handler)
{
    FOnTimer = std::move(handler);
    UpdateTimer();
}

void TOldTimer::DoTimer()
{
    if (FOnTimer)
        FOnTimer();
}

void TOldTimer::UpdateTimer()
{
    FTimer.stop();
    // QTimer counts in int, so a larger interval is capped at 2147483647 ms instead of turning
    // negative.
    if (FInterval != 0 && FEnabled && FOnTimer)
        FTimer.start(int(qMin<quint32>(FInterval, quint32(std::numeric_limits<int>::max()))));
}

void TOldTimer::TimerFired()
{
    // Nothing may leave an event handler; a failing handler is reported.
    try {
        DoTimer();
    } catch (const std::exception &e) {
        qWarning("Timer handler failed: %s", e.what());
    } catch (...) {
        qWarning("Timer handler failed");
    }
}

} // namespace viewer
