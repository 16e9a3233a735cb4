#pragma once

#include "platform/FindData.h"

#include <QString>

// The file times of a listing as the user reads them: the locale's short
// date and long time, in the local time zone; empty for a zero time.
namespace foundation {

QString FindDataWriteTimeText(const platform::FindData &findData);
QString FindDataAccessTimeText(const platform::FindData &findData);
QString FindDataCreationTimeText(const platform::FindData &findData);

} // namespace foundation
