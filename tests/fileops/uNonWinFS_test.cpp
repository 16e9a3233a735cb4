/*
 * Drives the 7-Zip archive handler over archives that the tests build with 7z, zip, tar, gzip, xz
 * and Python, and checks what it lists and what it extracts. The first fixture tests opening,
 * browsing, properties and the sharing of listings directly on a handler. The second runs
 * extractions on a worker thread and compares the results with the tools' own output or with
 * expected trees. Everything lives in the test's temporary folder. Scripted answers replace the
 * dialogs and must be pushed before the extraction starts, because the worker's questions consume
 * them.
 */
#include "fileops/uNonWinFS.h"

#include "ArchiveFixtures.h"
#include "ExtractionWorker.h"
#include "fileops/frmGetPassWord.h"
#include "fileops/uArcTempFiles.h"
#include "platform/FileNameCodec.h"
#include "platform/FindData.h"
#include "support/FileSizeLimit.h"
#include "support/HeapInUse.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QLineEdit>
#include <QMap>
#include <QScopeGuard>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>


using namespace fileops;
using fixtures::ExtractOnWorker;
using fixtures::RunTool;
using fixtures::TreeOf;

namespace {

// Holds what both groups of tests need: a small source tree, a sorted listing of a folder, and a
// zip maker that can store entry names no real file tree would give.
class SevenZipNonWinFSTest : public TempDirTest {
protected:
    void TearDown() override
    {
        // Both hooks are set through free functions and not on a handler, so they would outlast
        // the test that set them. The password hook also captures local variables by reference,
        // which must not be reached once the test body has ended.
        SetPasswordDialogAnswerHook({});
        SetAvailableMemoryProbe({});
    }

    // top/a.txt, top/sub/deep.txt and the empty folder top/empty.
    void MakeTree()
    {
        // The contents fix the sizes that later tests expect: "alpha\n" is 6 bytes and "deep
        // down\n" is 10, together the 16 bytes of the properties test.
        writeFile(QStringLiteral("src/top/a.txt"), QByteArray("alpha\n"));
        writeFile(QStringLiteral("src/top/sub/deep.txt"), QByteArray("deep down\n"));
        makeDir(QStringLiteral("src/top/empty"));
    }

    // Name and size of every item of the folder, "name/" for folders.
    static QStringList Listing(TArcSevenZipNonWinFS &Handler, const QString &Folder)
    {
        // The handler stays in this folder afterwards, so a test that goes on reading items by
        // index reads those of the folder listed last.
        Handler.SetPath(Folder);
        QStringList names;
        for (int i = 0; i < Handler.ItemCount(); ++i) {
            const PFSItem item = Handler.GetPArcQMItem(i);
            // A folder shows as "sub/" and a file as "a.txt 6", so that one string comparison
            // covers the kind, the name and the unpacked size.
            names.append(item->IsFolder ? QString(item->DisplayName + u'/')
                                        : QString(item->DisplayName + u' ' + QString::number(item->Extras().UnpSize)));
        }
        // Sorting frees the expectations from the order in which the handler or the archive tool
        // lists items.
        names.sort();
        return names;
    }

    // A zip made by Python's zipfile, which stores names as given.
    void MakeZip(const QString &Name, const QString &Entries)
    {
        // Entries becomes the body of the Python "with" block, so each of its statements needs
        // four spaces of indentation and at least one must be there. The archive's path arrives as
        // argv[1].
        const QString script =
            QStringLiteral("import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n") + Entries;
        ASSERT_TRUE(RunTool(path(), QStringLiteral("python3"), {QStringLiteral("-c"), script, pathOf(Name)}));
    }
};

TEST_F(SevenZipNonWinFSTest, BrowsesNestedFoldersOfArchivesMadeByTools)
{
    MakeTree();
    const QString src = pathOf(QStringLiteral("src"));
    ASSERT_TRUE(
        RunTool(src, QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("t.7z"), "top"}));
    ASSERT_TRUE(RunTool(src, QStringLiteral("zip"), {QStringLiteral("-qr"), pathOf("t.zip"), "top"}));
    ASSERT_TRUE(RunTool(src, QStringLiteral("tar"), {QStringLiteral("cf"), pathOf("t.tar"), "top"}));
    // Each format gets its own handler, so nothing learnt from one archive can help with the next.
    // The expected listings are the same for all three.
    for (const char *name : {"t.7z", "t.zip", "t.tar"}) {
        SCOPED_TRACE(name);
        TArcSevenZipNonWinFS handler;
        handler.OpenNonWinFS(pathOf(name));
        EXPECT_EQ(Listing(handler, QString()), QStringList{QStringLiteral("top/")});
        EXPECT_EQ(Listing(handler, QStringLiteral("top")),
                  (QStringList{QStringLiteral("a.txt 6"), QStringLiteral("empty/"), QStringLiteral("sub/")}));
        // Folder paths are given to the handler with backslashes, although the tools stored these
        // entries with forward slashes.
        EXPECT_EQ(Listing(handler, QStringLiteral("top\\sub")), QStringList{QStringLiteral("deep.txt 10")});
        EXPECT_EQ(handler.CurrentFileDealingWith, pathOf(name));
        handler.CloseNonWinFS();
    }
}

// A stream format names its single entry after the archive file.
TEST_F(SevenZipNonWinFSTest, SingleEntryOfAStreamFormatIsNamedAfterTheFile)
{
    MakeTree();
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("tar"), {QStringLiteral("cf"), pathOf("inner.tar"), "top"}));
    // The whole tar is read into memory because gzip receives it through its standard input below.
    // It then has no file name to record, and the archive's own name is the one source left for
    // the entry's name.
    const QByteArray tar = [&] {
        QFile file(pathOf("inner.tar"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // The ending decides the inner name: "data.tgz" stands for a compressed tar and becomes
    // "data.tar", "x.cpgz" becomes "x.cpio", while a plain ".gz" is simply cut off, so
    // "backup.tar.gz" leaves "backup.tar".
    const std::tuple<const char *, const char *> cases[] = {
        {"data.tgz", "data.tar"}, {"data.gz", "data"}, {"backup.tar.gz", "backup.tar"}, {"x.cpgz", "x.cpio"}};
    for (const auto &[file, inner] : cases) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(
            RunTool(path(), QStringLiteral("gzip"), {QStringLiteral("-n"), QStringLiteral("-c")}, pathOf(file), tar));
        TArcSevenZipNonWinFS handler;
        handler.OpenNonWinFS(pathOf(file));
        EXPECT_EQ(Listing(handler, QString()),
                  QStringList{QLatin1StringView(inner) + u' ' + QString::number(tar.size())});
        // 75 is 64 + 8 + 2 + 1. The zip and 7z archives of the detection test give 79, which has
        // bit 4 as well; that bit grants nwcCanPutMultiple, and a stream holds a single entry.
        EXPECT_EQ(handler.NonFSCaps(), 75);
        EXPECT_EQ(handler.GetPluginName(), QStringLiteral("Plugin/7zdll-gz"));
    }
}

// A leading separator is dropped: the entry lists at the root.
TEST_F(SevenZipNonWinFSTest, RootedEntryListsAtTheRoot)
{
    MakeZip(QStringLiteral("odd.zip"), QStringLiteral("    z.writestr('/rooted.txt', 'root')\n"
                                                      "    z.writestr('plain.txt', 'plain')\n"));
    TArcSevenZipNonWinFS handler;
    handler.OpenNonWinFS(pathOf("odd.zip"));
    EXPECT_EQ(Listing(handler, QString()),
              (QStringList{QStringLiteral("plain.txt 5"), QStringLiteral("rooted.txt 4")}));
    EXPECT_TRUE(handler.GetLastErrorMsg().isEmpty()) << handler.GetLastErrorMsg().toStdString();
}

TEST_F(SevenZipNonWinFSTest, ContentDetectionDecidesEveryTime)
{
    MakeTree();
    // The names mislead on purpose: text under a .zip name, and below it a zip and a 7z archive
    // that are both called .bin. Only a look at the content can tell them apart.
    writeFile(QStringLiteral("notes.zip"), QByteArray("plain words, no archive\n").repeated(20));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("zip"), {QStringLiteral("-qr"), pathOf("a.bin"), "top"}));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("b.bin"), "top"}));
    // One handler serves all the files in turn, so the test also shows that a refused file does
    // not spoil the next opening and that each check replaces the type found before.
    TArcSevenZipNonWinFS handler;
    EXPECT_FALSE(handler.CanYouHandleThis(pathOf("notes.zip")));
    // After a refusal the name ends in "Unk", where an accepted archive would show its format, as
    // in "7zdll-zip".
    EXPECT_EQ(handler.GetPluginName(), QStringLiteral("Plugin/7zdll-Unk"));
    try {
        handler.OpenNonWinFS(pathOf("notes.zip"));
        ADD_FAILURE() << "a text file opened as an archive";
    } catch (const ENonWinFSError &error) {
        EXPECT_EQ(error.Text(), QStringLiteral("Archive format unknown"));
    }
    const std::tuple<const char *, TArchiveType, int> archives[] = {{"a.bin", atZip, 79}, {"b.bin", at7z, 79}};
    for (const auto &[name, type, caps] : archives) {
        // Asking comes before opening, as a caller would do it; the type, the capabilities and the
        // listing read afterwards must all belong to this archive and not to the one before.
        EXPECT_TRUE(handler.CanYouHandleThis(pathOf(name)));
        handler.OpenNonWinFS(pathOf(name));
        EXPECT_EQ(handler.LastCheckedArcType(), type) << name;
        EXPECT_EQ(handler.NonFSCaps(), caps) << name;
        EXPECT_EQ(Listing(handler, QString()), QStringList{QStringLiteral("top/")}) << name;
    }
}

TEST_F(SevenZipNonWinFSTest, PropertiesOfAnEmptyArchive)
{
    // The "pass" keeps the Python block valid while no entry is written, which leaves a zip with
    // no members.
    MakeZip(QStringLiteral("empty.zip"), QStringLiteral("    pass\n"));
    TArcSevenZipNonWinFS handler;
    handler.OpenNonWinFS(pathOf("empty.zip"));
    // The lines are joined by CR LF with none after the last, so splitting the text gives exactly
    // five lines. Zero entries must give zero counts and sizes and not an error.
    EXPECT_EQ(handler.GetItemsProperties(true, nullptr), QStringLiteral("Plugin used to read the archive: 7zdll-zip\r\n"
                                                                        "Number of folders in the archive: 0\r\n"
                                                                        "Number of files in the archive: 0\r\n"
                                                                        "Unpacked size of the archive: 0 B (0 B)\r\n"
                                                                        "Packed size of the archive: 0 B (0 B)"));
}

TEST_F(SevenZipNonWinFSTest, PropertiesCountFoldersAndFiles)
{
    MakeTree();
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("t.7z"), "top"}));
    TArcSevenZipNonWinFS handler;
    handler.OpenNonWinFS(pathOf("t.7z"));
    // The first and last lines are not compared with fixed texts here: the packed size depends on
    // how well the installed tool compresses.
    const QStringList lines = handler.GetItemsProperties(true, nullptr).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);
    // The three folders are top, top/sub and top/empty, so an empty folder counts as well. The two
    // files hold 6 + 10 = 16 bytes.
    EXPECT_EQ(lines[1], QStringLiteral("Number of folders in the archive: 3"));
    EXPECT_EQ(lines[2], QStringLiteral("Number of files in the archive: 2"));
    EXPECT_EQ(lines[3], QStringLiteral("Unpacked size of the archive: 16 B (16 B)"));

    handler.SetPath(QStringLiteral("top"));
    // The item is searched by name because no order of the items is assumed. Finding it ends the
    // test with a return, so the failure at the bottom is reached only when the loop runs out.
    for (int i = 0; i < handler.ItemCount(); ++i) {
        if (handler.GetPArcQMItem(i)->DisplayName != u"a.txt")
            continue;
        const QStringList itemLines =
            handler.GetItemsProperties(false, handler.GetPArcQMItem(i)).split(QStringLiteral("\r\n"));
        // An item's text has 8 lines of its own, an empty one at index 8, and then the archive's 5
        // lines from index 9: 8 + 1 + 5 = 14.
        ASSERT_EQ(itemLines.size(), 14);
        EXPECT_EQ(itemLines[0], QStringLiteral("Name - a.txt"));
        EXPECT_EQ(itemLines[3], QStringLiteral("Size - 6 B (6 B)"));
        EXPECT_TRUE(itemLines[8].isEmpty());
        EXPECT_EQ(itemLines.mid(9), lines);
        return;
    }
    ADD_FAILURE() << "top/a.txt not listed";
}

