/*
 * Tests a driver that keeps one ExifTool process running and writes requests to its input, the
 * parser for the JSON it answers with, and a service that handles such requests on another thread.
 * Some tests tag a JPEG with the real tool at /usr/bin/exiftool and read the values back. Others
 * point the driver at a shell script that logs its arguments and input beside itself, so the exact
 * exchange can be checked. Files that make the script slow or silent must exist before the request
 * they affect. The parser test hands over JSON text directly and starts no process.
 */
#include "platform/FileNameCodec.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "viewer/media/ExifTool.h"
#include "viewer/media/uQMMetadataMM.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

// Readable failure messages for texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace viewer;

namespace {

// Stands in for ExifTool where the real one cannot show a case: it records
// its arguments and what it reads, answers each "-execute<N>" with a reply
// naming the last file and "{ready<N>}", and sleeps before answering the
// Nth request when a file "slow<N>" lies beside it, or never answers it
// when a file "hang<N>" does.
const char *FakeTool = R"(#!/bin/sh
here=$(dirname "$0")
printf '%s\n' "$@" > "$here/argv"
n=0
while IFS= read -r line; do
  printf '%s\n' "$line" >> "$here/stdin"
  plain=$(printf '%s' "$line" | tr -d '\r')
  case "$plain" in
    -execute*)
      n=$((n+1))
      [ -f "$here/slow$n" ] && sleep 1.5
      [ -f "$here/hang$n" ] && while IFS= read -r _; do :; done
      printf '[{\n  "SourceFile": "%s",\n  "Other": {"FileName": {"desc": "File Name", "val": "%s"}}\n}]\n' "$file" "$file"
      printf '{ready%s}\n' "${plain#-execute}" ;;
    -lang|en|-stay_open|False) ;;
    *) file=$plain ;;
  esac
done
)";

