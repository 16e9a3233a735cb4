#pragma once

#include "panels/uLVSyncsHost.h"

#include <QList>
#include <QString>

class QPainter;
class QPoint;
class QRect;
class QWidget;

// What the list-view host asks of the panel beyond the item model's roles,
// and every event it reports, under the events' own names. The panel hands one
// handler to the host; each answer left alone keeps the default the host
// starts from (not selected, no text, no image ...), so a handler overrides
// only what it answers.
namespace panels {

using TBooleanArray = QList<bool>;
using TIntegerArray = QList<int>;

class ILVSyncsHandler {
public:
    virtual ~ILVSyncsHandler() = default;

    // Item states the clicks and the rename editor depend on; the host asks
    // only for indexes inside the count.
    virtual void OnQueryFolderState(int /*ItemIndex*/, bool & /*IsFolder*/) {}
    virtual void OnQueryIsUpDirDotDot(int /*ItemIndex*/, bool & /*IsUpDir*/) {}

    // What is painted beside the roles.
    virtual void OnLVQueryThumbnail(int /*ItemIndex*/, const QRect & /*rDest*/, QPainter & /*aCanvas*/) {}
    // After an item (a cell in the report modes) has been painted.
    virtual void OnQueryAfterNodePaint(int /*ItemIndex*/, QPainter & /*aCanvas*/, const QRect & /*aCellRect*/,
                                       int /*aColumnIndex*/)
    {
    }

    // Focus, activation and menus.
    virtual void OnLVFocusChanged(QWidget * /*Sender*/, int /*OldIndex*/, int /*NewIndex*/) {}
    virtual void OnLVEnter() {}
    virtual void OnLVExit() {}
    // -1 for the empty area.
    virtual void OnLVContextPopup(int /*ItemIndex*/, const QPoint & /*MousePos*/) {}
    virtual void OnLVItemDblClick(int /*ItemIndex*/) {}
    virtual void OnLVItemCheckClicked(int /*ItemIndex*/) {}
    virtual void OnLVQueryItemLongPress(int /*ItemIndex*/) {}
    // The control wants to show a tip for an item; it shows none of its own.
    virtual void OnLVQueryDisplayInfotip(int /*ItemIndex*/) {}
    virtual void OnLVQueryHeaderClick(int /*Column*/, Qt::MouseButton /*Button*/, TShiftState /*Shift*/, int /*X*/,
                                      int /*Y*/)
    {
    }

    // Input, before the host's own handling; a key set to 0 is consumed.
    virtual void OnLVQueryKeyDown(int & /*Key*/, TShiftState /*Shift*/) {}
    virtual void OnLVQueryMouseDown(Qt::MouseButton /*Button*/, TShiftState /*Shift*/, int /*X*/, int /*Y*/) {}
    virtual void OnLVQueryMouseUp(Qt::MouseButton /*Button*/, TShiftState /*Shift*/, int /*X*/, int /*Y*/) {}
    virtual void OnLVQueryMouseMove(TShiftState /*Shift*/, int /*X*/, int /*Y*/) {}

    // Rubber band: the selection of every item when it starts, and each
    // item whose selection it changes (IsSelected is the new state).
    virtual void OnQuerySelectionSnapShot(TBooleanArray & /*SelectionArray*/) {}
    virtual void OnLVItemSelChngdByList(int /*ItemIndex*/, bool & /*IsSelected*/) {}

    // The rename editor: Enter or its button, and leaving or Escape.
    virtual void OnQueryEdited(int /*ItemIndex*/, QString & /*NewLabelValue*/) {}
    virtual void OnEditionAborted() {}
};

} // namespace panels
