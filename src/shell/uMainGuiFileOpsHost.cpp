/*
 * Hands the file operations their link to the main window and its instance. The window is searched
 * for at each call and no pointer to it is kept; while there is none, MainWindow returns null and
 * log lines are dropped.
 */
#include "shell/uMainGuiFileOpsHost.h"

#include "fileops/uFileOpsHost.h"
#include "shell/frmMainGui.h"
#include "shell/uSingleInst.h"

#include <QApplication>

namespace shell {

namespace {

class TMainGuiFileOpsHost final : public fileops::IFileOpsHost {
public:
    QWidget *MainWindow() const override { return MainGui(); }

    void LogEvent(const QString &Text) override
    {
        if (TfrmMainGui *gui = MainGui())
            gui->LogEvent(Text);
    }

    QString InstanceServerPath() const override { return SingleInstObject()->ServerPath(); }

private:
    static TfrmMainGui *MainGui()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *gui = qobject_cast<TfrmMainGui *>(widget))
                return gui;
        return nullptr;
    }
};

} // namespace

void InstallMainGuiFileOpsHost()
{
    // Static, since SetFileOpsHost gets a bare pointer.
    static TMainGuiFileOpsHost host;
    fileops::SetFileOpsHost(&host);
}

} // namespace shell
