#pragma once

#include "shell/uPanelItems.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QWidget;

// The main window's commands that start other programs: the comparison
// tool (built in, or the external one of the settings), the hash tool, a
// new main instance and the editor. Every program starts with an argument
// vector, never through a shell, so no file name can change a command.
namespace shell {

class TPanelSlot;

// The program started for the comparison and hash roles and for a new
// instance: this executable unless set (tests point it at a recorder).
extern QString LauncherExecutable;
QString OwnExecutable();

// The external comparison tool's arguments: "%1" and "%2" of the pattern
// filled with the paths as platform::UserCommandArguments does (a path is
// data, text of a path is never read as a placeholder); a pattern without
// "%1" (or "%2") gets that path appended. Nullopt, Error telling why, where
// no path can be put safely.
std::optional<QStringList> ExternalDiffArguments(const QString &Pattern, const QString &First, const QString &Second,
                                                 QString *Error = nullptr);

// The hash tool's arguments for Paths: one path is handed as it is; more
// go through a list file of their own (see WriteHashListFile). Raises
// std::runtime_error with the user's text when no list can be written.
QStringList HashToolArguments(const QStringList &Paths, const QString &Skin);
// A new list file in the user's private temporary folder, readable by the
// user only: UTF-16 little-endian with a byte-order mark, one path a line.
// The hash tool deletes it after reading. Raises std::runtime_error with
// the user's text when it cannot be written or a path holds a line break.
QString WriteHashListFile(const QStringList &Paths);

// The two items "Compare items" compares, the left side's first when the
// sides are told apart; none when a panel is missing. A slot without an
// item has an empty path. A same-name lookup moves that panel's focus.
using TComparisonPair = std::pair<TPanelItem, TPanelItem>;
std::optional<TComparisonPair> ChooseComparisonPair(TPanelSlot *Focused, TPanelSlot *Opposite, bool FocusedOnRight);

// The commands themselves; messages go to Owner.
void CompareItems(QWidget *Owner, TPanelSlot *Focused, TPanelSlot *Opposite, bool FocusedOnRight);
void CompareListedPaths(QWidget *Owner, TPanelSlot *Left, TPanelSlot *Right);
void StartComparison(QWidget *Owner, const QString &First, const QString &Second);
void StartHashTool(QWidget *Owner, TPanelSlot *Focused);
void StartNewInstance(QWidget *Owner);
// The editor of the settings on the focused file; nothing for a folder.
void EditFocusedFile(QWidget *Owner, TPanelSlot *Focused);
// Opens File in the configured editor, started in Folder; a failure to
// start is told.
void EditFileWithEditor(QWidget *Owner, const QString &File, const QString &Folder);

// Message texts.
extern QString QMDiffErrSelect2ItemsToCompare;
extern QString QMDiffErrNotSameType;
extern QString QMDiffErrVirtualFolder;
extern QString QMLaunchOpsEndError;
extern QString QMErrNoItemSelected;
extern QString QMErrFileNotFound;
extern QString QMDiffToolCommandUnusable;
extern QString QMHashListNotWritten;
extern QString QMHashListLineBreak;

} // namespace shell
