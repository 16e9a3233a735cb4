/*
 * Turns the system's version record into a small code and a display name, and holds a few system
 * helpers next to it. InitializeWindowsVersion fills the globals, and code that compares
 * WindowsVersion, such as the thumbnail unit, sees the unknown code until then. The sleep helpers
 * share two function-local statics, the service and the cookie of the current inhibition; a set
 * cookie means that sleep is being held off. TCEVersionInfo answers from built-in texts and reads
 * nothing out of the file it is given.
 */
#include "foundation/uWindowsVersion.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

#include <array>
#include <optional>
#include <unistd.h>

namespace foundation {

quint8 WindowsVersion = wvUnknown;
QString WindowsVersionName;
bool IsWindowsNT = false;
bool ShowEncryptCompressedColor = true;
bool RunningOnWow64 = false;

namespace {

// Indexed by version code, so the order must match the numbers returned by classify9x and
// classifyNT as well as the wv constants: entry 22 is wvWin10 and entry 23 is wvWin11.
constexpr std::array<const char *, 25> VersionNames{
    "?",
    "Windows 3.1",
    "Windows 95 OSR 1",
    "Windows 95 OSR 2",
    "Windows 98 OSR 1",
    "Windows 98 OSR 2",
    "Windows Me",
    "Windows 9x",
    "Windows NT 3.5",
    "Windows NT 4",
    "Windows 2000",
    "Windows XP",
    "Windows Server 2003",
    "Windows Server 2003 R2",
    "Windows Vista",
    "Windows Server 2008",
    "Windows Server 2008 R2",
    "Windows Seven",
    "Windows Server 2012",
    "Windows 8",
    "Windows Server 2012 R2",
    "Windows 8.1",
    "Windows 10",
    "Windows 11",
    "Windows NT",
};

constexpr quint32 WindowsMeBuild = 0x045A0BB8;
constexpr quint32 FirstWindows11Build = 22000;

// The service-pack letter of the 9x family: the text's second character.
QString servicePackLetter(const QString &csdVersion)
{
    // A text such as " B" gives "B". A text shorter than two characters, or a blank in second
    // place, gives an empty letter.
    return csdVersion.size() > 1 ? QString(csdVersion[1]).trimmed() : QString();
}

// Minor version 10 with the text " A" gives code 5, and with any other letter code 4. Minor
// versions not listed fall back to 7, the general 9x entry.
quint8 classify9x(const platform::OSVersionRecord &record)
{
    const QString letter = servicePackLetter(record.szCSDVersion);
    switch (record.dwMinorVersion) {
    case 0:
        return letter == QLatin1String("B") ? 3 : 2;
    case 10:
        return letter == QLatin1String("A") ? 5 : 4;
    case 90:
        return record.dwBuildNumber == WindowsMeBuild ? 6 : 7;
    default:
        return 7;
    }
}

// For NT 6.x: the workstation code or the server code of that release.
quint8 byProductType(const platform::OSVersionRecord &record, quint8 workstation, quint8 server)
{
    return record.wProductType == platform::VER_NT_WORKSTATION ? workstation : server;
}

// Releases of major version 5 or 6 that are not listed give 24, the general NT entry, while an
// unlisted major version gives the unknown code. Workstation and server are told apart only for
// 6.0 to 6.3.
quint8 classifyNT(const platform::OSVersionRecord &record)
{
    const quint32 minor = record.dwMinorVersion;
    switch (record.dwMajorVersion) {
    case 3:
        return 8;
    case 4:
        return 9;
    case 5:
        if (minor == 0)
            return 10;
        if (minor == 1)
            return 11;
        if (minor == 2)
            return record.ServerR2 ? 13 : 12;
        return 24;
    case 6:
        switch (minor) {
        case 0:
            return byProductType(record, 14, 15);
        case 1:
            return byProductType(record, 17, 16);
        case 2:
            return byProductType(record, 19, 18);
        case 3:
            return byProductType(record, 21, 20);
        case 4:
            return wvWin10;
        default:
            return 24;
        }
    case 10:
        // Both systems report major version 10, so the build number decides: 21999 is still
        // wvWin10 and 22000 is wvWin11.
        return record.dwBuildNumber < FirstWindows11Build ? wvWin10 : wvWin11;
    case 11:
        return minor == 0 ? wvWin11 : wvUnknown;
    default:
        return wvUnknown;
    }
}

std::unique_ptr<platform::SleepInhibitor> &sleepInhibitor()
{
    static std::unique_ptr<platform::SleepInhibitor> inhibitor;
    return inhibitor;
}

// Has a value exactly while an inhibition is held. An optional is used so that no cookie number,
// not even 0, has to mean "none".
std::optional<quint32> &sleepCookie()
{
    static std::optional<quint32> cookie;
    return cookie;
}

// Canonical paths resolve links, so the program is recognised through a symbolic link too. A
// missing file has an empty canonical path, and the test on own keeps two empty paths from
// matching.
bool isThisProgram(const QString &fileName)
{
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return !own.isEmpty() && QFileInfo(fileName).canonicalFilePath() == own;
}

} // namespace

// Depends on the record alone and leaves the globals untouched, so any record can be classified
// without side effects.
quint8 DetectWindowsVersion(const platform::OSVersionRecord &record)
{
    switch (record.dwPlatformId) {
    case platform::VER_PLATFORM_WIN32s:
        return 1;
    case platform::VER_PLATFORM_WIN32_WINDOWS:
        return classify9x(record);
    case platform::VER_PLATFORM_WIN32_NT:
        return classifyNT(record);
    default:
        return wvUnknown;
    }
}

quint8 DetectWindowsVersion()
{
    platform::OSVersionRecord record;
    WindowsVersion = platform::GetVersionEx(record) ? DetectWindowsVersion(record) : wvUnknown;
    return WindowsVersion;
}

QString WindowsVersionNameOf(quint8 versionCode)
{
    // Codes past the end of the table read as "?", the same as the unknown code.
    return QString::fromLatin1(versionCode < VersionNames.size() ? VersionNames[versionCode] : VersionNames[0]);
}

QString GetWindowsVersionName()
{
    WindowsVersionName = WindowsVersionNameOf(DetectWindowsVersion());
    return WindowsVersionName;
}

bool IsWow64()
{
    return false;
}

quintptr DisableWow64Redirection()
{
    return 0;
}

void RevertWow64Redirection(quintptr)
{
}

QString GetCurrentUserSID()
{
    // This is the real user id, not the effective one.
    return QString::number(::getuid());
}

bool ReadShowEncryptCompressedColor()
{
    return true;
}

void PreventSystemSleep()
{
    // A second request would overwrite the cookie, and the first inhibition could then no longer
    // be released.
    if (sleepCookie())
        return;
    if (!sleepInhibitor())
        sleepInhibitor() = platform::CreateSessionBusSleepInhibitor();
    quint32 cookie = 0;
    // The cookie is kept only on success, so after a refusal the next call tries again and
    // AllowSystemSleep does nothing.
    if (sleepInhibitor()->Inhibit(QCoreApplication::applicationName(), QStringLiteral("Playing media"), cookie))
        sleepCookie() = cookie;
}

void AllowSystemSleep()
{
    if (!sleepCookie())
        return;
    sleepInhibitor()->UnInhibit(*sleepCookie());
    sleepCookie().reset();
}

void SetSleepInhibitor(std::unique_ptr<platform::SleepInhibitor> inhibitor)
{
    // The cookie belongs to the old service, so it has to be handed back before that service is
    // replaced. A null inhibitor makes the next PreventSystemSleep create the session-bus one.
    AllowSystemSleep();
    sleepInhibitor() = std::move(inhibitor);
}

void FlashWindowCaption(QWidget *widget, int count)
{
    // Qt takes a duration of 0 as an alert without end, so a count of 0 must not get through. A
    // count of 5 gives 500 ms.
    if (widget && count > 0)
        QApplication::alert(widget->window(), count * 100);
}

QWidget *GetTopLevelParent(QWidget *widget)
{
    if (!widget || widget->isWindow())
        return nullptr;
    return widget->window();
}

TCEVersionInfo::TCEVersionInfo(const QString &FileName)
{
    GetInfo(FileName);
}

// Everything is reset first, so an object used again for another file keeps nothing from the
// previous one. Fields not set below, such as the company name, stay empty for this program as
// well.
void TCEVersionInfo::GetInfo(const QString &FName)
{
    *this = TCEVersionInfo();
    if (FName.isEmpty() || !isThisProgram(FName))
        return;
    FProductName = QStringLiteral("Quillenmark");
    FFileDescription = QStringLiteral("Quillenmark - Dual-pane file manager");
    FInternalname = QStringLiteral("quillenmark");
    FOriginalFilename = QStringLiteral("quillenmark");
    FFileVersion = QStringLiteral(QM_VERSION);
    FProductVersion = QStringLiteral(QM_VERSION);
    SplitFileVersion(FFileVersion, FMajorVersion, FMinorVersion, FRelease, FBuild);
}

void TCEVersionInfo::SplitFileVersion(const QString &fileVersion, QString &major, QString &minor, QString &release,
                                      QString &build)
{
    // The four outputs are emptied before fileVersion is read, so none of them may be the same
    // string as fileVersion.
    major.clear(), minor.clear(), release.clear(), build.clear();
    // A dot wins when both signs occur: "1,2.3" is split into "1,2" and "3".
    const QChar separator = fileVersion.contains(QLatin1Char('.')) ? QLatin1Char('.')
                          : fileVersion.contains(QLatin1Char(',')) ? QLatin1Char(',')
                                                                   : QChar();
    if (separator.isNull())
        return;
    QString rest = fileVersion;
    // Each round cuts off one part. "1.2" gives major "1", then finds no further separator, stores
    // "2" as minor and returns with release and build empty.
    for (QString *part : {&major, &minor, &release}) {
        const qsizetype at = rest.indexOf(separator);
        if (at < 0) {
            *part = rest;
            return;
        }
        *part = rest.left(at);
        rest = rest.mid(at + 1);
    }
    // Takes all that is left, further separators included: "1.2.3.4.5" ends with build "4.5".
    build = rest;
}

void InitializeWindowsVersion()
{
    GetWindowsVersionName();
    // The record is fetched again because DetectWindowsVersion keeps its own copy local.
    platform::OSVersionRecord record;
    IsWindowsNT = platform::GetVersionEx(record) && record.dwPlatformId == platform::VER_PLATFORM_WIN32_NT;
    ShowEncryptCompressedColor = ReadShowEncryptCompressedColor();
    RunningOnWow64 = IsWow64();
}

void FinalizeWindowsVersion()
{
    WindowsVersionName.clear();
}

} // namespace foundation
