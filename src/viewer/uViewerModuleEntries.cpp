/*
 * Forwards two C-linkage entry points to the viewer's own code; the assertions stop the build when
 * a signature drifts from its declared pointer type.
 */
#include "viewer/uViewerModuleEntries.h"

#include "viewer/frmQMListerOut.h"
#include "viewer/uViewerPreview.h"

#include <type_traits>

static_assert(std::is_same_v<decltype(&qm_viewer_run_role), viewer::TRunViewerRoleEntry>);
static_assert(std::is_same_v<decltype(&qm_viewer_make_preview), viewer::TMakePreviewViewerEntry>);

int qm_viewer_run_role(const QStringList &Arguments)
{
    return viewer::RunViewerRole(Arguments);
}

viewer::TPreviewViewer *qm_viewer_make_preview(QWidget *Parent)
{
    return new viewer::TViewerPreview(Parent);
}
