/*
 * Exercises the 7z reading interface end to end, against archives that command-line tools build at
 * run time in a temporary folder. A typical test writes files under src, packs them with RunTool,
 * opens the result through Open, then lists or extracts it and compares names, sizes, times and
 * bytes. The format is not passed to the open call: SetForcedClassID sets it beforehand, outside
 * the archive object. Failures are expected as E7zError, and many tests check its text as well as
 * its type.
 */
#include "fileops/sevenzip.h"

#include "ArchiveFixtures.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <map>
#include <tuple>

using namespace fileops;
using fixtures::RunTool;

namespace {

const QString Library = DefaultSevenZipLibrary;

// Digits must be exactly two hexadecimal digits. They complete the last group of twelve: "07"
// gives {23170f69-40c1-278a-1000-000110070000}. Any other length does not parse, and
// QUuid::fromString then returns a null id.
GUID FormatID(const char *Digits)
{
    return GuidOf(QUuid::fromString(QStringLiteral("{23170f69-40c1-278a-1000-000110") + QLatin1StringView(Digits) +
                                    QStringLiteral("0000}")));
}

// The part of an archive entry that the listing test compares. MTime counts FILETIME ticks of 100
// ns and stays 0 when the entry has no such time. The defaulted equality lets whole maps be
// compared in one check.
struct TListed {
    bool Folder = false;
    quint64 Size = 0;
    quint64 MTime = 0;
    bool operator==(const TListed &) const = default;
};

class SevenZipTest : public TempDirTest {
protected:
    // top/a.txt, top/sub/deep.txt and the empty folder top/empty, all
    // stamped with one known time.
    void MakeTree()
    {
        // These 6 bytes and the 70000 below are the sizes the listing test expects, so they have
        // to change together.
        writeFile(QStringLiteral("src/top/a.txt"), QByteArray("alpha\n"));
        writeFile(QStringLiteral("src/top/sub/deep.txt"), fixtures::NoisyBytes(70000, 9));
        makeDir(QStringLiteral("src/top/empty"));
        // Only the two files are stamped; the folders keep the time they were made, so their times
        // cannot be compared with Stamp.
        for (const QString &name : {QStringLiteral("top/a.txt"), QStringLiteral("top/sub/deep.txt")}) {
            QFile file(pathOf(QStringLiteral("src/") + name));
            // setFileTime needs an open file, and ReadWrite opens it without cutting the content,
            // as WriteOnly would.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(Stamp, QFileDevice::FileModificationTime));
        }
    }

    std::unique_ptr<I7zInArchive> Open(const QString &Archive, const char *Digits)
    {
        // Has to come before the open, which takes only a path and so has no other way to be told
        // the format.
        SetForcedClassID(FormatID(Digits));
        auto archive = CreateInArchiveFor(Library);
        archive->OpenArchiveFile(Archive);
        return archive;
    }

    static std::map<QString, TListed> List(I7zInArchive &Archive)
    {
        // Keyed by full path, so the order of entries in the archive does not matter to a
        // comparison.
        std::map<QString, TListed> listed;
        for (quint32 i = 0; i < Archive.GetNumberOfItems(); ++i) {
            PROPVARIANT time = Archive.GetItemProp(i, kpidMTime);
            // The high half is widened before the shift, because shifting a 32-bit value by 32 is
            // undefined. A high half of 1 and a low half of 5 give 4294967301.
            const quint64 mtime =
                time.vt == VT_FILETIME ? quint64(time.filetime.dwHighDateTime) << 32 | time.filetime.dwLowDateTime : 0;
            // The variant is released on each pass, after its time has been copied out.
            Archive.ClearItemProp(time);
            listed[Archive.GetItemFullPath(i)] = {Archive.ItemIsDirectory(i), Archive.GetItemUnpackedSize(i), mtime};
        }
        return listed;
    }

