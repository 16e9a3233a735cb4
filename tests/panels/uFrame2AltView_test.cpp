#include "FrameFixture.h"

#include "panels/frmLVAlterBase.h"
#include "panels/uFrame2AltView.h"

#include <QAction>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>

using namespace panels;
using frametest::FrameFixture;

namespace {

[[maybe_unused]] const auto *const Environment =
    ::testing::AddGlobalTestEnvironment(new frametest::TFrameEnvironment);

// The least of alternative views: it keeps nothing.
class TPlainAltView : public TfrmLVAlterBase {
public:
    void SetParentLV(QObject *Value) override { FParentLV = Value; }
    void SetFocusedItem(quint32) override {}
    void SetSelectedItem(quint32, bool) override {}
    void Clear() override {}
    void AddItem(const TFSItem &) override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void ThumbGenerated(const TFSItem &) override {}
    void IconGenerated(const TFSItem &) override {}
};

TEST(AltViewDockHeight, WhatTheViewWantsWhileTheListKeepsHalf)
{
    EXPECT_EQ(AltViewDockHeight(900, 180), 180);
    EXPECT_EQ(AltViewDockHeight(300, 180), 150);
    EXPECT_EQ(AltViewDockHeight(301, 180), 150);
}

using AltViewTest = FrameFixture;

// A second view replaces the first, which is freed once the current event
// has returned; the dock takes its height from the frame and the
// thumbnail size.
TEST_F(AltViewTest, ASecondViewReplacesTheFirstWhichIsFreedAfterTheEvent)
{
    QPointer<TPlainAltView> first = new TPlainAltView;
    Frame->ShowAlternativeView(first);
    EXPECT_EQ(Frame->AlternativeFrmLV(), first.data());
    EXPECT_EQ(Frame->Controler()->AlternativeView(), first.data());
    EXPECT_TRUE(Frame->dckAltView->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame->dckAltView->height(), AltViewDockHeight(Frame->height(), Frame->dckAltView->sizeHint().height()));

    QPointer<TPlainAltView> second = new TPlainAltView;
    Frame->ShowAlternativeView(second);
    EXPECT_EQ(Frame->AlternativeFrmLV(), second.data());
    ASSERT_TRUE(first) << "freed within the event";
    EXPECT_FALSE(first->isVisible());
    QCoreApplication::sendPostedEvents(Frame);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second && second->isVisible());

    // The view asks to be closed from its own handler: it outlives the call.
    second->OnCloseRequest(second);
    EXPECT_TRUE(second);
    EXPECT_EQ(Frame->AlternativeFrmLV(), nullptr);
    EXPECT_FALSE(Frame->dckAltView->isVisible());
    QCoreApplication::sendPostedEvents(Frame);
    EXPECT_FALSE(second);
}

// The dock's close button runs the main window's details action, and the
// view goes even when that action does not take it away.
TEST_F(AltViewTest, CloseButtonRunsTheDetailsActionAndClosesTheView)
{
    QAction details;
    int triggered = 0;
    QObject::connect(&details, &QAction::triggered, [&] { ++triggered; });
    Frame->MainGui.ActReport = &details;
    QPointer<TPlainAltView> view = new TPlainAltView;
    Frame->ShowAlternativeView(view);
    auto *close = Frame->dckAltView->findChild<QToolButton *>(QStringLiteral("dckAltViewClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(Frame->AlternativeFrmLV(), nullptr);
    QCoreApplication::sendPostedEvents(Frame);
    EXPECT_FALSE(view);
    Frame->MainGui.ActReport = nullptr;
}

} // namespace
