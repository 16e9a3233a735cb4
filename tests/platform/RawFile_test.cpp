/*
 * Runs the file and folder calls on names that are not valid UTF-8, and checks that such names
 * survive every step from text to bytes and back. Each test builds a small tree in its own
 * temporary folder, acts on it through the calls under test and looks at the result through them
 * or through plain system calls. Links get special care: some calls follow them, while others must
 * treat the link itself as the thing named.
 */
#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "platform/RawFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Neither byte is valid UTF-8 where it is used: 0xE9 would need two continuation bytes after it,
// and 0xFF does not occur in UTF-8 at all.
const QString E9 = FileNameToText("\xe9");
const QString FF = FileNameToText("\xff");

// The marker keeps a file that cannot be opened apart from one that is empty.
QByteArray ContentOf(const QString &path)
{
    const std::unique_ptr<QFile> file = OpenFileForReading(path);
    return file ? file->readAll() : QByteArray("<missing>");
}

class RawFileTest : public TempDirTest {
protected:
    // The target is written into the link as given and need not exist; only the link's own name is
    // taken relative to the temporary folder.
    void link(const QString &target, const QString &relative) const
    {
        ASSERT_EQ(::symlink(TextToFileName(target).constData(), TextToFileName(pathOf(relative)).constData()), 0);
    }
};

} // namespace

TEST_F(RawFileTest, PathsThatAreNotUtf8AreFoundAndOpened)
{
    const QString file = writeFile("caf" + E9, "content");
    const QString folder = makeDir("dir" + FF);
    link(file, "link" + E9);
    link(pathOf("nowhere"), "broken" + E9);
    // The temporary folder may itself lie behind a link, so the expected canonical paths start
    // from its resolved form.
    const QString root = CanonicalPath(path());
    // The broken link tells the questions apart: the path exists, because the link does, but it is
    // neither file nor folder and has no canonical path.
    const struct {
        const char *what;
        QString path;
        bool isFile, isFolder, exists, isLink;
        QString canonical;
    } cases[] = {
        {"file", file, true, false, true, false, root + "/caf" + E9},
        {"folder", folder, false, true, true, false, root + "/dir" + FF},
        {"link to the file", pathOf("link" + E9), true, false, true, true, root + "/caf" + E9},
        {"broken link", pathOf("broken" + E9), false, false, true, true, QString()},
        // The name as Qt would encode it is another name.
        {"the same name spoilt", pathOf(QStringLiteral(u"caf\uFFFD")), false, false, false, false, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsFilePath(c.path), c.isFile);
        EXPECT_EQ(IsFolderPath(c.path), c.isFolder);
        EXPECT_EQ(PathExists(c.path), c.exists);
        EXPECT_EQ(IsLinkPath(c.path), c.isLink);
        EXPECT_EQ(CanonicalPath(c.path), c.canonical);
        EXPECT_EQ(ContentOf(c.path), c.isFile ? QByteArray("content") : QByteArray("<missing>"));
    }
    // Compared without sorting first, so the order of the names is checked as well.
    EXPECT_EQ(FolderEntryNames(path()), (QStringList{"broken" + E9, "caf" + E9, "dir" + FF, "link" + E9}));
}

TEST_F(RawFileTest, FoldersAndFilesThatAreNotUtf8AreMadeMovedAndRemoved)
{
    // Neither of the upper folders exists yet, so a single call has to make three levels.
    const QString deep = pathOf("a" + E9 + "/b" + FF + "/c");
    ASSERT_TRUE(MakeFolderPath(deep));
    EXPECT_TRUE(MakeFolderPath(deep)) << "an existing folder is no failure";
    EXPECT_TRUE(IsFolderPath(deep));
    const QString file = writeFile("a" + E9 + "/f" + E9, "bytes");
    EXPECT_FALSE(MakeFolderPath(file + "/below"));
    EXPECT_FALSE(MakeFolderPath(file));
    // errno belongs to the call just before; another call in between could overwrite it.
    EXPECT_EQ(errno, ENOTDIR);

    // O_EXCL demands that the file is new. The same open fails further down with EEXIST, and the
    // content read after it shows that the first file was left alone.
    const std::unique_ptr<QFile> created = OpenFileWithFlags(deep + "/n" + FF, O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->write("new"), 3);
    // Closing writes out what QFile may still hold in its buffer, before the file is read through
    // another object.
    created->close();
    EXPECT_FALSE(OpenFileWithFlags(deep + "/n" + FF, O_WRONLY | O_CREAT | O_EXCL));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ContentOf(deep + "/n" + FF), QByteArray("new"));

    ASSERT_TRUE(RenamePath(file, deep + "/g" + E9));
    EXPECT_FALSE(PathExists(file));
    EXPECT_EQ(ContentOf(deep + "/g" + E9), QByteArray("bytes"));
    EXPECT_EQ(FolderEntryNames(deep), (QStringList{"g" + E9, "n" + FF}));
    EXPECT_TRUE(RemoveFilePath(deep + "/n" + FF));
    // Removing a missing file is a failure, unlike removing a missing tree at the end of this
    // test.
    EXPECT_FALSE(RemoveFilePath(deep + "/n" + FF));

    // A link inside the tree goes, what it points to stays.
    const QString outside = writeFile("outside" + FF, "kept");
    link(outside, "a" + E9 + "/b" + FF + "/to-outside");
    EXPECT_TRUE(RemoveFolderTree(pathOf("a" + E9)));
    EXPECT_FALSE(PathExists(pathOf("a" + E9)));
    EXPECT_EQ(ContentOf(outside), QByteArray("kept"));
    EXPECT_TRUE(RemoveFolderTree(pathOf("a" + E9))) << "nothing left is no failure";
}

