/*
 * Runs a popup folder list against real folders in a temporary directory and checks its rows, its
 * place on the screen and what it reports when it closes. Each test gets a new popup in PIDL mode,
 * whose OnNeedToClose handler turns every call into a record in Reports. A test fills the list
 * directly or through ShowRoot, sends keys, mouse events or thread messages, then reads Row,
 * SubForm and Reports. Cascades are further lists of the same type, reached through SubForm, and a
 * choice made in one comes back through the handler of the first list.
 */
#include "panels/FormSpComboVT.h"

#include "CrumbFixtures.h"
#include "support/TempDir.h"
#include "foundation/MPThreadManagerQM.h"
#include "foundation/clsQMImageList.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uSkinColors.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace panels;
using platform::UniqueIDList;

namespace {

// One call of OnNeedToClose, kept as plain values so that it can be checked after the handler has
// returned.
struct TCloseReport {
    TPopupComboVT *Sender = nullptr;
    bool SenderLostFocus = false;
    bool Selected = false;
    QString PIDLPath;
    QString StringPath;
};

class PopupTest : public TempDirTest {
protected:
    static void SetUpTestSuite() { foundation::InitShellGlobals(); }
    static void TearDownTestSuite() { foundation::FreeGlobalThreadManager(); }

    void SetUp() override
    {
        foundation::ScaledPixelTable.Fill(96);
        // alpha/inner, Beta, Gamma, .hidden, and a file.
        makeDir(QStringLiteral("root/alpha/inner"));
        makeDir(QStringLiteral("root/Beta"));
        makeDir(QStringLiteral("root/Gamma"));
        makeDir(QStringLiteral("root/.hidden"));
        writeFile(QStringLiteral("root/file.txt"), "x");
        popup = std::make_unique<TPopupComboVT>();
        popup->SetIsPIDLEnum(true);
        // SelectedFullPIDL arrives by value and is gone once the handler returns, so only its path
        // is recorded. A null list gives an empty PIDLPath. The fourth flag is not recorded.
        popup->OnNeedToClose = [this](TPopupComboVT *Sender, bool LostFocus, bool Selected, bool,
                                      UniqueIDList SelectedFullPIDL, const QString &StringPath) {
            Reports.append({Sender, LostFocus, Selected,
                            SelectedFullPIDL ? foundation::PIDLToParsingName(SelectedFullPIDL.get()) : QString(),
                            StringPath});
        };
    }
    void TearDown() override
    {
        // The popup goes before Highlight is freed, because a test may have given it that list.
        // The fixture remains the owner, and Highlight is still null in tests that never set it.
        popup.reset();
        platform::ILFree(Highlight);
    }

    // Returns a raw ID list that is not freed here: callers wrap it in a UniqueIDList, keep it in
    // Highlight for TearDown or hand it to SetRootPIDL.
    PItemIDList PIDLOf(const QString &Relative) const { return foundation::PathToPIDL(pathOf(Relative)); }

    QStringList Captions(const TPopupComboVT &List) const
    {
        QStringList captions;
        for (int i = 0; i < List.ItemCount(); ++i)
            captions.append(List.Row(i).DisplayName);
        return captions;
    }
    // First row with exactly this caption, case included, or -1 when there is none.
    int RowNamed(const TPopupComboVT &List, const QString &Caption) const
    {
        return int(Captions(List).indexOf(Caption));
    }

    // The list of "root", shown at the screen's top-left, "alpha" focused.
    void ShowRoot()
    {
        popup->SetRootPIDL(PIDLOf(QStringLiteral("root")));
        popup->move(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(10, 10));
        popup->show();
        // The key and mouse tests need a window that is really on the screen. ASSERT_TRUE leaves
        // the function with a plain return, so this helper has to stay void.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup.get()));
        // Key_Right acts on the focused row, and alpha is the only visible folder here that has a
        // subfolder to open.
        popup->SetItemIndex(quint32(RowNamed(*popup, QStringLiteral("alpha"))));
    }
    // Middle of the arrow column at the height of the row, in viewport coordinates. With a
    // viewport 200 wide and an arrow column of 16, x is 192.
    QPoint ArrowColumnOf(const TPopupComboVT &List, int Row) const
    {
        const QRect rect = List.VT->visualRect(List.VT->model()->index(Row, 0));
        return QPoint(List.VT->viewport()->width() - List.ArrowColumnWidth() / 2, rect.center().y());
    }

