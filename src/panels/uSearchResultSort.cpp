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

TSortedResults SortedResultsOf(const TNamesToSort &Names, bool Logical)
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
    for (const TNameToSort &name : Names) {
        starts.push_back(bytes.size());
        const QString text = platform::FileNameToText(name.Name);
        if (collation)
            collation->Append(bytes, text);
        else
            bytes += logicalSortKey(text);
    }
    starts.push_back(bytes.size());
    const auto keyOf = [&](quint32 Index) {
        return QByteArrayView(bytes.constData() + starts[Index], starts[Index + 1] - starts[Index]);
    };
    std::vector<quint32> order(Names.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](quint32 A, quint32 B) {
        if (Names[A].Group != Names[B].Group)
            return Names[A].Group < Names[B].Group;
        return keyOf(A).compare(keyOf(B)) < 0;
    });
    TSortedResults sorted;
    sorted.Items.reserve(qsizetype(order.size()));
    sorted.NewRowOfOld.resize(order.size());
    for (const quint32 index : order) {
        sorted.NewRowOfOld[index] = int(sorted.Items.size());
        sorted.Items.append(Names[index].Item);
    }
    return sorted;
}

TBackgroundNameSort::TBackgroundNameSort(TNamesToSort Names, bool Logical, TDone Done)
    : TWorkerResult([names = std::move(Names), Logical] { return SortedResultsOf(names, Logical); }, std::move(Done))
{
}

} // namespace panels