    QByteArray ReadFile(const QString &Path) const
    {
        // A file that cannot be opened reads as empty, so the result does not tell a missing file
        // from an empty one.
        QFile file(Path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Given in UTC so that the expected value does not depend on the machine's time zone. The
    // whole, even second survives both tar's one-second times and the two-second steps of DOS
    // times in zip.
    const QDateTime Stamp{QDate(2021, 3, 4), QTime(5, 6, 8), QTimeZone::utc()};
};

TEST_F(SevenZipTest, LoadingFailuresNameTheLibrary)
{
    // The two cases fail at different steps: the first path cannot be loaded at all, while zlib is
    // a real shared library that lacks what a 7z library exports. The texts keep the two apart.
    const std::tuple<QString, QString> cases[] = {
        {QStringLiteral("/nonexistent/7z.so"), QStringLiteral("Error loading library /nonexistent/7z.so")},
        {QStringLiteral("libz.so.1"), QStringLiteral("libz.so.1 is not a 7z library")},
    };
    for (const auto &[path, text] : cases) {
        try {
            CreateInArchiveFor(path);
            ADD_FAILURE() << "loaded " << path.toStdString();
        } catch (const E7zError &error) {
            EXPECT_EQ(error.Text(), text);
        }
    }
}

TEST_F(SevenZipTest, ListsArchivesMadeByTools)
{
    MakeTree();
    const QString src = pathOf(QStringLiteral("src"));
    struct TCase {
        const char *Archive;
        QString Program;
        QStringList Arguments;
        const char *Format;
        bool WholeSeconds;
    };
    const TCase cases[] = {
        {"t.7z",
         QStringLiteral("7z"),
         {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("t.7z"), "top"},
         "07",
         false},
        {"t.zip", QStringLiteral("zip"), {QStringLiteral("-qr"), pathOf("t.zip"), "top"}, "01", true},
        {"t.tar", QStringLiteral("tar"), {QStringLiteral("cf"), pathOf("t.tar"), "top"}, "ee", true},
    };
    // As FILETIME the stamp is 1614834368 seconds since 1970 plus 11644473600 between 1601 and
    // 1970, times ten million: 132593079680000000. The comparison below is exact, to the tick.
    const quint64 stamp = DateTimeToUTCFileTime(Stamp);
    for (const TCase &test : cases) {
        SCOPED_TRACE(test.Archive);
        // The tool runs inside src and is given the relative name "top", which is why the listed
        // paths start with "top/".
        ASSERT_TRUE(RunTool(src, test.Program, test.Arguments));
        auto archive = Open(pathOf(test.Archive), test.Format);
        std::map<QString, TListed> listed = List(*archive);
        // Folder entries carry the folder's own time: only their kind counts.
        for (const char *folder : {"top", "top/sub", "top/empty"}) {
            // Checked before the lookup, because operator[] would silently add a default entry for
            // a missing folder.
            ASSERT_TRUE(listed.count(folder)) << folder;
            EXPECT_TRUE(listed[folder].Folder) << folder;
            // With the folders taken out, the map must equal the two files exactly, so an
            // unexpected extra entry fails the test too.
            listed.erase(folder);
        }
        const std::map<QString, TListed> files = {
            {QStringLiteral("top/a.txt"), {false, 6, stamp}},
            {QStringLiteral("top/sub/deep.txt"), {false, 70000, stamp}},
        };
        EXPECT_EQ(listed, files);
        archive->Close();
    }
}

TEST_F(SevenZipTest, OpenFailuresRaiseWithAText)
{
    writeFile(QStringLiteral("notes.txt"), QByteArray("just some text, not an archive\n").repeated(50));
    // One file exists but has the wrong content, the other does not exist. The first text speaks
    // of the format, the second carries the system's reason.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("notes.txt"),
         QStringLiteral("Cannot open %1 as an archive: not an archive of this format").arg(pathOf("notes.txt"))},
        {QStringLiteral("missing.zip"),
         QStringLiteral("Cannot open %1: No such file or directory").arg(pathOf("missing.zip"))},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name.toStdString());
        SetForcedClassID(FormatID("01"));
        // Stays outside the try block, so that a library that fails to load is not mistaken for
        // the expected open failure.
        auto archive = CreateInArchiveFor(Library);
        try {
            archive->OpenArchiveFile(pathOf(name));
            ADD_FAILURE() << "opened";
        } catch (const E7zError &error) {
            EXPECT_EQ(error.Text(), text);
        }
    }
}

