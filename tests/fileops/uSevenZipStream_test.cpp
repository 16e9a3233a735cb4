/*
 * Exercises the stream adapter that lets the archive engine read and write files, the mode-based
 * file opening beneath it, the file time conversions and the wildcard search. Tests work on real
 * files in a temporary folder, and two of them run the 7z tool to produce or unpack an archive.
 * Most streams come from OpenChain, which looks for further volumes at construction, and are
 * drained by ReadToEnd from wherever the last Seek left them. Tests that check a file after
 * writing close the stream first, by leaving its scope.
 */
#include "fileops/uSevenZipStream.h"

#include "ArchiveFixtures.h"
#include "support/TempDir.h"

#include <QFileInfo>

#include <sys/stat.h>

using namespace fileops;
using fixtures::RunTool;

namespace {

class SevenZipStreamTest : public TempDirTest {
protected:
    // A file that cannot be opened reads as empty, so an expected empty result does not prove that
    // the file exists.
    QByteArray readAll(const QString &Relative) const
    {
        QFile file(pathOf(Relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // An adapter over a file it opens and owns.
    static std::unique_ptr<T7zStream> OpenChain(const QString &FirstVolume, bool LookForParts = true)
    {
        // Mode 0x20 opens for reading and shares reading. With soOwned the file object belongs to
        // the adapter, so nothing here deletes it.
        auto *file = new TUnicodeFileStream(FirstVolume, 0x20);
        return std::make_unique<T7zStream>(file, FirstVolume, LookForParts, nullptr, nullptr, soOwned);
    }

    // Everything the adapter reads from its position on, ChunkSize bytes
    // at a time.
    static QByteArray ReadToEnd(T7zStream &Stream, quint32 ChunkSize)
    {
        QByteArray all;
        QByteArray chunk(ChunkSize, '\0');
        for (;;) {
            quint32 processed = 0;
            // A failed read ends the loop with a test failure and returns what was read so far, so
            // the caller's comparison still runs. The end of the stream is a successful read of
            // zero bytes; a short read is just appended and the loop goes on.
            if (Stream.Read(chunk.data(), ChunkSize, &processed) != platform::S_OK) {
                ADD_FAILURE() << "a read failed";
                return all;
            }
            if (processed == 0)
                return all;
            all += chunk.left(processed);
        }
    }

    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type. If
    // stat fails, the zeroed structure gives mode 0.
    static mode_t ModeOf(const QString &Path)
    {
        struct stat status {};
        ::stat(QFile::encodeName(Path).constData(), &status);
        return status.st_mode & 07777;
    }
};

} // namespace

TEST_F(SevenZipStreamTest, ReadsASplitArchiveAsOneStream)
{
    const QByteArray noise = fixtures::NoisyBytes(250000, 3);
    writeFile("in/noise.bin", noise);
    // Storing without compression keeps the size predictable: 250000 bytes in volumes of 102400
    // fill two and leave 45200 bytes plus headers for a third. The check below that no fourth
    // volume exists guards the three-part join.
    ASSERT_TRUE(RunTool(pathOf("in"), "7z", {"a", "-bd", "-mx0", "-v100k", pathOf("archive.7z"), "noise.bin"}));
    const QByteArray joined = readAll("archive.7z.001") + readAll("archive.7z.002") + readAll("archive.7z.003");
    ASSERT_FALSE(QFileInfo::exists(pathOf("archive.7z.004")));

    const std::unique_ptr<T7zStream> stream = OpenChain(pathOf("archive.7z.001"));
    EXPECT_TRUE(stream->Multivolume());
    quint64 size = 0;
    ASSERT_EQ(stream->GetSize(&size), platform::S_OK);
    EXPECT_EQ(size, quint64(joined.size())) << "the chain's size is known before any read";

    quint64 position = 0;
    // Seeking from the end needs the total of all volumes, not the size of the one currently open.
    ASSERT_EQ(stream->Seek(-32, STREAM_SEEK_END, &position), platform::S_OK);
    EXPECT_EQ(position, quint64(joined.size() - 32));
    EXPECT_EQ(ReadToEnd(*stream, 4096), joined.right(32)) << "the archive's end header lies in the last volume";

    // Chunks that straddle the volume boundaries.
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), platform::S_OK);
    // With full reads the second chunk covers bytes 70001 to 140001 and crosses the first boundary
    // at 102400, so one call has to take bytes from two volumes.
    const QByteArray read = ReadToEnd(*stream, 70001);
    ASSERT_EQ(read, joined);

