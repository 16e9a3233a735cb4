#pragma once

#include <QDeadlineTimer>

class QThread;

// Workers told to stop are not waited for on the window's thread: one stuck
// in a system call (a hung mount, a dead server) would freeze the window.
// The reaper takes such a worker and deletes it once it has ended on its own.
namespace foundation {

// Takes ownership of Worker (it leaves its parent) and deletes it on the
// thread it belongs to once it has finished; a worker already finished goes
// with the next turn of the event loop. Null is ignored.
void ReapWhenFinished(QThread *Worker);

// The workers handed over and not yet deleted.
int ReapedThreadCount();

// At the program's end, after its windows are gone and the event loop no
// longer deletes anything: gives the workers still ending until Deadline to
// end and deletes those that did. The ones still stuck are left to the
// process's exit. Answers whether every one ended.
bool EndReapedThreads(QDeadlineTimer Deadline);

} // namespace foundation
