#pragma once

#include "platform/ItemIDList.h"
#include "platform/WorkerResult.h"

#include <QString>

#include <functional>

// The look-up of a location the user typed, on a worker thread: the stat
// of the place it names and the parse into an item list both wait for its
// file system, which may be slow or hung, so the window never does them.
namespace panels {

// What the look-up found.
struct TTypedPlace {
    // The text as typed, made absolute.
    QString Text;
    // Why the place does not exist (an errno value); 0 when it does.
    int Error = 0;
    // The whole text names a folder.
    bool IsFolder = false;
    // The place's list, its items carrying the data read while parsing;
    // when the text names a place inside a file (an archive), the file's.
    platform::UniqueIDList Place;
    // The rest of the text after that file; empty when the whole text
    // names the place.
    QString Inner;
};

// Reads ahead, on the look-up's worker, what the archive detection needs of
// a file: the detection that follows on the window's thread then finds it
// read. Registered by the archive layer; an empty reader unregisters.
using TTypedFileReader = std::function<void(const QString &Path)>;
void RegisterTypedFileReader(TTypedFileReader Reader);

// Looks up an absolute Text: the longest part of it that is an existing
// file (an archive with an inner path after it), else the whole text,
// must exist. That file is handed to the registered reader.
TTypedPlace LookUpTypedPath(const QString &Text);

// One look-up on a worker. The answer reaches Done on the thread of the
// object, through its event loop; destroying the object first drops it,
// and Done is never called after that. A look-up stuck on a hung mount is
// never waited for: it ends on its own and its answer is dropped.
class TTypedPathLookup : public platform::TWorkerResult<TTypedPlace> {
public:
    TTypedPathLookup(const QString &Text, TDone Done);
};

} // namespace panels
