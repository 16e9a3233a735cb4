/*
 * Checks how shell links are created and read back: symbolic links and desktop entries of type
 * Link are put in a temporary folder, then read as paths, as item lists and as full link records.
 * The fixture builds the links and item lists, and the tests compare what the library answers with
 * the target they wrote. Item lists are compared by content with ILIsEqual, since each call hands
 * out a list of its own. The last test needs neither the fixture nor any files, as it passes plain
 * paths to the function that resolves a link's target.
 */
#include "panels/libShellLink.h"

#include "foundation/libQMPIDLFcts.h"
#include "platform/FileNameCodec.h"

#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

#include <unistd.h>

using namespace panels;
using platform::UniqueIDList;

namespace {

class ShellLinkTest : public TempDirTest {
protected:
    // Runs once, before the first test of this suite, so the shared item lists that the test
    // bodies read are looked at only after it.
    static void SetUpTestSuite() { foundation::InitShellGlobals(); }

    // The result owns its list. Written as ListOf(x).get() inside a call, the list lives until
    // that statement ends; a pointer needed for longer takes a named UniqueIDList or release().
    static UniqueIDList ListOf(const QString &Path) { return UniqueIDList(foundation::PathToPIDL(Path)); }

    // The target goes into the link byte for byte, so it may be relative, missing or not valid
    // text; only the link's own place is taken from the temporary folder. A failed assertion
    // leaves this helper alone, and the calling test runs on.
    void Symlink(const QByteArray &Target, const QString &Relative) const
    {
        ASSERT_EQ(::symlink(Target.constData(), QFile::encodeName(pathOf(Relative)).constData()), 0);
    }

    // Writes the group header itself, so Body holds only key lines, each ending in its own
    // newline.
    QString DesktopEntry(const QString &Relative, const QByteArray &Body) const
    {
        return writeFile(Relative, "[Desktop Entry]\n" + Body);
    }
};

// Percent-encodes what a URL cannot hold as it is: "read me.txt" ends up as "read%20me.txt" in the
// entry.
QByteArray FileUrl(const QString &Path)
{
    return QUrl::fromLocalFile(Path).toEncoded();
}

} // namespace

TEST_F(ShellLinkTest, CreatedLinksReadBackToTheirTarget)
{
    const QString file = writeFile("docs/report one.txt", "text");
    const QString folder = makeDir("photos");
    for (const QString &target : {file, folder}) {
        // The links lie directly in the temporary folder: "docs/report one.txt" gets "report
        // one.txt.link" there, and the folder gets "photos.link", which is looked up again after
        // the loop.
        const QString link = pathOf(QFileInfo(target).fileName() + QStringLiteral(".link"));
        ASSERT_TRUE(CreateShellLink(ListOf(target).get(), QStringLiteral("a description"), link));
        EXPECT_TRUE(QFileInfo(link).isSymLink());

        TShellLinkInfo info;
        ASSERT_TRUE(ReadShellLinkInfo(link, info));
        // The record carries a bare pointer that the caller has to free, so it is wrapped before
        // any check is made.
        const UniqueIDList pidl(info.PIDL);
        EXPECT_EQ(info.PathName, target);
        EXPECT_TRUE(platform::ILIsEqual(pidl.get(), ListOf(target).get()));
        EXPECT_EQ(info.Description, QString()) << "a symbolic link keeps no text";
        EXPECT_EQ(info.ShowCmd, SW_SHOWNORMAL);
        EXPECT_EQ(GetShellLinkTargetPath(link), target);
        const UniqueIDList targetPidl(GetShellLinkTargetPIDL(link));
        EXPECT_TRUE(platform::ILIsEqual(targetPidl.get(), ListOf(target).get()));
    }
    const UniqueIDList ofFolder(GetShellLinkTargetPIDL(pathOf("photos.link")));
    EXPECT_TRUE(foundation::IsFolderPIDL(ofFolder.get()));
}

