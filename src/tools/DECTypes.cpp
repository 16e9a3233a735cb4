/*
 * Builds the exception texts, stored as UTF-8 in runtime_error so that Message can decode them
 * unchanged.
 */
#include "tools/DECTypes.h"

namespace tools {

EDECException::EDECException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

EDECAbstractError::EDECAbstractError(const QString &className)
    : EDECException(QStringLiteral("Abstract Error: %1 is not implemented").arg(className))
{
}

} // namespace tools