    std::unique_ptr<TPopupComboVT> popup;
    QList<TCloseReport> Reports;
    PItemIDList Highlight = nullptr;
};

// A comparison by character code would put Beta and Gamma before alpha, so the expected order
// shows that case is ignored. The exact match also proves that file.txt is left out.
TEST_F(PopupTest, ListsSubFoldersSortedWithoutRegardToCaseAndMarksThePathShown)
{
    struct Case {
        bool ShowHidden;
        QStringList Expected;
    };
    const Case cases[] = {
        {true, {QStringLiteral(".hidden"), QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}},
        {false, {QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}},
    };
    // The path lies one level below the rows, so alpha must be bold as the folder leading to it,
    // not as an equal path.
    Highlight = PIDLOf(QStringLiteral("root/alpha/inner"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ShowHidden);
        // Both settings come before SetRootPIDL, which builds the rows that are read straight
        // after it. The second round reuses the popup, so its rows must replace those of the
        // first.
        popup->ShowHidden = c.ShowHidden;
        popup->PIDLPathToHighlight = Highlight;
        popup->SetRootPIDL(PIDLOf(QStringLiteral("root")));
        EXPECT_EQ(Captions(*popup), c.Expected);
        EXPECT_EQ(popup->Items(), c.Expected);
        const int alpha = RowNamed(*popup, QStringLiteral("alpha"));
        EXPECT_TRUE(popup->Row(alpha).HasSubFolder);
        EXPECT_TRUE(popup->Row(alpha).Bolded);
        EXPECT_EQ(popup->BoldedRow(), alpha);
        EXPECT_FALSE(popup->Row(RowNamed(*popup, QStringLiteral("Beta"))).HasSubFolder);
        EXPECT_FALSE(popup->Row(RowNamed(*popup, QStringLiteral("Beta"))).Bolded);
        // In the second round .hidden is not listed, and RowNamed would return -1.
        if (c.ShowHidden) {
            EXPECT_TRUE(popup->Row(RowNamed(*popup, QStringLiteral(".hidden"))).IsGhosted);
        }
    }
}

// The expected order comes from enumerating the same root directly, so the test holds whatever the
// machine has on its desktop or among its drives.
TEST_F(PopupTest, DesktopAndComputerKeepTheNamespaceOrder)
{
    for (PCItemIDList root : {PCItemIDList(foundation::DesktopPIDL), PCItemIDList(foundation::DrivesPIDL)}) {
        foundation::TIDListArray direct;
        ASSERT_TRUE(TPopupComboVT::EnumerateShellSubFolders(root, true, direct));
        QStringList namespaceOrder;
        // The enumeration hands out raw lists that belong to the caller, so each is freed once its
        // name is taken.
        for (PItemIDList item : std::as_const(direct)) {
            namespaceOrder.append(foundation::PIDLToParsingName(item));
            platform::ILFree(item);
        }
        // The popup gets a clone because root is one of the shared global lists, which must
        // outlive it.
        popup->SetRootPIDL(platform::ILClone(root));
        QStringList shown;
        for (int i = 0; i < popup->ItemCount(); ++i)
            shown.append(foundation::PIDLToParsingName(popup->Row(i).FullPIDL.get()));
        EXPECT_EQ(shown, namespaceOrder);
    }
}

TEST_F(PopupTest, ALocationWithoutSubFoldersIsAnError)
{
    // The model knows \x itself and nothing below it, so that root has no rows to offer.
    TArchiveFoldersModel model({QStringLiteral("\\x")});
    popup->ModelInUse = &model;
    // Returns the message of an EListError, or an empty string when the fill succeeds. Other
    // exceptions pass through and fail the test.
    const auto fill = [](const std::function<void()> &Fill) {
        try {
            Fill();
        } catch (const EListError &error) {
            return QString::fromStdString(error.what());
        }
        return QString();
    };
    EXPECT_EQ(fill([this] { popup->SetRootPath(QStringLiteral("\\x\\")); }), QStringLiteral("Folder is empty"));
    EXPECT_EQ(popup->ItemCount(), 0);
    popup->ModelInUse = nullptr;
    EXPECT_EQ(fill([this] { popup->SetRootPIDL(PIDLOf(QStringLiteral("root/Beta"))); }),
              QStringLiteral("Folder is empty"));
    // The same popup must still accept a good folder after two failed fills.
    EXPECT_EQ(fill([this] { popup->SetRootPIDL(PIDLOf(QStringLiteral("root"))); }), QString());
    // Qt stacks override cursors, so null means that each one set during the three fills was also
    // restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone after a failure";
}

TEST_F(PopupTest, TextRowsComeFromTheModelInItsOrder)
{
    // z stands before y, so sorting would be noticed. Only direct children become rows: \x\y\deep
    // is not listed, but it gives y its arrow.
    TArchiveFoldersModel model({QStringLiteral("\\x"), QStringLiteral("\\x\\z"), QStringLiteral("\\x\\y"),
                                QStringLiteral("\\x\\y\\deep")});
    popup->ModelInUse = &model;
    popup->SetRootPath(QStringLiteral("\\x\\"));
    EXPECT_EQ(Captions(*popup), (QStringList{QStringLiteral("z"), QStringLiteral("y")}));
    EXPECT_EQ(popup->Row(1).FullPath, QStringLiteral("\\x\\y"));
    EXPECT_FALSE(popup->Row(0).HasSubFolder);
    EXPECT_TRUE(popup->Row(1).HasSubFolder);
    EXPECT_EQ(popup->Row(1).FullPIDL, nullptr);
}

// The last argument of AddItem is the position. From one, two the calls give one, -, two, then
// zero, one, -, two; 99 lies past the end, so last is appended. The caption - makes a row a
// separator.
TEST_F(PopupTest, AddedRowsGoWhereAskedAndASeparatorIsNotChosen)
{
    popup->SetItems({QStringLiteral("one"), QStringLiteral("two")});
    popup->AddItem(QStringLiteral("-"), QString(), -1, 1);
    popup->AddItem(QStringLiteral("zero"), QStringLiteral("key"), -1, 0);
    popup->AddItem(QStringLiteral("last"), QString(), -1, 99);
    EXPECT_EQ(popup->Items(), (QStringList{QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("-"),
                                           QStringLiteral("two"), QStringLiteral("last")}));
    EXPECT_TRUE(popup->Row(2).IsSeparator);
    EXPECT_EQ(popup->Row(0).Tag, QStringLiteral("key"));
    // Row 2 is the separator, and choosing it must not produce a close report.
    popup->SetItemIndex(2);
    popup->ChooseFocusedRow();
    EXPECT_TRUE(Reports.isEmpty());
    // Height of the window with all five rows, taken before the sixth is added.
    const int oneRowHeight = popup->height();
    popup->AddItem(QStringLiteral("another"), QString(), -1, -1);
    EXPECT_EQ(popup->height() - oneRowHeight, popup->NodeHeight()) << "the window grows by one row";
}

// QRect::right() and bottom() are the last pixels inside, hence the + 1 when raising. On a screen
// of 1920 by 1080 at 0,0, the second case starts at x 1869, would end past the edge and moves to
// 500 - 200 = 300. The third goes from y 1059 to 1080 - 150 = 930. In the last, 10 - 200 = -190 is
// clamped to 0.
TEST_F(PopupTest, CorrectFormPositionKeepsTheListOnItsMonitor)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char *Name;
        QPoint Position;
        int CallerLeft;
        QPoint Expected;
    };
    const QSize size(200, 150);
    const Case cases[] = {
        {"fits", screen.topLeft() + QPoint(20, 30), 0, screen.topLeft() + QPoint(20, 30)},
        {"crosses the right edge: flips left of the caller", QPoint(screen.right() - 50, screen.top() + 30), 500,
         QPoint(500 - size.width(), screen.top() + 30)},
        {"crosses the bottom: raised", QPoint(screen.left() + 20, screen.bottom() - 20), 0,
         QPoint(screen.left() + 20, screen.bottom() + 1 - size.height())},
        {"flipped beyond the left edge: clamped", QPoint(screen.right() - 50, screen.top()), screen.left() + 10,
         screen.topLeft()},
    };
    popup->setFixedSize(size);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        popup->move(c.Position);
        popup->CorrectFormPosition(c.CallerLeft);
        EXPECT_EQ(popup->pos(), c.Expected);
    }
}