// True only when the program ended by itself with exit code 0. A program that cannot be started,
// crashes or runs longer than 60 seconds gives false.
bool RunTool(const QString &Program, const QStringList &Arguments)
{
    QProcess process;
    process.start(Program, Arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The helpers return values, so they check with EXPECT rather than ASSERT, which works only in
// void functions. A failed check is reported, but the test goes on with whatever the helper
// returned.
class ExifToolTest : public TempDirTest {
protected:
    // Saves a plain JPEG as p.jpg and has the real tool write a position, an orientation and a
    // two-line comment into it. Tests that compare these values depend on the numbers given here.
    QString MakePhoto()
    {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString photo = pathOf(QStringLiteral("p.jpg"));
        EXPECT_TRUE(image.save(photo, "JPEG"));
        // No shell is involved, so the line break inside the comment argument reaches the tool
        // unchanged. The # after Orientation makes the tool take 6 as the raw number instead of a
        // description, and -overwrite_original keeps it from leaving a backup copy beside the
        // photo.
        EXPECT_TRUE(RunTool(QStringLiteral("/usr/bin/exiftool"),
                        {QStringLiteral("-overwrite_original"), QStringLiteral("-GPSLatitude=48.8584"),
                         QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSLongitude=2.2945"),
                         QStringLiteral("-GPSLongitudeRef=E"), QStringLiteral("-Orientation#=6"),
                         QStringLiteral("-Comment=a\nb"), photo}));
        return photo;
    }

    // Writes the script to tool/exiftool and makes it executable, without which it could not be
    // started. The script finds its folder from its own path, so argv, stdin, slow<N> and hang<N>
    // all lie in tool/.
    QString MakeFakeTool()
    {
        const QString tool = writeFile(QStringLiteral("tool/exiftool"), FakeTool);
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return tool;
    }

    // Copies a file to a name given as raw bytes. The target is opened with the system call
    // because a QFile name is a QString, which cannot carry bytes that are invalid in the file
    // name encoding. Returns the target name so that calls can be used as initialisers.
    static QByteArray Copy(const QString &From, const QByteArray &RawTo)
    {
        QFile source(From);
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const int fd = ::open(RawTo.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
        return RawTo;
    }
};

TEST_F(ExifToolTest, RealToolReadsBackPositionOrientationAndComment)
{
    const QString photo = MakePhoto();
    TExifToolStayOpen driver;
    driver.SetSelectedGroups(MetadataGroups);
    ASSERT_TRUE(driver.GetExifInfo(photo)) << qPrintable(driver.LastError());
    EXPECT_EQ(driver.CurrentFilename(), photo);

    // The tag is asked for in lower case on purpose: tag lookup ignores case.
    const TDescValNum latitude = driver.GetExifInfoRecord(QStringLiteral("Location"), QStringLiteral("gpslatitude"));
    ASSERT_TRUE(latitude.Exists);
    ASSERT_TRUE(latitude.HasNumericValue);
    // The numeric field holds plain decimal degrees, so it can be compared with the 48.8584 that
    // was written. The small tolerance allows for rounding when the position is stored in the
    // file.
    EXPECT_NEAR(latitude.NumericValue.toDouble(), 48.8584, 1e-6);
    EXPECT_TRUE(driver.TagsLocation().first() == QLatin1String("Location"));

    const TDescValNum orientation = driver.GetExifInfoRecord(QStringLiteral("Image"), QStringLiteral("Orientation"));
    EXPECT_EQ(orientation.NumericValue, QStringLiteral("6"));

    // The line break in the comment must come back as a backslash and the letter n, so that each
    // tag stays on a single line of the list.
    bool commentSeen = false;
    for (const QString &line : driver.TagsAll())
        if (line.startsWith(QLatin1String("Comment=")))
            commentSeen = line.endsWith(QLatin1String("=a\\nb"));
    EXPECT_TRUE(commentSeen) << qPrintable(driver.TagsAll().join(u'\n'));

    QStringList lines;
    ASSERT_TRUE(GetExifInfoAsStrings(driver, photo, lines));
    EXPECT_EQ(lines.first(), QStringLiteral("General=-"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Location=-")));
    // The photo has no video tags, so the group is absent from the reply and also gets no heading
    // in the text lines.
    EXPECT_FALSE(driver.Reply().HasGroup(CatVideo));
    EXPECT_TRUE(driver.TagsVideo().isEmpty());
    EXPECT_FALSE(lines.contains(QStringLiteral("Video=-")));
}

// What ExifTool prints for one tag of a file, as its own short output.
QString PrintedByTool(const QString &Tag, const QString &File)
{
    // The -s3 option prints the bare value without a tag name, and trimming removes the line end
    // after it. If the tool fails to run the result is empty, which the caller's comparison then
    // reports.
    QProcess process;
    process.start(QStringLiteral("/usr/bin/exiftool"), {QStringLiteral("-s3"), u'-' + Tag, File});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST_F(ExifToolTest, NumbersAreShownAsTheToolPrintsThem)
{
    // 60 x 50 pixels are 0.003 megapixels; a title of "2e104" is written
    // into the reply as a bare number far outside any integer's range.
    QImage image(60, 50, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString photo = pathOf(QStringLiteral("n.jpg"));
    ASSERT_TRUE(image.save(photo, "JPEG"));
    ASSERT_TRUE(RunTool(QStringLiteral("/usr/bin/exiftool"),
                        {QStringLiteral("-overwrite_original"), QStringLiteral("-XMP-dc:Title=2e104"), photo}));
    TExifToolStayOpen driver;
    ASSERT_TRUE(driver.GetExifInfo(photo)) << qPrintable(driver.LastError());
    struct Case {
        const char *group;
        const char *tag;
        const char *printed;
    };
    for (const Case &c : {Case{"Image", "Megapixels", "0.003"}, Case{"Image", "Title", "2e104"},
                          Case{"Image", "ImageWidth", "60"}}) {
        const QString tag = QLatin1String(c.tag);
        // The tool's own output is checked first. If this holds and the record below differs, the
        // difference arose between the JSON reply and the record, not in the tool.
        ASSERT_EQ(PrintedByTool(tag, photo), QLatin1String(c.printed)) << c.tag;
        const TDescValNum record = driver.GetExifInfoRecord(QLatin1String(c.group), tag);
        ASSERT_TRUE(record.Exists) << c.tag << qPrintable(driver.TagsAll().join(u'\n'));
        EXPECT_EQ(record.Value, QLatin1String(c.printed)) << c.tag;
    }
}

// Sends three requests through one driver and compares process ids, for a plain name, an accented
// one and one that is not valid UTF-8.
TEST_F(ExifToolTest, OneProcessServesEveryRequestAndNamesOfAnyBytes)
{
    const QString photo = MakePhoto();
    const QByteArray accented = Copy(photo, platform::TextToFileName(pathOf(QStringLiteral("é.jpg"))));
    // The byte E9 is é in Latin-1, but followed by a dot it is no valid UTF-8 sequence. This is
    // why the name is built from bytes and passed to GetExifInfoRaw.
    const QByteArray latin1 = Copy(photo, platform::TextToFileName(path()) + "/caf\xE9.jpg");
    TExifToolStayOpen driver;
    qint64 process = 0;
    for (const QByteArray &raw : {platform::TextToFileName(photo), accented, latin1}) {
        ASSERT_TRUE(driver.GetExifInfoRaw(raw)) << raw.toStdString() << ": " << qPrintable(driver.LastError());
        EXPECT_TRUE(driver.GetExifInfoRecord(QStringLiteral("Location"), QStringLiteral("GPSLongitude")).Exists);
        EXPECT_EQ(driver.CurrentFilename(), platform::FileNameToText(raw));
        // Zero marks that no id has been noted yet. The first pass stores the id, and the two
        // later passes must find the same one.
        if (process == 0)
            process = driver.InternalProcess();
        EXPECT_EQ(driver.InternalProcess(), process);
    }
    // The name held as text reaches the same file.
    EXPECT_TRUE(driver.GetExifInfo(platform::FileNameToText(latin1)));
}

// The tool reads one argument per line, so a line break in a name would turn its rest into a
// separate argument. With "p.jpg\n-all=" the second line would be -all=, which tells ExifTool to
// delete the metadata.
TEST_F(ExifToolTest, NamesHoldingLineBreaksAreRefused)
{
    MakePhoto();
    TExifToolStayOpen driver;
    driver.SetExifToolPath(MakeFakeTool());
    for (const QString &name : {pathOf(QStringLiteral("p.jpg\n-all=")), pathOf(QStringLiteral("x\r-if\r1"))}) {
        EXPECT_FALSE(driver.GetExifInfo(name));
        EXPECT_TRUE(driver.LastError().contains(QLatin1String("line break"))) << qPrintable(driver.LastError());
    }
    // The script creates this log with the first line it reads, so its absence shows that no part
    // of the request was sent.
    EXPECT_FALSE(QFile::exists(pathOf(QStringLiteral("tool/stdin"))));
}

// Covers a named pipe, a folder and a name that does not exist. Opening a pipe for reading blocks
// until something writes to it, so such a name must be turned down before the tool sees it. The
// error has to name the file concerned.
TEST_F(ExifToolTest, OnlyRegularFilesAreAsked)
{
    TExifToolStayOpen driver;
    driver.SetExifToolPath(MakeFakeTool());
    const QString fifo = pathOf(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &name : {fifo, makeDir(QStringLiteral("photos.jpg")), pathOf(QStringLiteral("none.jpg"))}) {
        EXPECT_FALSE(driver.GetExifInfo(name)) << qPrintable(name);
        EXPECT_TRUE(driver.LastError().contains(name)) << qPrintable(driver.LastError());
        EXPECT_TRUE(driver.LastError().contains(QLatin1String("no regular file"))) << qPrintable(driver.LastError());
    }
    EXPECT_FALSE(QFile::exists(pathOf(QStringLiteral("tool/stdin"))));
}

TEST_F(ExifToolTest, ArgumentsAndRequestLinesAreExactlyTheProtocol)
{
    TExifToolStayOpen driver;
    driver.SetExifToolPath(MakeFakeTool());
    const QString file = writeFile(QStringLiteral("a b.jpg"));
    ASSERT_TRUE(driver.GetExifInfo(file)) << qPrintable(driver.LastError());
    // Closing comes before the logs are read because the expected input ends with the lines that
    // closing sends.
    driver.CloseExifTool();

    QFile argv(pathOf(QStringLiteral("tool/argv")));
    ASSERT_TRUE(argv.open(QIODevice::ReadOnly));
    // The script logs one argument per line, so splitting at line ends restores the list, and
    // skipping empty parts drops the piece after the last line end. The coordinate format contains
    // spaces yet must arrive as a single argument.
    EXPECT_EQ(QString::fromUtf8(argv.readAll()).split(u'\n', Qt::SkipEmptyParts),
              TExifToolStayOpen::StartArguments());
    EXPECT_EQ(TExifToolStayOpen::StartArguments(),
              QStringList({"-stay_open", "true", "-@", "-", "-common_args", "-g2", "-c", "%2d %2d' %2.8f", "-charset",
                           "filename=UTF-8", "-d", "%c", "-json", "-l", "--b"}));
    QFile stdinLog(pathOf(QStringLiteral("tool/stdin")));
    ASSERT_TRUE(stdinLog.open(QIODevice::ReadOnly));
    // Each argument has its own line ending in CR LF, and the script logs the CR as well. The
    // space in "a b.jpg" therefore needs no quoting. The request carries the number 1, which the
    // script repeats in its {ready1} mark, while the closing -execute has none.
    EXPECT_EQ(stdinLog.readAll(), QByteArray(file.toUtf8() + "\r\n-lang\r\nen\r\n-execute1\r\n-stay_open\r\nFalse\r\n-execute\r\n"));
}

TEST_F(ExifToolTest, LateReplyNeverReachesTheNextRequest)
{
    TExifToolStayOpen driver;
    driver.SetExifToolPath(MakeFakeTool());
    // The script sleeps 1.5 seconds before its first answer, so a limit of 500 ms is certain to
    // expire while that answer is still pending.
    driver.SetReplyTimeoutMs(500);
    writeFile(QStringLiteral("tool/slow1"));
    EXPECT_FALSE(driver.GetExifInfo(writeFile(QStringLiteral("first.jpg"))));
    EXPECT_TRUE(driver.LastError().contains(QLatin1String("first.jpg"))) << qPrintable(driver.LastError());
    // A newly started script counts from one again and finds slow1 once more, so the second
    // request may also take 1.5 seconds. The longer limit leaves room for that.
    driver.SetReplyTimeoutMs(30000);
    ASSERT_TRUE(driver.GetExifInfo(writeFile(QStringLiteral("second.jpg")))) << qPrintable(driver.LastError());
    // The script puts the file it was asked about into its answer, so a late reply to the first
    // request would show first.jpg here.
    EXPECT_EQ(driver.GetExifInfoRecord(QStringLiteral("Other"), QStringLiteral("FileName")).Value,
              pathOf(QStringLiteral("second.jpg")));
}

TEST_F(ExifToolTest, MissingToolGivesTheErrorLineAndIsTriedAgain)
{
    TExifToolStayOpen driver;
    driver.SetExifToolPath(pathOf(QStringLiteral("tool/exiftool")));
    driver.SetSelectedGroups(MetadataGroups);
    writeFile(QStringLiteral("p.jpg"));
    // The old entry shows that a failed call replaces the content of the list instead of adding to
    // it.
    QStringList lines{QStringLiteral("left over")};
    EXPECT_FALSE(GetExifInfoAsStrings(driver, pathOf(QStringLiteral("p.jpg")), lines));
    EXPECT_EQ(lines, QStringList{QStringLiteral("Unexpected error=Error reading from file")});
    EXPECT_TRUE(driver.LastError().contains(pathOf(QStringLiteral("tool/exiftool")))) << qPrintable(driver.LastError());

    // The script now appears at the path set earlier. The same driver must start it without being
    // given the path again, so one failed start must not be remembered as final.
    MakeFakeTool();
    lines.clear();
    EXPECT_TRUE(GetExifInfoAsStrings(driver, pathOf(QStringLiteral("p.jpg")), lines));
    // The script answers under the group Other, which is listed under the heading General. Tag
    // lines below a heading are indented by three spaces and show the description, "File Name",
    // not the tag name.
    EXPECT_EQ(lines, QStringList({QStringLiteral("General=-"), QString(QStringLiteral("   File Name=") + pathOf("p.jpg"))}));
}

// ExifTool processes this test process started and has not reaped.
int ExifToolChildren()
{
    int count = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process may end between the listing of /proc and the opening of its files, so an entry
        // that cannot be opened is skipped.
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        // The process name stands in parentheses and may itself contain spaces or parentheses, so
        // splitting starts after the last closing one. From "42 (a b) S 7 1" this leaves "S", "7"
        // and "1": the state comes first, then the parent's id at index 1.
        const QList<QByteArray> afterName = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (afterName.size() > 1 && afterName.at(1).toLongLong() == ::getpid() && cmdline.readAll().contains("exiftool"))
            ++count;
    }
    return count;
}

TEST_F(ExifToolTest, ServiceAnswersOnItsOwnThread)
{
    const QString photo = MakePhoto();
    auto service = std::make_unique<TQMMetadataService>();
    QSignalSpy ready(service.get(), &TQMMetadataService::MetadataReady);
    const quint64 good = service->RequestMetadata(photo);
    const quint64 missing = service->RequestMetadata(pathOf(QStringLiteral("none.jpg")));
    ASSERT_TRUE(WaitUntil([&] { return ready.size() == 2; }));
    // Answers are expected in the order of the requests. The ids returned by RequestMetadata tie
    // each answer to its request, and a failed request still produces a signal, with Ok false and
    // an error text.
    const auto first = ready.at(0).at(0).value<TMetadataResult>();
    const auto second = ready.at(1).at(0).value<TMetadataResult>();
    EXPECT_EQ(first.Id, good);
    EXPECT_TRUE(first.Ok);
    EXPECT_EQ(first.Reply.Record(CatImage, QStringLiteral("Orientation")).NumericValue, QStringLiteral("6"));
    EXPECT_EQ(second.Id, missing);
    EXPECT_FALSE(second.Ok);
    EXPECT_TRUE(second.Error.contains(QLatin1String("none.jpg"))) << qPrintable(second.Error);

    // The service takes its worker and ExifTool process along when it goes.
    ASSERT_EQ(ExifToolChildren(), 1);
    service.reset();
    EXPECT_TRUE(WaitUntil([] { return ExifToolChildren() == 0; }));
}

// A viewer window closes at once while a request runs: the service does not
// wait for the tool's answer nor its exit; its thread stops the tool.
TEST_F(ExifToolTest, ServiceGoesAtOnceWhileARequestHangs)
{
    constexpr int replyLimitMs = 60000;
    auto service = std::make_unique<TQMMetadataService>(MakeFakeTool(), replyLimitMs);
    // With this file present the script swallows all further input without answering its first
    // request, so even closing lines get no reply. It leaves that loop only when its input ends.
    writeFile(QStringLiteral("tool/hang1"));
    service->RequestMetadata(writeFile(QStringLiteral("p.jpg")));
    // The script logs a line before acting on it. Once -execute1 is in the log the request is
    // known to be running, so the service is not destroyed before the tool was even asked.
    ASSERT_TRUE(WaitUntil([this] {
        QFile input(pathOf(QStringLiteral("tool/stdin")));
        return input.open(QIODevice::ReadOnly) && input.readAll().contains("-execute1");
    }));
    QElapsedTimer closing;
    closing.start();
    service.reset();
    // A service that waited for the answer would need the full 60 seconds. Half of that tells the
    // two cases apart and still tolerates a slow machine.
    EXPECT_LT(closing.elapsed(), replyLimitMs / 2) << "the window waited for the tool";
    EXPECT_TRUE(WaitUntil([] { return ExifToolChildren() == 0; }));
}

TEST(ExifToolReply, RecordsKeepTheirFieldsApart)
{
    const QByteArray json = R"([{
  "SourceFile": "x",
  "Image": {
    "Plain": {"desc": "Plain", "val": "Val"},
    "\u0041scaped": {"desc": "Escaped \"name\"", "val": 1.5},
    "WithNum": {"desc": "With Num", "val": "Val", "num": 7},
    "Huge": {"desc": "Huge", "val": -2e104, "num": [1E+3, 0.1, 12345678901234567890123]},
    "Equals": {"desc": "Equals", "val": "a=b"},
    "Lines": {"desc": "Lines", "val": "a\nb\tc"}
  },
  "Nonsense": {"X": {"desc": "X", "val": "1"}}
}])";
    const TExifReply reply = ParseExifToolReply(QStringLiteral("x"), json);
    struct Case {
        const char *name;
        const char *value;
        const char *numeric;
        bool hasNumeric;
    };
    // Numbers keep the spelling they have in the JSON: 12345678901234567890123 would lose digits
    // as a double, and 1E+3 would change its form. The entries of a list are joined with a comma
    // and a space. Names in other letter case must find the same tag.
    for (const Case &c : {Case{"plain", "Val", "", false}, Case{"WITHNUM", "Val", "7", true},
                          Case{"huge", "-2e104", "1E+3, 0.1, 12345678901234567890123", true},
                          Case{"Equals", "a=b", "", false}, Case{"Lines", "a\\nb\\tc", "", false}}) {
        const TDescValNum record = reply.Record(CatImage, QLatin1String(c.name));
        EXPECT_TRUE(record.Exists) << c.name;
        EXPECT_EQ(record.Value, QLatin1String(c.value)) << c.name;
        EXPECT_EQ(record.NumericValue, QLatin1String(c.numeric)) << c.name;
        EXPECT_EQ(record.HasNumericValue, c.hasNumeric) << c.name;
    }
    // The reply's order, not an alphabetical one.
    EXPECT_EQ(reply.GroupLines(CatImage),
              QStringList({"Image", "Plain=Plain=Val", "Ascaped=Escaped \"name\"=1.5", "WithNum=With Num=Val=7",
                           "Huge=Huge=-2e104=1E+3, 0.1, 12345678901234567890123",
                           "Equals=Equals=a=b", "Lines=Lines=a\\nb\\tc"}));
    EXPECT_FALSE(reply.Record(CatImage, QStringLiteral("Missing")).Exists);
    EXPECT_FALSE(reply.Record(CatVideo, QStringLiteral("Plain")).Exists);
    // The group "Nonsense" in the JSON belongs to no known category, so it must not make any group
    // other than Image appear present.
    for (int group = 0; group < ETGroupCount; ++group)
        EXPECT_EQ(reply.HasGroup(TETGroupCategories(group)), group == CatImage);

    TExifToolStayOpen driver;
    // This driver has not read a file yet, so a lookup yields a record marked as not existing.
    EXPECT_FALSE(driver.GetExifInfoRecord(QStringLiteral("image"), QStringLiteral("Plain")).Exists);
    driver.SetExifToolPath(QStringLiteral("/first"));
    driver.SetExifToolPath(QStringLiteral("/second"));
    // The first path set stays in force, and a later call does not replace it.
    EXPECT_EQ(driver.ExifToolPath(), QStringLiteral("/first"));
}

} // namespace