// Encrypted names: opening asks through the password dialog; a cancelled
// question leaves the archive closed with a message naming it.
TEST_F(SevenZipNonWinFSTest, EncryptedArchiveAsksThroughTheDialog)
{
    writeFile(QStringLiteral("src/secret.txt"), QByteArray("hush\n"));
    // With -mhe=on the names are encrypted too, not just the contents. The listing cannot be read
    // without the password, so the question comes at opening and not first at extraction.
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mhe=on"),
                         QStringLiteral("-pSECRET"), pathOf("enc.7z"), QStringLiteral("secret.txt")}));
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        QStringList askedFor;
        // The hook takes the user's place: it fills in the field, and its return value says
        // whether the dialog was confirmed. The right password is typed in both rounds, so in the
        // second one the refusal to open must come from the cancel and not from a wrong text.
        SetPasswordDialogAnswerHook([&](TformGetPassword &Dialog) {
            askedFor.append(Dialog.ArcPathName);
            EXPECT_FALSE(Dialog.ShowUserField);
            Dialog.TntEdTypePwd->setText(QStringLiteral("SECRET"));
            return confirm;
        });
        TArcSevenZipNonWinFS handler;
        if (confirm) {
            handler.OpenNonWinFS(pathOf("enc.7z"));
            EXPECT_EQ(Listing(handler, QString()), QStringList{QStringLiteral("secret.txt 5")});
            EXPECT_EQ(handler.Password, QStringLiteral("SECRET"));
        } else {
            try {
                handler.OpenNonWinFS(pathOf("enc.7z"));
                ADD_FAILURE() << "opened without a password";
            } catch (const ENonWinFSError &error) {
                EXPECT_TRUE(error.Text().startsWith(QStringLiteral("Cannot open the archive\n") + pathOf("enc.7z")))
                    << error.Text().toStdString();
            }
            // A failed opening must leave no half-open archive object behind in the handler.
            EXPECT_EQ(handler.InArchive, nullptr);
        }
        // Comparing the whole list also counts the questions: one for each opening, and no second
        // attempt after the cancel.
        EXPECT_EQ(askedFor, QStringList{pathOf("enc.7z")});
    }
}

// An LZMA stream's dictionary is allocated before any of its data is read:
// one larger than the memory there is is refused first, naming the file.
TEST_F(SevenZipNonWinFSTest, AnLzmaDictionaryLargerThanTheAvailableMemoryIsRefused)
{
    writeFile(QStringLiteral("readme.txt"), QByteArray("a line of text\n").repeated(500));
    ASSERT_TRUE(RunTool(path(), QStringLiteral("xz"), {QStringLiteral("--format=lzma"), QStringLiteral("-c"), "readme.txt"},
                        pathOf("readme.txt.lzma")));
    // An LZMA file starts with one byte of properties, four bytes of dictionary size and eight of
    // unpacked size. Filling the 12 bytes from index 1 with 0xFF therefore asks for a dictionary
    // of 4 GiB less one byte and leaves the unpacked size unknown.
    QByteArray asking4GiB(32, '\0');
    asking4GiB[0] = char(0x5D);
    asking4GiB.replace(1, 12, QByteArray(12, char(0xFF)));
    writeFile(QStringLiteral("huge.lzma"), asking4GiB);
    {
        // This opening happens before the probe is replaced and serves as the control: the file
        // itself is good, so its refusal further down can come only from the amount of memory
        // reported.
        TArcSevenZipNonWinFS handler;
        handler.OpenNonWinFS(pathOf("readme.txt.lzma"));
        // A stream written through a pipe does not say its size.
        EXPECT_EQ(Listing(handler, QString()), QStringList{QStringLiteral("readme.txt 0")});
    }
    // From here on the handler is told that 1 MiB is available. That is less than the dictionary
    // xz asks for by default, so even the small text file is refused. TearDown takes the probe
    // away again.
    SetAvailableMemoryProbe([] { return quint64(1) << 20; });
    for (const char *name : {"readme.txt.lzma", "huge.lzma"}) {
        SCOPED_TRACE(name);
        TArcSevenZipNonWinFS handler;
        try {
            handler.OpenNonWinFS(pathOf(QString::fromLatin1(name)));
            ADD_FAILURE() << "opened";
        } catch (const ENonWinFSError &error) {
            // The message begins with the archive's path. The figures after it are not compared,
            // since they depend on the dictionary's size.
            EXPECT_TRUE(error.Text().startsWith(pathOf(QString::fromLatin1(name)) + QStringLiteral("\nThe archive needs ")))
                << error.Text().toStdString();
        }
    }
}

// Existence follows the names' letter case; a name with a leading
// separator is kept whole, however long.
TEST_F(SevenZipNonWinFSTest, NamesAreMatchedByTheirCaseAndKeptWhole)
{
    // The last part of the name is 294 characters, more than the 255 bytes that common Linux file
    // systems allow for one name. Such an entry cannot be packed from disk, so Python writes it
    // straight into the tar, in the PAX format that carries long names.
    const QString longName = QStringLiteral("deep/") + QString(290, u'n') + QStringLiteral(".txt");
    const QString script = QStringLiteral(
        "import io, sys, tarfile\n"
        "with tarfile.open(sys.argv[1], 'w', format=tarfile.PAX_FORMAT) as t:\n"
        "    for name in ('Makefile', 'Doc/a.txt', '/' + sys.argv[2]):\n"
        "        i = tarfile.TarInfo(name); i.size = 1\n"
        "        t.addfile(i, io.BytesIO(b'x'))\n");
    ASSERT_TRUE(RunTool(path(), QStringLiteral("python3"), {QStringLiteral("-c"), script, pathOf("t.tar"), longName}));
    TArcSevenZipNonWinFS handler;
    handler.OpenNonWinFS(pathOf("t.tar"));
    EXPECT_TRUE(handler.FileExistsInArc(QStringLiteral("Makefile")));
    // Makefile and makefile may stand side by side in one archive, so a lookup that ignored case
    // could answer for the wrong entry. The same holds for the folders below.
    EXPECT_FALSE(handler.FileExistsInArc(QStringLiteral("makefile")));
    EXPECT_TRUE(handler.FolderExistsInArc(QStringLiteral("Doc")));
    EXPECT_FALSE(handler.FolderExistsInArc(QStringLiteral("doc")));
    EXPECT_EQ(Listing(handler, QStringLiteral("deep")),
              QStringList{QString(290, u'n') + QStringLiteral(".txt 1")});
    // The entry was stored as "/deep/nnn...", yet it is found without its leading separator and
    // with backslashes, the form in which the handler keeps paths.
    EXPECT_TRUE(handler.FileExistsInArc(QString(longName).replace(u'/', u'\\')));
}

// A second handler of the same archive (a worker's) takes the listing the
// first one read, until the file changes on disk.
// Every record carries what the archive says of its entry (sizes, CRC,
// method, host, local time, kind), the same in the handler that read the
// listing and in one that shares it.
TEST_F(SevenZipNonWinFSTest, RecordsCarryTheEntriesData)
{
    // Zip times count in steps of two seconds, so the seconds used here are even and come back
    // unchanged. One date is in July and two are in January, which covers both halves of the year
    // where the local zone has daylight saving.
    MakeZip(QStringLiteral("d.zip"),
            QStringLiteral("    z.writestr(zipfile.ZipInfo('top/dir/', (2024, 1, 15, 8, 30, 0)), '')\n"
                           "    z.writestr(zipfile.ZipInfo('top/a.txt', (2024, 7, 15, 12, 0, 2)), 'alpha' * 50,"
                           " zipfile.ZIP_DEFLATED)\n"
                           "    z.writestr(zipfile.ZipInfo('top/b.LNK', (2024, 1, 15, 23, 59, 58)), 'link')\n"));
    TArcSevenZipNonWinFS panel;
    panel.OpenNonWinFS(pathOf("d.zip"));
    TArcSevenZipNonWinFS worker;
    // The listing has to be handed over before OpenNonWinFS, because opening is the moment at
    // which the worker decides whether to take it or to read the archive itself.
    worker.ShareListing(panel.Listing());
    worker.OpenNonWinFS(pathOf("d.zip"));
    // Each call sets the path again, and the pointers of the earlier calls are still used
    // afterwards. The test thus relies on records staying valid when the same folder is entered
    // once more.
    const auto record = [](TArcSevenZipNonWinFS &Handler, const QString &Name) -> PFSItem {
        Handler.SetPath(QStringLiteral("top"));
        for (int i = 0; i < Handler.ItemCount(); ++i)
            if (Handler.GetPArcQMItem(i)->DisplayName == Name)
                return Handler.GetPArcQMItem(i);
        return nullptr;
    };
    // Zip keeps a time without a zone. The expected value is therefore built from a local
    // QDateTime, and the comparison holds in whatever zone the test runs.
    const auto localTime = [](int Month, int Day, QTime Time) {
        return platform::FileTimeFromDateTime(QDateTime(QDate(2024, Month, Day), Time));
    };
    for (TArcSevenZipNonWinFS *handler : {&panel, &worker}) {
        const PFSItem text = record(*handler, QStringLiteral("a.txt"));
        const PFSItem link = record(*handler, QStringLiteral("b.LNK"));
        const PFSItem folder = record(*handler, QStringLiteral("dir"));
        ASSERT_TRUE(text && link && folder);
        EXPECT_EQ(text->FullPath(), QStringLiteral("top\\a.txt"));
        // The content is "alpha" 50 times, 250 bytes. So regular a text must shrink when deflated,
        // hence the bounds on the packed size, which leave the exact figure to the compressor.
        EXPECT_EQ(text->Extras().UnpSize, 250);
        EXPECT_GT(text->Extras().PackSize, 0);
        EXPECT_LT(text->Extras().PackSize, 250);
        EXPECT_EQ(text->Extras().FileCRC, qint64(0x3959CE62));
        EXPECT_EQ(text->Extras().Method, QStringLiteral("Deflate"));
        EXPECT_FALSE(text->Extras().HostOS.isEmpty());
        EXPECT_EQ(text->Extras().FileTime, localTime(7, 15, QTime(12, 0, 2)));
        EXPECT_FALSE(text->IsFolder);
        EXPECT_FALSE(text->IsLink);
        EXPECT_EQ(text->LVSize, -10);
        EXPECT_TRUE(text->Empty);
        EXPECT_EQ(text->ImageIndex, -1);
        // To the zip this is an ordinary stored file holding the four bytes "link". Its .LNK
        // ending, here in capitals, is what sets it apart as a link.
        EXPECT_TRUE(link->IsLink);
        EXPECT_EQ(link->Extras().Method, QStringLiteral("Store"));
        EXPECT_EQ(link->Extras().UnpSize, 4);
        EXPECT_EQ(link->Extras().FileTime, localTime(1, 15, QTime(23, 59, 58)));
        EXPECT_TRUE(folder->IsFolder);
        // 0x10 is the directory bit of the Windows file attributes, which the records use on this
        // platform as well.
        EXPECT_TRUE(folder->FileData.dwFileAttributes & 0x10);
        EXPECT_EQ(folder->LVSize, -1);
        EXPECT_EQ(folder->Extras().FileTime, localTime(1, 15, QTime(8, 30)));
    }
}

