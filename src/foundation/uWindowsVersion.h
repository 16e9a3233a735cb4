#pragma once

#include "platform/OSVersion.h"
#include "platform/SleepInhibitor.h"

#include <QString>

#include <memory>

class QWidget;

// Process-wide facts about the operating system, set once at start-up, and
// small system helpers: keeping the machine awake, flashing a caption, the
// top-level window of a widget, and the version information of a program.
namespace foundation {

// Version codes; the names are the ones shown by the program.
constexpr quint8 wvUnknown = 0;
constexpr quint8 wvWin10 = 22;
constexpr quint8 wvWin11 = 23;

extern quint8 WindowsVersion;
extern QString WindowsVersionName;
extern bool IsWindowsNT;
extern bool ShowEncryptCompressedColor;
extern bool RunningOnWow64;

// Classifies a version record into a version code (0 to 24).
quint8 DetectWindowsVersion(const platform::OSVersionRecord &record);
// Classifies the running system's record and stores it in WindowsVersion.
quint8 DetectWindowsVersion();
QString WindowsVersionNameOf(quint8 versionCode);
// Runs DetectWindowsVersion and stores and answers the code's name.
QString GetWindowsVersionName();

bool IsWow64();
// File-system redirection does not exist here: both do nothing, and the
// old value is always 0.
quintptr DisableWow64Redirection();
void RevertWow64Redirection(quintptr oldValue);

// The current user's identity as text: the numeric user id.
QString GetCurrentUserSID();
bool ReadShowEncryptCompressedColor();

// Keeps the screen on and the system awake until AllowSystemSleep; calling
// it again while it holds changes nothing. Fails quietly without a session.
void PreventSystemSleep();
void AllowSystemSleep();
// Replaces the service behind PreventSystemSleep (tests); null restores the
// session-bus one. Releases any inhibition the old service holds.
void SetSleepInhibitor(std::unique_ptr<platform::SleepInhibitor> inhibitor);

// Draws attention to the window holding `widget`, `count` times 100 ms.
void FlashWindowCaption(QWidget *widget, int count);
// The top-level window holding `widget`; null when it is a window itself.
QWidget *GetTopLevelParent(QWidget *widget);

// Version information of an executable file. Only this program carries one
// (from its build); every property stays empty for other files.
class TCEVersionInfo {
public:
    explicit TCEVersionInfo(const QString &FileName);
    void GetInfo(const QString &FName);

    const QString &CompanyName() const { return FCompanyName; }
    const QString &FileDescription() const { return FFileDescription; }
    const QString &FileVersion() const { return FFileVersion; }
    const QString &Internalname() const { return FInternalname; }
    const QString &LegalCopyright() const { return FLegalCopyright; }
    const QString &LegalTradeMarks() const { return FLegalTradeMarks; }
    const QString &OriginalFilename() const { return FOriginalFilename; }
    const QString &ProductName() const { return FProductName; }
    const QString &ProductVersion() const { return FProductVersion; }
    const QString &Comments() const { return FComments; }
    const QString &MajorVersion() const { return FMajorVersion; }
    const QString &MinorVersion() const { return FMinorVersion; }
    const QString &Release() const { return FRelease; }
    const QString &Build() const { return FBuild; }
    const QString &PrivateBuild() const { return FPrivateBuild; }
    const QString &SpecialBuild() const { return FSpecialBuild; }

    // Splits a FileVersion text at "." (or else at ",") into its four parts;
    // a text without either leaves all four empty.
    static void SplitFileVersion(const QString &fileVersion, QString &major, QString &minor, QString &release,
                                 QString &build);

private:
    TCEVersionInfo() = default;

    QString FCompanyName;
    QString FFileDescription;
    QString FFileVersion;
    QString FInternalname;
    QString FLegalCopyright;
    QString FLegalTradeMarks;
    QString FOriginalFilename;
    QString FProductName;
    QString FProductVersion;
    QString FComments;
    QString FMajorVersion;
    QString FMinorVersion;
    QString FRelease;
    QString FBuild;
    QString FPrivateBuild;
    QString FSpecialBuild;
};

// Module start-up and shut-down, run by foundation::initialize/finalize.
void InitializeWindowsVersion();
void FinalizeWindowsVersion();

} // namespace foundation
