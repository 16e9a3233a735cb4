#include "support/EventWait.h"
#include "support/PanelGlobals.h"
#include "support/TempDir.h"

#include "foundation/libQMPIDLFcts.h"
#include "foundation/uIniFiles.h"
#include "panels/clsQMTabFolder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace panels;
using platform::UniqueIDList;

namespace {

class ShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override { foundation::InitShellGlobals(); }
    void TearDown() override { foundation::FinalizeShellGlobals(); }
};

[[maybe_unused]] const auto *const Environment = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

// What the disk holds once every settings save was written.
QByteArray ContentOf(const QString &File)
{
    EXPECT_TRUE(WaitUntil([] { return foundation::PendingSettingsWrites() == 0; }));
    QFile file(File);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class TabFolderTest : public TempDirTest {
protected:
    UniqueIDList ListOf(const QString &Relative) const
    {
        return UniqueIDList(foundation::PathToPIDL(pathOf(Relative)));
    }

    // A tab on Relative, in front.
    int AddTab(TTabFolder &Folder, const QString &Relative) const
    {
        const UniqueIDList list = ListOf(Relative);
        Folder.SetTabInfos(-1, list.get(), QString(), QString(), QString(), 0, 0, true, 3, false, true, false, -1);
        return Folder.Count() - 1;
    }

    static QStringList Captions(const TTabFolder &Folder)
    {
        QStringList captions;
        for (int i = 0; i < Folder.Count(); ++i)
            captions.append(Folder.TabControl()->tabText(i));
        return captions;
    }

    TFolderTabBar Bar;
};

// Messages logged while one lives.
class TLogCapture {
public:
    TLogCapture() { Previous = qInstallMessageHandler(&TLogCapture::Handle); }
    ~TLogCapture() { qInstallMessageHandler(Previous); }
    static inline QStringList Lines;

private:
    static void Handle(QtMsgType, const QMessageLogContext &, const QString &Text) { Lines.append(Text); }
    QtMessageHandler Previous;
};

} // namespace

