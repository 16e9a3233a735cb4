#include "panels/uLVItemModel.h"

namespace panels {

TLVItemModel::TLVItemModel(QObject *Parent)
    : QAbstractTableModel(Parent), FColumns{TLVColumn{}}
{
}

// Rows are added or taken at the end rather than the model being reset, so
// the report columns keep their widths, order and visibility, and a growing
// list keeps its focus.
void TLVItemModel::SetCount(quint32 Value)
{
    const int oldCount = rowCount();
    const int newCount = int(qMin<quint32>(Value, quint32(INT_MAX)));
    if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        FCount = Value;
        endInsertRows();
    } else if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        FCount = Value;
        endRemoveRows();
    }
}

void TLVItemModel::SetColumns(const QList<TLVColumn> &Value)
{
    QList<TLVColumn> columns = Value.isEmpty() ? QList<TLVColumn>{TLVColumn{}} : Value;
    const int oldCount = int(FColumns.size());
    const int newCount = int(columns.size());
    if (newCount > oldCount) {
        beginInsertColumns({}, oldCount, newCount - 1);
        FColumns = columns;
        endInsertColumns();
    } else if (newCount < oldCount) {
        beginRemoveColumns({}, newCount, oldCount - 1);
        FColumns = columns;
        endRemoveColumns();
    } else {
        FColumns = columns;
    }
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, newCount - 1);
}

void TLVItemModel::SetSortIcon(int Column, const QIcon &Icon)
{
    FSortColumn = Column;
    FSortIcon = Icon;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(FColumns.size()) - 1);
}

int TLVItemModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(qMin<quint32>(FCount, quint32(INT_MAX)));
}

int TLVItemModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TLVItemModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid())
        return {};
    switch (Role) {
    case Qt::DisplayRole:
        return OnQueryText ? OnQueryText(Index.row(), Index.column()) : QString();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FColumns.value(Index.column()).Alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TLVItemModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= FColumns.size())
        return {};
    switch (Role) {
    case Qt::DisplayRole:
        return FColumns[Section].Text;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FColumns[Section].Alignment | Qt::AlignVCenter);
    case Qt::DecorationRole:
        return Section == FSortColumn && !FSortIcon.isNull() ? QVariant(FSortIcon) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags TLVItemModel::flags(const QModelIndex &Index) const
{
    return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

} // namespace panels
