#pragma once

// What a benchmark of a whole panel frame needs before the frame is built:
// an application object, settings and caches in a folder of its own, and the
// shell-folder model. Made once per process.

#include "../tests/panels/ShellFolderListProbe.h"
#include "../tests/support/PanelGlobals.h"

#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "panels/frmLVControler.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

inline void PreparePanelApplication(const char *Name)
{
    static std::unique_ptr<QTemporaryDir> home;
    static std::unique_ptr<QApplication> application;
    if (application)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    home = std::make_unique<QTemporaryDir>();
    QDir(home->path()).mkpath(QStringLiteral("config"));
    QDir(home->path()).mkpath(QStringLiteral("cache"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home->filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home->filePath(QStringLiteral("cache"))));
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(Name), nullptr};
    application = std::make_unique<QApplication>(argc, argv);
    foundation::IniFilePath = home->filePath(QStringLiteral("config/Quillenmark.ini"));
    foundation::LoadSettings(foundation::IniFilePath);
    InitPanelGlobals();
    panels::ShellFolderListMaker = [] { return std::make_unique<panels::TShellFolderListProbe>(); };
}
