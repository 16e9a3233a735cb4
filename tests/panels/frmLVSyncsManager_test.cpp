/*
 * Drives a real list panel window through its public calls and through synthetic mouse and key
 * events, then checks what it reports, stores and paints. The HostTest fixture builds a shown
 * panel between two fakes: a rows model that answers for texts and selection and records the rows
 * asked about, and an events stub whose callbacks a test replaces to answer queries or catch
 * notifications. Derived fixtures add a marquee setup or run one test body per view mode. Display
 * settings are process-wide globals, so the fixture sets them before it builds the panel, and the
 * tests that change them rely on that. The last tests call the text, font and colour rules
 * directly, without a window.
 */
#include "FakeListModel.h"
#include "HostEventsStub.h"

#include "foundation/uSettings.h"
#include "foundation/uSkinColors.h"
#include "panels/clsQMColumnHeader.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uLVItemModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace panels;

namespace {

class HostTest : public ::testing::Test {
protected:
    // Settings are written before the panel is constructed, so it is built from known values even
    // when an earlier test left others behind. The handler and list model are attached before the
    // window is shown, because painting may already ask them for rows. The wait for exposure
    // matters as later tests read geometry and pixels.
    void SetUp() override
    {
        foundation::ScaledPixelTable.Fill(96);
        foundation::ThumbnailSize = 100;
        foundation::ShowCheckBoxes = false;
        foundation::ShowRectangleMarquee = true;
        foundation::HotTrackAndSingleClick = false;
        foundation::UserColor = true;
        foundation::ImmersiveSkin = false;
        foundation::SelectedBold = false;
        foundation::OddLine = true;
        foundation::UnderlineFolders = false;
        host = std::make_unique<TfrmLVSyncsManager>();
        host->SetHandler(&events);
        host->SetListModel(&list);
        host->resize(400, 300);
        host->QMColumnHeaders()->InsertDefaultColumnHeaders();
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    void TearDown() override
    {
        // The panel is destroyed first, so no live window is left when the density table is filled
        // again with 96 for the next test.
        host.reset();
        foundation::ScaledPixelTable.Fill(96);
    }

    QWidget *viewport() const { return host->CurrentListView()->viewport(); }
    // The rectangle is in viewport coordinates, which is why the tests can pass the result
    // straight to mouse events sent to viewport().
    QPoint centerOf(int Item) const { return host->GetDisplayRect(quint32(Item)).center(); }

    // The panel keeps the addresses of events and list. Both are declared before host, so they
    // outlive it even if TearDown has not reset it.
    THostEventsStub events;
    TRowsListModel list;
    std::unique_ptr<TfrmLVSyncsManager> host;
};

TEST_F(HostTest, ModeChangesKeepCountAndFocusAndShowTheFocusedItem)
{
    host->SetItemsCount(500);
    // Item 321 lies far below the first screen, so the visibility check passes only if a mode
    // change scrolls to the focused item and not merely keeps its number.
    host->SetFocusedItemIndex(321);
    for (TLVViewMode mode : {vmReportLarge, vmIcon, vmList, vmThumbs, vmReport}) {
        SCOPED_TRACE(int(mode));
        host->SetViewMode(mode);
        // Pending layout and scroll work is done here; the rectangle read below would otherwise
        // describe the state before it.
        QApplication::processEvents();
        EXPECT_EQ(host->ItemsCount(), 500u);
        EXPECT_EQ(host->FocusedItemIndex(), 321);
        EXPECT_TRUE(host->GetDisplayRect(321).intersects(viewport()->rect()));
    }
}

TEST_F(HostTest, CellSizesFollowTheScreenDensity)
{
    struct Case {
        int Dpi;
        TLVViewMode Mode;
        int ThumbnailSize;
        QSize Cell;
    };
    // Sizes at 192 dpi are twice those at 96: 79 by 99 becomes 158 by 198. At 144 dpi the factor
    // is 1.5, giving 118.5 by 148.5, and the expected 119 by 149 shows that halves round up. A
    // thumbnail cell is the thumbnail plus a scaled margin: 100 + 4 by 100 + 24 at 96 dpi, 200 + 8
    // by 200 + 48 at 192.
    const Case cases[] = {
        {96, vmIcon, 100, {79, 99}},    {96, vmThumbs, 100, {104, 124}},  {192, vmIcon, 200, {158, 198}},
        {192, vmThumbs, 200, {208, 248}}, {144, vmIcon, 150, {119, 149}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Dpi);
        foundation::ScaledPixelTable.Fill(c.Dpi);
        foundation::ThumbnailSize = c.ThumbnailSize;
        // The panel was built at 96 dpi, so the new table and thumbnail size count only if setting
        // the mode computes the cell again. That must hold even when the mode itself was set
        // before, as vmIcon is here.
        host->SetViewMode(c.Mode);
        EXPECT_EQ(host->SmartView->gridSize(), c.Cell);
    }
}

TEST_F(HostTest, LargeReportHidesHeaderAndColumnsAndReportRestoresTheirWidths)
{
    QHeaderView *header = host->VirtualTree->header();
    // A width no default is likely to equal, so finding 177 again after the large report proves
    // that the user's width was kept and not reset.
    header->resizeSection(3, 177);
    host->SetViewMode(vmReport);
    host->SetViewMode(vmReportLarge);
    EXPECT_TRUE(header->isHidden());
    // Starts at 1 because the large report still draws its items in section 0.
    for (int i = 1; i < header->count(); ++i)
        EXPECT_TRUE(header->isSectionHidden(i)) << i;
    // Equals the ThumbnailSize of 100 set by the fixture; the plain report must end up below it
    // again.
    EXPECT_EQ(host->ReportRowHeight(), 100);

    host->SetViewMode(vmReport);
    EXPECT_FALSE(header->isHidden());
    EXPECT_EQ(header->sectionSize(0), host->QMColumnHeaders()->ColDefaultTitleSizes[0]);
    EXPECT_EQ(header->sectionSize(3), 177);
    // Section 1 and those after 4 are not checked here, so this test says nothing about whether
    // they are shown.
    for (int i : {0, 2, 3, 4})
        EXPECT_FALSE(header->isSectionHidden(i)) << i;
    EXPECT_LT(host->ReportRowHeight(), 100);
}

TEST_F(HostTest, ColumnOrderTextFollowsMovedColumns)
{
    TQMColumnHeader *columns = host->QMColumnHeaders();
    EXPECT_EQ(columns->GetColumnsArrayAsString(), QStringLiteral("01234567"));
    // moveSection takes visual positions. Column 3 goes to place 1 and pushes 1 and 2 to the
    // right, so the order 0 1 2 3 becomes 0 3 1 2 and the rest stays. The text lists logical
    // column numbers in visual order.
    host->VirtualTree->header()->moveSection(3, 1);
    EXPECT_EQ(columns->GetColumnsArrayAsString(), QStringLiteral("03124567"));
    // The order survives the rebuild of a mode change.
    host->SetViewMode(vmReport);
    EXPECT_EQ(columns->GetColumnsArrayAsString(), QStringLiteral("03124567"));
}

TEST_F(HostTest, RenameEditorCyclesThroughNameParts)
{
    struct Case {
        QString Name;
        bool Folder;
        QStringList Selections;
    };
    // The first selection comes from EditBegin, each later one from a press of F2. A file goes
    // from base name to extension to whole name and round again, split at the last dot, so
    // archive.tar.gz gives archive.tar and gz. A folder name is never split, and neither is
    // .bashrc, whose only dot is the leading one.
    const QList<Case> cases = {
        {QStringLiteral("report.txt"), false, {"report", "txt", "report.txt", "report"}},
        {QStringLiteral("archive.tar.gz"), false, {"archive.tar", "gz", "archive.tar.gz"}},
        {QStringLiteral("report.txt"), true, {"report.txt", "report.txt"}},
        {QStringLiteral(".bashrc"), false, {".bashrc", ".bashrc", ".bashrc"}},
    };
    host->SetItemsCount(3);
    host->SetFocusedItemIndex(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        // The editor learns through this query whether the item is a folder, so it has to be set
        // before EditBegin picks the first selection.
        events.QueryFolderState = [&c](int, bool &Folder) { Folder = c.Folder; };
        host->EditBegin(1, c.Name);
        ASSERT_TRUE(host->IsEditing());
        EXPECT_EQ(host->edLabelEdit->selectedText(), c.Selections[0]);
        for (int i = 1; i < c.Selections.size(); ++i) {
            QTest::keyClick(host->edLabelEdit, Qt::Key_F2);
            EXPECT_EQ(host->edLabelEdit->selectedText(), c.Selections[i]);
        }
        // Stopping must also empty the field, so that the next case starts without the old name.
        host->EditStop();
        EXPECT_FALSE(host->edLabelEdit->isVisible());
        EXPECT_TRUE(host->edLabelEdit->text().isEmpty());
    }
}

TEST_F(HostTest, RenameEditorReportsEnterAndEscape)
{
    host->SetItemsCount(3);
    host->SetFocusedItemIndex(2);
    QString edited;
    // No item has the index -1, so the check below fails if the callback never runs.
    int editedIndex = -1;
    int aborted = 0;
    events.QueryEdited = [&](int Index, QString &Value) {
        editedIndex = Index;
        edited = Value;
    };
    events.EditionAborted = [&] { ++aborted; };
    host->EditBegin(2, QStringLiteral("old.txt"));
    host->edLabelEdit->setText(QStringLiteral("new.txt"));
    // Enter hands over the text and leaves the editor open, since this handler does not stop the
    // editing. Escape afterwards still works, closes the editor and counts as one abort.
    QTest::keyClick(host->edLabelEdit, Qt::Key_Return);
    EXPECT_EQ(editedIndex, 2);
    EXPECT_EQ(edited, QStringLiteral("new.txt"));
    EXPECT_TRUE(host->edLabelEdit->isVisible());
    QTest::keyClick(host->edLabelEdit, Qt::Key_Escape);
    EXPECT_EQ(aborted, 1);
    EXPECT_FALSE(host->edLabelEdit->isVisible());
}

// The editor's accept button gets its icon at the first rename, not when
// the panel is built; it shows with it and accepts as Enter does.
TEST_F(HostTest, RenameEditorAcceptButtonHasItsIconAndAccepts)
{
    host->SetItemsCount(3);
    int editedIndex = -1;
    events.QueryEdited = [&](int Index, QString &) { editedIndex = Index; };
    // Read before the first EditBegin: the button already exists at that point, only its icon
    // comes later. The same action object is then used in both rounds.
    const QList<QAction *> buttons = host->edLabelEdit->actions();
    ASSERT_EQ(buttons.size(), 1);
    // The second round covers a rename after the icon was set; the count after the loop shows that
    // no second button was added on the way.
    for (int round = 0; round < 2; ++round) {
        host->EditBegin(1, QStringLiteral("old.txt"));
        EXPECT_FALSE(buttons.first()->icon().isNull());
        buttons.first()->trigger();
        EXPECT_EQ(editedIndex, 1);
        // Reset so that the second round cannot pass on the index left by the first.
        editedIndex = -1;
        QTest::keyClick(host->edLabelEdit, Qt::Key_Escape);
    }
    EXPECT_EQ(host->edLabelEdit->actions().size(), 1);
}

TEST_F(HostTest, UpFolderEntryHasNoCheckBox)
{
    // Set after the panel was built, so the panel has to read this setting when it paints and
    // handles clicks, not just once at construction.
    foundation::ShowCheckBoxes = true;
    host->SetItemsCount(5);
    events.QueryIsUpDirDotDot = [](int Index, bool &IsUpDir) { IsUpDir = Index == 0; };
    QList<int> clicked;
    events.LVItemCheckClicked = [&](int Index) { clicked.append(Index); };
    // Both clicks land 4 pixels from the left edge at mid-height, where a box would be. Item 0
    // answers as the up-folder entry and must stay silent, so only 2 arrives in the list.
    for (int item : {0, 2}) {
        const QRect rect = host->GetDisplayRect(quint32(item));
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 4, rect.center().y()));
    }
    EXPECT_EQ(clicked, QList<int>{2});
    // A click beside the box is no check click.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, centerOf(3) + QPoint(60, 0));
    EXPECT_EQ(clicked, QList<int>{2});

