/*
 * Checks how a folder and its items are turned into clipboard or drag data and back. One test
 * fills a QMimeData from ID lists, compares the bytes of its formats and decodes the same object
 * again. Another hands the decoder bytes written by hand, as other programs would leave them. The
 * last damages an encoded block of ID lists in one way per case and expects no result at all.
 */
#include "panels/uItemMimeData.h"

#include "foundation/libQMPIDLFcts.h"
#include "platform/FileNameCodec.h"

#include "support/TempDir.h"

#include <QMimeData>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace panels;
using platform::UniqueIDList;

namespace {

class ItemMimeDataTest : public TempDirTest {};

// The length is taken up to the first NUL, so a case can hold only plain text; the NUL in the
// refused path is therefore spelled %00. The result is never null, which the cases below rely on.
QByteArray Bytes(const char *Text)
{
    return QByteArray(Text);
}

} // namespace

// The clipboard holds exactly what the desktop file managers write and
// read, next to our own lists; a drag leaves out the copy-or-cut marks.
TEST_F(ItemMimeDataTest, FilledDataCarriesEveryFormatForItsUse)
{
    // A name that is not UTF-8 and one with a space and a "%".
    const QString plain = writeFile(QStringLiteral("a b%.txt"), "a");
    // In UTF-8 the byte 0xE9 must be followed by continuation bytes, and "." is none, so the name
    // has no UTF-8 reading. The file is made from raw bytes to keep any text conversion out of its
    // name.
    const QByteArray oddName = QFile::encodeName(path()) + "/caf\xe9.txt";
    ::close(::open(oddName.constData(), O_CREAT | O_WRONLY, 0644));
    const QString other = platform::FileNameToText(oddName);
    const UniqueIDList folder(foundation::PathToPIDL(path()));
    const UniqueIDList first(foundation::PathToPIDL(plain));
    const UniqueIDList second(foundation::PathToPIDL(other));
    // The children point into first and second and are not copies, so both owners have to outlive
    // items.
    const QList<PCItemIDList> items{platform::ILFindLastID(first.get()), platform::ILFindLastID(second.get())};
    // The slash is exempt from escaping, so the separators stay. In the names a space becomes %20,
    // "%" becomes %25 and the raw byte 0xE9 becomes %E9.
    const QByteArray base = "file://" + QFile::encodeName(path()).toPercentEncoding("/");
    // Each URI ends with CRLF, the last one too, while the GNOME text below parts its lines with a
    // bare LF and has none at the end.
    const QByteArray uris = base + "/a%20b%25.txt\r\n" + base + "/caf%E9.txt\r\n";

    struct Case {
        TItemTransferUse use;
        QByteArray gnome;
        QByteArray kde;
    };
    const Case cases[] = {
        {TItemTransferUse::Drag, {}, {}},
        {TItemTransferUse::ClipboardCopy, "copy\n" + base + "/a%20b%25.txt\n" + base + "/caf%E9.txt", {}},
        {TItemTransferUse::ClipboardCut, "cut\n" + base + "/a%20b%25.txt\n" + base + "/caf%E9.txt", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.use));
        QMimeData data;
        FillItemMimeData(data, folder.get(), items, {plain, other}, c.use);
        EXPECT_EQ(data.data(UriListMimeType), uris);
        // An empty expectation means the format must be missing, not just empty. The KDE mark is
        // compared by its data alone, which is empty for a missing format as well.
        EXPECT_EQ(data.hasFormat(GnomeCopiedFilesMimeType), !c.gnome.isEmpty());
        EXPECT_EQ(data.data(GnomeCopiedFilesMimeType), c.gnome);
        EXPECT_EQ(data.data(KdeCutSelectionMimeType), c.kde);

        const TItemTransfer transfer = DecodeItemMimeData(data);
        EXPECT_EQ(transfer.Paths, (QStringList{plain, other}));
        EXPECT_EQ(transfer.Cut, c.use == TItemTransferUse::ClipboardCut);
        // The folder comes first, then one child per item in the order given: two items make three
        // lists, and index 2 is the second child. The assertion guards the indexing below.
        ASSERT_EQ(transfer.ItemLists.size(), 3);
        const UniqueIDList decodedFolder(platform::ILCreateFromBytes(transfer.ItemLists[0]));
        const UniqueIDList decodedChild(platform::ILCreateFromBytes(transfer.ItemLists[2]));
        // A child list is relative, so it equals the absolute list of its file only once it is
        // joined to the folder.
        const UniqueIDList joined(platform::ILCombine(decodedFolder.get(), decodedChild.get()));
        EXPECT_TRUE(platform::ILIsEqual(joined.get(), second.get()));
    }
}

