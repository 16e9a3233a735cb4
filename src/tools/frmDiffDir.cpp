/*
 * Compares two folders in a worker thread and shows the result as two trees side by side, from
 * which differences can be marked, copied, moved or deleted. Both trees read one model, which
 * keeps its own child lists and points at rows owned by the comparison object. During a run a
 * timer moves finished rows into the model; when the thread ends, the model is reloaded from the
 * final tree. Marks sit in the rows themselves and are turned into path lists for a dialog that
 * carries them out, after which the folders are compared anew. Rows must leave the model before
 * the comparison that owns them is cleared.
 */
#include "tools/frmDiffDir.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/uThreadReaper.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "panels/frmLVControler.h"
#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "platform/RawFile.h"
#include "tools/frmComparisonProgress.h"
#include "tools/trdCompare.h"
#include "tools/uToolTexts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include <sys/stat.h>

namespace tools {

QString QMDiffSamePath()
{
    return ToolText("QMDiffSamePath", "The two paths are identical");
}
QString QMDiffErrLeftPath()
{
    return ToolText("QMDiffErrLeftPath", "The left folder is invalid or not supported");
}
QString QMDiffErrRightPath()
{
    return ToolText("QMDiffErrRightPath", "The right folder is invalid or not supported");
}
QString QMDiffSyncNothingToDo()
{
    return ToolText("QMDiffSyncNothingToDo",
                    "There is nothing to synchronise: no item is missing on one side or newer on one side.");
}

namespace {

// The index is the operation tag: BuildActions reads one caption for each tag from 0 up to
// otEditRight. A tag added to the enum needs its caption at the same place here, or the later
// actions get wrong names.
const char *const ActionCaptions[] = {
    "Mark as nothing to do",  "Mark for copy left to right", "Mark for copy right to left", "Mark for move left to right",
    "Mark for move right to left", "Suppress from left",     "Suppress from right",         "Suppress from both sides",
    "Compare files",          "Quick view left file",       "Quick view right file",       "Edit left file",
    "Edit right file",
};

// Decides where the next/previous navigation stops: a row found on one side, or a pair marked as
// modified.
bool IsDifference(const TFolderDiffItem &row)
{
    return row.Existence != esBoth || row.Modified;
}

// Gives null when the row has no item on that side, so callers test the result or make sure
// beforehand that the item exists.
const TFolderItem *SideEntry(const TFolderDiffItem &row, bool left)
{
    return left ? row.FolderItem1 : row.FolderItem2;
}

// The three deletions share one sign, so the sign alone does not tell which side is affected. An
// unmarked row gives an empty text.
QString MarkText(const TFolderDiffItem &row)
{
    switch (row.OperationTodo) {
    case otCopyLTR:
        return QStringLiteral("→");
    case otCopyRTL:
        return QStringLiteral("←");
    case otMoveLTR:
        return QStringLiteral("⇒");
    case otMoveRTL:
        return QStringLiteral("⇐");
    case otDelLeft:
    case otDelRight:
    case otDelBoth:
        return QStringLiteral("✕");
    default:
        return {};
    }
}

} // namespace

// The frame is still being built when it creates this model, so the constructor just stores the
// reference. It is used later, when data() asks for colours and status texts.
TFolderDiffModel::TFolderDiffModel(const TFrameDiffDir &Frame, QObject *parent)
    : QAbstractItemModel(parent)
    , FFrame(Frame)
{
}

// Copies the tree into two tables: FChildren maps a parent to its rows, with null standing for the
// top level, and FPosition maps a row to its place among its siblings. The views read these tables
// and not ChildrenItems, so AddRows can extend them while a comparison is still running.
void TFolderDiffModel::Reload(const QList<TFolderDiffItem *> &Roots)
{
    beginResetModel();
    FChildren.clear();
    FPosition.clear();
    if (!Roots.isEmpty())
        FChildren.insert(nullptr, Roots);
    // Work list in place of recursion. The order in which folders leave it does not matter, since
    // each sibling list is stored whole.
    QList<TFolderDiffItem *> pending = Roots;
    for (int i = 0; i < Roots.size(); ++i)
        FPosition.insert(Roots[i], i);
    while (!pending.isEmpty()) {
        const TFolderDiffItem *row = pending.takeLast();
        if (row->ChildrenItems.isEmpty())
            continue;
        FChildren.insert(row, row->ChildrenItems);
        // The position is stored so that IndexOf needs no search: the third child of a folder gets
        // 2.
        for (int i = 0; i < row->ChildrenItems.size(); ++i) {
            FPosition.insert(row->ChildrenItems[i], i);
            pending << row->ChildrenItems[i];
        }
    }
    endResetModel();
}

// Adds rows while a comparison runs. Each row's parent must be in the model already or come
// earlier in the same batch, because the insertion is announced under the parent's index.
void TFolderDiffModel::AddRows(const std::vector<TFolderDiffItem *> &Rows)
{
    // One insertion per parent, parents in the order they first appear: a
    // parent row comes before its children, so it is shown before them.
    QList<const TFolderDiffItem *> parents;
    QHash<const TFolderDiffItem *, QList<TFolderDiffItem *>> added;
    for (TFolderDiffItem *row : Rows) {
        QList<TFolderDiffItem *> &group = added[row->ParentItem];
        // An empty group means this parent is met for the first time, so it is noted once however
        // many of its rows the batch holds.
        if (group.isEmpty())
            parents << row->ParentItem;
        group << row;
    }
    for (const TFolderDiffItem *parent : std::as_const(parents)) {
        const QList<TFolderDiffItem *> &group = added[parent];
        // Looked up inside the loop, after the earlier groups went in: the parent may itself be a
        // new row of this batch and have no index before that.
        const QModelIndex parentIndex = IndexOf(parent);
        QList<TFolderDiffItem *> &siblings = FChildren[parent];
        const int first = int(siblings.size());
        // Qt wants the range, both ends included, before the list changes. With 3 rows present and
        // 2 new ones, first is 3 and last is 4.
        beginInsertRows(parentIndex, first, first + int(group.size()) - 1);
        for (TFolderDiffItem *row : group) {
            FPosition.insert(row, int(siblings.size()));
            siblings << row;
        }
        endInsertRows();
    }
}

// Looks up without inserting, so asking about a file or an unknown row leaves the table as it is.
// The shared empty list lets it return a reference in that case too.
const QList<TFolderDiffItem *> &TFolderDiffModel::Children(const TFolderDiffItem *row) const
{
    static const QList<TFolderDiffItem *> none;
    const auto found = FChildren.constFind(row);
    return found == FChildren.cend() ? none : *found;
}

// Depth first, each parent directly before its own subtree. TransferList relies on this order to
// name a folder before its contents, and SetItemsVisibility and DeletionList use its reverse.
QList<TFolderDiffItem *> TFolderDiffModel::RowsInTreeOrder() const
{
    QList<TFolderDiffItem *> order;
    const std::function<void(const QList<TFolderDiffItem *> &)> visit = [&](const QList<TFolderDiffItem *> &rows) {
        for (TFolderDiffItem *row : rows) {
            order << row;
            visit(Children(row));
        }
    };
    visit(Children(nullptr));
    return order;
}

// An invalid index gives null, which is also the key of the top level, so index() and rowCount()
// need no special case for the root.
TFolderDiffItem *TFolderDiffModel::Row(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TFolderDiffItem *>(index.internalPointer()) : nullptr;
}

// A null row, or one the model does not hold, gives an invalid index. Qt takes that for the root,
// so callers should pass rows that are in the model.
QModelIndex TFolderDiffModel::IndexOf(const TFolderDiffItem *row, int column) const
{
    const auto found = FPosition.constFind(row);
    if (!row || found == FPosition.cend())
        return {};
    return createIndex(*found, column, const_cast<TFolderDiffItem *>(row));
}

// A changed range has to lie under one parent, so there is one signal per sibling list, from its
// first row to the last column of its last row. All levels are covered because marking a folder
// changes its subtree as well.
void TFolderDiffModel::MarksChanged()
{
    for (const QList<TFolderDiffItem *> &rows : std::as_const(FChildren))
        if (!rows.isEmpty())
            Q_EMIT dataChanged(IndexOf(rows.first()), IndexOf(rows.last(), colCount - 1));
}

// Bounds are checked here because views may ask for places that do not exist. The row pointer
// travels in the index and is what Row() reads back.
QModelIndex TFolderDiffModel::index(int row, int column, const QModelIndex &parent) const
{
    const QList<TFolderDiffItem *> &rows = Children(Row(parent));
    if (row < 0 || row >= rows.size() || column < 0 || column >= colCount)
        return {};
    return createIndex(row, column, rows[row]);
}

QModelIndex TFolderDiffModel::parent(const QModelIndex &child) const
{
    const TFolderDiffItem *row = Row(child);
    return row && row->ParentItem ? IndexOf(row->ParentItem) : QModelIndex();
}

// By Qt's convention for trees, children hang below the first column, so the other columns report
// none.
int TFolderDiffModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(Children(Row(parent)).size());
}

