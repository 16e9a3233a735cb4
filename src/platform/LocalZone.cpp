/*
 * Sets the process's time zone variable and converts local dates and times to file times.
 * FileTimeOf first tries the span of UTC moments that LearnSpan stored, within which one offset
 * holds; outside it QDateTime does the full conversion and a new span is learned around the
 * result.
 */
#include "platform/LocalZone.h"

#include "platform/FindData.h"

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <ctime>
#include <limits>

namespace platform {

void NameTheSystemZoneForTheRun()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    // The colon asks for the file to be read as a file.
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    ::tzset();
}

namespace {

constexpr qint64 MSecsPerDay = 24 * 60 * 60 * 1000;
constexpr qint64 UnixEpochJulianDay = 2440588;

} // namespace

TLocalFileTimes::TLocalFileTimes()
    : FZone(QTimeZone::systemTimeZone())
{
}

quint64 TLocalFileTimes::FileTimeOf(const QDate &Date, const QTime &Time)
{
    if (!Date.isValid() || !Time.isValid())
        return 0;
    // 1970-01-02 01:00 gives 86400000 + 3600000 = 90000000; an offset of 3600 seconds then makes
    // it 86400000 in UTC.
    const qint64 localMSecs = (Date.toJulianDay() - UnixEpochJulianDay) * MSecsPerDay + Time.msecsSinceStartOfDay();
    const qint64 utcMSecs = localMSecs - qint64(FOffsetSeconds) * 1000;
    if (utcMSecs >= FFromMSecs && utcMSecs < FToMSecs)
        return FileTimeFromDateTime(QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::UTC));
    const QDateTime local(Date, Time);
    if (local.isValid())
        LearnSpan(local.toMSecsSinceEpoch(), local.offsetFromUtc());
    return FileTimeFromDateTime(local);
}

// Keeps the span around UtcMSecs where the zone's offset is OffsetSeconds,
// less a day at each end, when the zone agrees with the local conversion.
void TLocalFileTimes::LearnSpan(qint64 UtcMSecs, int OffsetSeconds)
{
    // Cleared first, so an early return leaves an empty span that no time can match.
    FFromMSecs = FToMSecs = 0;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(UtcMSecs, Qt::UTC);
    if (!FZone.isValid() || FZone.offsetFromUtc(at) != OffsetSeconds)
        return;
    qint64 from = std::numeric_limits<qint64>::min() / 2;
    qint64 to = std::numeric_limits<qint64>::max() / 2;
    if (FZone.hasTransitions()) {
        // previousTransition looks strictly before its argument, so the added millisecond includes
        // a transition at this very moment.
        const QTimeZone::OffsetData previous = FZone.previousTransition(at.addMSecs(1));
        const QTimeZone::OffsetData next = FZone.nextTransition(at);
        // Local times near a transition can be skipped or occur twice, so the day beside it is
        // left to the full conversion.
        if (previous.atUtc.isValid())
            from = previous.atUtc.toMSecsSinceEpoch() + MSecsPerDay;
        if (next.atUtc.isValid())
            to = next.atUtc.toMSecsSinceEpoch() - MSecsPerDay;
    }
    FFromMSecs = from;
    FToMSecs = to;
    FOffsetSeconds = OffsetSeconds;
}

} // namespace platform

