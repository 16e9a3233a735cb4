/*
 * Finds the viewer's functions in a shared library when they are first needed and forwards calls
 * to them. RegisterViewerModule hands out two forwarders, one for the viewer process role and one
 * for preview viewers. Each calls LoadViewerModule first and then goes through one static table of
 * entries. A failed load leaves that table empty, so the next call tries again.
 */
#include "shell/uViewerModule.h"

#include "foundation/libMsgDlgFcts.h"
#include "platform/ModuleLibrary.h"
#include "shell/uProcessRoles.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace shell {

namespace {

constexpr char ViewerLibraryName[] = "libqm_viewer.so";

struct TViewerEntries {
    TPrepareViewerProcessEntry PrepareViewerProcess = nullptr;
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

TPreviewViewer *MakePreviewViewerFromModule(QWidget *Parent)
{
    QString error;
    if (!LoadViewerModule(error)) {
        TellLoadFailureLater(error);
        return nullptr;
    }
    return ViewerEntries().MakePreviewViewer(Parent);
}

} // namespace

bool LoadViewerModule(QString &Error)
{
    TViewerEntries &entries = ViewerEntries();
    // RunViewerRole stands for the whole table: the entries are copied together once all three
    // were found, so this one pointer proves the others.
    if (entries.RunViewerRole)
        return true;
    // Filled apart from the shared table, so a library that lacks one entry changes nothing there.
    // The search stops at the first failure, whose reason stays in Error.
    TViewerEntries found;
    if (!FindEntry(PrepareViewerProcessEntryName, found.PrepareViewerProcess, Error)
        || !FindEntry(MakePreviewViewerEntryName, found.MakePreviewViewer, Error)
        || !FindEntry(RunViewerRoleEntryName, found.RunViewerRole, Error))
        return false;
    entries = found;
    return true;
}

void PrepareViewerModuleProcess()
{
    QString error;
    if (LoadViewerModule(error))
        ViewerEntries().PrepareViewerProcess();
}

void RegisterViewerModule()
{
    RegisterProcessRole(TProcessRole::prViewer, RunViewerRoleFromModule);
    RegisterPreviewViewerMaker(MakePreviewViewerFromModule);
}

} // namespace shell
