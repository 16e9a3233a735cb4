/*
 * Resets the caller's record before filling in fixed figures, so szCSDVersion ends empty and
 * ServerR2 false.
 */
#include "platform/OSVersion.h"

namespace platform {

bool GetVersionEx(OSVersionRecord &record)
{
    record = OSVersionRecord();
    record.dwPlatformId = VER_PLATFORM_WIN32_NT;
    record.dwMajorVersion = 10;
    record.dwMinorVersion = 0;
    record.dwBuildNumber = 19045;
    record.wProductType = VER_NT_WORKSTATION;
    return true;
}

} // namespace platform