TEST_F(ShellLinkTest, CreatingReportsFailure)
{
    const QString target = writeFile("target.txt", "t");
    const QString taken = writeFile("taken.link", "keep me");
    const QString blocker = writeFile("blocker", "a file, not a folder");
    // The lists are released into the table because temporaries would be freed once the table is
    // built, leaving the loop with dangling pointers.
    const struct {
        const char *Name;
        PCItemIDList Target;
        QString Link;
    } cases[] = {
        {"link path taken", ListOf(target).release(), taken},
        {"folder is a file", ListOf(target).release(), blocker + QStringLiteral("/x.link")},
        {"folder missing", ListOf(target).release(), pathOf("none/x.link")},
        {"no target", nullptr, pathOf("a.link")},
        {"virtual target", foundation::DrivesPIDL, pathOf("b.link")},
        {"the desktop", foundation::DesktopPIDL, pathOf("c.link")},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(CreateShellLink(c.Target, QString(), c.Link)) << c.Name;
        // Only the lists made for this table are freed. The drives and desktop lists are shared
        // globals that must outlive the test, and one case has no list at all.
        if (c.Target && c.Target != foundation::DrivesPIDL && c.Target != foundation::DesktopPIDL)
            platform::ILFree(const_cast<PItemIDList>(c.Target));
    }
    // A refused creation must leave the file already at that path with its content, not just
    // return false.
    QFile kept(taken);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo::exists(pathOf("a.link")));
}

TEST_F(ShellLinkTest, WhatIsNoLinkOrLeadsNowhereGivesNothing)
{
    const QString plain = writeFile("plain.txt", "x");
    Symlink(QFile::encodeName(pathOf("gone.txt")), "broken");
    const QString gone = pathOf("gone-target.txt");
    // The relative URL names plain.txt, which does exist beside the entry, so the refusal is due
    // to the form of the URL and not to a missing file.
    const struct {
        const char *Name;
        QString Link;
    } cases[] = {
        {"plain file", plain},
        {"folder", makeDir("folder")},
        {"missing", pathOf("missing")},
        {"broken symbolic link", pathOf("broken")},
        {"application entry", DesktopEntry("app.desktop", "Type=Application\nExec=touch " + FileUrl(plain) + "\n")},
        {"web link", DesktopEntry("web.desktop", "Type=Link\nURL=https://example.org/\n")},
        {"link to a missing file", DesktopEntry("gone.desktop", "Type=Link\nURL=" + FileUrl(gone) + "\n")},
        {"link without URL", DesktopEntry("nourl.desktop", "Type=Link\n")},
        {"not a key file", writeFile("junk.desktop", "\x01\x02 no group here")},
        {"relative file URL", DesktopEntry("rel.desktop", "Type=Link\nURL=file:plain.txt\n")},
        {"empty name", QString()},
    };
    for (const auto &c : cases) {
        TShellLinkInfo info;
        // Marks the fields beforehand, so that a failed read which writes part of its result shows
        // up.
        info.PathName = QStringLiteral("untouched");
        info.Description = QStringLiteral("untouched");
        EXPECT_FALSE(ReadShellLinkInfo(c.Link, info)) << c.Name;
        EXPECT_EQ(info.PathName, QStringLiteral("untouched")) << c.Name;
        EXPECT_EQ(info.Description, QStringLiteral("untouched")) << c.Name;
        EXPECT_EQ(info.PIDL, nullptr) << c.Name;
        EXPECT_EQ(GetShellLinkTargetPath(c.Link), QString()) << c.Name;
        EXPECT_EQ(GetShellLinkTargetPIDL(c.Link), nullptr) << c.Name;
    }
}

TEST_F(ShellLinkTest, DesktopEntriesOfTypeLinkAreLinks)
{
    const QString target = writeFile("My Files/read me.txt", "x");
    // Carries a plain and a German comment; the plain one is expected as the description, and Name
    // is not used for it.
    const QString link = DesktopEntry("entry.desktop", "Type=Link\nName=Read me\nURL=" + FileUrl(target)
                                                           + "\nComment=The notes\nComment[de]=Die Notizen\n"
                                                             "Icon=text-x-generic\n");
    TShellLinkInfo info;
    ASSERT_TRUE(ReadShellLinkInfo(link, info));
    const UniqueIDList pidl(info.PIDL);
    EXPECT_EQ(info.PathName, target);
    EXPECT_EQ(info.Description, QStringLiteral("The notes"));
    EXPECT_EQ(info.IconLocation, QStringLiteral("text-x-generic"));
    EXPECT_EQ(info.Arguments, QString());
    EXPECT_EQ(info.IconIndex, 0);
    EXPECT_TRUE(platform::ILIsEqual(pidl.get(), ListOf(target).get()));
}

