/*
 * Works out the order a name sort gives and a map from each old row to its new one. Each name is
 * turned once into a byte key, and only row numbers are sorted, by group and then key, so the
 * gathered names stay in place. The background class runs the same function on a worker, over
 * names moved into its closure.
 */
#include "panels/uSearchResultSort.h"

#include "panels/clsCommonFrmLVModel.h"
#include "panels/uCollationKeys.h"
#include "platform/FileNameCodec.h"

#include <QByteArrayView>
#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace panels {

// The three lists grow together, so one row number finds a result's name, record and group.
void TNamesToSort::Append(QByteArray Name, PFSItem Item, quint8 Group)
{
    FNames.push_back(std::move(Name));
    FItems.push_back(Item);
    FGroups.push_back(Group);
}

void TNamesToSort::Set(size_t Row, QByteArray Name, PFSItem Item, quint8 Group)
{
    FNames[Row] = std::move(Name);
    FItems[Row] = Item;
    FGroups[Row] = Group;
}

namespace {

// The rows of Names in their order. The keys go before the caller makes
// the lists of the new order: a million results hold both for no time.
std::vector<quint32> OrderOf(const TNamesToSort &Names, bool Logical)
{
    // The collator of the lists: the user's locale, case-sensitive.
    std::optional<TCollationKeys> collation;
    if (!Logical) {
        QCollator collator(QLocale::system());
        collator.setCaseSensitivity(Qt::CaseSensitive);
        collation.emplace(collator);
    }
    QByteArray bytes;
    std::vector<qsizetype> starts;
    starts.reserve(Names.size() + 1);
    for (size_t row = 0; row < Names.size(); ++row) {
        starts.push_back(bytes.size());
        const QString text = platform::FileNameToText(Names.Name(row));
        if (collation)
            collation->Append(bytes, text);
        else
            bytes += logicalSortKey(text);
    }
    // A closing offset, so that the last key also ends where the next would start: keys of 3 and 5
    // bytes give 0, 3, 8, and row 1 is the 5 bytes from offset 3.
    starts.push_back(bytes.size());
    const auto keyOf = [&](quint32 Index) {
        return QByteArrayView(bytes.constData() + starts[Index], starts[Index + 1] - starts[Index]);
    };
    std::vector<quint32> order(Names.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](quint32 A, quint32 B) {
        if (Names.Group(A) != Names.Group(B))
            return Names.Group(A) < Names.Group(B);
        return keyOf(A).compare(keyOf(B)) < 0;
    });
    return order;
}

} // namespace

TSortedResults SortedResultsOf(const TNamesToSort &Names, bool Logical)
{
    const std::vector<quint32> order = OrderOf(Names, Logical);
    TSortedResults sorted;
    sorted.Items.reserve(qsizetype(order.size()));
    sorted.NewRowOfOld.resize(order.size());
    for (const quint32 index : order) {
        // The size before the append is the item's new row: an order of 2, 0, 1 makes NewRowOfOld
        // 1, 2, 0.
        sorted.NewRowOfOld[index] = int(sorted.Items.size());
        sorted.Items.append(Names.Item(index));
    }
    return sorted;
}

TBackgroundNameSort::TBackgroundNameSort(TNamesToSort Names, bool Logical, TDone Done)
    : TWorkerResult([names = std::move(Names), Logical] { return SortedResultsOf(names, Logical); }, std::move(Done))
{
}

} // namespace panels