    // Every item selected: the boxes show ticked, except on "..".
    list.Selected = [](int) { return true; };
    // Renders a 20 pixel wide strip at the left of a row, the part that holds the box. The grab
    // paints anew, so it follows the current settings without an explicit repaint.
    const auto boxArea = [this](int Item) {
        const QRect row = host->GetDisplayRect(quint32(Item));
        return viewport()->grab(QRect(row.left(), row.top(), 20, row.height())).toImage();
    };
    const QImage upDirWithBoxes = boxArea(0);
    const QImage itemWithBoxes = boxArea(1);
    // With the boxes switched off, a strip that had no box stays identical while one that had a
    // box changes. Comparing the two states avoids any fixed idea of how a box looks.
    foundation::ShowCheckBoxes = false;
    EXPECT_EQ(boxArea(0), upDirWithBoxes);
    EXPECT_NE(boxArea(1), itemWithBoxes);
}

TEST_F(HostTest, OutOfRangeIndexesAreIgnoredWithoutAskingThePanel)
{
    host->SetItemsCount(10);
    QApplication::processEvents();
    // The first paint has asked for the visible rows already. Clearing the record here means
    // anything found in it at the end was caused by a bad index.
    list.Asked.clear();
    int asked = 0;
    events.QueryFolderState = [&](int, bool &) { ++asked; };
    events.QueryIsUpDirDotDot = [&](int, bool &) { ++asked; };
    const TLVItemModel *model = host->ItemModel();
    // Valid indexes are 0 to 9, so this takes the value just below, the one just past the end and
    // one far away. Cast to quint32, -1 becomes 4294967295, which the count check must reject as
    // well.
    for (int index : {-1, 10, 5000}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(host->GetDisplayRect(quint32(index)).isNull());
        EXPECT_TRUE(host->GetLabelRect(index).isNull());
        host->RepaintItem(index);
        host->MakeVisible(index, false);
        for (int role : {int(Qt::DisplayRole), int(Qt::FontRole), int(Qt::DecorationRole), SelectedRole})
            EXPECT_FALSE(model->index(index, 0).data(role).isValid()) << role;
        host->EditBegin(index, QStringLiteral("x"));
        EXPECT_FALSE(host->IsEditing());
    }
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(list.Asked.isEmpty());
}