int TFolderDiffModel::columnCount(const QModelIndex &) const
{
    return colCount;
}

Qt::ItemFlags TFolderDiffModel::flags(const QModelIndex &index) const
{
    const TFolderDiffItem *row = Row(index);
    // A file never holds rows: the views neither ask it for any nor expand
    // it when they expand everything.
    if (row && !row->IsFolder)
        return QAbstractItemModel::flags(index) | Qt::ItemNeverHasChildren;
    return QAbstractItemModel::flags(index);
}

// The left item's three columns come first, then the right item's three, then the mark. The column
// is reduced to a side and a field: 0 is the name, 1 the size and 2 the date.
QVariant TFolderDiffModel::data(const QModelIndex &index, int role) const
{
    const TFolderDiffItem *row = Row(index);
    if (!row)
        return {};
    const int column = index.column();
    // Handled before the side is worked out, since the mark belongs to neither item and would give
    // a field outside 0 to 2.
    if (column == colMark)
        return role == Qt::DisplayRole ? QVariant(MarkText(*row)) : QVariant();
    const bool left = column <= colDate1;
    const TFolderItem *entry = SideEntry(*row, left);
    // Counts from the first column of the side: the column after colName2 gives 1, the size, just
    // as colSize1 does on the left.
    const int field = left ? column : column - colName2;
    switch (role) {
    case Qt::DisplayRole:
        // A deep copy: the names refer to text the comparison frees.
        if (field == 0)
            return QStringView(entry ? entry->Name : row->DisplayName).toString();
        // A missing item still shows the row's display name, from the branch above, so both trees
        // name the row. Its size and date stay blank.
        if (!entry)
            return {};
        if (field == 1)
            return entry->IsFolder ? QString() : foundation::FormatFileSize(-1, double(entry->Size));
        // ModDate counts nanoseconds since the epoch and Qt wants milliseconds: 1500000000 becomes
        // 1500, that is 1.5 seconds.
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(entry->ModDate / 1000000).toLocalTime(),
                                  QLocale::ShortFormat);
    case Qt::TextAlignmentRole:
        return field == 0 ? QVariant() : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // A modified pair has the same colour in both trees. A one-sided row is coloured where the
        // item exists and hatched grey where it is missing.
        if (row->Existence == esBoth && row->Modified)
            return QBrush(foundation::ColorToQColor(FFrame.ColorModified()));
        if (row->Existence == esLeft)
            return left ? QBrush(foundation::ColorToQColor(FFrame.ColorDeleted())) : QBrush(Qt::gray, Qt::BDiagPattern);
        if (row->Existence == esRight)
            return left ? QBrush(Qt::gray, Qt::BDiagPattern) : QBrush(foundation::ColorToQColor(FFrame.ColorAdded()));
        return {};
    case Qt::ToolTipRole:
        return FFrame.StatusText(*row);
    default:
        return {};
    }
}

// The captions repeat for each side, so section modulo 3 picks them: sections 1 and 4 both read
// "Size". The mark column has no caption.
QVariant TFolderDiffModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section == colMark)
        return {};
    static const char *const captions[] = {"Item Name", "Size", "Date"};
    return QString::fromLatin1(captions[section % 3]);
}

// The comparison and its control are shared pointers because the worker holds them too and may
// outlive the frame's interest in them. The build order matters: actions are added to the trees,
// ShowOptions sets the boxes, and UpdateActions needs both the actions and the selection.
TFrameDiffDir::TFrameDiffDir(QWidget *parent)
    : QWidget(parent)
    , FDiff(std::make_shared<TFolderDiff>())
    , FControl(std::make_shared<TCompareControl>())
    , FModel(new TFolderDiffModel(*this, this))
{
    BuildControls();
    BuildActions();
    ShowOptions();
    UpdateActions();
    // While a comparison runs, finished rows are shown twice a second. DoCompare starts the timer.
    FRowsTimer.setInterval(500);
    connect(&FRowsTimer, &QTimer::timeout, this, &TFrameDiffDir::ShowFinishedRows);
}

TFrameDiffDir::~TFrameDiffDir()
{
    // A running worker reads the comparison this frame owns, and the views
    // show its rows until they go.
    StopComparison();
    FModel->Reload({});
}

namespace {

// A comparison with the folders, options and hooks of Other, and no results.
std::shared_ptr<TFolderDiff> NewComparisonLike(const TFolderDiff &Other)
{
    auto comparison = std::make_shared<TFolderDiff>();
    comparison->Options = Other.Options;
    comparison->FolderPath1 = Other.FolderPath1;
    comparison->FolderPath2 = Other.FolderPath2;
    comparison->FolderOpenableHook = Other.FolderOpenableHook;
    comparison->RowHandedOverHook = Other.RowHandedOverHook;
    return comparison;
}

} // namespace

// Gives up a running comparison without waiting for it and does nothing when none runs. The model
// still points at rows of the old comparison when this returns, so both callers empty it right
// afterwards.
void TFrameDiffDir::StopComparison()
{
    if (!trdCompare)
        return;
    FControl->Abort();
    // Whatever the ended worker posted is for a run that is over.
    ++FRun;
    // A worker stuck in a system call (a hung mount) is not waited for: it
    // keeps the comparison it reads, and the frame goes on with a new one.
    foundation::ReapWhenFinished(std::exchange(trdCompare, nullptr));
    // Folders, options and hooks carry over, so the frame can compare again at once. The old
    // object lives on for as long as the worker holds it.
    FDiff = NewComparisonLike(*FDiff);
    // A new control, because the old one must stay aborted for the worker that still reads it.
    FControl = std::make_shared<TCompareControl>();
    // The window refers to the control it was given, so it has to be pointed at the new one before
    // the old one can go.
    if (FProgress)
        FProgress->SetControl(*FControl);
    FRowsTimer.stop();
    if (FProgress) {
        FProgress->SetThreadFinished(true);
        FProgress->close();
    }
}

