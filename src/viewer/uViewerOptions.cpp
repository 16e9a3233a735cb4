#include "viewer/uViewerOptions.h"

#include <utility>

namespace viewer {

namespace {

TViewerOptionsDialog &RegisteredDialog()
{
    static TViewerOptionsDialog dialog;
    return dialog;
}

} // namespace

void RegisterViewerOptionsDialog(TViewerOptionsDialog Dialog)
{
    RegisteredDialog() = std::move(Dialog);
}

bool ShowViewerOptionsDialog(QWidget *Parent, std::function<void()> Applied)
{
    // A copy: the dialog runs the event loop, in which another registration
    // may replace the registered one.
    const TViewerOptionsDialog dialog = RegisteredDialog();
    if (!dialog)
        return false;
    dialog(Parent, std::move(Applied));
    return true;
}

} // namespace viewer
