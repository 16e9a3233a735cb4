#pragma once

// For measurements from outside: the steady clock's nanoseconds (the same
// clock in every process) written to the file that the environment
// variable Variable names, so a bench can time a moment inside the program.
// Nothing is written when the variable is unset.
namespace foundation {

void NoteTimeStamp(const char *Variable);

} // namespace foundation
