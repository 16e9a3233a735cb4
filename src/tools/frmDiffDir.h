#pragma once

#include "foundation/uColors.h"
#include "tools/frmComparisonProgress.h"
#include "tools/frmDiffOps.h"
#include "tools/trdCompare.h"
#include "tools/uFolderDiff.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeView;

namespace tools {

class TFrameDiffDir;

QString QMDiffSamePath();
QString QMDiffErrLeftPath();
QString QMDiffErrRightPath();
QString QMDiffSyncNothingToDo();

// The rows of a comparison as one tree shared by both views: columns 0-2
// show the left entry, 3-5 the right one, 6 the mark.
class TFolderDiffModel : public QAbstractItemModel {
public:
    enum { colName1, colSize1, colDate1, colName2, colSize2, colDate2, colMark, colCount };

    TFolderDiffModel(const TFrameDiffDir &Frame, QObject *parent);

    // Shows the rows of a finished comparison as it linked them.
    void Reload(const QList<TFolderDiffItem *> &Roots);
    // Appends rows handed over by a running comparison below their parent
    // rows, which were handed over before them.
    void AddRows(const std::vector<TFolderDiffItem *> &Rows);
    // The rows shown below a row, or the root rows for none.
    const QList<TFolderDiffItem *> &Children(const TFolderDiffItem *row) const;
    QList<TFolderDiffItem *> RowsInTreeOrder() const;
    TFolderDiffItem *Row(const QModelIndex &index) const;
    QModelIndex IndexOf(const TFolderDiffItem *row, int column = 0) const;
    void MarksChanged();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const TFrameDiffDir &FFrame;
    // The model's own lists, so that it never reads the comparison's while
    // a worker fills them.
    QHash<const TFolderDiffItem *, QList<TFolderDiffItem *>> FChildren;
    QHash<const TFolderDiffItem *, int> FPosition;
};

// Side-by-side view of a folder comparison: the two trees, the options,
// the display filters, marks and the requests to view, edit or compare.
class TFrameDiffDir : public QWidget {
    Q_OBJECT
public:
    explicit TFrameDiffDir(QWidget *parent = nullptr);
    ~TFrameDiffDir() override;

    void OpenFolder1(const QString &Foldername);
    void OpenFolder2(const QString &Foldername);
    QString Folder1() const { return FDiff->FolderPath1; }
    QString Folder2() const { return FDiff->FolderPath2; }
    void Reset();
    void ResetAndCompare();
    // Runs the comparison under the modal progress window; returns when it
    // ended.
    void DoCompare();
    void SaveDiffReport(const QString &ReportPath);

    const TFolderDiff &Comparison() const { return *FDiff; }
    const TFolderDiffOptions &Options() const { return FDiff->Options; }
    // Sets the options at once and compares again.
    void SetOptions(const TFolderDiffOptions &Value);
    void SetIgnoreNameCase(bool Value);
    void SetRecursive(bool Value);
    void SetIgnoreDate(bool Value);
    void SetIgnoreContent(bool Value);

    bool ShowDiffOnBoth() const { return FShowDiffOnBoth; }
    bool ShowDiffOnLeft() const { return FShowDiffOnLeft; }
    bool ShowDiffOnRight() const { return FShowDiffOnRight; }
    bool ShowSimilar() const { return FShowSimilar; }
    void SetShowDiffOnBoth(bool Value);
    void SetShowDiffOnLeft(bool Value);
    void SetShowDiffOnRight(bool Value);
    void SetShowSimilar(bool Value);
    void SetItemsVisibility();

    bool FocusFirstDiff();
    bool FocusLastDiff();
    bool FocusNextDiff();
    bool FocusPrevDiff();
    void CopyDiffLTR(bool OnlySelectedDiff);
    void CopyDiffRTL(bool OnlySelectedDiff);

    static bool OperationAllowed(int Tag, const TFolderDiffItem &row);
    void MarkOperation(TOperationTodo op, bool All);
    void UpdateActions();
    QString StatusText(const TFolderDiffItem &row) const;
    QString StatusLine() const;

    // Runs the copies and moves marked (or, with none marked, the
    // differences proposed), after the sync dialog; says so when there is
    // nothing to do.
    void Synchronize();
    // Runs the deletions marked, after the sync dialog; the user has
    // confirmed them.
    void ExecuteDeletions();

    void CompareFocusedFiles();
    void ViewLeftFile();
    void ViewRightFile();
    void EditLeftFile();
    void EditRightFile();

    // The action with this tag (1-12 marks and requests; 0 clear marks).
    QAction *ActionForTag(int Tag) const;
    QAction *SynchronizeAction() const { return actSynchronize; }
    QAction *ClearOpsAction() const { return actClearOps; }
    QTreeView *LeftTree() const { return VTVDir; }
    QTreeView *RightTree() const { return VTVDir2; }
    TFolderDiffModel *Model() const { return FModel; }
    TformComparisonProgress *ProgressWindow() const { return FProgress; }
    QLabel *TotalItemsLabel() const { return stbLblTotalItems; }
    // Tests only: runs on the comparison's threads each time a row is
    // handed over to the views, with the number handed over so far.
    void SetRowHandedOverHook(std::function<void(int)> Hook) { FDiff->RowHandedOverHook = std::move(Hook); }

