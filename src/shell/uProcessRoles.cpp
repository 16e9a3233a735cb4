#include "shell/uProcessRoles.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsPaths.h"
#include "platform/TerminationSignals.h"
#include "shell/QMOptionsUnit.h"
#include "shell/frmMainGui.h"
#include "shell/uExitWatchdog.h"
#include "foundation/uLanguageManager.h"
#include "panels/uRecordDisposal.h"
#include "shell/uQMListerManager.h"
#include "shell/uSingleInst.h"
#include "shell/uSkinFiles.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

namespace shell {

namespace {

constexpr int EnglishLanguageID = 1033;
// The spare viewer starts once the window had this long to settle, so its
// start-up does not slow the window's own.
constexpr int SpareViewerDelayMs = 2000;

const QLatin1String GeneralSection("General");

bool argumentIs(const QString &argument, const char *name)
{
    return argument.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

int SettingsLanguageID()
{
    try {
        return foundation::TMemIniFile(foundation::IniFilePath)
            .ReadInteger(GeneralSection, QStringLiteral("LanguageID"), EnglishLanguageID);
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
        return EnglishLanguageID;
    }
}

bool SettingsRunOnce()
{
    try {
        return foundation::TMemIniFile(foundation::IniFilePath).ReadBool(GeneralSection, QStringLiteral("RunOnce"), false);
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
        return false;
    }
}

// Once the window shows: start-up measurements end the program as soon as
// it shows (QM_QUIT_WHEN_SHOWN), or once both panels' lists are filled and
// painted (QM_QUIT_WHEN_LISTED), or keep it without a spare viewer
// (QM_NO_SPARE_VIEWER: F3 as it is before the spare is ready).
void MainWindowShown(TfrmMainGui &MainWindow)
{
    if (qEnvironmentVariableIsSet("QM_QUIT_WHEN_SHOWN")) {
        QTimer::singleShot(0, &MainWindow, &QWidget::close);
    } else if (qEnvironmentVariableIsSet("QM_QUIT_WHEN_LISTED")) {
        const QPointer<TfrmMainGui> window(&MainWindow);
        const auto closeWhenPainted = [window] {
            window->repaint();
            window->close();
        };
        if (MainWindow.PanelsFilling())
            QObject::connect(&MainWindow, &TfrmMainGui::PanelsFilled, &MainWindow, closeWhenPainted);
        else
            QTimer::singleShot(0, &MainWindow, closeWhenPainted);
    } else if (!qEnvironmentVariableIsSet("QM_NO_SPARE_VIEWER")) {
        QTimer::singleShot(SpareViewerDelayMs, &MainWindow, [] { GetListerManager().SetKeepSpareViewer(true); });
    }
}

// The window is built in steps inside the event loop, so a splash can
// paint while start-up is slow and a termination signal is read at any
// moment. A signal during the build lets it finish, then closes the window
// through its normal path without showing it.
int runMainWindow(platform::TerminationSignals &Termination)
{
    TfrmMainGui mainWindow(TfrmMainGui::DeferConstruction);
    TStartUpRunner startUp(mainWindow.ConstructionSteps());
    QObject::connect(&Termination, &platform::TerminationSignals::terminationRequested, &mainWindow,
                     [&mainWindow, &startUp] {
                         if (startUp.IsRunning())
                             startUp.RequestTermination();
                         else
                             mainWindow.EndSession();
                     });
    QObject::connect(&startUp, &TStartUpRunner::Finished, &mainWindow, [&mainWindow, &startUp] {
        if (startUp.TerminationRequested()) {
            startUp.CloseSplash();
            mainWindow.EndSession();
            return;
        }
        mainWindow.show();
        startUp.CloseSplash();
        MainWindowShown(mainWindow);
    });
    int failureCode = 0;
    QObject::connect(&startUp, &TStartUpRunner::Failed, &mainWindow,
                     [&failureCode](const QString &Message, const QString &ClassName) {
                         std::fprintf(stderr, "Quillenmark: %s (%s)\n", qUtf8Printable(Message), qUtf8Printable(ClassName));
                         failureCode = 1;
                         QCoreApplication::exit(failureCode);
                     });
    startUp.Start();
    const int loopCode = QApplication::exec();
    const int exitCode = failureCode != 0 ? failureCode : loopCode;
    // What the user keeps is written before anything can wait on a worker.
    mainWindow.SaveSession();
    panels::LeaveRecordsToTheProcessEnd();
    ArmExitWatchdog(exitCode);
    return exitCode;
}

int runMainRole(const QStringList &arguments)
{
    // Taken over first, so a signal at any moment of the start-up waits for
    // the event loop and ends the program through the window's close.
    platform::TerminationSignals termination;
    const bool skipSingleInstance = !arguments.isEmpty() && argumentIs(arguments.first(), "-New");
    if (!skipSingleInstance && SettingsRunOnce() && !SingleInstObject()->CanStartApp())
        return 0;
    // Staging folders a killed run left behind; off the window's thread.
    QThreadPool::globalInstance()->start([] { foundation::RemoveTempFoldersOfEndedRuns(); });
    const int exitCode = runMainWindow(termination);
    // A change of the options asked for a restart: the window is gone and
    // its settings saved, so the new copy ("-New": no hand-over to this one)
    // reads them and meets no old window.
    if (RestartRequested()
        && foundation::StartProgramDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("-New")}, {})
               != foundation::ShellExecuteSucceeded)
        std::fprintf(stderr, "Quillenmark: the program could not be started again.\n");
    return exitCode;
}

QHash<TProcessRole, TRoleRunner> &RegisteredRoles()
{
    static QHash<TProcessRole, TRoleRunner> roles;
    return roles;
}

void CloseWindowsAndQuit()
{
    QApplication::closeAllWindows();
    // A window that refused to close (it asks the user first) keeps the
    // role running.
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            return;
    QCoreApplication::quit();
}

int refuseRoleNotBuilt(const char *roleName)
{
    std::fprintf(stderr, "Quillenmark: the %s is not available in this version yet.\n", roleName);
    return 2;
}

} // namespace