TEST_F(HostTest, SearchCountMessageSetsTheCount)
{
    // The event queue takes ownership of a posted event and deletes it after delivery, so it must
    // come from new and must not be deleted here. sendPostedEvents delivers it at once, without
    // running an event loop.
    QCoreApplication::postEvent(host.get(), new TSetItemsCountEvent(5000));
    QCoreApplication::sendPostedEvents(host.get());
    EXPECT_EQ(host->ItemsCount(), 5000u);
}

TEST_F(HostTest, FocusChangesAreReportedWithThePreviousIndex)
{
    host->SetItemsCount(10);
    QList<std::pair<int, int>> changes;
    events.LVFocusChanged = [&](QWidget *, int Old, int New) { changes.append({Old, New}); };
    host->SetFocusedItemIndex(3);
    host->SetFocusedItemIndex(7);
    // A fresh panel has no focused item, which is reported as -1, so the first change reads -1 to
    // 3 and the second 3 to 7. Setting the item count alone moves no focus.
    const QList<std::pair<int, int>> expected{{-1, 3}, {3, 7}};
    EXPECT_EQ(changes, expected);
}

// Icon mode, one row of six cells and empty space below and beside it.
class MarqueeTest : public HostTest {
protected:
    // Runs after the base setup, whose panel it needs. The snapshot callback supplies the
    // selection as it stood when a drag began, and the change callback writes just the items it is
    // called for. Therefore selection is seeded from the snapshot; otherwise item 1 would look
    // unselected until the panel reported it.
    void SetUp() override
    {
        HostTest::SetUp();
        host->resize(600, 400);
        host->SetViewMode(vmIcon);
        host->SetItemsCount(5);
        QApplication::processEvents();
        events.QuerySelectionSnapShot = [this](TBooleanArray &Snapshot) { Snapshot = snapshot; };
        events.LVItemSelChngdByList = [this](int Index, bool &Selected) { selection[Index] = Selected; };
        for (int i = 0; i < 5; ++i)
            selection[i] = snapshot.value(i);
    }

