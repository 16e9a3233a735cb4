#pragma once

#include <QString>

// The operating-system version record the version classifier reads. Linux
// has no such record; the answer is fixed so that the program takes the
// branches written for current systems.
namespace platform {

constexpr quint32 VER_PLATFORM_WIN32s = 0;
constexpr quint32 VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr quint32 VER_PLATFORM_WIN32_NT = 2;

constexpr quint8 VER_NT_UNKNOWN = 0; // only the basic record was available
constexpr quint8 VER_NT_WORKSTATION = 1;
constexpr quint8 VER_NT_DOMAIN_CONTROLLER = 2;
constexpr quint8 VER_NT_SERVER = 3;

struct OSVersionRecord {
    quint32 dwPlatformId = 0;
    quint32 dwMajorVersion = 0;
    quint32 dwMinorVersion = 0;
    quint32 dwBuildNumber = 0;
    QString szCSDVersion;
    quint8 wProductType = VER_NT_UNKNOWN;
    // The second release of a server version (the SM_SERVERR2 metric).
    bool ServerR2 = false;
};

// Always succeeds with NT 10.0 build 19045, workstation.
bool GetVersionEx(OSVersionRecord &record);

} // namespace platform
