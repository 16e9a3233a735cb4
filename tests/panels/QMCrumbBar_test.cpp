/*
 * Drives a real, shown crumb bar over a small folder tree and checks its crumbs, drop-downs, text
 * box, scrolling and hit testing. The fixture builds the tree and the bar for each test and
 * records what the bar reports through OnNewPath in NewPaths, next to counters for the begin and
 * end of an edit. Tests set a location by ID list or by text, send mouse and key events, then read
 * the row back through Captions and Paths. The recording handler does not navigate, so the bar
 * keeps its location after a click unless a test installs a handler that moves it.
 */
#include "panels/QMCrumbBar.h"

#include "CrumbFixtures.h"
#include "foundation/MPThreadManagerQM.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uSkinColors.h"
#include "panels/FormSpComboVT.h"
#include "support/TempDir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace panels;
using platform::UniqueIDList;

namespace {

// One OnNewPath call. The ID list is owned by the handler's parameter and gone once the handler
// returns, so only its presence and its parsing name are kept.
struct TNewPath {
    QString Path;
    bool HasPIDL = false;
    QString PIDLPath;
};

class CrumbBarTest : public TempDirTest {
protected:
    // Runs once for the suite, not per test: the bars of all tests share the shell globals set up
    // here.
    static void SetUpTestSuite() { foundation::InitShellGlobals(); }
    static void TearDownTestSuite() { foundation::FreeGlobalThreadManager(); }

