/*
 * Shows a modal dialog that counts the copies, moves and deletions its caller has prepared, lets
 * the user untick some, and runs the rest one after another on worker threads. The caller fills
 * the public lists and sets the operation before showing it, because counts and ticks are taken
 * from the lists at that moment. OK turns the ticked lists into a queue. Each operation that ends
 * posts a call back to the dialog, which starts the next one or, after a cancel, empties the
 * queue. The dialog's disabled state marks a running queue and blocks closing.
 */
#include "tools/frmDiffOps.h"

#include "fileops/frmFileOperationsProgress.h"
#include "tools/uToolTexts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tools {

QString QMDiffSyncCopyNItemsL2R()
{
    return ToolText("QMDiffSyncCopyNItemsL2R", "Copy %s item(s) from left to right");
}
QString QMDiffSyncCopyNItemsR2L()
{
    return ToolText("QMDiffSyncCopyNItemsR2L", "Copy %s item(s) from right to left");
}
QString QMDiffSyncMoveNItemsL2R()
{
    return ToolText("QMDiffSyncMoveNItemsL2R", "Move %s item(s) from left to right");
}
QString QMDiffSyncMoveNItemsR2L()
{
    return ToolText("QMDiffSyncMoveNItemsR2L", "Move %s item(s) from right to left");
}
QString QMDiffSyncDeleteNItemsL()
{
    return ToolText("QMDiffSyncDeleteNItemsL", "Delete %s item(s) from left");
}
QString QMDiffSyncDeleteNItemsR()
{
    return ToolText("QMDiffSyncDeleteNItemsR", "Delete %s item(s) from right");
}
QString QMDiffSyncUnlistedEntries()
{
    return ToolText("QMDiffSyncUnlistedEntries",
                    "These folders hold items the comparison did not show; they are deleted with them:");
}

TfrmDiffOps::TfrmDiffOps(QWidget *parent)
    : QDialog(parent)
    , chkCpLTR(new QCheckBox(this))
    , chkCpRTL(new QCheckBox(this))
    , chkMvLTR(new QCheckBox(this))
    , chkMvRTL(new QCheckBox(this))
    , chkDelL(new QCheckBox(this))
    , chkDelR(new QCheckBox(this))
    , chkConfirmOverwrites(new QCheckBox(QStringLiteral("Confirm overwrite on collision"), this))
    , chkDel2Recycle(new QCheckBox(QStringLiteral("Move deleted items to the Recycle Bin"), this))
    , edLeftDest(new QLineEdit(this))
    , edRightDest(new QLineEdit(this))
    , lblUnlisted(new QLabel(this))
    , BtnOK(new QPushButton(QStringLiteral("&OK"), this))
    , BtnCancel(new QPushButton(QStringLiteral("&Cancel"), this))
    , pnlMoveCopy(new QWidget(this))
    , pnlDelete(new QWidget(this))
{
    setWindowTitle(QStringLiteral("Sync operations"));
    setModal(true);
    edLeftDest->setReadOnly(true);
    edRightDest->setReadOnly(true);
    chkConfirmOverwrites->setChecked(true);
    chkDel2Recycle->setChecked(true);
    lblUnlisted->setWordWrap(true);
    // A folder name may hold characters that look like markup; as plain text they appear as they
    // are.
    lblUnlisted->setTextFormat(Qt::PlainText);
    lblUnlisted->hide();

    auto *moveCopy = new QVBoxLayout(pnlMoveCopy);
    // The boxes were created as children of the dialog. Adding them to a panel's layout makes them
    // children of the panel, so hiding the panel hides them too.
    for (QWidget *widget : std::initializer_list<QWidget *>{chkCpLTR, chkCpRTL, chkMvLTR, chkMvRTL})
        moveCopy->addWidget(widget);
    moveCopy->addWidget(new QLabel(QStringLiteral("Destination for right to left operations"), pnlMoveCopy));
    moveCopy->addWidget(edLeftDest);
    moveCopy->addWidget(new QLabel(QStringLiteral("Destination for left to right operations"), pnlMoveCopy));
    moveCopy->addWidget(edRightDest);
    moveCopy->addWidget(chkConfirmOverwrites);
    auto *deletion = new QVBoxLayout(pnlDelete);
    for (QWidget *widget : std::initializer_list<QWidget *>{chkDelL, chkDelR, chkDel2Recycle, lblUnlisted})
        deletion->addWidget(widget);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnlMoveCopy);
    layout->addWidget(pnlDelete);
    layout->addLayout(buttons);
    // Ties the dialog to its size hint, so it shrinks or grows when the panels are swapped or the
    // list of unlisted folders appears.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &TfrmDiffOps::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdatePanels();
}

void TfrmDiffOps::SetOperation(TSyncOperation Value)
{
    FOperation = Value;
    UpdatePanels();
}

void TfrmDiffOps::SetLeftDest(const QString &Value)
{
    FLeftDest = Value;
    edLeftDest->setText(Value);
}

void TfrmDiffOps::SetRightDest(const QString &Value)
{
    FRightDest = Value;
    edRightDest->setText(Value);
}

void TfrmDiffOps::SetUnlistedFolders(const QStringList &Folders)
{
    lblUnlisted->setText(QMDiffSyncUnlistedEntries() + u'\n' + Folders.join(u'\n'));
    lblUnlisted->setVisible(!Folders.isEmpty());
}