// Entries stored out of order, most folders only implied by the paths
// below them: every entry and every folder is listed once, where it
// belongs, with its size, time and attributes; an implied folder takes the
// time of the first entry below it in path order.
TEST_F(SevenZipNonWinFSTest, TheWholeTreeIsListedOnceWithEveryEntrysData)
{
    // The months 1 to 9 serve as labels: each entry has its own, so the month shown for an implied
    // folder tells which entry its time was taken from. The sizes differ between the files for the
    // same reason.
    MakeZip(QStringLiteral("t.zip"),
            QStringLiteral("    for name, month, size in [('b/z.txt', 1, 3), ('a/x/2.txt', 2, 5), ('c.txt', 3, 7),\n"
                           "            ('a/x/1.txt', 4, 11), ('a/y/deep/3.txt', 5, 13), ('b/a.txt', 6, 17),\n"
                           "            ('a/4.txt', 7, 19), ('a/x/', 8, 0), ('a/x/sub/5.txt', 9, 23)]:\n"
                           "        z.writestr(zipfile.ZipInfo(name, (2024, month, 10, 9, 0, 0)), 'q' * size)\n"));
    TArcSevenZipNonWinFS handler;
    handler.OpenNonWinFS(pathOf("t.zip"));
    ASSERT_TRUE(handler.GetLastErrorMsg().isEmpty()) << handler.GetLastErrorMsg().toStdString();
    // Path, folder or size, month and attributes of everything below
    // Folder, walked the way the panel walks it.
    QStringList tree;
    const std::function<void(const QString &)> walk = [&](const QString &Folder) {
        handler.SetPath(Folder);
        // The pointers are copied out first, because the recursion below calls SetPath and thereby
        // changes what ItemCount and GetPArcQMItem refer to.
        std::vector<PFSItem> items;
        for (int i = 0; i < handler.ItemCount(); ++i)
            items.push_back(handler.GetPArcQMItem(i));
        for (const PFSItem item : items) {
            const QDateTime time = platform::DateTimeFromFileTime(item->Extras().FileTime);
            tree.append(QStringLiteral("%1 %2 %3 %4")
                            .arg(item->FullPath(),
                                 item->IsFolder ? QStringLiteral("folder") : QString::number(item->Extras().UnpSize))
                            .arg(time.date().month())
                            .arg(item->FileData.dwFileAttributes & 0x10));
            // The display name must be the last part of the full path, at the root as well, where
            // the path has no backslash and is itself the name.
            EXPECT_EQ(item->DisplayName, item->FullPath().section(u'\\', -1));
        }
        // Subfolders are entered in a second pass over the copied pointers. Looping over the
        // handler's own indices here would go on in the wrong folder after the first return.
        for (const PFSItem item : items) {
            if (item->IsFolder)
                walk(item->FullPath());
        }
    };
    walk(QString());
    tree.sort();
    // Folder a is only implied; the first path below it is a\4.txt, so it shows month 7. a\x has
    // an entry of its own and keeps month 8 although a\x\1.txt has month 4. a\y and a\y\deep both
    // take month 5 from the one file below them.
    EXPECT_EQ(tree, (QStringList{
                        QStringLiteral("a folder 7 16"),
                        QStringLiteral("a\\4.txt 19 7 0"),
                        QStringLiteral("a\\x folder 8 16"),
                        QStringLiteral("a\\x\\1.txt 11 4 0"),
                        QStringLiteral("a\\x\\2.txt 5 2 0"),
                        QStringLiteral("a\\x\\sub folder 9 16"),
                        QStringLiteral("a\\x\\sub\\5.txt 23 9 0"),
                        QStringLiteral("a\\y folder 5 16"),
                        QStringLiteral("a\\y\\deep folder 5 16"),
                        QStringLiteral("a\\y\\deep\\3.txt 13 5 0"),
                        QStringLiteral("b folder 6 16"),
                        QStringLiteral("b\\a.txt 17 6 0"),
                        QStringLiteral("b\\z.txt 3 1 0"),
                        QStringLiteral("c.txt 7 3 0"),
                    }));
}

// A large archive costs a record only for what is shown: its folder
// sizes, properties, lookups and extraction's preparation answer from the
// entries alone, and each folder entered gets its records then.
TEST_F(SevenZipNonWinFSTest, RecordsAreMadeOnlyForTheFoldersShown)
{
    MakeZip(QStringLiteral("m.zip"),
            QStringLiteral("    for i in range(400):\n"
                           "        z.writestr('big/f%03d.txt' % i, 'x' * (i % 7))\n"
                           "    z.writestr('big/deep/inner.txt', 'inner')\n"
                           "    z.writestr('top.txt', 'top')\n"));
    TArcSevenZipNonWinFS handler;
    handler.OpenNonWinFS(pathOf("m.zip"));
    handler.SetPath(QString());
    ASSERT_EQ(Listing(handler, QString()), (QStringList{QStringLiteral("big/"), QStringLiteral("top.txt 3")}));
    // The count at the root is the baseline for the rest of the test. Two items are shown there,
    // so a count near the 402 files would mean that records had been made for the whole archive.
    const size_t atRoot = handler.RecordCount();
    EXPECT_LT(atRoot, 10u);

    // The sum starts with the 5 bytes of inner.txt. The 400 files add 57 rounds of 0+1+2+3+4+5+6 =
    // 21 bytes, and the last file is empty: 1197 + 5 = 1202.
    qint64 bigSize = 5;
    for (int i = 0; i < 400; ++i)
        bigSize += i % 7;
    PFSItem big = nullptr;
    for (int i = 0; i < handler.ItemCount(); ++i)
        if (handler.GetPArcQMItem(i)->IsFolder)
            big = handler.GetPArcQMItem(i);
    ASSERT_TRUE(big);
    // The size goes into the record that is already there, which is why it can be read from the
    // same pointer, and it must include the file in the nested folder.
    handler.CalcDirSize(big);
    EXPECT_EQ(big->Extras().UnpSize, bigSize);
    // 402 is the 400 numbered files plus inner.txt and top.txt.
    EXPECT_TRUE(handler.GetItemsProperties(true, nullptr).contains(QStringLiteral("402")));
    EXPECT_TRUE(handler.FileExistsInArc(QStringLiteral("big\\f399.txt")));
    EXPECT_TRUE(handler.FolderExistsInArc(QStringLiteral("big\\deep")));
    QStringList below;
    ASSERT_TRUE(handler.EnumerateSubFolders(QStringLiteral("big"), true, true, true, below));
    EXPECT_EQ(below, QStringList{QStringLiteral("big\\deep")});
    // Preparing needs only the entries and the selection. The totals cover the 400 files and
    // inner.txt but not top.txt, which lies outside the selected folder.
    TNonFSExtractionTotals totals;
    const QStringList selected{QStringLiteral("big")};
    handler.PrepareExtraction(totals, false, &selected, pathOf("out"), QString());
    EXPECT_EQ(totals.NbFilesToHandle, 401);
    EXPECT_EQ(totals.VolTotalToDo, bigSize);
    // None of the calls since the baseline may have made a record. A change that answers one of
    // them by entering folders would show up here as a higher count.
    EXPECT_EQ(handler.RecordCount(), atRoot);

    handler.SetPath(QStringLiteral("big"));
    // 401 items are the 400 files and the folder deep. Entering the folder is what makes their
    // records, at least one for each file.
    EXPECT_EQ(handler.ItemCount(), 401);
    EXPECT_GE(handler.RecordCount(), atRoot + 400);
    const size_t inBig = handler.RecordCount();
    // Leaving and coming back must find the records made the first time. Making them again would
    // let the count grow with every visit.
    handler.SetPath(QString());
    handler.SetPath(QStringLiteral("big"));
    EXPECT_EQ(handler.RecordCount(), inBig);
    EXPECT_EQ(Listing(handler, QStringLiteral("big\\deep")), QStringList{QStringLiteral("inner.txt 5")});
}

// Entries that repeat a host or a method, in every order: each record
// reads back its own pair.
TEST_F(SevenZipNonWinFSTest, EachEntryKeepsItsOwnHostAndMethod)
{
    // Each triple is a name, the system that made the entry and the compression method. In the zip
    // format system 3 is Unix and 0 is FAT; method 0 stores and 8 deflates. The sequence has both
    // repeats and changes of either value, so that a pair shared by mistake would be noticed.
    MakeZip(QStringLiteral("h.zip"),
            QStringLiteral("    for name, system, method in [('1', 3, 0), ('2', 0, 8), ('3', 3, 8), ('4', 0, 0),\n"
                           "            ('5', 3, 0), ('6', 0, 8), ('7', 0, 0)]:\n"
                           "        info = zipfile.ZipInfo(name + '.txt')\n"
                           "        info.create_system = system\n"
                           "        z.writestr(info, 'text' * 20, method)\n"));
    TArcSevenZipNonWinFS handler;
    handler.OpenNonWinFS(pathOf("h.zip"));
    handler.SetPath(QString());
    QMap<QString, QString> hostOf;
    QMap<QString, QString> methodOf;
    for (int i = 0; i < handler.ItemCount(); ++i) {
        const PFSItem item = handler.GetPArcQMItem(i);
        // The maps are keyed by the digit that starts the name. QMap returns its values in key
        // order, so the lists compared below do not depend on the order of the listing.
        hostOf[item->DisplayName.left(1)] = item->Extras().HostOS;
        methodOf[item->DisplayName.left(1)] = item->Extras().Method;
    }
    ASSERT_EQ(hostOf.size(), 7);
    // The host names come from entries 1 and 2 instead of being spelled out. The test needs them
    // to be filled in and different, not to have a certain wording.
    const QString unix = hostOf[QStringLiteral("1")];
    const QString fat = hostOf[QStringLiteral("2")];
    EXPECT_FALSE(unix.isEmpty());
    EXPECT_FALSE(fat.isEmpty());
    EXPECT_NE(unix, fat);
    EXPECT_EQ(hostOf.values(), (QStringList{unix, fat, unix, fat, unix, fat, fat}));
    const QString store = QStringLiteral("Store");
    const QString deflate = QStringLiteral("Deflate");
    EXPECT_EQ(methodOf.values(), (QStringList{store, deflate, deflate, store, store, deflate, store}));
}

// What a large archive's entries cost the handler beyond the library's
// own reading of them: the listing's entries, their paths in shared
// blocks, the folder tree's entries and its index, and the records of the
// folders shown. The library keeps about 180 bytes an entry itself.
TEST_F(SevenZipNonWinFSTest, AnEntryCostsTheHandlerLessThan160BytesBeyondTheLibrarysOwn)
{
    constexpr int Entries = 20000;
    // The files are spread over the folders d000 to d099, 200 in each, so the root shows 100 items
    // while 20,000 entries stay behind them.
    MakeZip(QStringLiteral("many.zip"),
            QStringLiteral("    for i in range(") + QString::number(Entries) +
                QStringLiteral("):\n        z.writestr('d%03d/file%06d.txt' % (i % 100, i), 'x')\n"));
    // Three readings of the heap are needed: before anything, with the handler open, and with the
    // bare library open on the same archive as well. The handler stays alive throughout, since
    // freeing it between the readings would spoil the second difference.
    const qint64 before = HeapInUse();
    TArcSevenZipNonWinFS handler;
    handler.OpenNonWinFS(pathOf("many.zip"));
    handler.SetPath(QString());
    ASSERT_EQ(handler.ItemCount(), 100);
    const qint64 withHandler = HeapInUse();
    // The handler's reading leaves the zip format chosen for this thread.
    const std::unique_ptr<I7zInArchive> library = CreateInArchiveFor(QString(DefaultSevenZipLibrary));
    library->OpenArchiveFile(pathOf("many.zip"));
    ASSERT_EQ(library->GetNumberOfItems(), quint32(Entries));
    const qint64 libraryOwn = HeapInUse() - withHandler;
    // The handler's growth contains its own copy of the library's data, so the library's share is
    // taken off before dividing. At the limit of 160 bytes, 20,000 entries come to 3.2 million
    // bytes.
    const qint64 perEntry = (withHandler - before - libraryOwn) / Entries;
    EXPECT_LT(perEntry, 160) << "the library's own: " << libraryOwn / Entries << " bytes an entry";
}

