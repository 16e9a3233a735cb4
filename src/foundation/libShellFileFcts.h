#pragma once

#include "platform/ItemIDList.h"
#include "platform/WinConstants.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <QStringList>

class QCompleter;
class QFontMetrics;
class QLineEdit;

// The shell-facing half of the file functions: type names and icon names
// from the MIME database, the applications registered for a file type
// (desktop entries and mimeapps.list, through GIO), a small copy/move/
// delete/rename service, the folder picker, path completion for edit boxes,
// pixel-width ellipsis, network sources of mount points and error texts.
namespace foundation {

class TPathCompletionModel;

// File attribute bits the type queries look at.
using platform::FILE_ATTRIBUTE_DIRECTORY;
using platform::FILE_ATTRIBUTE_NORMAL;

// Answer of GetAssociatedExecutable; the caller sets the Get* flags to ask
// for the optional texts. Prog_ID and App_ID are the desktop-entry id,
// App_IconRef its icon name; App_Publisher stays empty.
struct TAssociatedExececutable {
    QString FriendlyAppName;
    QString FriendlyDocName;
    QString ExecutablePath;
    QString Prog_ID;
    QString App_ID;
    QString App_IconRef;
    QString App_Publisher;
    bool GetFriendlyAppName = false;
    bool GetFriendlyDocName = false;
    bool GetProg_ID = false;
    bool GetApp_ID = false;
    bool GetApp_IconRef = false;
    bool GetApp_Publisher = false;
};

// One edit box with path completion. The completer and its model belong to
// the edit box and go with it.
struct TACRecord {
    QPointer<QLineEdit> EditBoxHandle;
    QString WorkingDir;
    QCompleter *AutoCompletion = nullptr;
    TPathCompletionModel *Strings = nullptr;
};

// Progress titles of ShellFileOperation; the main window replaces them with
// the language texts at start-up.
extern QString ShellOpTitleMove;
extern QString ShellOpTitleCopy;
extern QString ShellOpTitleDelete;
extern QString ShellOpTitleRename;

// Operation codes and flags of ShellFileOperation.
constexpr int FO_MOVE = 1;
constexpr int FO_COPY = 2;
constexpr int FO_DELETE = 3;
constexpr int FO_RENAME = 4;
constexpr quint16 FOF_MULTIDESTFILES = 0x1;
constexpr quint16 FOF_SILENT = 0x4;
constexpr quint16 FOF_RENAMEONCOLLISION = 0x8;
constexpr quint16 FOF_NOCONFIRMATION = 0x10;
constexpr quint16 FOF_ALLOWUNDO = 0x40;

// Freedesktop icon name of an extension or file name (its type's icon), or
// of a folder ("folder", "folder-open" in the open state).
QString GetFileTypeIconName(const QString &ExtOrName, bool OpenState, quint32 Attributes);
// The system image index of that icon, without touching the disk.
int GetSysIconIndexByExt(const QString &ExtOrName, bool OpenState, quint32 Attributes);
// The default application of the file's type: its executable (full path,
// empty when it cannot be found), and the texts the record asks for. Every
// text stays empty when the type has no application.
void GetAssociatedExecutable(const QString &FileName, TAssociatedExececutable &Associated);
// Every application registered for the file's type, the default first.
QList<TAssociatedExececutable> GetFileApplications(const QString &FileName);
// Starts the application (desktop-entry id) with the files; each file
// reaches it as one argument, no shell involved. On failure answers false
// with the reason in Error.
bool LaunchApplicationWithFiles(const QString &AppID, const QStringList &Files, QString &Error);
// A program's description; executables carry no version texts here, so it
// is the file name part of the path.
QString GetFileDescription(const QString &Path);

// Copies, moves, deletes (FOF_ALLOWUNDO: to the trash) or renames, right
// here (the window starts it with StartShellFileOperation instead). Targets:
// one folder for all sources, one new name for a single source, or with
// FOF_MULTIDESTFILES one target per source. An existing target is replaced
// only with FOF_NOCONFIRMATION, or a free name is picked with
// FOF_RENAMEONCOLLISION; otherwise the item is left alone and the answer is
// false. Replaced files are swapped in whole. True when every item was done.
bool ShellFileOperation(const QStringList &Sources, const QStringList &Targets, int Func, quint16 Flags);
// The same on a worker; the window's thread goes on. Without FOF_SILENT a
// progress window titled ShellOpTitle* with a cancel appears for long
// operations. Done is called on the window's thread with the answer, unless
// Context is gone by then.
void StartShellFileOperation(const QStringList &Sources, const QStringList &Targets, int Func, quint16 Flags,
                             QObject *Context, std::function<void(bool AllDone)> Done);

// Folder picker starting at Path when that is an existing folder, else on
// the desktop. Accepted: Path is the chosen folder, answer true. Cancelled:
// Path unchanged, false.
bool BrowseForFile(const QString &Title, QString &Path);
// The same with several folders chosen at once; each arrives whole in Paths.
bool BrowseForFile(const QString &Title, const QString &StartPath, QStringList &Paths);
// BrowseForFile, and the chosen folder's new absolute list (null when
// cancelled; the caller frees it). Raises platform::EOleSysError when the
// folder is gone before it could be read.
bool BrowseForFilePIDL(const QString &Title, QString &Path, PItemIDList &PIDL);

// Path completion for an edit box: relative texts complete inside
// WorkingDir; with FoldersOnly only folders are offered. A second call for
// the same edit box only changes its working folder. The process's current
// folder is never changed.
void SetEditAutoComplete(QLineEdit *Edit, bool FoldersOnly, const QString &WorkingDir);
void RemoveEditAutoComplete(QLineEdit *Edit);
// The records of every edit box with completion (main thread only).
const QList<TACRecord> &AutoCompleteList();

// The text shortened to Width pixels: with Word an ellipsis at the end,
// otherwise a path ellipsis that keeps the last path segment (five blanks
// are added when nothing needs shortening). Empty for an empty text or a
// width below 1.
QString EllipsizeText(const QFontMetrics &Metrics, const QString &Text, int Width, bool Word);
// The remote source of a network mount ("//server/share", "host:/path");
// empty for a local or unknown mount point.
QString GetNetworkDrivePath(const QString &MountPoint,
                            const QString &MountInfoFile = QStringLiteral("/proc/self/mountinfo"));
// The system's message text for an error number.
QString SysErrorText(int Code);

} // namespace foundation
