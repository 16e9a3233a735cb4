#pragma once

namespace foundation {

// Runs the start-up steps of the foundation modules in their fixed order
// (version and OS facts first). C++ static initialisation cannot promise an
// order across units, so every process role calls this once, explicitly,
// after creating its application object; finalize() undoes it in reverse.
void initialize();
void finalize();

} // namespace foundation