TEST_F(SevenZipNonWinFSTest, AnotherHandlerTakesTheListingUntilTheFileChanges)
{
    MakeTree();
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("zip"), {QStringLiteral("-qr"), pathOf("t.zip"), "top"}));
    TArcSevenZipNonWinFS panel;
    panel.OpenNonWinFS(pathOf("t.zip"));
    // The panel closes its archive before it passes the listing on, so the listing must outlive
    // the closing. The panel's own Listing call further down relies on this too.
    panel.CloseNonWinFS();
    TArcSevenZipNonWinFS worker;
    worker.ShareListing(panel.Listing());
    worker.OpenNonWinFS(pathOf("t.zip"));
    // Equality here means that the worker took the listing it was given. The same comparison below
    // must fail, because there the archive has to be read afresh.
    EXPECT_EQ(worker.Listing(), panel.Listing());
    EXPECT_EQ(Listing(worker, QStringLiteral("top")), Listing(panel, QStringLiteral("top")));

    writeFile(QStringLiteral("src/top/new.txt"), QByteArray("new\n"));
    // Running zip on an existing archive updates it in place. The listing offered next was read
    // from the earlier state under the same path, so a match by path alone would accept it
    // wrongly.
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("zip"), {QStringLiteral("-qr"), pathOf("t.zip"), "top"}));
    TArcSevenZipNonWinFS later;
    later.ShareListing(panel.Listing());
    later.OpenNonWinFS(pathOf("t.zip"));
    EXPECT_NE(later.Listing(), panel.Listing());
    // The fresh listing must show the added file with its four bytes, which the old listing cannot
    // contain.
    EXPECT_TRUE(Listing(later, QStringLiteral("top")).contains(QStringLiteral("new.txt 4")));
}

TEST_F(SevenZipNonWinFSTest, MissingLibraryIsNamed)
{
    MakeTree();
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("zip"), {QStringLiteral("-qr"), pathOf("t.zip"), "top"}));
    // The constructor stands outside the try block, so it has to accept a wrong library path
    // without throwing. The error is expected at opening, when the library is needed.
    TArcSevenZipNonWinFS handler(pathOf("no-such/7z.so"));
    try {
        handler.OpenNonWinFS(pathOf("t.zip"));
        ADD_FAILURE() << "opened without the library";
    } catch (const ENonWinFSError &error) {
        // The message names both paths: which archive could not be opened and which library failed
        // to load.
        EXPECT_EQ(error.Text(), QStringLiteral("Cannot open the archive\n%1\nError loading library %2")
                                    .arg(pathOf("t.zip"), pathOf("no-such/7z.so")));
    }
}

// Extraction on a worker, compared with the archive tool's own extraction.

class SevenZipExtractionTest : public SevenZipNonWinFSTest {
protected:
    // A tree with nested and empty folders, an executable and a dated file.
    void MakeRichTree()
    {
        MakeTree();
        writeFile(QStringLiteral("src/top/run.sh"), QByteArray("#!/bin/sh\necho hi\n"));
        ASSERT_EQ(::chmod(QFile::encodeName(pathOf("src/top/run.sh")).constData(), 0755), 0);
        // Noise hardly compresses, so this file keeps its 300,000 bytes in an archive and is large
        // enough to spread over several volumes.
        writeFile(QStringLiteral("src/top/sub/noise.bin"), fixtures::NoisyBytes(300000, 7));
        writeFile(QStringLiteral("src/top/sub/empty.txt"));
        QFile dated(pathOf("src/top/a.txt"));
        // Qt sets a file time only on an open file. Opening with ReadWrite leaves the content as
        // it is, where WriteOnly alone would empty the file.
        ASSERT_TRUE(dated.open(QIODevice::ReadWrite));
        ASSERT_TRUE(dated.setFileTime(DatedTime(), QFileDevice::FileModificationTime));
    }
    // The time is in UTC, so comparisons after toUTC() do not depend on the local zone. The second
    // is even, which suits formats that store times in steps of two seconds.
    static QDateTime DatedTime() { return QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC); }

    // The tool's own extraction of Archive into Folder.
    void ToolExtract(const QString &Archive, const QString &Folder)
    {
        // The -y keeps the tool from waiting for an answer, and the folder must follow -o without
        // a space, which is why the two are joined into one argument.
        ASSERT_TRUE(RunTool(path(), QStringLiteral("7z"),
                            {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"),
                             QStringLiteral("-o") + Folder, Archive}));
    }
    void ExpectSameTrees(const QString &Ours, const QString &Tools)
    {
        // With --no-dereference the links are compared by their target text and not by what they
        // lead to. Otherwise a dangling link would be an error and a wrong target with equal
        // content would pass.
        EXPECT_TRUE(RunTool(path(), QStringLiteral("diff"),
                            {QStringLiteral("-r"), QStringLiteral("--no-dereference"), Ours, Tools}));
        EXPECT_EQ(TreeOf(Ours), TreeOf(Tools));
    }
    static QStringList PartialFiles(const QString &Folder)
    {
        // Files on their way carry this mark in their hidden names. Anything left with it after an
        // extraction has ended is an unfinished file.
        return TreeOf(Folder).filter(QStringLiteral(".qm-extract-"));
    }
    static mode_t ModeOf(const QString &Path)
    {
        struct stat status {};
        ::stat(QFile::encodeName(Path).constData(), &status);
        // The mask 07777 keeps the setuid, setgid and sticky bits next to the permissions, so that
        // a test sees them if they were applied. The call follows links, so for a link this is the
        // target's mode.
        return status.st_mode & 07777;
    }
    static mode_t Umask()
    {
        // The process mask can be read only by setting it, so it is zero for a moment and then put
        // back. It belongs to the whole process; the tests call this after the worker has ended,
        // when no file is being created.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }
};

TEST_F(SevenZipExtractionTest, ExtractsTheSameTreeAsTheToolWithTimesAndModes)
{
    MakeRichTree();
    const QString src = pathOf(QStringLiteral("src"));
    const QString a = QStringLiteral("a");
    const QString bd = QStringLiteral("-bd");
    ASSERT_TRUE(RunTool(src, QStringLiteral("7z"), {a, bd, pathOf("t.7z"), "top"}));
    ASSERT_TRUE(RunTool(src, QStringLiteral("zip"), {QStringLiteral("-qr"), pathOf("t.zip"), "top"}));
    ASSERT_TRUE(RunTool(src, QStringLiteral("tar"), {QStringLiteral("czf"), pathOf("t.tar.gz"), "top"}));
    ASSERT_TRUE(RunTool(src, QStringLiteral("tar"), {QStringLiteral("cf"), pathOf("t.tar"), "top"}));
    // With -mx0 nothing is compressed, so the 300,000 bytes of noise fill two volumes of 102,400
    // bytes and reach into a third. The check below makes sure that the set really has several
    // parts.
    ASSERT_TRUE(RunTool(src, QStringLiteral("7z"), {a, bd, QStringLiteral("-mx0"), QStringLiteral("-v100k"),
                                                    pathOf("vol.7z"), "top"}));
    ASSERT_TRUE(QFileInfo::exists(pathOf("vol.7z.003")));
    struct TCase {
        const char *Archive;
        // Formats that keep the Unix mode.
        bool KeepsModes;
    };
    // Opening t.tar.gz yields the single inner tar and no folder top, so there is no a.txt or
    // run.sh whose time and mode could be checked. For the volumes the first part is opened, and
    // the handler has to find the others.
    for (const TCase c : {TCase{"t.7z", true}, TCase{"t.zip", true}, TCase{"t.tar.gz", false},
                          TCase{"t.tar", true}, TCase{"vol.7z.001", true}}) {
        SCOPED_TRACE(c.Archive);
        const QString ours = pathOf(QStringLiteral("ours-") + c.Archive);
        const QString tools = pathOf(QStringLiteral("tools-") + c.Archive);
        ASSERT_TRUE(QDir().mkpath(ours));
        // Any question would be a fault.
        const TScriptedConfirmAnswers answers;
        const auto outcome = ExtractOnWorker(pathOf(c.Archive), ours);
        ASSERT_TRUE(outcome.Ended);
        EXPECT_FALSE(outcome.LastOperOnError);
        ToolExtract(pathOf(c.Archive), tools);
        ExpectSameTrees(ours, tools);
        EXPECT_TRUE(answers.Questions().isEmpty());
        if (c.KeepsModes) {
            EXPECT_EQ(QFileInfo(ours + QStringLiteral("/top/a.txt")).lastModified().toUTC(), DatedTime());
            // The archived mode is narrowed by the process mask, as for any newly created file:
            // 0755 stays 0755 under a mask of 022 and becomes 0700 under 077.
            EXPECT_EQ(ModeOf(ours + QStringLiteral("/top/run.sh")), 0755 & ~Umask());
        }
    }
}

// Archived modes reach the files through their permission bits only.
TEST_F(SevenZipExtractionTest, SetuidAndStickyBitsAreNeverApplied)
{
    writeFile(QStringLiteral("src/tool"), QByteArray("x"));
    // 06777 is setuid and setgid on top of full permissions. Tar records these bits, so they do
    // reach the handler.
    ASSERT_EQ(::chmod(QFile::encodeName(pathOf("src/tool")).constData(), 06777), 0);
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("tar"), {QStringLiteral("cf"), pathOf("s.tar"), "tool"}));
    // Any question would be a fault.
    const TScriptedConfirmAnswers answers;
    const auto outcome = ExtractOnWorker(pathOf("s.tar"), pathOf("out"));
    ASSERT_TRUE(outcome.Ended);
    EXPECT_FALSE(outcome.LastOperOnError);
    // ModeOf reports the special bits too, so this comparison fails if either of them got through.
    // Under a mask of 022 the result must be plain 0755.
    EXPECT_EQ(ModeOf(pathOf("out/tool")), 0777 & ~Umask());
    EXPECT_TRUE(answers.Questions().isEmpty()) << answers.Questions().value(0).Text.toStdString();
}

