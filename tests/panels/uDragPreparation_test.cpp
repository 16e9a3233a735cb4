#include "panels/uDragPreparation.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace panels;

namespace {

class DragPreparationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface.resize(200, 100);
        surface.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
        QTest::mousePress(&surface, Qt::LeftButton, {}, QPoint(10, 10));
    }
    void TearDown() override
    {
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            QTest::mouseRelease(&surface, Qt::LeftButton, {}, QPoint(10, 10));
    }

    static bool ShowsBusy()
    {
        return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
    }

    QWidget surface;
    TDragPreparation preparation;
};

// While the items are made the pointer shows it; with the button still
// held once they are, the drag starts, and the pointer is as before.
TEST_F(DragPreparationTest, TheDragStartsWhenTheButtonIsStillHeld)
{
    preparation.Begin();
    EXPECT_TRUE(preparation.Waiting());
    EXPECT_TRUE(ShowsBusy());
    QTest::mouseMove(&surface, QPoint(40, 40));
    EXPECT_TRUE(preparation.End());
    EXPECT_FALSE(preparation.Waiting());
    EXPECT_FALSE(ShowsBusy());
}

// Letting go of the button, or Esc, while the items are made: no drag
// follows, and Esc reaches nothing else.
TEST_F(DragPreparationTest, ReleaseOrEscapeMeanwhileCancelsTheDrag)
{
    preparation.Begin();
    QTest::mouseRelease(&surface, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(preparation.End());
    EXPECT_FALSE(ShowsBusy());

    QTest::mousePress(&surface, Qt::LeftButton, {}, QPoint(10, 10));
    preparation.Begin();
    surface.setFocus();
    QTest::keyClick(&surface, Qt::Key_Escape);
    EXPECT_FALSE(preparation.Waiting());
    EXPECT_FALSE(ShowsBusy());
    EXPECT_FALSE(preparation.End());
}

} // namespace
