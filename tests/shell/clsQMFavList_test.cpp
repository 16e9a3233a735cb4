#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uIniFiles.h"
#include "shell/clsQMFavList.h"
#include "support/ButtonAnswer.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace shell;

class FavListTest : public TempDirTest {
protected:
    void SetUp() override { foundation::InitShellGlobals(); }

    platform::UniqueIDList pidlOf(const QString &Relative) const
    {
        return platform::UniqueIDList(foundation::PathToPIDL(makeDir(Relative)));
    }
    QString iniPath() const { return pathOf("QMFavorites.ini"); }
    QString readKey(const QString &Key) const
    {
        return foundation::TMemIniFile(iniPath()).ReadString("Favorites", Key, {});
    }
};

// The identifier's text is cut into chunks of 1024 characters, the last one
// shorter, and joined again on loading.
TEST_F(FavListTest, LongIdentifiersAreStoredInChunksAndLoadBackEqual)
{
    QString deep = "a";
    for (int i = 0; i < 8; ++i)
        deep += "/" + QString(40, QChar('a' + i));
    const platform::UniqueIDList pidl = pidlOf(deep);
    const QString text = QString::fromLatin1(foundation::PIDLToString(pidl.get()));
    ASSERT_GT(text.size(), 2048);
    ASSERT_NE(text.size() % 1024, 0);
    const int chunks = int((text.size() - 1) / 1024 + 1);

    TQMFavList list;
    ASSERT_TRUE(list.AddFav(pidl.get(), "a comment", "Deep"));
    ASSERT_TRUE(list.SaveToIni(iniPath(), "Favorites"));
    for (int chunk = 1; chunk < chunks; ++chunk)
        EXPECT_EQ(readKey(QString("PIDL0-%1").arg(chunk)).size(), 1024) << chunk;
    EXPECT_EQ(readKey(QString("PIDL0-%1").arg(chunks)), text.mid((chunks - 1) * 1024));
    EXPECT_EQ(readKey(QString("PIDL0-%1").arg(chunks + 1)), "");
    EXPECT_EQ(readKey("Alias0"), "Deep");
    EXPECT_EQ(readKey("Comment0"), "a comment");

    TQMFavList loaded;
    loaded.LoadFromIni(iniPath(), "Favorites");
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_TRUE(platform::ILIsEqual(loaded.GetPIDL(0).get(), pidl.get()));
    EXPECT_EQ(loaded.GetAlias(0), "Deep");
    EXPECT_EQ(loaded.GetHint(0), "Deep - a comment (" + pathOf(deep) + ")");
}

// Loading stops at the first favourite without a first chunk; a damaged
// entry is skipped; a blank alias becomes the display name.
TEST_F(FavListTest, LoadingStopsAtAGapAndSkipsDamagedEntries)
{
    const QByteArray one = foundation::PIDLToString(pidlOf("one").get());
    const QByteArray three = foundation::PIDLToString(pidlOf("three").get());
    writeFile("QMFavorites.ini", "[Favorites]\nVisible=0\nPIDL0-1=#12#x\nAlias0=Broken\nPIDL1-1=" + one
                                     + "\nAlias1=\nComment1=c\nPIDL3-1=" + three + "\nAlias3=Three\n");
    TQMFavList list;
    list.LoadFromIni(iniPath(), "Favorites");
    EXPECT_FALSE(list.Visible);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetAlias(0), "one");
    EXPECT_EQ(list.GetPath(0), pathOf("one"));
    EXPECT_EQ(list.GetAlias(5), "");
    EXPECT_EQ(list.GetPIDL(-1), nullptr);
}

// Defaults come only when the file is missing; saving keeps the launcher
// bar's section of the same file.
TEST_F(FavListTest, DefaultsOnlyWithoutAFileAndOtherSectionsAreKept)
{
    TQMFavList first;
    first.LoadFromIni(iniPath(), "Favorites");
    ASSERT_GE(first.Count(), 1);
    EXPECT_TRUE(platform::ILIsEqual(first.GetPIDL(0).get(), foundation::DesktopPIDL));

    writeFile("QMFavorites.ini", "[AppBar]\nItem0=tool\n[Favorites]\nVisible=1\n");
    TQMFavList empty;
    empty.LoadFromIni(iniPath(), "Favorites");
    EXPECT_EQ(empty.Count(), 0);
    ASSERT_TRUE(empty.AddFav(pidlOf("kept").get(), {}, "Kept"));
    ASSERT_TRUE(empty.SaveToIni(iniPath(), "Favorites"));
    EXPECT_EQ(foundation::TMemIniFile(iniPath()).ReadString("AppBar", "Item0", {}), "tool");
    EXPECT_EQ(readKey("Alias0"), "Kept");
}

