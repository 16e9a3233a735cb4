#pragma once

#include "foundation/libQMPIDLFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "shell/frmMainGui.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <memory>

// A main window in this process, with a settings folder, a runtime folder
// and a fixed screen of its own.
class MainWindowTest : public TempDirTest {
protected:
    void SetUp() override
    {
        FSavedRuntime = qgetenv("XDG_RUNTIME_DIR");
        QDir().mkpath(pathOf("run"));
        QFile::setPermissions(pathOf("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", pathOf("run").toUtf8());
        foundation::InitShellGlobals();
        foundation::IniFolder = makeDir("Ini") + '/';
        foundation::IniFilePath = foundation::IniFolder + "Quillenmark.ini";
        foundation::IsPortable = false;
        foundation::SetSettingsScreenOverride(foundation::TScreenFacts{96, {0, 0, 1600, 1000}, {0, 0, 1600, 1000}});
    }
    void TearDown() override
    {
        window.reset();
        foundation::SetSettingsScreenOverride(std::nullopt);
        qputenv("XDG_RUNTIME_DIR", FSavedRuntime);
    }

    void writeSettings(const QByteArray &content) { writeFile("Ini/Quillenmark.ini", content); }
    shell::TfrmMainGui &open()
    {
        window = std::make_unique<shell::TfrmMainGui>();
        return *window;
    }
    // Destroys the window, which saves the settings, and reads them back.
    std::unique_ptr<foundation::TMemIniFile> closeAndReadSettings()
    {
        window.reset();
        return std::make_unique<foundation::TMemIniFile>(foundation::IniFilePath);
    }
    static QString folderOf(const shell::TPanelSlot *panel) { return panel->FPath(); }

    std::unique_ptr<shell::TfrmMainGui> window;

private:
    QByteArray FSavedRuntime;
};

