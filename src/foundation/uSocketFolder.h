#pragma once

#include <QString>

namespace foundation {

// The folder of this user's sockets and command files, with a trailing "/":
// $XDG_RUNTIME_DIR when it is this user's private folder, else the private
// temporary folder of the program; empty when neither is private (the
// main window's single instance and the viewers' connection then stay off).
QString PrivateSocketFolder();

} // namespace foundation
