/*
 * Checks how an archive handler turns a flat list of entries into browsable folders, and how it
 * maps entry names to paths on disk. The usual order is AddEntry for the entries, OpenNonWinFS to
 * take them in, then SetPath to choose the folder whose items ItemCount, GetPArcQMItem and so
 * Listed return. The extraction tests go from the opened entries to PrepareExtraction, which fills
 * the totals and the file, folder and refused lists, and to ArcPathToDestPath, which answers with
 * an empty string when it refuses a name. Each test builds its own handler, so current path, beep
 * count and last error message carry over only between the steps of one test.
 */
#include "fileops/uArcBaseNonWinFS.h"

#include "ArchiveFixtures.h"
#include "FakeNonWinFS.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace fileops;
using fixtures::RunTool;

namespace {

// Listed reads the folder that the last SetPath made current, so a test has to set the path before
// calling it.
class ArcBaseNonWinFSTest : public TempDirTest {
protected:
    // The names of the current folder's items, in list order.
    static QStringList Listed(const TFakeArcNonWinFS &Handler)
    {
        QStringList names;
        for (int i = 0; i < Handler.ItemCount(); ++i)
            names.append(Handler.GetPArcQMItem(i)->DisplayName);
        return names;
    }

    // Every entry of a real ZIP, reported as the archive engine reports
    // them: "/" turned into the archive delimiter, folders without their
    // trailing one.
    void ReportZipListing(TFakeArcNonWinFS &Handler, const QString &Zip)
    {
        // "-Z1" prints bare names, one to a line, which is what the loop below splits on. A
        // failing ASSERT returns from this helper only: the calling test runs on with a handler
        // that was not opened.
        ASSERT_TRUE(RunTool(path(), "unzip", {"-Z1", Zip}, pathOf("listing.txt")));
        QFile listing(pathOf("listing.txt"));
        ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
        for (const QByteArray &line : listing.readAll().split('\n')) {
            // The listing ends with a newline, so the split yields an empty last piece that must
            // not become an entry.
            if (line.isEmpty())
                continue;
            QString name = QString::fromUtf8(line).replace(u'/', u'\\');
            // Decided before the name is shortened, since the trailing delimiter is the only sign
            // of a folder: "docs/img/" becomes "docs\img\" and is added as the folder "docs\img".
            // Files all get the made-up sizes 100 and 40, so tests using this helper can't check
            // real sizes.
            const bool folder = name.endsWith(u'\\');
            Handler.AddEntry(folder ? name.chopped(1) : name, folder ? 0 : 100, folder ? 0 : 40, folder);
        }
        // Comes after the loop because opening works on the entries added so far.
        Handler.OpenNonWinFS(Zip);
    }
};

} // namespace

TEST_F(ArcBaseNonWinFSTest, ASingleDeepEntryGetsItsFoldersWithItsDateAndMethod)
{
    TFakeArcNonWinFS handler;
    const PFSItem file = handler.AddEntry("a\\b\\c.txt", 10, 5);
    // Set through the returned item before opening, so the values are there when the missing
    // folders "a" and "a\b" are made from this one entry.
    file->ExtrasToSet().FileTime = 133000000000000000ULL;
    file->ExtrasToSet().Method = "Deflate";
    file->ExtrasToSet().HostOS = "Unix";
    handler.OpenNonWinFS("/data/a.zip");
    EXPECT_EQ(handler.CurrentFileDealingWith, u"/data/a.zip");

    handler.SetPath("");
    ASSERT_EQ(Listed(handler), QStringList{"a"});
    const PFSItem a = handler.GetPArcQMItem(0);
    EXPECT_TRUE(a->IsFolder);
    // The Windows directory attribute: a made folder carries it just as a reported one would.
    EXPECT_EQ(a->FileData.dwFileAttributes, 0x10u);
    EXPECT_EQ(a->LVSize, -1);
    EXPECT_EQ(a->Extras().FileTime, file->Extras().FileTime);
    EXPECT_EQ(a->Extras().Method, u"Deflate");
    EXPECT_EQ(a->Extras().HostOS, u"Unix");
    EXPECT_TRUE(a->SelfManaged);

    handler.SetPath("a");
    EXPECT_EQ(Listed(handler), QStringList{"b"});
    handler.SetPath("a\\b");
    EXPECT_EQ(Listed(handler), QStringList{"c.txt"});
    // Names inside an archive keep their letter case.
    EXPECT_TRUE(handler.FolderExistsInArc("a\\b"));
    EXPECT_FALSE(handler.FolderExistsInArc("A\\B"));
    EXPECT_TRUE(handler.FileExistsInArc("a\\b\\c.txt"));
    EXPECT_FALSE(handler.FileExistsInArc("a\\b\\C.TXT"));
    // The path exists but is a folder, so the file lookup has to say no.
    EXPECT_FALSE(handler.FileExistsInArc("a\\b"));
}

