#include "panels/uFrame2Location.h"

#include "panels/frmFrame2.h"
#include "panels/uFrame2Drives.h"
#include "platform/DirectoryWatch.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

namespace panels {

TLocationFacts ReadLocationFacts(const QString &Location, const std::function<int()> &AddWatch)
{
    TLocationFacts facts;
    facts.Location = Location;
    // Watched before its date is taken: a change comes after the date, or
    // is reported by the watch. Only a folder can be watched.
    facts.WatchAsked = bool(AddWatch);
    if (AddWatch)
        facts.Watch = AddWatch();
    facts.DateStamp = GetFolderDateStamp(Location);
    facts.Volume = platform::QueryVolumeFigures(platform::TextToFileName(Location));
    facts.MountRoot = platform::MountRootOf(Location);
    return facts;
}

TFrame2Location::TFrame2Location(TFrame2 &Frame)
    : FFrame(Frame)
{
}

TFrame2Location::~TFrame2Location() = default;

void TFrame2Location::Ask(bool Rearm)
{
    const QString location = FFrame.ReturnPath();
    if (location != FShownLocation) {
        FShownLocation = location;
        FVolume.reset();
        FFrame.FDrives->ForgetMountRoot();
    }
    if (FRead && location == FAskedLocation)
        Rearm = Rearm || FAskedRearm;
    FRead.reset();
    FAskedLocation = location;
    FAskedRearm = Rearm;
    if (Rearm)
        FFrame.CurrentLastModificationDate = -1;
    if (FFrame.ReturnIsPathVirtual()) {
        if (Rearm)
            FFrame.ShellChangeNotifier->SetDirectory({});
        return;
    }
    // An FTP location has no file system of ours to ask.
    if (!location.startsWith(u'/'))
        return;
    std::function<int()> addWatch = Rearm ? FFrame.ShellChangeNotifier->WatchAdder(location) : nullptr;
    FRead = std::make_unique<platform::TWorkerResult<TLocationFacts>>(
        [location, addWatch = std::move(addWatch)] { return ReadLocationFacts(location, addWatch); },
        [this](TLocationFacts &Facts) { Answered(Facts); });
}

// Another location asked for drops the read of this one first, so the
// answer is the location's own.
void TFrame2Location::Answered(TLocationFacts &Facts)
{
    FRead.release()->deleteLater();
    FVolume = Facts.Volume;
    FFrame.UpdateDiskSpaceInfo();
    FFrame.FDrives->RememberLocation(Facts.MountRoot);
    if (!Facts.WatchAsked)
        return;
    FFrame.CurrentLastModificationDate = Facts.DateStamp;
    // A location that is no folder leaves the watcher as it was.
    if (Facts.Watch >= 0)
        FFrame.ShellChangeNotifier->AdoptWatch(Facts.Location, Facts.Watch);
}

} // namespace panels
