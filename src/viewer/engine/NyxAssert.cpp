/*
 * Turns messages and failed conditions into C++ exceptions, storing ENyException's text as UTF-8.
 */
#include "viewer/engine/NyxAssert.h"

namespace viewer {

ENyException::ENyException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

void NyAssert(bool condition, const char *text)
{
    if (!condition)
        throw EAssertionFailed(QString::fromUtf8(text));
}

} // namespace viewer