    // Presses and moves but does not release, so a test can go on moving within the same drag. The
    // test has to send the release itself.
    void drag(const QPoint &From, const QList<QPoint> &Path)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, From);
        for (const QPoint &to : Path)
            move(to);
    }

    // A move with the left button held.
    void move(const QPoint &To)
    {
        // In a Qt move event the button that caused it is NoButton, and the held buttons go in the
        // next argument. Without LeftButton there the panel would see a plain hover and no drag.
        QMouseEvent event(QEvent::MouseMove, To, viewport()->mapToGlobal(To), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
    }

    // One preselected item is enough to tell restoring a state from simply clearing it.
    TBooleanArray snapshot{false, true, false, false, false};
    QMap<int, bool> selection;
};

TEST_F(MarqueeTest, ShrinkingGivesLeftItemsTheirStateBack)
{
    // A press 40 pixels under the first cell hits empty space, which starts a marquee rather than
    // a press on an item.
    const int below = host->GetDisplayRect(0).bottom() + 40;
    drag(QPoint(5, below), {QPoint(host->GetDisplayRect(2).center().x(), 10)});
    EXPECT_TRUE(selection[0] && selection[1] && selection[2]);
    EXPECT_FALSE(selection[3]);
    // The rectangle now ends in item 0, so items 1 and 2 have left it. Item 1 goes back to
    // selected and item 2 to unselected, as the snapshot has them.
    move(QPoint(host->GetDisplayRect(0).center().x(), 10));
    EXPECT_TRUE(selection[0]);
    EXPECT_TRUE(selection[1]); // its snapshot state
    EXPECT_FALSE(selection[2]);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, QPoint(10, 10));
}

TEST_F(MarqueeTest, HorizontalSweepSelects)
{
    const QRect last = host->GetDisplayRect(4);
    const int y = last.center().y();
    // Start and end share the same y, so the marquee has no height worth speaking of and must
    // still hit the cells it crosses. It runs leftwards from 30 pixels past item 4 to the middle
    // of item 2. Item 1 is not checked because the snapshot selects it anyway.
    drag(QPoint(last.right() + 30, y), {QPoint(host->GetDisplayRect(2).center().x(), y)});
    EXPECT_TRUE(selection[2] && selection[3] && selection[4]);
    EXPECT_FALSE(selection[0]);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, QPoint(10, y));
}

TEST_F(MarqueeTest, MovesWithinTheDragDistanceSelectNothing)
{
    const QRect last = host->GetDisplayRect(4);
    const QPoint origin(last.right() + 30, last.center().y());
    // One pixel each way is a Manhattan distance of 2, too little to count as a drag. The number
    // of selected items must therefore stay at the single one of the snapshot.
    drag(origin, {origin + QPoint(1, 1)});
    EXPECT_EQ(selection.values().count(true), snapshot.count(true));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, origin);
}

// A plain click selects the clicked item alone, as a list does; the check
// box, Ctrl and Shift keep their own ways, a press on the selection may
// still drag it, and ".." is never selected.
TEST_F(MarqueeTest, APlainClickSelectsTheClickedItemAlone)
{
    // Replaces the fixed snapshot of the fixture with the live map, so each case starts from its
    // own Before list. The list model below reads the same map, which keeps the painted and the
    // reported selection in step.
    events.QuerySelectionSnapShot = [this](TBooleanArray &Snapshot) {
        Snapshot.clear();
        for (int i = 0; i < 5; ++i)
            Snapshot.append(selection.value(i));
    };
    list.Selected = [this](int Index) { return selection.value(Index); };
    events.QueryIsUpDirDotDot = [](int Index, bool &IsUpDir) { IsUpDir = Index == 0; };
    enum Gesture { Click, CtrlClick, PressOnItemAndDragAway, CheckBoxClick };
    struct Case {
        QList<int> Before;
        int Item;
        Gesture Action;
        QList<int> After;
    };
    // Clicking 2 while 1 and 2 are selected leaves 2 alone, and clicking the up-folder entry 0
    // clears the selection. In the last three rows {1, 2} stays as it was: those gestures report
    // no change through the callback that feeds the map.
    const Case cases[] = {
        {{1, 2}, 3, Click, {3}},
        {{1, 2}, 2, Click, {2}},
        {{1, 2}, 0, Click, {}},
        {{1, 2}, 3, CtrlClick, {1, 2}},
        {{1, 2}, 2, PressOnItemAndDragAway, {1, 2}},
        {{1, 2}, 3, CheckBoxClick, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("item %1 gesture %2").arg(c.Item).arg(int(c.Action)).toStdString());
        // Boxes are shown for the check box case alone; otherwise they could take clicks meant for
        // the item.
        foundation::ShowCheckBoxes = c.Action == CheckBoxClick;
        for (int i = 0; i < 5; ++i)
            selection[i] = c.Before.contains(i);
        const QRect item = host->GetDisplayRect(quint32(c.Item));
        switch (c.Action) {
        case Click:
            QTest::mouseClick(viewport(), Qt::LeftButton, {}, item.center());
            break;
        case CtrlClick:
            QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier, item.center());
            break;
        case PressOnItemAndDragAway:
            // A press on a selected item may be the start of dragging the whole selection, so
            // neither the press nor the release 60 pixels lower may reduce it to item 2.
            drag(item.center(), {item.center() + QPoint(0, 60)});
            QTest::mouseRelease(viewport(), Qt::LeftButton, {}, item.center() + QPoint(0, 60));
            break;
        case CheckBoxClick:
            QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(item.left() + 4, item.center().y()));
            break;
        }
        QList<int> after;
        for (int i = 0; i < 5; ++i)
            if (selection.value(i))
                after.append(i);
        EXPECT_EQ(after, c.After);
    }
}