// Builds one model with two views, each hiding the other side's columns. Selection, scrolling and
// expansion are tied together so that a row stays level with its counterpart.
void TFrameDiffDir::BuildControls()
{
    edPathA = new QLineEdit(this);
    edPathB = new QLineEdit(this);
    VTVDir = new QTreeView(this);
    VTVDir2 = new QTreeView(this);
    for (QTreeView *tree : {VTVDir, VTVDir2}) {
        tree->setModel(FModel);
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setSelectionBehavior(QAbstractItemView::SelectRows);
        tree->setUniformRowHeights(true);
        tree->setContextMenuPolicy(Qt::ActionsContextMenu);
        tree->setAllColumnsShowFocus(true);
    }
    // One selection for both trees: a row chosen on one side is chosen on
    // the other.
    VTVDir2->setSelectionModel(VTVDir->selectionModel());
    for (int column = TFolderDiffModel::colName2; column <= TFolderDiffModel::colMark; ++column)
        VTVDir->setColumnHidden(column, true);
    for (int column = TFolderDiffModel::colName1; column <= TFolderDiffModel::colDate1; ++column)
        VTVDir2->setColumnHidden(column, true);
    // The mark is the last column of the model but is shown first in the right tree, which puts it
    // between the two lists.
    VTVDir2->header()->moveSection(TFolderDiffModel::colMark, 0);
    // Draws the branches and expand arrows in the right name column. The tree would otherwise use
    // the model's first column, which is hidden here.
    VTVDir2->setTreePosition(TFolderDiffModel::colName2);
    VTVDir->setColumnWidth(TFolderDiffModel::colName1, 300);
    VTVDir->setColumnWidth(TFolderDiffModel::colSize1, 100);
    VTVDir2->setColumnWidth(TFolderDiffModel::colName2, 300);
    VTVDir2->setColumnWidth(TFolderDiffModel::colSize2, 100);
    VTVDir2->setColumnWidth(TFolderDiffModel::colMark, 20);
    // Linking both ways does not loop: a scroll bar given the value it already has emits nothing.
    connect(VTVDir->verticalScrollBar(), &QScrollBar::valueChanged, VTVDir2->verticalScrollBar(), &QScrollBar::setValue);
    connect(VTVDir2->verticalScrollBar(), &QScrollBar::valueChanged, VTVDir->verticalScrollBar(), &QScrollBar::setValue);
    connect(VTVDir, &QTreeView::expanded, this, [this](const QModelIndex &i) { MirrorExpansion(VTVDir, i, true); });
    connect(VTVDir, &QTreeView::collapsed, this, [this](const QModelIndex &i) { MirrorExpansion(VTVDir, i, false); });
    connect(VTVDir2, &QTreeView::expanded, this, [this](const QModelIndex &i) { MirrorExpansion(VTVDir2, i, true); });
    connect(VTVDir2, &QTreeView::collapsed, this, [this](const QModelIndex &i) { MirrorExpansion(VTVDir2, i, false); });
    connect(VTVDir->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        stbLblStatus->setText(StatusLine());
        UpdateActions();
    });
    connect(VTVDir->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFrameDiffDir::UpdateActions);
    connect(VTVDir, &QTreeView::doubleClicked, this, &TFrameDiffDir::CompareFocusedFiles);
    connect(VTVDir2, &QTreeView::doubleClicked, this, &TFrameDiffDir::CompareFocusedFiles);
    // This signal also comes when the box merely loses focus. OpenFolder1 ignores an unchanged
    // path that is not empty, so tabbing through the box keeps the results.
    connect(edPathA, &QLineEdit::editingFinished, this, [this] { OpenFolder1(edPathA->text().trimmed()); });
    connect(edPathB, &QLineEdit::editingFinished, this, [this] { OpenFolder2(edPathB->text().trimmed()); });

    // Connected to clicked and not to toggled: ShowOptions sets the boxes from code, and with
    // toggled that would call the setters again and start further comparisons.
    const auto option = [this](const QString &caption, void (TFrameDiffDir::*setter)(bool)) {
        auto *box = new QCheckBox(caption, this);
        connect(box, &QCheckBox::clicked, this, [this, setter](bool checked) { (this->*setter)(checked); });
        return box;
    };
    chkIgnoreNameCase = option(QStringLiteral("Ignore name case"), &TFrameDiffDir::SetIgnoreNameCase);
    chkRecursive = option(QStringLiteral("Recursive"), &TFrameDiffDir::SetRecursive);
    chkIgnoreDate = option(QStringLiteral("Ignore date"), &TFrameDiffDir::SetIgnoreDate);
    chkIgnoreContent = option(QStringLiteral("Ignore content"), &TFrameDiffDir::SetIgnoreContent);
    // The two boxes without a setter of their own: their handlers write the option directly and
    // compare again.
    chkIgnoreReparse = new QCheckBox(QStringLiteral("Ignore Reparse Points"), this);
    chkIgnoreHardLinks = new QCheckBox(QStringLiteral("Ignore Hard Links"), this);
    connect(chkIgnoreReparse, &QCheckBox::clicked, this, [this](bool checked) {
        FDiff->Options.IgnoreReparse = checked;
        ResetAndCompare();
    });
    connect(chkIgnoreHardLinks, &QCheckBox::clicked, this, [this](bool checked) {
        FDiff->Options.IgnoreHardLinks = checked;
        ResetAndCompare();
    });
    chkShowLeft = option(QStringLiteral("Show files on left only"), &TFrameDiffDir::SetShowDiffOnLeft);
    chkShowRight = option(QStringLiteral("Show files on right only"), &TFrameDiffDir::SetShowDiffOnRight);
    chkShowSimilar = option(QStringLiteral("Show similar files"), &TFrameDiffDir::SetShowSimilar);
    chkShowDifferent = option(QStringLiteral("Show files that are different"), &TFrameDiffDir::SetShowDiffOnBoth);
    cbFileMask = new QComboBox(this);
    cbFileMaskExclude = new QComboBox(this);
    for (QComboBox *box : {cbFileMask, cbFileMaskExclude}) {
        box->setEditable(true);
        box->setToolTip(QStringLiteral("To filter the lists, type a file mask and press ENTER.\nOr select an existing "
                                       "file mask in the dropdown list.\nMasks support wildcards like * and ?"));
        box->addItems(foundation::FilterHistory);
    }
    connect(cbFileMask->lineEdit(), &QLineEdit::returnPressed, this, [this] { ApplyMask(cbFileMask, false); });
    connect(cbFileMaskExclude->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { ApplyMask(cbFileMaskExclude, true); });

    auto *options = new QGridLayout;
    const QList<QCheckBox *> boxes = {chkIgnoreNameCase, chkRecursive,   chkIgnoreDate, chkIgnoreContent,
                                      chkIgnoreReparse,  chkIgnoreHardLinks, chkShowLeft, chkShowRight,
                                      chkShowSimilar,    chkShowDifferent};
    // Fills the grid in columns of two: box 5 goes to row 1, column 2. The ten boxes take columns
    // 0 to 4, so the masks start at column 5.
    for (int i = 0; i < boxes.size(); ++i)
        options->addWidget(boxes[i], i % 2, i / 2);
    options->addWidget(new QLabel(QStringLiteral("Mask:"), this), 0, 5);
    options->addWidget(cbFileMask, 0, 6);
    options->addWidget(new QLabel(QStringLiteral("Exclusion mask:"), this), 1, 5);
    options->addWidget(cbFileMaskExclude, 1, 6);

    auto *splitter = new QSplitter(this);
    for (auto [path, tree] : {std::pair{edPathA, VTVDir}, std::pair{edPathB, VTVDir2}}) {
        auto *side = new QWidget(splitter);
        auto *column = new QVBoxLayout(side);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(path);
        column->addWidget(tree);
    }
    stbLblStatus = new QLabel(this);
    stbLblMod = new QLabel(this);
    stbLblAdd = new QLabel(this);
    stbLblDel = new QLabel(this);
    stbLblTotalItems = new QLabel(this);
    auto *status = new QHBoxLayout;
    for (QLabel *label : {stbLblMod, stbLblAdd, stbLblDel, stbLblTotalItems, stbLblStatus})
        status->addWidget(label);
    status->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addWidget(splitter, 1);
    layout->addLayout(status);
}

