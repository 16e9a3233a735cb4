#pragma once

#include <QString>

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
void ApplyWindowCommandTexts(TfrmMainGui &Window);
void CheckWindowSwitches(TfrmMainGui &Window);

} // namespace shell