TEST_F(HostTest, HoverFocusesOnlyInTheActiveWindow)
{
    foundation::HotTrackAndSingleClick = true;
    host->SetItemsCount(10);
    host->SetFocusedItemIndex(0);
    // The timer is looked up by its object name, so renaming it in the panel breaks this test.
    auto *hoverTimer = host->findChild<QTimer *>(QStringLiteral("HoverTimer"));
    ASSERT_NE(hoverTimer, nullptr);

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::mouseMove(viewport(), centerOf(4));
    // Waits until no hover timer is pending, after which the focus can no longer move because of
    // this hover. Checking at once would pass merely because the timer had not fired yet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hoverTimer->isActive(); }));
    EXPECT_EQ(host->FocusedItemIndex(), 0);

    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    // Goes to item 5 and not back to 4, so the mouse really moves and the result differs from the
    // earlier hover.
    QTest::mouseMove(viewport(), centerOf(5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->FocusedItemIndex() == 5; }));
}

TEST_F(HostTest, ItemColoursFollowTheRules)
{
    TLVColors colors;
    colors.WindowBackground = 0x00FFFFFF;
    colors.BackgrSelection = 0x000000FF;
    colors.CurrBckGrTexte = 0x0000FF00;
    colors.Odd = 0x00FF0000;
    host->SetColors(colors);
    // Empty texts keep glyphs out of the probed pixel.
    list.Text = [](int, int) { return QString(); };
    list.Selected = [](int Index) { return Index == 1; };
    host->SetItemsCount(6);
    host->SetFocusedItemIndex(2);

    struct Case {
        TLVViewMode Mode;
        bool OddLine;
        int Item;
        QColor Expected;
    };
    const QColor window = foundation::ColorToQColor(colors.WindowBackground);
    const QColor selected = foundation::ColorToQColor(colors.BackgrSelection);
    const QColor focused = foundation::ColorToQColor(colors.CurrBckGrTexte);
    const QColor odd = foundation::ColorToQColor(colors.Odd);
    // Item 1 is selected, item 2 focused and item 3 an odd row. The odd colour appears in the
    // report alone, and there only with OddLine set; list and icon modes paint item 3 in the
    // window colour.
    const Case cases[] = {
        {vmReport, true, 0, window},  {vmReport, true, 1, selected}, {vmReport, true, 2, focused},
        {vmReport, true, 3, odd},     {vmReport, false, 3, window},  {vmList, true, 3, window},
        {vmList, true, 1, selected},  {vmIcon, true, 3, window},     {vmIcon, true, 2, focused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1 item %2").arg(int(c.Mode)).arg(c.Item).toStdString());
        foundation::OddLine = c.OddLine;
        host->SetViewMode(c.Mode);
        host->SetFocusedItemIndex(2);
        QApplication::processEvents();
        const QImage image = viewport()->grab().toImage();
        const QRect rect = host->GetDisplayRect(quint32(c.Item));
        // Near the bottom right corner, clear of icon and frame. A report row can be wider than
        // the viewport, hence the limit: with a row ending at 500 and an image 380 wide, x is 379
        // - 3 = 376.
        const QPoint probe(qMin(rect.right(), image.width() - 1) - 3, rect.bottom() - 2);
        EXPECT_EQ(image.pixelColor(probe), c.Expected);
    }
}

// What the screen shows, read back from the window's backing store: only
// what was repainted has changed, unlike a fresh grab of the widget.
QImage ShownPixels(QWidget *Widget)
{
    QWidget *window = Widget->window();
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    const QPoint offset = Widget->mapTo(window, QPoint(0, 0));
    // The grabbed image is in device pixels while widget positions are logical, so both offset and
    // size are scaled. At a ratio of 2 an offset of 0, 20 becomes 0, 40.
    return shown.copy(QRect(offset * window->devicePixelRatio(), Widget->size() * window->devicePixelRatio()));
}

// Typing a name's beginning jumps to it; after a pause, as the search
// started by earlier typing ends then.
void TypeAhead(QWidget *View, const QString &Text)
{
    // Waits 50 ms longer than Qt's type-ahead interval; otherwise the new keys would be appended
    // to the earlier search text.
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(View, Text);
}

// After a click or a type-ahead jump the whole old item shows unfocused and
// the whole new one focused, every cell of a report row included.
TEST_F(HostTest, AFocusMoveRepaintsTheWholeOldAndNewItem)
{
    TLVColors colors;
    colors.WindowBackground = 0x00FFFFFF;
    // Odd rows get the window colour, so one expected colour fits an unfocused item whatever its
    // row.
    colors.Odd = colors.WindowBackground;
    colors.CurrBckGrTexte = 0x0000FF00;
    host->SetColors(colors);
    // Large report rows are 100 pixels high, so items 0 to 4 need 500 pixels. This size keeps old
    // and new item on screen together.
    host->resize(900, 760);
    host->SetItemsCount(12);
    const QColor window = foundation::ColorToQColor(colors.WindowBackground);
    const QColor focused = foundation::ColorToQColor(colors.CurrBckGrTexte);
    enum Jump { ByClick, ByTyping };
    for (TLVViewMode mode : {vmReport, vmReportLarge, vmIcon, vmList, vmThumbs}) {
        for (Jump jump : {ByClick, ByTyping}) {
            SCOPED_TRACE(QStringLiteral("mode %1 jump %2").arg(int(mode)).arg(int(jump)).toStdString());
            host->SetViewMode(mode);
            host->CurrentListView()->setFocus();
            host->SetFocusedItemIndex(2);
            host->MakeVisible(2, false);
            // Lets the first state reach the screen. The comparison is about what the focus move
            // repaints, so the old item has to be shown focused beforehand.
            QTest::qWait(50);
            if (jump == ByClick)
                QTest::mouseClick(viewport(), Qt::LeftButton, {}, host->GetDisplayRect(4).topLeft() + QPoint(6, 6));
            else
                TypeAhead(host->CurrentListView(), QStringLiteral("Item 4"));
            ASSERT_EQ(host->FocusedItemIndex(), 4);
            QTest::qWait(50);
            const QImage shown = ShownPixels(viewport());
            // Points across the right part of each item, clear of its text
            // and of the focus frame.
            const auto probes = [&](int Item) {
                const QRect item = host->GetDisplayRect(quint32(Item)).intersected(viewport()->rect());
                QList<QPoint> points;
                // For an item from x 0 to 99 the centre is 49, so points must lie beyond 74: 94 is
                // taken and 69 ends the loop. Wide report rows give a point every 25 pixels, so a
                // cell that missed its repaint is found.
                for (int x = item.right() - 5; x > item.center().x() + 25; x -= 25)
                    points.append(QPoint(x, item.top() + item.height() / 3));
                return points;
            };
            // Without any points the loops below would check nothing and the test would pass.
            ASSERT_FALSE(probes(2).isEmpty());
            for (const QPoint &point : probes(2))
                EXPECT_EQ(shown.pixelColor(point), window) << "old item at " << point.x() << ',' << point.y();
            for (const QPoint &point : probes(4))
                EXPECT_EQ(shown.pixelColor(point), focused) << "new item at " << point.x() << ',' << point.y();
        }
    }
}

TEST_F(HostTest, ContextMenuAndDoubleClickNameTheItemUnderTheMouse)
{
    host->SetItemsCount(5);
    // Differs from every item index and from -1, so a callback that never ran cannot be taken for
    // one that named no item.
    int doubleClicked = -2;
    int contextItem = -2;
    events.LVItemDblClick = [&](int Index) { doubleClicked = Index; };
    events.LVContextPopup = [&](int Index, const QPoint &) { contextItem = Index; };
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, centerOf(3));
    EXPECT_EQ(doubleClicked, 3);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, centerOf(1), viewport()->mapToGlobal(centerOf(1)));
    QApplication::sendEvent(viewport(), &menu);
    EXPECT_EQ(contextItem, 1);
}