// Records are made many to a block: enough entries for several blocks, read
// twice, each reading keeping its own paths, sizes and dates.
TEST_F(ArcBaseNonWinFSTest, AContainerReadAgainListsOnlyItsNewEntries)
{
    constexpr int Entries = 5000;
    TFakeArcNonWinFS handler;
    for (const QString &round : {QStringLiteral("first"), QStringLiteral("second")}) {
        // Drops the previous round's entries. Without it the root could still list "first" beside
        // "second", which the last check of the loop would catch.
        handler.Forget();
        for (int i = 0; i < Entries; ++i) {
            // Sizes and date derive from i, so a record mixed up with another shows at once: entry
            // 997 has sizes 997 and 498, the half being rounded down.
            const PFSItem file = handler.AddEntry(QStringLiteral("%1\\f%2.txt").arg(round).arg(i), i, i / 2);
            file->ExtrasToSet().FileTime = 133000000000000000ULL + quint64(i);
            file->ExtrasToSet().Method = round;
        }
        handler.OpenNonWinFS("/data/" + round + ".zip");
        handler.SetPath(round);
        ASSERT_EQ(handler.ItemCount(), Entries) << round.toStdString();
        // Samples six items, 0 to 4985, instead of 5000. The index doubles as the entry number, so
        // this also expects files to stay in the order they were added; sorting by name would put
        // f10.txt before f2.txt.
        for (int i = 0; i < Entries; i += 997) {
            const PFSItem file = handler.GetPArcQMItem(i);
            EXPECT_EQ(file->FullPath(), QStringLiteral("%1\\f%2.txt").arg(round).arg(i));
            EXPECT_EQ(file->DisplayName, QStringLiteral("f%1.txt").arg(i));
            EXPECT_EQ(file->Extras().UnpSize, i);
            EXPECT_EQ(file->Extras().PackSize, i / 2);
            EXPECT_EQ(file->Extras().FileTime, 133000000000000000ULL + quint64(i));
            EXPECT_EQ(file->Extras().Method, round);
            EXPECT_TRUE(file->SelfManaged);
        }
        handler.SetPath("");
        EXPECT_EQ(Listed(handler), QStringList{round});
    }
}

