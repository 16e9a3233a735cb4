#include "fileops/frmCreateItem.h"

#include "foundation/SynTaskDialogVNX.h"

#include "support/TempDir.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace fileops;

namespace {

QByteArray ContentOf(const QString &File)
{
    QFile file(File);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class CreateItemTest : public TempDirTest {
protected:
    void SetUp() override
    {
        writeFile("templates/Text Document.txt", "template text\n");
        writeFile("templates/Makefile", "all:\n");
        makeDir("here");
    }
    QString templates() const { return pathOf("templates"); }
};

} // namespace

TEST_F(CreateItemTest, KindsProposeANameAndTheAfterCreationChoice)
{
    TformCreateItem dialog(pathOf("here"), true, nullptr, templates());
    ASSERT_EQ(dialog.cbItemType->count(), 5);
    EXPECT_EQ(dialog.cbItemType->itemText(3), "Makefile");
    EXPECT_EQ(dialog.cbItemType->itemText(4), "Text Document [.txt]");
    struct Case {
        int kind;
        QString name;
        bool nameEnabled;
        bool afterEnabled;
    };
    const Case cases[] = {
        {ckFolder, "New Folder", true, false},
        {ckSimpleFile, "New Simple file", true, true},
        {ckShortcut, "", false, false},
        {1, "New Text Document", true, true},
    };
    for (const Case &c : cases) {
        dialog.SetItemToCreateTag(c.kind);
        EXPECT_EQ(dialog.ItemToCreateTag(), c.kind);
        EXPECT_EQ(dialog.edItemName->text(), c.name) << c.kind;
        EXPECT_EQ(dialog.edItemName->isEnabled(), c.nameEnabled) << c.kind;
        EXPECT_EQ(dialog.lblEditName->isEnabled(), c.nameEnabled) << c.kind;
        EXPECT_EQ(dialog.rgActionAfterCreation->isEnabled(), c.afterEnabled) << c.kind;
    }
    TformCreateItem notShell(pathOf("here"), false, nullptr, templates());
    notShell.SetItemToCreateTag(ckSimpleFile);
    EXPECT_FALSE(notShell.rgActionAfterCreation->isEnabled());
    EXPECT_EQ(notShell.ActionAfterCreation(), -1);
    EXPECT_TRUE(notShell.AllowCreation());
    EXPECT_FALSE(TformCreateItem(pathOf("missing"), true).AllowCreation());
    EXPECT_FALSE(RunCreateItemDialog(pathOf("missing"), true).has_value());
}

TEST_F(CreateItemTest, CreatesEachKindAndNeverReplacesAnything)
{
    const QString here = pathOf("here");
    const QString elsewhere = makeDir("elsewhere");
    struct Case {
        int kind;
        QString typed;
        QString source;
        QString expected; // empty: refused
    };
    const Case cases[] = {
        {ckFolder, "New Folder", {}, here + "/New Folder"},
        {ckSimpleFile, "notes", {}, here + "/notes"},
        {0, "build.mk", templates() + "/Makefile", here + "/build.mk"},
        {ckShortcut, "link", templates() + "/Makefile", here + "/link"},
        {ckSimpleFile, elsewhere + "/full path.txt", {}, elsewhere + "/full path.txt"},
        {ckFolder, "", {}, {}},
        {ckFolder, ".", {}, {}},
        {ckFolder, "..", {}, {}},
        {ckSimpleFile, "a/b", {}, {}},
        {ckSimpleFile, QString("nul") + QChar(0) + "x", {}, {}},
        {ckSimpleFile, elsewhere + "/", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString error;
        TNewItem item = ResolveNewItem(c.kind, here, c.typed, error);
        item.Source = c.source;
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(error.contains("cannot be the name")) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(CreateNewItem(item, error), c.expected) << error.toStdString();
        const QFileInfo created(c.expected);
        EXPECT_TRUE(created.exists() || created.isSymLink());
        // The same name again is refused, and what is there stays.
        QString again;
        EXPECT_TRUE(CreateNewItem(item, again).isEmpty());
        EXPECT_TRUE(again.contains("already exists")) << again.toStdString();
    }
    EXPECT_EQ(ContentOf(here + "/build.mk"), "all:\n");
    EXPECT_EQ(QFileInfo(here + "/link").symLinkTarget(), templates() + "/Makefile");
    EXPECT_TRUE(QFileInfo(here + "/New Folder").isDir());

    writeFile("here/kept.txt", "precious");
    QString error;
    TNewItem over{0, here, "kept.txt", templates() + "/Text Document.txt"};
    EXPECT_TRUE(CreateNewItem(over, error).isEmpty());
    EXPECT_EQ(ContentOf(here + "/kept.txt"), "precious");
    TNewItem badTemplate{0, here, "fresh.txt", templates() + "/none.txt"};
    EXPECT_TRUE(CreateNewItem(badTemplate, error).isEmpty());
    EXPECT_TRUE(error.contains("none.txt"));
    EXPECT_FALSE(QFileInfo::exists(here + "/fresh.txt"));
}

TEST_F(CreateItemTest, OkCopiesATemplateWithTheTypedNameAndAsksAgainForATakenName)
{
    writeFile("here/Report.txt", "older report");
    foundation::TScriptedTaskDialogAnswers answers;
    TformCreateItem dialog(pathOf("here"), true, nullptr, templates());
    dialog.show();
    dialog.SetItemToCreateTag(1);
    dialog.edItemName->setText("Report");
    dialog.btnOK->click();
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_TRUE(answers.Questions().first().Dialog.Content.contains(pathOf("here/Report.txt")));
    EXPECT_EQ(ContentOf(pathOf("here/Report.txt")), "older report");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.isVisible());

    dialog.edItemName->setText("Report 2");
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.CreatedItem(), pathOf("here/Report 2.txt"));
    EXPECT_EQ(ContentOf(pathOf("here/Report 2.txt")), "template text\n");
    EXPECT_EQ(dialog.ActionAfterCreation(), 0);
}

TEST_F(CreateItemTest, ALinkIsMadeToTheChosenTarget)
{
    const QString target = writeFile("elsewhere/target.txt", "t");
    TformCreateItem dialog(pathOf("here"), true, nullptr, templates());
    dialog.AskShortcutTarget = [&target] { return target; };
    dialog.SetItemToCreateTag(ckShortcut);
    dialog.btnOK->click();
    EXPECT_EQ(dialog.CreatedItem(), pathOf("here/target.txt"));
    EXPECT_EQ(QFileInfo(pathOf("here/target.txt")).symLinkTarget(), target);
}