// What another program put on the clipboard or dropped.
TEST_F(ItemMimeDataTest, ForeignDataGivesLocalPathsAndTheCutMark)
{
    struct Case {
        const char *name;
        QByteArray uriList; // absent when null
        QByteArray gnome;
        QByteArray kde;
        QStringList paths;
        bool cut;
    };
    const Case cases[] = {
        {"uri list with comments, LF and CRLF", Bytes("# from a browser\nfile:///a/b\r\nfile:///c%20d\n\n"), {}, {},
         {"/a/b", "/c d"}, false},
        {"localhost is local", Bytes("file://localhost/x"), {}, {}, {"/x"}, false},
        {"other hosts, schemes and relative paths are left out",
         Bytes("file://server/x\nhttp://h/y\nfile:rel\nfile://relative\n/abs\nfile:///ok"), {}, {}, {"/ok"}, false},
        {"a NUL byte is refused", Bytes("file:///a%00b\nfile:///c"), {}, {}, {"/c"}, false},
        {"cut from a desktop file manager", {}, Bytes("cut\nfile:///m/n\nfile:///o"), {}, {"/m/n", "/o"}, true},
        {"copy from a desktop file manager", {}, Bytes("copy\nfile:///m"), {}, {"/m"}, false},
        {"the uri list wins over the copied-files text", Bytes("file:///u"), Bytes("cut\nfile:///g"), {}, {"/u"},
         true},
        {"the other desktop's cut mark", Bytes("file:///k"), {}, Bytes("1"), {"/k"}, true},
        {"its copy mark", Bytes("file:///k"), {}, Bytes("0"), {"/k"}, false},
        {"a copied-files text with no items", {}, Bytes("cut"), {}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        if (!c.uriList.isNull())
            data.setData(UriListMimeType, c.uriList);
        if (!c.gnome.isNull())
            data.setData(GnomeCopiedFilesMimeType, c.gnome);
        if (!c.kde.isNull())
            data.setData(KdeCutSelectionMimeType, c.kde);
        const TItemTransfer transfer = DecodeItemMimeData(data);
        EXPECT_EQ(transfer.Paths, c.paths);
        EXPECT_EQ(transfer.Cut, c.cut);
        EXPECT_TRUE(transfer.ItemLists.isEmpty());
        // Only paths count as items: the lone "cut" sets the cut mark but still has nothing to
        // transfer.
        EXPECT_EQ(HasTransferredItems(data), !c.paths.isEmpty());
    }
}

TEST_F(ItemMimeDataTest, DamagedItemListsAreRefusedAsAWhole)
{
    const UniqueIDList folder(foundation::PathToPIDL(path()));
    const UniqueIDList file(foundation::PathToPIDL(writeFile(QStringLiteral("f"))));
    const QByteArray folderBytes = platform::ILToBytes(folder.get());
    const QByteArray childBytes = platform::ILToBytes(platform::ILFindLastID(file.get()));
    // A valid block, checked both ways first, so that a refusal below can come only from the
    // change each case makes.
    const QByteArray good = EncodeItemLists({folderBytes, childBytes});
    ASSERT_TRUE(DecodeItemLists(good));
    EXPECT_EQ(*DecodeItemLists(good), (QList<QByteArray>{folderBytes, childBytes}));

    // The count follows the four magic bytes and the length of the first list follows the count,
    // so bytes 4 and 7 inflate the count and byte 8 that length. The data behind them stays as it
    // was.
    QByteArray hugeCount = good;
    hugeCount[4] = char(0xff);
    hugeCount[7] = char(0x7f);
    QByteArray oversizedList = good;
    oversizedList[8] = char(0xff);
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // A block needs the folder and at least one child, so the folder alone is refused. The last
    // case passes its size of 2 because a NUL would end the text; its list announces five bytes
    // and stops after two.
    const Case cases[] = {
        {"empty", {}},
        {"another magic", "XMIL" + good.mid(4)},
        {"a folder alone", EncodeItemLists({folderBytes})},
        {"truncated", good.left(good.size() - 1)},
        {"trailing bytes", good + "x"},
        {"a count larger than the data", hugeCount},
        {"a list larger than the data", oversizedList},
        {"a list that is no list", EncodeItemLists({folderBytes, QByteArray("\x05\x00", 2)})},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(DecodeItemLists(c.bytes)) << c.name;
}