TEST_F(ArcBaseNonWinFSTest, BrowsesTheTreeOfARealZip)
{
    writeFile("in/top.txt", "top");
    writeFile("in/docs/guide.txt", "guide");
    writeFile("in/docs/img/logo.png", "png");
    writeFile("in/src/lib/deep/x.c", "int x;");
    makeDir("in/empty");
    // Zipping "." from inside "in" stores names relative to it, and the recursion also stores
    // folder entries, without which "empty" would leave no trace in the archive.
    ASSERT_TRUE(RunTool(pathOf("in"), "zip", {"-qr", pathOf("a.zip"), "."}));

    TFakeArcNonWinFS handler;
    ReportZipListing(handler, pathOf("a.zip"));

    // Path is what the handler must report afterwards: no leading delimiter, one trailing one, and
    // an empty string for the root. A path that doesn't exist falls back to its nearest existing
    // ancestor, so "src\missing\deeper" ends at "src\".
    const struct {
        const char *Asked;
        const char *Path;
        QStringList Items;
    } cases[] = {
        {"", "", {"top.txt", "docs", "src", "empty"}},
        {"\\docs", "docs\\", {"guide.txt", "img"}},
        {"docs\\img\\", "docs\\img\\", {"logo.png"}},
        {"src\\lib\\deep", "src\\lib\\deep\\", {"x.c"}},
        {"src\\missing\\deeper", "src\\", {"lib"}},
        {"empty", "empty\\", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Asked);
        handler.SetPath(c.Asked);
        EXPECT_EQ(handler.Path(), QString::fromUtf8(c.Path));
        QStringList listed = Listed(handler);
        // Both sides are sorted because the order of entries in the ZIP depends on how the tool
        // walked the disk.
        listed.sort();
        QStringList expected = c.Items;
        expected.sort();
        EXPECT_EQ(listed, expected);
    }

    handler.SetPath("docs");
    handler.SetPath("nothing");
    // The count covers the handler's whole life, so a value of 1 also shows that the fallback to
    // "src\" in the loop made no beep.
    EXPECT_EQ(handler.Beeps, 1) << "a missing top-level name has no ancestor";
    EXPECT_EQ(handler.Path(), u"docs\\") << "and changes nothing";

    QStringList folders;
    EXPECT_TRUE(handler.EnumerateSubFolders("\\src", true, true, false, folders));
    // Only the direct level is returned, as full paths: "src\lib\deep" is absent.
    EXPECT_EQ(folders, QStringList{"src\\lib"});
    EXPECT_TRUE(handler.EnumerateSubFolders("", true, true, false, folders));
    // The same list is passed again and "src\lib" is gone, so a call replaces the contents instead
    // of appending.
    EXPECT_EQ(folders, (QStringList{"docs", "empty", "src"}));
    EXPECT_FALSE(handler.EnumerateSubFolders("nothing", true, true, false, folders));

    EXPECT_TRUE(handler.HasSubFolder("\\src"));
    EXPECT_TRUE(handler.HasSubFolder(""));
    // This folder holds a file but no folder.
    EXPECT_FALSE(handler.HasSubFolder("docs\\img"));

    handler.SetPath("docs");
    EXPECT_TRUE(handler.FolderIsSubfolderOfThisPath("img\\"));
    // Relative to the current "docs", ".." climbs to the root and the path then resolves to
    // "src\lib". The plain "lib" below fails because it would mean "docs\lib".
    EXPECT_TRUE(handler.FolderIsSubfolderOfThisPath("..\\src\\lib"));
    EXPECT_FALSE(handler.FolderIsSubfolderOfThisPath("lib"));
    EXPECT_TRUE(handler.FolderIsSubfolderOfThisArc("src\\lib\\.\\deep"));
    EXPECT_FALSE(handler.FolderIsSubfolderOfThisArc("SRC\\lib")) << "the name index is case-sensitive";
}

