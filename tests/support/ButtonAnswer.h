#pragma once

#include "foundation/SynTaskDialogVNX.h"

// A scripted task dialog's answer: the dialog closed with that button.
inline foundation::TTaskDialogAnswer ButtonAnswer(int Button)
{
    foundation::TTaskDialogAnswer given;
    given.Answer = Button;
    return given;
}
