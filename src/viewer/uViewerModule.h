#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// The viewer (its process role and the frame of the preview sheets) lives
// in a library of its own, with the web engine, the document readers and
// the media libraries it needs. The main window loads it the first time a
// preview sheet shows a file, the viewer role at its start: a process that
// never shows a viewer never maps those libraries.
namespace viewer {

// The viewer a preview sheet of the main window shows.
class TPreviewViewer : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Shows the files (the first one); Temporary files are the viewer's to
    // delete once it no longer shows them. An empty list shows nothing.
    virtual void ShowFiles(const QStringList &Files, bool Temporary) = 0;
    virtual QString ShownFile() const = 0;

Q_SIGNALS:
    // The user asks to close the preview.
    void CloseRequested();
};

// The entries the viewer library exports with C linkage, under these names.
using TRunViewerRoleEntry = int (*)(const QStringList &Arguments);
using TMakePreviewViewerEntry = TPreviewViewer *(*)(QWidget *Parent);
inline constexpr char RunViewerRoleEntryName[] = "qm_viewer_run_role";
inline constexpr char MakePreviewViewerEntryName[] = "qm_viewer_make_preview";

// Loads the viewer library once (the library stays for the life of the
// process). False when it cannot be loaded or lacks an entry; Error then
// says why, in the user's words, naming the library.
bool LoadViewerModule(QString &Error);

// Sets what the viewer's web engine reads from the environment when it
// starts: in every process that can show a page (the viewer, the main
// window's preview sheets), before the application object and any thread.
void PrepareWebEngineEnvironment();

// The viewer role and the preview sheets' viewer, reached through the
// library, loaded on first need. A library that cannot be loaded is told to
// the user, never a silent nothing.
int RunViewerRoleFromModule(const QStringList &Arguments);
TPreviewViewer *MakePreviewViewerFromModule(QWidget *Parent);
// Whether MakePreviewViewerFromModule can make a viewer now without waiting
// on the disk; if not, the library is loaded on a worker and Again is called
// once it is, unless Owner is gone by then.
bool PreviewViewerReady(QObject *Owner, std::function<void()> Again);

} // namespace viewer
