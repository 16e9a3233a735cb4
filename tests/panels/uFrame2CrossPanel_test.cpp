/*
 * Tests what a panel answers when the other panel or the main window asks about its items, and the
 * file operations started from there. Each test sets up a selection, a focus or the clipboard,
 * calls a query on the frame and compares the answer with paths built from the fixture's folder.
 * Operations are recorded by the fixture in Runs, and the notes to the main window in
 * FileOperationNotes, so no test needs a real copy to finish. Two pure path functions are checked
 * first, without a frame.
 */
#include "FrameFixture.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uFrame2CrossPanel.h"
#include "panels/uItemMimeData.h"
#include "support/EventWait.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace panels;
using frametest::FrameFixture;

namespace {

// Registered during static initialisation, thus before the tests run; googletest takes ownership
// of the environment, and the variable exists only to make the call happen.
[[maybe_unused]] const auto *const Environment =
    ::testing::AddGlobalTestEnvironment(new frametest::TFrameEnvironment);

class CrossPanelTest : public FrameFixture {
protected:
    // ".." names the up-item, the list's first.
    int ItemOf(const QString &Name) const
    {
        // Ordinary names are searched for in the list, while ".." is taken by its position. If
        // item 0 is not the up-item, the expectation fails the test but 0 is still returned.
        if (Name != QLatin1String(".."))
            return IndexOf(Name);
        EXPECT_TRUE(Frame->Controler()->ItemIsUpDirDotDot(0));
        return 0;
    }
    // ASSERT_TRUE leaves only this helper: when the focus cannot be set, the test is marked as
    // failed but its body goes on.
    void Focus(const QString &Name) { ASSERT_TRUE(Frame->Controler()->SetFocusedItem(ItemOf(Name))); }
    void Select(const QStringList &Names)
    {
        // Selecting adds to what is already selected, so the old selection goes first; an empty
        // list of names therefore just clears it.
        Frame->Controler()->DeselectAll();
        for (const QString &name : Names)
            Frame->Controler()->SetItemSelected(ItemOf(name), true);
    }
};

// The split is at the last slash: "/home/user/" gives "/home/user" and an empty name. "/etc" gives
// "/" and not an empty folder, which is the answer for a name without any slash.
TEST(FolderPartOf, KeepsTheDelimiterOfARootOnly)
{
    const struct {
        const char *Path, *Folder, *Name;
    } cases[] = {
        {"/etc", "/", "etc"},
        {"/home/user/file.txt", "/home/user", "file.txt"},
        {"/home/user/", "/home/user", ""},
        {"file.txt", "", "file.txt"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FolderPartOf(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Folder)) << c.Path;
        EXPECT_EQ(NamePartOf(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Name)) << c.Path;
    }
}

// What the other panel and the main window are told about the items, for
// the selection, the focused item and the up-item.
TEST_F(CrossPanelTest, SelectionAndFocusQueries)
{
    const QString one = pathOf(QStringLiteral("one.txt"));
    const struct {
        const char *Name;
        QStringList Selected;
        QString Focused;
        bool IncludeFocused;
        QStringList Paths;
    } cases[] = {
        {"nothing selected: the focused item", {}, QStringLiteral("one.txt"), true, {one}},
        {"nothing selected, focus not asked for", {}, QStringLiteral("one.txt"), false, {}},
        {"the up-item is never answered", {}, QStringLiteral(".."), true, {}},
        {"the selection in list order, the focus aside",
         {QStringLiteral("two.txt"), QStringLiteral("alpha")},
         QStringLiteral("one.txt"),
         true,
         {pathOf(QStringLiteral("alpha")), pathOf(QStringLiteral("two.txt"))}},
        {"a selected up-item is left out", {QStringLiteral(".."), QStringLiteral("beta")}, QStringLiteral("beta"),
         false, {pathOf(QStringLiteral("beta"))}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The focus is set after the selection, so the row's focused item holds at the query
        // whatever selecting does to it.
        Select(c.Selected);
        Focus(c.Focused);
        QList<PFSItem> items;
        EXPECT_EQ(Frame->QuerySelectedFilePathList(false, c.IncludeFocused, &items), c.Paths);
        // The sizes must agree before the loop indexes both lists with the same counter.
        ASSERT_EQ(items.size(), c.Paths.size());
        for (int i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i]->FullPath(), c.Paths[i]);
        // The expected names and folders are derived from the paths: the last section of a path is
        // its name, and each item adds its own folder entry, so two selected items expect the same
        // folder twice.
        QStringList names, folders;
        for (const QString &p : c.Paths) {
            names << p.section(u'/', -1);
            folders << path();
        }
        EXPECT_EQ(Frame->QuerySelectedFileNameList(false, c.IncludeFocused), names);
        EXPECT_EQ(Frame->QuerySelectedFileDirList(false, c.IncludeFocused), folders);
    }
}

TEST_F(CrossPanelTest, FocusedItemPathNameAndFolder)
{
    Focus(QStringLiteral("two.txt"));
    EXPECT_EQ(Frame->QueryFocusedFilePath(false), pathOf(QStringLiteral("two.txt")));
    EXPECT_EQ(Frame->QueryFocusedFileName(false), QStringLiteral("two.txt"));
    EXPECT_EQ(Frame->QueryFocusedFileDir(false), path());

    // At the root of a file system the folder keeps its delimiter.
    Frame->ChangePath(QStringLiteral("/"));
    // The focus on "tmp" below makes sense only once the list shows the root.
    ASSERT_EQ(Frame->ReturnPath(), QStringLiteral("/"));
    Focus(QStringLiteral("tmp"));
    EXPECT_EQ(Frame->QueryFocusedFileDir(false), QStringLiteral("/"));
    EXPECT_EQ(Frame->QueryFocusedFilePath(false), QStringLiteral("/tmp"));

    // No volume here keeps 8.3 names: asked for them, the user is warned
    // once per request and gets the long names.
    EXPECT_FALSE(Frame->CheckIfVolumeSupportsHeightThree(path(), false));
    // Back in the fixture's folder the list is another one, so the focus has to be set anew.
    Frame->ChangePath(path());
    Focus(QStringLiteral("one.txt"));
    // Must exist before the two queries for short names, whose warnings it collects: one for the
    // focused path and one for the selection, hence two questions.
    foundation::TScriptedTaskDialogAnswers answers;
    EXPECT_EQ(Frame->QueryFocusedFilePath(true), pathOf(QStringLiteral("one.txt")));
    EXPECT_EQ(Frame->QuerySelectedFilePathList(true, true), QStringList{pathOf(QStringLiteral("one.txt"))});
    ASSERT_EQ(answers.Questions().size(), 2);
    EXPECT_TRUE(answers.Questions()[0].Dialog.Content.startsWith(path() + QStringLiteral("\r\n")));
    EXPECT_TRUE(answers.Questions()[0].Dialog.Content.contains(QStringLiteral("short names (8.3)")));
}

TEST_F(CrossPanelTest, RealFilesOfTheSelection)
{
    Select({QStringLiteral("one.txt"), QStringLiteral("two.txt")});
    // Files of a folder come before the call returns.
    QStringList files;
    Frame->ReturnFileSelectedArray(true, false, false, [&files](const QStringList &Files) { files = Files; });
    EXPECT_EQ(files, (QStringList{pathOf(QStringLiteral("one.txt")), pathOf(QStringLiteral("two.txt"))}));
}

TEST_F(CrossPanelTest, FocusedItemCapabilitiesAndPastableParent)
{
    Focus(QStringLiteral("one.txt"));
    // The clipboard takes ownership of the contents, so they are not deleted here.
    QMimeData *clipboard = new QMimeData;
    clipboard->setUrls({QUrl::fromLocalFile(pathOf(QStringLiteral("two.txt")))});
    QGuiApplication::clipboard()->setMimeData(clipboard);
    bool renamable = false, movable = false, copiable = false, recyclable = false, deletable = false;
    bool parentIsTarget = false, parentIsPastable = false;
    Frame->GetFocusedItemCapabilities(renamable, movable, copiable, recyclable, deletable, parentIsTarget,
                                      parentIsPastable);
    EXPECT_TRUE(renamable && movable && copiable && deletable);
    EXPECT_TRUE(parentIsTarget);
    EXPECT_TRUE(parentIsPastable);

    // parentIsPastable is still true from the first call, so the second one has to write false
    // itself and not merely leave the flag alone.
    QGuiApplication::clipboard()->clear();
    Frame->GetFocusedItemCapabilities(renamable, movable, copiable, recyclable, deletable, parentIsTarget,
                                      parentIsPastable);
    EXPECT_FALSE(parentIsPastable);
}

// Contents of the clipboard that count how often they are read.
class TCountedMimeData : public QMimeData {
public:
    mutable int Reads = 0;

protected:
    // Getters such as urls() fetch their data through this virtual function, which is const; the
    // counter is mutable for that reason.
    QVariant retrieveData(const QString &MimeType, QMetaType Type) const override
    {
        ++Reads;
        return QMimeData::retrieveData(MimeType, Type);
    }
};

// Under X each read of the clipboard waits for its owner's answer, and the
// item commands ask at every move of the focus: the clipboard is read
// again only once it changed.
TEST_F(CrossPanelTest, TheClipboardIsReadOncePerChange)
{
    // The clipboard owns the object, and this pointer stays valid only until other contents are
    // set.
    auto *contents = new TCountedMimeData;
    contents->setUrls({QUrl::fromLocalFile(pathOf(QStringLiteral("two.txt")))});
    QGuiApplication::clipboard()->setMimeData(contents);
    bool renamable = false, movable = false, copiable = false, recyclable = false, deletable = false;
    bool parentIsTarget = false, parentIsPastable = false;
    const auto capabilitiesOf = [&](const char *Name) {
        Focus(QLatin1String(Name));
        // Reset before each query, so that a true afterwards comes from this call and not from the
        // one before.
        parentIsPastable = false;
        Frame->GetFocusedItemCapabilities(renamable, movable, copiable, recyclable, deletable, parentIsTarget,
                                          parentIsPastable);
    };
    capabilitiesOf("one.txt");
    ASSERT_TRUE(parentIsPastable);
    // The first query may read more than once, so its count is the baseline; what matters is that
    // the following moves of the focus add nothing to it.
    const int reads = contents->Reads;
    EXPECT_GT(reads, 0);
    for (const char *name : {"two.txt", "beta", "one.txt", "two.txt"}) {
        capabilitiesOf(name);
        EXPECT_TRUE(parentIsPastable) << name;
    }
    EXPECT_EQ(contents->Reads, reads);

    // Replacing the contents frees the counted object, so its counter is compared before this
    // line. The new text names no files, and an answer kept from the old contents would still say
    // pastable.
    QGuiApplication::clipboard()->setText(QStringLiteral("no items"));
    capabilitiesOf("one.txt");
    EXPECT_FALSE(parentIsPastable);
}

// The selection goes to the operation dialog towards the target; the panel
// tells the main window while the dialog lives, and forgets the selection
// once the operation starts.
TEST_F(CrossPanelTest, OperationTowardsAFolderRunsWithTheDialogEvents)
{
    Select({QStringLiteral("one.txt"), QStringLiteral("two.txt")});
    // Owns the identifier list made from the path; the call below only borrows it through get().
    const platform::UniqueIDList target(foundation::PathToPIDL(pathOf(QStringLiteral("beta"))));
    EXPECT_TRUE(Frame->QueryFileOpFromOuterFrame(target.get(), foundation::opCopy, true, false));
    ASSERT_TRUE(WaitUntil([this] { return Runs.size() == 1; }));
    EXPECT_EQ(Runs[0].Operation, foundation::opCopy);
    EXPECT_EQ(Runs[0].Target, pathOf(QStringLiteral("beta")));
    EXPECT_EQ(Runs[0].Items, (QStringList{pathOf(QStringLiteral("one.txt")), pathOf(QStringLiteral("two.txt"))}));
    EXPECT_EQ(FileOperationNotes, (QList<bool>{true, false}));
    // The names remain in the saved selection although the list itself has nothing selected any
    // more.
    EXPECT_TRUE(Frame->SavSelectionBeforeOperation.contains(QStringLiteral("one.txt")));
    EXPECT_TRUE(Frame->QuerySelectedFilePathList(false, false).isEmpty());

    // Towards its own controller: to the trash.
    Select({QStringLiteral("one.txt")});
    EXPECT_TRUE(Frame->QueryFileOpFromOuterFrame(Frame->Controler(), foundation::opRecycle, true, false));
    // Runs was not cleared, so the second operation is found at index 1.
    ASSERT_TRUE(WaitUntil([this] { return Runs.size() == 2; }));
    EXPECT_EQ(Runs[1].Operation, foundation::opRecycle);
}

// A dialog that outlives its panel reports to nobody.
TEST_F(CrossPanelTest, DialogEventsAfterThePanelWentAreHarmless)
{
    const TNotifyEvent created = Frame->FileOpCreatedEvent();
    const TNotifyEvent launched = Frame->FileOpLaunchedEvent();
    const TNotifyEvent destroyed = Frame->FileOpDestroyedEvent();
    // The three events are fetched while the panel lives and called after its window is destroyed.
    // The notes belong to the fixture, so they can still be checked.
    Window.reset();
    created(nullptr);
    launched(nullptr);
    destroyed(nullptr);
    EXPECT_TRUE(FileOperationNotes.isEmpty());
}

TEST_F(CrossPanelTest, ColumnSizesAndOrder)
{
    Frame->SetDefaultColumnSize(2, 137);
    EXPECT_EQ(Frame->GetDefaultColumnSize(2), 137);
    // A column index that does not exist answers 0.
    EXPECT_EQ(Frame->GetDefaultColumnSize(99), 0);
    Frame->SetColumnOrdering(0, 3);
    const QString order = Frame->GetColumnOrderAsString();
    EXPECT_EQ(order.at(0), u'3');
    // Sorting shows that the order is still a permutation of the eight columns: "30124567" passes,
    // whereas "31234567", with 3 twice and 0 lost, would not.
    QString sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, QStringLiteral("01234567"));
}

} // namespace
