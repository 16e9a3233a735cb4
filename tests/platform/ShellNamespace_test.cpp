/*
 * Exercises the shell namespace, in which places are named by item lists and reached through
 * folder objects, on a real file tree, the computer's drives and a trash of the test's own. The
 * usual path is to parse a text into an item list, then bind a folder to it or ask its parent
 * folder about it. Lists that come back as plain pointers belong to the caller, so they are freed
 * by hand or handed to a UniqueIDList. Several tests reach one place by two routes and require
 * equal lists, as that equality is what identifies a place.
 */
#include "platform/Drives.h"
#include "platform/FileNameCodec.h"
#include "platform/KnownFolders.h"
#include "platform/ShellFolder.h"
#include "platform/ShellItem.h"

#include "support/SlowMount.h"
#include "support/TempDir.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

using namespace platform;

namespace {

// The bytes 0xFF and 0xFE do not occur in UTF-8, so this name can only pass through text by way of
// FileNameToText and TextToFileName.
const QByteArray BadUtf8Name("bad\xff\xfe.txt");

// A small folder tree: sub/inner, a.txt, .hidden, link -> a.txt,
// ro.txt (no write bit), run.sh (executable), app.desktop and a file whose
// name is not UTF-8.
class ShellNamespaceTest : public TempDirTest {
protected:
    // Builds the tree first, then parses its path from the desktop and binds a folder to it. From
    // then on the tests name entries relative to that folder.
    void SetUp() override
    {
        makeDir(QStringLiteral("sub/inner"));
        writeFile(QStringLiteral("a.txt"), "hello");
        writeFile(QStringLiteral(".hidden"));
        writeFile(QStringLiteral("ro.txt"));
        writeFile(QStringLiteral("run.sh"), "#!/bin/sh\n");
        writeFile(QStringLiteral("app.desktop"), "[Desktop Entry]\n");
        ASSERT_EQ(::chmod(pathBytes("ro.txt").constData(), 0444), 0);
        ASSERT_EQ(::chmod(pathBytes("run.sh").constData(), 0755), 0);
        // The target is relative, so it is looked up beside the link and finds a.txt in the same
        // folder.
        ASSERT_EQ(::symlink("a.txt", pathBytes("link").constData()), 0);
        // Opened by its bytes, with no conversion to text on the way.
        const int fd = ::open(QByteArray(base() + '/' + BadUtf8Name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_TRUE(Succeeded(desktop->ParseDisplayName(FileNameToText(base()), folderList)));
        ASSERT_TRUE(Succeeded(desktop->BindToObject(folderList, folder)));
    }
    void TearDown() override
    {
        // The fixture owns this list; a test may read it but must not free it.
        ILFree(folderList);
        // The temp folder's own clean-up cannot name a file that is not UTF-8.
        ::unlink(QByteArray(base() + '/' + BadUtf8Name).constData());
    }

    QByteArray base() const { return QFile::encodeName(path()); }
    QByteArray pathBytes(const char *relative) const { return base() + '/' + relative; }

    // The name may have several parts: "sub/inner" gives a list of two items, still relative to
    // the fixture's folder. A failed parse is reported here and leaves an empty owner.
    UniqueIDList child(const QByteArray &name) const
    {
        PItemIDList pidl = nullptr;
        EXPECT_TRUE(Succeeded(folder->ParseDisplayName(FileNameToText(name), pidl))) << name.constData();
        return UniqueIDList(pidl);
    }

    // The attribute word goes both ways: it carries the bits asked for in and the bits that hold
    // out. The default asks for everything.
    quint32 attributesOf(const QByteArray &name, quint32 asked = 0xFFFFFFFF) const
    {
        const UniqueIDList pidl = child(name);
        quint32 attributes = asked;
        EXPECT_TRUE(Succeeded(folder->GetAttributesOf(pidl.get(), attributes)));
        return attributes;
    }

    static QStringList namesOf(const PShellFolder &listed, quint32 flags)
    {
        QSharedPointer<IEnumIDList> enumerator;
        EXPECT_TRUE(Succeeded(listed->EnumObjects(flags, enumerator)));
        QStringList names;
        PItemIDList pidl = nullptr;
        // The null check matters because the EXPECT above does not end the function when the
        // listing fails.
        while (enumerator && enumerator->Next(pidl) == S_OK) {
            // Each list from Next belongs to the caller; the owner frees it at the end of the
            // round.
            const UniqueIDList owned(pidl);
            QString name;
            listed->GetDisplayNameOf(owned.get(), SHGDN_INFOLDER, name);
            names << name;
        }
        return names;
    }

    PShellFolder desktop = SHGetDesktopFolder();
    PItemIDList folderList = nullptr;
    PShellFolder folder;
};

} // namespace

TEST_F(ShellNamespaceTest, AbsolutePathsParseFromTheComputerRoot)
{
    EXPECT_EQ(desktop->GetPathOf(folderList), base());
    const auto first = FirstShellItem(folderList);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Name, ComputerFolderName);
    EXPECT_EQ(FirstShellItem(ILGetNext(folderList))->Name, "/");
    // For "/tmp/x" the list holds the computer, "/", "tmp" and "x": four items, which is two plus
    // the two slashes.
    EXPECT_EQ(ILGetCount(folderList), 2 + base().count('/'));

