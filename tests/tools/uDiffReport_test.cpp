/*
 * Checks difference reports by giving them to GNU patch: a report made from two texts must turn
 * the first file into the second, byte for byte. Side reads a file into lines, Report compares two
 * such sides and builds the report, and Patch applies it in a temporary folder, so the patch
 * program must be installed. Further tests compare the report's text and its time stamps with
 * fixed strings.
 */
#include "support/GeneratedText.h"
#include "tools/Diff.h"
#include "tools/uDiffReport.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>


using namespace tools;

namespace {

// A file that cannot be opened reads as empty, so a caller that must tell the two apart has to
// check that the file exists.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file as the line reader gives it: lines without breaks, the break
// style, and whether the text ends with a break.
TDiffReportFile Side(const QString &path, const QString &name)
{
    const QString text = QString::fromUtf8(ReadAll(path));
    TDiffReportFile side;
    side.FileName = name;
    side.Modified = QFileInfo(path).lastModified();
    // One CRLF anywhere makes CRLF the break for the whole text. A text without any break counts
    // as LF.
    side.LineBreak = text.contains(u"\r\n") ? "\r\n" : "\n";
    // Splitting an empty text would give one empty line, but an empty file has no lines at all.
    if (text.isEmpty())
        return side;
    side.Lines = text.split(QString::fromUtf8(side.LineBreak));
    // "a\nb\n" splits into "a", "b" and "", and the empty last item means a final break. "a\nb"
    // ends with "b", so there is none. A lone "\n" gives two empty items and, after the removal,
    // one empty line.
    side.FinalLineBreak = side.Lines.last().isEmpty();
    if (side.FinalLineBreak)
        side.Lines.removeLast();
    return side;
}

// Compares the lines exactly, as the comparison frame does by default.
QByteArray Report(const TDiffReportFile &file1, const TDiffReportFile &file2)
{
    // The lists run parallel to the lines, so an index into the hashes is also an index into
    // Lines.
    QList<quint32> hashes1;
    QList<quint32> hashes2;
    for (const QString &line : file1.Lines)
        hashes1 << HashLine(line, false, false);
    for (const QString &line : file2.Lines)
        hashes2 << HashLine(line, false, false);
    TDiff diff;
    // Different lines can share a 32-bit hash, so the callback compares the texts themselves.
    // HashLine and SameLine get the same two flags; if these differed, lines that count as equal
    // could have unequal hashes.
    EXPECT_TRUE(diff.Execute(hashes1, hashes2, algNP, [&](int i1, int i2) {
        return SameLine(file1.Lines[i1], file2.Lines[i2], false, false);
    }));
    return BuildDiffReport(file1, file2, diff.CompareList());
}

// Runs GNU patch in folder; the file to patch is named, or else taken
// from the report's header.
bool Patch(const QString &folder, const QString &reportPath, const QString &target, QString &output)
{
    QProcess patch;
    patch.setWorkingDirectory(folder);
    // Error messages go into the same output, so a failing test can show them.
    patch.setProcessChannelMode(QProcess::MergedChannels);
    // With --batch patch asks no questions, which nobody could answer here. The second option
    // keeps it from leaving backup files when a hunk does not fit exactly.
    QStringList arguments = {QStringLiteral("--batch"), QStringLiteral("--no-backup-if-mismatch"),
                             QStringLiteral("-i"), reportPath};
    if (!target.isEmpty())
        arguments << target;
    patch.start(QStringLiteral("patch"), arguments);
    // Also false when patch could not be started. The output then stays as the caller passed it.
    if (!patch.waitForFinished(60000))
        return false;
    output = QString::fromUtf8(patch.readAll());
    // The exit code means something only after a normal exit; patch gives 0 when every hunk was
    // applied.
    return patch.exitStatus() == QProcess::NormalExit && patch.exitCode() == 0;
}

class DiffReportTest : public TempDirTest {};

} // namespace

