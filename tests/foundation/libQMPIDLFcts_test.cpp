/*
 * Checks the conversions between paths, item ID lists and their stored "#n#n" text, and the item
 * queries built on those lists: parent binding, names, kinds, attributes, tips, drop effects and
 * icons. Tests that touch the disk create real entries in a temporary folder, turn their paths
 * into lists and compare the answers with what was created. They share global lists and the
 * desktop folder, which have to be set up before the first of them runs. The text form and the
 * find data functions are tested without that setup, on raw bytes and hand-filled records. Most
 * cases sit in tables whose rows are labelled in the failure message.
 */
#include "foundation/libQMPIDLFcts.h"

#include "foundation/clsQMImageList.h"
#include "foundation/uFileTimeTexts.h"
#include "platform/FileNameCodec.h"
#include "platform/KnownFolders.h"
#include "platform/ShellItem.h"

#include "support/TempDir.h"

#include <QFile>
#include <QImage>

#include <fcntl.h>
#include <unistd.h>

using namespace foundation;
using namespace platform;

namespace {

// Builds a list straight from bytes, without the checks of StringToPIDL. That lets the writer be
// tested on an item such as 04 00 41 42, which StringToPIDL refuses. The caller owns the result.
PItemIDList rawList(const QByteArray &bytes)
{
    return ILCreateFromBytes(bytes);
}

class PIDLTest : public TempDirTest {
protected:
    // Runs once before the first test of this suite and fills the shared lists and DesktopFolder.
    // Plain TEST cases do not get it, so a test that uses those globals belongs on this fixture.
    static void SetUpTestSuite() { InitShellGlobals(); }

    // The folder as raw file name bytes, so that tests can append names that are not valid text in
    // the file system's encoding.
    QByteArray base() const { return QFile::encodeName(path()); }

    // The entry must exist when this is called, because PathToPIDL raises EOleSysError for a
    // missing path. Tests that need the list of a deleted entry therefore build it first and
    // delete afterwards.
    UniqueIDList listOfPath(const QByteArray &bytes) const
    {
        return UniqueIDList(PathToPIDL(FileNameToText(bytes)));
    }
};

} // namespace

TEST(PIDLText, WritesEveryByteAsDecimal)
{
    const UniqueIDList desktop(rawList(QByteArray(2, '\0')));
    // An item starts with its own size as two little-endian bytes, and a zero size ends the list.
    // Here 04 00 is the size, 41 42 the content and 00 00 the terminator, and the text holds all
    // six bytes.
    const UniqueIDList twoBytes(rawList(QByteArray::fromHex("040041420000")));
    // Bytes from 0x80 up must be written unsigned: ff and 80 become 255 and 128, not -1 and -128.
    const UniqueIDList highBytes(rawList(QByteArray::fromHex("0400ff800000")));
    EXPECT_EQ(PIDLToString(desktop.get()), "#0#0");
    EXPECT_EQ(PIDLToString(twoBytes.get()), "#4#0#65#66#0#0");
    EXPECT_EQ(PIDLToString(highBytes.get()), "#4#0#255#128#0#0");
    EXPECT_EQ(PIDLToString(nullptr), "");
}

