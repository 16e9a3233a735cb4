#pragma once

// The last step of quitting. Once the window is gone and the settings are
// saved, the orderly end (destructors, the thread pool, the libraries'
// own clean-up) waits for every worker; a worker stuck inside a plug-in,
// a library or a system call would keep the process alive, unseen, for
// ever. The watchdog ends the process after a grace period whatever the
// orderly end is still waiting for.
namespace shell {

constexpr int ExitGraceMs = 4000;

// Ends the process with ExitCode (telling why on standard error) unless it
// ended by itself within GraceMs. Call it once, after what must be kept was
// saved.
void ArmExitWatchdog(int ExitCode, int GraceMs = ExitGraceMs);

} // namespace shell
