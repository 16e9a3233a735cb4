#include "shell/frmMainGui.h"

#include <QFrame>
#include <QSplitter>

namespace shell {

TfrmMainGui::TfrmMainGui(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMainGui"));
    setWindowTitle(QStringLiteral("Quillenmark"));
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FLeftPane = createPane(QStringLiteral("LeftPane"));
    FRightPane = createPane(QStringLiteral("RightPane"));
    FSplitter->addWidget(FLeftPane);
    FSplitter->addWidget(FRightPane);
    setCentralWidget(FSplitter);
    resize(1100, 700);
}

QFrame *TfrmMainGui::createPane(const QString &objectName)
{
    auto *pane = new QFrame(FSplitter);
    pane->setObjectName(objectName);
    pane->setFrameShape(QFrame::StyledPanel);
    pane->setMinimumWidth(200);
    return pane;
}

} // namespace shell
