#pragma once

#include <functional>

class QWidget;

// The options dialog is the main window's; the viewer opens it at its own
// page. The program lends it at its start, so the viewer needs nothing of
// the main window's library.
namespace viewer {

// Shows the options at the viewers' page, modal over Parent; calls Applied
// after the user applied them.
using TViewerOptionsDialog = std::function<void(QWidget *Parent, std::function<void()> Applied)>;
void RegisterViewerOptionsDialog(TViewerOptionsDialog Dialog);

// False (nothing shown) when no dialog was registered.
bool ShowViewerOptionsDialog(QWidget *Parent, std::function<void()> Applied);

} // namespace viewer
