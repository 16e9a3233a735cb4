#pragma once

// The progress of the program's work on its icon in the dock: the
// com.canonical.Unity.LauncherEntry "Update" signal, which docks that show
// progress listen for. Without a session bus nothing happens; the signal is
// sent, never waited for.
namespace platform {

// The desktop entry the dock knows the program by.
extern const char LauncherEntryUri[];
// The object path the signal is sent from.
extern const char LauncherEntryPath[];

// Progress from 0 to 1; Urgent marks the icon (an error waits for an answer).
void SetLauncherProgress(bool Visible, double Progress, bool Urgent);

} // namespace platform
