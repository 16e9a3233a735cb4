#pragma once

#include "panels/frmFilter.h"

// The filter dialog run for the focused panel: filled from its pane's
// stored filter, the answer stored for that pane (the left pane's options
// for the left panel, the right pane's for the right one; a search tab's
// panel stores nothing) and applied as the panel's list filter, or to
// select or deselect the matching items.
namespace shell {

class TfrmMainGui;

void ShowFilterDialog(TfrmMainGui &Window, panels::TFilterUsage Usage);

} // namespace shell
