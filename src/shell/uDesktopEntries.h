#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Desktop entries (".desktop" files): reading their main group, taking
// their command apart as the desktop-entry rules say, and listing the
// installed applications of the XDG data folders. Programs are always
// started from an argument vector; nothing here goes through a shell.
namespace shell {

struct TDesktopEntry {
    QString FilePath;
    // The desktop-file id: the path under "applications/" with "/" as "-".
    QString Id;
    QString Type;
    QString Name;
    QString Comment;
    QString Exec;
    QString TryExec;
    QString Icon;
    // The working folder the entry asks for.
    QString Path;
    bool NoDisplay = false;
    bool Hidden = false;
    bool Terminal = false;
};

// The "[Desktop Entry]" group of a file's text; localised names follow
// Locale ("de_AT" tries "de_AT", then "de"). False when the group or its
// Type is missing.
bool ParseDesktopEntry(const QByteArray &Content, const QString &Locale, TDesktopEntry &Entry);
// The same from a file in the user's locale; false when it cannot be read.
bool ReadDesktopEntry(const QString &FilePath, TDesktopEntry &Entry);

// An argument text split as a desktop entry's command is: blanks separate,
// double quotes group, and inside quotes a backslash keeps the next '"',
// '`', '$' or '\'. False (and nothing split) for an unclosed quote.
bool SplitDesktopArguments(const QString &Text, QStringList &Arguments);

// The programs to start for a desktop entry's command (Exec): "%f" and
// "%u" give one start per file, "%F" and "%U" all files at once, "%%" a
// percent sign; other field codes are dropped. A file is an argument of its
// own, or, in an argument written in quotes, quoted for the shell that
// reads it (see platform/CommandFieldCodes.h). Extra arguments go where the
// first file code stands alone, before the files; without one, at the end
// (and the files after them when there is no file code). Each answer starts
// with the program. Refused (nullopt, Error telling why) for a command that
// cannot be read or filled safely.
std::optional<QList<QStringList>> DesktopCommandLines(const QString &Exec, const QStringList &Extra,
                                                     const QStringList &Files, QString *Error = nullptr);

// The data folders whose "applications" folders hold the installed
// programs, in precedence order: XDG_DATA_HOME, then XDG_DATA_DIRS.
QStringList ApplicationDataFolders();
// The applications of these data folders: entries of Type Application that
// are shown (neither NoDisplay nor Hidden) and whose TryExec program exists,
// each desktop-file id once (the first folder wins), sorted by name without
// regard to case.
QList<TDesktopEntry> InstalledApplications(const QStringList &DataFolders);

} // namespace shell