TEST_F(PopupTest, KeyboardOpensAndClosesCascades)
{
    ShowRoot();
    QTest::keyClick(popup->VT, Qt::Key_Right);
    TPopupComboVT *sub = popup->SubForm();
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));
    EXPECT_EQ(Captions(*sub), QStringList{QStringLiteral("inner")});
    EXPECT_EQ(sub->Tag, popup->Tag + 1);
    EXPECT_TRUE(popup->IsShowingSubMenu());
    // The cascade may overlap its parent by at most 5 pixels: with the parent at x 10 and 200
    // wide, it must start at 205 or further right.
    EXPECT_GE(sub->x(), popup->x() + popup->width() - 4 - 1) << "the cascade opens beside its parent";

    QTest::keyClick(sub->VT, Qt::Key_Escape);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_TRUE(popup->isVisible()) << "Escape closes only the cascade";
    EXPECT_FALSE(popup->IsShowingSubMenu());
    EXPECT_TRUE(Reports.isEmpty());

    QTest::keyClick(popup->VT, Qt::Key_Right);
    // The pointer is fetched again after reopening, since the cascade need not be the same object
    // as before Escape.
    sub = popup->SubForm();
    ASSERT_NE(sub, nullptr);
    sub->SetItemIndex(0);
    QTest::keyClick(sub->VT, Qt::Key_Return);
    ASSERT_EQ(Reports.size(), 1);
    EXPECT_EQ(Reports[0].Sender, popup.get()) << "the choice is reported by the first list";
    EXPECT_TRUE(Reports[0].Selected);
    EXPECT_FALSE(Reports[0].SenderLostFocus);
    EXPECT_EQ(Reports[0].PIDLPath, pathOf(QStringLiteral("root/alpha/inner")));

    // Emptied so that the next count covers only the report caused by Key_Left, which closes the
    // first list without a choice and without lost focus.
    Reports.clear();
    QTest::keyClick(popup->VT, Qt::Key_Left);
    ASSERT_EQ(Reports.size(), 1);
    EXPECT_FALSE(Reports[0].Selected);
    EXPECT_FALSE(Reports[0].SenderLostFocus);
}