TEST_F(SevenZipExtractionTest, ExistingFilesFollowTheAnswers)
{
    for (const char *name : {"src/f1.txt", "src/f2.txt", "src/f3.txt"}) {
        QFile file(writeFile(QString::fromLatin1(name), QByteArray("new")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // All three archived files get a fixed old date, because the text of the question is
        // compared with it further down.
        ASSERT_TRUE(file.setFileTime(DatedTime(), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("f.7z"), "f1.txt", "f2.txt", "f3.txt"}));
    // Expected holds what f1 to f3 contain afterwards under their own names, and Questions says
    // how often the user was asked. An answer "to all" must stand for the later files too, so it
    // counts as one question for three files.
    struct TCase {
        const char *Name;
        QList<TDlgMessModalResult> Answers;
        bool NoConfirmCollision;
        QByteArray Expected[3];
        qsizetype Questions;
        // Each extracted file went to the free name proposed beside it.
        bool Renamed = false;
    };
    const QList<TCase> cases = {
        {"no to all", {dmmrNoToAll}, false, {"old", "old", "old"}, 1},
        {"yes to all", {dmmrYesToAll}, false, {"new", "new", "new"}, 1},
        {"yes, no, yes", {dmmrYes, dmmrNo, dmmrYes}, false, {"new", "old", "new"}, 3},
        {"no confirmation", {}, true, {"new", "new", "new"}, 0},
        {"rename to the names proposed", {dmmrRename, dmmrRename, dmmrRename}, false, {"old", "old", "old"}, 3, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString dest = pathOf(QStringLiteral("dest-") + QString::fromLatin1(c.Name));
        // writeFile takes a path relative to the temporary folder, so the folder's own path and
        // the slash after it are cut from dest. For the three extracted files a file with other
        // content of the same length is already there.
        for (int i = 1; i <= 3; ++i)
            writeFile(dest.mid(path().size() + 1) + QStringLiteral("/f%1.txt").arg(i), QByteArray("old"));
        TScriptedConfirmAnswers answers;
        for (const TDlgMessModalResult answer : c.Answers)
            answers.Push(answer);
        const auto outcome = ExtractOnWorker(pathOf("f.7z"), dest, [&](TTrdNonFS &Worker) {
            // Both settings are needed for a silent overwrite: one stops the question, the other
            // says what to do in its place.
            if (c.NoConfirmCollision) {
                Worker.ActOnExistingDestination = aqSilent;
                Worker.DoOverwrite = true;
            }
        });
        ASSERT_TRUE(outcome.Ended);
        EXPECT_FALSE(outcome.LastOperOnError);
        for (int i = 0; i < 3; ++i) {
            QFile file(dest + QStringLiteral("/f%1.txt").arg(i + 1));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.Expected[i]) << i;
            // A file that is missing reads as empty. One comparison thus covers both outcomes: the
            // new content beside the old under "f1 (2).txt" after a rename, and no such file in
            // the other cases.
            QFile renamed(dest + QStringLiteral("/f%1 (2).txt").arg(i + 1));
            EXPECT_EQ(renamed.open(QIODevice::ReadOnly) ? renamed.readAll() : QByteArray(),
                      c.Renamed ? QByteArray("new") : QByteArray())
                << i;
        }
        EXPECT_EQ(answers.Questions().size(), c.Questions);
        EXPECT_TRUE(PartialFiles(dest).isEmpty());
        // The user decides by the sizes and dates of both files.
        for (const TConfirmQuestion &question : answers.Questions()) {
            const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
            // The archive's time was set in UTC, but the question shows it in the user's zone. For
            // the existing file only the beginning is compared, since its date is the moment the
            // test wrote it.
            EXPECT_TRUE(question.Text.contains(QStringLiteral("Replacing file: 3 bytes, modified %1")
                                                   .arg(DatedTime().toLocalTime().toString(format))))
                << question.Text.toStdString();
            EXPECT_TRUE(question.Text.contains(QStringLiteral("Existing file: 3 bytes, modified ")))
                << question.Text.toStdString();
        }
    }
}

// Names that are not UTF-8 (the archive's own, its entries', the
// destination's) keep their bytes, as the system's tool keeps them.
TEST_F(SevenZipExtractionTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    // The bytes 0xFF, 0xFE and 0xE9 as used here are not valid UTF-8. FileNameToText turns such
    // names into text from which TextToFileName can get the same bytes back, and this round trip
    // is what the whole test rests on.
    const QString file = platform::FileNameToText("f\xff");
    const QString folder = platform::FileNameToText("d\xfe");
    const QString inner = platform::FileNameToText("g\xe9");
    writeFile(QStringLiteral("src/") + file, QByteArray("ff\n"));
    writeFile(QStringLiteral("src/") + folder + u'/' + inner, QByteArray("deep\n"));
    for (const char *format : {"7z", "zip", "tar"})
        ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                            {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-t") + QLatin1String(format),
                             pathOf(QStringLiteral("n.") + QLatin1String(format)), QStringLiteral(".")}));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("a.zip"), QStringLiteral(".")}));
    // The archive is made under a plain name and then renamed with the raw system call, so that
    // its final name has exactly the byte 0xE9 in it.
    ASSERT_EQ(::rename(QFile::encodeName(pathOf("a.zip")).constData(),
                       platform::TextToFileName(pathOf(platform::FileNameToText("a\xe9.zip"))).constData()),
              0);
    // The expected tree is kept in bytes, because a comparison of decoded text could hide a
    // changed byte. Folders end in a slash and have empty content.
    const std::map<QByteArray, QByteArray> expected{
        {"d\xfe/", ""}, {"d\xfe/g\xe9", "deep\n"}, {"f\xff", "ff\n"}};
    struct TCase {
        const char *Archive;
        const char *Dest;
    };
    // The first three cases put the odd byte into the destination's name, the last one into the
    // archive's, and all four have odd names inside the archive.
    for (const TCase c : {TCase{"n.7z", "dest\xe9-7z"}, TCase{"n.zip", "dest\xe9-zip"},
                          TCase{"n.tar", "dest\xe9-tar"}, TCase{"a\xe9.zip", "out"}}) {
        SCOPED_TRACE(c.Archive);
        const QString archive = pathOf(platform::FileNameToText(c.Archive));
        const QString dest = pathOf(platform::FileNameToText(c.Dest));
        {
            TArcSevenZipNonWinFS handler;
            handler.OpenNonWinFS(archive);
            // Browsing is checked before extraction, with the same text form of the names that a
            // panel would pass back to the handler as a path.
            EXPECT_EQ(Listing(handler, QString()), (QStringList{folder + u'/', file + QStringLiteral(" 3")}));
            EXPECT_EQ(Listing(handler, folder), QStringList{inner + QStringLiteral(" 5")});
            handler.CloseNonWinFS();
        }
        const TScriptedConfirmAnswers answers;
        const auto outcome = ExtractOnWorker(archive, dest);
        ASSERT_TRUE(outcome.Ended);
        EXPECT_FALSE(outcome.LastOperOnError);
        EXPECT_TRUE(answers.Questions().isEmpty());
        EXPECT_EQ(fixtures::RawTreeOf(dest), expected);
        const QString tools = dest + QStringLiteral("-tool");
        // The tool receives the same raw paths, and its result is held against the same expected
        // bytes, which shows that the expectation itself agrees with 7z.
        ASSERT_TRUE(fixtures::RunSevenZipOnRawPaths(
            {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"), QStringLiteral("-o") + tools, archive}));
        EXPECT_EQ(fixtures::RawTreeOf(tools), expected);
    }
}

TEST_F(SevenZipExtractionTest, ASelectedFolderBringsEverythingBelowIt)
{
    MakeTree();
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-bd"),
                                                              pathOf("t.7z"), "top"}));
    // Any question would be a fault.
    const TScriptedConfirmAnswers answers;
    const auto outcome = ExtractOnWorker(pathOf("t.7z"), pathOf("out"), [](TTrdNonFS &Worker) {
        // Both selected folders lie below top, and aNonFSRootDir is cut from the front of each
        // path: top\sub\deep.txt arrives as sub/deep.txt. The file top/a.txt was not selected and
        // must be missing from the result.
        Worker.aSrcFullPath = {QStringLiteral("top\\sub"), QStringLiteral("top\\empty")};
        Worker.aNonFSRootDir = QStringLiteral("top");
    });
    ASSERT_TRUE(outcome.Ended);
    EXPECT_FALSE(outcome.LastOperOnError);
    EXPECT_EQ(TreeOf(pathOf("out")),
              (QStringList{QStringLiteral("empty/"), QStringLiteral("sub/"), QStringLiteral("sub/deep.txt")}));
}

// An entry without a name is left out of the list: the entries after it
// keep their own data, whether everything or one of them is extracted.
TEST_F(SevenZipExtractionTest, AnEntryLeftOutMovesNoOtherEntry)
{
    // The entry "/" has nothing left once its leading separator is dropped. It comes first in the
    // archive, so from there on the position in the list and the position in the archive differ by
    // one: a.txt is first in the list but second in the tar.
    const QString script = QStringLiteral("import io, sys, tarfile\n"
                                          "with tarfile.open(sys.argv[1], 'w') as t:\n"
                                          "    root = tarfile.TarInfo('/')\n"
                                          "    root.type = tarfile.DIRTYPE\n"
                                          "    t.addfile(root)\n"
                                          "    for name, content in [('a.txt', b'alpha'), ('b/c.txt', b'gamma!')]:\n"
                                          "        info = tarfile.TarInfo(name)\n"
                                          "        info.size = len(content)\n"
                                          "        t.addfile(info, io.BytesIO(content))\n");
    ASSERT_TRUE(RunTool(path(), QStringLiteral("python3"), {QStringLiteral("-c"), script, pathOf("nameless.tar")}));
    {
        TArcSevenZipNonWinFS handler;
        handler.OpenNonWinFS(pathOf("nameless.tar"));
        EXPECT_EQ(Listing(handler, QString()), (QStringList{QStringLiteral("a.txt 5"), QStringLiteral("b/")}));
        EXPECT_EQ(Listing(handler, QStringLiteral("b")), QStringList{QStringLiteral("c.txt 6")});
    }
    const TScriptedConfirmAnswers answers;
    // An empty selection stands for the whole archive. The other two cases pick one entry each,
    // where a mix-up of the two positions would deliver the data of a neighbour. A selected file
    // brings the folder on its path with it.
    const std::pair<QStringList, std::map<QByteArray, QByteArray>> cases[] = {
        {{}, {{"a.txt", "alpha"}, {"b/", ""}, {"b/c.txt", "gamma!"}}},
        {{QStringLiteral("b\\c.txt")}, {{"b/", ""}, {"b/c.txt", "gamma!"}}},
        {{QStringLiteral("a.txt")}, {{"a.txt", "alpha"}}},
    };
    int run = 0;
    for (const auto &[selected, expected] : cases) {
        const QString dest = pathOf(QStringLiteral("out%1").arg(++run));
        // The capture is given its own name and value because a plain capture of a structured
        // binding is not allowed before C++20.
        const auto choose = [Selected = selected](TTrdNonFS &Worker) { Worker.aSrcFullPath = Selected; };
        const auto outcome = ExtractOnWorker(pathOf("nameless.tar"), dest, choose);
        ASSERT_TRUE(outcome.Ended);
        EXPECT_FALSE(outcome.LastOperOnError) << selected.join(u' ').toStdString();
        EXPECT_EQ(fixtures::RawTreeOf(dest), expected) << selected.join(u' ').toStdString();
    }
}

TEST_F(SevenZipExtractionTest, DamagedDataLeavesNoFileAndNamesTheError)
{
    writeFile(QStringLiteral("src/data.txt"), QByteArray("0123456789").repeated(2000));
    writeFile(QStringLiteral("src/zz-after.txt"), QByteArray("after"));
    // Stored with -mx0, the 20,000 bytes of data.txt stand in the archive as they are, and a
    // changed byte leads to a checksum error instead of a decoder failure.
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx0"), pathOf("bad.7z"),
                         "data.txt", "zz-after.txt"}));
    QFile archive(pathOf("bad.7z"));
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    // Stored data starts after the 32-byte signature header.
    ASSERT_TRUE(archive.seek(32 + 5000));
    // Exclusive or with a value other than zero is certain to change the byte. peek does not move
    // the file position, so the write that follows replaces the very byte that was read.
    const char flipped = char(archive.peek(1).at(0) ^ 0x5A);
    ASSERT_EQ(archive.write(&flipped, 1), 1);
    archive.close();
    TScriptedConfirmAnswers answers;
    // The cancel ends the extraction at the damaged entry. The result counts as an error, and
    // neither the finished file nor a temporary one may remain.
    answers.Push(dmmrCancel);
    const auto outcome = ExtractOnWorker(pathOf("bad.7z"), pathOf("out"));
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(outcome.LastOperOnError);
    EXPECT_FALSE(QFileInfo::exists(pathOf("out/data.txt")));
    EXPECT_TRUE(PartialFiles(pathOf("out")).isEmpty());
    ASSERT_FALSE(answers.Questions().isEmpty());
    // The text gives the error first, then the archive, then the item, so that the user can tell
    // which file is damaged. The log has the short form on one line.
    EXPECT_TRUE(answers.Questions()[0].Text.startsWith(
        QStringLiteral("CRC error in archive data\r\nArchive: %1\r\nItem: data.txt\r\n").arg(pathOf("bad.7z"))))
        << answers.Questions()[0].Text.toStdString();
    EXPECT_EQ(answers.Questions()[0].Buttons, (TBtnTypes{btCancel, btIgnore, btIgnoreAll}));
    EXPECT_EQ(answers.Questions()[0].Log, QStringLiteral("data.txt - CRC error in archive data"));
}