// An alias in use (in any letter case) asks before the old favourite goes.
TEST_F(FavListTest, AClashingAliasAsksBeforeReplacing)
{
    TQMFavList list;
    ASSERT_TRUE(list.AddFav(pidlOf("old").get(), {}, "Work"));
    {
        foundation::TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrNo));
        EXPECT_FALSE(list.AddFav(pidlOf("new").get(), {}, "WORK"));
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_TRUE(answers.Questions()[0].Dialog.Content.startsWith("WORK\nalready exists!"));
    }
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetPath(0), pathOf("old"));
    foundation::TScriptedTaskDialogAnswers answers;
    answers.Push(ButtonAnswer(foundation::mrYes));
    EXPECT_TRUE(list.AddFav(pidlOf("new").get(), {}, "WORK"));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetPath(0), pathOf("new"));
}

TEST_F(FavListTest, SortingFollowsTheAliasInEitherOrder)
{
    TQMFavList list;
    for (const char *alias : {"beta", "Alpha", "gamma"})
        list.AddFav(pidlOf(alias).get(), {}, alias);
    list.SortList();
    EXPECT_EQ((QStringList{list.GetAlias(0), list.GetAlias(1), list.GetAlias(2)}), (QStringList{"Alpha", "beta", "gamma"}));
    list.SetSortOrder(soDescending);
    list.SortList();
    EXPECT_EQ((QStringList{list.GetAlias(0), list.GetAlias(1), list.GetAlias(2)}), (QStringList{"gamma", "beta", "Alpha"}));
}

// A folder name holding a line break cannot add lines of its own to the
// file: the alias and comment are kept on one line.
TEST_F(FavListTest, LineBreaksInNamesStayInsideTheirValue)
{
    TQMFavList list;
    ASSERT_TRUE(list.AddFav(pidlOf("evil\nPIDL1-1=#0#0\r\nAlias1=Injected").get(), "two\nlines", {}));
    EXPECT_EQ(list.GetAlias(0), "evil PIDL1-1=#0#0  Alias1=Injected");
    ASSERT_TRUE(list.SaveToIni(iniPath(), "Favorites"));
    TQMFavList loaded;
    loaded.LoadFromIni(iniPath(), "Favorites");
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.GetAlias(0), "evil PIDL1-1=#0#0  Alias1=Injected");
    EXPECT_EQ(loaded.GetComment(0), "two lines");
    EXPECT_EQ(loaded.GetPath(0), pathOf("evil\nPIDL1-1=#0#0\r\nAlias1=Injected"));
}

// Two stored favourites of the same alias both load, and nothing is asked:
// the window does not exist yet, and an answer would lose one at the next
// save. The file written back is the one read, byte for byte.
TEST_F(FavListTest, StoredDuplicateAliasesLoadWithoutAQuestionAndSaveBackUnchanged)
{
    const QByteArray one = foundation::PIDLToString(pidlOf("one").get());
    const QByteArray two = foundation::PIDLToString(pidlOf("two").get());
    const QByteArray content = "[AppBar]\nItem0=tool\n\n[Favorites]\nVisible=1\nPIDL0-1=" + one
                               + "\nComment0=first\nAlias0=Same\nPIDL1-1=" + two + "\nComment1=\nAlias1=same\n\n";
    writeFile("QMFavorites.ini", content);
    foundation::TScriptedTaskDialogAnswers answers;
    TQMFavList list;
    list.LoadFromIni(iniPath(), "Favorites");
    EXPECT_TRUE(answers.Questions().isEmpty());
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetPath(1), pathOf("two"));
    ASSERT_TRUE(list.SaveToIni(iniPath(), "Favorites"));
    QFile saved(iniPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), content.toStdString());
}