    PItemIDList withSlashes = nullptr;
    // A doubled slash and a "." part add no items, so this spelling must give the very same list.
    ASSERT_TRUE(Succeeded(desktop->ParseDisplayName(FileNameToText("/" + base() + "//./"), withSlashes)));
    EXPECT_TRUE(ILIsEqual(withSlashes, folderList));
    ILFree(withSlashes);
}

TEST_F(ShellNamespaceTest, ListsEntriesByKind)
{
    // A set, since the order of listing is not fixed. The link counts among the files because its
    // target is one, and ".hidden" appears only when asked for.
    const std::set<QString> all{"sub", "a.txt", "link", "ro.txt", "run.sh", "app.desktop", FileNameToText(BadUtf8Name)};
    const QStringList listed = namesOf(folder, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS);
    EXPECT_EQ(std::set<QString>(listed.begin(), listed.end()), all);
    EXPECT_EQ(namesOf(folder, SHCONTF_FOLDERS), QStringList{"sub"});
    EXPECT_TRUE(namesOf(folder, SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN).contains(".hidden"));
}

TEST_F(ShellNamespaceTest, ComparesChildrenByName)
{
    const UniqueIDList a = child("a.txt"), sub = child("sub"), inner = child("sub/inner"), again = child("a.txt");
    EXPECT_LT(folder->CompareIDs(a.get(), sub.get()), 0);
    EXPECT_GT(folder->CompareIDs(sub.get(), a.get()), 0);
    EXPECT_EQ(folder->CompareIDs(a.get(), again.get()), 0);
    // The list for "sub" is the beginning of the one for "sub/inner", and the shorter list comes
    // first.
    EXPECT_LT(folder->CompareIDs(sub.get(), inner.get()), 0);
}

TEST_F(ShellNamespaceTest, NamesAndPathsKeepRawBytes)
{
    const UniqueIDList bad = child(BadUtf8Name);
    QString name;
    // Text made for parsing must turn back into the exact bytes on disk, or the file could not be
    // opened by its shown path.
    ASSERT_TRUE(Succeeded(folder->GetDisplayNameOf(bad.get(), SHGDN_FORPARSING, name)));
    EXPECT_EQ(TextToFileName(name), base() + '/' + BadUtf8Name);
    EXPECT_EQ(folder->GetPathOf(bad.get()), base() + '/' + BadUtf8Name);

    const UniqueIDList text = child("a.txt");
    // The full path comes only from the parsing flag alone; together with the in-folder flag it is
    // the bare name again.
    const struct {
        quint32 flags;
        QString expected;
    } cases[] = {
        {SHGDN_NORMAL, "a.txt"},
        {SHGDN_INFOLDER, "a.txt"},
        {SHGDN_FORPARSING | SHGDN_INFOLDER, "a.txt"},
        {SHGDN_FORPARSING, path() + "/a.txt"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Succeeded(folder->GetDisplayNameOf(text.get(), c.flags, name)));
        EXPECT_EQ(name, c.expected) << c.flags;
    }
}

TEST_F(ShellNamespaceTest, AttributesOfEntries)
{
    // Bits in the second column must all be set and those in the third all clear; other bits are
    // not judged. "sub" and "sub/inner" differ in the subfolder bit, and a plain file takes no
    // drops while an executable or a desktop entry does.
    const struct {
        const char *name;
        quint32 present;
        quint32 absent;
    } cases[] = {
        {"a.txt", SFGAO_FILESYSTEM | SFGAO_STREAM | SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_CANCOPY,
         SFGAO_FOLDER | SFGAO_LINK | SFGAO_HIDDEN | SFGAO_READONLY | SFGAO_DROPTARGET},
        {"sub", SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER | SFGAO_DROPTARGET, SFGAO_STREAM},
        {"sub/inner", SFGAO_FOLDER, SFGAO_HASSUBFOLDER},
        {".hidden", SFGAO_HIDDEN | SFGAO_GHOSTED, SFGAO_FOLDER},
        {"link", SFGAO_LINK | SFGAO_STREAM, SFGAO_FOLDER},
        {"ro.txt", SFGAO_READONLY, 0},
        {"run.sh", SFGAO_DROPTARGET, SFGAO_FOLDER},
        {"app.desktop", SFGAO_DROPTARGET, 0},
    };
    for (const auto &c : cases) {
        const quint32 attributes = attributesOf(c.name);
        EXPECT_EQ(attributes & c.present, c.present) << c.name;
        EXPECT_EQ(attributes & c.absent, 0u) << c.name;
    }
    // The table shows that "sub" has more attributes than this one, so the answer must be cut down
    // to the question.
    EXPECT_EQ(attributesOf("sub", SFGAO_FOLDER), SFGAO_FOLDER) << "only what was asked";
}

TEST_F(ShellNamespaceTest, FindDataComesFromStatx)
{
    // The link reports 5 bytes, the length of "hello" in its target, while the reparse point bit
    // still marks it as a link. A folder reports size 0.
    const struct {
        const char *name;
        quint32 attributes;
        quint64 size;
    } cases[] = {
        {"a.txt", FILE_ATTRIBUTE_ARCHIVE, 5},
        {"sub", FILE_ATTRIBUTE_DIRECTORY, 0},
        {".hidden", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 0},
        {"ro.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0},
        {"link", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, 5},
    };
    for (const auto &c : cases) {
        FindData data;
        // The temporary list lives until the end of the whole expression, so the pointer stays
        // valid during the call.
        ASSERT_TRUE(GetFindDataOfChild(child(c.name).get(), data));
        EXPECT_EQ(data.dwFileAttributes, c.attributes) << c.name;
        EXPECT_EQ(data.nFileSize, c.size) << c.name;
        // The name is the last path part. Without a slash lastIndexOf gives -1, and mid(0) keeps
        // the whole name.
        EXPECT_EQ(data.cFileName, QByteArray(c.name).mid(QByteArray(c.name).lastIndexOf('/') + 1));
        EXPECT_TRUE(data.cAlternateFileName.isEmpty());
    }
    struct stat info {};
    ASSERT_EQ(::stat(pathBytes("a.txt").constData(), &info), 0);
    FindData data;
    GetFindDataOfChild(child("a.txt").get(), data);
    // The nanoseconds go in as well, so a time cut to whole seconds would fail here; the way back
    // below is compared in seconds.
    EXPECT_EQ(data.ftLastWriteTime, UnixTimeToFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec));
    EXPECT_EQ(DateTimeFromFileTime(data.ftLastWriteTime).toSecsSinceEpoch(), info.st_mtim.tv_sec);
}

TEST_F(ShellNamespaceTest, ParsingAndBindingFailures)
{
    writeFile(QStringLiteral("plain"));
    // A missing last part is "file not found", but a path that leads through a plain file is "path
    // not found". Absolute, empty and upward-leading texts are refused as invalid, since a folder
    // parses only what lies below it.
    const struct {
        const char *text;
        HRESULT expected;
    } parses[] = {
        {"missing", HResultFromWin32(ERROR_FILE_NOT_FOUND)},
        {"plain/x", HResultFromWin32(ERROR_PATH_NOT_FOUND)},
        {"/etc", E_INVALIDARG},
        {"", E_INVALIDARG},
        {"../a.txt", E_INVALIDARG},
    };
    for (const auto &c : parses) {
        PItemIDList pidl = nullptr;
        EXPECT_EQ(folder->ParseDisplayName(QString::fromLatin1(c.text), pidl), c.expected) << c.text;
        // After a failure there must be no list, as the caller would otherwise have one to free.
        EXPECT_EQ(pidl, nullptr);
    }
    PShellFolder bound;
    EXPECT_EQ(folder->BindToObject(child("plain").get(), bound), HResultFromWin32(ERROR_DIRECTORY));
    EXPECT_TRUE(bound.isNull());
    EXPECT_TRUE(Succeeded(folder->BindToObject(child("sub/inner").get(), bound)));
    // A ".." is accepted as long as the path stays inside the folder, and it is resolved: the
    // result is a.txt directly. Compare "../a.txt" in the table above.
    EXPECT_EQ(folder->GetPathOf(child("sub/../a.txt").get()), pathBytes("a.txt"));
}

TEST_F(ShellNamespaceTest, AFolderThatIsGoneCanStillBeNamed)
{
    // The list has to be made while the folder exists, because parsing looks at the disk.
    const UniqueIDList inner = child("sub/inner");
    // rmdir takes only empty folders, so the inner one goes first.
    ASSERT_EQ(::rmdir(pathBytes("sub/inner").constData()), 0);
    ASSERT_EQ(::rmdir(pathBytes("sub").constData()), 0);
    EXPECT_EQ(folder->GetPathOf(inner.get()), pathBytes("sub/inner"));
    PShellFolder gone;
    // Binding does not look whether the folder is still there; the error comes only when its
    // entries are asked for.
    ASSERT_TRUE(Succeeded(folder->BindToObject(inner.get(), gone)));
    QSharedPointer<IEnumIDList> enumerator;
    EXPECT_EQ(gone->EnumObjects(SHCONTF_FOLDERS, enumerator), HResultFromWin32(ERROR_FILE_NOT_FOUND));
}

TEST_F(ShellNamespaceTest, TypesIconsAndTips)
{
    EXPECT_EQ(folder->GetTypeName(child("a.txt").get()), "plain text document");
    // The names run from the particular to the general, so a theme without the first icon can use
    // the second.
    EXPECT_EQ(folder->GetIconNames(child("a.txt").get()), QStringList({"text-plain", "text-x-generic"}));
    EXPECT_EQ(folder->GetIconNames(child("sub").get()), QStringList{"folder"});
    EXPECT_EQ(folder->GetOverlayIconName(child("link").get()), "emblem-symbolic-link");
    EXPECT_EQ(folder->GetOverlayIconName(child("a.txt").get()), "");
    const QString tip = folder->GetInfoTip(child("a.txt").get());
    // The comparison stops before the date, which changes from run to run.
    EXPECT_TRUE(tip.startsWith("Type: plain text document\nSize: 5 bytes\nDate modified: ")) << tip.toStdString();
}

TEST_F(ShellNamespaceTest, DropEffects)
{
    // Stands for a source on the target's own file system, where a plain drop moves; with an empty
    // source it copies. Control asks for a copy, Shift for a move, Alt or both together for a
    // link. A program or desktop entry answers copy even with Shift held, and a target that takes
    // no drops answers none.
    const QByteArray sameFileSystem = pathBytes("a.txt");
    const struct {
        const char *target;
        Qt::KeyboardModifiers modifiers;
        QByteArray source;
        quint32 expected;
    } cases[] = {
        {"sub", Qt::NoModifier, sameFileSystem, DROPEFFECT_MOVE},
        {"sub", Qt::NoModifier, QByteArray(), DROPEFFECT_COPY},
        {"sub", Qt::ControlModifier, sameFileSystem, DROPEFFECT_COPY},
        {"sub", Qt::ShiftModifier, QByteArray(), DROPEFFECT_MOVE},
        {"sub", Qt::ControlModifier | Qt::ShiftModifier, sameFileSystem, DROPEFFECT_LINK},
        {"sub", Qt::AltModifier, sameFileSystem, DROPEFFECT_LINK},
        {"a.txt", Qt::NoModifier, sameFileSystem, DROPEFFECT_NONE},
        {"run.sh", Qt::ShiftModifier, sameFileSystem, DROPEFFECT_COPY},
        {"app.desktop", Qt::NoModifier, sameFileSystem, DROPEFFECT_COPY},
    };
    for (const auto &c : cases)
        EXPECT_EQ(folder->GetDropEffect(child(c.target).get(), c.modifiers, c.source), c.expected) << c.target;
}

TEST_F(ShellNamespaceTest, TheComputerListsTheRootFirst)
{
    PShellFolder computer;
    PItemIDList computerList = nullptr;
    ASSERT_TRUE(Succeeded(SHGetSpecialFolderLocation(CSIDL_DRIVES, computerList)));
    // Takes over the freeing; computerList stays in use below as a plain pointer to the same list.
    const UniqueIDList ownedComputer(computerList);
    ASSERT_TRUE(Succeeded(desktop->BindToObject(computerList, computer)));

    QSharedPointer<IEnumIDList> drives;
    ASSERT_TRUE(Succeeded(computer->EnumObjects(SHCONTF_FOLDERS, drives)));
    PItemIDList first = nullptr;
    ASSERT_EQ(drives->Next(first), S_OK);
    const UniqueIDList rootDrive(first);
    EXPECT_EQ(computer->GetPathOf(first), "/");
    QString parsingName;
    computer->GetDisplayNameOf(first, SHGDN_FORPARSING, parsingName);
    EXPECT_EQ(parsingName, "/");
    // Four bits are asked and two must remain: the root drive is a folder in the file system, but
    // can be neither deleted nor renamed.
    quint32 attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_CANDELETE | SFGAO_CANRENAME;
    computer->GetAttributesOf(first, attributes);
    EXPECT_EQ(attributes, SFGAO_FOLDER | SFGAO_FILESYSTEM);
    EXPECT_EQ(computer->GetIconNames(first), QStringList{"drive-harddisk"});

    PShellFolder rootFolder;
    ASSERT_TRUE(Succeeded(computer->BindToObject(first, rootFolder)));
    // Either name will do, as not every system has both at its root.
    EXPECT_TRUE(namesOf(rootFolder, SHCONTF_FOLDERS).contains("tmp") || namesOf(rootFolder, SHCONTF_FOLDERS).contains("usr"));

    // Joins the computer's list with the drive's relative one. Parsing "/" must give the same
    // list, so a drive picked from the computer and a typed path mean one place.
    const UniqueIDList absoluteRoot(ILCombine(computerList, first));
    PItemIDList parsedRoot = nullptr;
    ASSERT_TRUE(Succeeded(desktop->ParseDisplayName(QStringLiteral("/"), parsedRoot)));
    EXPECT_TRUE(ILIsEqual(absoluteRoot.get(), parsedRoot));
    // The last argument asks for a direct parent, with no level in between.
    EXPECT_TRUE(ILIsParent(computerList, parsedRoot, true));
    ILFree(parsedRoot);
}

TEST(Drives, WhichMountsAreDrives)
{
    // A device node is not enough to be a drive: /boot/efi and the snap have one and are left out
    // by place or type, while the overlay at "/" counts without one. Removable is judged from the
    // mount point alone, so /media and /run/media qualify and /run/user does not.
    const struct {
        const char *root;
        const char *device;
        const char *type;
        bool drive;
        bool removable;
    } cases[] = {
        {"/", "overlay", "overlay", true, false},
        {"/home", "/dev/sda3", "ext4", true, false},
        {"/media/u/STICK", "/dev/sdb1", "vfat", true, true},
        {"/run/media/u/CARD", "/dev/mmcblk0p1", "exfat", true, true},
        {"/boot/efi", "/dev/sda1", "vfat", false, false},
        {"/snap/core/1", "/dev/loop0", "squashfs", false, false},
        {"/proc", "proc", "proc", false, false},
        {"/mnt/data", "server:/export", "nfs", false, false},
        {"/run/user/1000", "tmpfs", "tmpfs", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsDriveMount(c.root, c.device, c.type), c.drive) << c.root;
        EXPECT_EQ(IsRemovableMount(c.root), c.removable) << c.root;
    }
}

// Other mounts are never asked which drives there are: a slow one, as a
// hung network mount would, delays neither the drives nor the computer's
// folder that lists them.
TEST_F(ShellNamespaceTest, DrivesAreFoundWithoutAskingOtherMounts)
{
    const TSlowMount mount(path() + QStringLiteral("/mnt"), 1, 300, TSlowMount::TCaching::Uncached);
    ASSERT_TRUE(mount.Mounted());
    // The mount's own check that it is mounted asked it already.
    const QStringList before = mount.CallsFrom();
    const QList<MountedDrive> drives = MountedDrives();
    // Stops the test here, since first() on an empty list is not allowed.
    ASSERT_FALSE(drives.isEmpty());
    EXPECT_EQ(drives.first().RootPath, "/");
    for (const MountedDrive &drive : drives)
        EXPECT_NE(drive.RootPath, QFile::encodeName(path() + QStringLiteral("/mnt")));
    // Equal records before and after mean that finding the drives sent no call to the slow mount.
    // They are joined to one text so that a failure prints the calls.
    EXPECT_EQ(mount.CallsFrom().join('\n').toStdString(), before.join('\n').toStdString());
}

// Moves the user data folder into the temporary one, so the trash is looked for in its "Trash"
// folder and holds only what a test puts there. The variable must be set before the trash is first
// asked for.
class TrashTest : public TempDirTest {
protected:
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(path()));
        trashFolder = QFile::encodeName(path()) + "/Trash";
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    // An entry is a pair: the content under "files" and, under the same name with ".trashinfo"
    // added, the note of where it came from.
    void trashEntry(const QString &name, const QByteArray &info)
    {
        writeFile("Trash/files/" + name, "gone");
        writeFile("Trash/info/" + name + ".trashinfo", info);
    }

