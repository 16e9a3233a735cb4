#include "panels/frmDiskInfos.h"

#include <array>

#include <QComboBox>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace panels;

namespace {

// df's size, used and available bytes of a mount.
std::optional<std::array<quint64, 3>> Df(const QString &Root)
{
    QProcess df;
    df.start(QStringLiteral("df"), {"-B1", "--output=size,used,avail", Root});
    if (!df.waitForFinished(30000) || df.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> lines = df.readAllStandardOutput().split('\n');
    const QList<QByteArray> fields = lines.value(1).simplified().split(' ');
    if (fields.size() != 3)
        return std::nullopt;
    return std::array<quint64, 3>{fields[0].toULongLong(), fields[1].toULongLong(), fields[2].toULongLong()};
}

// The plain number in front of "(... unit)".
quint64 PlainBytes(const QString &Value)
{
    return QLocale().toULongLong(Value.section(QLatin1Char(' '), 0, 0));
}

} // namespace

TEST(DiskInfos, SerialAndUnitsAreFormattedAsShown)
{
    EXPECT_EQ(FormatVolumeSerial(0xABCD), QStringLiteral("0000-ABCD"));
    EXPECT_EQ(FormatVolumeSerial(0x12345678ABCDEF01ull), QStringLiteral("ABCD-EF01")) << "the low 32 bits";
    struct Case {
        quint64 bytes;
        const char *shown;
    };
    const Case cases[] = {
        {0, "0 o"},
        {1024, "1,024 o"},
        {1536, "1.5 Ko"},
        {3ull << 30, "3 Go"},
        {5ull << 40, "5,120 Go"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatDiskUnits(c.bytes), QString::fromLatin1(c.shown)) << c.bytes;
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatDiskUnits(1536), QStringLiteral("1,5 Ko"));
    QLocale::setDefault(before);
}

// Other programs write to the disk meanwhile, even between two runs of df
// (a file written and removed again), so only the total is compared with
// df's; the free bytes only have to lie within the total.
TEST(DiskInfos, FiguresOfTheRootEqualDf)
{
    TDiskInfos dialog;
    dialog.DiskToAnalyse = QStringLiteral("/");
    const std::optional<std::array<quint64, 3>> df = Df(QStringLiteral("/"));
    dialog.Populate();
    ASSERT_TRUE(df);
    const quint64 total = PlainBytes(dialog.Value(1, QStringLiteral("Total bytes")));
    EXPECT_EQ(total, (*df)[0]);
    const quint64 available = PlainBytes(dialog.Value(1, QStringLiteral("Free bytes")));
    EXPECT_LE(available, total);
    EXPECT_FALSE(dialog.Value(1, QStringLiteral("Free clusters")).isEmpty());
    EXPECT_EQ(dialog.DriveList()->currentText(), QStringLiteral("[/]"));
    EXPECT_FALSE(dialog.Value(2, QStringLiteral("File system")).isEmpty());
    const int percent = int(qint64(dialog.Gauge()->value()) * 100 / dialog.Gauge()->maximum());
    EXPECT_LE(std::abs(dialog.GaugeColor().red() - UsageColor(percent).red()), 2);
}

TEST(DiskInfos, AFileSystemThatCannotBeQueriedShowsNoStaleFigures)
{
    TDiskInfos dialog;
    dialog.DiskToAnalyse = QStringLiteral("/");
    dialog.Populate();
    ASSERT_FALSE(dialog.Value(1, QStringLiteral("Total clusters")).isEmpty());
    dialog.DiskToAnalyse = QStringLiteral("/no/such/mount");
    dialog.Populate();
    EXPECT_EQ(dialog.Value(1, QStringLiteral("Total clusters")), QString());
    EXPECT_EQ(dialog.Value(1, QStringLiteral("Total bytes")), QStringLiteral("Not ready"));
    EXPECT_EQ(dialog.Value(0, QStringLiteral("Serial number")), QStringLiteral("Not ready"));
    EXPECT_EQ(dialog.Gauge()->value(), 0);
}

TEST(DiskInfos, TypingInTheDriveListDoesNothingAndEscapeCloses)
{
    TDiskInfos dialog;
    dialog.DiskToAnalyse = QStringLiteral("/");
    dialog.Populate();
    dialog.show();
    const int chosen = dialog.DriveList()->currentIndex();
    QTest::keyClicks(dialog.DriveList(), QStringLiteral("zq/"));
    EXPECT_EQ(dialog.DriveList()->currentIndex(), chosen);
    EXPECT_EQ(dialog.Value(0, QStringLiteral("Drive type")), QStringLiteral("Fixed drive"));
    QTest::keyClick(dialog.DriveList(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}
