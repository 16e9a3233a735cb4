/*
 * Resolves a link's target, at once or on the global thread pool; both background forms share one
 * path, in which a future watcher brings the answer back to the thread that created it.
 */
#include "panels/uLinkFollow.h"

#include "foundation/libQMPIDLFcts.h"
#include "panels/libShellLink.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace panels {

TFollowedLink FollowLink(const QString &LinkPath)
{
    TFollowedLink found;
    found.Target.reset(GetShellLinkTargetPIDL(LinkPath));
    found.IsFolder = found.Target && foundation::IsFolderPIDL(found.Target.get());
    return found;
}

void FollowLinkInBackground(const QString &LinkPath, QObject *Context, std::function<void(TFollowedLink &Found)> Then)
{
    // A watcher owned by the context goes with it, and its answer with it.
    auto *watcher = new QFutureWatcher<std::shared_ptr<TFollowedLink>>(Context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, Then = std::move(Then)] {
        // Deletion waits for the event loop, so the watcher can still hand over its result below,
        // even when it has no parent to free it.
        watcher->deleteLater();
        Then(*watcher->result());
    });
    // Set only after the connection is made, so a lookup that ends at once is not missed.
    watcher->setFuture(
        QtConcurrent::run([LinkPath] { return std::make_shared<TFollowedLink>(FollowLink(LinkPath)); }));
}

void FollowLinkInBackground(const QString &LinkPath, std::weak_ptr<void> Owner,
                            std::function<void(TFollowedLink &Found)> Then)
{
    FollowLinkInBackground(LinkPath, nullptr, [Owner = std::move(Owner), Then = std::move(Then)](TFollowedLink &Found) {
        if (!Owner.expired())
            Then(Found);
    });
}

} // namespace panels
