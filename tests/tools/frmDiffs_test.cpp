#include "tools/frmDiffs.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinEngine.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "tools/frmDiffDir.h"
#include "tools/frmDiffText.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace tools;
using namespace foundation;

namespace {

class FormDiffsTest : public TempDirTest {
protected:
    void SetUp() override
    {
        FSavedIniPath = IniFilePath;
        IniFilePath = pathOf("Quillenmark.ini");
    }
    void TearDown() override { IniFilePath = FSavedIniPath; }

    QString Content(int question) const { return answers.Questions().value(question).Dialog.Content; }

    TScriptedTaskDialogAnswers answers;

private:
    QString FSavedIniPath;
};

} // namespace

TEST_F(FormDiffsTest, TwoFoldersOpenTheFolderModeAndCompareAtOnce)
{
    writeFile("dirA/same", "1");
    writeFile("dirB/same", "1");
    writeFile("dirA/only");
    TFormDiffs window({"-QMDiff", pathOf("dirA"), pathOf("dirB")});
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return !window.FolderFrame()->Comparison().DiffItems().isEmpty(); }));
    EXPECT_EQ(window.DiffMode(), dmFolders);
    EXPECT_EQ(window.windowTitle(), "dirA <> dirB");
    EXPECT_TRUE(window.FolderFrame()->isVisible());
    EXPECT_FALSE(window.TextFrame()->isVisible());
    EXPECT_EQ(window.FolderFrame()->Comparison().ItemsLeftOnly, 1u);
}

TEST_F(FormDiffsTest, TwoFilesOpenTheTextComparison)
{
    writeFile("a.txt", "one\n");
    writeFile("b.txt", "two\n");
    TFormDiffs window({"-QMDiff", pathOf("a.txt"), pathOf("b.txt")});
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.TextFrame()->HasResults(); }));
    EXPECT_EQ(window.DiffMode(), dmFiles);
    EXPECT_EQ(window.windowTitle(), "a.txt <> b.txt");
}

TEST_F(FormDiffsTest, FileAgainstFolderShowsNeitherFrame)
{
    writeFile("a.txt");
    makeDir("dir");
    TFormDiffs window({"-QMDiff", pathOf("a.txt"), pathOf("dir"), "No such skin"});
    window.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.TextFrame()->isVisible());
    EXPECT_FALSE(window.FolderFrame()->isVisible());
    EXPECT_EQ(SkinManager().CurrentSkinName(), "Default");
    EXPECT_TRUE(window.PathA().isEmpty());
}

TEST_F(FormDiffsTest, CompareWithoutPathsAsksForThem)
{
    TFormDiffs window({});
    window.CompareAction()->trigger();
    EXPECT_EQ(Content(0), QMDiffSelectTwo);
}

TEST_F(FormDiffsTest, RequestsOutsideTheRealProgramStartNothing)
{
    TFormDiffs window({});
    window.EditFile("/tmp/x.txt");
    window.QuickViewFile("/tmp/x.txt");
    window.CompareFiles("/tmp/a", "/tmp/b");
    EXPECT_EQ(Content(0), "No handler for Edit of \n/tmp/x.txt");
    EXPECT_EQ(Content(1), "No handler for Quick View of \n/tmp/x.txt");
    EXPECT_EQ(Content(2), "No handler for File Comparison of \n/tmp/a\n/tmp/b");
}

// Closing writes the window's own keys and keeps what another process wrote
// to the file meanwhile, other keys and newer mask history alike.
TEST_F(FormDiffsTest, ClosingWritesOnlyItsOwnKeys)
{
    {
        TMemIniFile ini(IniFilePath, TMemIniFile::omUpdate);
        ini.WriteBool("FolderComparison", "Recursive", false);
        ini.WriteString("Files", "FilterString", "*.old");
        ini.UpdateFile();
    }
    FilterHistory = {"*.mine"};
    TFormDiffs window({});
    EXPECT_FALSE(window.FolderFrame()->Options().Recursive);
    window.FolderFrame()->SetShowSimilar(false);
    window.FolderFrame()->SetIgnoreDate(false);
    window.show();
    {
        TMemIniFile ini(IniFilePath, TMemIniFile::omUpdate);
        ini.WriteString("General", "LanguageID", "1031");
        ini.WriteString("Files", "FilterString", "*.theirs%*.old");
        ini.UpdateFile();
    }
    window.close();
    const TMemIniFile saved(IniFilePath);
    const QStringList keys = {"IgnoreNameCase", "Recursive", "IgnoreDate", "IgnoreContent",
                              "ShowDiffOnBoth", "ShowDiffOnLeft", "ShowDiffOnRight", "ShowSimilar"};
    const QList<bool> values = {true, false, false, true, true, true, true, false};
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(saved.ValueExists("FolderComparison", keys[i])) << keys[i].toStdString();
        EXPECT_EQ(saved.ReadBool("FolderComparison", keys[i], !values[i]), values[i]) << keys[i].toStdString();
    }
    for (const char *key : {"WinLeft", "WinTop", "WinWidth", "WinHeight", "WinMaximized"})
        EXPECT_TRUE(saved.ValueExists("Comparison", key)) << key;
    EXPECT_EQ(saved.ReadString("General", "LanguageID", {}), "1031");
    EXPECT_EQ(saved.ReadString("Files", "FilterString", {}), "*.mine%*.theirs%*.old");
    FilterHistory.clear();
}