TEST_F(HostTest, KeysGoToThePanelFirst)
{
    // List mode with 2000 items runs on sideways past the viewport, which gives the horizontal
    // scroll bar a range to move in.
    host->SetViewMode(vmList);
    host->SetItemsCount(2000);
    host->SetFocusedItemIndex(0);
    host->CurrentListView()->setFocus();
    QList<int> keys;
    // Key is passed by reference, and setting it to 0 tells the panel that the key is used up.
    // Other keys are recorded and then go on to the view.
    events.LVQueryKeyDown = [&](int &Key, TShiftState) {
        keys.append(Key);
        if (Key == Qt::Key_Delete)
            Key = 0;
    };
    QTest::keyClick(host->CurrentListView(), Qt::Key_Delete);
    QTest::keyClick(host->CurrentListView(), Qt::Key_Right, Qt::ControlModifier);
    // QTest sends the Ctrl press as a key event of its own, so it is dropped before the
    // comparison.
    keys.removeAll(Qt::Key_Control);
    EXPECT_EQ(keys, (QList<int>{Qt::Key_Delete, Qt::Key_Right}));
    // Ctrl + arrow scrolls without moving the focus.
    EXPECT_EQ(host->FocusedItemIndex(), 0);
    EXPECT_EQ(host->CurrentListView()->horizontalScrollBar()->value(), 32);
}

// Every query for a million items names only rows that can be on screen.
class MillionItemsTest : public HostTest, public ::testing::WithParamInterface<TLVViewMode> {};

TEST_P(MillionItemsTest, OnlyRowsOnScreenAreAsked)
{
    constexpr int count = 1000000;
    constexpr int margin = 100;
    QSet<int> &asked = list.Asked;
    host->SetViewMode(GetParam());
    host->SetItemsCount(count);
    QApplication::processEvents();
    host->grab();
    // Also guards the next line, since max_element on an empty set returns end(), which must not
    // be dereferenced.
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_LT(*std::max_element(asked.begin(), asked.end()), margin);

    // Forgets the first screen, so the limits below apply to the jump alone: with the focus at
    // 500000, rows asked must lie between 499901 and 500099.
    asked.clear();
    host->SetFocusedItemIndex(count / 2);
    host->MakeVisible(count / 2, false);
    QApplication::processEvents();
    host->grab();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_GT(*std::min_element(asked.begin(), asked.end()), count / 2 - margin);
    EXPECT_LT(*std::max_element(asked.begin(), asked.end()), count / 2 + margin);
}

INSTANTIATE_TEST_SUITE_P(Modes, MillionItemsTest, ::testing::Values(vmReport, vmReportLarge, vmIcon, vmList, vmThumbs));

