#include "panels/uFrame2Search.h"

#include <QWidget>

namespace panels {

QWidget *TFrame2Search::CreatePanel(QWidget *Parent)
{
    auto *panel = new QWidget(Parent);
    panel->setObjectName(QStringLiteral("pnlSearch"));
    panel->hide();
    return panel;
}

} // namespace panels
