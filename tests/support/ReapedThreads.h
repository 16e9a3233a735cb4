#pragma once

#include "foundation/uThreadReaper.h"

#include <QCoreApplication>
#include <QEvent>

// Whether every worker handed to the reaper has ended and been deleted. The
// deletions the program's event loop does on its own are done here: a test
// runs no loop of its own, and handling events does not do them.
inline bool ReapedThreadsGone()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return foundation::ReapedThreadCount() == 0;
}
