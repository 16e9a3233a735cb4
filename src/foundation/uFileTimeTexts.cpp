#include "foundation/uFileTimeTexts.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <limits>
#include <optional>

namespace foundation {

using platform::FindData;

namespace {

// The texts of file times in the user's locale: the short date format and
// the long time format without its time zone (file times never show it).
// A listing asks for them on every row, and the files of one folder fall on
// few days and often share their second, so the formats are worked out
// once per locale and the texts kept for a while.
class TFileTimeTexts {
public:
    QString DateText(const QLocale &Locale, const QDate &Date)
    {
        Follow(Locale);
        QString &text = Cached(FDates, Date.toJulianDay());
        if (text.isNull())
            text = Locale.toString(Date, FDateFormat);
        return text;
    }

    QString TimeText(const QLocale &Locale, const QTime &Time)
    {
        Follow(Locale);
        QString &text = Cached(FTimes, FTimeHasMSecs ? Time.msecsSinceStartOfDay() : Time.msecsSinceStartOfDay() / 1000);
        if (text.isNull())
            text = Locale.toString(Time, FTimeFormat);
        return text;
    }

private:
    static constexpr qsizetype MaxKept = 4096;

    template <typename Key>
    static QString &Cached(QHash<Key, QString> &Texts, Key Value)
    {
        if (Texts.size() >= MaxKept && !Texts.contains(Value))
            Texts.clear();
        return Texts[Value];
    }

    void Follow(const QLocale &Locale)
    {
        static const QRegularExpression TimeZone(QStringLiteral("\\s*\\bt+\\b"));
        if (FLocale && *FLocale == Locale)
            return;
        FLocale = Locale;
        FDateFormat = Locale.dateFormat(QLocale::ShortFormat);
        FTimeFormat = Locale.timeFormat(QLocale::LongFormat).remove(TimeZone).trimmed();
        FTimeHasMSecs = FTimeFormat.contains(QLatin1Char('z'));
        FDates.clear();
        FTimes.clear();
    }

    std::optional<QLocale> FLocale;
    QString FDateFormat;
    QString FTimeFormat;
    bool FTimeHasMSecs = false;
    QHash<qint64, QString> FDates;
    QHash<int, QString> FTimes;
};

// Between two transitions of the system time zone the local offset stays
// the same, so it is worked out once per such span rather than once per
// file time; the zone itself is looked at again at most once a second.
int localOffsetAt(qint64 utcMSecs)
{
    struct TOffsetSpan {
        qint64 FromMSecs = 0; // the span is [FromMSecs, ToMSecs)
        qint64 ToMSecs = 0;
        int OffsetSeconds = 0;
    };
    thread_local TOffsetSpan span;
    thread_local QByteArray zoneId;
    thread_local QDeadlineTimer zoneCheck;
    if (zoneCheck.hasExpired()) {
        const QByteArray currentZone = QTimeZone::systemTimeZoneId();
        if (currentZone != zoneId) {
            zoneId = currentZone;
            span = {};
        }
        zoneCheck.setRemainingTime(1000);
    }
    if (utcMSecs >= span.FromMSecs && utcMSecs < span.ToMSecs)
        return span.OffsetSeconds;

    const int offset = QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::LocalTime).offsetFromUtc();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::UTC);
    span = {};
    if (zone.isValid() && zone.hasTransitions() && zone.offsetFromUtc(at) == offset) {
        const QTimeZone::OffsetData previous = zone.previousTransition(at.addMSecs(1));
        const QTimeZone::OffsetData next = zone.nextTransition(at);
        span.FromMSecs = previous.atUtc.isValid() ? previous.atUtc.toMSecsSinceEpoch()
                                                  : std::numeric_limits<qint64>::min();
        span.ToMSecs = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        span.OffsetSeconds = offset;
    }
    return offset;
}

QString fileTimeText(quint64 fileTime)
{
    if (fileTime == 0)
        return {};
    const qint64 utcMSecs = (qint64(fileTime) - platform::UnixEpochAsFileTime) / 10000;
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(utcMSecs + qint64(localOffsetAt(utcMSecs)) * 1000, Qt::UTC);
    if (!local.isValid())
        return {};
    thread_local TFileTimeTexts texts;
    const QLocale locale;
    QString text = texts.DateText(locale, local.date());
    if (local.time() != QTime(0, 0))
        text += QLatin1Char(' ') + texts.TimeText(locale, local.time());
    return text;
}

} // namespace

QString FindDataWriteTimeText(const FindData &findData)
{
    return fileTimeText(findData.ftLastWriteTime);
}

QString FindDataAccessTimeText(const FindData &findData)
{
    return fileTimeText(findData.ftLastAccessTime);
}

QString FindDataCreationTimeText(const FindData &findData)
{
    return fileTimeText(findData.ftCreationTime);
}

} // namespace foundation
