#pragma once

#include "viewer/NyViewer.h"

#include <QString>

#include <memory>

class QWidget;

// The viewer's heavy modes live in libraries of their own, loaded the first
// time a file needs them: the web view (the web engine), the document view
// (the PDF, DjVu and help-file readers) and the code view (QScintilla). A
// viewer loads only the mode it shows.
namespace viewer {

class TCodeView;
class TDocView;

// The entries those libraries export with C linkage, under these names.
using TMakeWebModeControlEntry = TNyViewerModeControl *(*)(QWidget *AParent);
using TMakeDocViewEntry = TDocView *(*)(QWidget *AParent);
inline constexpr char WebModeLibrary[] = "libqm_viewer_web.so";
inline constexpr char MakeWebModeControlEntryName[] = "qm_viewer_make_web_control";
inline constexpr char DocViewLibrary[] = "libqm_viewer_docs.so";
inline constexpr char MakeDocViewEntryName[] = "qm_viewer_make_doc_view";
using TMakeCodeViewEntry = TCodeView *(*)(QWidget *AParent);
inline constexpr char CodeViewLibrary[] = "libqm_viewer_code.so";
inline constexpr char MakeCodeViewEntryName[] = "qm_viewer_make_code_view";

// Has every OpenGL context of the process share one, as the application
// object does when asked before it exists; the web engine needs it, and
// the visualiser keeps its context when it moves to the full screen
// window. Made when first needed: made with the application object, it
// would load the OpenGL driver, and its compiler, before any first map.
void ShareOpenGLContexts();

// The web mode's control; null when its library cannot be loaded, and the
// user is told why once the event loop runs again.
std::unique_ptr<TNyViewerModeControl> MakeWebModeControl(QWidget *AParent);
// A document view, a child of AParent; null when its library cannot be
// loaded, with the reason in Error.
TDocView *MakeDocView(QWidget *AParent, QString &Error);
// A code view, a child of AParent; null when its library cannot be loaded,
// with the reason in Error.
TCodeView *MakeCodeView(QWidget *AParent, QString &Error);

} // namespace viewer