TEST_F(DiffReportTest, PatchTurnsTheFirstFileIntoTheSecond)
{
    // The cases cover changes at the start, middle and end, empty files, missing final breaks,
    // both break styles, and lines that begin like the report's own markers.
    struct Case {
        const char *name;
        QByteArray text1;
        QByteArray text2;
    } const cases[] = {
        {"line modified", "a\nb\nc\n", "a\nx\nc\n"},
        {"inserted at the start", "a\nb\n", "new\na\nb\n"},
        {"inserted in the middle", "a\nb\nc\nd\n", "a\nb\nX\nc\nd\n"},
        {"inserted at the end", "a\nb\n", "a\nb\nc\nd\n"},
        {"first deleted", "a\nb\nc\n", "b\nc\n"},
        {"middle deleted", "a\nb\nc\n", "a\nc\n"},
        {"last deleted", "a\nb\nc\n", "a\nb\n"},
        {"three deleted, two added", "k\na\nb\nc\nk\n", "k\nx\ny\nk\n"},
        {"two deleted, three added", "k\na\nb\nk\n", "k\nx\ny\nz\nk\n"},
        {"empty first file", "", "a\nb\n"},
        {"empty second file", "a\nb\n", ""},
        {"a lone line break removed", "\n", ""},
        {"empty last line removed", "a\n\n", "a\n"},
        {"first without final break", "a\nb", "a\nb\n"},
        {"second without final break", "a\nb\n", "a\nb"},
        {"both without final break, last lines differ", "a\nb", "a\nc"},
        {"both without final break, change above", "a\nb", "x\nb"},
        {"first without final break, line added after", "a\nb", "a\nb\nc\n"},
        {"last line deleted from a text without final break", "a\nb", "a\n"},
        {"CRLF against LF", "a\r\nb\r\n", "a\nb\n"},
        {"CRLF on both sides", "a\r\nb\r\nc\r\n", "a\r\nx\r\nc\r\n"},
        {"letter case and blanks count", "Foo\n  bar\nbaz\n", "foo\nbar\nbaz\n"},
        {"non-ASCII text", "gr\xc3\xbc\xc3\x9f" "e\n\xe6\x97\xa5\xe6\x9c\xac\n", "gr\xc3\xbc\xc3\x9f" "e\n\xe6\x97\xa5\n"},
        {"lines that look like report syntax", "--- a\n+++ b\n@@ x\n", "--- a\n@@ y\n\\ x\n"},
        {"10,000 lines with scattered changes", ManyLines(10000, 0, 0), ManyLines(10000, 10, 7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder named after it, so no case finds files left by another.
        const QString folder = makeDir(QString::fromUtf8(c.name));
        const QString path1 = writeFile(QString::fromUtf8(c.name) + "/first.txt", c.text1);
        const QString path2 = writeFile(QString::fromUtf8(c.name) + "/expected/second.txt", c.text2);
        const QByteArray report = Report(Side(path1, path1), Side(path2, path2));
        const QString reportPath = writeFile(QString::fromUtf8(c.name) + "/report.diff", report);
        QString output;
        // The target is named, so this test does not depend on how patch reads the file names in
        // the header.
        if (!Patch(folder, reportPath, path1, output)) {
            // Records the failure and goes on, so one bad case does not hide the others.
            ADD_FAILURE() << output.toStdString() << report.toStdString();
            continue;
        }
        EXPECT_EQ(ReadAll(path1), c.text2) << report.toStdString();
        // A missing file would also read as empty and so pass the check above when the second text
        // is empty; patch can delete a file that it empties.
        EXPECT_TRUE(QFileInfo::exists(path1));
    }
}

TEST_F(DiffReportTest, PatchFindsTheFileByTheNameInTheHeader)
{
    // The second name holds a line break, a backslash and a quotation mark, which the header has
    // to escape for patch to read the name back.
    for (const QString &name : {QStringLiteral("my file.txt"), QStringLiteral("odd\nname\\\".txt")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = makeDir(QStringLiteral("by name"));
        const QString path1 = writeFile(QStringLiteral("by name/") + name, "a\nb\n");
        const QString path2 = writeFile(QStringLiteral("expected.txt"), "a\nc\n");
        const QByteArray report = Report(Side(path1, name), Side(path2, name));
        // Two header lines, the hunk line, "-b" and "+c" make 5. A raw line break in the name
        // would add one to each header line and give 7.
        EXPECT_EQ(report.count('\n'), 5) << "a name never breaks a header line";
        const QString reportPath = writeFile(QStringLiteral("report.diff"), report);
        QString output;
        // Without a target, patch must find the file in its working folder by the name in the
        // header.
        ASSERT_TRUE(Patch(folder, reportPath, QString(), output)) << output.toStdString();
        EXPECT_EQ(ReadAll(path1), "a\nc\n");
    }
}

TEST_F(DiffReportTest, ReportReadsAsExpected)
{
    TDiffReportFile file1;
    file1.FileName = QStringLiteral("/data/left.txt");
    // The zone is an offset in seconds: 3600 appears as +0100 in the stamp.
    file1.Modified = QDateTime(QDate(2024, 3, 1), QTime(12, 34, 56, 789), QTimeZone(3600));
    file1.Lines = QStringList{"a", "b", "c"};
    TDiffReportFile file2 = file1;
    file2.FileName = QStringLiteral("/data/right.txt");
    file2.Modified = QDateTime(QDate(2024, 7, 1), QTime(8, 0), QTimeZone(7200));
    file2.Lines = QStringList{"a", "x", "c"};
    EXPECT_EQ(Report(file1, file2),
              "--- /data/left.txt\t2024-03-01 12:34:56.789 +0100\n"
              "+++ /data/right.txt\t2024-07-01 08:00:00.000 +0200\n"
              "@@ -2,1 +2,1 @@\n"
              "-b\n"
              "+x\n");

    // An insertion names the line it follows on the side without lines.
    file2.Lines = QStringList{"a", "b", "X", "c"};
    EXPECT_TRUE(Report(file1, file2).endsWith("@@ -2,0 +3,1 @@\n+X\n"));
    // Identical texts give no hunk.
    EXPECT_FALSE(Report(file1, file1).contains("@@"));
    // Two texts without lines must give no hunk either.
    file1.Lines.clear();
    EXPECT_FALSE(Report(file1, file1).contains("@@"));
}

TEST(DiffReportStampTest, ZoneIsTheOffsetInForceAtThatTime)
{
    const QDate date(2023, 12, 31);
    // The 5 milliseconds must appear padded to three digits, as .005.
    const QTime time(23, 59, 59, 5);
    // Half-hour zones test the minutes on both sides of zero: -(3 * 3600 + 1800) is -12600 seconds
    // and must give -0330, where rounding the hours down would give -04. The Berlin times show
    // that the date in the stamp decides: +0200 in July, +0100 in January.
    struct Case {
        QDateTime time;
        const char *stamp;
    } const cases[] = {
        {QDateTime(date, time, QTimeZone(3600)), "2023-12-31 23:59:59.005 +0100"},
        {QDateTime(date, time, QTimeZone(-5 * 3600)), "2023-12-31 23:59:59.005 -0500"},
        {QDateTime(date, time, QTimeZone(5 * 3600 + 1800)), "2023-12-31 23:59:59.005 +0530"},
        {QDateTime(date, time, QTimeZone(-(3 * 3600 + 1800))), "2023-12-31 23:59:59.005 -0330"},
        {QDateTime(date, time, QTimeZone::utc()), "2023-12-31 23:59:59.005 +0000"},
        {QDateTime(QDate(2024, 7, 1), QTime(12, 0), QTimeZone("Europe/Berlin")), "2024-07-01 12:00:00.000 +0200"},
        {QDateTime(QDate(2024, 1, 1), QTime(12, 0), QTimeZone("Europe/Berlin")), "2024-01-01 12:00:00.000 +0100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(DiffReportStamp(c.time), QString::fromUtf8(c.stamp));
    }
}