TEST(PIDLText, ReadsBytesAfterTheStoredRules)
{
    // Text before the first # is skipped, a sign is accepted, and a number keeps only its low
    // byte: 300 is 0x12c and becomes 2c, -1 becomes ff. Whether the bytes form a list is not asked
    // here, so a lone 07 passes.
    const struct {
        const char *text;
        QByteArray bytes;
    } cases[] = {
        {"#0#0", QByteArray(2, '\0')},
        {"#4#0#65#66#0#0", QByteArray::fromHex("040041420000")},
        {"abc#1#0#0", QByteArray::fromHex("010000")},
        {"#300#0#0", QByteArray::fromHex("2c0000")},
        {"#-1#0#0", QByteArray::fromHex("ff0000")},
        {"#+7", QByteArray::fromHex("07")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PIDLTextToBytes(c.text).toHex(), c.bytes.toHex()) << c.text;

    // Each # needs a number directly after it. An empty field, a letter, a leading space or a
    // number too large for 32 bits raises, and so does text without any #.
    for (const char *malformed : {"", "abc", "#1##0", "#", "#1#x", "#1# 2", "#99999999999#0"})
        EXPECT_THROW(PIDLTextToBytes(malformed), EConvertError) << malformed;
}

TEST(PIDLText, StringToPIDLTakesOnlyWellFormedLists)
{
    const UniqueIDList desktop(StringToPIDL("#0#0"));
    ASSERT_TRUE(desktop);
    EXPECT_TRUE(ILIsEmpty(desktop.get()));
    // Readable as bytes, but no list to walk safely: the terminator is
    // missing, or the item is not one of ours.
    for (const char *damaged : {"abc#1#0#0", "#300#0#0", "#4#0#65#66#0#0", "#0", "#0#0#0", "#200#0#1#3#0#0"})
        EXPECT_THROW(StringToPIDL(damaged), EConvertError) << damaged;
}

TEST_F(PIDLTest, RealListsSurviveTheTextForm)
{
    // Neither byte is valid UTF-8 here: e9 would need continuation bytes after it and ff never
    // occurs. The name shows that the path survives the trip through text byte for byte, which is
    // also why the folder is made with mkdir on raw bytes.
    const QByteArray badName = base() + "/caf\xe9 \xff";
    ASSERT_EQ(::mkdir(badName.constData(), 0755), 0);
    makeDir(QStringLiteral("folder/sub"));

    PItemIDList trash = GetSpecialFolderPIDL(CSIDL_BITBUCKET);
    const UniqueIDList ownedTrash(trash);
    for (const QByteArray &location : {QByteArray(base() + "/folder/sub"), badName, QByteArray("/")}) {
        const UniqueIDList original = listOfPath(location);
        const QByteArray text = PIDLToString(original.get());
        const UniqueIDList restored(StringToPIDL(text));
        // Equal bytes show that the text lost nothing. The next two checks show that the restored
        // list still leads to the same place, through its parsing name and through the desktop
        // folder.
        EXPECT_EQ(ILToBytes(restored.get()), ILToBytes(original.get()));
        EXPECT_EQ(TextToFileName(PIDLToParsingName(restored.get())), location);
        EXPECT_EQ(DesktopFolder->GetPathOf(restored.get()), location);
    }
    for (PCItemIDList virtualFolder : {PCItemIDList(DrivesPIDL), PCItemIDList(RecycleBinPIDL)}) {
        const UniqueIDList restored(StringToPIDL(PIDLToString(virtualFolder)));
        EXPECT_EQ(ILToBytes(restored.get()), ILToBytes(virtualFolder));
    }
    ::rmdir(badName.constData());
}

TEST_F(PIDLTest, BindsToTheParentFolder)
{
    writeFile(QStringLiteral("a.txt"));
    const UniqueIDList file = listOfPath(base() + "/a.txt");
    PShellFolder parent;
    PCItemIDList child = nullptr;
    ASSERT_EQ(BindToParentFolder(file.get(), nullptr, parent, child), S_OK);
    // The child is a pointer into the list that was passed in, not a copy. It must not be freed
    // and is valid only as long as that list lives.
    EXPECT_EQ(child, ILFindLastID(file.get()));
    EXPECT_EQ(GetChildDisplayName(parent, child, SHGDN_NORMAL), "a.txt");
    EXPECT_EQ(GetPIDLDisplayName(file.get()), "a.txt");

    // A list with a single item has the desktop as its parent, and its last item is the start of
    // the list itself.
    ASSERT_EQ(BindToParentFolder(DrivesPIDL, nullptr, parent, child), S_OK);
    EXPECT_EQ(parent, DesktopFolder);
    EXPECT_EQ(child, DrivesPIDL);

    EXPECT_EQ(BindToParentFolder(nullptr, nullptr, parent, child), E_POINTER);

    // Unlike the child above, the parent list is a new one that the caller has to free. Null in
    // gives null out.
    const UniqueIDList parentList(GetParentPIDL(file.get()));
    EXPECT_EQ(TextToFileName(PIDLToParsingName(parentList.get())), base());
    EXPECT_EQ(GetParentPIDL(nullptr), nullptr);
}

TEST_F(PIDLTest, FreePIDLLeavesEverySharedListAlone)
{
    for (PItemIDList shared : {DesktopPIDL, DrivesPIDL, RecycleBinPIDL, DesktopDirectoryPIDL, NetworkPIDL,
                               ControlPanelPIDL, SystemFolderPIDL, LibrariesPIDL}) {
        // FreePIDL sets the variable it is given to null, so it gets a local one and the global
        // keeps pointing at its list. Some of the shared lists are null themselves, which covers
        // that input too.
        PItemIDList variable = shared;
        FreePIDL(variable);
        EXPECT_EQ(variable, nullptr);
    }
    // Reading the lists after the loop shows that their contents are still there.
    EXPECT_EQ(PIDLToString(DesktopPIDL), "#0#0");
    EXPECT_EQ(FirstShellItem(DrivesPIDL)->Name, ComputerFolderName);

    // A clone has the bytes of a shared list but belongs to the caller.
    PItemIDList own = ILClone(DrivesPIDL);
    FreePIDL(own);
    EXPECT_EQ(own, nullptr);
}

TEST_F(PIDLTest, SharedListsOfTheSpecialFolders)
{
    EXPECT_TRUE(ILIsEmpty(DesktopPIDL));
    EXPECT_EQ(PIDLToParsingName(DrivesPIDL), ComputerFolderName);
    EXPECT_EQ(PIDLToParsingName(RecycleBinPIDL), TrashFolderName);
    // These four stay null even after InitShellGlobals, so code that uses them has to cope with
    // null.
    EXPECT_EQ(NetworkPIDL, nullptr);
    EXPECT_EQ(ControlPanelPIDL, nullptr);
    EXPECT_EQ(SystemFolderPIDL, nullptr);
    EXPECT_EQ(LibrariesPIDL, nullptr);
    // The parsing name is matched without regard to case: the lower-case form still yields the
    // computer's list.
    const UniqueIDList computer(PathToPIDL(QString::fromLatin1(ComputerFolderName).toLower()));
    EXPECT_TRUE(ILIsEqual(computer.get(), DrivesPIDL));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROFILE), FileNameToText(HomePath()));
    EXPECT_EQ(GetPIDLDisplayName(DrivesPIDL), "Computer");
}

