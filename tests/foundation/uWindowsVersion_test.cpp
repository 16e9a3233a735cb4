/*
 * Checks tables of version records and version strings against expected results, then the
 * process-wide facts set at start-up, the version details of the running program, the sleep lock
 * and the search for a widget's window. Version records pass through two steps, from record to
 * numeric code and from code to name, and both are compared. The sleep test swaps in a recorder
 * that logs calls instead of reaching a real service. Start-up facts exist only between
 * InitializeWindowsVersion and FinalizeWindowsVersion, which empties the name again.
 */
#include "foundation/uWindowsVersion.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace foundation;
using namespace platform;

namespace {

// The defaults describe a workstation without service pack text, so a row names only what sets it
// apart. The arguments are positional: a row that needs the text must also give build and product
// type.
OSVersionRecord record(quint32 platformId, quint32 major, quint32 minor, quint32 build = 0,
                       quint8 productType = VER_NT_WORKSTATION, const QString &csd = {}, bool serverR2 = false)
{
    OSVersionRecord result;
    result.dwPlatformId = platformId;
    result.dwMajorVersion = major;
    result.dwMinorVersion = minor;
    result.dwBuildNumber = build;
    result.wProductType = productType;
    result.szCSDVersion = csd;
    result.ServerR2 = serverR2;
    return result;
}

constexpr quint32 NT = VER_PLATFORM_WIN32_NT;
constexpr quint32 W9x = VER_PLATFORM_WIN32_WINDOWS;
constexpr quint8 Server = VER_NT_SERVER;
constexpr quint8 Unknown = VER_NT_UNKNOWN;

} // namespace

TEST(WindowsVersion, ClassifiesVersionRecords)
{
    // The rows sit on the borders between codes. For 10.0 the build decides: 21999 is still code
    // 22, while 22631 is 23. In the 9x rows the letter counts only as the second character of the
    // service pack text, so " A " turns 98 into code 5 while "A" leaves it at 4. From 6.0 to 6.3 a
    // product type other than workstation counts as a server, which is why Unknown gives 15 for
    // 6.0.
    const struct {
        const char *what;
        OSVersionRecord record;
        // Codes do not rise with the version: 5.3 and 6.9 both give 24, the general NT entry. 0
        // means not recognised, as for 7.0 or 11.1.
        quint8 code;
        const char *name;
    } cases[] = {
        {"Win32s", record(VER_PLATFORM_WIN32s, 3, 10), 1, "Windows 3.1"},
        {"95", record(W9x, 4, 0, 950, 0, " A "), 2, "Windows 95 OSR 1"},
        {"95 B", record(W9x, 4, 0, 1111, 0, " B "), 3, "Windows 95 OSR 2"},
        {"98", record(W9x, 4, 10, 1998, 0, " "), 4, "Windows 98 OSR 1"},
        {"98 SE", record(W9x, 4, 10, 2222, 0, " A "), 5, "Windows 98 OSR 2"},
        {"letter must be the second character", record(W9x, 4, 10, 2222, 0, "A"), 4, "Windows 98 OSR 1"},
        {"Me", record(W9x, 4, 90, 0x045A0BB8), 6, "Windows Me"},
        {"other 9x", record(W9x, 4, 50), 7, "Windows 9x"},
        {"NT 3.51", record(NT, 3, 51), 8, "Windows NT 3.5"},
        {"NT 4", record(NT, 4, 0), 9, "Windows NT 4"},
        {"2000", record(NT, 5, 0), 10, "Windows 2000"},
        {"XP", record(NT, 5, 1), 11, "Windows XP"},
        {"XP x64 without R2", record(NT, 5, 2, 3790, VER_NT_WORKSTATION), 12, "Windows Server 2003"},
        {"2003 R2", record(NT, 5, 2, 3790, Server, {}, true), 13, "Windows Server 2003 R2"},
        {"NT 5.3", record(NT, 5, 3), 24, "Windows NT"},
        {"Vista", record(NT, 6, 0), 14, "Windows Vista"},
        {"2008", record(NT, 6, 0, 6001, Server), 15, "Windows Server 2008"},
        {"basic record counts as other", record(NT, 6, 0, 6001, Unknown), 15, "Windows Server 2008"},
        {"2008 R2", record(NT, 6, 1, 7600, Server), 16, "Windows Server 2008 R2"},
        {"Seven", record(NT, 6, 1, 7601), 17, "Windows Seven"},
        {"2012", record(NT, 6, 2, 9200, Server), 18, "Windows Server 2012"},
        {"8", record(NT, 6, 2), 19, "Windows 8"},
        {"2012 R2", record(NT, 6, 3, 9600, Server), 20, "Windows Server 2012 R2"},
        {"8.1", record(NT, 6, 3), 21, "Windows 8.1"},
        {"NT 6.4", record(NT, 6, 4), 22, "Windows 10"},
        {"NT 6.9", record(NT, 6, 9), 24, "Windows NT"},
        {"10", record(NT, 10, 0, 19045), 22, "Windows 10"},
        {"last 10 build", record(NT, 10, 0, 21999, Server), 22, "Windows 10"},
        {"11", record(NT, 10, 0, 22631), 23, "Windows 11"},
        {"NT 11.0", record(NT, 11, 0), 23, "Windows 11"},
        {"NT 11.1", record(NT, 11, 1), 0, "?"},
        {"NT 7.0", record(NT, 7, 0), 0, "?"},
        {"NT 12", record(NT, 12, 0), 0, "?"},
        {"unknown platform", record(5, 10, 0), 0, "?"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DetectWindowsVersion(c.record), c.code) << c.what;
        EXPECT_EQ(WindowsVersionNameOf(DetectWindowsVersion(c.record)), QLatin1String(c.name)) << c.what;
    }
    // A number without an entry gets the same name as code 0.
    EXPECT_EQ(WindowsVersionNameOf(200), "?");
}