// A zip with damaged members: skipping them writes every intact file as
// the archive tool's own extraction writes it, never a damaged one, and
// the end alert names what was skipped; a cancel keeps what was written.
TEST_F(SevenZipExtractionTest, DamagedItemsAreSkippedOnTheAnswerAndTheOthersExtracted)
{
    QStringList names;
    for (int i = 0; i < 21; ++i) {
        // Number i goes into folder i modulo 3, with two digits in the file name: 7 becomes
        // top/d1/f07.txt and 15 becomes top/d0/f15.txt, the two paths used further down.
        names.append(QStringLiteral("top/d%1/f%2.txt").arg(i % 3).arg(i, 2, 10, QLatin1Char('0')));
        writeFile(QStringLiteral("src/") + names.last(), QStringLiteral("CONTENT-%1-").arg(i).toLatin1().repeated(200));
    }
    // Stored, so that the bytes of a member can be found and damaged.
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("zip"), {QStringLiteral("-qr0"), pathOf("t.zip"), "top"}));
    QFile archive(pathOf("t.zip"));
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    QByteArray bytes = archive.readAll();
    for (const char *damaged : {"CONTENT-7-", "CONTENT-15-"}) {
        // The hyphen after the number makes the search exact: "CONTENT-7-" does not occur in the
        // file numbered 17. Each member repeats its text 200 times, at least 2,000 bytes, so an
        // offset of 500 stays inside it.
        const qsizetype at = bytes.indexOf(damaged);
        ASSERT_GT(at, 0);
        // The byte replaced is a "C" in the first member (500 is 50 times 10) and an "N" in the
        // second (500 is 45 times 11, plus 5), so in both cases writing an X does change the data.
        bytes[at + 500] = 'X';
    }
    ASSERT_TRUE(archive.seek(0));
    ASSERT_EQ(archive.write(bytes), bytes.size());
    archive.close();
    const QString d7 = QStringLiteral("top/d1/f07.txt");
    const QString d15 = QStringLiteral("top/d0/f15.txt");
    // The tool writes the damaged members as it found them and fails.
    const QString tools = pathOf("tools");
    QProcess tool;
    tool.start(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"),
                                      QStringLiteral("-o") + tools, pathOf("t.zip")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_NE(tool.exitCode(), 0);
    // Removing the two damaged files from the tool's result leaves exactly the tree expected here:
    // every undamaged file and nothing in place of the others.
    ASSERT_TRUE(QFile::remove(tools + u'/' + d7));
    ASSERT_TRUE(QFile::remove(tools + u'/' + d15));
    struct TCase {
        const char *Name;
        QList<TDlgMessModalResult> Answers;
        qsizetype SkipQuestions;
    };
    for (const TCase &c : {TCase{"ignore each", {dmmrIgnore, dmmrIgnore}, 2}, TCase{"ignore all", {dmmrIgnoreAll}, 1}}) {
        SCOPED_TRACE(c.Name);
        const QString ours = pathOf(QStringLiteral("ours-") + QString::fromLatin1(c.Name));
        TScriptedConfirmAnswers answers;
        for (const TDlgMessModalResult answer : c.Answers)
            answers.Push(answer);
        QStringList notes;
        const auto outcome = ExtractOnWorker(pathOf("t.zip"), ours, [&](TTrdNonFS &Worker) {
            // The handler that was already set is copied into the new one and called last, so the
            // end of the thread is still reported to it. The notes have to be taken from the
            // worker before that.
            Worker.FOnThreadEnds = [&notes, ends = Worker.FOnThreadEnds](TThreadWithDesktopAlert *Sender) {
                notes = Sender->EndNotes();
                ends(Sender);
            };
        });
        ASSERT_TRUE(outcome.Ended);
        EXPECT_TRUE(outcome.LastOperOnError);
        ExpectSameTrees(ours, tools);
        EXPECT_TRUE(PartialFiles(ours).isEmpty());
        ASSERT_EQ(answers.Questions().size(), c.SkipQuestions);
        const QString asked = answers.Questions()[0].Text;
        // The order of the members follows the order in which zip found them on disk, so either
        // damaged file may be the first one asked about.
        EXPECT_TRUE(asked.contains(QStringLiteral("Item: ") + d15) || asked.contains(QStringLiteral("Item: ") + d7))
            << asked.toStdString();
        EXPECT_FALSE(asked.contains(u'\\')) << asked.toStdString();
        // The notes come in archive order and are sorted for the comparison. The path in d0 then
        // stands before the one in d1, as in the expected list.
        notes.sort();
        const QStringList expected = {QStringLiteral("Not extracted: %1 - CRC error in archive data").arg(d15),
                                      QStringLiteral("Not extracted: %1 - CRC error in archive data").arg(d7)};
        EXPECT_EQ(notes, expected);
        const TEndOfOperationAlert alert = EndOfOperationAlert({eokExtract, false, true, notes});
        EXPECT_TRUE(alert.Text.contains(d7) && alert.Text.contains(d15)) << alert.Text.toStdString();
    }
    // Cancel at the first damaged member: what came before stays, nothing
    // of it or after it is written.
    TScriptedConfirmAnswers answers;
    // With a single answer pushed, the cancel must be the end of it: no further question and no
    // further file, whatever the archive holds after this point.
    answers.Push(dmmrCancel);
    const QString cancelled = pathOf("cancelled");
    const auto outcome = ExtractOnWorker(pathOf("t.zip"), cancelled);
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(outcome.LastOperOnError);
    EXPECT_FALSE(QFileInfo::exists(cancelled + u'/' + d15));
    EXPECT_FALSE(QFileInfo::exists(cancelled + u'/' + d7));
    EXPECT_TRUE(PartialFiles(cancelled).isEmpty());
    const QStringList written = TreeOf(cancelled).filter(QStringLiteral(".txt"));
    EXPECT_FALSE(written.isEmpty());
    for (const QString &file : written) {
        // Which files came before the damage depends on the archive's order. The test therefore
        // takes whatever was written and compares each file with the tool's copy.
        QFile ours(cancelled + u'/' + file);
        QFile theirs(tools + u'/' + file);
        ASSERT_TRUE(ours.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_EQ(ours.readAll(), theirs.readAll()) << file.toStdString();
    }
}

// An extraction stopped by a damaged entry still tells which entries were
// refused for leading out, and the error names the archive and the entry.
TEST_F(SevenZipExtractionTest, AStoppedExtractionStillListsTheRefusedEntries)
{
    // The order matters: the name leading out is met first, then a good file, then the damaged
    // one. Python stores the members uncompressed by default, so the damaged content can be found
    // in the bytes by its text.
    MakeZip(QStringLiteral("mixed.zip"), QStringLiteral("    z.writestr('../evil.txt', 'x')\n"
                                                         "    z.writestr('good.txt', 'fine')\n"
                                                         "    z.writestr('bad.txt', 'DAMAGED-CONTENT' * 50)\n"));
    QFile archive(pathOf("mixed.zip"));
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    QByteArray bytes = archive.readAll();
    const qsizetype content = bytes.indexOf("DAMAGED-CONTENT");
    ASSERT_GT(content, 0);
    // The text repeats every 15 bytes, and 100 is 6 times 15 plus 10, so the X replaces an "N" and
    // the checksum no longer fits.
    bytes[content + 100] = 'X';
    ASSERT_TRUE(archive.seek(0));
    ASSERT_EQ(archive.write(bytes), bytes.size());
    archive.close();
    TScriptedConfirmAnswers answers;
    // Two dialogs are expected in this order: the question about the damaged entry, answered with
    // a cancel, and then the list of refused entries, which is only acknowledged.
    answers.Push(dmmrCancel);
    answers.Push(dmmrOK);
    const auto outcome = ExtractOnWorker(pathOf("mixed.zip"), pathOf("out"));
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(outcome.LastOperOnError);
    EXPECT_FALSE(QFileInfo::exists(pathOf("out/bad.txt")));
    // The destination is the folder out, so "../evil.txt" would land right beside it, in the
    // test's own folder.
    EXPECT_FALSE(QFileInfo::exists(pathOf("evil.txt")));
    ASSERT_EQ(answers.Questions().size(), 2);
    const QString asked = answers.Questions()[0].Text;
    EXPECT_TRUE(asked.startsWith(QStringLiteral("CRC error in archive data\r\nArchive: %1\r\nItem: bad.txt")
                                     .arg(pathOf("mixed.zip"))))
        << asked.toStdString();
    const QString text = answers.Questions()[1].Text;
    EXPECT_TRUE(text.contains(QStringLiteral("../evil.txt\r\nThis item was not extracted"))) << text.toStdString();
}

TEST_F(SevenZipExtractionTest, NamesLeadingOutAreRefusedAndNothingIsWrittenOutside)
{
    // One name leads out at once. The other starts inside with a folder and climbs above the
    // destination only at its second "..", so a check of the beginning alone would not catch it.
    MakeZip(QStringLiteral("evil.zip"), QStringLiteral("    z.writestr('../evil.txt', 'x')\n"
                                                        "    z.writestr('ok.txt', 'fine')\n"
                                                        "    z.writestr('a/../../b.txt', 'x')\n"));
    const QString outside = pathOf("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    // A link that a later entry would be written through.
    makeDir(QStringLiteral("linksrc"));
    ASSERT_TRUE(QFile::link(outside, pathOf("linksrc/esc")));
    writeFile(QStringLiteral("linksrc/ok2.txt"), QByteArray("fine"));
    // The order inside the tar is the point of the test. The links esc and up go in first, and the
    // files below those names are appended afterwards from a second tree where both are real
    // folders. When their turn comes, the links are already on disk.
    ASSERT_TRUE(RunTool(pathOf("linksrc"), QStringLiteral("tar"),
                        {QStringLiteral("cf"), pathOf("l.tar"), "esc", "ok2.txt"}));
    ASSERT_TRUE(RunTool(pathOf("linksrc"), QStringLiteral("ln"), {QStringLiteral("-s"), QStringLiteral(".."), "up"}));
    ASSERT_TRUE(RunTool(pathOf("linksrc"), QStringLiteral("tar"), {QStringLiteral("rf"), pathOf("l.tar"), "up"}));
    writeFile(QStringLiteral("linksrc2/esc/pwned.txt"), QByteArray("x"));
    writeFile(QStringLiteral("linksrc2/up/pwned.txt"), QByteArray("x"));
    ASSERT_TRUE(RunTool(pathOf("linksrc2"), QStringLiteral("tar"),
                        {QStringLiteral("rf"), pathOf("l.tar"), "esc/pwned.txt", "up/pwned.txt"}));
    for (const char *name : {"evil.zip", "l.tar"}) {
        SCOPED_TRACE(name);
        // The destination lies one level deeper, in work. A file that escaped through ".." would
        // then still land in the temporary folder, where the checks below can find it:
        // up/pwned.txt would become work/pwned.txt.
        const QString dest = pathOf(QStringLiteral("work/dest-") + QString::fromLatin1(name));
        TScriptedConfirmAnswers answers;
        answers.Push(dmmrOK);
        answers.Push(dmmrOK);
        const auto outcome = ExtractOnWorker(pathOf(name), dest);
        ASSERT_TRUE(outcome.Ended);
        EXPECT_TRUE(outcome.LastOperOnError);
        // The folder outside is where the absolute link esc leads. It must stay empty although the
        // link itself is created.
        EXPECT_TRUE(TreeOf(outside).isEmpty()) << TreeOf(outside).join(u' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(pathOf("work/evil.txt")));
        EXPECT_FALSE(QFileInfo::exists(pathOf("work/pwned.txt")));
        EXPECT_FALSE(QFileInfo::exists(pathOf("b.txt")));
        EXPECT_TRUE(PartialFiles(dest).isEmpty());
        ASSERT_FALSE(answers.Questions().isEmpty());
        EXPECT_EQ(answers.Questions()[0].DialogType, dtError);
    }
    // A refusal concerns single entries and does not stop the run: the harmless file in each
    // archive still has to arrive.
    EXPECT_TRUE(QFileInfo::exists(pathOf("work/dest-evil.zip/ok.txt")));
    // The link itself is restored; only what would go through it is refused.
    EXPECT_EQ(QFileInfo(pathOf("work/dest-l.tar/esc")).symLinkTarget(), outside);
    EXPECT_TRUE(QFileInfo::exists(pathOf("work/dest-l.tar/ok2.txt")));
}

// Devices and pipes inside a tar are refused by name; no empty file takes
// their place, and the files beside them are extracted.
TEST_F(SevenZipExtractionTest, DevicesAndPipesAreRefusedByName)
{
    // The three special entries and an ordinary file share the folder dev, so the folder is
    // created in any case and its listing shows whether anything was put in the place of a device
    // or a pipe.
    const QString script = QStringLiteral(
        "import io, sys, tarfile\n"
        "with tarfile.open(sys.argv[1], 'w') as t:\n"
        "    for name, kind in (('dev/tty9', tarfile.CHRTYPE), ('dev/sda9', tarfile.BLKTYPE), ('dev/pipe', tarfile.FIFOTYPE)):\n"
        "        i = tarfile.TarInfo(name); i.type = kind; i.devmajor = 4; i.devminor = 9; t.addfile(i)\n"
        "    i = tarfile.TarInfo('dev/ok.txt'); i.size = 2; t.addfile(i, io.BytesIO(b'ok'))\n");
    ASSERT_TRUE(RunTool(path(), QStringLiteral("python3"), {QStringLiteral("-c"), script, pathOf("dev.tar")}));
    TScriptedConfirmAnswers answers;
    // One acknowledgement is enough, because the refused entries are collected into a single
    // report, which has to contain the reason for each of the three names.
    answers.Push(dmmrOK);
    const auto outcome = ExtractOnWorker(pathOf("dev.tar"), pathOf("out"));
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(outcome.LastOperOnError);
    EXPECT_EQ(TreeOf(pathOf("out")), (QStringList{QStringLiteral("dev/"), QStringLiteral("dev/ok.txt")}));
    ASSERT_EQ(answers.Questions().size(), 1);
    const QString text = answers.Questions()[0].Text;
    for (const char *name : {"dev/tty9", "dev/sda9", "dev/pipe"})
        EXPECT_TRUE(text.contains(QLatin1String(name) +
                                  QStringLiteral("\r\nThis item was not extracted: it is a device, a pipe or a socket")))
            << name << ": " << text.toStdString();
}

// Links as tar writes them: relative, absolute, dangling, to a folder and
// to "..", each keeping its target text; their times are their own.
TEST_F(SevenZipExtractionTest, LinkEntriesBecomeTheSameLinksAsTarMakes)
{
    const QString outside = pathOf("outside");
    writeFile(QStringLiteral("outside/target.txt"), QByteArray("keep"));
    // The target of the absolute link gets an unusual mode and an old date. If the extraction set
    // modes or times through the link instead of on it, these would change, which is checked at
    // the end.
    ASSERT_EQ(::chmod(QFile::encodeName(outside + QStringLiteral("/target.txt")).constData(), 0600), 0);
    QFile target(outside + QStringLiteral("/target.txt"));
    ASSERT_TRUE(target.open(QIODevice::ReadWrite));
    ASSERT_TRUE(target.setFileTime(DatedTime(), QFileDevice::FileModificationTime));
    target.close();
    writeFile(QStringLiteral("src/top/a.txt"), QByteArray("alpha\n"));
    makeDir(QStringLiteral("src/top/sub"));
    const QString top = pathOf("src/top");
    const QList<QPair<QString, QString>> links = {
        {QStringLiteral("rel"), QStringLiteral("a.txt")},
        {QStringLiteral("folder"), QStringLiteral("sub")},
        {QStringLiteral("dangling"), QStringLiteral("no/such file")},
        {QStringLiteral("up"), QStringLiteral("..")},
        {QStringLiteral("abs"), outside + QStringLiteral("/target.txt")},
    };
    for (const auto &[name, to] : links)
        ASSERT_TRUE(RunTool(top, QStringLiteral("ln"), {QStringLiteral("-s"), to, name}));
    // The -h option dates the link itself and not its target, so that the archive holds a time
    // that belongs to the link alone.
    ASSERT_TRUE(RunTool(top, QStringLiteral("touch"), {QStringLiteral("-h"), QStringLiteral("-d"),
                                                       QStringLiteral("2003-04-05 06:07:08Z"), QStringLiteral("abs")}));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("tar"), {QStringLiteral("cf"), pathOf("l.tar"), "top"}));
    // The -snl option makes 7z store links as links; without it the archive would hold the
    // contents they lead to. Both archives then describe the same tree, and the one extraction by
    // tar serves as the model for both.
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-snl"), pathOf("l.7z"), "top"}));
    const QString tools = pathOf("tools");
    ASSERT_TRUE(QDir().mkpath(tools));
    ASSERT_TRUE(RunTool(tools, QStringLiteral("tar"), {QStringLiteral("xf"), pathOf("l.tar")}));
    for (const char *archive : {"l.tar", "l.7z"}) {
        SCOPED_TRACE(archive);
        const QString ours = pathOf(QStringLiteral("ours-") + QString::fromLatin1(archive));
        // Any question would be a fault.
        const TScriptedConfirmAnswers answers;
        const auto outcome = ExtractOnWorker(pathOf(archive), ours);
        ASSERT_TRUE(outcome.Ended);
        EXPECT_FALSE(outcome.LastOperOnError) << answers.Questions().value(0).Text.toStdString();
        ExpectSameTrees(ours, tools);
        for (const auto &[name, to] : links) {
            const QByteArray link = QFile::encodeName(ours + QStringLiteral("/top/") + name);
            // The target is compared as raw text, since resolving it would fail for the dangling
            // link and would hide a relative target turned into an absolute one.
            EXPECT_EQ(std::filesystem::read_symlink(link.toStdString()), QFile::encodeName(to).toStdString())
                << name.toStdString();
        }
        struct stat status {};
        // lstat looks at the link itself. stat would follow it and report the time of the file
        // outside.
        ASSERT_EQ(::lstat(QFile::encodeName(ours + QStringLiteral("/top/abs")).constData(), &status), 0);
        EXPECT_EQ(status.st_mtim.tv_sec, QDateTime(QDate(2003, 4, 5), QTime(6, 7, 8), Qt::UTC).toSecsSinceEpoch());
        EXPECT_TRUE(PartialFiles(ours).isEmpty());
    }
    // The file the absolute link names kept its time and mode.
    EXPECT_EQ(QFileInfo(outside + QStringLiteral("/target.txt")).lastModified().toUTC(), DatedTime());
    EXPECT_EQ(ModeOf(outside + QStringLiteral("/target.txt")), mode_t(0600));
}

// Hard links as tar writes them: the first name carries the content, the
// others name it. tar x is the oracle for the files and their link counts.
TEST_F(SevenZipExtractionTest, HardLinksAreRestoredAsLinksToTheExtractedFile)
{
    writeFile(QStringLiteral("src/a.txt"), QByteArray("hello\n"));
    makeDir(QStringLiteral("src/d"));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("ln"), {QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("ln"), {QStringLiteral("a.txt"), QStringLiteral("d/c.txt")}));
    // The arguments fix the order in the tar: a.txt comes first and carries the six bytes, while
    // b.txt and d/c.txt are stored as references to it.
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("tar"), {QStringLiteral("cf"), pathOf("h.tar"), "a.txt", "b.txt", "d"}));
    const QString tools = pathOf("tools");
    ASSERT_TRUE(QDir().mkpath(tools));
    ASSERT_TRUE(RunTool(tools, QStringLiteral("tar"), {QStringLiteral("xf"), pathOf("h.tar")}));
    // Two names belong to the same file when their inode numbers agree, and the link count tells
    // how many names there are. Comparing the pair covers both at once.
    const auto inode = [](const QString &Path) {
        struct stat status {};
        ::lstat(QFile::encodeName(Path).constData(), &status);
        return std::pair(status.st_ino, status.st_nlink);
    };
    const QString ours = pathOf("ours");
    // Any question would be a fault.
    const TScriptedConfirmAnswers answers;
    const auto outcome = ExtractOnWorker(pathOf("h.tar"), ours);
    ASSERT_TRUE(outcome.Ended);
    EXPECT_FALSE(outcome.LastOperOnError) << answers.Questions().value(0).Text.toStdString();
    EXPECT_EQ(fixtures::RawTreeOf(ours), fixtures::RawTreeOf(tools));
    // Only the counts can be compared with the tool's result, because the inode numbers of two
    // separate extractions differ. Within one extraction the whole pair must match.
    EXPECT_EQ(inode(ours + QStringLiteral("/a.txt")).second, inode(tools + QStringLiteral("/a.txt")).second);
    EXPECT_EQ(inode(ours + QStringLiteral("/b.txt")), inode(ours + QStringLiteral("/a.txt")));
    EXPECT_EQ(inode(ours + QStringLiteral("/d/c.txt")), inode(ours + QStringLiteral("/a.txt")));
    EXPECT_TRUE(PartialFiles(ours).isEmpty());

    // A link chosen without its original still gets the content, once.
    const QString alone = pathOf("alone");
    // Neither selected entry holds the data, which the archive keeps under a.txt alone. The
    // content therefore has to be written under the first selected name, and the second is linked
    // to that file instead of getting a copy.
    const auto selected = ExtractOnWorker(pathOf("h.tar"), alone, [](TTrdNonFS &Worker) {
        Worker.aSrcFullPath = QStringList{QStringLiteral("b.txt"), QStringLiteral("d\\c.txt")};
    });
    ASSERT_TRUE(selected.Ended);
    EXPECT_FALSE(selected.LastOperOnError);
    EXPECT_EQ(TreeOf(alone), (QStringList{QStringLiteral("b.txt"), QStringLiteral("d/"), QStringLiteral("d/c.txt")}));
    EXPECT_EQ(fixtures::RawTreeOf(alone)["b.txt"], QByteArray("hello\n"));
    EXPECT_EQ(inode(alone + QStringLiteral("/d/c.txt")), inode(alone + QStringLiteral("/b.txt")));
}