TEST_F(ShellLinkTest, RelativeTargetsCountFromTheLinksFolder)
{
    const QString target = writeFile("data/file.txt", "x");
    makeDir("links/deeper");
    // Two steps up from links/deeper reach the temporary folder, then data/file.txt; the other
    // link needs one step up from links. Counted from the working directory, neither would arrive.
    Symlink("../../data/file.txt", "links/deeper/rel");
    Symlink("../data", "links/to-data");
    EXPECT_EQ(GetShellLinkTargetPath(pathOf("links/deeper/rel")), target);
    EXPECT_EQ(GetShellLinkTargetPath(pathOf("links/to-data")), pathOf("data"));
}

TEST_F(ShellLinkTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    // A lone 0xE9 byte followed by an ASCII character is not valid UTF-8, so these names survive
    // only if the conversion to text and back loses nothing.
    const QByteArray rawTarget = QFile::encodeName(path()) + "/caf\xe9.txt";
    FILE *file = std::fopen(rawTarget.constData(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const QString target = platform::FileNameToText(rawTarget);
    const QByteArray rawLink = QFile::encodeName(path()) + "/l\xe9nk";

    // Expectations rather than assertions from here on, so a failure still reaches the unlink
    // calls below.
    EXPECT_TRUE(CreateShellLink(ListOf(target).get(), QString(), platform::FileNameToText(rawLink)));
    EXPECT_EQ(platform::TextToFileName(GetShellLinkTargetPath(platform::FileNameToText(rawLink))), rawTarget);
    // The temp folder cannot remove names it cannot spell.
    ::unlink(rawLink.constData());
    ::unlink(rawTarget.constData());
}

TEST_F(ShellLinkTest, LinksGivenAsItemListsLeadToTheirTarget)
{
    const QString target = makeDir("target folder");
    Symlink(QFile::encodeName(target), "shortcut");
    const UniqueIDList link = ListOf(pathOf("shortcut"));
    const UniqueIDList expected = ListOf(target);

    const UniqueIDList ofList(GetShellLinkTargetPIDLOf(link.get()));
    EXPECT_TRUE(platform::ILIsEqual(ofList.get(), expected.get()));

    platform::PShellFolder parent;
    PCItemIDList child = nullptr;
    ASSERT_TRUE(platform::Succeeded(foundation::BindToParentFolder(link.get(), nullptr, parent, child)));
    // The same link given as parent folder and child must lead to the same target as its full
    // list.
    const UniqueIDList ofChild(GetShellLinkTargetPIDLOfChild(parent, child));
    EXPECT_TRUE(platform::ILIsEqual(ofChild.get(), expected.get()));

    EXPECT_EQ(GetShellLinkTargetPIDLOf(nullptr), nullptr);
    EXPECT_EQ(GetShellLinkTargetPIDLOfChild(nullptr, child), nullptr);
    // The list of the folder itself, not of the link to it: a valid item that is no link gives
    // null, just as a null argument does.
    const UniqueIDList notALink = ListOf(target);
    EXPECT_EQ(GetShellLinkTargetPIDLOf(notALink.get()), nullptr);
}

// A link's target as the kernel walks it: relative ones from the link's
// folder, "." and doubled slashes dropped, ".." never above the root (a
// leading "//.." stayed, found by fuzzing).
TEST(ShellLinkTarget, TargetsBecomeCleanAbsolutePaths)
{
    // The link's folder is /home/u/links, so "file" is appended to it, while six steps up use
    // three to reach the root and the rest stay there. The name with the 0xE9 byte is cancelled by
    // the ".." after it, leaving the folder itself.
    const struct {
        const char *Target;
        const char *Expected;
    } cases[] = {
        {"file", "/home/u/links/file"},
        {"../docs/./a.txt", "/home/u/docs/a.txt"},
        {"/etc//passwd/", "/etc/passwd"},
        {"//../x", "/x"},
        {"../../../../../..", "/"},
        {"caf\xe9/..", "/home/u/links"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AbsoluteLinkTarget("/home/u/links/link", c.Target), QByteArray(c.Expected)) << c.Target;
}