TEST_F(RawFileTest, WholeFileIsReplacedAtOnceOrNotAtAll)
{
    QString error;
    const QString fresh = pathOf("new" + E9);
    ASSERT_TRUE(WriteRawFileWhole(TextToFileName(fresh), "first", error)) << error.toStdString();
    EXPECT_EQ(ContentOf(fresh), "first");

    // An existing file keeps its permissions; a link stays a link to it.
    ASSERT_EQ(::chmod(TextToFileName(fresh).constData(), 0640), 0);
    link(fresh, "link" + FF);
    ASSERT_TRUE(WriteRawFileWhole(TextToFileName(pathOf("link" + FF)), "second", error)) << error.toStdString();
    struct stat status {};
    // lstat looks at the link and would show a regular file had the write replaced it; stat below
    // follows it to the file.
    ASSERT_EQ(::lstat(TextToFileName(pathOf("link" + FF)).constData(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(::stat(TextToFileName(fresh).constData(), &status), 0);
    // The mask drops the file type and keeps the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(ContentOf(fresh), "second");

    // Nowhere to write: the reason is told and nothing is left behind.
    const QString blocker = writeFile("blocker", "a file");
    // A regular file stands where the path needs a folder, so nothing can be created there.
    EXPECT_FALSE(WriteRawFileWhole(TextToFileName(blocker + "/inside"), "x", error));
    EXPECT_FALSE(error.isEmpty());
    // Searches below and includes hidden names, so a leftover temporary file would show up even if
    // its name began with a dot.
    QStringList left = FilesBelow(path(), true, true);
    left.sort();
    EXPECT_EQ(left, (QStringList{pathOf("blocker"), pathOf("link" + FF), pathOf("new" + E9)}));
}

TEST_F(RawFileTest, FilesBelowAFolderKeepTheirNamesAndSkipWhatIsAsked)
{
    writeFile("top" + E9, "1");
    writeFile(".hidden", "2");
    writeFile("sub" + FF + "/inner" + E9, "3");
    writeFile(".hiddenFolder/inner", "4");
    writeFile("outside/o", "5");
    link(pathOf("top" + E9), "fileLink");
    link(pathOf("outside"), "folderLink");
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    const QString root = path();
    // The link to a file is listed like a file, while the link to a folder is in none of the lists
    // and its content appears once, under "outside". Without hidden names ".hiddenFolder/inner" is
    // missing too, though "inner" itself has no dot: the folder is not entered.
    const struct {
        const char *what;
        bool recursive, hidden;
        QStringList expected;
    } cases[] = {
        {"this folder", false, false, {"fileLink", "top" + E9}},
        {"with hidden", false, true, {".hidden", "fileLink", "top" + E9}},
        {"below", true, false, {"fileLink", "outside/o", "sub" + FF + "/inner" + E9, "top" + E9}},
        {"below with hidden",
         true,
         true,
         {".hidden", ".hiddenFolder/inner", "fileLink", "outside/o", "sub" + FF + "/inner" + E9, "top" + E9}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList expected;
        for (const QString &relative : c.expected)
            expected << root + u'/' + relative;
        EXPECT_EQ(sorted(FilesBelow(root, c.recursive, c.hidden)), sorted(expected));
    }

    QStringList entered;
    // The callback is asked about the starting folder too, and before its files are taken: a
    // refusal there leaves the list empty and no other folder is asked about.
    const QStringList none = FilesBelow(path(), true, false, [&entered](const QString &folder) {
        entered << folder;
        return false;
    });
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(entered, QStringList{path()});
}

TEST_F(RawFileTest, FoldersBelowAFolderComeBeforeTheirOwnAndLinksAreNotFollowed)
{
    makeDir("a" + E9 + "/b" + FF);
    makeDir(".hidden");
    writeFile("a" + E9 + "/file");
    link(pathOf(".hidden"), "folderLink");
    const QStringList folders = FoldersBelow(path());
    // The three are the two nested folders and ".hidden"; neither the starting folder nor the link
    // to a folder counts.
    EXPECT_EQ(folders.size(), 3) << folders.join(u' ').toStdString();
    EXPECT_TRUE(folders.contains(pathOf(".hidden")));
    EXPECT_LT(folders.indexOf(pathOf("a" + E9)), folders.indexOf(pathOf("a" + E9 + "/b" + FF)));
    // Needed beside the order check above: a missing folder has index -1, which would also be less
    // than that of its child.
    EXPECT_NE(folders.indexOf(pathOf("a" + E9)), -1);
}
