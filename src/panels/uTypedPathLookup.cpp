#include "panels/uTypedPathLookup.h"

#include "foundation/libQMPIDLFcts.h"
#include "panels/frmLVControler.h"
#include "platform/RawFile.h"

#include <QThreadPool>

#include <cerrno>
#include <exception>

#include <sys/stat.h>

namespace panels {

TTypedPlace LookUpTypedPath(const QString &Text)
{
    TTypedPlace found;
    found.Text = Text;
    int position = 0;
    const QString place = FindExistingFilePrefix(Text, position) ? Text.left(position - 1) : Text;
    struct stat status {};
    if (!platform::StatPath(place, status)) {
        found.Error = errno;
        return found;
    }
    if (place != Text)
        return found;
    found.IsFolder = S_ISDIR(status.st_mode);
    try {
        found.Place.reset(foundation::PathToPIDL(Text));
    } catch (const std::exception &) {
        found.Place.reset();
    }
    return found;
}

TTypedPathLookup::TTypedPathLookup(const QString &Text, TDone Done)
    : FShared(std::make_shared<TShared>())
    , FDone(std::move(Done))
{
    FShared->Receiver = this;
    QThreadPool::globalInstance()->start([shared = FShared, Text] {
        auto found = std::make_shared<TTypedPlace>(LookUpTypedPath(Text));
        const std::lock_guard<std::mutex> lock(shared->Lock);
        if (!shared->Receiver)
            return;
        // Posted while the lock keeps the receiver alive; an event left
        // pending when the receiver goes is dropped with it.
        QMetaObject::invokeMethod(
            shared->Receiver,
            [receiver = shared->Receiver, found] {
                const TDone done = receiver->FDone;
                done(*found);
            },
            Qt::QueuedConnection);
    });
}

TTypedPathLookup::~TTypedPathLookup()
{
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    FShared->Receiver = nullptr;
}

} // namespace panels
