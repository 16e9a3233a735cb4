#pragma once

#include "panels/uListColumnTexts.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"
#include "platform/ShellTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class QFont;

// The columns of a panel's report view. Either the program's eight default
// columns, whose texts the list model computes itself, or the columns a
// listed folder declares, whose texts come from the folder.
namespace panels {

struct TFSItem;
class TLVItemModel;
class TLVTreeView;

constexpr int DefaultColumnCount = 8;

// Column states a folder declares.
constexpr quint32 SHCOLSTATE_ONBYDEFAULT = 0x10;
constexpr quint32 SHCOLSTATE_HIDDEN = 0x100;
// Column formats (alignments) a folder declares.
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;

struct SHELLDETAILS {
    int fmt = LVCFMT_LEFT;
    // Width in average characters.
    int cxChar = 0;
    QString str;
};

// The detail interface of a folder that declares columns of its own. A
// folder offers it by deriving from it beside platform::IShellFolder.
class IShellFolder2 {
public:
    virtual ~IShellFolder2() = default;
    // With a null pidl the title of column iColumn, else the child's text in
    // it. Fails past the last column.
    virtual platform::HRESULT GetDetailsOf(PCItemIDList pidl, quint32 iColumn, SHELLDETAILS &psd) = 0;
    virtual platform::HRESULT GetDefaultColumnState(quint32 iColumn, quint32 &pcsFlags) = 0;
};

// Flag (value kind) of a default column.
constexpr quint32 ColumnKindText = 1;
constexpr quint32 ColumnKindNumeric = 2;
constexpr quint32 ColumnKindDate = 3;

// The default widths of the default columns in a font: the design's
// widths scaled to the screen, the size and date columns widened to hold
// the widest texts the panel writes there (a 200 MB file in the size
// format given, any date and time of the year in the user's locale).
std::array<int, DefaultColumnCount> FittedDefaultColumnWidths(const QFont &Font, int FormatSizeSetting);

struct TColumnItem {
    QString Name;
    int Width = 0;
    Qt::Alignment Alignment = Qt::AlignLeft;
    // The column's index at its source.
    int Index = 0;
    // A folder's columns: its state bits (SHCOLSTATE_HIDDEN hides it). The
    // default columns: the value kind.
    quint32 Flag = 0;
};
using PColumnItem = TColumnItem *;

class TQMColumnHeader {
public:
    // aListView's model must be the panel's TLVItemModel.
    explicit TQMColumnHeader(TLVTreeView *aListView);
    ~TQMColumnHeader();
    TQMColumnHeader(const TQMColumnHeader &) = delete;
    TQMColumnHeader &operator=(const TQMColumnHeader &) = delete;

    int Count() const { return int(FItems.size()); }
    void ClearList();
    // Valid until the list changes; null outside the list.
    PColumnItem ColumnItem(int Index);
    void AddColumn(const QString &aName, int aWidth, Qt::Alignment aAlignment, int aIndex, quint32 aFlag);

    void SetDefaultColumnsTitles();
    void InsertDefaultColumnHeaders();
    void ApplyColumnTitles(bool VirtualFolder);
    // Reads the columns a folder declares; their count, -1 for none.
    int GetColumnsTitles(const platform::PShellFolder &ParentFolder, PCItemIDList aPIDL);
    // Fills FSItem's VirtColDetails, one text per column of the list; 0 on
    // success, -1 when no text could be read.
    int GetColumnDetails(const platform::PShellFolder &ParentFolder, PCItemIDList aPidl, PCItemIDList aFullPIDL,
                         TFSItem *FSItem);
    // The order of the default columns for the settings: for each display
    // position the column shown there, as digits ("01234567").
    QString GetColumnsArrayAsString();
    // Reads that text back. Missing, repeated or foreign digits are dropped
    // and the columns not named take the remaining positions in their own
    // order, so an older, shorter text still gives a full order.
    void SetColumnsArrayFromString(const QString &Text);

    // The detail interface of the folder last read, null when it declares
    // no columns; looked up once per folder.
    IShellFolder2 *GetDetailInterface();

    bool IsOnlineStorageFolder() const { return FIsOnlineStorageFolder; }
    void SetIsOnlineStorageFolder(bool Value);
    // The tree's columns are being rebuilt: width changes are not the user's.
    bool IsUpdatingColumns() const { return FUpdating > 0; }
    void BeginColumnsUpdate() { ++FUpdating; }
    void EndColumnsUpdate() { --FUpdating; }

    bool IsDefaultColumns = false;
    bool IsDefaultColumnChanged = false;
    PCItemIDList ParentPIDL = nullptr;
    QStringList ColDefaultTitleText;
    std::array<int, DefaultColumnCount> ColDefaultTitleSizes{};
    std::array<int, DefaultColumnCount> ColOrdering{};

private:
    struct TTreeColumn;
    TLVItemModel *ItemModel() const;
    bool DefaultColumnHidden(int Index) const;
    void RecordColumnOrder();
    void ApplyColumnOrder();
    void RebuildTreeColumns(const QList<TTreeColumn> &Columns);

    TLVTreeView *myLV;
    QList<TColumnItem> FItems;
    bool FIsOnlineStorageFolder = false;
    platform::PShellFolder FIShellFolder;
    IShellFolder2 *FIShellFolder2 = nullptr;
    bool FDetailInterfaceChosen = false;
    int FUpdating = 0;
};

} // namespace panels
