/*
 * Builds a frameless window filled by one button, then moves or hides it on scrolling and switches
 * its opacity with the mouse.
 */
#include "tools/uFlyingToolBox.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace tools {

namespace {

constexpr int BoxSize = 24;

} // namespace

TFlyingToolBox::TFlyingToolBox(QWidget *Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , SpTBXSpeedButton1(new QToolButton(this))
{
    setObjectName(QStringLiteral("FlyingToolBox"));
    setFixedSize(BoxSize, BoxSize);
    auto *layout = new QHBoxLayout(this);
    // The button is as large as the window, so default margins would leave it too little room.
    layout->setContentsMargins(0, 0, 0, 0);
    SpTBXSpeedButton1->setAutoRaise(true);
    SpTBXSpeedButton1->setIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowRight));
    SpTBXSpeedButton1->setFixedSize(BoxSize, BoxSize);
    layout->addWidget(SpTBXSpeedButton1);
    setWindowOpacity(RestingOpacity);
}

void TFlyingToolBox::FollowScroll(int DeltaY, int ViewTop)
{
    // Scrolls missed while hidden are not made up for later.
    if (!isVisible() || DeltaY == 0)
        return;
    const QPoint moved = pos() + QPoint(0, DeltaY);
    // Checked before moving: from y 100 with ViewTop 90, a DeltaY of -10 still moves, -11 hides
    // the box at 100.
    if (moved.y() < ViewTop) {
        hide();
        return;
    }
    move(moved);
}

void TFlyingToolBox::enterEvent(QEnterEvent *Event)
{
    setWindowOpacity(1.0);
    QWidget::enterEvent(Event);
}

void TFlyingToolBox::leaveEvent(QEvent *Event)
{
    setWindowOpacity(RestingOpacity);
    QWidget::leaveEvent(Event);
}

} // namespace tools
