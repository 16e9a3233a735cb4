#pragma once

#include <QKeySequence>
#include <QList>

// The main window's commands on its panels: navigation, selection, name
// lists for the clipboard, file operations across the panels, show and hide
// switches, the pane arrangements, the tool launchers and the filters, with
// the menus that hold them. Each command runs on the focused panel, or on
// the left or right one when its name ends in L or R.
namespace shell {

class TfrmMainGui;

extern QString QMTabsHidden;
extern QString QMNoSelectionToRestore;
extern QString QMNotAnArchive;

struct TCommandShortcut {
    const char *Action;
    QKeySequence Keys;
    QKeySequence SecondaryKeys = {};
};
// The commands' keys; the window sets them only while a panel has the
// focus, so that they never take keys from an edit box.
const QList<TCommandShortcut> &MainGuiCommandShortcuts();

void CreateMainGuiCommands(TfrmMainGui &Window);
void ApplyMainGuiCommandTexts(TfrmMainGui &Window);
// The switches show the option globals (after the settings were read).
void CheckMainGuiSwitches(TfrmMainGui &Window);

// Pane arrangements. Widths are rounded to the nearest integer, halves to
// even.
int RoundHalfToEven(double Value);
// The left width that gives the left side Percent of both widths.
int ArrangedLeftWidth(int Left, int Right, int Percent);
// The proportion saved for widths the user arranged: an integer division.
int SplitterPercentOf(int Left, int Right);

} // namespace shell
