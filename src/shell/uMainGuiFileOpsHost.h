#pragma once

namespace shell {

// Makes the main window the host of the file operations
// (fileops/uFileOpsHost.h): they centre on it, flash it, log into its
// events log and tell its socket when an elevated operation ends.
void InstallMainGuiFileOpsHost();

} // namespace shell
