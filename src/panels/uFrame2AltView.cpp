#include "panels/uFrame2AltView.h"

#include "panels/frmFrame2.h"
#include "panels/frmLVAlterBase.h"
#include "panels/frmLVSyncsManager.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace panels {

int AltViewDockHeight(int FrameHeight, int WantedHeight)
{
    return std::min(FrameHeight / 2, WantedHeight);
}

QToolButton *AddAltViewCloseButton(QWidget *Dock)
{
    auto *button = new QToolButton(Dock);
    button->setObjectName(QStringLiteral("dckAltViewClose"));
    button->setAutoRaise(true);
    button->setIcon(Dock->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    button->setToolTip(TFrame2::tr("Close"));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(button);
    static_cast<QBoxLayout *>(Dock->layout())->addLayout(row);
    return button;
}

void TFrame2::ShowAlternativeView(TfrmLVAlterBase *AltObject)
{
    if (!AltObject)
        return;
    if (FAlternativeFrmLV)
        HideAlternativeView();
    AltObject->setParent(dckAltView);
    // The keys stay with the list, which the view follows; the view may
    // take some of them first.
    QAbstractItemView *list = frmLVSyncsManager1->CurrentListView();
    AltObject->setFocusProxy(list);
    list->installEventFilter(AltObject);
    static_cast<QBoxLayout *>(dckAltView->layout())->addWidget(AltObject, 1);
    AltObject->show();
    const int dockHeight = AltViewDockHeight(height(), dckAltView->sizeHint().height());
    dckAltView->show();
    // The splitter counts the dock's handle now rather than at its next
    // layout; growing or shrinking the frame later changes the list only.
    SpTBXSplitter1->refresh();
    SpTBXSplitter1->setStretchFactor(0, 0);
    SpTBXSplitter1->setStretchFactor(1, 1);
    const int shared = SpTBXSplitter1->height() - SpTBXSplitter1->handleWidth();
    SpTBXSplitter1->setSizes({dockHeight, std::max(0, shared - dockHeight)});
    SetAlternativeFrmLV(AltObject);
    AltObject->OnCloseRequest = [frame = QPointer<TFrame2>(this)](QObject *) {
        if (frame)
            frame->AltViewCloseRequest();
    };
}

// The view goes once the current event has returned: it may be the one
// that asked to be closed.
void TFrame2::HideAlternativeView()
{
    TfrmLVAlterBase *view = FAlternativeFrmLV;
    if (!view)
        return;
    dckAltView->hide();
    view->hide();
    if (QWidget *list = view->focusProxy())
        list->removeEventFilter(view);
    view->OnCloseRequest = nullptr;
    if (TmpAltViewToFree)
        TmpAltViewToFree->deleteLater();
    TmpAltViewToFree = view;
    SetAlternativeFrmLV(nullptr);
    PostFrameMessage(WM_FREEALTVIEW);
    FocusList();
}

void TFrame2::dckpnlAltViewClose()
{
    AltViewCloseRequest();
}

// The main window's details action switches the panel back to its details
// view; the view is closed here when that action left it shown.
void TFrame2::AltViewCloseRequest()
{
    if (MainGui.ActReport)
        MainGui.ExecuteActReport();
    HideAlternativeView();
}

} // namespace panels