// A hard link entry never names a file it did not write itself: one out of
// the destination, one through a link, one already there before.
TEST_F(SevenZipExtractionTest, HardLinksToFilesTheArchiveDidNotWriteAreRefused)
{
    writeFile(QStringLiteral("victim.txt"), QByteArray("secret"));
    writeFile(QStringLiteral("dest/existing.txt"), QByteArray("mine"));
    // Four link entries must fail, each for its own reason: out1 climbs out of the destination,
    // out2 goes through the link up written just before, out3 gives an absolute path, and mine
    // names a file that was there before the extraction. The pair ok.txt and ok2.txt shows that a
    // proper link still works.
    const QString script = QStringLiteral(
        "import io, sys, tarfile\n"
        "with tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT) as t:\n"
        "    def add(name, kind, link='', data=b''):\n"
        "        i = tarfile.TarInfo(name); i.type = kind; i.linkname = link; i.size = len(data)\n"
        "        t.addfile(i, io.BytesIO(data))\n"
        "    add('up', tarfile.SYMTYPE, '..')\n"
        "    add('out1', tarfile.LNKTYPE, '../victim.txt')\n"
        "    add('out2', tarfile.LNKTYPE, 'up/victim.txt')\n"
        "    add('out3', tarfile.LNKTYPE, sys.argv[2])\n"
        "    add('mine', tarfile.LNKTYPE, 'existing.txt')\n"
        "    add('ok.txt', tarfile.REGTYPE, '', b'fine')\n"
        "    add('ok2.txt', tarfile.LNKTYPE, 'ok.txt')\n");
    ASSERT_TRUE(RunTool(path(), QStringLiteral("python3"),
                        {QStringLiteral("-c"), script, pathOf("evil.tar"), pathOf("victim.txt")}));
    TScriptedConfirmAnswers answers;
    answers.Push(dmmrOK);
    const auto outcome = ExtractOnWorker(pathOf("evil.tar"), pathOf("dest"));
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(outcome.LastOperOnError);
    EXPECT_EQ(TreeOf(pathOf("dest")),
              (QStringList{QStringLiteral("existing.txt"), QStringLiteral("ok.txt"), QStringLiteral("ok2.txt"),
                           QStringLiteral("up")}));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(pathOf("victim.txt")).constData(), &status), 0);
    // A count of 1 proves that no second name was made for the file, whichever path the link might
    // have taken. The same is checked for the existing file in the destination.
    EXPECT_EQ(status.st_nlink, 1u);
    ASSERT_EQ(::stat(QFile::encodeName(pathOf("dest/existing.txt")).constData(), &status), 0);
    EXPECT_EQ(status.st_nlink, 1u);
    EXPECT_EQ(fixtures::RawTreeOf(pathOf("dest"))["ok2.txt"], QByteArray("fine"));
    // All four refusals arrive in one report after the run, so one answer is enough and every name
    // has to appear in the same text.
    ASSERT_EQ(answers.Questions().size(), 1);
    for (const char *refused : {"out1", "out2", "out3", "mine"})
        EXPECT_TRUE(answers.Questions()[0].Text.contains(QString::fromLatin1(refused)))
            << refused << " " << answers.Questions()[0].Text.toStdString();
}