// Copies and moves share one panel. The panels decide what is seen, not what runs: a filled list
// belonging to the hidden panel would still be ticked and run.
void TfrmDiffOps::UpdatePanels()
{
    pnlMoveCopy->setVisible(FOperation != soDelete);
    pnlDelete->setVisible(FOperation == soDelete);
}

void TfrmDiffOps::showEvent(QShowEvent *event)
{
    // The lists are public members without setters, so this is where the dialog learns what they
    // hold.
    UpdateCheckBoxes();
    QDialog::showEvent(event);
}

void TfrmDiffOps::UpdateCheckBoxes()
{
    const std::tuple<QCheckBox *, const QStringList &, QString> boxes[] = {
        {chkCpLTR, lstCopyLTR, QMDiffSyncCopyNItemsL2R()}, {chkCpRTL, lstCopyRTL, QMDiffSyncCopyNItemsR2L()},
        {chkMvLTR, lstMoveLTR, QMDiffSyncMoveNItemsL2R()}, {chkMvRTL, lstMoveRTL, QMDiffSyncMoveNItemsR2L()},
        {chkDelL, lstDelL, QMDiffSyncDeleteNItemsL()},     {chkDelR, lstDelR, QMDiffSyncDeleteNItemsR()},
    };
    for (const auto &[box, list, caption] : boxes) {
        // Each item takes two lines of its list, so 6 lines are shown as 3 items.
        box->setText(QString(caption).arg(list.size() / 2));
        box->setChecked(!list.isEmpty());
        box->setEnabled(!list.isEmpty());
    }
}

void TfrmDiffOps::BtnOKClick()
{
    using namespace fileops;
    const TOperationKind deletion = chkDel2Recycle->isChecked() ? okRecycle : okKill;
    // The order here is the order of running: copies, then moves, then deletions. Deletions carry
    // an empty destination.
    const std::tuple<QCheckBox *, TOperationKind, QString, const QStringList &> operations[] = {
        {chkCpLTR, okCopy, edRightDest->text(), lstCopyLTR}, {chkCpRTL, okCopy, edLeftDest->text(), lstCopyRTL},
        {chkMvLTR, okMove, edRightDest->text(), lstMoveLTR}, {chkMvRTL, okMove, edLeftDest->text(), lstMoveRTL},
        {chkDelL, deletion, QString(), lstDelL},             {chkDelR, deletion, QString(), lstDelR},
    };
    // With nothing ticked the queue stays empty, and RunNextOperation closes the dialog as
    // accepted at once.
    FPending.clear();
    for (const auto &[box, kind, destination, list] : operations)
        if (box->isEnabled() && box->isChecked())
            FPending.append({kind, destination, list});
    RunNextOperation();
}

void TfrmDiffOps::RunNextOperation()
{
    // Reached when the last operation has ended and also when a cancel has emptied the queue; the
    // dialog closes as accepted either way.
    if (FPending.isEmpty()) {
        setEnabled(true);
        accept();
        return;
    }
    RunFileOperation(FPending.takeFirst());
}

void TfrmDiffOps::RunFileOperation(const TPendingOperation &Operation)
{
    using namespace fileops;
    // The worker takes its progress window with it when it goes, and goes
    // by itself once it has ended.
    auto *window = new TfrmFileOpProgr;
    auto *worker = new TtrdFileOperations(window->Control());
    worker->FreeOnTerminate = true;
    worker->OperationKind = Operation.Kind;
    worker->SrcAndDstPopulatedByCaller = true;
    worker->UseSystemForFileOperationsForVistaUp = false;
    worker->ListPaths = Operation.List;
    worker->DestPath = Operation.Destination;
    if (!chkConfirmOverwrites->isChecked())
        worker->ActOnExistingDestination = aqConfirmOnce;
    window->SetCurrentThread(worker);
    window->ThreadRunning = true;
    // The comparison shown again afterwards tells how the operations went;
    // an alert for each of them would only pile up in the corner.
    window->ShowDesktopAlert = false;
    // Whether the operation was cancelled is read before its window hears of
    // the end: the window closes then, and a close counts as a cancel. Read
    // any later, every operation would seem cancelled and stop the next one.
    const PFileOpControl control = window->Control();
    const QPointer<TfrmDiffOps> self(this);
    // Replaces the handler found on the worker but keeps a copy and calls it, so whoever set it
    // still hears of the end. The QPointer covers a dialog destroyed meanwhile, and the queued
    // call makes OperationEnded run from the dialog's own event loop, not inside the worker's
    // handler.
    worker->FOnThreadEnds = [self, control, windowEnds = worker->FOnThreadEnds](TThreadWithDesktopAlert *Sender) {
        const bool cancelled = control->IsCancelled();
        if (windowEnds)
            windowEnds(Sender);
        if (self)
            QMetaObject::invokeMethod(
                self, [self, cancelled] { self->OperationEnded(cancelled); }, Qt::QueuedConnection);
    };
    // Disabled before the worker starts, so that neither a second OK nor a close can come in
    // between.
    setEnabled(false);
    worker->start();
}

void TfrmDiffOps::OperationEnded(bool Cancelled)
{
    // A cancelled or failed operation stops the ones after it: deleting
    // what a cancelled copy was to replace would lose data.
    if (Cancelled)
        FPending.clear();
    RunNextOperation();
}

void TfrmDiffOps::reject()
{
    // Escape and the window's close button come through here as well as the Cancel button, so one
    // test covers all three.
    if (isEnabled())
        QDialog::reject();
}

} // namespace tools