TEST_F(ArcBaseNonWinFSTest, FolderSizesSumTheFilesBelow)
{
    // "dx" and "D" are near misses for "d". Matching the prefix without its delimiter would add 7
    // and give 1031; ignoring case would add 5 and give 1029.
    TFakeArcNonWinFS handler;
    handler.AddEntry("d\\a.bin", 1000, 250);
    handler.AddEntry("d\\sub\\b.bin", 24, 10);
    handler.AddEntry("dx\\c.bin", 7, 7);
    handler.AddEntry("D\\e.bin", 5, 5);
    handler.OpenNonWinFS("/data/a.7z");
    handler.SetPath("");
    const PFSItem d = handler.GetPArcQMItem(Listed(handler).indexOf("d"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(handler.GetItemText(d, 1), u"") << "not computed yet";
    // Folder sizes are summed on request only: 1000 + 24 = 1024 unpacked and 250 + 10 = 260
    // packed, the file in "sub" included.
    handler.CalcDirSize(d);
    EXPECT_EQ(d->Extras().UnpSize, 1024);
    EXPECT_EQ(d->Extras().PackSize, 260);
    EXPECT_EQ(handler.GetItemText(d, 1), u"1,024 B");
    EXPECT_EQ(handler.GetItemText(d, 3), u"260 B");
}

TEST_F(ArcBaseNonWinFSTest, CellsAndHints)
{
    TFakeArcNonWinFS handler;
    const PFSItem packed = handler.AddEntry("notes.txt", 1000, 250);
    packed->ExtrasToSet().FileCRC = 3421780262;
    // Read-only (1) plus archive (32), shown as "RA" in column 7.
    packed->FileData.dwFileAttributes = 1 + 32;
    packed->TextsToSet().TypeName = "Text";
    const PFSItem empty = handler.AddEntry("empty.txt", 0, 0);
    handler.OpenNonWinFS("/data/a.7z");

    EXPECT_EQ(handler.GetItemText(packed, 0), u"notes.txt");
    EXPECT_EQ(handler.GetItemText(packed, 1), u"1,000 B");
    // The checksum is shown as eight upper-case hex digits: 3421780262 is CBF43926.
    EXPECT_EQ(handler.GetItemText(packed, 4), u"CBF43926");
    EXPECT_EQ(handler.GetItemText(packed, 7), u"RA");
    // The ratio is the share saved: 250 of 1000 remain, so 75%.
    EXPECT_EQ(handler.GetHintText(packed),
              u"notes.txt\r\nPacked size: 250 B\r\nUnpacked size: 1,000 B\r\nRatio: 75%\r\nText");
    // With an unpacked size of 0 there is nothing to divide by, so the ratio line is left out. No
    // type name was set either, and the text ends with the line break of the size line.
    EXPECT_EQ(handler.GetHintText(empty), u"empty.txt\r\nPacked size: 0 B\r\nUnpacked size: 0 B\r\n");

    THeaderCol columns;
    handler.GetHeaders(columns);
    ASSERT_EQ(columns.size(), 8);
    // Header positions must match the column numbers GetItemText takes, where 3 gives the packed
    // size.
    EXPECT_EQ(columns[3].Caption, u"Packed size");
    EXPECT_EQ(columns[1].Alignment, Qt::AlignRight);
}

TEST_F(ArcBaseNonWinFSTest, EntriesDifferingOnlyInCaseAreBothListed)
{
    TFakeArcNonWinFS handler;
    handler.AddEntry("Read.me", 1);
    handler.AddEntry("read.ME", 2);
    handler.OpenNonWinFS("/data/a.tar");
    handler.SetPath("");
    EXPECT_EQ(Listed(handler), (QStringList{"Read.me", "read.ME"}));
    EXPECT_TRUE(handler.FileExistsInArc("read.ME"));
    EXPECT_FALSE(handler.FileExistsInArc("READ.ME"));
}

// Archives report entries in any order, folders after what they hold and
// the same path twice; every lookup finds each path, and a folder is made
// only where none is reported.
TEST_F(ArcBaseNonWinFSTest, EntriesInAnyOrderAreFoundWithTheirFolders)
{
    TFakeArcNonWinFS handler;
    handler.AddEntry("z\\1.txt", 1);
    handler.AddEntry("a\\b\\2.txt", 2);
    handler.AddEntry("a\\3.txt", 3);
    // The method text marks the reported record. Finding it on "a" later proves that this late
    // entry is used, not a folder made for the entries before it.
    handler.AddEntry("a", 0, 0, true)->ExtrasToSet().Method = "reported";
    handler.AddEntry("a\\3.txt", 4);
    handler.AddEntry("m\\n\\o\\4.txt", 5);
    handler.OpenNonWinFS("/data/any-order.zip");

    handler.SetPath("");
    EXPECT_EQ(Listed(handler), (QStringList{"a", "m", "z"}));
    EXPECT_EQ(handler.GetPArcQMItem(0)->Extras().Method, u"reported");
    handler.SetPath("a");
    EXPECT_EQ(Listed(handler), (QStringList{"3.txt", "3.txt", "b"}));
    // "gone" is missing, so the path stops at a folder that exists only because an entry lies
    // below it.
    handler.SetPath("m\\n\\o\\gone");
    EXPECT_EQ(handler.Path(), u"m\\n\\o\\");
    for (const char *folder : {"a", "a\\b", "m", "m\\n", "m\\n\\o", "z"})
        EXPECT_TRUE(handler.FolderExistsInArc(folder)) << folder;
    EXPECT_TRUE(handler.FolderIsSubfolderOfThisArc("m\\n"));
    EXPECT_FALSE(handler.FolderIsSubfolderOfThisArc("m\\x"));

    TNonFSExtractionTotals totals;
    const QStringList selected = {"a"};
    handler.PrepareExtraction(totals, false, &selected, pathOf("dest"), "");
    // Selecting "a" takes what lies below it, and the repeated path counts twice: sizes 2 + 3 + 4
    // give 9.
    EXPECT_EQ(totals.NbFilesToHandle, 3);
    EXPECT_EQ(totals.VolTotalToDo, 9);
    EXPECT_EQ(handler.FolderList(), (QStringList{"a", "a\\b"}));
}

TEST_F(ArcBaseNonWinFSTest, PathDelimiterTexts)
{
    TFakeArcNonWinFS handler;
    EXPECT_EQ(handler.AddEndPathDelim(""), u"\\");
    // Outer blanks are trimmed before the delimiter is added.
    EXPECT_EQ(handler.AddEndPathDelim(" a\\b "), u"a\\b\\");
    EXPECT_EQ(handler.AddEndPathDelim("a\\"), u"a\\");
    // Only one delimiter is removed, even where two end the text.
    EXPECT_EQ(handler.RemoveEndPathDelim("a\\\\"), u"a\\");
    EXPECT_EQ(handler.RemoveEndPathDelim(""), u"");
    EXPECT_EQ(handler.AddRootDelimiter(""), u"\\");
    EXPECT_EQ(handler.AddRootDelimiter("a"), u"\\a");
    EXPECT_EQ(handler.AddRootDelimiter("\\a"), u"\\a");
}

TEST(ArcErrorCodeToTextTest, KnowsThePackerCodes)
{
    EXPECT_EQ(ArcErrorCodeToText(E_END_ARCHIVE), u"No more files in archive");
    EXPECT_EQ(ArcErrorCodeToText(E_UNKNOWN_FORMAT), u"Archive format unknown");
    EXPECT_EQ(ArcErrorCodeToText(E_NOT_SUPPORTED), u"Function not supported");
    // A code without a text of its own gives an empty string, not a general message.
    EXPECT_EQ(ArcErrorCodeToText(9), u"");
    EXPECT_EQ(ArcErrorCodeToText(25), u"");
}

TEST_F(ArcBaseNonWinFSTest, EntryNamesAreMappedBelowTheDestinationOrRefused)
{
    const QString dest = makeDir("dest");
    TFakeArcNonWinFS handler;
    // Empty and "." parts are dropped, and characters Windows forbids in names each become "_":
    // the three in ?"< give "___". A ".." part is refused even where the result would stay inside,
    // as in "a\b\..", and "/" separates parts here too, though the handler's delimiter is "\".
    const struct {
        QString Entry;
        QString Expected; // empty: refused
    } cases[] = {
        {"ok\\file.txt", dest + "/ok/file.txt"},
        {"a\\.\\b", dest + "/a/b"},
        {"a\\\\b", dest + "/a/b"},
        {"q\\what?\"<is>|this*:.txt", dest + "/q/what___is__this__.txt"},
        {"..\\evil", ""},
        {"../evil", ""},
        {"/etc/x", ""},
        {"\\etc\\x", ""},
        {"a/../../b", ""},
        {"a\\..\\..\\b", ""},
        {"a\\b\\..", ""},
        {"C:\\x", ""},
        {"c:x", ""},
        {QStringLiteral("a\\x") + QChar(0) + "y", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Entry.toStdString());
        EXPECT_EQ(handler.ArcPathToDestPath(c.Entry, dest), c.Expected);
        if (c.Expected.isEmpty()) {
            EXPECT_TRUE(handler.GetLastErrorMsg().contains("outside the destination folder"));
        }
    }
}

TEST_F(ArcBaseNonWinFSTest, ALinkInTheDestinationCannotLeadAnEntryOut)
{
    const QString dest = makeDir("dest");
    const QString outside = makeDir("outside");
    makeDir("dest/inner");
    // The first argument is the target, the second the link to create.
    ASSERT_TRUE(QFile::link(outside, dest + "/out"));
    ASSERT_TRUE(QFile::link(dest + "/inner", dest + "/in"));
    ASSERT_TRUE(QFile::link(outside + "/nothing-yet", dest + "/dangling"));
    TFakeArcNonWinFS handler;
    EXPECT_EQ(handler.ArcPathToDestPath("out\\passwd", dest), u"");
    EXPECT_EQ(handler.ArcPathToDestPath("out\\deeper\\passwd", dest), u"");
    EXPECT_EQ(handler.ArcPathToDestPath("dangling", dest), u"") << "writing it would create a file outside";
    // A link that stays inside the destination is accepted, and the answer keeps the link's name
    // instead of the resolved folder.
    EXPECT_EQ(handler.ArcPathToDestPath("in\\f.txt", dest), dest + "/in/f.txt");
}

TEST_F(ArcBaseNonWinFSTest, MapsFromTheExtractionRootWithTheRemoteDelimiter)
{
    TFakeArcNonWinFS ftp(QStringLiteral("/"));
    ftp.AddEntry("sub/dir/f.txt", 3);
    ftp.AddEntry("sub/back\\slash.txt", 4);
    ftp.OpenNonWinFS("ftp://host");
    TNonFSExtractionTotals totals;
    const QString dest = pathOf("dest");
    // Sets the extraction root that ArcPathToDestPath strips, so it has to run first:
    // "sub/dir/f.txt" without "sub/" lands at "dir/f.txt".
    ftp.PrepareExtraction(totals, true, nullptr, dest, "sub/");
    EXPECT_EQ(ftp.ArcPathToDestPath("sub/dir/f.txt", dest), dest + "/dir/f.txt");
    EXPECT_EQ(ftp.ArcPathToDestPath("sub/back\\slash.txt", dest), dest + "/back\\slash.txt")
        << "a backslash is part of a remote name";
    EXPECT_EQ(ftp.ArcPathToDestPath("other/f.txt", dest), u"") << "not below the extraction root";
}

TEST_F(ArcBaseNonWinFSTest, PreparingAnExtractionCountsAndCreatesOnlySafeFolders)
{
    // Each size doubles the one before, so a total tells which files were counted: 35 is 5 + 10 +
    // 20, and 75 adds the 40 of "Docs\c.txt".
    TFakeArcNonWinFS handler;
    handler.AddEntry("top.txt", 5);
    handler.AddEntry("docs\\a.txt", 10);
    handler.AddEntry("docs\\img\\b.png", 20);
    handler.AddEntry("Docs\\c.txt", 40);
    handler.AddEntry("..\\escape\\evil.txt", 80);
    handler.AddEntry("docs\\..\\..\\climb\\evil.txt", 160);
    handler.OpenNonWinFS("/data/hostile.zip");
    // One level below "work", so that folders climbing out of the destination would turn up in a
    // place the last checks can list.
    const QString dest = pathOf("work/dest");

    TNonFSExtractionTotals selected;
    const QStringList docs = {"docs", "top.txt"};
    handler.PrepareExtraction(selected, true, &docs, dest, "");
    EXPECT_EQ(selected.NbFilesToHandle, 3);
    EXPECT_EQ(selected.VolTotalToDo, 35);
    EXPECT_EQ(handler.FileList(), (QStringList{"docs\\a.txt", "docs\\img\\b.png", "top.txt"}));
    // "Docs" is another folder than the selected "docs".
    EXPECT_EQ(handler.FolderList(), (QStringList{"docs", "docs\\img"}));
    // The climbing entry starts with "docs\" and so belongs to the selection, while "..\escape"
    // does not and is missing here.
    EXPECT_EQ(handler.RefusedList(), (QStringList{"docs\\..", "docs\\..\\..", "docs\\..\\..\\climb",
                                                  "docs\\..\\..\\climb\\evil.txt"}));
    EXPECT_TRUE(QFileInfo(dest + "/docs/img").isDir());

    TNonFSExtractionTotals whole;
    handler.PrepareExtraction(whole, true, nullptr, dest, "");
    EXPECT_EQ(whole.NbFilesToHandle, 4);
    EXPECT_EQ(whole.VolTotalToDo, 75);
    EXPECT_TRUE(handler.FileList().isEmpty());
    // The four from before plus "..", "..\escape" and its file. Seven, not eleven, also shows that
    // each preparation starts a new list.
    EXPECT_EQ(handler.RefusedList().size(), 7) << "both hostile files and every folder on their ways out";
    EXPECT_EQ(QDir(pathOf("work")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"dest"});
    EXPECT_EQ(QDir(path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"work"})
        << "nothing was created outside the destination";
}

TEST_F(ArcBaseNonWinFSTest, PreparingAnExtractionFailsWithTheReason)
{
    TFakeArcNonWinFS handler;
    handler.AddEntry("docs\\a.txt", 10);
    handler.OpenNonWinFS("/data/a.zip");
    TNonFSExtractionTotals totals;

    // The folder "docs" exists, but the selected item itself must be found too.
    const QStringList missing = {"docs\\b.txt"};
    try {
        handler.PrepareExtraction(totals, false, &missing, pathOf("dest"), "");
        ADD_FAILURE() << "a missing item was accepted";
    } catch (const ENonWinFSError &error) {
        EXPECT_EQ(error.Text(), u"docs\\b.txt\nThe item cannot be found in the archive");
    }

    // A file in the place of a parent folder makes creating the destination fail.
    const QString file = writeFile("a-file", "not a folder");
    try {
        handler.PrepareExtraction(totals, true, nullptr, file + "/dest", "");
        ADD_FAILURE() << "a destination below a file was accepted";
    } catch (const ENonWinFSError &error) {
        EXPECT_EQ(error.Text(), "Cannot create the folder\r\n" + file + "/dest");
        EXPECT_EQ(handler.GetLastErrorMsg(), error.Text());
    }
}

TEST_F(ArcBaseNonWinFSTest, SortsFoldersFirstByTheColumnsValues)
{
    TFakeArcNonWinFS handler;
    handler.AddEntry("b.txt", 9);
    handler.AddEntry("A.txt", 100);
    handler.AddEntry("c.txt", 10);
    handler.AddEntry("zdir\\x", 1);
    handler.AddEntry("Ydir\\x", 1);
    handler.OpenNonWinFS("/data/a.zip");
    handler.SetPath("");
    const struct {
        int Column;
        bool Ascending;
        QStringList Expected;
    } cases[] = {
        {0, true, {"Ydir", "zdir", "A.txt", "b.txt", "c.txt"}},
        {0, false, {"zdir", "Ydir", "c.txt", "b.txt", "A.txt"}},
        {1, true, {"zdir", "Ydir", "b.txt", "c.txt", "A.txt"}},
        {1, false, {"zdir", "Ydir", "A.txt", "c.txt", "b.txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Column << (c.Ascending ? " ascending" : " descending"));
        handler.SortList(c.Column, c.Ascending);
        EXPECT_EQ(Listed(handler), c.Expected);
    }
}