TProcessRole ProcessRoleFromArguments(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return TProcessRole::prMain;
    const QString &first = arguments.first();
    if (argumentIs(first, "-QMViewer") || argumentIs(first, "-QMViewerIPC") || argumentIs(first, "-QMViewerSpare"))
        return TProcessRole::prViewer;
    if (argumentIs(first, "-QMDiff"))
        return TProcessRole::prComparison;
    if (arguments.size() > 1 && argumentIs(first, "-QMOperation"))
        return TProcessRole::prFileOperation;
    if (arguments.size() > 1 && argumentIs(first, "-QMHash"))
        return TProcessRole::prHashTool;
    return TProcessRole::prMain;
}

QString CommandLineInformation(const QStringList &arguments, const QString &version)
{
    if (arguments.isEmpty())
        return {};
    const QString &first = arguments.first();
    if (argumentIs(first, "--version"))
        return QStringLiteral("Quillenmark %1\n").arg(version);
    if (!argumentIs(first, "--help") && !argumentIs(first, "-h") && !argumentIs(first, "-?"))
        return {};
    return QStringLiteral(
        "Usage: quillenmark [-New] [-QMLeft FOLDER] [-QMRight FOLDER]\n"
        "       quillenmark -QMViewer FILE\n"
        "       quillenmark -QMDiff FILE1 FILE2 [SKIN]\n"
        "       quillenmark -QMHash FILE|FOLDER [SKIN]\n"
        "       quillenmark -QMHash --list LIST-FILE [SKIN]\n"
        "       quillenmark -QMOperation COMMAND-FILE [WINDOW SKIN]\n"
        "       quillenmark --help | --version\n"
        "\n"
        "The first argument chooses the role; switches are read in any letter case.\n"
        "\n"
        "File manager (no role switch):\n"
        "  -New              open a new window even when settings ask for a single\n"
        "                    instance; otherwise a running window takes over the\n"
        "                    panel folders of a second start\n"
        "  -QMLeft FOLDER    the folder of the left panel\n"
        "  -QMRight FOLDER   the folder of the right panel\n"
        "                    (-QMLeft and -QMRight come first, in either order;\n"
        "                    a folder that does not exist opens its nearest\n"
        "                    existing parent, and the events log says so)\n"
        "\n"
        "Hash tool:\n"
        "  -QMHash FILE|FOLDER [SKIN]\n"
        "                    the hash tool on one file or folder\n"
        "  -QMHash --list LIST-FILE [SKIN]\n"
        "                    the hash tool on the files and folders of a list (one\n"
        "                    path a line); the list stays unless it is the hand-over\n"
        "                    list the file manager wrote in its private temporary\n"
        "                    folder, which is deleted after reading\n"
        "\n"
        "Viewer:\n"
        "  -QMViewer FILE|FOLDER [SKIN]\n"
        "                    the viewer on one file or folder (-QMViewerIPC and\n"
        "                    -QMViewerSpare are the forms the file manager starts\n"
        "                    it with)\n"
        "\n"
        "Comparison:\n"
        "  -QMDiff FILE1 FILE2 [SKIN]\n"
        "                    the comparison of two files, or of two folders\n"
        "\n"
        "File operation:\n"
        "  -QMOperation COMMAND-FILE [WINDOW SKIN]\n"
        "                    performs a command file with raised rights, as the\n"
        "                    file manager starts it; WINDOW is the local socket\n"
        "                    of the window told to refresh its panels at the end\n"
        "\n"
        "  --help, -h, -?    show this text\n"
        "  --version         show the version\n");
}

