#include "viewer/uViewerModule.h"

#include "foundation/libMsgDlgFcts.h"
#include "platform/ModuleLibrary.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace viewer {

namespace {

constexpr char ViewerLibraryName[] = "libqm_viewer.so";

struct TViewerEntries {
    TRunViewerRoleEntry RunViewerRole = nullptr;
    TMakePreviewViewerEntry MakePreviewViewer = nullptr;
};

TViewerEntries &ViewerEntries()
{
    static TViewerEntries entries;
    return entries;
}

template <typename TEntry>
bool FindEntry(const char *Name, TEntry &Entry, QString &Error)
{
    Entry = platform::ModuleEntryAs<TEntry>(ViewerLibraryName, Name, Error);
    return Entry != nullptr;
}

// Told when the event loop runs again, from its own stack: the code that
// asked for the viewer keeps no pointer across the dialog.
void TellLoadFailureLater(const QString &Error)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [Error] { foundation::ShowErrorMessage(nullptr, Error); });
}

} // namespace

bool LoadViewerModule(QString &Error)
{
    TViewerEntries &entries = ViewerEntries();
    if (entries.RunViewerRole)
        return true;
    TViewerEntries found;
    if (!FindEntry(MakePreviewViewerEntryName, found.MakePreviewViewer, Error)
        || !FindEntry(RunViewerRoleEntryName, found.RunViewerRole, Error))
        return false;
    entries = found;
    return true;
}

void PrepareWebEngineEnvironment()
{
    // Web pages render in software: the engine's GPU process shows black
    // pages on virtual displays, and a file viewer gains nothing from it.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // The engine refuses to start its sandbox as root and ends the process;
    // without this a preview sheet showing a page took the main window down.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

int RunViewerRoleFromModule(const QStringList &Arguments)
{
    QString error;
    if (!LoadViewerModule(error)) {
        std::fprintf(stderr, "Quillenmark: %s\n", qUtf8Printable(error));
        foundation::ShowErrorMessage(nullptr, error);
        return 1;
    }
    return ViewerEntries().RunViewerRole(Arguments);
}

// The library is loaded on a worker the first time; a load that failed
// lets the maker try, and tell why.
bool PreviewViewerReady(QObject *Owner, std::function<void()> Again)
{
    static bool loadFailed = false;
    const QString library = QLatin1String(ViewerLibraryName);
    if (loadFailed || platform::IsModuleReady(library))
        return true;
    platform::LoadModuleInBackground(library, nullptr, Owner, [Again = std::move(Again)](const QString &Error) {
        loadFailed = !Error.isEmpty();
        Again();
    });
    return false;
}

TPreviewViewer *MakePreviewViewerFromModule(QWidget *Parent)
{
    QString error;
    if (!LoadViewerModule(error)) {
        TellLoadFailureLater(error);
        return nullptr;
    }
    return ViewerEntries().MakePreviewViewer(Parent);
}

} // namespace viewer