TEST_F(PopupTest, AClickOutsideClosesTheCascadeAndOnTheParentOnlyTheCascade)
{
    ShowRoot();
    QTest::keyClick(popup->VT, Qt::Key_Right);
    TPopupComboVT *sub = popup->SubForm();
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));

    // The press is sent to the cascade although the point lies on its parent, so it is converted
    // through screen coordinates. With the parent at 10,10 and the cascade at 206,10, the point
    // 5,5 becomes -191,5.
    const QPoint onParent = sub->mapFromGlobal(popup->mapToGlobal(QPoint(5, 5)));
    QTest::mousePress(sub, Qt::LeftButton, {}, onParent);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(Reports.isEmpty());

    QTest::keyClick(popup->VT, Qt::Key_Right);
    sub = popup->SubForm();
    ASSERT_NE(sub, nullptr);
    // Left of the parent and below it, so outside both lists. This press must close the two
    // together, with a single report from the first list.
    const QPoint elsewhere = sub->mapFromGlobal(popup->mapToGlobal(QPoint(-50, popup->height() + 50)));
    QTest::mousePress(sub, Qt::LeftButton, {}, elsewhere);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_FALSE(popup->isVisible());
    ASSERT_EQ(Reports.size(), 1);
    EXPECT_TRUE(Reports[0].SenderLostFocus);
    EXPECT_FALSE(Reports[0].Selected);
}

