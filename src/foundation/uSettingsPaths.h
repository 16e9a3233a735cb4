#pragma once

#include "foundation/uIniFiles.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace foundation {

// Where this process keeps its settings; resolved once by InitSettingsPaths and
// constant afterwards. Folder values end with "/".
extern QString AppFolder;      // folder of the running executable
extern QString DataFolder;     // root of the user data: AppFolder when portable
extern QString IniFolder;      // DataFolder + "Ini/"
extern QString IniFolderShort; // IniFolder (there are no short names here)
extern QString IniFilePath;    // IniFolder + "Quillenmark.ini"
extern bool IsPortable;
// The interface font, seeded from the system font; the settings may override it.
extern QString GUIFont;
extern int GUIFontSize;

inline constexpr quint32 SettingsWriteTimeoutMs = 5000;

struct TSettingsPaths {
    QString AppFolder;
    QString DataFolder;
    QString IniFolder;
    QString IniFilePath;
    bool IsPortable = false;
    // "Ini/Portable.ini" lies beside the executable: a real portable install,
    // as opposed to the fall-back when the per-user folder cannot be made.
    bool HasPortableMarker = false;
};

// Decides between the portable and the per-user layout for an executable in
// ExecutableFolder, AppDataFolder being the user's configuration folder, and
// creates the settings folder.
TSettingsPaths ResolveSettingsPaths(const QString &ExecutableFolder, const QString &AppDataFolder);

// Sets the globals above once per process; later calls return at once.
void InitSettingsPaths();
// GUIFont and GUIFontSize := the system's interface font (GUI processes only).
void SeedInterfaceFont();

// An INI object on FileName holding its write lock, trying again every 100 ms
// while another process holds the file, for at most TimeoutMs; nothing (with a
// warning in the program log, and the reason in LastError) when time runs out.
std::unique_ptr<TMemIniFile> OpenSettingsIniWithRetry(const QString &FileName, quint32 TimeoutMs,
                                                      QString *LastError = nullptr);

// The page shown once after a portable copy was installed.
QUrl PortableWelcomePage();

// First start of a freshly installed portable copy: when the installer left
// General/url in "Portable.ini", the welcome page is opened (through OpenUrl)
// and the key removed. Raises EIniFileError when the marker cannot be written.
void HandlePortableFirstRun(const std::function<bool(const QUrl &)> &OpenUrl);

// Removes files older versions left beside the executable. Runs for a real
// portable install only, and once per program version.
void DeleteObsoleteAppFiles();
void DeleteFileIfExists(const QString &Path);
void DeleteFolderTree(const QString &Folder);

// Process exit: frees the settings lists and cleans a portable install.
void FinalizeSettings();

} // namespace foundation