TEST_F(PIDLTest, PathsThatCannotBeParsedRaise)
{
    writeFile(QStringLiteral("a.txt"));
    const UniqueIDList prefixed(PathToPIDL("\\\\?\\" + path() + "/a.txt"));
    EXPECT_EQ(PIDLToParsingName(prefixed.get()), path() + "/a.txt");
    for (const QString &bad : {pathOf("missing"), pathOf("a.txt/below"), QString(), QStringLiteral("::{00000000-0000-0000-0000-000000000000}")})
        EXPECT_THROW(PathToPIDL(bad), EOleSysError) << bad.toStdString();
    EXPECT_THROW(PathToDisplayName(pathOf("missing")), EOleSysError);
    EXPECT_EQ(PathToDisplayName(pathOf("a.txt")), "a.txt");
}

TEST_F(PIDLTest, KindsOfItems)
{
    writeFile(QStringLiteral("a.txt"));
    makeDir(QStringLiteral("gone/deeper"));
    const UniqueIDList file = listOfPath(base() + "/a.txt");
    const UniqueIDList folder = listOfPath(base());
    // Both lists are made while the folders exist. The folders are then removed from the inside
    // out, since rmdir takes only empty ones.
    const UniqueIDList gone = listOfPath(base() + "/gone/deeper");
    const UniqueIDList goneFile = listOfPath(base() + "/gone");
    ::rmdir(QByteArray(base() + "/gone/deeper").constData());
    ::rmdir(QByteArray(base() + "/gone").constData());

    // Path and virtual do not exclude each other: the computer and the trash are both. A folder
    // that has gone from disk stops being a path and counts as virtual, yet is still known as a
    // folder. IsVirtualFolderPIDL is true for every folder row, even the ordinary one, and null is
    // false throughout.
    const struct {
        const char *what;
        PCItemIDList pidl;
        bool path, isVirtual, virtualFolder, isFile;
    } cases[] = {
        {"file", file.get(), true, false, false, true},
        {"folder", folder.get(), true, false, true, false},
        {"folder that is gone", gone.get(), false, true, true, false},
        {"folder gone with its parent", goneFile.get(), false, true, true, false},
        {"computer", DrivesPIDL, true, true, true, false},
        {"trash", RecycleBinPIDL, true, true, true, false},
        {"null", nullptr, false, false, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsPathPIDL(c.pidl), c.path) << c.what;
        EXPECT_EQ(IsVirtualPIDL(c.pidl), c.isVirtual) << c.what;
        EXPECT_EQ(IsVirtualFolderPIDL(c.pidl), c.virtualFolder) << c.what;
        EXPECT_EQ(IsFilePIDL(c.pidl), c.isFile) << c.what;
    }
}