TEST_F(SevenZipTest, FtpOperationsAreRefusedByName)
{
    auto archive = CreateInArchiveFor(Library);
    // Starts with a value so that the check at the end can prove it was cleared. Back and
    // FTPListPath both receive it, and the check does not tell which of them emptied it.
    QString folder = QStringLiteral("kept");
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"Back", [&] { archive->Back(folder); }},
        {"OpenFTP", [&] { archive->OpenFTP(); }},
        {"FTPListPath", [&] { archive->FTPListPath(QStringLiteral("/"), folder); }},
        {"FTPCurrentDir", [&] { archive->FTPCurrentDir(); }},
        {"FTPPathExists", [&] { archive->FTPPathExists(QStringLiteral("/")); }},
    };
    for (const auto &[name, call] : cases) {
        try {
            call();
            ADD_FAILURE() << name << " did not raise";
        } catch (const E7zError &error) {
            // The case name goes into the expected text, so it must be spelled exactly like the
            // method called.
            EXPECT_EQ(error.Text(), QStringLiteral("%1 not implemented in T7zInArchive. Use TFTPInArchive.").arg(name));
        }
    }
    EXPECT_TRUE(folder.isEmpty());
    EXPECT_TRUE(archive->GetLastResult().isEmpty());
}

// Listing or extracting before an open (or after Close) raises instead of
// calling into nothing.
TEST_F(SevenZipTest, ReadingWithoutAnOpenArchiveRaises)
{
    auto archive = CreateInArchiveFor(Library);
    EXPECT_THROW(archive->GetNumberOfItems(), E7zError);
    EXPECT_THROW(archive->ExtractAllToFolder(path()), E7zError);
    // Unlike the count and the extraction, asking for a path without an open archive gives an
    // empty string instead of raising.
    EXPECT_EQ(archive->GetItemFullPath(0), QString());
    // Closing an archive that was never opened must not raise, and reading must still be refused
    // afterwards.
    archive->Close();
    EXPECT_THROW(archive->ExtractEverything(true, nullptr, nullptr), E7zError);
}

TEST_F(SevenZipTest, PasswordIsAskedOnceAndResultsArriveAsNegativeValues)
{
    writeFile(QStringLiteral("src/one.txt"), QByteArray("first secret\n"));
    writeFile(QStringLiteral("src/two.txt"), QByteArray("second secret\n"));
    ASSERT_TRUE(RunTool(pathOf(QStringLiteral("src")), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-pSECRET"), pathOf("enc.7z"),
                         QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
    // Right password: every item succeeds (r = 0 arrives as -1). Wrong: the
    // 7z format cannot tell it from damaged data, r = 2 arrives as -3.
    const std::pair<QString, qint64> cases[] = {{QStringLiteral("SECRET"), -1}, {QStringLiteral("nope"), -3}};
    for (const auto &[given, expected] : cases) {
        // The lambda below captures this plain variable; C++ allows capturing a structured binding
        // only since C++20.
        const QString password = given;
        SCOPED_TRACE(password.toStdString());
        // Opening succeeds without a password, since only the contents are encrypted here and the
        // names stay readable.
        auto archive = Open(pathOf("enc.7z"), "07");
        archive->AssignPassword(QString());
        int asked = 0;
        archive->AssignPasswordCallback(nullptr, [&](void *, QString &Answer) {
            ++asked;
            Answer = password;
            return platform::S_OK;
        });
        QList<qint64> results;
        // One callback carries totals, progress and item results. A result r arrives as -1 - r, so
        // even r = 0 is negative and cannot be mixed up with a progress of 0; the filter relies on
        // that.
        archive->AssignProgressCallback(nullptr, [&](void *, bool Total, qint64 Value) {
            if (!Total && Value < 0)
                results.append(Value);
            return platform::S_OK;
        });
        int streams = 0;
        archive->ExtractEverything(true, nullptr, [&](void *, quint32, ISequentialOutStream **Out, qint32) {
            ++streams;
            *Out = nullptr;
            return platform::S_OK;
        });
        // Both files are encrypted, yet one question has to serve for the two of them, even when
        // the answer is wrong.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(streams, 0) << "test mode asked for output streams";
        EXPECT_EQ(results, (QList<qint64>{expected, expected}));
    }
}

// Encrypted names: the password is asked while opening, and a wrong one
// keeps the archive closed.
TEST_F(SevenZipTest, EncryptedNamesAskForThePasswordWhileOpening)
{
    writeFile(QStringLiteral("src/hidden-name.txt"), QByteArray("content\n"));
    ASSERT_TRUE(RunTool(pathOf(QStringLiteral("src")), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mhe=on"),
                         QStringLiteral("-pSECRET"), pathOf("names.7z"), QStringLiteral("hidden-name.txt")}));
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right ? "right password" : "wrong password");
        // The steps of Open are spelled out here because the password callback has to be assigned
        // between creating the archive and opening it.
        SetForcedClassID(FormatID("07"));
        auto archive = CreateInArchiveFor(Library);
        int asked = 0;
        archive->AssignPasswordCallback(nullptr, [&](void *, QString &Answer) {
            ++asked;
            Answer = right ? QStringLiteral("SECRET") : QStringLiteral("guess");
            return platform::S_OK;
        });
        if (right) {
            archive->OpenArchiveFile(pathOf("names.7z"));
            ASSERT_EQ(archive->GetNumberOfItems(), 1u);
            EXPECT_EQ(archive->GetItemFullPath(0), QStringLiteral("hidden-name.txt"));
        } else {
            EXPECT_THROW(archive->OpenArchiveFile(pathOf("names.7z")), E7zError);
        }
        // Holds for both passwords: a wrong answer ends the open with an error and is not followed
        // by a second question.
        EXPECT_EQ(asked, 1);
    }
}

