#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The sort by name that follows a search whose list is too long to sort on
// the GUI thread without holding the window: made on a worker from copies
// of the names, so the records are never read there, and handed back as
// the list's new order. The order is a list model's by its name column:
// groups first (folders before files), then the names' logical or
// collated order.
namespace panels {

// What the sort knows of one item.
struct TNameToSort {
    QByteArray FileName;
    QString DisplayName; // stands for an empty FileName
    quint8 Group = 0;
};

// The order of Names: for each place, the index in Names of the item that
// goes there.
std::vector<quint32> SortedOrderOf(const std::vector<TNameToSort> &Names, bool Logical);

// One sort on a worker thread. The order reaches Done on the thread of the
// object, through its event loop; destroying the object first drops it.
class TBackgroundNameSort : public QObject {
public:
    using TDone = std::function<void(const std::vector<quint32> &Order)>;

    TBackgroundNameSort(std::vector<TNameToSort> Names, bool Logical, TDone Done);
    ~TBackgroundNameSort() override;

private:
    // Shared with the worker, which may outlive this object.
    struct TShared {
        std::mutex Lock;
        TBackgroundNameSort *Receiver = nullptr;
    };

    std::shared_ptr<TShared> FShared;
    TDone FDone;
};

} // namespace panels
