#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;

// The main window's commands on the focused panel's menus, info tip, path
// editing and disk, the terminal in the panel's folder, network drives, the
// skin switch and the elevated new instance.
namespace shell {

class TfrmMainGui;

// The terminal started by "Show command line": the desktop's chosen
// terminal emulator unless set (tests point it at a recorder).
extern QString TerminalProgram;
extern QString QMTerminalMissing;
// Path, or its nearest parent that exists; empty for a relative path.
QString NearestExistingFolder(const QString &Path);

void CreateWindowCommands(TfrmMainGui &Window);
// A command whose part is not built yet: shown disabled with a tip saying
// so, and its keys put that tip in the status bar instead of doing nothing.
QAction *AddNotBuiltYet(TfrmMainGui &Window, const QString &Name, const QString &Tip,
                        const QList<QKeySequence> &Keys = {});
// The text a menu shows for keys: the numeric pad's keys as "Num +".
QString KeysText(const QKeySequence &Keys);
void ApplyWindowCommandTexts(TfrmMainGui &Window);
void CheckWindowSwitches(TfrmMainGui &Window);

} // namespace shell