TEST_F(PIDLTest, AttributeTests)
{
    writeFile(QStringLiteral("a.txt"));
    // The target is relative and resolves against the folder of the link, so it reaches a.txt.
    ASSERT_EQ(::symlink("a.txt", QByteArray(base() + "/link").constData()), 0);
    const UniqueIDList file = listOfPath(base() + "/a.txt");
    const UniqueIDList link = listOfPath(base() + "/link");
    const UniqueIDList folder = listOfPath(base());
    PShellFolder parent;
    PCItemIDList child = nullptr;
    BindToParentFolder(file.get(), nullptr, parent, child);

    EXPECT_FALSE(IsFolderItem(parent, child));
    EXPECT_TRUE(IsFileSystemItem(parent, child));
    EXPECT_TRUE(CanRenameItem(parent, child));
    EXPECT_TRUE(CanCopyItem(parent, child));
    EXPECT_TRUE(CanMoveItem(parent, child));
    EXPECT_TRUE(CanLinkItem(parent, child));
    EXPECT_TRUE(CanDeleteItem(parent, child));
    EXPECT_FALSE(IsGhostedItem(parent, child));
    EXPECT_FALSE(IsSharedItem(parent, child));
    EXPECT_FALSE(IsDropTargetItem(parent, child));
    // Without a parent folder the answer for an ordinary child is false, but the desktop's own
    // list is still recognised as a drop target.
    EXPECT_FALSE(IsFolderItem(nullptr, child));
    EXPECT_TRUE(IsDropTargetItem(nullptr, DesktopPIDL));

    EXPECT_TRUE(IsFolderPIDL(folder.get()));
    EXPECT_TRUE(IsFileSystemPIDL(folder.get()));
    EXPECT_TRUE(IsLinkPIDL(link.get()));
    EXPECT_FALSE(IsLinkPIDL(file.get()));
    EXPECT_TRUE(IsFolderPIDL(DrivesPIDL));
    EXPECT_FALSE(IsFileSystemPIDL(DrivesPIDL));
    // The folder holds only a file and a link to that file, and neither counts as a subfolder.
    BindToParentFolder(folder.get(), nullptr, parent, child);
    EXPECT_FALSE(HasSubFoldersItem(parent, child));
}

