/*
 * Loads small skin files and checks the skin manager's current skin and colours, the dialogs
 * shown, and the files kept under data/Skins. Each test writes its files in a temporary folder and
 * calls LoadSkinFromDisk, which returns the name of the skin or an empty text on refusal. Scripted
 * answers must be in place before a load that asks. The manager and DataFolder are shared by the
 * process, so SetUp sets both again for each test.
 */
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinEngine.h"
#include "shell/uSkinFiles.h"
#include "support/ButtonAnswer.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace shell;

class SkinFilesTest : public TempDirTest {
protected:
    void SetUp() override
    {
        foundation::DataFolder = makeDir("data") + '/';
        foundation::SkinManager().SetSkin("Default");
    }
    // entryList sorts by name, so the result can be compared with a fixed list; a folder that does
    // not exist gives an empty one.
    QStringList kept() const { return QDir(pathOf("data/Skins")).entryList(QDir::Files); }
};

// A file without its skin name is refused with the error and nothing is
// added or copied; a good one becomes current with its colours and is
// kept in the skins folder, from where the next start registers it.
TEST_F(SkinFilesTest, OnlyAFileThatNamesItsSkinIsLoadedAndKept)
{
    writeFile("in/noname.ini", "[Colors]\nWindow=#102030\n");
    writeFile("in/ocean.skn", "[Skin]\nName=Ocean\n[Colors]\nWindow=#102030\nText=$00FFFFFF\nSelection=bogus\n");
    const QStringList before = foundation::SkinManager().SkinNames();
    {
        foundation::TScriptedTaskDialogAnswers answers;
        EXPECT_EQ(LoadSkinFromDisk(pathOf("in/noname.ini")), "");
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_TRUE(answers.Questions()[0].Dialog.Content.contains("Not a correct skin file"));
    }
    EXPECT_EQ(foundation::SkinManager().SkinNames(), before);
    EXPECT_TRUE(kept().isEmpty());

    EXPECT_EQ(LoadSkinFromDisk(pathOf("in/ocean.skn")), "Ocean");
    EXPECT_EQ(foundation::SkinManager().CurrentSkinName(), "Ocean");
    const foundation::TSkinOptions &skin = foundation::SkinManager().CurrentSkin();
    // The file writes red, green, blue and the stored number holds blue first: #102030 becomes
    // 0x302010.
    EXPECT_EQ(skin.Options(foundation::skncPanel, foundation::sknsNormal).Body.Color1, 0x302010);
    EXPECT_EQ(skin.Options(foundation::skncMenuBarItem, foundation::sknsNormal).TextColor, 0xFFFFFF);
    // "bogus" is no colour, so the selected item keeps clNone while the rest of the file still
    // loads.
    EXPECT_EQ(skin.Options(foundation::skncMenuBarItem, foundation::sknsCheckedAndHotTrack).Body.Color1,
              foundation::clNone);
    EXPECT_EQ(kept(), QStringList{"ocean.skn"});
    // The skin menu lists "Dark" first.
    writeFile("in/dark.ini", "[Skin]\nName=Dark\n");
    // A name is enough: this file has no colours at all.
    ASSERT_EQ(LoadSkinFromDisk(pathOf("in/dark.ini")), "Dark");
    EXPECT_EQ(OrderedSkinNames().first(), "Dark");
    EXPECT_TRUE(OrderedSkinNames().contains("Ocean"));
}

// The same skin name again: No switches to the loaded skin and copies
// nothing; Yes replaces it and keeps the new file.
TEST_F(SkinFilesTest, ASkinLoadedTwiceAsksBeforeReplacing)
{
    writeFile("in/forest.skn", "[Skin]\nName=Forest\n[Colors]\nWindow=#102030\n");
    writeFile("in/forest2.ini", "[Skin]\nName=Forest\n[Colors]\nWindow=#405060\n");
    ASSERT_EQ(LoadSkinFromDisk(pathOf("in/forest.skn")), "Forest");
    // Leaves Forest, so that finding it current after the No proves the load switched to it.
    foundation::SkinManager().SetSkin("Default");
    {
        foundation::TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrNo));
        EXPECT_EQ(LoadSkinFromDisk(pathOf("in/forest2.ini")), "Forest");
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_TRUE(answers.Questions()[0].Dialog.Content.startsWith("A skin with the same name is already loaded."));
    }
    EXPECT_EQ(foundation::SkinManager().CurrentSkinName(), "Forest");
    // The colour tells which file is in use: #102030 from the first gives 0x302010, #405060 from
    // the second 0x605040.
    EXPECT_EQ(foundation::SkinManager().CurrentSkin().Options(foundation::skncPanel, foundation::sknsNormal).Body.Color1,
              0x302010);
    EXPECT_EQ(kept(), QStringList{"forest.skn"});

    foundation::TScriptedTaskDialogAnswers answers;
    answers.Push(ButtonAnswer(foundation::mrYes));
    LoadSkinFromDisk(pathOf("in/forest2.ini"));
    EXPECT_EQ(foundation::SkinManager().CurrentSkin().Options(foundation::skncPanel, foundation::sknsNormal).Body.Color1,
              0x605040);
    // Replacing the skin does not remove the older file; both stay under their own names.
    EXPECT_EQ(kept(), (QStringList{"forest.skn", "forest2.ini"}));
}
