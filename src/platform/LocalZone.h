#pragma once

#include <QDate>
#include <QTime>
#include <QTimeZone>
#include <QtGlobal>

// Local-time conversions in a loop ask the C library to look at the zone
// file again at every call (one stat of /etc/localtime each): the 7-Zip
// library turns every DOS time of a zip into UTC that way, twice an entry.
// With TZ naming the very file the C library reads when TZ is unset, every
// conversion gives what it gave before, without the stat. Set once for the
// whole run, before any thread starts: changing the environment while other
// threads read it is a race. A TZ set by the user is left as it is; a zone
// changed on the system during a run is seen by the next run.
namespace platform {

void NameTheSystemZoneForTheRun();

// Local dates and times turned into file times, for a listing that turns
// one per entry. The system zone is fetched once; between two of its
// transitions the offset stays the same, so once a conversion has shown the
// span it lies in, others well inside that span only subtract the offset.
// Within a day of a transition (where a local time may be missing or come
// twice), and outside a known span, a conversion is QDateTime's in local
// time, which every result equals.
class TLocalFileTimes {
public:
    TLocalFileTimes();

    // The file time of a local date and time; 0 when either is invalid or
    // the moment lies before 1601.
    quint64 FileTimeOf(const QDate &Date, const QTime &Time);

private:
    void LearnSpan(qint64 UtcMSecs, int OffsetSeconds);

    QTimeZone FZone;
    // The offset holds for UTC times in [FFromMSecs, FToMSecs).
    qint64 FFromMSecs = 0;
    qint64 FToMSecs = 0;
    int FOffsetSeconds = 0;
};

} // namespace platform
