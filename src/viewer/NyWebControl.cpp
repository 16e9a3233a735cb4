/*
 * Adapts the web view to the viewer's common control interface and exports the plain C function
 * through which the web mode's library hands out such a control.
 */
#include "viewer/NyWebControl.h"

#include "viewer/NyWebBrowser.h"
#include "viewer/uViewerModes.h"

#include <QIODevice>
#include <QUrl>

#include <type_traits>

// Stops the build if the exported function and the type its callers use ever drift apart.
static_assert(std::is_same_v<decltype(&qm_viewer_make_web_control), viewer::TMakeWebModeControlEntry>);

namespace viewer {

TNyWebControl::TNyWebControl(QWidget *AParent)
    : FBrowser(new TNyWebBrowser(AParent))
{
    FBrowser->setObjectName(QStringLiteral("VWebBrowser"));
}

QWidget *TNyWebControl::Widget()
{
    return FBrowser;
}

bool TNyWebControl::LoadFile(const QString &AFileName)
{
    // The load runs on after this returns; its end is told by the view's OnWebDocumentComplete.
    FBrowser->NavigateFile(AFileName);
    return true;
}

bool TNyWebControl::LoadStream(QIODevice *AStream)
{
    if (!AStream)
        return false;
    AStream->seek(0);
    FBrowser->setContent(AStream->readAll(), QStringLiteral("text/html"));
    return true;
}

void TNyWebControl::Unload()
{
    // A blank page: the document shown before lets go of its file.
    FBrowser->setUrl(QUrl(QStringLiteral("about:blank")));
}

} // namespace viewer

viewer::TNyViewerModeControl *qm_viewer_make_web_control(QWidget *AParent)
{
    return new viewer::TNyWebControl(AParent);
}
