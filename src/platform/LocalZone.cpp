#include "platform/LocalZone.h"

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace platform {

TLocalZoneOnce::TLocalZoneOnce()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    // Read now with TZ unset, so a zone changed since the last conversion
    // is the one kept.
    ::tzset();
    // The file the C library reads when TZ is unset; the colon asks for it
    // to be read as a file.
    FSet = qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
}

TLocalZoneOnce::~TLocalZoneOnce()
{
    if (FSet)
        qunsetenv("TZ");
}

} // namespace platform