// Makes one action per tag and puts it in the context menus of both trees. The place in
// FTaggedActions equals the tag, which UpdateActions and ActionForTag rely on.
void TFrameDiffDir::BuildActions()
{
    for (int tag = 0; tag <= otEditRight; ++tag) {
        auto *action = new QAction(QString::fromUtf8(ActionCaptions[tag]), this);
        action->setData(tag);
        FTaggedActions << action;
        VTVDir->addAction(action);
        VTVDir2->addAction(action);
    }
    actClearOps = FTaggedActions[0];
    // Has no tag and is kept out of FTaggedActions, so UpdateActions sets its state separately.
    actSynchronize = new QAction(QStringLiteral("Synchronize"), this);
    actSynchronize->setToolTip(QStringLiteral("Carry out the marked copies and moves"));
    VTVDir->addAction(actSynchronize);
    VTVDir2->addAction(actSynchronize);
    // Copies and moves are just marked here and wait for Synchronize. Deletions, connected below,
    // ask at once and run on a yes.
    for (int tag : {otCopyLTR, otCopyRTL, otMoveLTR, otMoveRTL})
        connect(FTaggedActions[tag], &QAction::triggered, this, [this, tag] { MarkOperation(TOperationTodo(tag), false); });
    connect(actClearOps, &QAction::triggered, this, [this] { MarkOperation(otNone, false); });
    for (int tag : {otDelLeft, otDelRight, otDelBoth})
        connect(FTaggedActions[tag], &QAction::triggered, this, [this, tag] { ConfirmDeletion(TOperationTodo(tag)); });
    connect(FTaggedActions[otCompare], &QAction::triggered, this, &TFrameDiffDir::CompareFocusedFiles);
    connect(FTaggedActions[otQuickViewLeft], &QAction::triggered, this, &TFrameDiffDir::ViewLeftFile);
    connect(FTaggedActions[otQuickViewRight], &QAction::triggered, this, &TFrameDiffDir::ViewRightFile);
    connect(FTaggedActions[otEditLeft], &QAction::triggered, this, &TFrameDiffDir::EditLeftFile);
    connect(FTaggedActions[otEditRight], &QAction::triggered, this, &TFrameDiffDir::EditRightFile);
    connect(actSynchronize, &QAction::triggered, this, &TFrameDiffDir::Synchronize);
}

// A tag outside the list gives null, because value() returns a default where operator[] would be
// out of range.
QAction *TFrameDiffDir::ActionForTag(int Tag) const
{
    return FTaggedActions.value(Tag);
}

// Brings the boxes in line with the state. The four show switches belong to the frame; the others
// belong to the comparison's options and are carried over when StopComparison replaces it.
void TFrameDiffDir::ShowOptions()
{
    const TFolderDiffOptions &o = FDiff->Options;
    const std::pair<QCheckBox *, bool> states[] = {
        {chkIgnoreNameCase, o.IgnoreNameCase}, {chkRecursive, o.Recursive},
        {chkIgnoreDate, o.IgnoreDate},         {chkIgnoreContent, o.IgnoreContent},
        {chkIgnoreReparse, o.IgnoreReparse},   {chkIgnoreHardLinks, o.IgnoreHardLinks},
        {chkShowLeft, FShowDiffOnLeft},        {chkShowRight, FShowDiffOnRight},
        {chkShowSimilar, FShowSimilar},        {chkShowDifferent, FShowDiffOnBoth},
    };
    for (const auto &[box, state] : states)
        box->setChecked(state);
    cbFileMask->setCurrentText(o.Mask);
    cbFileMaskExclude->setCurrentText(o.MaskExclude);
}

// Runs when Enter is pressed in a mask box. Both dropdown lists are refilled, since they share one
// history.
void TFrameDiffDir::ApplyMask(QComboBox *box, bool exclude)
{
    const QString mask = box->currentText().trimmed();
    (exclude ? FDiff->Options.MaskExclude : FDiff->Options.Mask) = mask;
    foundation::AddToFilterHistory(mask);
    for (QComboBox *each : {cbFileMask, cbFileMaskExclude}) {
        // Read before clear(), which empties the edit line too, and put back once the list is
        // filled again.
        const QString text = each->currentText();
        const QSignalBlocker quiet(each);
        each->clear();
        each->addItems(foundation::FilterHistory);
        each->setCurrentText(text);
    }
    ResetAndCompare();
}

void TFrameDiffDir::SetOptions(const TFolderDiffOptions &Value)
{
    FDiff->Options = Value;
    ShowOptions();
    ResetAndCompare();
}

// This switch and the next three change what the comparison finds, so the results are dropped and
// the folders read again.
void TFrameDiffDir::SetIgnoreNameCase(bool Value)
{
    FDiff->Options.IgnoreNameCase = Value;
    ShowOptions();
    ResetAndCompare();
}

void TFrameDiffDir::SetRecursive(bool Value)
{
    FDiff->Options.Recursive = Value;
    ShowOptions();
    ResetAndCompare();
}

void TFrameDiffDir::SetIgnoreDate(bool Value)
{
    FDiff->Options.IgnoreDate = Value;
    ShowOptions();
    ResetAndCompare();
}

// CompareThreadTerminated also calls this, to start over when the switch was changed in the
// progress window.
void TFrameDiffDir::SetIgnoreContent(bool Value)
{
    FDiff->Options.IgnoreContent = Value;
    ShowOptions();
    ResetAndCompare();
}

// The four show switches act on rows already found, so they refilter the trees and need no new
// comparison.
void TFrameDiffDir::SetShowDiffOnBoth(bool Value)
{
    FShowDiffOnBoth = Value;
    ShowOptions();
    SetItemsVisibility();
}