    foundation::TColor ColorModified() const { return FClrModif; }
    foundation::TColor ColorAdded() const { return FClrAdd; }
    foundation::TColor ColorDeleted() const { return FClrDel; }
    void SetColorModified(foundation::TColor Value) { FClrModif = Value; }
    void SetColorAdded(foundation::TColor Value) { FClrAdd = Value; }
    void SetColorDeleted(foundation::TColor Value) { FClrDel = Value; }

    std::function<void(const QString &)> OnQuickViewWanted;
    std::function<void(const QString &)> OnEditWanted;
    std::function<void(const QString &, const QString &)> OnFileCompareWanted;

Q_SIGNALS:
    // A comparison ended and its results are shown.
    void Compared();

private:
    void BuildControls();
    void BuildActions();
    void ShowOptions();
    void ApplyMask(QComboBox *box, bool exclude);
    // Puts the rows the running comparison has finished into the views.
    void ShowFinishedRows();
    void CompareThreadTerminated();
    // Aborts a running comparison; its worker is left to end on its own
    // with the comparison it reads, and the frame goes on with a new one.
    void StopComparison();
    bool PassesDisplayFilters(const TFolderDiffItem &row) const;
    void ShowCounts();
    void ClearResults();
    bool ValidFolders();
    TFolderDiffItem *FocusedRow() const;
    QList<TFolderDiffItem *> RowsInTreeOrder() const;
    bool FocusDiffFrom(int start, int step);
    void FocusRow(const TFolderDiffItem *row);
    void SetSubtreeOperation(TFolderDiffItem &row, TOperationTodo op);
    void ProposeDifferencesIfUnmarked();
    void MirrorExpansion(QTreeView *from, const QModelIndex &index, bool expanded);
    void ConfirmDeletion(TOperationTodo op);
    // Whether the row's entry on that side is still on disk as what was
    // listed.
    bool ExistsOnSide(const TFolderDiffItem &row, bool left) const;
    // Where the row's entry goes on the other side: the partner's path, or
    // below the destination of its parent row.
    QString DestinationOf(const TFolderDiffItem &row, bool toRight) const;
    // Source and destination pairs for the rows marked with op, in tree
    // order.
    QStringList TransferList(TOperationTodo op, bool fromLeft) const;
    // Paths of the rows to delete on one side, contents before folders.
    QStringList DeletionList(bool left) const;
    QStringList FoldersWithUnlistedEntries(const QStringList &Deletions, bool left) const;
    void RunSyncDialog(TfrmDiffOps &Dialog);
    void RequestFor(const std::function<void(const QString &)> &request, bool left);

    // Shared with the running worker.
    std::shared_ptr<TFolderDiff> FDiff;
    std::shared_ptr<TCompareControl> FControl;
    QPointer<TTrdCompare> trdCompare;
    // Counts the runs, so that the end of a stopped one is not taken for
    // the end of the next.
    quint64 FRun = 0;
    // Rows reach the views as often as the progress is refreshed.
    QTimer FRowsTimer;
    QPointer<TformComparisonProgress> FProgress;
    bool FShowDiffOnBoth = true;
    bool FShowDiffOnLeft = true;
    bool FShowDiffOnRight = true;
    bool FShowSimilar = true;
    bool FChanging = false;
    foundation::TColor FClrModif = 0xDDDDFF;
    foundation::TColor FClrAdd = 0xBBBBFF;
    foundation::TColor FClrDel = 0xBBBBFF;

    TFolderDiffModel *FModel;
    QLineEdit *edPathA;
    QLineEdit *edPathB;
    QTreeView *VTVDir;
    QTreeView *VTVDir2;
    QCheckBox *chkIgnoreNameCase;
    QCheckBox *chkRecursive;
    QCheckBox *chkIgnoreDate;
    QCheckBox *chkIgnoreContent;
    QCheckBox *chkIgnoreReparse;
    QCheckBox *chkIgnoreHardLinks;
    QCheckBox *chkShowLeft;
    QCheckBox *chkShowRight;
    QCheckBox *chkShowSimilar;
    QCheckBox *chkShowDifferent;
    QComboBox *cbFileMask;
    QComboBox *cbFileMaskExclude;
    QLabel *stbLblStatus;
    QLabel *stbLblMod;
    QLabel *stbLblAdd;
    QLabel *stbLblDel;
    QLabel *stbLblTotalItems;
    QList<QAction *> FTaggedActions; // index = tag, 1..12
    QAction *actClearOps;
    QAction *actSynchronize;
};

} // namespace tools
