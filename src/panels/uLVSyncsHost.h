#pragma once

#include <QFlags>
#include <Qt>

// What a list model may ask of the list-view host that shows its items: the
// item count, the focus, repaints, scrolling, hit tests, the update bracket,
// the sort arrow and the column list; and which list model it shows. The
// models drive the host through this interface only, so they can be driven
// and checked without any widget.
namespace panels {

class TBaseFrmLVModel;
class TQMColumnHeader;

enum TLVViewMode { vmReport, vmReportLarge, vmIcon, vmList, vmThumbs };

// Keys and buttons held during a mouse, key or drag event.
enum TShiftStateFlag {
    ssShift = 0x1,
    ssAlt = 0x2,
    ssCtrl = 0x4,
    ssLeft = 0x8,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};
Q_DECLARE_FLAGS(TShiftState, TShiftStateFlag)

inline TShiftState ShiftStateOf(Qt::KeyboardModifiers Keys, Qt::MouseButtons Buttons)
{
    TShiftState state;
    state.setFlag(ssShift, Keys.testFlag(Qt::ShiftModifier));
    state.setFlag(ssAlt, Keys.testFlag(Qt::AltModifier));
    state.setFlag(ssCtrl, Keys.testFlag(Qt::ControlModifier));
    state.setFlag(ssLeft, Buttons.testFlag(Qt::LeftButton));
    state.setFlag(ssRight, Buttons.testFlag(Qt::RightButton));
    state.setFlag(ssMiddle, Buttons.testFlag(Qt::MiddleButton));
    return state;
}

class ILVSyncsHost {
public:
    virtual ~ILVSyncsHost() = default;

    virtual quint32 ItemsCount() const = 0;
    virtual void SetItemsCount(quint32 Value) = 0;
    // -1 when no item has the focus.
    virtual int FocusedItemIndex() const = 0;
    virtual void SetFocusedItemIndex(int Value) = 0;
    // Indexes outside the count are ignored.
    virtual void RepaintItem(int ItemIndex) = 0;
    virtual void RepaintAll() = 0;
    virtual void MakeVisible(int ItemIndex, bool Partial) = 0;
    // The item at a point of the list's client area, -1 for none.
    virtual int GetItemAt(int X, int Y) const = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Clears the arrow of every report column and shows aImageIndex on
    // ColumnIndex.
    virtual void SetSortingHeaderIcon(int ColumnIndex, int aImageIndex) = 0;
    virtual TQMColumnHeader *QMColumnHeaders() = 0;
    // The list model whose items are shown; null for none. Whoever frees a
    // list model shown resets it first.
    virtual void SetListModel(TBaseFrmLVModel *Model) = 0;
    // Setting the current mode again rebuilds the columns for it.
    virtual TLVViewMode ViewMode() const = 0;
    virtual void SetViewMode(TLVViewMode Value) = 0;
};

} // namespace panels

Q_DECLARE_OPERATORS_FOR_FLAGS(panels::TShiftState)