void TFrameDiffDir::SetShowDiffOnLeft(bool Value)
{
    FShowDiffOnLeft = Value;
    ShowOptions();
    SetItemsVisibility();
}

void TFrameDiffDir::SetShowDiffOnRight(bool Value)
{
    FShowDiffOnRight = Value;
    ShowOptions();
    SetItemsVisibility();
}

void TFrameDiffDir::SetShowSimilar(bool Value)
{
    FShowSimilar = Value;
    ShowOptions();
    SetItemsVisibility();
}

// Sets the left folder and drops the old results, but starts no comparison. Giving the same path
// again keeps them, unless the path is empty.
void TFrameDiffDir::OpenFolder1(const QString &Foldername)
{
    if (Foldername == FDiff->FolderPath1 && !Foldername.isEmpty())
        return;
    // Comes before the new path is stored: it stops a running worker and may replace FDiff, so the
    // path goes into an object that no worker reads.
    ClearResults();
    FDiff->FolderPath1 = Foldername;
    edPathA->setText(Foldername);
}

void TFrameDiffDir::OpenFolder2(const QString &Foldername)
{
    if (Foldername == FDiff->FolderPath2 && !Foldername.isEmpty())
        return;
    ClearResults();
    FDiff->FolderPath2 = Foldername;
    edPathB->setText(Foldername);
}

// Stops a run, empties the views and then the comparison. DoCompare relies on the folders and
// options still being there afterwards.
void TFrameDiffDir::ClearResults()
{
    StopComparison();
    // The views must let go of the rows before Clear() drops them, or they would paint from freed
    // memory.
    FModel->Reload({});
    FDiff->Clear();
    for (QLabel *label : {stbLblStatus, stbLblMod, stbLblAdd, stbLblDel, stbLblTotalItems})
        label->clear();
    // With no row in focus, this disables all the tagged actions.
    UpdateActions();
}

// Leaves a running comparison alone, unlike ClearResults, which stops it.
void TFrameDiffDir::Reset()
{
    if (trdCompare)
        return;
    ClearResults();
}

// While a worker runs, both calls leave it alone, and the one effect is that the boxes show the
// current options.
void TFrameDiffDir::ResetAndCompare()
{
    Reset();
    DoCompare();
}

// Shows at most one message, as the first failed check returns: equal paths, then the left folder,
// then the right. The paths are compared as text.
bool TFrameDiffDir::ValidFolders()
{
    if (FDiff->FolderPath1 == FDiff->FolderPath2) {
        foundation::AppMessageBox(QMDiffSamePath(), foundation::MB_OK | foundation::MB_ICONWARNING);
        return false;
    }
    const std::pair<QString, QLineEdit *> sides[] = {{QMDiffErrLeftPath(), edPathA}, {QMDiffErrRightPath(), edPathB}};
    for (const auto &[message, box] : sides) {
        const QString path = box == edPathA ? FDiff->FolderPath1 : FDiff->FolderPath2;
        if (!platform::IsFolderPath(path)) {
            foundation::AppMessageBox(message + u'\n' + path, foundation::MB_OK | foundation::MB_ICONWARNING);
            box->selectAll();
            if (box->isVisible())
                box->setFocus();
            return false;
        }
    }
    return true;
}

// Starts a comparison and, unless the progress window is already open, stays in this call until
// that window closes. The empty paths are tested before ValidFolders, so a half-filled frame gives
// no message.
void TFrameDiffDir::DoCompare()
{
    ShowOptions();
    if (trdCompare || FDiff->FolderPath1.isEmpty() || FDiff->FolderPath2.isEmpty() || !ValidFolders())
        return;
    // Every comparison starts from nothing: the worker frees the rows the
    // views would otherwise still show.
    ClearResults();
    // Taken from the program's setting at each start, so a value passed in through SetOptions does
    // not last.
    FDiff->Options.IncludeHidden = foundation::ShowHiddenSystem;
    FControl->Reset();
    // Makes the worker hand over rows as it finishes them, which is what ShowFinishedRows collects
    // on the timer.
    FControl->SetHandOverRows(true);
    if (!FProgress)
        FProgress = new TformComparisonProgress(*FControl, this);
    FProgress->SetIgnoreContent(FDiff->Options.IgnoreContent);
    FProgress->SetLabelIgnoreContent(chkIgnoreContent->text());
    FProgress->SetThreadFinished(false);
    // The worker gets shared pointers, so it can go on reading its comparison after the frame has
    // moved to another.
    trdCompare = new TTrdCompare(FDiff, FControl, this);
    // The number tells a late finish signal from the current one. If run 4 is stopped, FRun
    // becomes 5 and the next run is 6; a queued signal still carrying 4 is then ignored.
    const quint64 run = ++FRun;
    connect(
        trdCompare, &QThread::finished, this,
        [this, run] {
            if (run == FRun)
                CompareThreadTerminated();
        },
        Qt::QueuedConnection);
    trdCompare->start();
    FRowsTimer.start();
    // A restart from CompareThreadTerminated comes here with the window still open, and a second
    // exec() must not be nested in the first. The timer and the finish signal are served by the
    // window's own event loop.
    if (!FProgress->isVisible())
        FProgress->exec();
}

// Runs on the timer while the worker is busy. It touches just the rows handed over since the last
// call.
void TFrameDiffDir::ShowFinishedRows()
{
    const std::vector<TFolderDiffItem *> rows = FControl->TakeFinishedRows();
    if (rows.empty())
        return;
    // Must come before the loop, since IndexOf has no index for a row the model does not hold.
    FModel->AddRows(rows);
    for (TFolderDiffItem *row : rows) {
        // Opening a folder in the left tree is enough, because its expanded signal passes the
        // change to the right one.
        const QModelIndex index = FModel->IndexOf(row);
        // Every folder shows open, as when the comparison has ended.
        if (row->IsFolder)
            VTVDir->expand(index);
        // Hidden folders wait for the end: what lies below them is not
        // known yet.
        row->IsVisible = PassesDisplayFilters(*row);
        // New rows start out shown, so just the hidden ones need a call. Hiding sends no signal to
        // mirror, so each tree is told separately.
        if (!row->IsVisible) {
            VTVDir->setRowHidden(index.row(), index.parent(), true);
            VTVDir2->setRowHidden(index.row(), index.parent(), true);
        }
    }
}

