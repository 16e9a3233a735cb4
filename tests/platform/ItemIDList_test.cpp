/*
 * Builds item ID lists from encoded shell items and checks their stored bytes, the functions that
 * walk, copy and cut them, the test for well-formed input, and comparison. A list is a run of
 * items, each led by its own byte count, and ends with a count of zero in two bytes. Small helpers
 * encode the items and pass the bytes to ILCreateFromBytes, so the lists under test start from the
 * stored form. Comparison goes by the place a list leads to, so lists made of different items can
 * be equal.
 */
#include "platform/ItemIDList.h"
#include "platform/KnownFolders.h"
#include "platform/ShellItem.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace platform;

namespace {

// Fields not given here keep their defaults. Data.cFileName is left unset too: the stored form
// holds the name once, and decoding fills both Name and cFileName from it.
ShellItem item(TShellItemKind kind, const QByteArray &name, quint32 attributes = 0)
{
    ShellItem result;
    result.Kind = kind;
    result.Name = name;
    result.Data.dwFileAttributes = attributes;
    return result;
}

// What Name may hold depends on the kind: a GUID name for a virtual folder, a whole path from the
// root for ikAbsolutePath, and a single name without a slash for ikFileSystem.
ShellItem computer() { return item(ikVirtualFolder, ComputerFolderName); }
ShellItem trash() { return item(ikVirtualFolder, TrashFolderName); }
ShellItem root() { return item(ikAbsolutePath, "/", FILE_ATTRIBUTE_DIRECTORY); }
ShellItem entry(const QByteArray &name) { return item(ikFileSystem, name, FILE_ATTRIBUTE_DIRECTORY); }

// The two zero bytes are the count that ends the list. With no items they are the whole list,
// which stands for the desktop.
QByteArray bytesOf(std::initializer_list<ShellItem> items)
{
    QByteArray bytes;
    for (const ShellItem &each : items)
        bytes += EncodeShellItem(each);
    return bytes + QByteArray(2, '\0');
}

UniqueIDList listOf(std::initializer_list<ShellItem> items)
{
    return UniqueIDList(ILCreateFromBytes(bytesOf(items)));
}

} // namespace

// The item layout is a stored format: these bytes must never change.
TEST(ShellItemLayout, IsFrozen)
{
    // The bytes differ within and between most fields, so swapped fields or a wrong byte order
    // show up in the comparison.
    ShellItem frozen = item(ikFileSystem, "ab", 0x21);
    frozen.Data.nFileSize = 0x0102030405060708ULL;
    frozen.Data.ftCreationTime = 0x1112131415161718ULL;
    frozen.Data.ftLastAccessTime = 0x2122232425262728ULL;
    frozen.Data.ftLastWriteTime = 0x3132333435363738ULL;
    frozen.Data.nMode = 0x000081A4;

    // Numbers are little-endian, and the count includes its own two bytes: 2 count + 1 version + 1
    // kind + 2 name length + 2 name + 4 attributes + 8 size + 24 times + 4 mode = 48, which is
    // 0x30.
    const QByteArray expected = QByteArray::fromHex(
        "3000"             // item byte count 48
        "01"               // layout version
        "03"               // kind: file-system entry
        "0200" "6162"      // name length, name
        "21000000"         // attributes
        "0807060504030201" // size
        "1817161514131211" // creation time
        "2827262524232221" // last access time
        "3837363534333231" // last write time
        "a4810000");       // st_mode
    EXPECT_EQ(EncodeShellItem(frozen).toHex(), expected.toHex());

    // Decodes the fixed bytes rather than the encoder's output, so a mistake made alike in both
    // directions cannot cancel out.
    const auto decoded = DecodeShellItem(reinterpret_cast<const unsigned char *>(expected.constData()), expected.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Kind, ikFileSystem);
    EXPECT_EQ(decoded->Name, "ab");
    EXPECT_EQ(decoded->Data.cFileName, "ab");
    EXPECT_EQ(decoded->Data.nFileSize, frozen.Data.nFileSize);
    EXPECT_EQ(decoded->Data.ftLastWriteTime, frozen.Data.ftLastWriteTime);
    EXPECT_EQ(decoded->Data.nMode, frozen.Data.nMode);
}