    // The item list is freed on return while the folder lives on, so a bound folder must not
    // depend on the caller's list.
    PShellFolder trash()
    {
        PItemIDList pidl = nullptr;
        EXPECT_TRUE(Succeeded(SHGetSpecialFolderLocation(CSIDL_BITBUCKET, pidl)));
        const UniqueIDList owned(pidl);
        PShellFolder folder;
        EXPECT_TRUE(Succeeded(desktop->BindToObject(pidl, folder)));
        return folder;
    }

    PShellFolder desktop = SHGetDesktopFolder();
    QByteArray trashFolder;
};

TEST_F(TrashTest, ANeverUsedTrashIsEmpty)
{
    QSharedPointer<IEnumIDList> entries;
    // No Trash folder exists at this point. Listing must still succeed and end at once, where an
    // ordinary missing folder gives an error.
    ASSERT_TRUE(Succeeded(trash()->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, entries)));
    PItemIDList none = nullptr;
    EXPECT_EQ(entries->Next(none), S_FALSE);
}

TEST_F(TrashTest, EntriesShowTheirOriginalNameAndPlace)
{
    // The path is percent-encoded, so "%20" is a space. The original name differs from the stored
    // one on purpose, to show which of the two is used where.
    trashEntry("report.txt", "[Trash Info]\nPath=/home/u/my%20report.txt\nDeletionDate=2024-03-01T10:20:30\n");
    // Without a readable note the entry must not vanish; it appears under its stored name.
    trashEntry("orphan.txt", "not a trash info file");
    const PShellFolder folder = trash();

    QSharedPointer<IEnumIDList> entries;
    ASSERT_TRUE(Succeeded(folder->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, entries)));
    QMap<QString, QString> shown;
    PItemIDList entry = nullptr;
    while (entries->Next(entry) == S_OK) {
        const UniqueIDList owned(entry);
        QString normal, parsing;
        folder->GetDisplayNameOf(entry, SHGDN_NORMAL, normal);
        folder->GetDisplayNameOf(entry, SHGDN_FORPARSING, parsing);
        // Keyed by the name shown, with the parsing name as value: "my report.txt" leads to
        // "files/report.txt", the place where the content really lies.
        shown.insert(normal, parsing);
    }
    const QString files = FileNameToText(trashFolder) + "/files/";
    EXPECT_EQ(shown, (QMap<QString, QString>{{"my report.txt", files + "report.txt"}, {"orphan.txt", files + "orphan.txt"}}));

    PItemIDList parsed = nullptr;
    // In the trash's parsing form the stored name follows the backslash, not the original one.
    ASSERT_TRUE(Succeeded(desktop->ParseDisplayName(QString(TrashFolderName) + "\\report.txt", parsed)));
    const UniqueIDList owned(parsed);
    // Points into the parsed list and is not freed by itself; it is valid as long as that list is.
    PCItemIDList child = ILFindLastID(parsed);
    EXPECT_TRUE(folder->GetInfoTip(child).startsWith("Original location: /home/u\nDate deleted: "));
    // Of the four bits asked, renaming and dropping must be cleared: a trashed entry can be
    // deleted but not renamed or used as a target.
    quint32 attributes = SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_DROPTARGET | SFGAO_FILESYSTEM;
    folder->GetAttributesOf(child, attributes);
    EXPECT_EQ(attributes, SFGAO_CANDELETE | SFGAO_FILESYSTEM);
    EXPECT_EQ(folder->GetDropEffect(child, Qt::NoModifier, {}), DROPEFFECT_NONE);

    PItemIDList trashList = nullptr;
    SHGetSpecialFolderLocation(CSIDL_BITBUCKET, trashList);
    EXPECT_TRUE(ILIsParent(trashList, parsed, true));
    // The two entries made above call for the icon of a full trash.
    EXPECT_EQ(desktop->GetIconNames(trashList), QStringList{"user-trash-full"});
    // A drop on the trash moves even with Control held, which on an ordinary folder asks for a
    // copy.
    EXPECT_EQ(desktop->GetDropEffect(trashList, Qt::ControlModifier, {}), DROPEFFECT_MOVE);
    ILFree(trashList);
}

