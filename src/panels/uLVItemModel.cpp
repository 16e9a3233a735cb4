#include "panels/uLVItemModel.h"

#include "foundation/clsQMImageList.h"
#include "panels/clsBaseFrmLVModel.h"

#include <QIconEngine>
#include <QPainter>

namespace panels {

namespace {

// An item's picture from the shared image list at the size it is painted,
// half transparent when the item is ghosted, with its overlay's emblem.
class TItemIconEngine : public QIconEngine {
public:
    TItemIconEngine(int ImageIndex, int OverlayIndex, bool Ghosted)
        : FImageIndex(ImageIndex), FOverlayIndex(OverlayIndex), FGhosted(Ghosted)
    {
    }

    void paint(QPainter *Painter, const QRect &Rect, QIcon::Mode, QIcon::State) override
    {
        const int size = Rect.width();
        Painter->save();
        if (FGhosted)
            Painter->setOpacity(0.5);
        const QImage picture = foundation::SystemImageOfIndex(FImageIndex, size);
        if (!picture.isNull())
            Painter->drawImage(Rect, picture);
        if (FOverlayIndex >= 0) {
            // The overlay is an overlay number, its emblem a whole picture
            // of the theme: drawn small in the bottom-left corner, so the
            // icon stays visible under it.
            const int emblemSize = qMax(size / 2, 1);
            const QImage overlay =
                foundation::SystemImageOfIndex(foundation::SystemImageIndexOfOverlay(FOverlayIndex), emblemSize);
            if (!overlay.isNull())
                Painter->drawImage(QRect(Rect.left(), Rect.bottom() + 1 - emblemSize, emblemSize, emblemSize),
                                   overlay);
        }
        Painter->restore();
    }

    QIconEngine *clone() const override { return new TItemIconEngine(*this); }
    bool isNull() override { return false; }

private:
    int FImageIndex;
    int FOverlayIndex;
    bool FGhosted;
};

} // namespace

TLVItemModel::TLVItemModel(QObject *Parent)
    : QAbstractTableModel(Parent), FColumns{TLVColumn{}}
{
    SetFont(QFont());
}

void TLVItemModel::SetListModel(TBaseFrmLVModel *Value)
{
    if (Value == FListModel)
        return;
    FListModel = Value;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TLVItemModel::SetFont(const QFont &Value)
{
    for (int variant = 0; variant < int(FFonts.size()); ++variant)
        FFonts[variant] = FontVariant(Value, variant);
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

// The name never needs the item's details; every other answer loads them
// first, so a type-ahead search through the names loads none. Only an item
// still empty is handed to the list model, as a cell asks several times.
PFSItem TLVItemModel::LoadedItem(int Row) const
{
    if (!FListModel)
        return nullptr;
    PFSItem item = FListModel->GetFSItem(Row);
    if (item && item->Empty) {
        FListModel->InitFSItems(Row, Row);
        item = FListModel->GetFSItem(Row);
    }
    return item;
}

QString TLVItemModel::Text(int Row, int Tag) const
{
    QString text;
    if (Tag != 0)
        LoadedItem(Row);
    if (FListModel)
        FListModel->ListviewGetText(quint32(Row), Tag, text, FFormatSizeSetting);
    return text;
}

QString TLVItemModel::Tooltip(int Row) const
{
    QString hint;
    if (LoadedItem(Row))
        FListModel->GetHintText(quint32(Row), hint);
    return hint;
}

QVariant TLVItemModel::Icon(int Row, int Tag) const
{
    if (!LoadedItem(Row))
        return {};
    bool ghosted = false;
    int image = -1;
    FListModel->ListviewGetImageIndex(quint32(Row), Tag, false, ghosted, image);
    if (image < 0)
        return {};
    bool overlayGhosted = false;
    int overlay = -1;
    FListModel->ListviewGetImageIndex(quint32(Row), Tag, true, overlayGhosted, overlay);
    const quint64 key = quint64(quint32(image)) << 32 | quint64(quint32(overlay + 1)) << 1 | quint64(ghosted);
    auto icon = FIcons.constFind(key);
    if (icon == FIcons.constEnd())
        icon = FIcons.insert(key, QIcon(new TItemIconEngine(image, overlay, ghosted)));
    return *icon;
}

// An item's state, as the current one of no view; its own text colour only
// when asked, as finding it may match the name against the colour masks.
TItemState TLVItemModel::State(int Row, bool WithCustomColor) const
{
    TItemState state;
    state.OddRow = Row % 2 == 1;
    state.ReportMode = FOddRowsShaded;
    // Without a list the text takes the window's text colour.
    state.HasCustomColor = FListModel != nullptr;
    if (const PFSItem item = LoadedItem(Row)) {
        state.Selected = item->Selected;
        state.Bolded = item->Bolded;
        state.Folder = item->IsFolder;
        state.Compressed = item->IsNTFSCompressed;
        if (WithCustomColor)
            state.CustomColor = FListModel->GetItemTextColor(quint32(Row));
    }
    return state;
}

QVariant TLVItemModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid())
        return {};
    const int row = Index.row();
    const int tag = FColumns.value(Index.column()).Tag;
    switch (Role) {
    case Qt::DisplayRole:
        return Text(row, tag);
    case Qt::ToolTipRole:
        return Tooltip(row);
    case Qt::DecorationRole:
        return Icon(row, tag);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FColumns.value(Index.column()).Alignment | Qt::AlignVCenter);
    case Qt::FontRole:
        return FFonts[ItemFontVariant(State(row, false))];
    case Qt::ForegroundRole:
        return foundation::ColorToQColor(ItemTextColor(State(row, true), FColors));
    case Qt::BackgroundRole:
        return foundation::ColorToQColor(ItemBackground(State(row, false), FColors));
    case SelectedRole: {
        const PFSItem item = LoadedItem(row);
        return item && item->Selected;
    }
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