TEST_F(SevenZipTest, ExtractAllToFolderWritesFilesAndOnlyTheirFolders)
{
    MakeTree();
    ASSERT_TRUE(RunTool(pathOf(QStringLiteral("src")), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("t.7z"), QStringLiteral("top")}));
    auto archive = Open(pathOf("t.7z"), "07");
    const QString out = makeDir(QStringLiteral("out"));
    archive->ExtractAllToFolder(out);
    for (const char *name : {"top/a.txt", "top/sub/deep.txt"})
        EXPECT_EQ(ReadFile(out + u'/' + name), ReadFile(pathOf(QStringLiteral("src/") + name))) << name;
    // Folders come into being only as parents of extracted files, so top and top/sub exist while
    // the empty one does not.
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/top/empty")));
}

// The archive's name, its entries' and the folder's need not be UTF-8.
TEST_F(SevenZipTest, ExtractAllToFolderKeepsNamesThatAreNotUtf8)
{
    writeFile(platform::FileNameToText("src/d\xfe/g\xe9"), QByteArray("inner"));
    ASSERT_TRUE(RunTool(pathOf(QStringLiteral("src")), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("t.7z"), QStringLiteral(".")}));
    // 7z packs under a plain name first and the archive is renamed afterwards, so the tool itself
    // never has to handle the odd archive name.
    const QString named = pathOf(platform::FileNameToText("t\xe9.7z"));
    ASSERT_TRUE(platform::RenamePath(pathOf("t.7z"), named));
    auto archive = Open(named, "07");
    const QString out = makeDir(platform::FileNameToText("out\xff"));
    archive->ExtractAllToFolder(out);
    // Compares raw name bytes rather than text. Folders are keyed with a trailing slash and have
    // empty content.
    EXPECT_EQ(fixtures::RawTreeOf(out), (std::map<QByteArray, QByteArray>{{"d\xfe/", ""}, {"d\xfe/g\xe9", "inner"}}));
}