TEST_F(PopupTest, RestingOnTheArrowOpensTheCascadeAndAClickOnANameChoosesIt)
{
    ShowRoot();
    const int alpha = RowNamed(*popup, QStringLiteral("alpha"));
    QTest::mouseMove(popup->VT->viewport(), ArrowColumnOf(*popup, alpha));
    EXPECT_TRUE(popup->Row(alpha).HotTrackedButton);
    // The arrow is marked as soon as the pointer reaches it, but the cascade opens only later, so
    // the test has to wait.
    ASSERT_TRUE(WaitUntil([this] { return popup->SubForm() && popup->SubForm()->isVisible(); }));
    EXPECT_TRUE(popup->Row(alpha).Expanded);

    QTest::keyClick(popup->SubForm()->VT, Qt::Key_Escape);
    const int gamma = RowNamed(*popup, QStringLiteral("Gamma"));
    // Shifted left from the middle of the row to stay on the name, away from the arrow column at
    // the right edge.
    const QPoint name = popup->VT->visualRect(popup->VT->model()->index(gamma, 0)).center() - QPoint(20, 0);
    QTest::mouseMove(popup->VT->viewport(), name);
    QTest::mouseClick(popup->VT->viewport(), Qt::LeftButton, {}, name);
    ASSERT_EQ(Reports.size(), 1);
    EXPECT_TRUE(Reports[0].Selected);
    EXPECT_EQ(Reports[0].PIDLPath, pathOf(QStringLiteral("root/Gamma")));
}

TEST_F(PopupTest, ARowWhoseFolderTurnsOutEmptyLosesItsArrow)
{
    ShowRoot();
    const int alpha = RowNamed(*popup, QStringLiteral("alpha"));
    ASSERT_TRUE(popup->Row(alpha).HasSubFolder);
    // The folder is emptied after the rows were built, so alpha still shows an arrow that is out
    // of date. Opening it has to discover this, clear HasSubFolder and leave the list open.
    ASSERT_TRUE(QDir(pathOf(QStringLiteral("root/alpha/inner"))).removeRecursively());
    QTest::keyClick(popup->VT, Qt::Key_Right);
    EXPECT_EQ(popup->SubForm(), nullptr);
    EXPECT_FALSE(popup->Row(alpha).HasSubFolder);
    EXPECT_FALSE(popup->IsShowingSubMenu());
    EXPECT_TRUE(popup->isVisible());
}

TEST_F(PopupTest, IconAnswersReachTheirRowAndStrayAnswersAreIgnored)
{
    popup->SetRootPIDL(PIDLOf(QStringLiteral("root")));
    const int alpha = RowNamed(*popup, QStringLiteral("alpha"));
    const UniqueIDList alphaPIDL(PIDLOf(QStringLiteral("root/alpha")));
    const int closedIcon = foundation::GetPIDLIconIndex(alphaPIDL.get());
    // The real answer must have arrived before the forged ones are sent, otherwise it could still
    // change the icon during the checks.
    ASSERT_TRUE(WaitUntil([&] { return popup->Row(alpha).ClosedImageIndex == closedIcon; }));

    const UniqueIDList filePIDL(PIDLOf(QStringLiteral("root/file.txt")));
    // Builds a finished icon request on the test's own thread and delivers it as a thread
    // callback. sendEvent handles the message before returning and does not take ownership, so it
    // can live on the stack.
    const auto answer = [&](quint64 Item, PCItemIDList Pidl) {
        auto *request = new foundation::TShellIconThreadRequest;
        request->SetID(foundation::IconThreadRequestID);
        request->SetItem(Item);
        request->SetPIDL(Pidl);
        request->HandleRequest();
        foundation::TWMThreadRequest message(foundation::WM_COMMONTHREADCALLBACK, request->ID(), request);
        QCoreApplication::sendEvent(popup.get(), &message);
    };
    // The key fits alpha but the ID list is that of file.txt, so a matching key alone must not be
    // enough to change the icon.
    answer(popup->Row(alpha).RequestKey, filePIDL.get());
    EXPECT_EQ(popup->Row(alpha).ClosedImageIndex, closedIcon) << "an answer for another item of the row's key";
    answer(0xFFFFFFFFull, alphaPIDL.get());
    EXPECT_EQ(popup->Row(alpha).ClosedImageIndex, closedIcon) << "an answer for a row that is gone";

    popup->CleanAllItems();
    EXPECT_EQ(popup->ItemCount(), 0);
    // Delivers answers still queued for the rows just removed, which the popup must survive.
    QCoreApplication::processEvents();
}

} // namespace
