#pragma once

#include "panels/frmLVSyncs.h"
#include "panels/uFSItem.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

#include <array>

// The one item model the three list controls of a panel share. It holds no
// item data: every cell is asked of the panel's list model in use when a
// view wants it, so a view asks only for what it shows. The answers are Qt
// roles: the text, the icon, the tip, the font, the text and ground colours
// of an item that is not the current one, and its selection.
namespace panels {

class TBaseFrmLVModel;

struct TLVColumn {
    QString Text;
    Qt::Alignment Alignment = Qt::AlignLeft;
    // The column's index at its source (its tag).
    int Tag = 0;
};

// Whether the item is selected (a bool).
constexpr int SelectedRole = Qt::UserRole + 1;

class TLVItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TLVItemModel(QObject *Parent = nullptr);

    // The list model whose items the rows are; null gives empty cells.
    // Whoever frees a list model resets this first.
    void SetListModel(TBaseFrmLVModel *Value);
    // How the size column writes sizes (see FormatFileSize).
    quint8 FormatSizeSetting() const { return FFormatSizeSetting; }
    void SetFormatSizeSetting(quint8 Value) { FFormatSizeSetting = Value; }
    const TLVColors &Colors() const { return FColors; }
    void SetColors(const TLVColors &Value) { FColors = Value; }
    // The views' font, which the item fonts vary.
    void SetFont(const QFont &Value);
    // Odd rows take their own ground (the report modes).
    void SetOddRowsShaded(bool Value) { FOddRowsShaded = Value; }

    quint32 Count() const { return FCount; }
    void SetCount(quint32 Value);

    const QList<TLVColumn> &Columns() const { return FColumns; }
    // Replaces the columns; column 0 stays in place so the focused row
    // survives.
    void SetColumns(const QList<TLVColumn> &Value);
    // Shows Icon on one column's header and clears it on all others.
    void SetSortIcon(int Column, const QIcon &Icon);

    int rowCount(const QModelIndex &Parent = {}) const override;
    int columnCount(const QModelIndex &Parent = {}) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;

private:
    // The item of a row with its details loaded, or null.
    PFSItem LoadedItem(int Row) const;
    QString Text(int Row, int Tag) const;
    QString Tooltip(int Row) const;
    QVariant Icon(int Row, int Tag) const;
    TItemState State(int Row, bool WithCustomColor) const;

    TBaseFrmLVModel *FListModel = nullptr;
    quint8 FFormatSizeSetting = 0;
    TLVColors FColors;
    bool FOddRowsShaded = true;
    // The views' font in each variant of ItemFontVariant.
    std::array<QFont, 4> FFonts;
    // One icon per picture, overlay and ghosting: the pictures themselves
    // are drawn from the shared image list at the size painted.
    mutable QHash<quint64, QIcon> FIcons;
    quint32 FCount = 0;
    QList<TLVColumn> FColumns;
    int FSortColumn = -1;
    QIcon FSortIcon;
};

} // namespace panels