// Runs in the frame's thread once the worker has ended. It starts over if the content switch was
// changed, shows a completed result, or clears what an aborted run left.
void TFrameDiffDir::CompareThreadTerminated()
{
    // Read now, because the thread object is given away a few lines below.
    const bool completed = trdCompare && trdCompare->Completed();
    FRowsTimer.stop();
    // Told by the thread's end: it is gone once it has left its last step.
    foundation::ReapWhenFinished(std::exchange(trdCompare, nullptr));
    // The finished rows are shown anew with their final order below.
    FControl->TakeFinishedRows();
    // Placed after trdCompare is set to null, as DoCompare would otherwise take the ended run for
    // a live one and return.
    if (!completed && FProgress && FProgress->IgnoreContent() != FDiff->Options.IgnoreContent) {
        // The content switch aborted the run: compare again with its value,
        // under the window that is still open.
        SetIgnoreContent(FProgress->IgnoreContent());
        // Compared() is left to the repeated run, so listeners hear once about both.
        return;
    }
    if (completed) {
        // The final tree replaces the rows added piecemeal. The reset makes the trees forget
        // expanded and hidden rows, so both are set again below.
        FModel->Reload(FDiff->TreeRootList());
        VTVDir->expandAll();
        VTVDir2->expandAll();
        ShowCounts();
        SetItemsVisibility();
        if (!FDiff->TreeRootList().isEmpty())
            FocusRow(FDiff->TreeRootList().first());
    } else {
        // An aborted run shows no partial results: a missing row could be mistaken for a folder
        // without differences.
        ClearResults();
    }
    if (FProgress) {
        FProgress->SetThreadFinished(true);
        FProgress->close();
    }
    // Also sent after an aborted run, so a listener must not take it as proof of results.
    Q_EMIT Compared();
}

// Folders and files are added for the item count: 2 folders and 3 files read as 5 items.
void TFrameDiffDir::ShowCounts()
{
    stbLblMod->setText(QStringLiteral(" Modified: %1").arg(FDiff->ItemsModified));
    stbLblAdd->setText(QStringLiteral(" Right only: %1").arg(FDiff->ItemsRightOnly));
    stbLblDel->setText(QStringLiteral(" Left only: %1").arg(FDiff->ItemsLeftOnly));
    const auto totals = [](const TFolderDiff::TSideTotals &t) {
        return QStringLiteral("%1 items (%2 folders, %3 files [%4])")
            .arg(t.Folders + t.Files)
            .arg(t.Folders)
            .arg(t.Files)
            .arg(foundation::FormatFileSize(-1, double(t.FileSize)));
    };
    QString text = u' ' + totals(FDiff->TotalsA) + QStringLiteral(" <> ") + totals(FDiff->TotalsB);
    // Dot-entries are left out unless hidden items are shown; say so, or two
    // folders could look identical while their dot-files differ.
    if (!FDiff->Options.IncludeHidden)
        text += QStringLiteral(" (hidden items not compared)");
    stbLblTotalItems->setText(text);
}

void TFrameDiffDir::SaveDiffReport(const QString &ReportPath)
{
    FDiff->SaveDiffReport(ReportPath);
}

// Judges a row by itself, without its children. Identical folders and rows of unknown status pass
// here; SetItemsVisibility may still hide an identical folder with nothing to show in it.
bool TFrameDiffDir::PassesDisplayFilters(const TFolderDiffItem &row) const
{
    if (row.Existence == esBoth && row.Modified)
        return FShowDiffOnBoth;
    if (row.Existence == esLeft)
        return FShowDiffOnLeft;
    if (row.Existence == esRight)
        return FShowDiffOnRight;
    if (row.Existence == esBoth && !row.IsFolder)
        return FShowSimilar;
    return true;
}

// Works out the visibility of all rows first and then applies it to both trees, because a folder's
// state can depend on its children.
void TFrameDiffDir::SetItemsVisibility()
{
    const QList<TFolderDiffItem *> rows = RowsInTreeOrder();
    for (TFolderDiffItem *row : rows)
        row->IsVisible = PassesDisplayFilters(*row);
    if (!FShowSimilar) {
        // Deepest folders first: a folder hides once nothing below it shows.
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            TFolderDiffItem *row = *it;
            const QList<TFolderDiffItem *> &children = FModel->Children(row);
            // The reversed tree order has settled the children by now. For identical folders a/b
            // holding one identical file, the file is hidden, then b, then a. An empty identical
            // folder hides too, as any_of is false for no children.
            if (row->Existence == esBoth && !row->Modified && row->IsFolder)
                row->IsVisible = std::any_of(children.cbegin(), children.cend(),
                                             [](const TFolderDiffItem *child) { return child->IsVisible; });
        }
    }
    // Only rows that change: each change makes both trees lay out anew.
    for (TFolderDiffItem *row : rows) {
        const QModelIndex index = FModel->IndexOf(row);
        // The test in this loop holds when the tree disagrees with the row: hidden but meant to be
        // visible, or shown but meant to be hidden.
        for (QTreeView *tree : {VTVDir, VTVDir2})
            if (tree->isRowHidden(index.row(), index.parent()) == row->IsVisible)
                tree->setRowHidden(index.row(), index.parent(), !row->IsVisible);
    }
}

QList<TFolderDiffItem *> TFrameDiffDir::RowsInTreeOrder() const
{
    return FModel->RowsInTreeOrder();
}

// Both trees share the selection model, so this is the current row whichever tree was clicked.
TFolderDiffItem *TFrameDiffDir::FocusedRow() const
{
    return FModel->Row(VTVDir->selectionModel()->currentIndex());
}

