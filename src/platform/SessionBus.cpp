#include "platform/SessionBus.h"

#include <QDBusConnection>

namespace platform {

namespace {

const char BusAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// No transport of that name: the connection fails without a search.
const char UnreachableAddress[] = "disabled:";

} // namespace

void KeepSessionBusFromStarting()
{
    if (!qEnvironmentVariableIsEmpty(BusAddressVariable))
        return;
    qputenv(BusAddressVariable, UnreachableAddress);
    // Qt keeps this first connection, failed, for every later look.
    QDBusConnection::sessionBus();
    qunsetenv(BusAddressVariable);
}

} // namespace platform
