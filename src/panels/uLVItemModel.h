#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QString>

#include <functional>

// The one item model the three list controls of a panel share. It holds no
// item data: only the item count and the report columns. Texts are asked of
// the host when a view wants them, so a view asks only for what it shows.
namespace panels {

struct TLVColumn {
    QString Text;
    Qt::Alignment Alignment = Qt::AlignLeft;
    // The column's index at its source (its tag).
    int Tag = 0;
};

class TLVItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TLVItemModel(QObject *Parent = nullptr);

    // Text of a cell, asked only for cells a view needs.
    std::function<QString(int Row, int Column)> OnQueryText;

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
    quint32 FCount = 0;
    QList<TLVColumn> FColumns;
    int FSortColumn = -1;
    QIcon FSortIcon;
};

} // namespace panels
