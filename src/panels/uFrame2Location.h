#pragma once

#include "platform/MountTable.h"
#include "platform/WorkerResult.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What a panel shows of its location besides the list: the free space of
// its volume, its mount root (for the drives pane), its last-write time
// (for a refresh that is not forced) and the folder watch. Each is a call
// into the location's file system, which may be slow or hung, so they are
// read together on a worker and shown when the answer comes.
namespace panels {

class TFrame2;

// What the worker found.
struct TLocationFacts {
    QString Location;
    std::optional<platform::VolumeFigures> Volume;
    QString MountRoot;
    // The last-write time in nanoseconds since the epoch; -1 when the
    // location is no folder.
    qint64 DateStamp = -1;
    bool WatchAsked = false;
    // The folder watch's descriptor, or -1.
    int Watch = -1;
};

// Reads them for Location; AddWatch, when given, adds the folder watch
// (which only a folder gets).
TLocationFacts ReadLocationFacts(const QString &Location, const std::function<int()> &AddWatch);

class TFrame2Location {
public:
    explicit TFrame2Location(TFrame2 &Frame);
    ~TFrame2Location();

    // After a navigation or a refresh: the facts of the location are read
    // again; with Rearm the folder watch and the last-write time too. A
    // read of the same location still running keeps what it was asked for;
    // one of another location is dropped.
    void Ask(bool Rearm);
    // The figures of the location's volume, as last read; nothing while
    // they are read for a new location or when it has none.
    const std::optional<platform::VolumeFigures> &Volume() const { return FVolume; }
    // A read is running.
    bool Pending() const { return FRead != nullptr; }

private:
    void Answered(TLocationFacts &Facts);

    TFrame2 &FFrame;
    std::unique_ptr<platform::TWorkerResult<TLocationFacts>> FRead;
    QString FAskedLocation;
    bool FAskedRearm = false;
    QString FShownLocation;
    std::optional<platform::VolumeFigures> FVolume;
};

} // namespace panels