TEST(ItemIDList, WalksCopiesAndCutsLists)
{
    const UniqueIDList parent = listOf({computer(), root()});
    const UniqueIDList child = listOf({entry("home")});
    const UniqueIDList combined(ILCombine(parent.get(), child.get()));

    EXPECT_EQ(ILGetCount(combined.get()), 3);
    // Both sizes include a two-byte terminator and the combined list keeps only one, hence the 2
    // taken off.
    EXPECT_EQ(ILGetSize(combined.get()), ILGetSize(parent.get()) + ILGetSize(child.get()) - 2);
    EXPECT_EQ(FirstShellItem(ILFindLastID(combined.get()))->Name, "home");

    // ILRemoveLastID shortens the list in place, so it works on a clone; combined is still needed
    // whole for ILCloneFirst below.
    const UniqueIDList copy(ILClone(combined.get()));
    EXPECT_EQ(ILToBytes(copy.get()), ILToBytes(combined.get()));
    EXPECT_TRUE(ILRemoveLastID(copy.get()));
    EXPECT_EQ(ILToBytes(copy.get()), ILToBytes(parent.get()));

    const UniqueIDList first(ILCloneFirst(combined.get()));
    EXPECT_EQ(ILGetCount(first.get()), 1);

    // The empty list is only its terminator, so its size is 2 and its last ID is the list itself.
    // Cutting it reports false, as there is nothing to remove. A null list differs from it by
    // having size 0.
    const UniqueIDList desktop = listOf({});
    EXPECT_TRUE(ILIsEmpty(desktop.get()));
    EXPECT_EQ(ILGetSize(desktop.get()), 2u);
    EXPECT_EQ(ILFindLastID(desktop.get()), desktop.get());
    EXPECT_FALSE(ILRemoveLastID(desktop.get()));
    EXPECT_EQ(ILGetSize(nullptr), 0u);
}