int InstallerLanguageID(const QString &LanguageName)
{
    static const struct {
        const char *Name;
        int ID;
    } languages[] = {
        {"Arabic", 1025}, {"ChineseSimplified", 2052}, {"Czech", 1029},   {"Danish", 1030},   {"Dutch", 1043},
        {"English", 1033}, {"French", 1036},           {"German", 1031},  {"Hungarian", 1038}, {"Italian", 1040},
        {"Japanese", 1041}, {"Polish", 1045},          {"Russian", 1049}, {"Slovak", 1051},   {"Spanish", 1034},
        {"Slovenian", 1060}, {"Swedish", 1053},
    };
    for (const auto &language : languages)
        if (LanguageName == QLatin1String(language.Name))
            return language.ID;
    return 0;
}

int ApplyInstallerHandOver(const QString &HandOverPath)
{
    if (!QFileInfo::exists(HandOverPath))
        return 0;
    QString name;
    try {
        name = foundation::TMemIniFile(HandOverPath).ReadString(GeneralSection, QStringLiteral("LanguageName"), QString());
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
    QFile::remove(HandOverPath);
    return name.isEmpty() ? 0 : InstallerLanguageID(name);
}

void ChooseStartLanguage(foundation::TLanguageManager &Manager, int InstallerLanguage, int SettingsLanguage)
{
    Manager.SetCurrentLanguageID(InstallerLanguage != 0 ? InstallerLanguage : SettingsLanguage);
    if (Manager.CurrentLanguageID() == 0)
        Manager.SetCurrentLanguageID(EnglishLanguageID);
}

int RunStartUp(const QStringList &arguments)
{
    const int installerLanguage = ApplyInstallerHandOver(foundation::IniFolder + QLatin1String("Installer.ini"));
    foundation::TLanguageManager &languages = foundation::LanguageManager();
    languages.SetDefaultLanguageID(0);
    languages.ScanForLangFiles(foundation::AppFolder + QLatin1String("Lang/"));
    ChooseStartLanguage(languages, installerLanguage, SettingsLanguageID());
    // The skins loaded from disk once are there in every role's windows.
    foundation::SetSkinFileRegistrar(RegisterSkinFile);
    return RunProcessRole(ProcessRoleFromArguments(arguments), arguments);
}

void RegisterProcessRole(TProcessRole role, TRoleRunner runner)
{
    RegisteredRoles().insert(role, std::move(runner));
}

// The name a role's windows and messages carry, in the language in force.
QString RoleTitle(TProcessRole role)
{
    switch (role) {
    case TProcessRole::prViewer:
        return foundation::LangConst("QMTitleViewer");
    case TProcessRole::prComparison:
        return foundation::LangConst("QMTitleDiff");
    case TProcessRole::prFileOperation:
        return foundation::LangConst("QMTitleOperation");
    default:
        return QString();
    }
}

int RunProcessRole(TProcessRole role, const QStringList &arguments)
{
    // The main window's title names the program itself; the others carry
    // their role's name beside theirs.
    if (const QString title = RoleTitle(role);
        !title.isEmpty() && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setApplicationDisplayName(title);
    if (const TRoleRunner runner = RegisteredRoles().value(role)) {
        if (role == TProcessRole::prFileOperation)
            return runner(arguments);
        // A logout or `kill` closes the windows as the user would (each
        // keeps its placement and settings and removes its temporary
        // files); the role then ends with its own exit code. Taken over
        // before the window exists, so a signal waits for the event loop.
        platform::TerminationSignals termination;
        QObject::connect(&termination, &platform::TerminationSignals::terminationRequested, &termination,
                         CloseWindowsAndQuit);
        return runner(arguments);
    }
    switch (role) {
    case TProcessRole::prMain:
        return runMainRole(arguments);
    case TProcessRole::prViewer:
        return refuseRoleNotBuilt("viewer");
    case TProcessRole::prComparison:
        return refuseRoleNotBuilt("comparison window");
    case TProcessRole::prFileOperation:
        return refuseRoleNotBuilt("elevated file operation");
    case TProcessRole::prHashTool:
        return refuseRoleNotBuilt("hash tool");
    }
    return 1;
}

} // namespace shell