TEST(FindDataFunctions, SizesAndAttributeMarks)
{
    // A folder's size is -1, and a record with neither attributes nor size gives -2; the zeroed
    // form turns both into 0. The last row also has size 0 but carries attributes, so it gives 0
    // either way. 5000000000 exceeds 32 bits and must come through whole. Marks have a fixed
    // order, so 0x21 reads "RA", and 0x8 adds no mark.
    const struct {
        quint32 attributes;
        quint64 size;
        qint64 expected;
        qint64 expectedZeroed;
        const char *marks;
    } cases[] = {
        {0x10, 0, -1, 0, "D"},
        {0, 0, -2, 0, ""},
        {0x20, 5000000000ULL, 5000000000LL, 5000000000LL, "A"},
        {0x21, 3, 3, 3, "RA"},
        {0x80000, 1, 1, 1, "(P)"},
        {0x1 | 0x2 | 0x4 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x100000 | 0x400000 | 0x8,
         0, 0, 0, "RHSXNTPLCOIE(U)(M)"},
    };
    for (const auto &c : cases) {
        FindData data;
        data.dwFileAttributes = c.attributes;
        data.nFileSize = c.size;
        EXPECT_EQ(FindDataFileSize(data, false), c.expected) << c.attributes;
        EXPECT_EQ(FindDataFileSize(data, true), c.expectedZeroed) << c.attributes;
        EXPECT_EQ(FindDataAttrText(data), QLatin1String(c.marks)) << c.attributes;
        EXPECT_EQ(FindDataIsFolder(data), bool(c.attributes & 0x10));
    }
}

TEST(FindDataFunctions, TimeTexts)
{
    const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
    FindData data;
    data.ftLastWriteTime = DateTimeToFileTime(afternoon);
    data.ftLastAccessTime = DateTimeToFileTime(midnight);
    EXPECT_EQ(FindDataWriteTimeText(data), "3/5/24 2:07:09 PM");
    // A time of exactly midnight is written as the date alone.
    EXPECT_EQ(FindDataAccessTimeText(data), "3/5/24");
    // The creation time was never set. A file time of zero means no time: it gives empty text and
    // an invalid date, and an invalid date converts back to zero.
    EXPECT_EQ(FindDataCreationTimeText(data), "");
    EXPECT_EQ(FileTimeToLocalDateTime(data.ftLastWriteTime), afternoon);
    EXPECT_FALSE(FileTimeToLocalDateTime(0).isValid());
    EXPECT_EQ(DateTimeToFileTime(QDateTime()), 0u);
    // File times count steps of 100 ns from 1601 in UTC. From there to 1970 is 11644473600
    // seconds, times 10000000. The date is given in UTC so that the local time zone cannot shift
    // the result.
    EXPECT_EQ(DateTimeToFileTime(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)), 116444736000000000ULL);
}

