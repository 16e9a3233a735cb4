#include "shell/uExitWatchdog.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace shell {

void ArmExitWatchdog(int ExitCode, int GraceMs)
{
    std::thread([ExitCode, GraceMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(GraceMs));
        std::fprintf(stderr, "Quillenmark: a worker did not stop within %d s of quitting; the program ends without it.\n",
                     GraceMs / 1000);
        // No destructor, no exit handler: they are what waits.
        ::_exit(ExitCode);
    }).detach();
}

} // namespace shell
