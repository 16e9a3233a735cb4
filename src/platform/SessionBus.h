#pragma once

// A process started where no session bus is announced (no
// DBUS_SESSION_BUS_ADDRESS) would start one of its own the first time
// anything looks for it: the bus library runs dbus-launch, and the first
// look comes from the toolkit itself (its accessibility bridge) while the
// first window is being built. Here no bus is started: the first look is
// made early against an address that fails at once, and every later look
// in the process gets that failed connection. Programs started from the
// process inherit the environment unchanged.
namespace platform {

// Does nothing when a session bus is announced.
void KeepSessionBusFromStarting();

} // namespace platform