TEST(TabCaption, AddressesShowSchemeAndAuthorityFoldersTheirLastElement)
{
    const struct {
        const char *text;
        const char *caption;
    } cases[] = {
        {"ftp://user@host/a/b", "ftp://user@host"},
        {"ftp://h/x", "ftp://h"},
        {"ftp://host", "ftp://host"},
        {"ftp://user:secret@host:2121/x", "ftp://user@host:2121"},
        {"/home/user/R&D", "R&&D"},
        {"/tmp/a.zip/sub/", "sub"},
        {"/", "/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TabCaptionOfText(QString::fromUtf8(c.text)), QString::fromUtf8(c.caption)) << c.text;
}

// Inside an archive the folders follow the archive's name after a
// backslash; a folder whose own name holds one is still named whole.
TEST(TabCaption, InsideAnArchiveTheInnermostFolderOrTheArchive)
{
    const QTemporaryDir temp;
    QFile file(temp.filePath(QStringLiteral("sample.zip")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("odd\\name")));
    const QString archive = file.fileName();
    EXPECT_EQ(TabCaptionOfText(archive + QStringLiteral("\\project")), QStringLiteral("project"));
    EXPECT_EQ(TabCaptionOfText(archive + QStringLiteral("\\project\\R&D\\")), QStringLiteral("R&&D"));
    EXPECT_EQ(TabCaptionOfText(archive + QStringLiteral("\\")), QStringLiteral("sample.zip"));
    EXPECT_EQ(TabCaptionOfText(temp.filePath(QStringLiteral("odd\\name"))), QStringLiteral("odd\\name"));
}

// The section is written key by key in a fixed order and read back to the
// same bytes: long lists over several keys, an archive by its path, a
// server address, a locked tab with an alias and a tab on a folder that was
// removed meanwhile.
TEST_F(TabFolderTest, SectionIsWrittenInItsOrderAndReadBackToTheSameBytes)
{
    QString deepRelative = QStringLiteral("deep");
    for (int level = 0; level < 6; ++level)
        deepRelative += QStringLiteral("/level %1 ").arg(level) + QString(40, u'x');
    const QString deep = makeDir(deepRelative);
    const QString archive = writeFile(QStringLiteral("pack.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    makeDir(QStringLiteral("gone"));
    makeDir(QStringLiteral("locked"));

    TTabFolder folder(&Bar);
    const UniqueIDList deepList(foundation::PathToPIDL(deep));
    const QByteArray deepText = foundation::PIDLToString(deepList.get());
    ASSERT_GT(deepText.size(), 2 * 1024) << "three chunks";
    folder.SetTabInfos(-1, deepList.get(), QString(), QString(), QString(), 0, 0, true, 3, false, true, true, -1);
    const UniqueIDList archiveList(foundation::PathToPIDL(archive));
    folder.SetTabInfos(-1, archiveList.get(), archive, QString(), QString(), 1, 0, true, 0, false, true, true, -1);
    folder.SetTabInfos(-1, nullptr, QStringLiteral("ftp://user@host/a/b"), QString(), QString(), 0, 0, true, 3, false,
                       true, true, -1);
    // The text of a list is taken when the tab is made: the item's data
    // includes its times.
    const UniqueIDList lockedList = ListOf(QStringLiteral("locked"));
    folder.SetTabInfos(-1, lockedList.get(), QString(), QString(), QStringLiteral("R&&D"), 2, 0, false, 0, true, true,
                       true, -1);
    const int locked = folder.Count() - 1;
    folder.SetTabUnderPopup(locked);
    folder.ToggleLockPageClick();
    const UniqueIDList goneList = ListOf(QStringLiteral("gone"));
    const QByteArray goneText = foundation::PIDLToString(goneList.get());
    folder.SetTabInfos(-1, goneList.get(), QString(), QString(), QString(), 0, 0, true, 3, false, true, true, -1);
    ASSERT_TRUE(QDir(pathOf(QStringLiteral("gone"))).removeRecursively());
    folder.TabFolderChoose(locked);
    EXPECT_EQ(Captions(folder), (QStringList{deep.section(u'/', -1), QStringLiteral("pack.zip"),
                                             QStringLiteral("ftp://user@host"), QStringLiteral("R&&D"),
                                             QStringLiteral("gone")}));

    const QString iniFile = writeFile(QStringLiteral("settings.ini"), "[General]\nX=1\n[TabFolder1]\nPath9=/stale\n");
    ASSERT_TRUE(folder.SaveToIni(iniFile, QStringLiteral("TabFolder1")));

    QByteArray expected = "[General]\nX=1\n\n[TabFolder1]\nVisible=1\nTabAutoFit=0\nCount=5\n";
    expected += "FullPIDL0-1=" + deepText.left(1024) + "\nFullPIDL0-2=" + deepText.mid(1024, 1024) +
                "\nFullPIDL0-3=" + deepText.mid(2048) + "\n";
    const auto tail = [](int Index, const QByteArray &Sort, const QByteArray &Ascending, const QByteArray &View,
                         const QByteArray &Lock, const QByteArray &Active, const QByteArray &Thumb,
                         const QByteArray &Alias) -> QByteArray {
        const QByteArray i = QByteArray::number(Index);
        return "SortColIndex" + i + "=" + Sort + "\nAscendingSort" + i + "=" + Ascending + "\nViewStyle" + i + "=" +
               View + "\nLock" + i + "=" + Lock + "\nActive" + i + "=" + Active + "\nShowThumb" + i + "=" + Thumb +
               "\nAlias" + i + "=" + Alias + "\n";
    };
    expected += tail(0, "0", "1", "3", "0", "0", "0", deep.section(u'/', -1).toUtf8());
    expected += "Path1=" + archive.toUtf8() + "\n" + tail(1, "1", "1", "0", "0", "0", "0", "pack.zip");
    expected += "Path2=ftp://user@host/a/b\n" + tail(2, "0", "1", "3", "0", "0", "0", "ftp://user@host");
    expected += "FullPIDL3-1=" + foundation::PIDLToString(lockedList.get()) + "\n" +
                tail(3, "2", "0", "0", "1", "1", "1", "R&&D");
    expected += "FullPIDL4-1=" + goneText + "\n" + tail(4, "0", "1", "3", "0", "0", "0", "gone");
    // The file's writer ends a section it added with an empty line.
    expected += "\n";
    EXPECT_EQ(ContentOf(iniFile), expected);

    TFolderTabBar otherBar;
    TTabFolder loaded(&otherBar);
    loaded.LoadFromIni(iniFile, QStringLiteral("TabFolder1"));
    ASSERT_EQ(loaded.Count(), 5) << "the removed folder's tab loads too";
    EXPECT_EQ(loaded.CurrentUsedByClient(), locked);
    EXPECT_TRUE(loaded.Item(locked).Lock);
    EXPECT_FALSE(otherBar.tabIcon(locked).isNull()) << "a locked tab shows its padlock";
    EXPECT_EQ(Captions(loaded), Captions(folder));
    const QString copy = writeFile(QStringLiteral("copy.ini"), "[General]\nX=1\n");
    ASSERT_TRUE(loaded.SaveToIni(copy, QStringLiteral("TabFolder1")));
    EXPECT_EQ(ContentOf(copy), expected);
}

TEST_F(TabFolderTest, LoaderSkipsWhatItCannotUseAndKeepsTheRest)
{
    const QString a = makeDir(QStringLiteral("a"));
    const QString b = makeDir(QStringLiteral("b"));
    const QByteArray aList = foundation::PIDLToString(ListOf(QStringLiteral("a")).get());
    const struct {
        const char *name;
        QByteArray section;
        QStringList paths;
        int active;
        int viewStyle0;
    } cases[] = {
        {"a record with neither key is skipped; no Active keys: the last tab",
         "Count=3\nPath0=" + a.toUtf8() + "\nViewStyle0=0\nSortColIndex1=4\nPath2=" + b.toUtf8() + "\n",
         {a, b}, 1, 0},
        {"a missing ViewStyle gives the list view", "Count=1\nPath0=" + a.toUtf8() + "\n", {a}, 0, 3},
        {"the Active key decides",
         "Count=2\nFullPIDL0-1=" + aList + "\nActive0=1\nPath1=" + b.toUtf8() + "\nActive1=0\n", {a, b}, 0, 3},
        {"a damaged list drops only its tab",
         "Count=3\nFullPIDL0-1=#40#0#65#0#0\nPath0=" + a.toUtf8() + "\nPath1=" + b.toUtf8() +
             "\nFullPIDL2-1=#4#0#0#0#9\n",
         {b}, 0, 3},
        {"text without numbers is no list", "Count=2\nFullPIDL0-1=#x#y\nPath1=" + a.toUtf8() + "\n", {a}, 0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString iniFile = writeFile(QStringLiteral("load.ini"), "[TabFolder2]\n" + c.section);
        TFolderTabBar bar;
        TTabFolder folder(&bar);
        folder.LoadFromIni(iniFile, QStringLiteral("TabFolder2"));
        QStringList paths;
        for (int i = 0; i < folder.Count(); ++i)
            paths.append(folder.Item(i).Path);
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(folder.CurrentUsedByClient(), c.active);
        EXPECT_EQ(bar.currentIndex(), c.active);
        if (folder.Count() > 0) {
            EXPECT_EQ(folder.Item(0).ViewStyle, c.viewStyle0);
        }
    }
}

// A settings file that cannot be written is reported in the log, and
// nothing is changed.
TEST_F(TabFolderTest, ASaveThatCannotWriteIsLoggedAndChangesNothing)
{
    makeDir(QStringLiteral("a"));
    TTabFolder folder(&Bar);
    AddTab(folder, QStringLiteral("a"));
    const QString blocker = writeFile(QStringLiteral("blocker"), "kept");
    const QString iniFile = blocker + QStringLiteral("/settings.ini");
    TLogCapture log;
    TLogCapture::Lines.clear();
    EXPECT_FALSE(folder.SaveToIni(iniFile, QStringLiteral("TabFolder1")));
    EXPECT_EQ(ContentOf(blocker), "kept");
    ASSERT_EQ(TLogCapture::Lines.size(), 1);
    EXPECT_TRUE(TLogCapture::Lines.front().contains(iniFile)) << TLogCapture::Lines.front().toStdString();
}

// Closing chooses the tab used most recently; closing all unlocked tabs
// keeps the locked ones, or the first when none is locked.
TEST_F(TabFolderTest, ClosingChoosesTheMostRecentTabAndKeepsLockedOnes)
{
    for (const char *name : {"t0", "t1", "t2", "t3"})
        makeDir(QLatin1String(name));
    TTabFolder folder(&Bar);
    for (const char *name : {"t0", "t1", "t2", "t3"})
        AddTab(folder, QLatin1String(name));
    folder.TabFolderChoose(1);
    folder.TabFolderChoose(3);
    folder.TabFolderDelete(3, -1);
    EXPECT_EQ(folder.CurrentUsedByClient(), 1) << "t1 was chosen before t3";
    EXPECT_EQ(Captions(folder), (QStringList{"t0", "t1", "t2"}));

    folder.TabFolderDelete(0, 1);
    EXPECT_EQ(Captions(folder), (QStringList{"t1", "t2"}));
    EXPECT_EQ(folder.CurrentUsedByClient(), 0) << "the forced tab, one place further left";

    folder.CloseAllUnlockedPageClick();
    EXPECT_EQ(Captions(folder), QStringList{"t1"});
    EXPECT_FALSE(Bar.tabsClosable()) << "no close button on the last tab";

    AddTab(folder, QStringLiteral("t2"));
    AddTab(folder, QStringLiteral("t3"));
    folder.SetTabUnderPopup(1);
    folder.ToggleLockPageClick();
    EXPECT_EQ(folder.TabUnderPopup(), -1);
    EXPECT_TRUE(Bar.tabsClosable());
    folder.CloseAllUnlockedPageClick();
    EXPECT_EQ(Captions(folder), QStringList{"t2"}) << "only the locked tab is left";
}

// Moving away from a locked tab opens the new place in a new front tab.
TEST_F(TabFolderTest, ALockedTabKeepsItsFolder)
{
    makeDir(QStringLiteral("kept"));
    makeDir(QStringLiteral("elsewhere"));
    TTabFolder folder(&Bar);
    const int locked = AddTab(folder, QStringLiteral("kept"));
    folder.SetTabUnderPopup(locked);
    folder.ToggleLockPageClick();
    folder.SetTabInfos(locked, ListOf(QStringLiteral("elsewhere")).get(), QString(), QStringLiteral("file.txt"),
                       QString(), 2, 0, false, 0, false, false, false, -1);
    EXPECT_EQ(Captions(folder), (QStringList{"kept", "elsewhere"}));
    EXPECT_EQ(folder.Item(locked).Path, pathOf(QStringLiteral("kept")));
    EXPECT_EQ(folder.Item(locked).FocusedItem, QStringLiteral("file.txt")) << "its view state is kept";
    EXPECT_EQ(folder.CurrentUsedByClient(), 1);
    EXPECT_EQ(Bar.currentIndex(), 1);

    // The same place again changes nothing; a name that differs only in
    // letter case is another place.
    folder.TabFolderChoose(locked);
    folder.SetTabInfos(locked, ListOf(QStringLiteral("kept")).get(), QString(), QString(), QString(), 0, 0, true, 3,
                       false, false, false, -1);
    EXPECT_EQ(folder.Count(), 2);
    makeDir(QStringLiteral("Kept"));
    folder.TabFolderChoose(locked);
    folder.SetTabInfos(locked, ListOf(QStringLiteral("Kept")).get(), QString(), QString(), QString(), 0, 0, true, 3,
                       false, false, false, -1);
    EXPECT_EQ(Captions(folder), (QStringList{"kept", "elsewhere", "Kept"}));
}

// Moving a tab by drag keeps each record with its tab and the active one
// active; changes made in code never reach the user-change event.
TEST_F(TabFolderTest, RecordsFollowTheirTabsWhenMoved)
{
    for (const char *name : {"m0", "m1", "m2"})
        makeDir(QLatin1String(name));
    TTabFolder folder(&Bar);
    QList<int> userChanges;
    folder.OnActiveTabChange = [&](int Index) { userChanges.append(Index); };
    for (const char *name : {"m0", "m1", "m2"})
        AddTab(folder, QLatin1String(name));
    folder.TabFolderChoose(0);
    EXPECT_TRUE(userChanges.isEmpty());
    Bar.moveTab(0, 2);
    EXPECT_EQ(Captions(folder), (QStringList{"m1", "m2", "m0"}));
    EXPECT_EQ(folder.Item(2).Path, pathOf(QStringLiteral("m0")));
    EXPECT_EQ(folder.CurrentUsedByClient(), 2);
    Bar.setCurrentIndex(1);
    EXPECT_EQ(userChanges, QList<int>{1});
}