TEST_F(PIDLTest, TypeNamesAndTips)
{
    writeFile(QStringLiteral("Notes.TXT"), "text");
    writeFile(QStringLiteral("README"), "text");
    makeDir(QStringLiteral("dir.d"));
    // Without a folder the namespace knows no type name: the find data's
    // extension decides.
    const struct {
        // The mark is the extension in lower case, so .TXT shows as [.txt], and a name without
        // extension or a folder gets none. Two spaces follow the mark when the folder supplies the
        // type name, but one when the extension decides.
        const char *name;
        bool mark;
        bool withFolder;
        const char *expected;
    } cases[] = {
        {"Notes.TXT", true, true, "[.txt]  plain text document"},
        {"Notes.TXT", false, true, "plain text document"},
        {"README", true, true, "README document"},
        {"dir.d", true, true, "folder"},
        {"Notes.TXT", true, false, "[.txt] plain text document"},
        {"dir.d", true, false, "folder"},
    };
    for (const auto &c : cases) {
        const UniqueIDList pidl = listOfPath(base() + '/' + c.name);
        PShellFolder parent;
        PCItemIDList child = nullptr;
        BindToParentFolder(pidl.get(), nullptr, parent, child);
        FindData data;
        GetFindDataOfChild(child, data);
        QString typeName;
        GetFindDataTypeName(c.withFolder ? parent : PShellFolder(), child, typeName, c.mark, data);
        EXPECT_EQ(typeName, QLatin1String(c.expected)) << c.name;
    }

    const UniqueIDList notes = listOfPath(base() + "/Notes.TXT");
    PShellFolder parent;
    PCItemIDList child = nullptr;
    BindToParentFolder(notes.get(), nullptr, parent, child);
    QString tip;
    // The last argument becomes the first line of the tip unless the tip already begins with it,
    // compared without case. "Notes.TXT" is therefore put on top, while "type: PLAIN" matches
    // "Type: plain text document" and is not added.
    EXPECT_TRUE(GetInfoTip(parent, child, tip, QStringLiteral("Notes.TXT")));
    EXPECT_TRUE(tip.startsWith("Notes.TXT\nType: plain text document\n")) << tip.toStdString();
    EXPECT_TRUE(GetInfoTip(parent, child, tip, QStringLiteral("type: PLAIN")));
    EXPECT_TRUE(tip.startsWith("Type: ")) << "a tip that begins with the first line keeps it once";
    // On failure the tip is cleared, so the text left by the previous call does not remain.
    EXPECT_FALSE(GetInfoTip(nullptr, child, tip, QString()));
    EXPECT_TRUE(tip.isEmpty());
}

TEST_F(PIDLTest, DropEffectsOnItems)
{
    makeDir(QStringLiteral("source/inner"));
    makeDir(QStringLiteral("target"));
    writeFile(QStringLiteral("source/item.txt"));
    writeFile(QStringLiteral("plain.txt"));
    const UniqueIDList source = listOfPath(base() + "/source");
    const UniqueIDList inner = listOfPath(base() + "/source/inner");
    const UniqueIDList item = listOfPath(base() + "/source/item.txt");
    const UniqueIDList target = listOfPath(base() + "/target");
    const UniqueIDList plain = listOfPath(base() + "/plain.txt");
    const UniqueIDList trashedFrom = listOfPath(base() + "/source/inner");

    // A drop moves by default and copies with Ctrl. Ctrl does not help when the item already lies
    // in the target folder, and a folder can go neither onto itself nor below itself. With no
    // lists and no first item, as for files from another program, the effect is copy.
    const struct {
        const char *what;
        int listCount;
        PCItemIDList target;
        PCItemIDList firstDragged;
        Qt::KeyboardModifiers modifiers;
        quint32 expected;
    } cases[] = {
        {"into another folder", 2, target.get(), item.get(), Qt::NoModifier, DROPEFFECT_MOVE},
        {"copy with Ctrl", 2, target.get(), item.get(), Qt::ControlModifier, DROPEFFECT_COPY},
        {"into the folder it comes from", 2, source.get(), item.get(), Qt::ControlModifier, DROPEFFECT_NONE},
        {"a folder onto itself", 2, inner.get(), inner.get(), Qt::NoModifier, DROPEFFECT_NONE},
        {"a folder into its own child", 2, inner.get(), source.get(), Qt::NoModifier, DROPEFFECT_NONE},
        {"onto a plain file", 2, plain.get(), item.get(), Qt::NoModifier, DROPEFFECT_NONE},
        {"into the trash", 2, RecycleBinPIDL, item.get(), Qt::NoModifier, DROPEFFECT_MOVE},
        {"onto the computer", 2, DrivesPIDL, item.get(), Qt::NoModifier, DROPEFFECT_NONE},
        {"files from another program", 0, target.get(), nullptr, Qt::NoModifier, DROPEFFECT_COPY},
        {"no target", 2, nullptr, item.get(), Qt::NoModifier, DROPEFFECT_NONE},
    };
    for (const auto &c : cases) {
        // Starts at a value no row expects, so a row passes only if the function really writes the
        // effect, including DROPEFFECT_NONE.
        quint32 effect = 7;
        GetDropEffectOnPIDL(c.listCount, effect, c.modifiers, c.target, c.firstDragged);
        EXPECT_EQ(effect, c.expected) << c.what;
    }
}

