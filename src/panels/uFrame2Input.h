#pragma once

#include "panels/uLVSyncsHost.h"

// The key table of a panel's list: which command a key with its modifiers
// asks for. The frame carries the commands out (uFrame2ItemCommands.cpp).
namespace panels {

enum class TListKeyCommand {
    None,
    GoUpDir,
    ExecuteFocused,
    ContextMenu,
    CalcDirSize,
    ToggleAndMoveDown,
    ToggleAndMoveUp,
    Rename,
    Recycle,
    Kill,
    CutToClipboard,
    CopyToClipboard,
    PasteFromClipboard,
};

// With Shift held on a non-empty list only the context-menu keys and
// Shift+Delete count; Ctrl only with the clipboard letters.
TListKeyCommand ListKeyCommandOf(int Key, TShiftState Shift, bool ListEmpty);

} // namespace panels