TEST(WindowsVersion, StartUpSetsTheProcessFacts)
{
    InitializeWindowsVersion();
    EXPECT_EQ(WindowsVersion, 22);
    EXPECT_EQ(WindowsVersionName, "Windows 10");
    EXPECT_TRUE(IsWindowsNT);
    EXPECT_TRUE(ShowEncryptCompressedColor);
    EXPECT_FALSE(RunningOnWow64);
    // 0 is the value for nothing disabled, and it is handed back to the revert call as its caller
    // would do.
    EXPECT_EQ(DisableWow64Redirection(), 0u);
    RevertWow64Redirection(0);
    // The user's identity is the plain decimal user id.
    EXPECT_EQ(GetCurrentUserSID(), QString::number(::getuid()));
    FinalizeWindowsVersion();
    EXPECT_TRUE(WindowsVersionName.isEmpty());
}

TEST(WindowsVersion, SplitsFileVersions)
{
    // Dots win over commas: "1,2.3" is cut at the dot only and keeps "1,2" as major. Without a dot
    // the commas separate, and the blanks after them stay in the parts. Only the first three
    // separators cut, so "1.2.3.4.5" ends in "4.5". Text without a separator, such as "7", fills
    // no part at all, not even major.
    const struct {
        const char *text;
        QStringList parts;
    } cases[] = {
        {"1.2.3.4", {"1", "2", "3", "4"}},
        {"1, 2, 3, 4", {"1", " 2", " 3", " 4"}},
        {"7", {"", "", "", ""}},
        {"", {"", "", "", ""}},
        {"1.2", {"1", "2", "", ""}},
        {"1.2.3", {"1", "2", "3", ""}},
        {"1.2.3.4.5", {"1", "2", "3", "4.5"}},
        {"1,2.3", {"1,2", "3", "", ""}},
        {"2.", {"2", "", "", ""}},
    };
    for (const auto &c : cases) {
        // Declared inside the loop so that parts of the previous row cannot show up in this one.
        QString major, minor, release, build;
        TCEVersionInfo::SplitFileVersion(QString::fromLatin1(c.text), major, minor, release, build);
        EXPECT_EQ(QStringList({major, minor, release, build}), c.parts) << c.text;
    }
}

class VersionInfoTest : public TempDirTest {};

