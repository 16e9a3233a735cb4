#pragma once

#include <QString>

#include <memory>

// Keeps the session from blanking the screen and going to sleep while media
// plays: the freedesktop screen-saver inhibit call on the session bus.
namespace platform {

class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // True with a cookie to release the inhibition with.
    virtual bool Inhibit(const QString &application, const QString &reason, quint32 &cookie) = 0;
    virtual void UnInhibit(quint32 cookie) = 0;
};

// Calls org.freedesktop.ScreenSaver; without a session bus or a service
// answering there, Inhibit answers false and nothing else happens.
std::unique_ptr<SleepInhibitor> CreateSessionBusSleepInhibitor();

} // namespace platform