// The item model with a count of the indexes a view asks of it.
class TCountingItemModel : public TLVItemModel {
public:
    mutable int Asked = 0;
    // Views obtain their indexes through this virtual call, so the count measures how many cells a
    // view looks at. The counter is mutable because index() is const.
    QModelIndex index(int Row, int Column, const QModelIndex &Parent = {}) const override
    {
        ++Asked;
        return TLVItemModel::index(Row, Column, Parent);
    }
};

// Rows added to a long report cost what the rows on screen cost: the view
// does not go over the rows it already shows again.
TEST_F(HostTest, AddingRowsToALongReportLooksOnlyAtRowsOnScreen)
{
    TCountingItemModel model;
    model.SetColumns({{QStringLiteral("Name")}, {QStringLiteral("Size")}});
    // Declared after the model and so destroyed before it; the view never holds a dead model. As a
    // local child of the panel it also goes before its parent does.
    TLVTreeView view(host.get(), nullptr);
    view.setModel(&model);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    constexpr int batch = 2000;
    // The same limit applies to 2000 and to 200000 rows. One index per added row would already
    // reach 2000 and fail, and so would a walk over the rows shown before.
    for (int shown : {batch, 200000}) {
        SCOPED_TRACE(shown);
        model.SetCount(quint32(shown));
        QApplication::processEvents();
        view.grab();
        // Laying out and painting the first rows is not part of the measurement.
        model.Asked = 0;
        model.SetCount(quint32(shown + batch));
        QApplication::processEvents();
        view.grab();
        EXPECT_LT(model.Asked, batch);
    }
}

// Items added in the list, icon and thumbnail modes cost what the cells on
// screen cost: the view does not lay out the items it already has again.
class GridModesTest : public HostTest, public ::testing::WithParamInterface<TLVViewMode> {};

TEST_P(GridModesTest, AddingItemsLooksOnlyAtItemsOnScreen)
{
    host->SetViewMode(GetParam());
    QAbstractItemView *view = host->CurrentListView();
    // The view does not own its model. The counting model ends with this function while the view
    // lives until TearDown, so the panel's own model is kept here and put back at the end.
    QAbstractItemModel *panelModel = view->model();
    TCountingItemModel model;
    view->setModel(&model);
    constexpr int batch = 2000;
    for (int shown : {batch, 200000}) {
        SCOPED_TRACE(shown);
        model.SetCount(quint32(shown));
        QApplication::processEvents();
        view->grab();
        model.Asked = 0;
        model.SetCount(quint32(shown + batch));
        QApplication::processEvents();
        view->grab();
        EXPECT_LT(model.Asked, batch);
    }
    view->setModel(panelModel);
}

INSTANTIATE_TEST_SUITE_P(Modes, GridModesTest, ::testing::Values(vmIcon, vmList, vmThumbs));

// The report's keys move between rows and typing finds names whatever column
// was clicked; left and right scroll sideways and keep the row; Tab leaves
// the row alone.
TEST_F(HostTest, ReportKeysWorkOnRowsWhateverColumnWasClicked)
{
    host->resize(300, 300);
    host->SetItemsCount(1000);
    QHeaderView *header = host->VirtualTree->header();
    // Sections of 200 pixels in a panel 300 wide force a horizontal scroll range, which the left
    // and right keys need.
    for (int i = 0; i < header->count(); ++i)
        header->resizeSection(i, 200);
    QAbstractItemView *view = host->CurrentListView();
    view->setFocus();
    QApplication::processEvents();
    QScrollBar *sideways = view->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    struct Case {
        Qt::Key Key;
        int Row;
        // The scroll bar before and after, where the key scrolls.
        int SidewaysBefore = 0;
        // The default -1 means the scroll position is not checked, as a scroll bar starting at 0
        // never has that value.
        int SidewaysAfter = -1;
    };
    const int step = sideways->singleStep();
    // Each case starts at row 10 of 1000. Right goes from 0 to one step; Left starts at two steps
    // and ends at one, so neither key is stopped by the end of the range.
    const Case cases[] = {
        {Qt::Key_Down, 11},  {Qt::Key_Up, 9},  {Qt::Key_End, 999}, {Qt::Key_Home, 0}, {Qt::Key_Tab, 10},
        {Qt::Key_Right, 10, 0, step}, {Qt::Key_Left, 10, 2 * step, step},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QKeySequence(c.Key).toString().toStdString());
        host->SetFocusedItemIndex(10);
        // The current cell is in the third column, as after a click there.
        view->setCurrentIndex(view->model()->index(10, 2));
        sideways->setValue(c.SidewaysBefore);
        QTest::keyClick(view, c.Key);
        EXPECT_EQ(host->FocusedItemIndex(), c.Row);
        if (c.SidewaysAfter >= 0)
            EXPECT_EQ(sideways->value(), c.SidewaysAfter);
    }
    // Typing finds a name after a click in another column.
    host->SetFocusedItemIndex(10);
    view->setCurrentIndex(view->model()->index(10, 2));
    TypeAhead(view, QStringLiteral("Item 42"));
    EXPECT_EQ(host->FocusedItemIndex(), 42);
    // Page Down moves by about a screen of rows.
    host->SetFocusedItemIndex(0);
    QTest::keyClick(view, Qt::Key_PageDown);
    // Views differ in how they count a partly visible row, so a small range is accepted. With a
    // viewport of 240 and rows of 20 pixels that is 12 rows, and a focus from 10 to 13 passes.
    const int rowsOnScreen = view->viewport()->height() / host->VirtualTree->DefaultNodeHeight();
    EXPECT_GE(host->FocusedItemIndex(), rowsOnScreen - 2);
    EXPECT_LE(host->FocusedItemIndex(), rowsOnScreen + 1);
}