TEST_F(SevenZipTest, ExtractAllToFolderKeepsEntriesInsideTheFolder)
{
    // An archive tool that keeps "../" in names: Python's zipfile.
    const QString script = QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('../escaped.txt', 'out')
    z.writestr('/abs.txt', 'abs')
    z.writestr('inside/ok.txt', 'fine')
)");
    ASSERT_TRUE(RunTool(path(), QStringLiteral("python3"), {QStringLiteral("-c"), script, pathOf("slip.zip")}));
    // The output folder sits one level down, so that "../escaped.txt" would land in dest, still
    // inside the temporary folder, where the check below looks for it.
    const QString out = makeDir(QStringLiteral("dest/out"));
    auto archive = Open(pathOf("slip.zip"), "01");
    try {
        archive->ExtractAllToFolder(out);
        ADD_FAILURE() << "refused entries were not reported";
    } catch (const E7zError &error) {
        EXPECT_TRUE(error.Text().contains(QStringLiteral("escaped.txt"))) << error.Text().toStdString();
    }
    // A refused entry does not stop the run: this one was written to the archive last and must
    // still be extracted, although the call ends by raising.
    EXPECT_EQ(ReadFile(out + QStringLiteral("/inside/ok.txt")), QByteArray("fine"));
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("dest/escaped.txt"))));
    // Fails only if the file holds this archive's content, so an unrelated /abs.txt on the machine
    // does no harm.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/abs.txt")) && ReadFile(QStringLiteral("/abs.txt")) == "abs");
}

TEST_F(SevenZipTest, DamagedItemLeavesNoFileBehind)
{
    const QByteArray payload = fixtures::NoisyBytes(50000, 5);
    writeFile(QStringLiteral("src/data.bin"), payload);
    // -mx0 stores the data uncompressed, so the payload's bytes can be found as they are inside
    // the archive.
    ASSERT_TRUE(RunTool(pathOf(QStringLiteral("src")), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx0"), pathOf("d.7z"),
                         QStringLiteral("data.bin")}));
    QFile archiveFile(pathOf("d.7z"));
    ASSERT_TRUE(archiveFile.open(QIODevice::ReadWrite));
    QByteArray bytes = archiveFile.readAll();
    // Points at payload byte 1010: the match starts at byte 1000 and 10 is added. Without a match
    // indexOf gives -1 and the sum is 9, which the next check rejects.
    const qsizetype at = bytes.indexOf(payload.mid(1000, 64)) + 10;
    ASSERT_GT(at, 10);
    // XOR with a nonzero value is sure to change the byte. The length and the headers stay intact,
    // so the archive still opens and the damage shows only in the item's checksum.
    bytes[at] = char(bytes[at] ^ 0x5A);
    archiveFile.seek(0);
    archiveFile.write(bytes);
    // Closed before the archive is opened, so that the buffered bytes have reached the file.
    archiveFile.close();

    const QString out = makeDir(QStringLiteral("out"));
    auto archive = Open(pathOf("d.7z"), "07");
    try {
        archive->ExtractAllToFolder(out);
        ADD_FAILURE() << "a damaged item was reported as extracted";
    } catch (const E7zError &error) {
        EXPECT_EQ(error.Text(), QStringLiteral("data.bin - CRC error in archive data"));
    }
    // The checksum can be judged only once the data has been read, so whatever was written by then
    // must be gone again.
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/data.bin")));
}

TEST_F(SevenZipTest, ExtractOneItemWritesIntoTheCallersFile)
{
    MakeTree();
    ASSERT_TRUE(RunTool(pathOf(QStringLiteral("src")), QStringLiteral("zip"),
                        {QStringLiteral("-qr"), pathOf("t.zip"), QStringLiteral("top")}));
    auto archive = Open(pathOf("t.zip"), "01");
    // The item is looked up by path, because its index depends on the order in which zip stored
    // the entries.
    for (quint32 i = 0; i < archive->GetNumberOfItems(); ++i) {
        if (archive->GetItemFullPath(i) != u"top/sub/deep.txt")
            continue;
        QFile target(pathOf("deep.copy"));
        ASSERT_TRUE(target.open(QIODevice::ReadWrite));
        archive->ExtractOneItem(i, &target, false);
        // The caller owns the file and closes it; this also flushes it before ReadFile opens it a
        // second time.
        target.close();
        EXPECT_EQ(ReadFile(pathOf("deep.copy")), ReadFile(pathOf("src/top/sub/deep.txt")));
        return;
    }
    // Reached only when no entry matched, so a missing item cannot pass as a success.
    ADD_FAILURE() << "top/sub/deep.txt not listed";
}

} // namespace
