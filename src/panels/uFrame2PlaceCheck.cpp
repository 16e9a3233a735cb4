/*
 * Reads a folder's date stamp and mount root on a worker and hands the result to the callers
 * waiting for it; Ask starts or joins a read, and Answered ends it.
 */
#include "panels/uFrame2PlaceCheck.h"

#include "panels/frmFrame2.h"
#include "platform/RawFile.h"

namespace panels {

TPlaceState ReadPlaceState(const QString &Location)
{
    TPlaceState state;
    state.Location = Location;
    state.DateStamp = GetFolderDateStamp(Location);
    state.IsFolder = state.DateStamp != -1;
    if (state.IsFolder)
        state.MountRoot = platform::MountRootOf(Location);
    return state;
}

TFrame2PlaceCheck::TFrame2PlaceCheck() = default;

TFrame2PlaceCheck::~TFrame2PlaceCheck() = default;

void TFrame2PlaceCheck::Ask(const QString &Location, TAnswer Answer)
{
    // A finished read leaves FRead null, so asking for the same location again reads afresh.
    if (!FRead || Location != FAskedLocation) {
        FAnswers.clear();
        FAskedLocation = Location;
        FRead = std::make_unique<platform::TWorkerResult<TPlaceState>>(
            [Location] { return ReadPlaceState(Location); }, [this](TPlaceState &State) { Answered(State); });
    }
    FAnswers.push_back(std::move(Answer));
}

// An answer may ask again: the answers are taken out first.
void TFrame2PlaceCheck::Answered(const TPlaceState &State)
{
    // Deferred, because this runs inside a call made by the released object, which must outlive
    // it.
    FRead.release()->deleteLater();
    const std::vector<TAnswer> answers = std::exchange(FAnswers, {});
    const TPlaceState state = State;
    for (const TAnswer &answer : answers)
        answer(state);
}

} // namespace panels