TEST_F(SevenZipExtractionTest, ALinkEntryReplacesAnExistingFileOnlyWhenAllowed)
{
    makeDir(QStringLiteral("src"));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("ln"), {QStringLiteral("-s"), QStringLiteral("x"), "ln"}));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("tar"), {QStringLiteral("cf"), pathOf("l.tar"), "ln"}));
    for (const TDlgMessModalResult answer : {dmmrNo, dmmrYes}) {
        SCOPED_TRACE(answer);
        // The value of the answer becomes part of the folder's name, so each round starts with its
        // own destination and its own old file.
        const QString dest = QStringLiteral("dest%1").arg(answer);
        writeFile(dest + QStringLiteral("/ln"), QByteArray("old"));
        TScriptedConfirmAnswers answers;
        answers.Push(answer);
        const auto outcome = ExtractOnWorker(pathOf("l.tar"), pathOf(dest));
        ASSERT_TRUE(outcome.Ended);
        // Declining to overwrite is a choice of the user and not a failure, so the run counts as
        // successful in both rounds.
        EXPECT_FALSE(outcome.LastOperOnError);
        ASSERT_EQ(answers.Questions().size(), 1);
        const QFileInfo result(pathOf(dest + QStringLiteral("/ln")));
        // After a yes the plain file has given way to the link; after a no the path still holds a
        // plain file.
        EXPECT_EQ(result.isSymLink(), answer == dmmrYes);
        EXPECT_TRUE(PartialFiles(pathOf(dest)).isEmpty());
    }
}

TEST_F(SevenZipExtractionTest, CancelMidwayLeavesNoPartialFile)
{
    // 48 MiB of noise, stored without compression, gives an extraction long enough to be caught in
    // the middle of the file.
    writeFile(QStringLiteral("src/big.bin"), fixtures::NoisyBytes(48 << 20, 3));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx0"), pathOf("big.7z"),
                         "big.bin"}));
    QFile::remove(pathOf("src/big.bin"));
    const QString dest = pathOf("out");
    bool seenMidway = false;
    // The first function pauses the worker through its progress window; the second acts while the
    // extraction is under way. The pause is what makes the moment certain: without it the file
    // could be finished before the cancel arrives.
    const auto outcome = ExtractOnWorker(
        pathOf("big.7z"), dest, [](TTrdNonFS &Worker) { NonFSProgressWindow(Worker)->Control()->SetPaused(true); },
        [&](TTrdNonFS &Worker) {
            // Paused at the first block of data: the file is on its way.
            seenMidway = WaitUntil([&] { return fixtures::WritesInto(dest); });
            // The cancel reaches a worker that is still paused, so ending the thread must also
            // release it from the pause, or the outcome would never be reported as ended.
            Worker.TerminateThread();
        });
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(seenMidway);
    EXPECT_TRUE(outcome.LastOperOnError);
    // The whole destination must be empty: no big.bin under its own name and no temporary file
    // either.
    EXPECT_TRUE(TreeOf(dest).isEmpty()) << TreeOf(dest).join(u' ').toStdString();
}

TEST_F(SevenZipExtractionTest, AFullDiskNamesTheFileAndLeavesNothingHalfWritten)
{
    // The two files lie on either side of the limit set below: a few bytes against 3 MiB of noise.
    // The archive is made before the limit applies, since it is itself larger than 1 MiB.
    writeFile(QStringLiteral("src/a-small.txt"), QByteArray("small"));
    writeFile(QStringLiteral("src/b-big.bin"), fixtures::NoisyBytes(3 << 20, 5));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("full.7z"), "a-small.txt", "b-big.bin"}));
    const QString dest = pathOf("out");
    ASSERT_TRUE(QDir().mkpath(dest));
    TScriptedConfirmAnswers answers;
    answers.Push(dmmrOK);
    // The outcome is declared outside the block so that it survives it, while the limit ends with
    // the block and does not affect the checks.
    fixtures::TExtractionOutcome outcome;
    {
        // The limit of 1 MiB per file stands in for a full disk: writing the large file fails
        // partway, after the small one has been completed.
        const FileSizeLimit limit(1 << 20);
        outcome = ExtractOnWorker(pathOf("full.7z"), dest);
    }
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(outcome.LastOperOnError);
    EXPECT_EQ(TreeOf(dest), QStringList{QStringLiteral("a-small.txt")});
    ASSERT_EQ(answers.Questions().size(), 1);
    // The message consists of the path that could not be written and the system's own text for the
    // error, which for a file over the size limit is "File too large".
    EXPECT_EQ(answers.Questions()[0].Text,
              QStringLiteral("Cannot write %1/b-big.bin\r\nFile too large").arg(dest));
}

// Links that were in the destination before lead no file out, whichever
// entry of a folder comes first and however deep the link stands.
TEST_F(SevenZipExtractionTest, LinksAlreadyInTheDestinationLeadNoFileOut)
{
    // The order of the entries is chosen with care: real/e.txt comes after the two files behind
    // the link real/deep, so the verdict on the deeper folder must not be carried over to real. In
    // gone, the first file as well as the second meets the link.
    MakeZip(QStringLiteral("t.zip"), QStringLiteral("    z.writestr('real/a.txt', 'a')\n"
                                                     "    z.writestr('real/b.txt', 'b')\n"
                                                     "    z.writestr('real/deep/c.txt', 'c')\n"
                                                     "    z.writestr('real/deep/d.txt', 'd')\n"
                                                     "    z.writestr('real/e.txt', 'e')\n"
                                                     "    z.writestr('gone/f.txt', 'f')\n"
                                                     "    z.writestr('gone/g.txt', 'g')\n"));
    const QString outside = makeDir(QStringLiteral("outside"));
    const QString dest = makeDir(QStringLiteral("dest"));
    makeDir(QStringLiteral("dest/real"));
    // One link stands a level below a real folder, the other at the top. Both lead to the same
    // outside folder, which has to stay empty.
    ASSERT_TRUE(QFile::link(outside, dest + QStringLiteral("/real/deep")));
    ASSERT_TRUE(QFile::link(outside, dest + QStringLiteral("/gone")));
    TScriptedConfirmAnswers answers;
    // Four entries are refused, two behind each link, so there is an answer for each even if every
    // refusal were reported in a dialog of its own.
    for (int i = 0; i < 4; ++i)
        answers.Push(dmmrOK);
    const auto outcome = ExtractOnWorker(pathOf("t.zip"), dest);
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(outcome.LastOperOnError);
    EXPECT_TRUE(TreeOf(outside).isEmpty()) << TreeOf(outside).join(u' ').toStdString();
    for (const char *name : {"real/a.txt", "real/b.txt", "real/e.txt"})
        EXPECT_TRUE(QFileInfo::exists(dest + u'/' + QString::fromLatin1(name))) << name;
}

// Files are written unnamed and linked under their names, or, where the
// file system has no unnamed files, under a hidden name and renamed: either
// way a complete file arrives with its mode and time, an existing one is
// replaced only when complete, and a damaged entry leaves nothing.
TEST_F(SevenZipExtractionTest, BothWaysOfPlacingAFileKeepModesTimesAndNoDamagedOne)
{
    MakeRichTree();
    writeFile(QStringLiteral("src/top/damaged.txt"), QByteArray("DAMAGED-").repeated(400));
    // Stored, so that the bytes of the member can be found and damaged.
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("zip"), {QStringLiteral("-qr0"), pathOf("t.zip"), "top"}));
    QFile archive(pathOf("t.zip"));
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    QByteArray bytes = archive.readAll();
    const qsizetype at = bytes.indexOf("DAMAGED-");
    ASSERT_GT(at, 0);
    // The text repeats every 8 bytes and 1000 is a multiple of 8, so the X replaces a "D". The
    // content is 3,200 bytes long, which keeps the offset inside the member.
    bytes[at + 1000] = 'X';
    ASSERT_TRUE(archive.seek(0));
    ASSERT_EQ(archive.write(bytes), bytes.size());
    archive.close();
    // The choice between the two ways is a global setting. The guard turns unnamed files on again
    // even when a failed ASSERT leaves the test early.
    const auto unnamedAgain = qScopeGuard([] { SetUnnamedArcTempFiles(true); });
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "hidden name");
        SetUnnamedArcTempFiles(unnamed);
        const QString dest = pathOf(unnamed ? QStringLiteral("unnamed") : QStringLiteral("named"));
        // Two older files are put in place first: a.txt, whose replacement is good, and
        // damaged.txt, whose replacement is not. Overwriting is allowed for both, so only the
        // state of the new data may decide.
        writeFile(dest.mid(path().size() + 1) + QStringLiteral("/top/a.txt"), QByteArray("older"));
        writeFile(dest.mid(path().size() + 1) + QStringLiteral("/top/damaged.txt"), QByteArray("older"));
        TScriptedConfirmAnswers answers;
        answers.Push(dmmrIgnoreAll);
        const auto outcome = ExtractOnWorker(pathOf("t.zip"), dest, [](TTrdNonFS &Worker) {
            Worker.ActOnExistingDestination = aqSilent;
            Worker.DoOverwrite = true;
        });
        ASSERT_TRUE(outcome.Ended);
        EXPECT_TRUE(outcome.LastOperOnError);
        // The single question is the one about the damaged entry; the two existing files are dealt
        // with silently by the worker's settings.
        EXPECT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(fixtures::RawTreeOf(dest)["top/a.txt"], QByteArray("alpha\n"));
        EXPECT_EQ(QFileInfo(dest + QStringLiteral("/top/a.txt")).lastModified().toUTC(), DatedTime());
        EXPECT_EQ(ModeOf(dest + QStringLiteral("/top/run.sh")), 0755 & ~Umask());
        // The archived file was an ordinary one without execute permission, so 0666 narrowed by
        // the process mask is expected, for example 0644 under 022. A temporary file created with
        // a stricter mode must not pass that mode on.
        EXPECT_EQ(ModeOf(dest + QStringLiteral("/top/a.txt")), 0666 & ~Umask());
        // The older file stays whole rather than give way to a damaged one.
        EXPECT_EQ(fixtures::RawTreeOf(dest)["top/damaged.txt"], QByteArray("older"));
        // This matters most in the second round, where the hidden file of the damaged entry has a
        // name of its own and must be removed explicitly.
        EXPECT_TRUE(PartialFiles(dest).isEmpty()) << PartialFiles(dest).join(u' ').toStdString();
    }
}

} // namespace
