#include "platform/LocalZone.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtGlobal>

#include "platform/FindData.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

using platform::TLocalFileTimes;

namespace {

// Keeps the test's TZ and puts it back.
class LocalZoneTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (FSaved)
            qputenv("TZ", *FSaved);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    const std::optional<QByteArray> FSaved =
        qEnvironmentVariableIsSet("TZ") ? std::optional<QByteArray>(qgetenv("TZ")) : std::nullopt;
};

// Local hour, daylight flag and offset of moments in winter and summer,
// each time through the calls that look at the zone again.
std::string LocalTimes()
{
    std::string text;
    for (const std::time_t moment : {std::time_t(1700000000), std::time_t(1720000000)}) {
        std::tm local = *std::localtime(&moment);
        text += std::to_string(local.tm_hour) + ' ' + std::to_string(local.tm_isdst) + ' '
            + std::to_string(local.tm_gmtoff) + ' ' + std::to_string(std::mktime(&local)) + ';';
    }
    return text;
}

} // namespace

// Without TZ, the run names the system zone, to the same times.
TEST_F(LocalZoneTest, NamesTheSystemZoneToTheSameTimes)
{
    qunsetenv("TZ");
    const std::string before = LocalTimes();
    platform::NameTheSystemZoneForTheRun();
    EXPECT_EQ(qgetenv("TZ"), ":/etc/localtime");
    EXPECT_EQ(LocalTimes(), before);
}

// A zone the user chose stays, whatever it is.
TEST_F(LocalZoneTest, LeavesAZoneTheUserSet)
{
    for (const QByteArray &chosen : {QByteArray("UTC0"), QByteArray("EST5EDT"), QByteArray("")}) {
        qputenv("TZ", chosen);
        platform::NameTheSystemZoneForTheRun();
        EXPECT_EQ(qgetenv("TZ"), chosen);
    }
}

// One converter for a whole listing gives, for every local time, the file
// time of QDateTime's local conversion: in winter and in summer, on the
// days around both changes of the clock, in the missing and the doubled
// hour, in an order that walks in and out of the spans it keeps.
TEST_F(LocalZoneTest, FileTimesOfLocalTimesEqualQDateTimes)
{
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    const struct {
        QDate Date;
        QTime Time;
    } cases[] = {
        {QDate(2024, 1, 15), QTime(12, 0)},       {QDate(2024, 7, 15), QTime(12, 0)},
        {QDate(2024, 1, 16), QTime(23, 59, 58)},  {QDate(2024, 7, 16), QTime(0, 0, 2)},
        {QDate(2024, 3, 29), QTime(2, 30)},       {QDate(2024, 3, 30), QTime(2, 30)},
        {QDate(2024, 3, 31), QTime(1, 59, 58)},   {QDate(2024, 3, 31), QTime(2, 30)},
        {QDate(2024, 3, 31), QTime(3, 0)},        {QDate(2024, 4, 1), QTime(2, 30)},
        {QDate(2024, 10, 26), QTime(2, 30)},      {QDate(2024, 10, 27), QTime(2, 30)},
        {QDate(2024, 10, 27), QTime(3, 0)},       {QDate(2024, 10, 28), QTime(2, 30)},
        {QDate(1980, 1, 1), QTime(0, 0)},         {QDate(1985, 8, 1), QTime(8, 15, 30)},
        {QDate(2107, 12, 31), QTime(23, 59, 58)}, {QDate(2024, 1, 17), QTime(6, 0)},
        {QDate(2024, 7, 17), QTime(6, 0)},        {QDate(2024, 2, 30), QTime(6, 0)},
    };
    TLocalFileTimes localTimes;
    for (int round = 0; round < 2; ++round) {
        for (const auto &at : cases) {
            const quint64 expected = platform::FileTimeFromDateTime(QDateTime(at.Date, at.Time));
            EXPECT_EQ(localTimes.FileTimeOf(at.Date, at.Time), expected)
                << at.Date.toString(Qt::ISODate).toStdString() << ' ' << at.Time.toString().toStdString();
        }
    }
    // The zone is the one named: noon is an hour ahead of UTC in winter,
    // two in summer.
    constexpr quint64 TicksPerHour = 36000000000ULL;
    EXPECT_EQ(localTimes.FileTimeOf(QDate(2024, 1, 15), QTime(12, 0)),
              platform::FileTimeFromDateTime(QDateTime(QDate(2024, 1, 15), QTime(11, 0), Qt::UTC)));
    EXPECT_EQ(localTimes.FileTimeOf(QDate(2024, 7, 15), QTime(12, 0)) + TicksPerHour,
              platform::FileTimeFromDateTime(QDateTime(QDate(2024, 7, 15), QTime(11, 0), Qt::UTC)));
    EXPECT_EQ(localTimes.FileTimeOf(QDate(2024, 2, 30), QTime(6, 0)), 0u);
}
