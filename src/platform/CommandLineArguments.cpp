/*
 * Decodes argv from index 1 on, so a command line with the name alone gives an empty list.
 */
#include "platform/CommandLineArguments.h"

#include "platform/FileNameCodec.h"

namespace platform {

QStringList CommandLineArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << FileNameToText(QByteArray(argv[i]));
    return arguments;
}

} // namespace platform
