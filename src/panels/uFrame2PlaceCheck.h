#pragma once

#include "platform/WorkerResult.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The look at a panel's location that decides whether it is read again: a
// refresh that is not forced reads its last-write time, a mount change
// whether it is still a folder on the same mount. The location's file
// system may be slow or hung, so the look is taken on a worker and the
// decision made when the answer comes.
namespace panels {

// What the worker found.
struct TPlaceState {
    QString Location;
    bool IsFolder = false;
    // The last-write time in nanoseconds since the epoch; -1 when the
    // location is no folder.
    qint64 DateStamp = -1;
    // Empty when the location is no folder.
    QString MountRoot;
};

TPlaceState ReadPlaceState(const QString &Location);

class TFrame2PlaceCheck {
public:
    using TAnswer = std::function<void(const TPlaceState &State)>;

    TFrame2PlaceCheck();
    ~TFrame2PlaceCheck();
    TFrame2PlaceCheck(const TFrame2PlaceCheck &) = delete;
    TFrame2PlaceCheck &operator=(const TFrame2PlaceCheck &) = delete;

    // Answer gets the state of Location once read. A look at the same
    // location still running answers it too; one at another location is
    // dropped with the answers it was to give.
    void Ask(const QString &Location, TAnswer Answer);
    bool Pending() const { return FRead != nullptr; }

private:
    void Answered(const TPlaceState &State);

    std::unique_ptr<platform::TWorkerResult<TPlaceState>> FRead;
    QString FAskedLocation;
    std::vector<TAnswer> FAnswers;
};

} // namespace panels
