#include "platform/LocalZone.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

using platform::TLocalZoneOnce;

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

// Without TZ, the zone is named while the object lives, to the same times,
// and TZ is unset again after.
TEST_F(LocalZoneTest, NamesTheSystemZoneForItsLifeOnly)
{
    qunsetenv("TZ");
    const std::string before = LocalTimes();
    {
        const TLocalZoneOnce zone;
        EXPECT_EQ(qgetenv("TZ"), ":/etc/localtime");
        EXPECT_EQ(LocalTimes(), before);
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet("TZ"));
    EXPECT_EQ(LocalTimes(), before);
}

// A zone the user chose stays, whatever it is.
TEST_F(LocalZoneTest, LeavesAZoneTheUserSet)
{
    for (const QByteArray &chosen : {QByteArray("UTC0"), QByteArray("EST5EDT"), QByteArray("")}) {
        qputenv("TZ", chosen);
        {
            const TLocalZoneOnce zone;
            EXPECT_EQ(qgetenv("TZ"), chosen);
        }
        EXPECT_TRUE(qEnvironmentVariableIsSet("TZ"));
        EXPECT_EQ(qgetenv("TZ"), chosen);
    }
}