TEST_F(PIDLTest, IconsAndOverlaysComeFromTheNamespaceThroughTheImageList)
{
    makeDir("folder");
    writeFile("notes.txt", "hello\n");
    QImage picture(8, 8, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is saved.
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(pathOf("picture.png")));
    ASSERT_EQ(::symlink("notes.txt", QFile::encodeName(pathOf("link.txt")).constData()), 0);

    // The link takes the icon of the text file it points to and differs only in its overlay. An
    // overlay of -1 means none.
    const struct {
        const char *Name;
        const char *IconName;
        int Overlay;
    } cases[] = {
        {"folder", "folder", -1},
        {"notes.txt", "text-plain", -1},
        {"picture.png", "image-png", -1},
        {"link.txt", "text-plain", SystemOverlayOfIconName("emblem-symbolic-link")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = pathOf(QString::fromLatin1(c.Name));
        const UniqueIDList pidl(PathToPIDL(path));
        PShellFolder parent;
        PCItemIDList child = nullptr;
        ASSERT_EQ(BindToParentFolder(pidl.get(), nullptr, parent, child), S_OK);

        // Indexes are compared through icon names, as the position of an icon in the image list is
        // not fixed here. Every route, from path, list or parent and child, must reach the same
        // one.
        const int index = SystemImageIndexOfIconName(QString::fromLatin1(c.IconName));
        EXPECT_EQ(SystemImageIndexOfPath(QFile::encodeName(path)), index);
        EXPECT_EQ(GetPIDLIconIndex(pidl.get()), index);
        EXPECT_EQ(GetPathIconIndex(path), index);
        EXPECT_EQ(GetShellIconIndex(parent, child, pidl.get()), index);
        EXPECT_EQ(GetShellIconIndex(nullptr, nullptr, pidl.get()), index) << "the absolute list answers alone";
        EXPECT_EQ(GetPIDLOverlayIndex(pidl.get(), false), c.Overlay);
        // With true, a missing overlay is reported as 0 instead of -1.
        EXPECT_EQ(GetPIDLOverlayIndex(pidl.get(), true), c.Overlay < 0 ? 0 : c.Overlay);
    }
    EXPECT_EQ(SystemImageIndexOfOverlay(1), SystemImageIndexOfIconName("emblem-symbolic-link"));
    EXPECT_EQ(SystemImageIndexOfOverlay(0), SystemImageIndexOfIconName("emblem-shared"));
    EXPECT_EQ(SystemImageIndexOfOverlay(2), -1);

    const struct {
        PCItemIDList List;
        // The trash may show either icon, because the test does not control whether the trash is
        // empty.
        QStringList IconNames;
    } virtualItems[] = {
        {DesktopPIDL, {"user-desktop"}},
        {DrivesPIDL, {"computer"}},
        {RecycleBinPIDL, {"user-trash", "user-trash-full"}},
    };
    for (const auto &v : virtualItems) {
        SCOPED_TRACE(v.IconNames.first().toStdString());
        EXPECT_TRUE(v.IconNames.contains(SystemImageIconName(GetPIDLIconIndex(v.List))));
        EXPECT_EQ(GetPIDLOverlayIndex(v.List, false), -1);
    }

    // Icon queries answer a missing path with -1, where PathToPIDL would raise, and null lists are
    // accepted in the same way.
    EXPECT_EQ(GetPathIconIndex(pathOf("missing.txt")), -1);
    EXPECT_EQ(GetPIDLIconIndex(nullptr), -1);
    EXPECT_EQ(GetShellIconIndex(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(GetPIDLOverlayIndex(nullptr, false), -1);
    EXPECT_EQ(GetPIDLOverlayIndex(nullptr, true), 0);
}
