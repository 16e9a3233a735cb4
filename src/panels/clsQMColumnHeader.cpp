/*
 * Holds the column list of a report view and puts it on the tree's model and header. The list is
 * filled either by InsertDefaultColumnHeaders, which also rebuilds the tree, or by
 * GetColumnsTitles from a folder, after which ApplyColumnTitles must be called to show it. Both
 * ways end in RebuildTreeColumns, which resets the header to logical order; the default columns
 * then get the order held in ColOrdering. IsDefaultColumns tells which kind the header shows, and
 * so whether its section positions may be read as the default order.
 */
#include "panels/clsQMColumnHeader.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uFileTimeTexts.h"
#include "foundation/uSettings.h"
#include "foundation/uSkinColors.h"
#include "panels/clsBaseFrmLVModel.h"
#include "panels/frmLVSyncs.h"
#include "panels/uLVItemModel.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>

namespace panels {

namespace {

// Title entry of the cloud-status column; never displayed.
const QString OnlineStatusTitle = QStringLiteral("QMOnlineStatus");
constexpr int OnlineStatusColumn = 1;
constexpr int OnlineStatusWidth = 26;
constexpr std::array<quint32, DefaultColumnCount> DefaultColumnKinds{
    ColumnKindText, ColumnKindNumeric, ColumnKindNumeric, ColumnKindText,
    ColumnKindDate, ColumnKindDate,    ColumnKindDate,    ColumnKindText};

// Widths at 96 pixels per inch, as the settings file's defaults have them.
constexpr std::array<int, DefaultColumnCount> DesignColumnWidths{270, 26, 90, 120, 120, 120, 120, 50};
constexpr int SizeColumn = 2;
constexpr std::array<int, 3> DateColumns{4, 5, 6};
constexpr double SampleFileSize = 200.0 * 1024 * 1024;

// Dates of every month and weekday, two-digit days, a morning and an
// evening time: the widest text of the locale's format is among them.
QStringList SampleDateTexts()
{
    const int year = QDate::currentDate().year();
    QStringList texts;
    for (int month = 1; month <= 12; ++month) {
        // Days 22 to 28 exist in every month, February included, and seven days in a row cover
        // every weekday. With 12 months and two times this gives 12 * 7 * 2 = 168 texts.
        for (int day = 22; day <= 28; ++day) {
            for (const QTime time : {QTime(10, 58, 58), QTime(23, 58, 58)}) {
                platform::FindData data;
                data.ftLastWriteTime = foundation::DateTimeToFileTime(QDateTime(QDate(year, month, day), time));
                texts << foundation::FindDataWriteTimeText(data);
            }
        }
    }
    return texts;
}

// Only the low two bits hold the alignment, so other format bits are masked off: 0x801 & 3 is 1,
// right-aligned. The value 3 has no case and falls back to left.
Qt::Alignment AlignmentOfFormat(int Format)
{
    switch (Format & 3) {
    case LVCFMT_RIGHT:
        return Qt::AlignRight;
    case LVCFMT_CENTER:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace

// The measured texts can only widen a column: each result is at least its scaled design width. The
// three date columns share one width, that of the widest sample.
std::array<int, DefaultColumnCount> FittedDefaultColumnWidths(const QFont &Font, int FormatSizeSetting)
{
    std::array<int, DefaultColumnCount> widths{};
    for (int i = 0; i < DefaultColumnCount; ++i)
        widths[i] = foundation::ScaledPixelTable[DesignColumnWidths[i]];
    const QFontMetrics metrics(Font);
    const QString size = foundation::FormatFileSize(FormatSizeSetting, SampleFileSize);
    widths[SizeColumn] = std::max(widths[SizeColumn], ReportColumnWidthFor(metrics, size));
    int dateWidth = 0;
    for (const QString &date : SampleDateTexts())
        dateWidth = std::max(dateWidth, ReportColumnWidthFor(metrics, date));
    for (int column : DateColumns)
        widths[column] = std::max(widths[column], dateWidth);
    return widths;
}

// One column as RebuildTreeColumns needs it: the part the model takes, and the pixel width and
// states that go to the header section.
struct TQMColumnHeader::TTreeColumn {
    TLVColumn Column;
    int Width = 0;
    bool Hidden = false;
    bool Fixed = false;
};

// Takes the header's present section sizes as default widths, 0 where a section does not exist
// yet. Setting the titles also raises IsDefaultColumnChanged, so the first
// InsertDefaultColumnHeaders builds the columns.
TQMColumnHeader::TQMColumnHeader(TLVTreeView *aListView)
    : myLV(aListView)
{
    SetDefaultColumnsTitles();
    const QHeaderView *header = myLV->header();
    for (int i = 0; i < DefaultColumnCount; ++i) {
        ColDefaultTitleSizes[i] = i < header->count() ? header->sectionSize(i) : 0;
        ColOrdering[i] = i;
    }
}

TQMColumnHeader::~TQMColumnHeader() = default;

// Asked from the view at each use, so a model set later is found. The cast gives null for another
// model type, which the assertion catches in debug builds only.
TLVItemModel *TQMColumnHeader::ItemModel() const
{
    auto *model = qobject_cast<TLVItemModel *>(myLV->model());
    Q_ASSERT(model);
    return model;
}

void TQMColumnHeader::ClearList()
{
    FItems.clear();
}

PColumnItem TQMColumnHeader::ColumnItem(int Index)
{
    return Index >= 0 && Index < FItems.size() ? &FItems[Index] : nullptr;
}

// Changes the list alone; the tree shows the column after ApplyColumnTitles.
void TQMColumnHeader::AddColumn(const QString &aName, int aWidth, Qt::Alignment aAlignment, int aIndex,
                                quint32 aFlag)
{
    FItems.append({aName, aWidth, aAlignment, aIndex, aFlag});
}

// The order of the titles fixes the logical index of each default column. DefaultColumnKinds,
// DesignColumnWidths, SizeColumn, DateColumns and DefaultColumnHidden count on the same order, so
// a change here must be made in them too.
void TQMColumnHeader::SetDefaultColumnsTitles()
{
    ColDefaultTitleText = {QMListColName,    OnlineStatusTitle, QMListColSize,    QMListColType,
                           QMListColModifDT, QMListColLastDT,   QMListColCreatDT, QMListColAttrs};
    IsDefaultColumnChanged = true;
}

// InsertDefaultColumnHeaders asks this during a rebuild, so a changed setting shows only after the
// next one. SetIsOnlineStorageFolder switches the status column directly.
bool TQMColumnHeader::DefaultColumnHidden(int Index) const
{
    switch (Index) {
    case OnlineStatusColumn:
        return !FIsOnlineStorageFolder;
    case 5:
        return !foundation::ShowColumnLastAccDate;
    case 6:
        return !foundation::ShowColumnCreationDate;
    case 7:
        return !foundation::ShowColumnAttributes;
    default:
        return false;
    }
}

void TQMColumnHeader::InsertDefaultColumnHeaders()
{
    FItems.clear();
    if (IsDefaultColumns) {
        // Must come before the rebuild, which moves all sections back to logical order and would
        // lose the order the user dragged them into.
        RecordColumnOrder();
        if (!IsDefaultColumnChanged)
            return;
    }
    const QFontMetrics metrics(myLV->font());
    QList<TTreeColumn> columns;
    for (int i = 0; i < DefaultColumnCount; ++i) {
        // A title list that is too short gives an empty title here. The reference keeps the
        // returned temporary alive for the loop pass.
        const QString &title = ColDefaultTitleText.value(i);
        const Qt::Alignment alignment = i == 2 ? Qt::AlignRight : Qt::AlignLeft;
        TTreeColumn column;
        column.Column = {i == OnlineStatusColumn ? QString() : title, alignment, i};
        column.Fixed = i == OnlineStatusColumn;
        column.Width = column.Fixed ? foundation::ScaledPixelTable[OnlineStatusWidth] : ColDefaultTitleSizes[i];
        column.Hidden = DefaultColumnHidden(i);
        columns.append(column);
        // Width in the list is that of the title text, not of the section, which takes
        // column.Width.
        FItems.append({title, metrics.horizontalAdvance(title), alignment, i, DefaultColumnKinds[i]});
    }
    RebuildTreeColumns(columns);
    // The order the user gave the columns (or the one read from the
    // settings) outlives the rebuild.
    ApplyColumnOrder();
    IsDefaultColumns = true;
    IsDefaultColumnChanged = false;
}

// Must run after the list is filled. The third value given to the model is the position in FItems,
// not the item's Index: source columns 0, 2 and 5 become 0, 1 and 2. GetColumnDetails stores its
// texts by the same positions.
void TQMColumnHeader::ApplyColumnTitles(bool)
{
    IsDefaultColumns = false;
    QList<TTreeColumn> columns;
    for (int i = 0; i < FItems.size(); ++i) {
        const TColumnItem &item = FItems[i];
        TTreeColumn column;
        column.Column = {item.Name, item.Alignment, i};
        column.Width = item.Width;
        column.Hidden = (item.Flag & SHCOLSTATE_HIDDEN) != 0;
        columns.append(column);
    }
    RebuildTreeColumns(columns);
}

void TQMColumnHeader::RebuildTreeColumns(const QList<TTreeColumn> &Columns)
{
    // The updates are counted, so nested ones are fine; each begin needs its end, or width changes
    // would be taken as the program's own for good.
    BeginColumnsUpdate();
    QList<TLVColumn> modelColumns;
    for (const TTreeColumn &column : Columns)
        modelColumns.append(column.Column);
    ItemModel()->SetColumns(modelColumns);
    QHeaderView *header = myLV->header();
    // Settles the positions from left to right. A section that is out of place lies further right,
    // so moving it leaves the positions already settled alone.
    for (int position = 0; position < header->count(); ++position) {
        const int visual = header->visualIndex(position);
        if (visual != position)
            header->moveSection(visual, position);
    }
    for (int i = 0; i < Columns.size() && i < header->count(); ++i) {
        const TTreeColumn &column = Columns[i];
        // The section is shown before it gets its width and hidden last, so the header remembers
        // that width and brings it back when the section is shown again.
        header->setSectionHidden(i, false);
        header->setSectionResizeMode(i, QHeaderView::Interactive);
        header->resizeSection(i, column.Width);
        header->setSectionResizeMode(i, column.Fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
        header->setSectionHidden(i, column.Hidden);
    }
    EndColumnsUpdate();
}

// Turns the header's mapping round: visualIndex gives the position of a column, ColOrdering the
// column at a position. With column 2 shown first, visualIndex(2) is 0 and ColOrdering[0] becomes
// 2. Call it only while the default columns are shown.
void TQMColumnHeader::RecordColumnOrder()
{
    const QHeaderView *header = myLV->header();
    for (int i = 0; i < DefaultColumnCount && i < header->count(); ++i) {
        const int position = header->visualIndex(i);
        if (position >= 0 && position < DefaultColumnCount)
            ColOrdering[position] = i;
    }
}

void TQMColumnHeader::ApplyColumnOrder()
{
    QHeaderView *header = myLV->header();
    // With fewer sections visualIndex would be -1 for the missing ones; the order stays stored for
    // a later rebuild.
    if (header->count() < DefaultColumnCount)
        return;
    BeginColumnsUpdate();
    for (int position = 0; position < DefaultColumnCount; ++position) {
        const int visual = header->visualIndex(ColOrdering[position]);
        if (visual != position)
            header->moveSection(visual, position);
    }
    EndColumnsUpdate();
}

QString TQMColumnHeader::GetColumnsArrayAsString()
{
    // While a folder's columns are shown, the header says nothing about the default order, and the
    // stored one is returned.
    if (IsDefaultColumns)
        RecordColumnOrder();
    QString text;
    for (int column : ColOrdering)
        text += QChar(u'0' + column);
    return text;
}

// Example: in "2x20" the x and the second 2 are skipped, leaving 2 and 0; the columns 1, 3, 4, 5,
// 6 and 7 follow, so the order is "20134567".
void TQMColumnHeader::SetColumnsArrayFromString(const QString &Text)
{
    std::array<bool, DefaultColumnCount> placed{};
    QList<int> order;
    for (QChar c : Text) {
        const int column = c.digitValue();
        if (column >= 0 && column < DefaultColumnCount && !placed[column]) {
            placed[column] = true;
            order.append(column);
        }
    }
    for (int column = 0; column < DefaultColumnCount; ++column)
        if (!placed[column])
            order.append(column);
    // Each column was appended exactly once, so order has DefaultColumnCount entries.
    for (int position = 0; position < DefaultColumnCount; ++position)
        ColOrdering[position] = order[position];
    // With other columns shown the order just waits in ColOrdering for InsertDefaultColumnHeaders.
    if (IsDefaultColumns)
        ApplyColumnOrder();
}

// A failed cast is remembered as well, so a folder without the interface is not asked again.
// GetColumnsTitles resets the choice for each new folder.
IShellFolder2 *TQMColumnHeader::GetDetailInterface()
{
    if (!FDetailInterfaceChosen && FIShellFolder) {
        FIShellFolder2 = dynamic_cast<IShellFolder2 *>(FIShellFolder.data());
        FDetailInterfaceChosen = true;
    }
    return FIShellFolder2;
}

// Replaces the list and the remembered folder but leaves the tree as it is. ParentPIDL takes the
// argument as it stands, without a clone.
int TQMColumnHeader::GetColumnsTitles(const platform::PShellFolder &ParentFolder, PCItemIDList aPIDL)
{
    ParentPIDL = aPIDL;
    FItems.clear();
    FIShellFolder2 = nullptr;
    FDetailInterfaceChosen = false;
    FIShellFolder = ParentFolder;
    if (IShellFolder2 *details = GetDetailInterface()) {
        // The folder gives no count, so columns are read until one fails or throws; those read
        // before stay in the list.
        for (quint32 number = 0;; ++number) {
            SHELLDETAILS column;
            try {
                if (platform::Failed(details->GetDetailsOf(nullptr, number, column)))
                    break;
            } catch (...) {
                break;
            }
            quint32 state = 0;
            if (platform::Failed(details->GetDefaultColumnState(number, state)))
                state = 0;
            // A column whose state can't be read has state 0 and is left out. The width counts 6
            // pixels per character, so 20 characters give 120.
            if (state & SHCOLSTATE_ONBYDEFAULT)
                AddColumn(column.str, 6 * column.cxChar, AlignmentOfFormat(column.fmt), int(number), state);
        }
    }
    // The first eight columns take the default widths by their place in the list, whatever they
    // contain; only later ones keep the folder's width.
    for (int i = 0; i < DefaultColumnCount && i < FItems.size(); ++i)
        FItems[i].Width = ColDefaultTitleSizes[i];
    return FItems.isEmpty() ? -1 : int(FItems.size());
}

int TQMColumnHeader::GetColumnDetails(const platform::PShellFolder &ParentFolder, PCItemIDList aPidl,
                                      PCItemIDList, TFSItem *FSItem)
{
    if (!FSItem)
        return -1;
    IShellFolder2 *details = GetDetailInterface();
    if (!details && ParentFolder)
        details = dynamic_cast<IShellFolder2 *>(ParentFolder.data());
    // Filled with empty texts first, so every list position is valid even where a read fails or no
    // interface exists.
    FSItem->TextsToSet().VirtColDetails = QStringList(FItems.size(), QString());
    if (!details)
        return -1;
    bool anyRead = false;
    for (int k = 0; k < FItems.size(); ++k) {
        SHELLDETAILS detail;
        // Index is the column number at the folder, k the position in the list; they differ once a
        // folder column was left out.
        if (platform::Succeeded(details->GetDetailsOf(aPidl, quint32(FItems[k].Index), detail))) {
            FSItem->TextsToSet().VirtColDetails[k] = detail.str;
            anyRead = true;
        }
    }
    return anyRead ? 0 : -1;
}

void TQMColumnHeader::SetIsOnlineStorageFolder(bool Value)
{
    if (Value == FIsOnlineStorageFolder)
        return;
    FIsOnlineStorageFolder = Value;
    // Under a folder's columns this section is one of the folder's own, so only the flag is
    // stored, and DefaultColumnHidden reads it at the next rebuild.
    if (IsDefaultColumns && myLV->header()->count() > OnlineStatusColumn) {
        BeginColumnsUpdate();
        myLV->header()->setSectionHidden(OnlineStatusColumn, !Value);
        EndColumnsUpdate();
    }
}

} // namespace panels