    void SetUp() override
    {
        // Filled before the bar is built; the limits on the popup widths are later read from the
        // same table.
        foundation::ScaledPixelTable.Fill(96);
        // The names are chosen for their edge cases: "c&d" needs its ampersand escaped in a
        // caption, ".secret" is a hidden folder, and "b" and "b2" share a prefix.
        makeDir(QStringLiteral("root/a/b/c&d/e"));
        makeDir(QStringLiteral("root/a/b2"));
        makeDir(QStringLiteral("root/a/.secret"));
        // The file holds just two bytes, so it has no folders to read: those shown inside it come
        // from the model a test supplies.
        Archive = writeFile(QStringLiteral("root/arch.zip"), "PK");
        Deep = pathOf(QStringLiteral("root/a/b/c&d/e"));
        bar = std::make_unique<TQMCrumbBar>();
        bar->SetPopupIsLikeMenu(true);
        bar->SetPopupIsPIDLEnum(true);
        bar->OnNewPath = [this](const QString &Path, UniqueIDList PIDL) {
            NewPaths.append({Path, PIDL != nullptr, PIDL ? foundation::PIDLToParsingName(PIDL.get()) : QString()});
        };
        bar->OnBeginEdit = [this](QObject *) { ++BeginEdits; };
        bar->OnEndEdit = [this](QObject *) { ++EndEdits; };
        bar->resize(700, bar->sizeHint().height());
        bar->show();
        // Clicks, focus and popups need a window that is really on the screen, so a test stops
        // here if the bar does not get there.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    }

    // The bar is declared before NewPaths and the counters and would be destroyed after them,
    // though its handlers write to them; the reset here turns that order round.
    void TearDown() override { bar.reset(); }

    // The list is freed on return, so a test that reads bar->PIDL() afterwards relies on the bar
    // holding a copy of its own.
    void ShowPIDLOf(const QString &Path)
    {
        const UniqueIDList pidl(foundation::PathToPIDL(Path));
        bar->SetPIDL(pidl.get());
    }
    QStringList Captions() const
    {
        QStringList captions;
        for (int i = 0; i < bar->CrumbCount(); ++i)
            captions.append(bar->CrumbNameItem(i)->text());
        return captions;
    }
    QStringList Paths() const
    {
        QStringList paths;
        for (int i = 0; i < bar->CrumbCount(); ++i)
            paths.append(bar->CrumbPath(i));
        return paths;
    }
    // Gives -1 when no crumb has exactly this path, and a crumb inside an archive is found only
    // with its closing backslash, as in "\x\".
    int CrumbOf(const QString &Path) const { return int(Paths().indexOf(Path)); }
    QStringList PopupCaptions() const
    {
        QStringList captions;
        for (int i = 0; i < bar->PopupComboVT()->ItemCount(); ++i)
            captions.append(bar->PopupComboVT()->Row(i).DisplayName);
        return captions;
    }
    // The popup must be open and list the caption: for an unknown one indexOf gives -1, which the
    // cast turns into 4294967295. Return goes to the popup's list, where a user's key would
    // arrive.
    void ChoosePopupRow(const QString &Caption)
    {
        TPopupComboVT *popup = bar->PopupComboVT();
        popup->SetItemIndex(quint32(PopupCaptions().indexOf(Caption)));
        QTest::keyClick(popup->VT, Qt::Key_Return);
    }

    std::unique_ptr<TQMCrumbBar> bar;
    QString Archive;
    QString Deep;
    QList<TNewPath> NewPaths;
    int BeginEdits = 0;
    int EndEdits = 0;
};

TEST_F(CrumbBarTest, ADeepFolderShowsOneCrumbPerLevelWhetherGivenAsListOrAsText)
{
    // The expected row is built from Deep itself, since the temporary folder's place differs
    // between runs. Two fixed crumbs lead, then each segment adds one: for "/t/root" that is
    // "Computer", "/", "t", "root" with the paths of the drives folder, "/", "/t" and "/t/root".
    QStringList expectedCaptions{QStringLiteral("Computer"), QStringLiteral("/")};
    QStringList expectedPaths{foundation::PIDLToParsingName(foundation::DrivesPIDL), QStringLiteral("/")};
    QString path;
    for (const QString &segment : Deep.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + segment;
        // A single & in a Qt button text marks a shortcut key, so the caption for "c&d" must read
        // "c&&d", while its path keeps the one ampersand.
        expectedCaptions.append(QString(segment).replace(QLatin1Char('&'), QLatin1String("&&")));
        expectedPaths.append(path);
    }

    ShowPIDLOf(Deep);
    EXPECT_EQ(Captions(), expectedCaptions);
    EXPECT_EQ(Paths(), expectedPaths);
    EXPECT_EQ(bar->Path(), Deep);
    for (int i = 0; i < bar->CrumbCount(); ++i)
        EXPECT_EQ(foundation::PIDLToParsingName(bar->CrumbPIDL(i)), expectedPaths[i]);

    // Leaving for the desktop empties the row first. Without it SetPath would name the location
    // already shown, rebuild nothing, and the checks would only see the crumbs made from the list.
    bar->SetPIDL(foundation::DesktopPIDL);
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Desktop")});
    bar->SetPath(Deep + QLatin1Char('/'));
    EXPECT_EQ(Captions(), expectedCaptions);
    EXPECT_EQ(Paths(), expectedPaths);
    EXPECT_EQ(bar->Path(), Deep);
    EXPECT_TRUE(platform::ILIsEqual(bar->PIDL(), UniqueIDList(foundation::PathToPIDL(Deep)).get()));
}

TEST_F(CrumbBarTest, WritingTheSameLocationAgainRebuildsNothingButTheDesktopIsAlwaysRebuilt)
{
    ShowPIDLOf(Deep);
    // The address of the first crumb tells whether the row was rebuilt: the same pointer means
    // that the items were kept.
    const TCrumbItem *first = bar->CrumbNameItem(0);
    ShowPIDLOf(Deep);
    EXPECT_EQ(bar->CrumbNameItem(0), first);
    bar->SetPath(Deep);
    EXPECT_EQ(bar->CrumbNameItem(0), first);

    bar->SetPIDL(foundation::DesktopPIDL);
    const TCrumbItem *desktop = bar->CrumbNameItem(0);
    bar->SetPIDL(foundation::DesktopPIDL);
    // The old pointer is compared but not followed, as its item may be gone by now.
    EXPECT_NE(bar->CrumbNameItem(0), desktop);
}

TEST_F(CrumbBarTest, AnFTPAddressGivesTheServerThenOneCrumbPerFolder)
{
    struct Case {
        QString Address;
        QStringList Captions;
        QStringList Paths;
        QString ReadBack;
    };
    const Case cases[] = {
        {QStringLiteral("ftp://host/a/b/"),
         {QStringLiteral("ftp://host"), QStringLiteral("a"), QStringLiteral("b")},
         {QStringLiteral("/"), QStringLiteral("/a/"), QStringLiteral("/a/b/")},
         QStringLiteral("ftp://host/a/b")},
        {QStringLiteral("FTPS://user@host/x"),
         {QStringLiteral("FTPS://user@host"), QStringLiteral("x")},
         {QStringLiteral("/"), QStringLiteral("/x/")},
         QStringLiteral("FTPS://user@host/x")},
        {QStringLiteral("sftp://h"), {QStringLiteral("sftp://h")}, {QStringLiteral("/")}, QStringLiteral("sftp://h")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Address.toStdString());
        bar->SetPath(c.Address);
        EXPECT_EQ(Captions(), c.Captions);
        EXPECT_EQ(Paths(), c.Paths);
        EXPECT_EQ(bar->Path(), c.ReadBack);
        // A server has no place in the shell's name space, so neither the bar nor its first crumb
        // has an ID list.
        EXPECT_EQ(bar->PIDL(), nullptr);
        EXPECT_EQ(bar->CrumbPIDL(0), nullptr);
    }
}

TEST_F(CrumbBarTest, OnlyTheFTPSchemesMarkAnFTPAddress)
{
    const std::pair<const char *, bool> cases[] = {
        {"ftp://h/x", true},         {"FTPS://h", true},       {"sFtP://h/", true},
        {"/ftpdata/a.zip\\x", false}, {"xftp://h", false},     {"ftp:/h", false},
        {"/home/u/ftp", false},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(TQMCrumbBar::IsFTPAddress(QString::fromLatin1(text)), expected) << text;
}

TEST_F(CrumbBarTest, AFolderInsideAnArchiveFollowsTheArchiveFileWithBackslashCrumbs)
{
    TArchiveFoldersModel archive({QStringLiteral("\\x"), QStringLiteral("\\x\\y"), QStringLiteral("\\x\\y\\z"),
                                  QStringLiteral("\\x\\w")});
    bar->ModelToUseToEnum = &archive;
    // Two spellings of one folder, with backslashes and with slashes plus a closing one; both must
    // give the same crumbs.
    const QStringList locations{Archive + QStringLiteral("\\x\\y"), Archive + QStringLiteral("/x/y/")};
    for (const QString &location : locations) {
        SCOPED_TRACE(location.toStdString());
        // Both spellings name the same place, so the second pass needs this detour to make the bar
        // build its row anew.
        bar->SetPIDL(foundation::DesktopPIDL);
        bar->SetPath(location);
        const int file = CrumbOf(Archive);
        ASSERT_GE(file, 0);
        EXPECT_NE(bar->CrumbPIDL(file), nullptr);
        // Inside the archive a crumb's path starts at the archive's own root and has a backslash
        // at both ends. The file's crumb still has an ID list; those after it have none and carry
        // the model instead.
        EXPECT_EQ(Paths().mid(file + 1), (QStringList{QStringLiteral("\\x\\"), QStringLiteral("\\x\\y\\")}));
        EXPECT_EQ(Captions().mid(file + 1), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
        EXPECT_EQ(bar->CrumbPIDL(file + 1), nullptr);
        EXPECT_EQ(bar->CrumbModel(file + 1), &archive);
        EXPECT_EQ(bar->PIDL(), nullptr);
    }
    EXPECT_EQ(bar->Path(), Archive + QStringLiteral("/x/y"));

    const int x = CrumbOf(QStringLiteral("\\x\\"));
    QTest::mouseClick(bar->CrumbNameItem(x), Qt::LeftButton);
    ASSERT_EQ(NewPaths.size(), 1);
    // Only the path within the archive is reported, without the archive file, so the receiver must
    // know which archive is shown.
    EXPECT_EQ(NewPaths[0].Path, QStringLiteral("\\x\\"));
    EXPECT_FALSE(NewPaths[0].HasPIDL);

    QTest::mouseClick(bar->CrumbArrowItem(x), Qt::LeftButton);
    ASSERT_TRUE(bar->PopupComboVT()->isVisible());
    EXPECT_EQ(archive.Enumerated.last(), QStringLiteral("\\x\\"));
    // Just the direct children of "\x\" are offered, in the model's order: "\x\y\z" lies one level
    // deeper and is left out.
    EXPECT_EQ(PopupCaptions(), (QStringList{QStringLiteral("y"), QStringLiteral("w")}));
    ChoosePopupRow(QStringLiteral("w"));
    ASSERT_EQ(NewPaths.size(), 2);
    // A folder chosen in the drop-down arrives without the closing backslash that a clicked
    // crumb's path has.
    EXPECT_EQ(NewPaths[1].Path, QStringLiteral("\\x\\w"));
    EXPECT_FALSE(NewPaths[1].HasPIDL);

    bar->SetPath(QStringLiteral("nowhere\\at\\all"));
    EXPECT_EQ(bar->Path(), Archive + QStringLiteral("/x/y")) << "no ancestor exists: the bar stays";
}

TEST_F(CrumbBarTest, AnArrowWhoseListingFindsNothingOrFailsOpensNothing)
{
    // In the first pass the listing succeeds but "\x" has no children, in the second the listing
    // itself fails; the user must see the same result.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        TArchiveFoldersModel archive({QStringLiteral("\\x")});
        // The model claims sub-folders it does not have, so the bar has a reason to ask for the
        // listing.
        archive.ClaimsSubFolders = true;
        archive.ListingFails = fails;
        bar->ModelToUseToEnum = &archive;
        bar->SetPIDL(foundation::DesktopPIDL);
        bar->SetPath(Archive + QStringLiteral("\\x"));
        TCrumbItem *arrow = bar->CrumbArrowItem(CrumbOf(QStringLiteral("\\x\\")));
        QTest::mouseClick(arrow, Qt::LeftButton);
        // Proves that the click did ask for the listing, so the closed popup is not just the sign
        // of an ignored click.
        EXPECT_EQ(archive.Enumerated, QStringList{QStringLiteral("\\x\\")});
        EXPECT_FALSE(bar->PopupComboVT()->isVisible());
        EXPECT_FALSE(arrow->isChecked());
        // The model ends with this pass while the bar lives on, so the bar must not keep its
        // address.
        bar->ModelToUseToEnum = nullptr;
    }
}

TEST_F(CrumbBarTest, ACrumbClickReportsThatLevel)
{
    const QString b = pathOf(QStringLiteral("root/a/b"));
    // As the panel does: go there, then show the new location.
    const TOnNewPathSelectedEvent record = bar->OnNewPath;
    // The copy in record keeps the fixture's handler alive after OnNewPath is replaced. SetPath
    // then changes the row while the clicked crumb is still handling its mouse event, which the
    // bar has to survive.
    bar->OnNewPath = [this, record](const QString &Path, UniqueIDList PIDL) {
        record(Path, std::move(PIDL));
        bar->SetPath(Path);
    };
    for (const bool withPIDL : {true, false}) {
        SCOPED_TRACE(withPIDL);
        NewPaths.clear();
        bar->ReturnPIDLInNewPathEvent = withPIDL;
        ShowPIDLOf(Deep);
        QTest::mouseClick(bar->CrumbNameItem(CrumbOf(b)), Qt::LeftButton);
        ASSERT_EQ(NewPaths.size(), 1);
        EXPECT_EQ(NewPaths[0].Path, b);
        EXPECT_EQ(NewPaths[0].HasPIDL, withPIDL);
        // The flag decides only whether a list comes along; the path text is reported in both
        // passes.
        if (withPIDL) {
            EXPECT_EQ(NewPaths[0].PIDLPath, b);
        }
        EXPECT_EQ(bar->CrumbPath(bar->CrumbCount() - 1), b);
        EXPECT_FALSE(bar->CrumbNameItem(CrumbOf(b))->isChecked());
    }
}

TEST_F(CrumbBarTest, TheArrowOfACrumbDropsDownItsSubFolders)
{
    ShowPIDLOf(Deep);
    TCrumbItem *arrow = bar->CrumbArrowItem(CrumbOf(pathOf(QStringLiteral("root/a"))));
    TPopupComboVT *popup = bar->PopupComboVT();
    QTest::mouseClick(arrow, Qt::LeftButton);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_TRUE(arrow->isChecked());
    EXPECT_EQ(PopupCaptions(), (QStringList{QStringLiteral(".secret"), QStringLiteral("b"), QStringLiteral("b2")}));
    EXPECT_TRUE(popup->Row(0).IsGhosted) << "hidden folders are listed, drawn faded";
    EXPECT_TRUE(popup->Row(1).Bolded) << "the folder on the way to the location shown";
    EXPECT_FALSE(popup->Row(2).Bolded);
    // The popup's top edge meets the arrow's bottom edge, compared in screen coordinates because
    // the popup is a window of its own.
    EXPECT_EQ(popup->y(), arrow->mapToGlobal(QPoint(0, arrow->height())).y());
    EXPECT_LE(popup->width(), foundation::ScaledPixelTable[300]);

    QTest::keyClick(popup->VT, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(arrow->isChecked());
    EXPECT_TRUE(NewPaths.isEmpty());

    // The arrow pointer is still good here: Escape reported no path, and the location has not
    // changed since the row was built.
    QTest::mouseClick(arrow, Qt::LeftButton);
    ChoosePopupRow(QStringLiteral("b2"));
    EXPECT_FALSE(popup->isVisible());
    // Closing after a choice also empties the popup, so the next arrow starts without old rows.
    EXPECT_EQ(popup->ItemCount(), 0);
    ASSERT_EQ(NewPaths.size(), 1);
    EXPECT_EQ(NewPaths[0].Path, pathOf(QStringLiteral("root/a/b2")));
    EXPECT_EQ(NewPaths[0].PIDLPath, pathOf(QStringLiteral("root/a/b2")));

    QTest::mouseClick(bar->CrumbArrowItem(bar->CrumbCount() - 1), Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible()) << "the deepest folder has no sub-folders";
    EXPECT_FALSE(bar->CrumbArrowItem(bar->CrumbCount() - 1)->isChecked());
}

TEST_F(CrumbBarTest, TheRootArrowListsTheDesktopItselfAboveItsChildren)
{
    QTest::mouseClick(bar->RootArrowItem(), Qt::LeftButton);
    TPopupComboVT *popup = bar->PopupComboVT();
    ASSERT_TRUE(popup->isVisible());
    // Guards the three rows read below: the desktop, known by its empty ID list, then a separator,
    // then the first child, which must be the drives folder.
    ASSERT_GE(popup->ItemCount(), 3);
    EXPECT_TRUE(platform::ILIsEmpty(popup->Row(0).FullPIDL.get()));
    EXPECT_TRUE(popup->Row(1).IsSeparator);
    EXPECT_EQ(foundation::PIDLToParsingName(popup->Row(2).FullPIDL.get()),
              foundation::PIDLToParsingName(foundation::DrivesPIDL));
    EXPECT_LE(popup->width(), foundation::ScaledPixelTable[200]);
    QTest::keyClick(popup->VT, Qt::Key_Escape);
    EXPECT_FALSE(bar->RootArrowItem()->isChecked());
}

TEST_F(CrumbBarTest, ATypedPathIsCompletedAndEnterGoesThere)
{
    ShowPIDLOf(pathOf(QStringLiteral("root/a")));
    QTest::mouseClick(bar->MainToolbarButton, Qt::LeftButton);
    ASSERT_TRUE(bar->Editing());
    EXPECT_EQ(BeginEdits, 1);
    QLineEdit *edit = bar->EditCrumb();
    EXPECT_EQ(edit->text(), bar->Path());
    // Focus arrives through the event loop, so it is waited for; keys sent earlier could miss the
    // selection that typing is meant to replace.
    ASSERT_TRUE(WaitUntil([edit] { return edit->hasFocus(); }));
    EXPECT_EQ(edit->selectedText(), edit->text()) << "what is typed replaces the path shown";

    // "c&d" is the only folder in "b" that starts with "c", so exactly one completion is due. The
    // list is filled in later, hence the wait for both the popup and its single row.
    QTest::keyClicks(edit, pathOf(QStringLiteral("root/a/b/c")));
    QCompleter *completer = edit->completer();
    ASSERT_NE(completer, nullptr);
    ASSERT_TRUE(WaitUntil([completer] {
        return completer->popup()->isVisible() && completer->completionModel()->rowCount() == 1;
    }));
    completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
    // The popup gets this Return and only fills in the text. The next one goes to the text box,
    // and that one navigates.
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    EXPECT_EQ(edit->text(), pathOf(QStringLiteral("root/a/b/c&d")));
    EXPECT_TRUE(bar->Editing()) << "choosing a completion does not end the edit";

    QTest::keyClick(edit, Qt::Key_Return);
    // Enter starts a lookup that ends later, so the result is read only once the bar says that it
    // is done.
    ASSERT_TRUE(WaitUntil([&] { return !bar->LookingUp(); }));
    ASSERT_EQ(NewPaths.size(), 1);
    EXPECT_EQ(NewPaths[0].PIDLPath, pathOf(QStringLiteral("root/a/b/c&d")));
    EXPECT_FALSE(bar->Editing());
    EXPECT_TRUE(edit->isHidden());
    EXPECT_EQ(EndEdits, 1);
}

TEST_F(CrumbBarTest, EnterGoesByListToAnExistingFolderAndByTextOtherwise)
{
    qputenv("QM_CRUMB_TEST_DIR", pathOf(QStringLiteral("root/a")).toUtf8());
    const QString b = pathOf(QStringLiteral("root/a/b"));
    struct Case {
        QString Typed;
        QString Expected;
        bool ByList;
    };
    // Blanks and quotes round a path are dropped, "b2" is taken relative to the folder shown, and
    // both forms of an environment variable are expanded. An FTP address and a folder that does
    // not exist come back as typed, without a list.
    const Case cases[] = {
        {b, b, true},
        {QStringLiteral("  \"%1\"  ").arg(b), b, true},
        {QStringLiteral("b2"), pathOf(QStringLiteral("root/a/b2")), true},
        {QStringLiteral("$QM_CRUMB_TEST_DIR/b"), b, true},
        {QStringLiteral("${QM_CRUMB_TEST_DIR}/b/"), b, true},
        {QStringLiteral("ftp://server/x"), QStringLiteral("ftp://server/x"), false},
        {pathOf(QStringLiteral("root/a/none")), pathOf(QStringLiteral("root/a/none")), false},
    };
    // Set once for all cases: the handler only records, so the bar stays at "root/a" and "b2"
    // resolves against it.
    ShowPIDLOf(pathOf(QStringLiteral("root/a")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        NewPaths.clear();
        bar->SetEditing(true);
        bar->EditCrumb()->setText(c.Typed);
        QTest::keyClick(bar->EditCrumb(), Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return !bar->LookingUp(); }));
        ASSERT_EQ(NewPaths.size(), 1);
        EXPECT_EQ(NewPaths[0].Path, c.Expected);
        EXPECT_EQ(NewPaths[0].HasPIDL, c.ByList);
        EXPECT_FALSE(bar->Editing());
    }
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    qunsetenv("QM_CRUMB_TEST_DIR");
}

TEST_F(CrumbBarTest, EscapeLeavesTheTextBoxWithoutNavigating)
{
    bar->SetEditing(true);
    bar->EditCrumb()->setText(pathOf(QStringLiteral("root")));
    QTest::keyClick(bar->EditCrumb(), Qt::Key_Escape);
    EXPECT_FALSE(bar->Editing());
    EXPECT_TRUE(bar->EditCrumb()->isHidden());
    EXPECT_TRUE(bar->GoButton()->isHidden());
    EXPECT_TRUE(NewPaths.isEmpty());
    // An edit that is given up also reports its end, so a host that counts on OnEndEdit hears of
    // both ways out.
    EXPECT_EQ(EndEdits, 1);
}

TEST_F(CrumbBarTest, ARowWiderThanTheBarShowsItsEnd)
{
    ShowPIDLOf(Deep);
    bar->resize(250, bar->height());
    EXPECT_GT(bar->ScrollRange(), 0);
    EXPECT_EQ(bar->ScrollPosition(), bar->ScrollRange());
    const TCrumbItem *last = bar->CrumbArrowItem(bar->CrumbCount() - 1);
    // A point at x = width() lies just past the arrow's last pixel, so mapped into the bar it
    // equals the bar's width when the row ends flush with the right edge.
    EXPECT_EQ(last->mapTo(bar.get(), QPoint(last->width(), 0)).x(), bar->width());

    // Now the whole row fits, so the scroll range falls to 0 and the old position must go back
    // with it.
    bar->resize(4000, bar->height());
    EXPECT_EQ(bar->ScrollPosition(), 0);
    EXPECT_EQ(bar->ScrollRange(), 0);
}

TEST_F(CrumbBarTest, HitInfoNamesTheCrumbUnderThePointOrElseTheLocation)
{
    // Wide enough that the row ends well before the right edge, so the point 5 pixels from that
    // edge lies on no crumb and stands for the location itself.
    bar->resize(4000, bar->height());
    ShowPIDLOf(Deep);
    UniqueIDList pidl;
    QString path;
    TCrumbItem *item = nullptr;

    bar->GetHitInfoAt(bar->mapToGlobal(QPoint(bar->width() - 5, bar->height() / 2)), pidl, path, item);
    EXPECT_EQ(path, Deep);
    EXPECT_TRUE(platform::ILIsEqual(pidl.get(), bar->PIDL()));
    EXPECT_EQ(item, nullptr);

    const int b = CrumbOf(pathOf(QStringLiteral("root/a/b")));
    // The name and the arrow form one target: either gives the name item, and both are highlighted
    // together.
    for (TCrumbItem *over : {bar->CrumbNameItem(b), bar->CrumbArrowItem(b)}) {
        bar->GetHitInfoAt(over->mapToGlobal(over->rect().center()), pidl, path, item);
        EXPECT_EQ(path, pathOf(QStringLiteral("root/a/b")));
        EXPECT_EQ(foundation::PIDLToParsingName(pidl.get()), path);
        EXPECT_EQ(item, bar->CrumbNameItem(b));
        EXPECT_TRUE(bar->CrumbNameItem(b)->isChecked());
        EXPECT_TRUE(bar->CrumbArrowItem(b)->isChecked());
    }
    // The highlight set by the hit test stays until the drag leaves, so without this call both
    // halves would remain checked.
    bar->DragLeave();
    EXPECT_FALSE(bar->CrumbNameItem(b)->isChecked());
    EXPECT_FALSE(bar->CrumbArrowItem(b)->isChecked());
}

TEST_F(CrumbBarTest, ARightClickOnACrumbAsksForTheContextMenuAtThatPoint)
{
    ShowPIDLOf(Deep);
    QPoint asked;
    bar->SetOnCrumbContextPopup([&asked](QObject *, const QPoint &MousePos, bool &) { asked = MousePos; });
    TCrumbItem *item = bar->CrumbNameItem(bar->CrumbCount() - 1);
    const QPoint global = item->mapToGlobal(QPoint(3, 4));
    // The event carries the point twice, relative to the crumb as (3, 4) and on the screen; the
    // handler must receive the second.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 4), global);
    QApplication::sendEvent(item, &event);
    EXPECT_EQ(asked, global);
}

// Saves pictures of the bar and its drop-down beside the test program for a person to look at.
// They are not compared with anything; only the saving is checked.
TEST_F(CrumbBarTest, Screenshot)
{
    ShowPIDLOf(Deep);
    bar->SetHint(QStringLiteral("Current folder"));
    EXPECT_EQ(bar->CrumbNameItem(0)->toolTip(), QStringLiteral("Current folder"));
    const QString folder = QCoreApplication::applicationDirPath();
    EXPECT_TRUE(bar->grab().save(folder + QStringLiteral("/QMCrumbBar.png")));
    QTest::mouseClick(bar->CrumbArrowItem(CrumbOf(pathOf(QStringLiteral("root/a")))), Qt::LeftButton);
    ASSERT_TRUE(bar->PopupComboVT()->isVisible());
    EXPECT_TRUE(bar->PopupComboVT()->grab().save(folder + QStringLiteral("/QMCrumbBarDropDown.png")));
    QTest::keyClick(bar->PopupComboVT()->VT, Qt::Key_Escape);
}

} // namespace