// Scrolling the left tree is enough; the linked scroll bars move the right one.
void TFrameDiffDir::FocusRow(const TFolderDiffItem *row)
{
    const QModelIndex index = FModel->IndexOf(row);
    VTVDir->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    VTVDir->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

// Walks the tree order from start in the given direction. A start outside the list skips the loop,
// so an empty tree or the end of the list gives a beep and false.
bool TFrameDiffDir::FocusDiffFrom(int start, int step)
{
    const QList<TFolderDiffItem *> order = RowsInTreeOrder();
    for (int i = start; i >= 0 && i < order.size(); i += step) {
        if (IsDifference(*order[i])) {
            FocusRow(order[i]);
            return true;
        }
    }
    QApplication::beep();
    return false;
}

bool TFrameDiffDir::FocusFirstDiff()
{
    return FocusDiffFrom(0, 1);
}

bool TFrameDiffDir::FocusLastDiff()
{
    return FocusDiffFrom(int(RowsInTreeOrder().size()) - 1, -1);
}

// With row 4 in focus the search starts at 5, so the focused row is not found again; without a
// focus it starts at the top.
bool TFrameDiffDir::FocusNextDiff()
{
    const TFolderDiffItem *focused = FocusedRow();
    return FocusDiffFrom(focused ? int(RowsInTreeOrder().indexOf(focused)) + 1 : 0, 1);
}

bool TFrameDiffDir::FocusPrevDiff()
{
    const TFolderDiffItem *focused = FocusedRow();
    return FocusDiffFrom(focused ? int(RowsInTreeOrder().indexOf(focused)) - 1 : 0, -1);
}

// Just marks rows; no file is touched until Synchronize runs.
void TFrameDiffDir::CopyDiffLTR(bool OnlySelectedDiff)
{
    MarkOperation(otCopyLTR, !OnlySelectedDiff);
}

void TFrameDiffDir::CopyDiffRTL(bool OnlySelectedDiff)
{
    MarkOperation(otCopyRTL, !OnlySelectedDiff);
}

// The single rule for menu states and marks. A copy or move needs its source item and a
// difference; an identical pair can be deleted but not copied. File actions exclude folders, and a
// row of unknown status allows nothing except clearing its mark.
bool TFrameDiffDir::OperationAllowed(int Tag, const TFolderDiffItem &row)
{
    const bool pair = row.Existence == esBoth;
    const bool onLeft = row.Existence == esLeft || pair;
    const bool onRight = row.Existence == esRight || pair;
    switch (Tag) {
    case otNone:
        return true;
    case otCopyLTR:
    case otMoveLTR:
        return row.Existence == esLeft || (pair && row.Modified);
    case otCopyRTL:
    case otMoveRTL:
        return row.Existence == esRight || (pair && row.Modified);
    case otDelLeft:
        return onLeft;
    case otDelRight:
        return onRight;
    case otDelBoth:
        return pair;
    case otCompare:
        return pair && !row.IsFolder;
    case otQuickViewLeft:
    case otEditLeft:
        return onLeft && !row.IsFolder;
    case otQuickViewRight:
    case otEditRight:
        return onRight && !row.IsFolder;
    default:
        return false;
    }
}

// Goes down even where the row itself refuses the operation: an identical folder gets no mark,
// while a modified file inside it does. A refused operation also removes an earlier mark.
void TFrameDiffDir::SetSubtreeOperation(TFolderDiffItem &row, TOperationTodo op)
{
    row.OperationTodo = OperationAllowed(op, row) ? op : otNone;
    for (TFolderDiffItem *child : FModel->Children(&row))
        SetSubtreeOperation(*child, op);
}

void TFrameDiffDir::MarkOperation(TOperationTodo op, bool All)
{
    // These indexes lie in the first column, and an index matches just when its column is equal
    // too, so IndexOf must give the first column as well.
    const QModelIndexList selected = VTVDir->selectionModel()->selectedRows();
    for (TFolderDiffItem *row : RowsInTreeOrder()) {
        if (All || selected.contains(FModel->IndexOf(row)))
            SetSubtreeOperation(*row, op);
    }
    // One update after the whole pass, not one per row.
    FModel->MarksChanged();
}

// The marks are set first, so the rows show them while the question is open. A no clears the marks
// on the selected rows and on all that lies below them.
void TFrameDiffDir::ConfirmDeletion(TOperationTodo op)
{
    MarkOperation(op, false);
    const int answer =
        foundation::AppMessageBox(panels::QMListConfirmDeletion, foundation::MB_YESNO | foundation::MB_ICONWARNING);
    if (answer == foundation::mrYes)
        ExecuteDeletions();
    else
        MarkOperation(otNone, false);
}

// Asks the disk again, since items may have changed after the comparison. A row listed as a folder
// where a file now stands counts as missing. lstat looks at a link itself, so a broken link still
// exists.
bool TFrameDiffDir::ExistsOnSide(const TFolderDiffItem &row, bool left) const
{
    const bool listed = row.Existence == esBoth || row.Existence == (left ? esLeft : esRight);
    const TFolderItem *entry = SideEntry(row, left);
    struct stat st {};
    if (!listed || !entry || ::lstat(platform::TextToFileName(entry->AbsolutePath()).constData(), &st) != 0)
        return false;
    // A link listed as what it leads to is still there as a link.
    if (S_ISLNK(st.st_mode))
        return entry->IsLink;
    return S_ISDIR(st.st_mode) == row.IsFolder;
}

// The flag names the target side, so the target item is SideEntry with the flag reversed. If it
// exists, its own path is used, which keeps its spelling.
QString TFrameDiffDir::DestinationOf(const TFolderDiffItem &row, bool toRight) const
{
    if (const TFolderItem *there = SideEntry(row, !toRight))
        return there->AbsolutePath();
    // With "new.txt" just on the left and its folder paired with "/b/Sub" on the right, the result
    // is "/b/Sub/new.txt". The recursion ends at a top-level row, which takes the chosen folder
    // itself.
    QString folder = row.ParentItem ? DestinationOf(*row.ParentItem, toRight) : toRight ? Folder2() : Folder1();
    // The folder may already end in a slash, as the root "/" does.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + SideEntry(row, toRight)->Name;
}

namespace {

// Every entry of the folder, hidden ones too.
int EntryCount(const QByteArray &RawFolder)
{
    int count = 0;
    // A folder that cannot be opened counts as 0 entries.
    if (const platform::UniqueDir dir = platform::OpenFolderEntries(RawFolder))
        while (const dirent *entry = ::readdir(dir.get()))
            count += platform::IsDotOrDotDot(entry->d_name) ? 0 : 1;
    return count;
}

// A row below a linked folder on that side: the link is copied, moved or
// deleted as a link, and what lies behind it is not touched through it.
bool BehindLink(const TFolderDiffItem &row, bool left)
{
    // Starts at the parent, so a row that is itself a link is not held back; just what lies
    // beneath it is.
    for (const TFolderDiffItem *parent = row.ParentItem; parent; parent = parent->ParentItem)
        if (const TFolderItem *entry = SideEntry(*parent, left); entry && entry->IsLink)
            return true;
    return false;
}

} // namespace

// The list is flat: source, destination, source, destination. A folder comes before its contents,
// by the tree order. ExistsOnSide is tested first because it ensures that the source item used
// below is not null.
QStringList TFrameDiffDir::TransferList(TOperationTodo op, bool fromLeft) const
{
    QStringList list;
    for (const TFolderDiffItem *row : RowsInTreeOrder()) {
        if (row->OperationTodo != op || !ExistsOnSide(*row, fromLeft) || BehindLink(*row, fromLeft))
            continue;
        list << SideEntry(*row, fromLeft)->AbsolutePath() << DestinationOf(*row, fromLeft);
    }
    return list;
}

// Uses the same two strings per item as TransferList, with the second one empty because a deletion
// has no destination.
QStringList TFrameDiffDir::DeletionList(bool left) const
{
    QStringList list;
    const TOperationTodo sideOp = left ? otDelLeft : otDelRight;
    for (const TFolderDiffItem *row : RowsInTreeOrder()) {
        const bool marked = row->OperationTodo == sideOp || row->OperationTodo == otDelBoth;
        if (!marked || !ExistsOnSide(*row, left) || BehindLink(*row, left))
            continue;
        // Prepending turns the tree order round, so contents come before their folder: "d" and
        // then "d/f" give "d/f", "", "d", "". The empty string goes in first so that the path ends
        // up before it.
        list.prepend(QString());
        list.prepend(SideEntry(*row, left)->AbsolutePath());
    }
    return list;
}

// Finds folders to be deleted that hold more than the comparison knows of, for example hidden
// entries left out of it, so that the dialog can be told about them.
QStringList TFrameDiffDir::FoldersWithUnlistedEntries(const QStringList &Deletions, bool left) const
{
    QHash<QString, int> listedBelow;
    for (const TFolderDiffItem *row : FDiff->DiffItems()) {
        const TFolderItem *entry = SideEntry(*row, left);
        if (entry && entry->ParentItem)
            ++listedBelow[entry->ParentItem->AbsolutePath()];
    }
    QStringList folders;
    // Steps by two because every second string is the empty destination.
    for (qsizetype i = 0; i < Deletions.size(); i += 2) {
        const QString &path = Deletions.at(i);
        struct stat st {};
        const QByteArray rawPath = platform::TextToFileName(path);
        // Links, files and items that have vanished are passed over; a link to a folder is no
        // folder to lstat.
        if (::lstat(rawPath.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // With 5 entries on disk and 3 in the comparison the folder is reported. A folder with
        // none listed counts as 0, so a single entry on disk is enough.
        if (EntryCount(rawPath) > listedBelow.value(path))
            folders << path;
    }
    return folders;
}

// Nothing marked for copying or moving: the comparison's own differences
// are proposed, so the dialog opens with work to do.
void TFrameDiffDir::ProposeDifferencesIfUnmarked()
{
    const QList<TFolderDiffItem *> rows = RowsInTreeOrder();
    // Relies on the four copy and move values being neighbours in the enum. Deletion marks do not
    // count as marked here.
    const bool marked = std::any_of(rows.begin(), rows.end(), [](const TFolderDiffItem *row) {
        return row->OperationTodo >= otCopyLTR && row->OperationTodo <= otMoveRTL;
    });
    if (marked)
        return;
    for (TFolderDiffItem *row : rows)
        row->OperationTodo = ProposedOperation(*row);
    FModel->MarksChanged();
}

// Collects the marks into four lists, one per operation and direction, and hands them to the
// dialog. The lists hold what is on disk now, so they can be empty even when rows are marked.
void TFrameDiffDir::Synchronize()
{
    ProposeDifferencesIfUnmarked();
    TfrmDiffOps dialog(this);
    dialog.SetRightDest(Folder2());
    dialog.SetLeftDest(Folder1());
    dialog.SetOperation(soCopy);
    dialog.lstCopyLTR = TransferList(otCopyLTR, true);
    dialog.lstCopyRTL = TransferList(otCopyRTL, false);
    dialog.SetOperation(soMove);
    dialog.lstMoveLTR = TransferList(otMoveLTR, true);
    dialog.lstMoveRTL = TransferList(otMoveRTL, false);
    if (dialog.lstCopyLTR.isEmpty() && dialog.lstCopyRTL.isEmpty() && dialog.lstMoveLTR.isEmpty()
        && dialog.lstMoveRTL.isEmpty()) {
        foundation::AppMessageBox(QMDiffSyncNothingToDo(), foundation::MB_OK | foundation::MB_ICONINFORMATION);
        return;
    }
    RunSyncDialog(dialog);
}

// Takes all rows marked for deletion, not just the selected ones. A row marked for both sides is
// put in both lists.
void TFrameDiffDir::ExecuteDeletions()
{
    TfrmDiffOps dialog(this);
    dialog.SetRightDest(Folder2());
    dialog.SetLeftDest(Folder1());
    dialog.SetOperation(soDelete);
    dialog.lstDelL = DeletionList(true);
    dialog.lstDelR = DeletionList(false);
    dialog.SetUnlistedFolders(FoldersWithUnlistedEntries(dialog.lstDelL, true)
                              + FoldersWithUnlistedEntries(dialog.lstDelR, false));
    RunSyncDialog(dialog);
}

// The comparison afterwards frees the rows along with their marks, so a caller must not use a row
// pointer after this returns.
void TFrameDiffDir::RunSyncDialog(TfrmDiffOps &Dialog)
{
    Dialog.exec();
    // Whatever ran, the disk decides what is shown now.
    ResetAndCompare();
}

void TFrameDiffDir::UpdateActions()
{
    for (QAction *action : std::as_const(FTaggedActions))
        action->setEnabled(true);
    actSynchronize->setEnabled(true);
    const TFolderDiffItem *focused = FocusedRow();
    const int selectedCount = int(VTVDir->selectionModel()->selectedRows().size());
    // With several rows selected the marking actions stay enabled, because SetSubtreeOperation
    // checks each row on its own. The actions that work on the one focused file are switched off.
    if (selectedCount >= 2) {
        for (int tag : {otCompare, otQuickViewLeft, otQuickViewRight, otEditLeft, otEditRight})
            FTaggedActions[tag]->setEnabled(false);
        return;
    }
    // With one row or none selected, the focused row decides; without a focus everything here is
    // off.
    for (int tag = 0; tag < FTaggedActions.size(); ++tag)
        FTaggedActions[tag]->setEnabled(focused && OperationAllowed(tag, *focused));
}

QString TFrameDiffDir::StatusText(const TFolderDiffItem &row) const
{
    const auto item = [](const char *text) { return QStringLiteral("- %1 ").arg(QLatin1String(text)); };
    if (row.Existence == esUnk)
        return item("Unknown status. Unable to read folder content");
    QString text;
    // The first three codes are compared as whole values, while the ones in the table below are
    // bits that can be set together. A row with the size and date bits gets both sentences, one
    // after the other.
    if (row.CommentID == cidPaired)
        text += item("Both items are identical");
    if (row.CommentID == cidRightOnly)
        text += item("Item is missing on the left side");
    if (row.CommentID == cidLeftOnly)
        text += item("Item is missing on the right side");
    const std::pair<quint8, const char *> bits[] = {
        {cidContent, "Contents of the two items are different"},
        {cidSize, "Sizes of the two items are different"},
        {cidDate, "Dates of the two items are different"},
        {cidNameCase, "The case of the filenames is different"},
        {cidContentSkipped, "Comparison was ignored (Content ignored or Reparse or Hard Link or Online Only)"},
    };
    for (const auto &[bit, words] : bits)
        if (row.CommentID & bit)
            text += item(words);
    if (!row.ContentError.isEmpty())
        text += QStringLiteral("- %1 ").arg(row.ContentError);
    return text;
}

QString TFrameDiffDir::StatusLine() const
{
    const TFolderDiffItem *row = FocusedRow();
    return row ? StatusText(*row) : QString();
}

void TFrameDiffDir::MirrorExpansion(QTreeView *from, const QModelIndex &index, bool expanded)
{
    // setExpanded makes the other tree send its own signal, which leads back here. The flag stops
    // that second call and is reset when the first one returns.
    if (FChanging)
        return;
    const QScopedValueRollback guard(FChanging, true);
    QTreeView *other = from == VTVDir ? VTVDir2 : VTVDir;
    other->setExpanded(index, expanded);
}

void TFrameDiffDir::CompareFocusedFiles()
{
    const TFolderDiffItem *row = FocusedRow();
    // Does nothing when no handler is set. The check allows pairs of files alone, so both items
    // can be used without a null test.
    if (OnFileCompareWanted && row && OperationAllowed(otCompare, *row))
        OnFileCompareWanted(row->FolderItem1->AbsolutePath(), row->FolderItem2->AbsolutePath());
}

// Shared by the four view and edit commands. A missing handler, no focus, a folder or an item
// absent on that side ends it quietly.
void TFrameDiffDir::RequestFor(const std::function<void(const QString &)> &request, bool left)
{
    const TFolderDiffItem *row = FocusedRow();
    const TFolderItem *entry = row ? SideEntry(*row, left) : nullptr;
    if (request && entry && !entry->IsFolder)
        request(entry->AbsolutePath());
}

void TFrameDiffDir::ViewLeftFile()
{
    RequestFor(OnQuickViewWanted, true);
}

void TFrameDiffDir::ViewRightFile()
{
    RequestFor(OnQuickViewWanted, false);
}

void TFrameDiffDir::EditLeftFile()
{
    RequestFor(OnEditWanted, true);
}

void TFrameDiffDir::EditRightFile()
{
    RequestFor(OnEditWanted, false);
}

} // namespace tools
