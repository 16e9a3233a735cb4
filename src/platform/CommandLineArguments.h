#pragma once

#include <QStringList>

namespace platform {

// The arguments of the command line after the program's name, each turned
// into text as a file name is (see FileNameCodec.h), so that paths given
// there name the same files. Qt's own list of arguments decodes them with
// loss.
QStringList CommandLineArguments(int argc, const char *const *argv);

} // namespace platform
