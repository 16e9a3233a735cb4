#include "fileops/uNonWinFS.h"

#include "ArchiveFixtures.h"
#include "fileops/frmGetPassWord.h"
#include "support/TempDir.h"

#include <QLineEdit>

#include <tuple>

using namespace fileops;
using fixtures::RunTool;

namespace {

class SevenZipNonWinFSTest : public TempDirTest {
protected:
    void TearDown() override { TArcSevenZipNonWinFS::PasswordDialogRunner = SavedRunner; }

    // top/a.txt, top/sub/deep.txt and the empty folder top/empty.
    void MakeTree()
    {
        writeFile(QStringLiteral("src/top/a.txt"), QByteArray("alpha\n"));
        writeFile(QStringLiteral("src/top/sub/deep.txt"), QByteArray("deep down\n"));
        makeDir(QStringLiteral("src/top/empty"));
    }

    // Name and size of every item of the folder, "name/" for folders.
    static QStringList Listing(TArcSevenZipNonWinFS &Handler, const QString &Folder)
    {
        Handler.SetPath(Folder);
        QStringList names;
        for (int i = 0; i < Handler.ItemCount(); ++i) {
            const PFSItem item = Handler.GetPArcQMItem(i);
            names.append(item->IsFolder ? QString(item->DisplayName + u'/')
                                        : QString(item->DisplayName + u' ' + QString::number(item->UnpSize)));
        }
        names.sort();
        return names;
    }

    // A zip made by Python's zipfile, which stores names as given.
    void MakeZip(const QString &Name, const QString &Entries)
    {
        const QString script =
            QStringLiteral("import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n") + Entries;
        ASSERT_TRUE(RunTool(path(), QStringLiteral("python3"), {QStringLiteral("-c"), script, pathOf(Name)}));
    }

    const TArcSevenZipNonWinFS::TPasswordDialogRunner SavedRunner = TArcSevenZipNonWinFS::PasswordDialogRunner;
};

TEST_F(SevenZipNonWinFSTest, BrowsesNestedFoldersOfArchivesMadeByTools)
{
    MakeTree();
    const QString src = pathOf(QStringLiteral("src"));
    ASSERT_TRUE(
        RunTool(src, QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("t.7z"), "top"}));
    ASSERT_TRUE(RunTool(src, QStringLiteral("zip"), {QStringLiteral("-qr"), pathOf("t.zip"), "top"}));
    ASSERT_TRUE(RunTool(src, QStringLiteral("tar"), {QStringLiteral("cf"), pathOf("t.tar"), "top"}));
    for (const char *name : {"t.7z", "t.zip", "t.tar"}) {
        SCOPED_TRACE(name);
        TArcSevenZipNonWinFS handler;
        handler.OpenNonWinFS(pathOf(name));
        EXPECT_EQ(Listing(handler, QString()), QStringList{QStringLiteral("top/")});
        EXPECT_EQ(Listing(handler, QStringLiteral("top")),
                  (QStringList{QStringLiteral("a.txt 6"), QStringLiteral("empty/"), QStringLiteral("sub/")}));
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
    const QByteArray tar = [&] {
        QFile file(pathOf("inner.tar"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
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
    writeFile(QStringLiteral("notes.zip"), QByteArray("plain words, no archive\n").repeated(20));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("zip"), {QStringLiteral("-qr"), pathOf("a.bin"), "top"}));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("b.bin"), "top"}));
    TArcSevenZipNonWinFS handler;
    EXPECT_FALSE(handler.CanYouHandleThis(pathOf("notes.zip")));
    EXPECT_EQ(handler.GetPluginName(), QStringLiteral("Plugin/7zdll-Unk"));
    try {
        handler.OpenNonWinFS(pathOf("notes.zip"));
        ADD_FAILURE() << "a text file opened as an archive";
    } catch (const ENonWinFSError &error) {
        EXPECT_EQ(error.Text(), QStringLiteral("Archive format unknown"));
    }
    const std::tuple<const char *, TArchiveType, int> archives[] = {{"a.bin", atZip, 79}, {"b.bin", at7z, 79}};
    for (const auto &[name, type, caps] : archives) {
        EXPECT_TRUE(handler.CanYouHandleThis(pathOf(name)));
        handler.OpenNonWinFS(pathOf(name));
        EXPECT_EQ(handler.LastCheckedArcType(), type) << name;
        EXPECT_EQ(handler.NonFSCaps(), caps) << name;
        EXPECT_EQ(Listing(handler, QString()), QStringList{QStringLiteral("top/")}) << name;
    }
}

TEST_F(SevenZipNonWinFSTest, PropertiesOfAnEmptyArchive)
{
    MakeZip(QStringLiteral("empty.zip"), QStringLiteral("    pass\n"));
    TArcSevenZipNonWinFS handler;
    handler.OpenNonWinFS(pathOf("empty.zip"));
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
    const QStringList lines = handler.GetItemsProperties(true, nullptr).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], QStringLiteral("Number of folders in the archive: 3"));
    EXPECT_EQ(lines[2], QStringLiteral("Number of files in the archive: 2"));
    EXPECT_EQ(lines[3], QStringLiteral("Unpacked size of the archive: 16 B (16 B)"));

    handler.SetPath(QStringLiteral("top"));
    for (int i = 0; i < handler.ItemCount(); ++i) {
        if (handler.GetPArcQMItem(i)->DisplayName != u"a.txt")
            continue;
        const QStringList itemLines =
            handler.GetItemsProperties(false, handler.GetPArcQMItem(i)).split(QStringLiteral("\r\n"));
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
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mhe=on"),
                         QStringLiteral("-pSECRET"), pathOf("enc.7z"), QStringLiteral("secret.txt")}));
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        QStringList askedFor;
        TArcSevenZipNonWinFS::PasswordDialogRunner = [&](TformGetPassword &Dialog) {
            askedFor.append(Dialog.ArcPathName);
            EXPECT_FALSE(Dialog.ShowUserField);
            Dialog.TntEdTypePwd->setText(QStringLiteral("SECRET"));
            return confirm;
        };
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
            EXPECT_EQ(handler.InArchive, nullptr);
        }
        EXPECT_EQ(askedFor, QStringList{pathOf("enc.7z")});
    }
}

TEST_F(SevenZipNonWinFSTest, MissingLibraryIsNamed)
{
    MakeTree();
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("zip"), {QStringLiteral("-qr"), pathOf("t.zip"), "top"}));
    TArcSevenZipNonWinFS handler(pathOf("no-such/7z.so"));
    try {
        handler.OpenNonWinFS(pathOf("t.zip"));
        ADD_FAILURE() << "opened without the library";
    } catch (const ENonWinFSError &error) {
        EXPECT_EQ(error.Text(), QStringLiteral("Cannot open the archive\n%1\nError loading library %2")
                                    .arg(pathOf("t.zip"), pathOf("no-such/7z.so")));
    }
}

} // namespace
