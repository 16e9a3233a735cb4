#pragma once

// The hash tool and the comparison run in processes of their own; their
// library is loaded by such a process at its start, not linked: the main
// window and the viewer start without relocating it.
namespace app {

// Registers both roles; a library that cannot be loaded is told on the
// standard error and in a message box, naming it and why.
void RegisterToolRoles();

} // namespace app