TEST(ItemIDList, WellFormedListsOnly)
{
    // One item without a terminator, 47 bytes long for a one-letter name; the cases add what
    // should follow it.
    const QByteArray good = EncodeShellItem(entry("a"));
    // Spoils a single byte of a good item. The offsets follow the layout: 0 is the low byte of the
    // count, 2 the version, 3 the kind and 4 the low byte of the name length.
    const auto withByte = [&](int offset, char value) -> QByteArray {
        QByteArray bytes = good;
        bytes[offset] = value;
        return bytes + QByteArray(2, '\0');
    };
    // For items whose layout is sound, so that the verdict depends on whether the name suits its
    // kind.
    const auto named = [](TShellItemKind kind, const QByteArray &name) -> QByteArray {
        return EncodeShellItem(item(kind, name)) + QByteArray(2, '\0');
    };
    // A count of one cannot cover even its own two bytes. The foreign item 0400 4142 is framed
    // correctly, with count 4 and then a terminator, so it must be refused for its content. "a\0b"
    // is given a length of 3, because otherwise the text would end at the zero byte and leave a
    // valid name.
    const struct {
        const char *what;
        QByteArray bytes;
        bool wellFormed;
    } cases[] = {
        {"empty text", QByteArray(), false},
        {"desktop", QByteArray(2, '\0'), true},
        {"one item", good + QByteArray(2, '\0'), true},
        {"two items", good + good + QByteArray(2, '\0'), true},
        {"no terminator", good, false},
        {"half a terminator", good + QByteArray(1, '\0'), false},
        {"bytes after the terminator", good + QByteArray(3, '\0'), false},
        {"count past the end", withByte(0, char(good.size() + 10)), false},
        {"count of one", QByteArray::fromHex("01000000"), false},
        {"foreign short item", QByteArray::fromHex("040041420000"), false},
        {"unknown layout version", withByte(2, 2), false},
        {"unknown kind", withByte(3, 9), false},
        {"name length not matching", withByte(4, 2), false},
        {"name with a slash", named(ikFileSystem, "a/b"), false},
        {"parent folder name", named(ikFileSystem, ".."), false},
        {"name with a zero byte", named(ikTrashEntry, QByteArray("a\0b", 3)), false},
        {"relative absolute path", named(ikAbsolutePath, "home"), false},
        {"absolute path climbing", named(ikAbsolutePath, "/media/../etc"), false},
        {"virtual folder without GUID", named(ikVirtualFolder, "Computer"), false},
        {"virtual folder", named(ikVirtualFolder, ComputerFolderName), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsWellFormedIDList(c.bytes), c.wellFormed) << c.what;
}

TEST(ItemIDList, EqualityAndParentageFollowPlacesNotPaths)
{
    const UniqueIDList desktop = listOf({});
    const UniqueIDList computerList = listOf({computer()});
    const UniqueIDList rootList = listOf({computer(), root()});
    const UniqueIDList media = listOf({computer(), root(), entry("media")});
    // Reaches /media/usb with one absolute-path item, while usbFromRoot spells out the root, media
    // and usb. Both name the same place and must be equal.
    const UniqueIDList usbDrive = listOf({computer(), item(ikAbsolutePath, "/media/usb", FILE_ATTRIBUTE_DIRECTORY)});
    const UniqueIDList usbFromRoot = listOf({computer(), root(), entry("media"), entry("usb")});
    ShellItem freshData = entry("usb");
    freshData.Data.ftLastWriteTime = 12345;
    const UniqueIDList usbNewerData = listOf({computer(), root(), entry("media"), freshData});
    const UniqueIDList trashList = listOf({trash()});
    const UniqueIDList trashed = listOf({trash(), item(ikTrashEntry, "x")});
    // Differs from "media" only in its last letter, so neither equal length nor a shared beginning
    // is enough for a match.
    const UniqueIDList other = listOf({computer(), root(), entry("medib")});

    // Equal places count as parent of each other unless the immediate parent is asked for.
    // Immediate means one level in the path, not one item: media is directly above the drive
    // although its list has three items and the drive's has two, while the root is two levels
    // above. A null list equals nothing and is no parent, unlike the empty desktop list.
    const struct {
        const char *what;
        PCItemIDList first;
        PCItemIDList second;
        bool equal;
        bool parent;
        bool immediateParent;
    } cases[] = {
        {"desktop itself", desktop.get(), desktop.get(), true, true, false},
        {"drive and the same path from the root", usbDrive.get(), usbFromRoot.get(), true, true, false},
        {"find data does not count", usbFromRoot.get(), usbNewerData.get(), true, true, false},
        {"folder above a drive", media.get(), usbDrive.get(), false, true, true},
        {"root above a drive", rootList.get(), usbDrive.get(), false, true, false},
        {"computer above the root", computerList.get(), rootList.get(), false, true, true},
        {"desktop above everything", desktop.get(), usbDrive.get(), false, true, false},
        {"trash above its entry", trashList.get(), trashed.get(), false, true, true},
        {"a drive is not above its parent", usbDrive.get(), media.get(), false, false, false},
        {"similar names", media.get(), other.get(), false, false, false},
        {"null list", nullptr, desktop.get(), false, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ILIsEqual(c.first, c.second), c.equal) << c.what;
        EXPECT_EQ(ILIsParent(c.first, c.second, false), c.parent) << c.what;
        EXPECT_EQ(ILIsParent(c.first, c.second, true), c.immediateParent) << c.what;
    }
}

TEST(ItemIDList, DesktopFilesAreTheDesktopFolderEntries)
{
    // Splitting a path such as /a/b gives an empty text before a and b. It is dropped because the
    // root is added as an item of its own.
    QByteArrayList segments = DesktopDirectoryPath().split('/');
    segments.removeAll(QByteArray());
    QByteArray bytes = EncodeShellItem(computer()) + EncodeShellItem(root());
    for (const QByteArray &segment : segments)
        bytes += EncodeShellItem(entry(segment));
    // The number of segments is known only at run time, so the bytes are joined here, with the
    // terminator added by hand.
    const UniqueIDList viaPath(ILCreateFromBytes(bytes + EncodeShellItem(entry("a.txt")) + QByteArray(2, '\0')));
    const UniqueIDList onDesktop = listOf({entry("a.txt")});
    EXPECT_TRUE(ILIsEqual(onDesktop.get(), viaPath.get()));
    // Listed by the desktop itself, one level below it (found by fuzzing).
    const UniqueIDList desktop = listOf({});
    EXPECT_TRUE(ILIsParent(desktop.get(), onDesktop.get(), true));
    // Equal lists are not interchangeable when the immediate parent is asked for: the desktop is
    // directly above the one-item list, but not above the list that goes through the computer and
    // the root.
    EXPECT_FALSE(ILIsParent(desktop.get(), viaPath.get(), true)) << "the same file reached through the folders";
}
