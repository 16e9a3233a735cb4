/*
 * Builds the small widgets a panel frame puts around its list: the flat buttons that open and
 * close a pane, and the margin-free holder that carries a pane inside the splitter.
 */
#include "panels/uFrame2Panes.h"

#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace panels {

QIcon PaneButtonIcon(const QWidget *Widget, bool Opened)
{
    return Widget->style()->standardIcon(Opened ? QStyle::SP_ArrowLeft : QStyle::SP_ArrowRight);
}

QToolButton *NewPaneButton(QWidget *Parent, const QString &Name, const QString &Hint, const QIcon &Icon)
{
    auto *button = new QToolButton(Parent);
    button->setObjectName(Name);
    button->setToolTip(Hint);
    button->setIcon(Icon);
    button->setAutoRaise(true);
    return button;
}

QWidget *NewPaneHolder(QSplitter *Splitter, const QString &Name, QWidget *Pane)
{
    // Making the splitter the parent is enough to insert the holder as its next section.
    auto *holder = new QWidget(Splitter);
    holder->setObjectName(Name);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    Pane->setParent(holder);
    layout->addWidget(Pane);
    holder->hide();
    return holder;
}

} // namespace panels
