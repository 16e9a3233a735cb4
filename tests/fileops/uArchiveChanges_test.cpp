/*
 * Creates archives and changes them by renaming, deleting, adding and making folders, then lets
 * the command-line tools 7z, tar and gzip judge the outcome. Sources are written below the temp
 * folder, a TCompressionInfo or an archive path starts the change, and TArchiveChangeResult tells
 * the error text, whether anything was written, and which links were skipped. Refused and failed
 * changes are checked by comparing the archive's bytes before and after, and a list of the
 * folder's files shows any temporary file left behind. Hooks give the user's answers, and without
 * one an existing destination archive is an error.
 */
#include "fileops/uArchiveChanges.h"

#include "ArchiveFixtures.h"
#include "fileops/uFileOpsTexts.h"
#include "SevenZipListing.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>

#include <functional>
#include <set>

using namespace fileops;
using fixtures::ListWithSevenZip;
using fixtures::RunTool;
using fixtures::TestWithSevenZip;
using Paths = std::set<QString>;

namespace {

// Sources for the system's 7z go under "tree" and its archives under "arc". That keeps the archive
// folder free of other files, so ExpectOnlyFiles can check it by name.
class ArchiveChangesTest : public TempDirTest {
protected:
    // A file that cannot be opened gives the same empty result as an empty file, so a comparison
    // proves something only when the expected content is not empty.
    QByteArray ReadFile(const QString &Path) const
    {
        QFile file(Path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The archive's folder holds nothing but the given names: no temporary
    // file was left behind.
    void ExpectOnlyFiles(const QString &Folder, const QStringList &Names) const
    {
        // Hidden files are included because a temporary file could start with a dot. Folders are
        // not listed, but links to files are, which the test on linked archives relies on.
        QStringList present = QDir(Folder).entryList(QDir::Files | QDir::Hidden);
        // Both lists are sorted, so callers may give the names in any order.
        present.sort();
        QStringList expected = Names;
        expected.sort();
        EXPECT_EQ(present, expected);
    }

    // An archive made by the system's 7z from the files under "tree".
    QString ToolArchive(const QString &Name, const QStringList &Members)
    {
        // Members are relative to "tree", where the tool is run, so the archive stores "a/x" and
        // not the path of the temp folder.
        const QString archive = pathOf(QStringLiteral("arc/") + Name);
        QDir().mkpath(pathOf(QStringLiteral("arc")));
        // "a" adds to an archive, creating it if needed, and "-bd" turns off the progress display.
        QStringList arguments{QStringLiteral("a"), QStringLiteral("-bd"), archive};
        arguments += Members;
        // EXPECT and not ASSERT, because ASSERT can be used only in functions that return nothing.
        EXPECT_TRUE(RunTool(pathOf(QStringLiteral("tree")), QStringLiteral("7z"), arguments));
        return archive;
    }

    // a (folder) with a/x and a/sub/y; ab/z; data/a/x; x/a/c.
    QString NestedArchive(const QString &Name)
    {
        // Each file holds its own path and a line feed, so content and size tell where it came
        // from after a rename: a/sub/y is 8 bytes. The names are chosen to mislead a careless
        // match, as "ab" begins with "a", and "data/a" and "x/a" contain it deeper down.
        for (const char *file : {"a/x", "a/sub/y", "ab/z", "data/a/x", "x/a/c"})
            writeFile(QStringLiteral("tree/") + QLatin1StringView(file), QByteArray(file) + "\n");
        return ToolArchive(Name, {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("data"),
                                  QStringLiteral("x")});
    }

    // Sets only format, sources and destination. The other options keep their defaults, and tests
    // change single fields afterwards.
    static TCompressionInfo InfoFor(TArchiveType Format, const QStringList &Items, const QString &DestMask)
    {
        TCompressionInfo info;
        info.ArcFormat = Format;
        info.OriginalItems = Items;
        info.DestMask = DestMask;
        return info;
    }
};

// Packs a tree with a hidden folder, a binary file and an empty folder into the formats that hold
// several items, and a single file into those that hold one stream.
TEST_F(ArchiveChangesTest, CreatesEveryWritableFormat)
{
    writeFile(QStringLiteral("src/top/a.txt"), QByteArray("alpha\n").repeated(1000));
    writeFile(QStringLiteral("src/top/.hidden/inner.txt"), QByteArray("dot folder\n"));
    writeFile(QStringLiteral("src/top/sub/deep.bin"), fixtures::NoisyBytes(70000, 3));
    // No file path implies this folder, so it survives only if it gets an entry of its own.
    makeDir(QStringLiteral("src/top/empty"));
    writeFile(QStringLiteral("src/single.txt"), QByteArray("only one\n").repeated(100));
    QDir().mkpath(pathOf(QStringLiteral("out")));
    // Empty folders count as entries here, while folders that hold something are left out.
    const Paths tree{QStringLiteral("top/a.txt"), QStringLiteral("top/.hidden/inner.txt"),
                     QStringLiteral("top/sub/deep.bin"), QStringLiteral("top/empty")};
    struct TCase {
        TArchiveType Format;
        const char *Name;
        // Whether the format can hold a tree. The others compress one stream and therefore get
        // single.txt.
        bool Tree;
    };
    const TCase cases[] = {
        {at7z, "t.7z", true},   {atZip, "t.zip", true},   {atTar, "t.tar", true},   {atWim, "t.wim", true},
        {atGz, "s.gz", false},  {atBz2, "s.bz2", false},  {atXz, "s.xz", false},
    };
    for (const TCase &test : cases) {
        SCOPED_TRACE(test.Name);
        const QString item = pathOf(test.Tree ? QStringLiteral("src/top") : QStringLiteral("src/single.txt"));
        const QString archive = pathOf(QStringLiteral("out/") + QLatin1StringView(test.Name));
        const TArchiveChangeResult result = CreateArchives(InfoFor(test.Format, {item}, archive));
        ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
        // The result names the archive that was made, exactly as the destination asked for it.
        EXPECT_EQ(result.Archives, QStringList{archive});
        EXPECT_TRUE(TestWithSevenZip(archive));
        const fixtures::TSevenZipListing listing = ListWithSevenZip(archive);
        if (test.Tree) {
            Paths files;
            // Folders with content are skipped because formats may or may not list them
            // separately. The empty folder is the exception, since losing it would lose data.
            for (const QString &path : listing.Paths())
                if (!listing.IsFolder(path) || path == u"top/empty")
                    files.insert(path);
            EXPECT_EQ(files, tree);
            EXPECT_EQ(listing.Items.at(QStringLiteral("top/sub/deep.bin")).at(QStringLiteral("Size")), u"70000");
        } else {
            bool ok = false;
            // "-so" writes the unpacked content to the standard output. These cases compare the
            // content because a single compressed stream need not carry a file name.
            const QString content = fixtures::RunSevenZip({QStringLiteral("x"), QStringLiteral("-so"), archive}, &ok);
            EXPECT_TRUE(ok);
            EXPECT_EQ(content, QStringLiteral("only one\n").repeated(100));
        }
    }
    // One file for each of the seven cases and nothing else.
    ExpectOnlyFiles(pathOf(QStringLiteral("out")),
                    {"t.7z", "t.zip", "t.tar", "t.wim", "s.gz", "s.bz2", "s.xz"});
}

// Sources whose names are not UTF-8, packed into a folder whose name is not
// UTF-8 either, come out of the system's tool under the same bytes.
TEST_F(ArchiveChangesTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    // The byte 0xFF never occurs in UTF-8. FileNameToText turns such a name into text from which
    // the same bytes can be formed again, and a plain UTF-8 conversion would lose them.
    const QString file = pathOf(platform::FileNameToText("src/f\xff"));
    const QString folder = pathOf(platform::FileNameToText("src/d\xfe"));
    writeFile(platform::FileNameToText("src/f\xff"), QByteArray("ff\n"));
    writeFile(platform::FileNameToText("src/d\xfe/g\xe9"), QByteArray("deep\n"));
    const QString out = makeDir(platform::FileNameToText("out\xe9"));
    // Raw names mapped to contents. A folder ends with a slash and has empty content.
    const std::map<QByteArray, QByteArray> expected{
        {"d\xfe/", ""}, {"d\xfe/g\xe9", "deep\n"}, {"f\xff", "ff\n"}};
    struct TCase {
        TArchiveType Format;
        const char *Name;
    };
    for (const TCase c : {TCase{at7z, "t.7z"}, TCase{atZip, "t.zip"}, TCase{atTar, "t.tar"}}) {
        SCOPED_TRACE(c.Name);
        // The archive's own path contains the byte 0xE9 from the folder, so opening the
        // destination is tested along with the stored names.
        const QString archive = out + u'/' + QLatin1StringView(c.Name);
        const TArchiveChangeResult result = CreateArchives(InfoFor(c.Format, {file, folder}, archive));
        ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
        EXPECT_EQ(result.Archives, QStringList{archive});
        const QString tools = pathOf(QStringLiteral("tool-") + QLatin1StringView(c.Name));
        // The raw-path variant is needed because the archive's path is not UTF-8 either. "-y"
        // answers yes to questions, and "-o" takes the output folder without a space.
        ASSERT_TRUE(fixtures::RunSevenZipOnRawPaths(
            {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"), QStringLiteral("-o") + tools, archive}));
        EXPECT_EQ(fixtures::RawTreeOf(tools), expected);
    }
    // Nothing but the archives: no temporary file was left beside them.
    EXPECT_EQ(platform::FolderEntryNames(out),
              (QStringList{QStringLiteral("t.7z"), QStringLiteral("t.tar"), QStringLiteral("t.zip")}));
}

// Checks how options become the library's named properties, without making an archive. 7z and zip
// name the same options differently, and an option that was not set must give no property.
TEST_F(ArchiveChangesTest, PropertiesFollowTheChosenOptions)
{
    TCompressionInfo ppmd;
    ppmd.ArcFormat = at7z;
    ppmd.optComprLvl = 9;
    ppmd.optComprMthd = quint32(NCompressMethodID::kPPMd);
    // 16 MiB, passed on as bytes with the unit letter: "16777216B".
    ppmd.optDictSize = 16777216;
    ppmd.optOrder = 32;
    // The cast comes first because shifting a 32-bit integer by 32 is undefined. The value is
    // 4294967296, or 4 GiB.
    ppmd.optSolidBlockSize = quint64(1) << 32;
    ppmd.optNbrThread = 2;
    // Encryption alone adds no property. Only the header fields below lead to "HE", and the
    // password does not appear among the properties.
    ppmd.secEncrypt = true;
    ppmd.secEncryptHeaderAllowed = true;
    ppmd.secEncryptHeaderNames = true;
    // The zip case: the method is "M" instead of "0", the dictionary "d" instead of "0mem", and
    // the order 64 becomes "fb" instead of "0o".
    TCompressionInfo deflate;
    deflate.ArcFormat = atZip;
    deflate.optComprMthd = quint32(NCompressMethodID::kDeflate);
    deflate.optDictSize = 16777216;
    deflate.optOrder = 64;
    deflate.secEncrypt = true;
    // Passed on unchanged as "em".
    deflate.secEncryptMode = QStringLiteral("AES256");
    // Header encryption is possible but not wanted. That must say "OFF" explicitly, unlike a
    // format where it is not possible, which gets no "HE" at all.
    TCompressionInfo headersOff;
    headersOff.secEncryptHeaderAllowed = true;

    using V = T7zPropertyValue;
    // The expected properties are in vectors, so their order is compared as well as their names,
    // values and value types.
    const std::pair<TCompressionInfo, std::vector<std::pair<QString, V>>> cases[] = {
        {ppmd,
         {{"X", V(9u)}, {"0", V(QStringLiteral("PPMD"))}, {"0mem", V(QStringLiteral("16777216B"))}, {"0o", V(32u)},
          {"S", V(QStringLiteral("4294967296B"))}, {"MT", V(2u)}, {"HE", V(QStringLiteral("ON"))}}},
        {deflate,
         {{"M", V(QStringLiteral("DEFLATE"))}, {"d", V(QStringLiteral("16777216B"))}, {"fb", V(64u)},
          {"em", V(QStringLiteral("AES256"))}}},
        {headersOff, {{"HE", V(QStringLiteral("OFF"))}}},
        {TCompressionInfo{}, {}},
    };
    for (const auto &[info, expected] : cases) {
        // Copied into pairs because pairs can be compared directly with the expected list.
        std::vector<std::pair<QString, V>> got;
        for (const T7zProperty &property : CompressionPropertiesOf(info))
            got.emplace_back(property.Name, property.Value);
        EXPECT_EQ(got, expected);
    }
}

// The options reach the library: what 7z reports of the result.
TEST_F(ArchiveChangesTest, UltraIsSolidAndPasswordsProtectTheNames)
{
    // Bigger than the dictionaries below, so the library does not shrink them.
    for (int i = 0; i < 5; ++i)
        writeFile(QStringLiteral("src/top/f%1.txt").arg(i), QByteArray("some text %1 ").repeated(40000 + i));
    const QString ultra = pathOf(QStringLiteral("ultra.7z"));
    TCompressionInfo info = InfoFor(at7z, {pathOf(QStringLiteral("src/top"))}, ultra);
    info.optComprLvl = 9;
    info.optComprMthd = quint32(NCompressMethodID::kLZMA);
    // 64 MiB, written as 64 shifted by 20 bits.
    info.optDictSize = 64u << 20;
    info.optOrder = 64;
    // A block of up to 4 GiB takes all five files together, which is why 7z reports one block and
    // a solid archive.
    info.optSolidBlockSize = quint64(1) << 32;
    info.optNbrThread = 1;
    ASSERT_TRUE(CreateArchives(info).Ok());
    fixtures::TSevenZipListing listing = ListWithSevenZip(ultra);
    EXPECT_EQ(listing.Archive[QStringLiteral("Solid")], u"+");
    EXPECT_EQ(listing.Archive[QStringLiteral("Blocks")], u"1");
    EXPECT_TRUE(listing.Archive[QStringLiteral("Method")].startsWith(u"LZMA:"));

    const QString ppmd = pathOf(QStringLiteral("ppmd.7z"));
    // The same settings are used again with only the following fields changed, so level and thread
    // count stay as before.
    info.DestMask = ppmd;
    info.optComprMthd = quint32(NCompressMethodID::kPPMd);
    // 1048576 is 2 to the power of 20, which 7z reports as "mem20", and the order 8 as "o8".
    info.optDictSize = 1048576;
    info.optOrder = 8;
    // Zero turns solid blocks off, so the five files make five blocks.
    info.optSolidBlockSize = 0;
    ASSERT_TRUE(CreateArchives(info).Ok());
    listing = ListWithSevenZip(ppmd);
    EXPECT_EQ(listing.Items[QStringLiteral("top/f0.txt")][QStringLiteral("Method")], u"PPMD:o8:mem20");
    EXPECT_EQ(listing.Archive[QStringLiteral("Blocks")], u"5");

    const QString secret = pathOf(QStringLiteral("secret.7z"));
    // Starts from fresh settings so that no compression option from the archives above carries
    // over.
    info = InfoFor(at7z, {pathOf(QStringLiteral("src/top"))}, secret);
    info.secEncrypt = true;
    info.secPassWord = QStringLiteral("pässwörd");
    info.secEncryptHeaderAllowed = true;
    // With the names encrypted too, the listing without a password has to fail as a whole.
    // Encrypted contents alone would still show the names.
    info.secEncryptHeaderNames = true;
    ASSERT_TRUE(CreateArchives(info).Ok());
    EXPECT_FALSE(ListWithSevenZip(secret).Ok);
    EXPECT_TRUE(TestWithSevenZip(secret, QStringLiteral("pässwörd")));
    // Shows that the password is really checked and that the archive is not simply readable with
    // any.
    EXPECT_FALSE(TestWithSevenZip(secret, QStringLiteral("wrong")));

    const QString zipAes = pathOf(QStringLiteral("aes.zip"));
    info = InfoFor(atZip, {pathOf(QStringLiteral("src/top"))}, zipAes);
    info.secEncrypt = true;
    info.secPassWord = QStringLiteral("secret");
    info.secEncryptMode = QStringLiteral("AES256");
    ASSERT_TRUE(CreateArchives(info).Ok());
    listing = ListWithSevenZip(zipAes, QStringLiteral("secret"));
    // No method was chosen, so this also shows that Deflate is what a zip gets by default, with
    // the encryption put in front of its name.
    EXPECT_EQ(listing.Items[QStringLiteral("top/f0.txt")][QStringLiteral("Method")], u"AES-256 Deflate");
    EXPECT_TRUE(TestWithSevenZip(zipAes, QStringLiteral("secret")));
}

// Makes one compressed tar for each source folder. The tar in between must vanish without touching
// a file of the user's that has the same name.
TEST_F(ArchiveChangesTest, TarFirstLeavesNoIntermediateTar)
{
    writeFile(QStringLiteral("src/one/a.txt"), QByteArray("a\n"));
    writeFile(QStringLiteral("src/two/b.txt"), QByteArray("b\n"));
    // A file of the user's that carries the intermediate's natural name.
    const QString usersTar = writeFile(QStringLiteral("out/one.tar"), QByteArray("not ours"));
    // The asterisk in the destination stands for the item's name, so the sources "one" and "two"
    // give one.tgz and two.tgz.
    TCompressionInfo info =
        InfoFor(atGz, {pathOf(QStringLiteral("src/one")), pathOf(QStringLiteral("src/two"))},
                pathOf(QStringLiteral("out/*.tgz")));
    info.OneArcByItem = true;
    // Needed because gzip holds a single stream: the folder is first packed as a tar, which is
    // then compressed.
    info.ArcPrecedeByTar = true;
    const TArchiveChangeResult result = CreateArchives(info);
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    // one.tar is the user's file. A leftover two.tar would show up here.
    ExpectOnlyFiles(pathOf(QStringLiteral("out")), {"one.tar", "one.tgz", "two.tgz"});
    EXPECT_EQ(ReadFile(usersTar), QByteArray("not ours"));
    for (const char *name : {"one", "two"}) {
        const QString tgz = pathOf(QStringLiteral("out/%1.tgz").arg(QLatin1StringView(name)));
        EXPECT_TRUE(TestWithSevenZip(tgz));
        // 7z opens only the outer layer and sees the tar as its one item, under its natural name,
        // although it was not written to disk under that name.
        EXPECT_EQ(ListWithSevenZip(tgz).Paths(), Paths{QStringLiteral("%1.tar").arg(QLatin1StringView(name))});
        // tar goes through both layers, so its listing shows that the folder really is inside. The
        // output goes to list.txt, outside the checked folder.
        ASSERT_TRUE(RunTool(pathOf(QStringLiteral("out")), QStringLiteral("tar"), {"tzf", tgz},
                            pathOf(QStringLiteral("list.txt"))));
        EXPECT_TRUE(ReadFile(pathOf(QStringLiteral("list.txt"))).contains(QByteArray(name).append('/')));
    }
}

// An existing destination and a missing source are refused with nothing written. The existing file
// is replaced only after the hook agrees.
TEST_F(ArchiveChangesTest, CreationRefusesBadInputAndKeepsExistingFiles)
{
    const QString existing = writeFile(QStringLiteral("out/t.7z"), QByteArray("keep me"));
    writeFile(QStringLiteral("src/a.txt"), QByteArray("a"));
    const QString a = pathOf(QStringLiteral("src/a.txt"));

    // No hook is given, and that counts as a refusal to replace.
    TArchiveChangeResult result = CreateArchives(InfoFor(at7z, {a}, existing));
    EXPECT_EQ(result.Error, existing + QStringLiteral(" already exists"));
    EXPECT_EQ(ReadFile(existing), QByteArray("keep me"));

    const QString missing = pathOf(QStringLiteral("src/gone.txt"));
    // One missing source stops the whole creation although the other exists. An archive lacking a
    // file the user chose would look complete.
    result = CreateArchives(InfoFor(at7z, {a, missing}, pathOf(QStringLiteral("out/n.7z"))));
    EXPECT_EQ(result.Error, QStringLiteral("Cannot add %1: it does not exist").arg(missing));
    // n.7z must not exist, not even as a started or empty file.
    ExpectOnlyFiles(pathOf(QStringLiteral("out")), {"t.7z"});

    TArchiveChangeHooks replace;
    replace.ConfirmReplaceArchive = [](const QString &) { return true; };
    result = CreateArchives(InfoFor(at7z, {a}, existing), replace);
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    // The old content was no archive at all, so it is replaced as a whole and not added to.
    EXPECT_EQ(ListWithSevenZip(existing).Paths(), Paths{QStringLiteral("a.txt")});
}

TEST_F(ArchiveChangesTest, LinksAreNeitherFollowedNorStored)
{
    writeFile(QStringLiteral("src/top/real.txt"), QByteArray("real"));
    // This link points to the folder it lies in. Following it would go down top/loop/loop without
    // end.
    ASSERT_TRUE(QFile::link(pathOf(QStringLiteral("src/top")), pathOf(QStringLiteral("src/top/loop"))));
    // A link to a plain file, which could be followed without trouble but is left out by the same
    // rule.
    ASSERT_TRUE(QFile::link(pathOf(QStringLiteral("src/top/real.txt")), pathOf(QStringLiteral("src/top/alias"))));
    const QString archive = pathOf(QStringLiteral("links.zip"));
    const TArchiveChangeResult result = CreateArchives(InfoFor(atZip, {pathOf(QStringLiteral("src/top"))}, archive));
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    // Copied so that it can be sorted, as the order in which a folder is read is not fixed.
    QStringList skipped = result.SkippedLinks;
    skipped.sort();
    EXPECT_EQ(skipped, QStringList({pathOf(QStringLiteral("src/top/alias")), pathOf(QStringLiteral("src/top/loop"))}));
    // Skipping links is no error: the archive is made with the rest, and the skipped paths are
    // reported to the caller.
    EXPECT_EQ(ListWithSevenZip(archive).Paths(), Paths{QStringLiteral("top/real.txt")});
}

// Renames the top folder "a" to "b" in both formats. Entries below it move with it, while "ab",
// "data/a" and "x/a" must stay.
TEST_F(ArchiveChangesTest, RenamingAFolderLeavesSimilarNamesAlone)
{
    for (const char *format : {"t.7z", "t.zip"}) {
        SCOPED_TRACE(format);
        const QString archive = NestedArchive(QLatin1StringView(format));
        const TArchiveChangeResult result = RenameInArchive(archive, QStringLiteral("a"), QStringLiteral("b"));
        ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
        EXPECT_TRUE(result.Written);
        EXPECT_TRUE(TestWithSevenZip(archive));
        const fixtures::TSevenZipListing listing = ListWithSevenZip(archive);
        // The whole set is compared, so an entry lost, doubled or renamed by mistake would show.
        EXPECT_EQ(listing.Paths(), (Paths{"b", "b/x", "b/sub", "b/sub/y", "ab", "ab/z", "data", "data/a",
                                          "data/a/x", "x", "x/a", "x/a/c"}));
        // Still the 8 bytes of "a/sub/y" and a line feed: the path changed and the content did
        // not.
        EXPECT_EQ(listing.Items.at(QStringLiteral("b/sub/y")).at(QStringLiteral("Size")), u"8");
    }
    ExpectOnlyFiles(pathOf(QStringLiteral("arc")), {"t.7z", "t.zip"});
}

// Goes through the possible targets of a rename: a folder is refused, and a file is replaced only
// if the hook agrees. It then tries sources and targets that cannot work.
TEST_F(ArchiveChangesTest, RenamingOntoAnExistingName)
{
    writeFile(QStringLiteral("tree/old.txt"), QByteArray("old content\n"));
    writeFile(QStringLiteral("tree/taken.txt"), QByteArray("taken\n"));
    writeFile(QStringLiteral("tree/dir/f"), QByteArray("f"));
    const QString archive = ToolArchive(QStringLiteral("t.7z"), {"old.txt", "taken.txt", "dir"});
    const QByteArray before = ReadFile(archive);

    // Onto a folder: refused, nothing written.
    TArchiveChangeResult result = RenameInArchive(archive, QStringLiteral("old.txt"), QStringLiteral("dir"));
    // Refused without asking, as a file cannot take the place of a folder.
    EXPECT_EQ(result.Error, QStringLiteral("A folder already exists with the name\ndir"));
    // Onto a file, declined.
    TArchiveChangeHooks hooks;
    QStringList asked;
    // The hook reads this variable by reference, so changing it below changes the answer without a
    // new hook.
    bool answer = false;
    hooks.ConfirmOverwrite = [&](const QString &path) {
        asked.append(path);
        return answer;
    };
    result = RenameInArchive(archive, QStringLiteral("old.txt"), QStringLiteral("taken.txt"), hooks);
    // Declining is the user's choice and not an error. Ok is true, and only Written tells that
    // nothing happened.
    EXPECT_TRUE(result.Ok());
    EXPECT_FALSE(result.Written);
    EXPECT_EQ(ReadFile(archive), before);
    // Accepted: one item of that name, with the renamed file's content.
    answer = true;
    result = RenameInArchive(archive, QStringLiteral("old.txt"), QStringLiteral("taken.txt"), hooks);
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    // One question for each attempt, and none for the earlier try onto the folder, since the hook
    // was not in use then.
    EXPECT_EQ(asked, QStringList({"taken.txt", "taken.txt"}));
    const fixtures::TSevenZipListing listing = ListWithSevenZip(archive);
    EXPECT_EQ(listing.Paths(), (Paths{"taken.txt", "dir", "dir/f"}));
    // "old content" and a line feed are 12 bytes, whereas the replaced file had 6. The size shows
    // which of the two survived.
    EXPECT_EQ(listing.Items.at(QStringLiteral("taken.txt")).at(QStringLiteral("Size")), u"12");
    EXPECT_TRUE(TestWithSevenZip(archive));

    // A source that is not there, a name renamed to itself, and an empty source name. Each must
    // fail and leave the bytes as they were.
    for (const auto &[from, to] : {std::pair{"missing", "x"}, {"dir", "dir"}, {"", "x"}}) {
        const QByteArray state = ReadFile(archive);
        result = RenameInArchive(archive, QLatin1StringView(from), QLatin1StringView(to));
        EXPECT_FALSE(result.Ok()) << from;
        EXPECT_EQ(ReadFile(archive), state);
    }
}

// Deletes a top folder with everything below it and one nested file. Folders of the same name
// elsewhere must stay.
TEST_F(ArchiveChangesTest, DeletingAFolderKeepsOthersOfThatName)
{
    const QString archive = NestedArchive(QStringLiteral("t.7z"));
    // The second path uses backslashes and must still find the entry stored with slashes.
    const TArchiveChangeResult result = DeleteFromArchive(archive, {QStringLiteral("a"), QStringLiteral("x\\a\\c")});
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    EXPECT_TRUE(TestWithSevenZip(archive));
    // x/a is empty now but remains, because it has an entry of its own and only the file in it was
    // named.
    EXPECT_EQ(ListWithSevenZip(archive).Paths(), (Paths{"ab", "ab/z", "data", "data/a", "data/a/x", "x", "x/a"}));

    const QByteArray state = ReadFile(archive);
    // A name that is not found is an error, and the archive is not rewritten.
    EXPECT_EQ(DeleteFromArchive(archive, {QStringLiteral("nothere")}).Error,
              QStringLiteral("nothere is not in the archive ") + archive);
    EXPECT_EQ(ReadFile(archive), state);
}

// A change made through a symbolic link (relative or absolute) changes
// the archive it points to; the link stays a link.
TEST_F(ArchiveChangesTest, AChangeThroughALinkReplacesTheLinkedArchive)
{
    const QString archive = NestedArchive(QStringLiteral("t.zip"));
    makeDir(QStringLiteral("links"));
    const QString relative = pathOf(QStringLiteral("links/rel.zip"));
    const QString absolute = pathOf(QStringLiteral("links/abs.zip"));
    // A relative target counts from the link's own folder, so it means links/../arc/t.zip.
    // Resolved from the working directory it would lead nowhere.
    ASSERT_TRUE(QFile::link(QStringLiteral("../arc/t.zip"), relative));
    ASSERT_TRUE(QFile::link(archive, absolute));
    // Writing a new file over the given path would turn the link into a plain archive and leave
    // the real one unchanged. The path must therefore be resolved before anything is replaced.
    const TArchiveChangeResult first = DeleteFromArchive(relative, {QStringLiteral("ab")});
    ASSERT_TRUE(first.Ok()) << first.Error.toStdString();
    // Works on the result of the first change through the other link, so the final listing has to
    // show both: "ab" gone and "x" now "y".
    const TArchiveChangeResult second = RenameInArchive(absolute, QStringLiteral("x"), QStringLiteral("y"));
    ASSERT_TRUE(second.Ok()) << second.Error.toStdString();
    EXPECT_EQ(QFileInfo(relative).symLinkTarget(), archive);
    EXPECT_EQ(QFileInfo(absolute).symLinkTarget(), archive);
    EXPECT_TRUE(TestWithSevenZip(archive));
    EXPECT_EQ(ListWithSevenZip(archive).Paths(),
              (Paths{"a", "a/x", "a/sub", "a/sub/y", "data", "data/a", "data/a/x", "y", "y/a", "y/a/c"}));
    // The new archive must not be prepared in the link's folder and left there.
    ExpectOnlyFiles(pathOf(QStringLiteral("links")), {QStringLiteral("abs.zip"), QStringLiteral("rel.zip")});
    ExpectOnlyFiles(pathOf(QStringLiteral("arc")), {QStringLiteral("t.zip")});
}

// Names inside an archive differ by their letter case as on the file
// systems they come from: each rename touches its own entry only, and a
// rename that changes only the case is a rename.
TEST_F(ArchiveChangesTest, NamesThatDifferOnlyInCaseAreDifferentNames)
{
    // Two files that differ in case only, with different contents, so the content shows which one
    // was renamed. The temp folder's file system must tell them apart.
    writeFile(QStringLiteral("tree/Makefile"), QByteArray("upper\n"));
    writeFile(QStringLiteral("tree/makefile"), QByteArray("lower\n"));
    writeFile(QStringLiteral("tree/Doc/a.txt"), QByteArray("a\n"));
    const struct {
        const char *From;
        const char *To;
        Paths After;
        // The file whose content is checked after the rename.
        const char *Moved;
        QByteArray Content;
    } cases[] = {
        {"makefile", "GNUmakefile", {"Makefile", "GNUmakefile", "Doc", "Doc/a.txt"}, "GNUmakefile", "lower\n"},
        {"Makefile", "GNUmakefile", {"GNUmakefile", "makefile", "Doc", "Doc/a.txt"}, "GNUmakefile", "upper\n"},
        {"makefile", "MAKEFILE", {"Makefile", "MAKEFILE", "Doc", "Doc/a.txt"}, "MAKEFILE", "lower\n"},
        {"Doc", "doc", {"Makefile", "makefile", "doc", "doc/a.txt"}, "doc/a.txt", "a\n"},
    };
    // Numbers the archives, so each case starts from a fresh one and does not build on the rename
    // before it.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.From + std::string(" -> ") + c.To);
        const QString archive = ToolArchive(QStringLiteral("t%1.zip").arg(n++), {"Makefile", "makefile", "Doc"});
        const TArchiveChangeResult result =
            RenameInArchive(archive, QString::fromLatin1(c.From), QString::fromLatin1(c.To));
        ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
        // The other spelling has to stay. A comparison that ignored case would rename both or take
        // the new name for an existing one.
        EXPECT_EQ(ListWithSevenZip(archive).Paths(), c.After);
        const QString out = pathOf(QStringLiteral("out%1").arg(n));
        // Unpacked into a folder of its own, because the listing shows names but not which content
        // belongs to which.
        ASSERT_TRUE(RunTool(path(), QStringLiteral("7z"),
                            {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-o") + out, archive}));
        EXPECT_EQ(ReadFile(out + u'/' + QString::fromLatin1(c.Moved)), c.Content);
    }
    // The same name is no rename.
    const QString archive = ToolArchive(QStringLiteral("same.zip"), {"Makefile", "makefile"});
    EXPECT_FALSE(RenameInArchive(archive, QStringLiteral("Makefile"), QStringLiteral("Makefile")).Ok());
}

// Adds files whose names are already in the archive, with answers from the hook: first "no to
// all", alone and beside something new, then "yes" for one file and a new name for the other.
TEST_F(ArchiveChangesTest, AddingAsksAboutExistingNames)
{
    writeFile(QStringLiteral("tree/docs/readme.txt"), QByteArray("old readme\n"));
    writeFile(QStringLiteral("tree/docs/keep.txt"), QByteArray("keep\n"));
    const QString archive = ToolArchive(QStringLiteral("t.zip"), {"docs"});
    writeFile(QStringLiteral("new/readme.txt"), QByteArray("new readme, longer\n"));
    writeFile(QStringLiteral("new/keep.txt"), QByteArray("new keep, longer\n"));
    writeFile(QStringLiteral("new/extra/e.txt"), QByteArray("extra\n"));
    const QStringList existingOnly{pathOf(QStringLiteral("new/readme.txt")), pathOf(QStringLiteral("new/keep.txt"))};

    // No to all on existing names only: nothing written.
    int questions = 0;
    TArchiveChangeHooks hooks;
    hooks.AskExisting = [&](const QString &, const QString &, QString &) {
        ++questions;
        // This answer covers all later conflicts of the same call, so two conflicts give one
        // question.
        return dmmrNoToAll;
    };
    const QByteArray before = ReadFile(archive);
    TArchiveChangeResult result = AddToArchive(archive, existingOnly, QStringLiteral("docs"), hooks);
    EXPECT_TRUE(result.Ok());
    // With everything declined there is nothing to add, and the archive is not rewritten.
    EXPECT_FALSE(result.Written);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(ReadFile(archive), before);

    // With something new beside them: only the new part is added.
    questions = 0;
    // A new call asks again, as "no to all" does not last beyond the call it was given in.
    result = AddToArchive(archive, existingOnly + QStringList{pathOf(QStringLiteral("new/extra"))},
                          QStringLiteral("docs"), hooks);
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    EXPECT_TRUE(result.Written);
    EXPECT_EQ(questions, 1);
    fixtures::TSevenZipListing listing = ListWithSevenZip(archive);
    EXPECT_EQ(listing.Paths(), (Paths{"docs", "docs/readme.txt", "docs/keep.txt", "docs/extra/e.txt"}));
    // "old readme" and a line feed are 11 bytes, so the declined file still has its old content.
    EXPECT_EQ(listing.Items.at(QStringLiteral("docs/readme.txt")).at(QStringLiteral("Size")), u"11");

    // Yes for one, rename for the other.
    hooks.AskExisting = [&](const QString &, const QString &packed, QString &newName) {
        if (packed.endsWith(u"keep.txt")) {
            // A full path is given on purpose. Only its last part counts, so the file becomes
            // docs/keep2.txt and does not leave the target folder.
            newName = QStringLiteral("/somewhere/keep2.txt");
            return dmmrRename;
        }
        return dmmrYes;
    };
    // The target folder ends with a backslash here and must mean the same as "docs".
    result = AddToArchive(archive, existingOnly, QStringLiteral("docs\\"), hooks);
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    listing = ListWithSevenZip(archive);
    EXPECT_EQ(listing.Paths(),
              (Paths{"docs", "docs/readme.txt", "docs/keep.txt", "docs/keep2.txt", "docs/extra/e.txt"}));
    // The sizes tell the versions apart: 19 is the new readme, 5 the old keep.txt left alone, and
    // 17 the new one stored as keep2.txt.
    EXPECT_EQ(listing.Items.at(QStringLiteral("docs/readme.txt")).at(QStringLiteral("Size")), u"19");
    EXPECT_EQ(listing.Items.at(QStringLiteral("docs/keep.txt")).at(QStringLiteral("Size")), u"5");
    EXPECT_EQ(listing.Items.at(QStringLiteral("docs/keep2.txt")).at(QStringLiteral("Size")), u"17");
    EXPECT_TRUE(TestWithSevenZip(archive));
    ExpectOnlyFiles(pathOf(QStringLiteral("arc")), {"t.zip"});
}

// A gzip archive holds one file. Adding a second file or a folder is refused, while replacing the
// one it has is allowed.
TEST_F(ArchiveChangesTest, SingleFileFormatsTakeOneFileOnly)
{
    writeFile(QStringLiteral("tree/data.txt"), QByteArray("data\n").repeated(10));
    const QString archive = pathOf(QStringLiteral("arc/data.txt.gz"));
    QDir().mkpath(pathOf(QStringLiteral("arc")));
    // Made by the code under test and not by the tool, since ToolArchive is not needed for a
    // single file.
    const TArchiveChangeResult created = CreateArchives(InfoFor(atGz, {pathOf(QStringLiteral("tree/data.txt"))}, archive));
    ASSERT_TRUE(created.Ok()) << created.Error.toStdString();
    writeFile(QStringLiteral("new/other.txt"), QByteArray("other"));
    writeFile(QStringLiteral("new/data.txt"), QByteArray("replaced\n"));
    const QByteArray before = ReadFile(archive);

    // other.txt would be a second item beside data.txt, so the format's limit applies and the hook
    // is not needed.
    TArchiveChangeResult result = AddToArchive(archive, {pathOf(QStringLiteral("new/other.txt"))}, {});
    EXPECT_EQ(result.Error, QStringLiteral("The format of the destination archive can only contain one single file."));
    EXPECT_EQ(ReadFile(archive), before);
    result = CreateFoldersInArchive(archive, {QStringLiteral("folder")});
    EXPECT_EQ(result.Error, QMErrArcOnlyOneFile());
    EXPECT_EQ(ReadFile(archive), before);

    // Replacing its one file is allowed.
    TArchiveChangeHooks yes;
    yes.AskExisting = [](const QString &, const QString &, QString &) { return dmmrYes; };
    // The new file has the name of the one inside, which makes it a replacement: the number of
    // items stays at one.
    result = AddToArchive(archive, {pathOf(QStringLiteral("new/data.txt"))}, {}, yes);
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    // "-dc" unpacks to the standard output, which is caught in out.txt. This reads the content
    // without relying on the stored name.
    ASSERT_TRUE(RunTool(path(), QStringLiteral("gzip"), {"-dc", archive}, pathOf(QStringLiteral("out.txt"))));
    EXPECT_EQ(ReadFile(pathOf(QStringLiteral("out.txt"))), QByteArray("replaced\n"));
}

// Makes empty folders inside an archive, at the top and below an existing folder, and refuses one
// that is there already.
TEST_F(ArchiveChangesTest, NewFolders)
{
    writeFile(QStringLiteral("tree/have/f.txt"), QByteArray("f"));
    const QString archive = ToolArchive(QStringLiteral("t.7z"), {"have"});
    const QByteArray before = ReadFile(archive);
    TArchiveChangeResult result = CreateFoldersInArchive(archive, {QStringLiteral("have")});
    EXPECT_EQ(result.Error, QStringLiteral("The folder already exists: have"));
    EXPECT_EQ(ReadFile(archive), before);

    // Two folders in one call, the first of them given with a backslash.
    result = CreateFoldersInArchive(archive, {QStringLiteral("have\\new"), QStringLiteral("top")});
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    const fixtures::TSevenZipListing listing = ListWithSevenZip(archive);
    EXPECT_EQ(listing.Paths(), (Paths{"have", "have/f.txt", "have/new", "top"}));
    // Without content to imply them, the new entries must be marked as folders, or they would be
    // taken for empty files.
    EXPECT_TRUE(listing.IsFolder(QStringLiteral("have/new")));
    EXPECT_TRUE(listing.IsFolder(QStringLiteral("top")));
}

// A limit on the size of written files takes the place of a full disk. The write fails midway, and
// the old archive must come through unchanged.
TEST_F(ArchiveChangesTest, AFullFileSystemKeepsTheOriginal)
{
    writeFile(QStringLiteral("tree/small.txt"), QByteArray("small\n"));
    const QString archive = ToolArchive(QStringLiteral("t.7z"), {"small.txt"});
    // 1048576 bytes of noise, which hardly compress. The new archive therefore has to grow past
    // the limit of 262144 bytes, and the failure is certain.
    writeFile(QStringLiteral("big.bin"), fixtures::NoisyBytes(1 << 20, 11));
    const QByteArray before = ReadFile(archive);
    // Declared outside the block so that the limit is lifted before the checks, while the result
    // is kept.
    TArchiveChangeResult result;
    {
        const FileSizeLimit limit(256 * 1024);
        result = AddToArchive(archive, {pathOf(QStringLiteral("big.bin"))}, {});
    }
    EXPECT_FALSE(result.Ok());
    EXPECT_FALSE(result.Written);
    // The system's own text for the failed write reaches the caller.
    EXPECT_EQ(result.Error, QStringLiteral("File too large"));
    EXPECT_EQ(ReadFile(archive), before);
    // The half-written file must be removed as well, since it would otherwise take up space beside
    // the archive.
    ExpectOnlyFiles(pathOf(QStringLiteral("arc")), {"t.7z"});

    // The same for a new archive over an existing file.
    TArchiveChangeHooks replace;
    // Agreeing to the replacement must not remove the old archive early: it may go only once the
    // new one is complete.
    replace.ConfirmReplaceArchive = [](const QString &) { return true; };
    TCompressionInfo info = InfoFor(at7z, {pathOf(QStringLiteral("big.bin"))}, archive);
    // Level 0 stores without compressing, so the output is at least as big as the source and
    // passes the limit again.
    info.optComprLvl = 0;
    {
        const FileSizeLimit limit(256 * 1024);
        result = CreateArchives(info, replace);
    }
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(ReadFile(archive), before);
    ExpectOnlyFiles(pathOf(QStringLiteral("arc")), {"t.7z"});
}

// A file that is no archive is refused with a message that gives its path and the reason.
TEST_F(ArchiveChangesTest, ArchivesThatCannotBeChangedSaySo)
{
    const QString text = writeFile(QStringLiteral("notes.txt"), QByteArray("plain text\n"));
    const TArchiveChangeResult result = DeleteFromArchive(text, {QStringLiteral("x")});
    EXPECT_EQ(result.Error, QStringLiteral("The archive %1 cannot be changed: its format cannot be written").arg(text));
}

namespace {

// A language that knows the archive errors, for the test below.
QString FrenchArchiveErrors(const char *Key)
{
    // Built once, on the first call. The %1 and %2 marks must be kept in a translation, because
    // paths and reasons are filled in there.
    static const QHash<QByteArray, QString> texts{
        {"QMArcErrExists", QStringLiteral("%1 existe d\u00e9j\u00e0")},
        {"QMArcErrSourceMissing", QStringLiteral("Impossible d'ajouter %1 : introuvable")},
        {"QMArcErrCannotChange", QStringLiteral("L'archive %1 ne peut \u00eatre modifi\u00e9e : %2")},
        {"QMArcErrFormatNotWritable", QStringLiteral("son format ne s'\u00e9crit pas")},
        {"QMArcErrNoItems", QStringLiteral("Rien \u00e0 archiver")},
    };
    // A key without a translation comes back as the key itself, so a missing text shows in a
    // message instead of leaving it empty.
    return texts.value(QByteArray(Key), QString::fromLatin1(Key));
}

} // namespace

// Runs four failing changes with French texts in force. The message has to be looked up when the
// error happens, not once at the start.
TEST_F(ArchiveChangesTest, ErrorsSpeakTheLanguageInForce)
{
    const QString existing = writeFile(QStringLiteral("out/t.7z"), QByteArray("keep me"));
    const QString a = writeFile(QStringLiteral("src/a.txt"), QByteArray("a"));
    const QString missing = pathOf(QStringLiteral("src/gone.txt"));
    const QString text = writeFile(QStringLiteral("notes.txt"), QByteArray("plain text\n"));
    struct TCase {
        const char *Name;
        // A function and not a result, so the change runs inside the loop below, after the
        // language has been set.
        std::function<TArchiveChangeResult()> Change;
        QString Expected;
    };
    const TCase cases[] = {
        {"an existing destination", [&] { return CreateArchives(InfoFor(at7z, {a}, existing)); },
         existing + QStringLiteral(" existe d\u00e9j\u00e0")},
        {"a missing source", [&] { return CreateArchives(InfoFor(at7z, {a, missing}, pathOf(QStringLiteral("out/n.7z")))); },
         QStringLiteral("Impossible d'ajouter %1 : introuvable").arg(missing)},
        {"a format that cannot be written", [&] { return DeleteFromArchive(text, {QStringLiteral("x")}); },
         QStringLiteral("L'archive %1 ne peut \u00eatre modifi\u00e9e : son format ne s'\u00e9crit pas").arg(text)},
        {"nothing to archive", [&] { return CreateArchives(InfoFor(at7z, {}, pathOf(QStringLiteral("out/e.7z")))); },
         QStringLiteral("Rien \u00e0 archiver")},
    };
    // The language is shared by the whole program. The guard exists before it is changed, so later
    // tests find the default texts again.
    const auto restore = qScopeGuard([] { SetFileOpsLanguage(nullptr); });
    SetFileOpsLanguage(FrenchArchiveErrors);
    // Compared as UTF-8 strings, which keeps the accented texts readable when a comparison fails.
    // In the format case the inserted reason has to be translated too, not only the sentence
    // around it.
    for (const TCase &c : cases)
        EXPECT_EQ(c.Change().Error.toStdString(), c.Expected.toStdString()) << c.Name;
    // The changes are real calls, so the refusals must still protect the existing file in another
    // language.
    EXPECT_EQ(ReadFile(existing), QByteArray("keep me"));
    ExpectOnlyFiles(pathOf(QStringLiteral("out")), {"t.7z"});
}

// Renames an item in an archive with encrypted contents and checks that the password still applies
// afterwards.
TEST_F(ArchiveChangesTest, EncryptedArchivesChangeWithTheirPassword)
{
    writeFile(QStringLiteral("src/top/a.txt"), QByteArray("a\n"));
    writeFile(QStringLiteral("src/top/b.txt"), QByteArray("b\n"));
    const QString archive = pathOf(QStringLiteral("arc/s.7z"));
    QDir().mkpath(pathOf(QStringLiteral("arc")));
    TCompressionInfo info = InfoFor(at7z, {pathOf(QStringLiteral("src/top"))}, archive);
    // Only the contents are encrypted here, as the header fields are left at their defaults.
    info.secEncrypt = true;
    info.secPassWord = QStringLiteral("pw");
    ASSERT_TRUE(CreateArchives(info).Ok());
    TArchiveChangeHooks hooks;
    // Changes to an existing archive get the password through the hooks, since there is no
    // TCompressionInfo in these calls.
    hooks.Password = QStringLiteral("pw");
    const TArchiveChangeResult result = RenameInArchive(archive, QStringLiteral("top/a.txt"), QStringLiteral("top/c.txt"), hooks);
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    EXPECT_TRUE(TestWithSevenZip(archive, QStringLiteral("pw")));
    // The rewritten archive must not have lost its protection. If it had, testing it with a wrong
    // password would succeed.
    EXPECT_FALSE(TestWithSevenZip(archive, QStringLiteral("nope")));
    EXPECT_EQ(ListWithSevenZip(archive, QStringLiteral("pw")).Paths(), (Paths{"top/b.txt", "top/c.txt"}));
}

} // namespace
