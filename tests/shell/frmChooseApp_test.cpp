/*
 * Shows the dialog for choosing applications over a bar that already holds one of three installed
 * programs. The dialog gathers its rows in the background, so a test waits for Gathered() before
 * it reads them, after showing and again after Restore. Rows are addressed by their position in
 * the sorted list, and the outcome is read from the bar itself.
 */
#include "foundation/libQMPIDLFcts.h"
#include "shell/frmChooseApp.h"
#include "shell/uAppBar.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace shell;

// Three installed applications in a data folder of the test's own; the bar
// holds the second already.
class ChooseAppTest : public TempDirTest {
protected:
    void SetUp() override
    {
        foundation::InitShellGlobals();
        for (const char *name : {"zed", "Beta", "alpha"})
            writeFile(QString("data/applications/%1.desktop").arg(name),
                      QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + name + " %F\n");
        bar.IniPath = pathOf("QMFavorites.ini");
        bar.AppendAppToBar(pidlOf(pathOf("data/applications/Beta.desktop")).get(), true);
        chooser = std::make_unique<TfrmChooseApp>(bar, nullptr);
        // Set before the dialog is shown, so that it gathers from the test's own folder and the
        // rows do not depend on the machine.
        chooser->DataFolders = {pathOf("data")};
        chooser->show();
        ASSERT_TRUE(WaitUntil([this] { return chooser->Gathered(); }));
    }
    static platform::UniqueIDList pidlOf(const QString &Path)
    {
        // The returned object owns the list that PathToPIDL makes; callers lend it out with get()
        // for one call.
        return platform::UniqueIDList(foundation::PathToPIDL(Path));
    }
    QTreeWidgetItem *row(int Index) { return chooser->Tree()->topLevelItem(Index); }
    QStringList names()
    {
        QStringList texts;
        for (int i = 0; i < chooser->Tree()->topLevelItemCount(); ++i)
            texts << row(i)->text(0);
        return texts;
    }
    QStringList barPaths()
    {
        QStringList paths;
        for (int i = 0; i < bar.Count(); ++i)
            paths << bar.Entry(i).Path;
        return paths;
    }

    TAppBar bar;
    // Built on bar and declared after it: members are destroyed in reverse order, so the dialog
    // goes first.
    std::unique_ptr<TfrmChooseApp> chooser;
};

TEST_F(ChooseAppTest, TheBarsApplicationsStayCheckedAndOkAddsOnlyNewOnes)
{
    // The order ignores case, otherwise "Beta" would come before "alpha".
    ASSERT_EQ(names(), (QStringList{"alpha", "Beta", "zed"}));
    EXPECT_EQ(row(1)->checkState(0), Qt::Checked);
    row(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(row(1)->checkState(0), Qt::Checked) << "what is on the bar cannot be unchecked here";
    EXPECT_FALSE(chooser->findChild<QLabel *>("lblExplanation")->text().contains("uncheck"));

    // Checked and unchecked again, so alpha must not be added; zed is the only new one.
    row(0)->setCheckState(0, Qt::Checked);
    row(0)->setCheckState(0, Qt::Unchecked);
    row(2)->setCheckState(0, Qt::Checked);
    chooser->findChild<QPushButton *>("btnOK")->click();
    EXPECT_EQ(chooser->result(), QDialog::Accepted);
    EXPECT_EQ(barPaths(),
              (QStringList{pathOf("data/applications/Beta.desktop"), pathOf("data/applications/zed.desktop")}));
}

TEST_F(ChooseAppTest, ABrowsedProgramStaysLastUntilRestore)
{
    // By name "aaa-tool" would be first, so its place at the end shows that browsed programs are
    // not sorted in.
    const QString program = writeFile("aaa-tool", "#!/bin/sh\n");
    chooser->AddProgram(program);
    ASSERT_EQ(names(), (QStringList{"alpha", "Beta", "zed", "aaa-tool"}));
    EXPECT_EQ(row(3)->checkState(0), Qt::Checked);
    chooser->findChild<QPushButton *>("btnRestore")->click();
    ASSERT_TRUE(WaitUntil([this] { return chooser->Gathered(); }));
    EXPECT_EQ(names(), (QStringList{"alpha", "Beta", "zed"}));
    EXPECT_EQ(row(1)->checkState(0), Qt::Checked);
    // With every row checked, Cancel has something to discard.
    chooser->findChild<QPushButton *>("btnSelectAll")->click();
    chooser->findChild<QPushButton *>("btnCancel")->click();
    EXPECT_EQ(bar.Count(), 1) << "Cancel adds nothing";
}
