/*
 * Turns a key press in a panel's list into a command without touching any state. ListKeyCommandOf
 * looks at the modifiers first and hands the key to one of three tables: Ctrl, Shift or plain. A
 * key the chosen table lacks yields None instead of being tried in the next one, so Ctrl+Delete
 * does not recycle.
 */
#include "panels/uFrame2Input.h"

namespace panels {

namespace {

TListKeyCommand CtrlKeyCommand(int Key)
{
    switch (Key) {
    case Qt::Key_X:
        return TListKeyCommand::CutToClipboard;
    case Qt::Key_C:
    case Qt::Key_Insert:
        return TListKeyCommand::CopyToClipboard;
    case Qt::Key_V:
        return TListKeyCommand::PasteFromClipboard;
    default:
        return TListKeyCommand::None;
    }
}

TListKeyCommand ShiftKeyCommand(int Key)
{
    switch (Key) {
    case Qt::Key_Menu:
    case Qt::Key_F10:
        return TListKeyCommand::ContextMenu;
    case Qt::Key_Delete:
        return TListKeyCommand::Kill;
    case Qt::Key_Insert:
        return TListKeyCommand::PasteFromClipboard;
    default:
        return TListKeyCommand::None;
    }
}

TListKeyCommand PlainKeyCommand(int Key, TShiftState Shift)
{
    switch (Key) {
    case Qt::Key_Backspace:
        return TListKeyCommand::GoUpDir;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TListKeyCommand::ExecuteFocused;
    case Qt::Key_Menu:
        return TListKeyCommand::ContextMenu;
    case Qt::Key_Space:
        return TListKeyCommand::CalcDirSize;
    case Qt::Key_Insert:
        // Alt matters for Insert alone; the other plain keys give the same command with Alt held.
        return Shift.testFlag(ssAlt) ? TListKeyCommand::ToggleAndMoveUp : TListKeyCommand::ToggleAndMoveDown;
    case Qt::Key_F2:
        return TListKeyCommand::Rename;
    case Qt::Key_Delete:
        return TListKeyCommand::Recycle;
    default:
        return TListKeyCommand::None;
    }
}

} // namespace

TListKeyCommand ListKeyCommandOf(int Key, TShiftState Shift, bool ListEmpty)
{
    const bool ctrl = Shift.testFlag(ssCtrl);
    const bool shift = Shift.testFlag(ssShift);
    if (ctrl && shift)
        return TListKeyCommand::None;
    if (ctrl)
        return CtrlKeyCommand(Key);
    // On an empty list Shift is disregarded and the plain table answers, so Shift+Backspace still
    // goes up from there.
    if (shift && !ListEmpty)
        return ShiftKeyCommand(Key);
    return PlainKeyCommand(Key, Shift);
}

} // namespace panels