TEST_F(TrashTest, TheDesktopHoldsTheComputerHomeAndTrash)
{
    QSharedPointer<IEnumIDList> children;
    ASSERT_TRUE(Succeeded(desktop->EnumObjects(SHCONTF_FOLDERS, children)));
    QStringList names;
    PItemIDList child = nullptr;
    while (children->Next(child) == S_OK) {
        const UniqueIDList owned(child);
        QString name;
        desktop->GetDisplayNameOf(child, SHGDN_FORPARSING, name);
        names << name;
    }
    ASSERT_GE(names.size(), 3);
    // Only the first three are compared; what may follow them on the desktop depends on the
    // system.
    EXPECT_EQ(names.mid(0, 3), QStringList({ComputerFolderName, FileNameToText(HomePath()), TrashFolderName}));
    // With no list there is no item to describe, and the answer is an empty list of names.
    EXPECT_EQ(desktop->GetIconNames(ILFindLastID(nullptr)), QStringList());

    PItemIDList itself = nullptr;
    // This list names the desktop itself and not a child of it. Its path is the user's desktop
    // directory, although as a namespace it also holds the computer and the trash.
    SHGetSpecialFolderLocation(CSIDL_DESKTOP, itself);
    QString name;
    ASSERT_TRUE(Succeeded(desktop->GetDisplayNameOf(itself, SHGDN_NORMAL, name)));
    EXPECT_EQ(name, "Desktop");
    EXPECT_EQ(desktop->GetPathOf(itself), DesktopDirectoryPath());
    ILFree(itself);
}
