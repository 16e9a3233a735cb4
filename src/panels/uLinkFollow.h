#pragma once

#include "platform/ItemIDList.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Follows a link (a symbolic link or a desktop shortcut) on a worker: its
// target is looked up there, as it may lie on a slow or hung mount, and the
// answer reaches the window's thread by a queued call.
namespace panels {

struct TFollowedLink {
    // Null when the link leads nowhere.
    platform::UniqueIDList Target;
    bool IsFolder = false;
};

// Looks the link up now, on the calling thread.
TFollowedLink FollowLink(const QString &LinkPath);
// Looks it up on a worker and returns at once; Then runs on the window's
// thread with the answer, unless Context (when given) went meanwhile.
void FollowLinkInBackground(const QString &LinkPath, QObject *Context, std::function<void(TFollowedLink &Found)> Then);
// The same for an owner that is no QObject: nothing runs once it went.
void FollowLinkInBackground(const QString &LinkPath, std::weak_ptr<void> Owner,
                            std::function<void(TFollowedLink &Found)> Then);

} // namespace panels