    writeFile("joined.7z", read);
    ASSERT_TRUE(RunTool(path(), "7z", {"x", "-bd", "-oout", "joined.7z"}));
    EXPECT_EQ(readAll("out/noise.bin"), noise) << "what the adapter reads is the archive";
}

TEST_F(SevenZipStreamTest, OnlyTheFirstNumberStartsAChain)
{
    for (const char *name : {"data.000", "data.001", "data.002", "data.003", "data.7z", "data.7z.001"})
        writeFile(name, "v");
    // A chain starts at 000 or 001 and runs upwards from there: data.001 does not pull in
    // data.000, and data.002 stands alone although data.003 exists. A chain of one file, such as
    // data.7z.001 without a second volume, does not count as multivolume.
    const struct {
        const char *First;
        QStringList Volumes;
    } cases[] = {
        {"data.000", {"data.000", "data.001", "data.002", "data.003"}},
        {"data.001", {"data.001", "data.002", "data.003"}},
        {"data.002", {"data.002"}},
        {"data.7z", {"data.7z"}},
        {"data.7z.001", {"data.7z.001"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.First);
        const std::unique_ptr<T7zStream> stream = OpenChain(pathOf(c.First));
        QStringList names;
        for (const QString &volume : stream->VolumeNames())
            names.append(QFileInfo(volume).fileName());
        EXPECT_EQ(names, c.Volumes);
        EXPECT_EQ(stream->Multivolume(), c.Volumes.size() > 1);
    }
    // Without the search for parts even a 001 file with existing successors is a single file.
    const std::unique_ptr<T7zStream> unlooked = OpenChain(pathOf("data.001"), false);
    EXPECT_FALSE(unlooked->Multivolume());
}

TEST_F(SevenZipStreamTest, VolumeNumbersKeepAllTheirDigits)
{
    EXPECT_EQ(VolumeName("/a/x.7z.001", 2), u"/a/x.7z.002");
    EXPECT_EQ(VolumeName("/a/x.7z.001", 999), u"/a/x.7z.999");
    EXPECT_EQ(VolumeName("/a/x.7z.001", 1000), u"/a/x.7z.1000");
    // Each volume holds one letter that depends on its number, so the bytes read show which
    // volumes they came from: 999 % 26 is 11, which gives 'l', and 1000 and 1001 give 'm' and 'n'.
    for (int number = 1; number <= 1001; ++number)
        writeFile(VolumeName("x.001", number), QByteArray(1, char('a' + number % 26)));
    const std::unique_ptr<T7zStream> stream = OpenChain(pathOf("x.001"));
    // The number grows to four digits after 999; a search that kept to three digits would stop
    // there and miss the last two volumes.
    ASSERT_EQ(stream->VolumeNames().size(), 1001);
    EXPECT_TRUE(stream->VolumeNames().last().endsWith(u"x.1001"));
    ASSERT_EQ(stream->Seek(-3, STREAM_SEEK_END, nullptr), platform::S_OK);
    EXPECT_EQ(ReadToEnd(*stream, 100), "lmn") << "volumes 999, 1000 and 1001";
}

TEST_F(SevenZipStreamTest, AVolumeThatVanishedFailsTheRead)
{
    writeFile("v.001", "first");
    writeFile("v.002", "second");
    const std::unique_ptr<T7zStream> stream = OpenChain(pathOf("v.001"));
    // The volume is removed after the chain was built, so the adapter already counts on it and
    // finds out during the read.
    ASSERT_TRUE(QFile::remove(pathOf("v.002")));
    QByteArray buffer(20, '\0');
    quint32 processed = 99;
    // Twenty bytes reach past the five of the first volume into the missing one. The whole call
    // fails and reports zero bytes, not the five that could be read; the initial 99 shows that the
    // count is really written.
    EXPECT_EQ(stream->Read(buffer.data(), 20, &processed), platform::S_FALSE);
    EXPECT_EQ(processed, 0u);
}

TEST_F(SevenZipStreamTest, ASingleFileSeeksAndSizesByItself)
{
    const QString file = writeFile("one.7z", "0123456789");
    const std::unique_ptr<T7zStream> stream = OpenChain(file);
    EXPECT_FALSE(stream->Multivolume());
    quint64 position = 0;
    // Four back from the end of ten bytes is position 6. Reading in threes gives "678" and then
    // "9", which leaves the position at 10, so the relative seek by -2 lands on 8. From there -20
    // would be -12, which is refused.
    ASSERT_EQ(stream->Seek(-4, STREAM_SEEK_END, &position), platform::S_OK);
    EXPECT_EQ(position, 6u);
    EXPECT_EQ(ReadToEnd(*stream, 3), "6789");
    ASSERT_EQ(stream->Seek(-2, STREAM_SEEK_CUR, &position), platform::S_OK);
    EXPECT_EQ(position, 8u);
    EXPECT_NE(stream->Seek(-20, STREAM_SEEK_CUR, &position), platform::S_OK) << "before the start";
    quint64 size = 0;
    EXPECT_EQ(stream->GetSize(&size), platform::S_OK);
    EXPECT_EQ(size, 10u);
}

TEST_F(SevenZipStreamTest, WritesAndReportsAFullDisk)
{
    const QString target = pathOf("new.7z");
    {
        // The contents go from "abcdef" to "aXYdef" by overwriting at offset 1, and SetSize(5)
        // cuts off the last letter. The inner scope closes the file before it is read back.
        T7zStream stream(new TUnicodeFileStream(target, TUnicodeFileStream::fmCreate), target, false, nullptr,
                         nullptr, soOwned);
        quint32 written = 0;
        EXPECT_EQ(stream.Write("abcdef", 6, &written), platform::S_OK);
        EXPECT_EQ(written, 6u);
        EXPECT_EQ(stream.Seek(1, STREAM_SEEK_SET, nullptr), platform::S_OK);
        EXPECT_EQ(stream.Write("XY", 2, &written), platform::S_OK);
        EXPECT_EQ(stream.SetSize(5), platform::S_OK);
        quint64 size = 0;
        EXPECT_EQ(stream.GetSize(&size), platform::S_OK);
        EXPECT_EQ(size, 5u);
    }
    EXPECT_EQ(readAll("new.7z"), "aXYde");

    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    // Linux answers writes to this device with ENOSPC. The error has to come out of Write itself,
    // with a count of zero, and not at some later flush or close, where the engine would no longer
    // learn of it.
    T7zStream full(new TUnicodeFileStream("/dev/full", 1), "/dev/full", false, nullptr, nullptr, soOwned);
    quint32 written = 99;
    EXPECT_EQ(full.Write("abcdef", 6, &written), platform::HResultFromWin32(ENOSPC))
        << "a write the disk cannot take fails the engine's operation";
    EXPECT_EQ(written, 0u);
}

TEST_F(SevenZipStreamTest, ClosingStampsTimeAndPermittedAttributes)
{
    // The stamp has whole seconds, so a file system that keeps coarser times than nanoseconds can
    // still return it exactly.
    const QDateTime stamp(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const quint64 fileTime = DateTimeToUTCFileTime(stamp);
    const struct {
        const char *Name;
        // Attributes with 0x8000 carry a Unix mode in their upper 16 bits. 04755 comes out as
        // 0755, because the setuid bit is not applied. The value 0x1 marks a file read-only; its
        // expected mode depends on the umask and is worked out below.
        quint32 Attributes;
        mode_t Expected; // 0: the mode it was created with
    } cases[] = {
        {"plain", 0, 0},
        {"unix-mode", 0x8000u | (04755u << 16), 0755},
        {"read-only", 0x1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString target = pathOf(c.Name);
        // This variable is both the sender and the place where the callback stores it. After the
        // stream is destroyed it must hold its own address, which shows that the callback ran and
        // got the right pointer.
        void *freedSender = nullptr;
        {
            // The time is handed over as two 32-bit halves, low half first.
            T7zStream stream(
                new TUnicodeFileStream(target, TUnicodeFileStream::fmCreate), target, false, &freedSender,
                [&](void *Sender) { freedSender = Sender; }, soOwned, true, quint32(fileTime), quint32(fileTime >> 32),
                c.Attributes);
            ASSERT_EQ(stream.Write("data", 4, nullptr), platform::S_OK);
            EXPECT_EQ(freedSender, nullptr);
        }
        EXPECT_EQ(freedSender, &freedSender) << "the freed callback gets its sender";
        EXPECT_EQ(QFileInfo(target).lastModified().toUTC(), stamp);
        // The umask can be read only by setting it, so it is set to 0 and put back at once. With a
        // umask of 022 the created mode is 0644, and the read-only case loses the owner's write
        // bit and becomes 0444.
        const mode_t created = 0666 & ~[] {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return mask;
        }();
        const mode_t expected = c.Attributes == 0x1 ? (created & ~S_IWUSR) : c.Expected ? c.Expected : created;
        EXPECT_EQ(ModeOf(target), expected);
    }
}

TEST_F(SevenZipStreamTest, AStreamNotOwnedStaysOpenAndUndated)
{
    const QString target = writeFile("kept", "kept");
    const QDateTime before = QFileInfo(target).lastModified();
    TUnicodeFileStream file(target, 2);
    ASSERT_TRUE(file.isOpen());
    {
        // With soReference the adapter must leave the file object alone: it lives on the stack
        // here and is used again after the scope. The time and mode passed in are not applied
        // either, although the same flag set makes an owned stream stamp its file.
        T7zStream stream(&file, target, false, nullptr, nullptr, soReference, true, 0, 0, 0x8000u | (0600u << 16));
    }
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(QFileInfo(target).lastModified(), before);
    EXPECT_NE(ModeOf(target), mode_t(0600));
}

TEST_F(SevenZipStreamTest, OpeningByModeNeverRaises)
{
    const QString existing = writeFile("existing", "content");
    // The low digit of the mode selects the access (0 read, 1 write, 2 both) and the high digit
    // the sharing. A value outside the accepted range leaves the stream closed instead of
    // throwing, just like a missing file does.
    const struct {
        const char *Name;
        QString File;
        quint16 Mode;
        bool Opens;
    } cases[] = {
        {"read, share read", existing, 0x20, true},
        {"write, no truncation", existing, 0x01, true},
        {"read and write, share both", existing, 0x42, true},
        {"access 3", existing, 0x03, false},
        {"sharing above 0x40", existing, 0x50, false},
        {"missing file", pathOf("missing"), 0x00, false},
        {"missing file for writing", pathOf("missing"), 0x01, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TUnicodeFileStream stream(c.File, c.Mode);
        EXPECT_EQ(stream.isOpen(), c.Opens);
    }
    // Opening for writing does not create a file, and mode 0x01 left the old contents in place;
    // only fmCreate below does either.
    EXPECT_FALSE(QFileInfo::exists(pathOf("missing")));
    EXPECT_EQ(readAll("existing"), "content");
    {
        TUnicodeFileStream create(existing, TUnicodeFileStream::fmCreate);
        EXPECT_TRUE(create.isOpen());
    }
    EXPECT_EQ(readAll("existing"), "") << "creating truncates";
    char byte = 0;
    TUnicodeFileStream failed(pathOf("missing"), 0);
    EXPECT_EQ(failed.read(&byte, 1), -1) << "a failed open shows as a failed read";
}

TEST(SevenZipTimeTest, FileTimesAreUtc)
{
    const QDateTime summer(QDate(2020, 7, 1), QTime(12, 0), Qt::UTC);
    const quint64 fileTime = DateTimeToUTCFileTime(summer);
    // File times count units of 100 ns, hence the factor of ten million per second, plus the
    // offset that moves the start of counting to the Unix epoch.
    EXPECT_EQ(fileTime, quint64(summer.toSecsSinceEpoch()) * 10000000ULL + platform::UnixEpochAsFileTime);
    EXPECT_EQ(UTCFileTimeToDateTime(fileTime), summer);
    // This date has no time zone given and so is local time. QDateTime compares moments, so the
    // round trip holds even if the result is expressed in UTC.
    const QDateTime local(QDate(2020, 1, 15), QTime(8, 30));
    EXPECT_EQ(UTCFileTimeToDateTime(DateTimeToUTCFileTime(local)), local);
}

TEST_F(SevenZipStreamTest, FindsEntriesByPatternAndAttributes)
{
    writeFile("find/a.txt", "12345");
    writeFile("find/b.TXT", "1");
    writeFile("find/.hidden.txt", "h");
    writeFile("find/c.bin", "c");
    makeDir("find/sub.txt");
    // Runs a search the way callers do: first, next until the result is not 0, then close, also
    // when the first call already failed. First receives the result of the first call, before
    // later calls replace it.
    const auto found = [&](const QString &Pattern, quint32 Wanted, quint32 *First = nullptr) {
        QStringList names;
        TSearchRecEntry rec;
        quint32 result = FindFirstEntry(pathOf(Pattern), Wanted, rec);
        if (First)
            *First = result;
        while (result == 0) {
            names.append(rec.Name);
            result = FindNextEntry(rec);
        }
        FindCloseEntry(rec);
        return names;
    };
    // The masks add up bits: 16 asks for folders and 2 for hidden entries. 39 is 32 + 4 + 2 + 1,
    // so it includes hidden files but no folders. Plain files come back even with 16 alone.
    // Patterns ignore case, and the lists also fix the order of the results.
    EXPECT_EQ(found("find/*.txt", 39), (QStringList{".hidden.txt", "a.txt", "b.TXT"})) << "no folders";
    EXPECT_EQ(found("find/*.txt", 16), (QStringList{"a.txt", "b.TXT", "sub.txt"})) << "no hidden entries";
    EXPECT_EQ(found("find/*.txt", 16 + 2), (QStringList{".hidden.txt", "a.txt", "b.TXT", "sub.txt"}));

    // Three ways of finding nothing have different codes: no name fits the pattern, the folder
    // itself is missing, or a name fits but its attributes rule it out.
    quint32 result = 0;
    EXPECT_TRUE(found("find/*.doc", 39, &result).isEmpty());
    EXPECT_EQ(result, platform::ERROR_FILE_NOT_FOUND);
    found("nowhere/*.txt", 39, &result);
    EXPECT_EQ(result, platform::ERROR_PATH_NOT_FOUND);
    found("find/sub.txt", 39, &result);
    EXPECT_EQ(result, ERROR_NO_MORE_FILES) << "only a folder matches, and folders were not asked for";

    TSearchRecEntry rec;
    ASSERT_EQ(FindFirstEntry(pathOf("find/a.txt"), 39, rec), 0u);
    EXPECT_EQ(rec.Size, 5u);
    EXPECT_EQ(rec.Attr & 0x20, 0x20u);
    const QDateTime modified = QFileInfo(pathOf("find/a.txt")).lastModified();
    // Time is packed in the DOS manner: years since 1980 in the bits from 25 up, the hour in the
    // five bits from 11, in local time.
    EXPECT_EQ(rec.Time >> 25, quint32(modified.date().year() - 1980));
    EXPECT_EQ((rec.Time >> 11) & 0x1F, quint32(modified.time().hour()));
}
