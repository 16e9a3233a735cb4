/*
 * Checks how the pane offers programs for the current file in its two layouts. In the full layout
 * FileOpened starts the lookup and HandlersShown tells that the buttons are in the bar; in the
 * compact layout the menu is filled when it is about to show. Both end with the OpenWithMore
 * entry, and both are filled later than the call that asks, so the tests wait.
 */
#include "viewer/uViewerOpenWithPane.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

class OpenWithPaneTest : public TempDirTest {
protected:
    QList<QAction *> Buttons(QToolBar *Bar)
    {
        // Separators are actions too; without them the size and the last entry refer to real
        // buttons.
        QList<QAction *> buttons;
        for (QAction *action : Bar->actions())
            if (!action->isSeparator())
                buttons << action;
        return buttons;
    }
};

} // namespace

TEST_F(OpenWithPaneTest, FullLayoutShowsOneButtonPerProgramThenChoose)
{
    const QString file = writeFile(QStringLiteral("notes.log"), "text");
    TViewerOpenWithPane pane([&file] { return file; }, nullptr);
    pane.show();
    QSignalSpy shown(&pane, &TViewerOpenWithPane::HandlersShown);
    pane.FileOpened();
    ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }));
    const QList<QAction *> buttons = Buttons(pane.HandlersBar());
    ASSERT_FALSE(buttons.isEmpty());
    EXPECT_EQ(buttons.constLast()->objectName(), "OpenWithMore");
    for (QAction *action : buttons) {
        QWidget *button = pane.HandlersBar()->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        // Equal minimum and maximum mean a fixed width, which is then compared with that of the
        // first button.
        EXPECT_EQ(button->minimumWidth(), button->maximumWidth()) << "one width for all";
        EXPECT_EQ(button->minimumWidth(), pane.HandlersBar()->widgetForAction(buttons.first())->minimumWidth());
    }

    // A late answer for the file before is dropped.
    const qsizetype shownBefore = shown.size();
    // The current file ends in .log, so an answer for .pdf must neither emit the signal nor change
    // the buttons.
    pane.HandlersLoaded(QStringLiteral(".pdf"));
    EXPECT_EQ(shown.size(), shownBefore);
    EXPECT_EQ(Buttons(pane.HandlersBar()).size(), buttons.size());
}

TEST_F(OpenWithPaneTest, CompactLayoutFillsItsMenuWhenItOpens)
{
    const QString file = writeFile(QStringLiteral("notes.log"), "text");
    TViewerOpenWithPane pane([&file] { return file; }, nullptr);
    // isVisible() is true only when the parents are shown too, so the bar checks need a shown
    // pane.
    pane.show();
    pane.SetCompact(true);
    EXPECT_FALSE(pane.HandlersBar()->isVisible());
    EXPECT_TRUE(pane.CompactBar()->isVisible());
    EXPECT_TRUE(Buttons(pane.HandlersBar()).isEmpty());
    // Emitting the signal by hand runs what opening the menu would run, without a popup on the
    // screen.
    Q_EMIT pane.CompactMenu()->aboutToShow();
    ASSERT_TRUE(WaitUntil([&] {
        const QList<QAction *> items = pane.CompactMenu()->actions();
        return !items.isEmpty() && items.constLast()->objectName() == QLatin1String("OpenWithMore");
    }));
    pane.SetCompact(false);
    EXPECT_TRUE(pane.HandlersBar()->isVisible());
    EXPECT_FALSE(pane.CompactBar()->isVisible());
}
