#pragma once

#include "foundation/MPThreadManagerQM.h"
#include "foundation/clsQMImageList.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uThumbnails.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "shell/frmMainGui.h"
#include "shell/uFrame2Slot.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/PanelGlobals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// The picture lists and thumbnails the panel frames use, with caches in a
// folder of the test's own.
class PanelEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Folder->isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Folder->path()));
        InitPanelGlobals();
    }
    void TearDown() override
    {
        FinalizePanelGlobals();
        Folder.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> Folder;
};

[[maybe_unused]] inline const auto *const ThePanelEnvironment =
    ::testing::AddGlobalTestEnvironment(new PanelEnvironment);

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

    // Written over what a save of the test left.
    void writeSettings(const QByteArray &content)
    {
        EXPECT_TRUE(WaitUntil([] { return foundation::PendingSettingsWrites() == 0; }));
        writeFile("Ini/Quillenmark.ini", content);
    }
    // The start folders fill in the background: the window is handed over
    // once both lists are filled, as a user sees it after a moment.
    shell::TfrmMainGui &open()
    {
        window = std::make_unique<shell::TfrmMainGui>();
        EXPECT_TRUE(WaitUntil([this] { return !window->PanelsFilling(); }));
        return *window;
    }
    // Both panels read their folders on a worker: true once neither does.
    bool listed() const { return WaitUntil([this] { return !window->PanelsFilling(); }); }
    // Destroys the window, which saves the settings, and reads them back.
    std::unique_ptr<foundation::TMemIniFile> closeAndReadSettings()
    {
        window.reset();
        // The saves of the settings files are written by the writer thread.
        EXPECT_TRUE(WaitUntil([] { return foundation::PendingSettingsWrites() == 0; }));
        return std::make_unique<foundation::TMemIniFile>(foundation::IniFilePath);
    }
    static QString folderOf(const shell::TPanelSlot *panel) { return panel->FPath(); }
    // The names a panel lists, in their order, without "..".
    static QStringList itemNames(const shell::TPanelSlot *panel)
    {
        panels::TFrmLVControler *controler = qobject_cast<const shell::TFrame2Slot *>(panel)->Frame()->Controler();
        QStringList names;
        for (int i = 0; i < controler->Count(); ++i)
            if (!controler->ItemIsUpDirDotDot(i))
                names.append(controler->ItemFileName(i, false));
        return names;
    }

    std::unique_ptr<shell::TfrmMainGui> window;

private:
    QByteArray FSavedRuntime;
};

