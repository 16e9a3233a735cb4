/*
 * Shows a checkable list of digest names with a confirm button and signals its owner once a choice
 * is made. SetDigestNames fills the list, SetChecked sets ticks by name and CheckedNames reads
 * them back. The ticks live only in the list items; a click on the button counts them and either
 * emits the signal or shows a message.
 */
#include "tools/uFormPopupChooseHashesToSave.h"

#include "foundation/libMsgDlgFcts.h"
#include "tools/uToolTexts.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tools {

TfrmPopupChooseHash::TfrmPopupChooseHash(QWidget *Parent) : QWidget(Parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ToolFormText("frmPopupChooseHash", "Label1.Caption", "Select the algorithms to save"), this));
    chklbHashesToSave = new QListWidget(this);
    chklbHashesToSave->setFlow(QListView::TopToBottom);
    chklbHashesToSave->setWrapping(true);
    chklbHashesToSave->setResizeMode(QListView::Adjust);
    chklbHashesToSave->setMinimumSize(320, 160);
    layout->addWidget(chklbHashesToSave);
    btnConfirmSaveToFiles = new QPushButton(ToolFormText("frmPopupChooseHash", "btnConfirmSaveToFiles.Caption", "Save to files"), this);
    btnConfirmSaveToFiles->setDefault(true);
    layout->addWidget(btnConfirmSaveToFiles);
    connect(btnConfirmSaveToFiles, &QPushButton::clicked, this, &TfrmPopupChooseHash::btnConfirmSaveToFilesClick);
}

void TfrmPopupChooseHash::SetDigestNames(const QStringList &Names)
{
    chklbHashesToSave->clear();
    for (const QString &name : Names) {
        // Passing the list to the constructor appends the item and gives the list ownership, so
        // clear() above deletes the old ones.
        auto *item = new QListWidgetItem(name, chklbHashesToSave);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Qt draws a check box only for items that have a check state, so even unticked ones need
        // it set.
        item->setCheckState(Qt::Unchecked);
    }
}

QStringList TfrmPopupChooseHash::CheckedNames() const
{
    QStringList names;
    // Walks the rows, so names come back in list order, whatever order they were ticked in.
    for (int i = 0; i < chklbHashesToSave->count(); ++i)
        if (chklbHashesToSave->item(i)->checkState() == Qt::Checked)
            names << chklbHashesToSave->item(i)->text();
    return names;
}

void TfrmPopupChooseHash::SetChecked(const QString &Name, bool Checked)
{
    // A name that is not listed matches nothing and changes nothing.
    for (QListWidgetItem *item : chklbHashesToSave->findItems(Name, Qt::MatchExactly))
        item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmPopupChooseHash::btnConfirmSaveToFilesClick()
{
    // Stored before the signal, so a connected slot can already call CheckedCount(). Later ticks
    // don't change it until the next click.
    FCheckedCount = int(CheckedNames().size());
    if (FCheckedCount > 0)
        Q_EMIT OnConfirmSelection();
    else
        foundation::ShowTaskMessage(ToolText("QMErrNoItemSelected", "Please select at least one item"), true);
}

} // namespace tools
