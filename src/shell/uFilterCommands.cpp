/*
 * Runs the filter dialog for the focused panel and hands its answer to the panel's frame. The
 * option globals of one side are reached through a bundle of references, so filling the dialog and
 * storing its answer work on the same variables. The dialog runs an event loop of its own, so the
 * dialog and the panel are checked again before the answer is used. Storing concerns the two main
 * panels, applying whichever panel had the focus.
 */
#include "shell/uFilterCommands.h"

#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "shell/frmMainGui.h"
#include "shell/uPanelItems.h"

#include <QPointer>

namespace shell {

namespace {

// A pane's stored filter, the option globals of one side.
struct TPaneFilter {
    // The members are references, so a write through any copy of the struct changes the global
    // itself.
    QString &Name;
    QDateTime &ModFrom, &ModTo, &CreatFrom, &CreatTo, &LastAccFrom, &LastAccTo;
    int &Attributes;
    bool &OnName, &OnModDate, &OnCreatDate, &OnLastAccDate, &OnAttributes;
};

// The braces fill the members by position: two dates or two flags swapped here would still compile
// and store under the wrong option.
TPaneFilter PaneFilter(bool Left)
{
    using namespace foundation;
    if (Left)
        return {CurrentFilterNameLV1,         CurrentFilterModDateFromLV1,     CurrentFilterModDateToLV1,
                CurrentFilterCreatDateFromLV1, CurrentFilterCreatDateToLV1,     CurrentFilterLastAccDateFromLV1,
                CurrentFilterLastAccDateToLV1, CurrentFilterAttributesLV1,      ApplyFilterFNLV1,
                ApplyFilterModLV1,             ApplyFilterCreatLV1,             ApplyFilterLastAccLV1,
                ApplyFilterAttributesLV1};
    return {CurrentFilterNameLV2,         CurrentFilterModDateFromLV2,     CurrentFilterModDateToLV2,
            CurrentFilterCreatDateFromLV2, CurrentFilterCreatDateToLV2,     CurrentFilterLastAccDateFromLV2,
            CurrentFilterLastAccDateToLV2, CurrentFilterAttributesLV2,      ApplyFilterFNLV2,
            ApplyFilterModLV2,             ApplyFilterCreatLV2,             ApplyFilterLastAccLV2,
            ApplyFilterAttributesLV2};
}

panels::TFilterForm FormOf(const TPaneFilter &Pane)
{
    panels::TFilterForm form;
    form.Name = Pane.Name;
    form.History = foundation::FilterHistory;
    form.OnName = Pane.OnName;
    form.OnModDate = Pane.OnModDate;
    form.OnCreatDate = Pane.OnCreatDate;
    form.OnLastAccDate = Pane.OnLastAccDate;
    form.OnAttributes = Pane.OnAttributes;
    form.ModFrom = Pane.ModFrom;
    form.ModTo = Pane.ModTo;
    form.CreatFrom = Pane.CreatFrom;
    form.CreatTo = Pane.CreatTo;
    form.LastAccFrom = Pane.LastAccFrom;
    form.LastAccTo = Pane.LastAccTo;
    form.Attributes = Pane.Attributes;
    return form;
}

// Pane comes by value, yet the assignments reach the globals through its references. The history
// is left out because ShowFilterDialog adds to it separately.
void Store(const panels::TFilterForm &Form, TPaneFilter Pane)
{
    Pane.Name = Form.Name;
    Pane.OnName = Form.OnName;
    Pane.OnModDate = Form.OnModDate;
    Pane.OnCreatDate = Form.OnCreatDate;
    Pane.OnLastAccDate = Form.OnLastAccDate;
    Pane.OnAttributes = Form.OnAttributes;
    Pane.ModFrom = Form.ModFrom;
    Pane.ModTo = Form.ModTo;
    Pane.CreatFrom = Form.CreatFrom;
    Pane.CreatTo = Form.CreatTo;
    Pane.LastAccFrom = Form.LastAccFrom;
    Pane.LastAccTo = Form.LastAccTo;
    Pane.Attributes = Form.Attributes;
}

// The first call makes the dialog as a child of the window, which owns it; later calls find that
// same one again.
panels::TfrmFilterSettings *FilterDialog(TfrmMainGui &Window)
{
    auto *dialog = Window.findChild<panels::TfrmFilterSettings *>(QString(), Qt::FindDirectChildrenOnly);
    return dialog ? dialog : new panels::TfrmFilterSettings(&Window);
}

// Through the frame, which repaints the rows and the status line at once.
void Apply(panels::TFrame2 *Frame, const panels::TFilterAttributes &Record, panels::TFilterUsage Usage)
{
    // The record has to be set before the refresh or the selection that works with it.
    if (Usage == panels::fuFilterList) {
        Frame->ResetFilter(Record);
        Frame->tbToolRefreshClick(true);
        return;
    }
    Frame->ResetSelFilter(Record);
    if (Usage == panels::fuSelect)
        Frame->SelectByFilter();
    else
        Frame->DeSelectByFilter();
}

} // namespace

void ShowFilterDialog(TfrmMainGui &Window, panels::TFilterUsage Usage)
{
    const QPointer<panels::TfrmFilterSettings> dialog = FilterDialog(Window);
    dialog->FilterUsage = Usage;
    const QPointer<TPanelSlot> panel = Window.FocusedPanel();
    if (!panel)
        return;
    // Taken before the dialog runs. A search tab's panel is neither frame, so left is false and
    // the dialog opens with the right pane's filter.
    const bool mainPanel = panel == Window.Frame21 || panel == Window.Frame22;
    const bool left = panel == Window.Frame21;
    dialog->SetForm(FormOf(PaneFilter(left)));
    const int answer = dialog->exec();
    // The keys go on where they were: in the panel's list.
    if (panel)
        panel->FocusList();
    if (answer != QDialog::Accepted || !dialog || !panel)
        return;
    panels::TFilterForm form = dialog->Form();
    // A name enters the history only when filtering by name is switched on; the dialog then gets
    // the list with the new entry.
    if (form.OnName) {
        foundation::AddToFilterHistory(form.Name);
        form.History = foundation::FilterHistory;
        dialog->SetForm(form);
    }
    if (mainPanel)
        Store(form, PaneFilter(left));
    // A search tab's panel gets what was entered, though nothing is stored.
    if (panels::TFrame2 *frame = FrameOf(panel))
        Apply(frame, dialog->FilterAttributes(), Usage);
}

} // namespace shell
