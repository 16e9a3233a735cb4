#include "foundation/uFileTimeTexts.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <ctime>

using namespace foundation;

namespace {

// File-time texts keep the local offset of each moment, on either side of a
// daylight-saving change and in any order, although the offset is worked
// out once per span between two changes. The zone is set before any text
// is asked for in this process.
TEST(FileTimeTexts, FollowDaylightSavingChanges)
{
    qputenv("TZ", "Europe/Paris");
    tzset();
    const QTimeZone paris("Europe/Paris");
    ASSERT_TRUE(paris.isValid());
    struct Moment {
        QDateTime Utc;
        const char *Text;
    };
    const Moment moments[] = {
        {QDateTime(QDate(2021, 3, 28), QTime(0, 59, 59), Qt::UTC), "3/28/21 1:59:59 AM"},
        {QDateTime(QDate(2021, 3, 28), QTime(1, 0, 0), Qt::UTC), "3/28/21 3:00:00 AM"},
        {QDateTime(QDate(2021, 10, 31), QTime(0, 30, 0), Qt::UTC), "10/31/21 2:30:00 AM"},
        {QDateTime(QDate(2021, 10, 31), QTime(1, 30, 0), Qt::UTC), "10/31/21 2:30:00 AM"},
        {QDateTime(QDate(2021, 3, 28), QTime(0, 59, 59), Qt::UTC), "3/28/21 1:59:59 AM"},
        {QDateTime(QDate(2021, 7, 1), QTime(22, 0, 0), Qt::UTC), "7/2/21"},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 0, 0), Qt::UTC), "1/1/00"},
        {QDateTime(QDate(2021, 10, 31), QTime(1, 0, 0), Qt::UTC), "10/31/21 2:00:00 AM"},
    };
    for (const Moment &moment : moments) {
        platform::FindData data;
        data.ftLastWriteTime = platform::FileTimeFromDateTime(moment.Utc);
        EXPECT_EQ(FindDataWriteTimeText(data), QString::fromLatin1(moment.Text))
            << moment.Utc.toString(Qt::ISODate).toStdString();
    }
}

} // namespace
