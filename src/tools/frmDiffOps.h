#pragma once

#include "fileops/trdFileOperations.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tools {

enum TSyncOperation { soCopy, soMove, soDelete };

QString QMDiffSyncCopyNItemsL2R();
QString QMDiffSyncCopyNItemsR2L();
QString QMDiffSyncMoveNItemsL2R();
QString QMDiffSyncMoveNItemsR2L();
QString QMDiffSyncDeleteNItemsL();
QString QMDiffSyncDeleteNItemsR();
QString QMDiffSyncUnlistedEntries();

// Confirms the synchronisation of a folder comparison: how many items each
// operation concerns, which ones to run, the collision and trash choices;
// then runs the chosen operations one after the other through the
// file-operation worker, with itself disabled until the last has ended.
class TfrmDiffOps : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDiffOps(QWidget *parent = nullptr);

    TSyncOperation Operation() const { return FOperation; }
    void SetOperation(TSyncOperation Value);
    QString LeftDest() const { return FLeftDest; }
    QString RightDest() const { return FRightDest; }
    void SetLeftDest(const QString &Value);
    void SetRightDest(const QString &Value);
    // Folders to delete that hold entries the comparison did not list
    // (hidden, masked out, not descended into): they go with the folder.
    void SetUnlistedFolders(const QStringList &Folders);

    // Two lines per item: copies and moves the source then the
    // destination, deletions the path then an empty line.
    QStringList lstCopyLTR;
    QStringList lstCopyRTL;
    QStringList lstMoveLTR;
    QStringList lstMoveRTL;
    QStringList lstDelL;
    QStringList lstDelR;

    QCheckBox *chkCpLTR;
    QCheckBox *chkCpRTL;
    QCheckBox *chkMvLTR;
    QCheckBox *chkMvRTL;
    QCheckBox *chkDelL;
    QCheckBox *chkDelR;
    QCheckBox *chkConfirmOverwrites;
    QCheckBox *chkDel2Recycle;
    QLineEdit *edLeftDest;
    QLineEdit *edRightDest;
    QLabel *lblUnlisted;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

    // Refused while an operation runs: its end closes the dialog.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct TPendingOperation {
        fileops::TOperationKind Kind;
        QString Destination;
        QStringList List;
    };

    void UpdatePanels();
    void UpdateCheckBoxes();
    void BtnOKClick();
    // Starts the next pending operation, or closes with OK when none is left.
    void RunNextOperation();
    void RunFileOperation(const TPendingOperation &Operation);
    void OperationEnded(bool Cancelled);

    TSyncOperation FOperation = soCopy;
    QString FLeftDest;
    QString FRightDest;
    QWidget *pnlMoveCopy;
    QWidget *pnlDelete;
    QList<TPendingOperation> FPending;
};

} // namespace tools
