#pragma once

#include <QString>

class QWidget;

namespace fileops {

// What the file operations need of the program's main window, which stands
// above them: the window their questions, alerts and progress windows centre
// on and flash, its events log, which keeps what went wrong, and its
// single-instance socket, which an elevated operation tells when it is
// done. The main window installs its host; without one (the elevated role,
// the tools) there is no main window and nothing is logged.
class IFileOpsHost {
public:
    // Null while no main window exists.
    virtual QWidget *MainWindow() const = 0;
    virtual void LogEvent(const QString &Text) = 0;
    virtual QString InstanceServerPath() const = 0;

protected:
    ~IFileOpsHost() = default;
};

// The host lives as long as the program; null removes it.
void SetFileOpsHost(IFileOpsHost *Host);
// Null while none is installed.
IFileOpsHost *FileOpsHost();

} // namespace fileops
