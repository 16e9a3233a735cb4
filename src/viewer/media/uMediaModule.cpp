#include "viewer/media/uMediaModule.h"

#include "platform/ModuleLibrary.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>

#include <utility>

namespace viewer::media {

namespace {

struct TMediaModuleWaiter {
    QPointer<QObject> Owner;
    platform::TModuleLoaded Done;
};

// Touched on the window's thread only.
struct TMediaModuleLoad {
    bool Loading = false;
    bool Loaded = false;
    QList<TMediaModuleWaiter> Waiters;
};

TMediaModuleLoad &MediaModuleLoad()
{
    static TMediaModuleLoad load;
    return load;
}

void MediaModuleLoaded(const QString &Error)
{
    TMediaModuleLoad &load = MediaModuleLoad();
    load.Loading = false;
    load.Loaded = Error.isEmpty();
    // Taken first: a waiter may ask again, or free another waiter's owner.
    const QList<TMediaModuleWaiter> waiters = std::exchange(load.Waiters, {});
    for (const TMediaModuleWaiter &waiter : waiters)
        if (waiter.Owner)
            waiter.Done(Error);
}

} // namespace

bool IsMediaModuleReady()
{
    const TMediaModuleLoad &load = MediaModuleLoad();
    // A program that links the library has it from its start.
    return load.Loaded || (!load.Loading && platform::IsModuleLoaded(QLatin1String(MediaModuleLibrary)));
}

void LoadMediaModuleInBackground(QObject *Owner, platform::TModuleLoaded Done)
{
    TMediaModuleLoad &load = MediaModuleLoad();
    load.Waiters.append({Owner, std::move(Done)});
    if (std::exchange(load.Loading, true))
        return;
    platform::LoadModuleInBackground(QLatin1String(MediaModuleLibrary), PrepareMediaEntryName,
                                     QCoreApplication::instance(), MediaModuleLoaded);
}

TMediaPlayerFrame *MakeMediaPlayerFrame(QWidget *AParent, QString &Error)
{
    if (const auto make = platform::ModuleEntryAs<TMakeMediaPlayerFrameEntry>(MediaModuleLibrary,
                                                                             MakeMediaPlayerFrameEntryName, Error))
        return make(AParent);
    return nullptr;
}

TMediaPlayback *MakeMediaPlayback(QWidget *AParent, QString &Error)
{
    if (const auto make =
            platform::ModuleEntryAs<TMakeMediaPlaybackEntry>(MediaModuleLibrary, MakeMediaPlaybackEntryName, Error))
        return make(AParent);
    return nullptr;
}

} // namespace viewer::media
