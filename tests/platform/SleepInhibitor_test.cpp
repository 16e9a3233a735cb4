#include "platform/SleepInhibitor.h"

#include <gtest/gtest.h>

// Without a session bus (a logged-out session, a service) the inhibitor
// answers false and does nothing else.
TEST(SleepInhibitor, FailsQuietlyWithoutASessionBus)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillenmark-test-bus");
    const auto inhibitor = platform::CreateSessionBusSleepInhibitor();
    quint32 cookie = 7;
    EXPECT_FALSE(inhibitor->Inhibit(QStringLiteral("Quillenmark"), QStringLiteral("test"), cookie));
    inhibitor->UnInhibit(cookie);
}