// Grid lines run under every row and at the right of every column, the
// focus frame and the rows reach across all columns.
TEST_F(HostTest, GridLinesRunUnderEveryRowAndBetweenColumns)
{
    TLVColors colors;
    colors.WindowBackground = 0x00FFFFFF;
    colors.Odd = colors.WindowBackground;
    host->SetColors(colors);
    host->resize(700, 300);
    host->SetItemsCount(30);
    host->SetShowGridLineInReport(true);
    QHeaderView *header = host->VirtualTree->header();
    QApplication::processEvents();
    const QImage shown = ShownPixels(viewport());
    const QRgb line = host->VirtualTree->palette().color(QPalette::Mid).rgb();
    const int height = host->VirtualTree->DefaultNodeHeight();
    ASSERT_GT(height, 0);
    // Takes the second column as displayed, whatever its logical number is. Its last pixel is
    // position plus width minus one: a section at 150 that is 100 wide ends at 249.
    const int column = header->logicalIndex(1);
    const int columnRight = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    for (int row = 1; row < 5; ++row) {
        SCOPED_TRACE(row);
        const QRect item = host->GetDisplayRect(quint32(row));
        EXPECT_EQ(item.height(), height);
        // Three pixels left of the column edge only the horizontal line can be hit, and at
        // mid-height only the vertical one. The last check, away from both, proves that the row is
        // not simply filled with the line colour.
        EXPECT_EQ(shown.pixel(columnRight - 3, item.bottom()), line);
        EXPECT_EQ(shown.pixel(columnRight, item.center().y()), line);
        EXPECT_NE(shown.pixel(columnRight - 3, item.center().y()), line);
    }
}

TEST(LargeReportText, TooltipWinsElseTitledLines)
{
    const QStringList titles{"Name", "", "Size", "Type"};
    // Columns with an empty value are left out together with their title, so Type does not appear
    // as a bare heading, and no line break follows the last line. A tooltip replaces the whole
    // text.
    EXPECT_EQ(LargeReportText(QString(), titles, {"a.txt", "", "3 KB", ""}),
              QStringLiteral("Name: a.txt\r\nSize: 3 KB"));
    EXPECT_EQ(LargeReportText(QStringLiteral("tip"), titles, {"a.txt", "", "3 KB", ""}), QStringLiteral("tip"));
    EXPECT_EQ(LargeReportText(QString(), titles, {"", "", "", ""}), QString());
}

TEST(ItemLookRules, FontRules)
{
    // This test has no fixture, so it sets the globals that the rules read instead of depending on
    // what ran before.
    foundation::UserColor = true;
    foundation::ImmersiveSkin = false;
    foundation::UnderlineFolders = true;
    struct Case {
        bool Bolded;
        bool Selected;
        bool SelectedBold;
        bool Folder;
        bool ExpectBold;
        bool ExpectUnderline;
    };
    // SelectedBold inverts the weight of a selected item: a normal one turns bold, and one that is
    // already bold turns normal, so it still stands out. Underlining depends on the folder state.
    const Case cases[] = {
        {false, false, false, false, false, false}, {true, false, false, false, true, false},
        {false, true, true, false, true, false},    {true, true, true, false, false, false},
        {false, false, false, true, false, true},
    };
    for (const Case &c : cases) {
        foundation::SelectedBold = c.SelectedBold;
        TItemState state;
        state.Bolded = c.Bolded;
        state.Selected = c.Selected;
        state.Folder = c.Folder;
        const TItemLook look = ItemLook(QFont(), state, TLVColors());
        EXPECT_EQ(look.Font.bold(), c.ExpectBold);
        EXPECT_EQ(look.Font.underline(), c.ExpectUnderline);
    }
}

TEST(ItemLookRules, TextColours)
{
    TLVColors colors;
    colors.Texte = 0x111111;
    colors.Compressed = 0x222222;
    colors.Selection = 0x333333;
    colors.CurrTexte = 0x444444;
    struct Case {
        bool UserColors;
        bool HasCallback;
        TColor Custom;
        bool Compressed;
        bool Selected;
        bool Focused;
        TColor Expected;
    };
    // With user colours, selected wins over focused, focused over a custom colour, and a custom
    // colour over compressed; clNone as custom colour means there is none. Without a callback the
    // plain system text colour is used. With user colours off, focus gives the system highlight
    // text, and a custom colour still applies to an unfocused item.
    const Case cases[] = {
        {true, false, foundation::clNone, false, false, false, foundation::clWindowText},
        {true, true, foundation::clNone, false, false, false, 0x111111},
        {true, true, foundation::clNone, true, false, false, 0x222222},
        {true, true, 0x555555, true, false, false, 0x555555},
        {true, true, 0x555555, false, true, true, 0x333333},
        {true, true, 0x555555, false, false, true, 0x444444},
        {false, true, 0x555555, false, false, true, foundation::clHighlightText},
        {false, true, 0x555555, false, false, false, 0x555555},
    };
    foundation::ImmersiveSkin = false;
    for (const Case &c : cases) {
        foundation::UserColor = c.UserColors;
        TItemState state;
        state.HasCustomColor = c.HasCallback;
        state.CustomColor = c.Custom;
        state.Compressed = c.Compressed;
        state.Selected = c.Selected;
        state.Focused = c.Focused;
        EXPECT_EQ(ItemLook(QFont(), state, colors).Text, c.Expected);
    }
}

} // namespace
