#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The program's entry: the language an installer handed over, the language
// files, the language in force, and the process role the first argument
// chooses.
namespace foundation {
class TLanguageManager;
}

namespace shell {

// The five process roles of the one executable.
enum class TProcessRole { prMain, prViewer, prComparison, prFileOperation, prHashTool };

// Picks the role from the arguments after the program name. The first
// argument is compared case-insensitively; "-QMOperation" and "-QMHash"
// without a further argument fall through to the main role.
TProcessRole ProcessRoleFromArguments(const QStringList &arguments);

// The language identifier of an installer's language name (exact letter
// case); 0 for a name the table does not have.
int InstallerLanguageID(const QString &LanguageName);
// Reads General/LanguageName of the installer's hand-over file, deletes the
// file, and answers the name's identifier (0 without file or match).
int ApplyInstallerHandOver(const QString &HandOverPath);
// Makes the start language current: the installer's when it named one,
// else the settings' LanguageID; with no file for it, English is asked for,
// and without an English file the built-in texts stay.
void ChooseStartLanguage(foundation::TLanguageManager &Manager, int InstallerLanguage, int SettingsLanguage);

// What "--help" (or "-h", "-?") and "--version" as the first argument ask
// for: the text to print before ending with code 0, without any window.
// Empty for an ordinary start.
QString CommandLineInformation(const QStringList &arguments, const QString &version);

// The whole start-up: installer hand-over, language files from
// AppFolder + "Lang/", the start language, then the role. Answers the
// process exit code.
int RunStartUp(const QStringList &arguments);

// Roles whose windows live in libraries above this one (the comparison
// window) are handed in by the program at start; a role nobody registered
// says it is not available.
using TRoleRunner = std::function<int(const QStringList &arguments)>;
// The name beside a role's window titles: "Quillenmark viewer", "Quillenmark
// file operation" ... from the language constants; none for the main role
// and the hash tool, whose windows name themselves.
QString RoleTitle(TProcessRole role);
void RegisterProcessRole(TProcessRole role, TRoleRunner runner);

// Runs the main form of the chosen role until it closes; answers the
// process exit code. SIGTERM and SIGINT close a window role's windows as
// the user would, and it ends normally.
int RunProcessRole(TProcessRole role, const QStringList &arguments);

} // namespace shell