TEST_F(VersionInfoTest, OnlyThisProgramHasVersionInformation)
{
    const TCEVersionInfo own(QCoreApplication::applicationFilePath());
    EXPECT_EQ(own.FileVersion(), QM_VERSION);
    EXPECT_EQ(own.ProductName(), "Quillenmark");
    QString major, minor, release, build;
    // The expected parts come from splitting QM_VERSION, so the test keeps working when the
    // version changes.
    TCEVersionInfo::SplitFileVersion(QM_VERSION, major, minor, release, build);
    EXPECT_EQ(QStringList({own.MajorVersion(), own.MinorVersion(), own.Release(), own.Build()}),
              QStringList({major, minor, release, build}));

    // Covers a file that exists, one that does not and an empty path. None of them may fail loudly
    // or borrow the program's own details.
    for (const QString &other : {writeFile("other.exe", "MZ"), pathOf("missing"), QString()}) {
        const TCEVersionInfo info(other);
        const QStringList properties{info.CompanyName(), info.FileDescription(), info.FileVersion(),
                                     info.Internalname(), info.LegalCopyright(), info.LegalTradeMarks(),
                                     info.OriginalFilename(), info.ProductName(), info.ProductVersion(),
                                     info.Comments(), info.MajorVersion(), info.MinorVersion(), info.Release(),
                                     info.Build(), info.PrivateBuild(), info.SpecialBuild()};
        // The joined text is empty only if every property is, so one comparison covers them all.
        EXPECT_EQ(properties.join(QString()), QString()) << other.toStdString();
    }
}

namespace {

// Writes each call into a list owned by the test. It holds a reference, so the list has to outlive
// the recorder.
class RecordingInhibitor : public SleepInhibitor {
public:
    explicit RecordingInhibitor(QStringList &calls, bool available) : FCalls(calls), FAvailable(available) {}
    bool Inhibit(const QString &, const QString &, quint32 &cookie) override
    {
        FCalls << QStringLiteral("inhibit");
        // Set even when the call reports failure, so a caller that trusted the cookie instead of
        // the result would show up as an unexpected "release 42".
        cookie = 42;
        return FAvailable;
    }
    void UnInhibit(quint32 cookie) override { FCalls << QStringLiteral("release %1").arg(cookie); }

private:
    QStringList &FCalls;
    bool FAvailable;
};

} // namespace

TEST(SystemSleep, OneInhibitionHeldUntilAllowed)
{
    // With a service, the first allow has nothing to release, the second prevent finds the lock
    // already held, and the last allow comes after the release: two calls remain. Without one,
    // nothing is ever held, so both prevents try again and neither allow releases.
    const struct {
        const char *what;
        bool available;
        QStringList expected;
    } cases[] = {
        {"service present", true, {"inhibit", "release 42"}},
        {"no service", false, {"inhibit", "inhibit"}},
    };
    for (const auto &c : cases) {
        QStringList calls;
        SetSleepInhibitor(std::make_unique<RecordingInhibitor>(calls, c.available));
        AllowSystemSleep();
        PreventSystemSleep();
        PreventSystemSleep();
        AllowSystemSleep();
        AllowSystemSleep();
        // Takes the recorder out before calls goes out of scope, as it still refers to that list.
        SetSleepInhibitor(nullptr);
        EXPECT_EQ(calls, c.expected) << c.what;
    }
}

// The search stops at the nearest window: a button in the dialog gives the dialog, although the
// dialog has a parent itself. A window passed in gives null, not itself.
TEST(Windows, TopLevelParentAndFlashing)
{
    QWidget window;
    auto *button = new QPushButton(&window);
    auto *dialog = new QDialog(&window);
    auto *inDialog = new QPushButton(dialog);
    EXPECT_EQ(GetTopLevelParent(button), &window);
    EXPECT_EQ(GetTopLevelParent(inDialog), dialog);
    EXPECT_EQ(GetTopLevelParent(&window), nullptr);
    EXPECT_EQ(GetTopLevelParent(nullptr), nullptr);
    // These two calls only have to return, for a widget inside a window and for null; no result is
    // checked.
    FlashWindowCaption(button, 3);
    FlashWindowCaption(nullptr, 3);
}
