#pragma once

// The screen of the archive engine, which stands on Qt Core alone: each
// worker gets a progress window, an archive asks for its password in the
// password dialog and a refused navigation beeps. The program registers it
// at start-up, as does a test that drives these windows.
namespace fileops {

class TTrdNonFS;
class TfrmFileOpProgr;

void RegisterNonFSScreen();
// The progress window of a worker, with its controls, which it otherwise
// builds only when it first shows; null once it went, or without one.
TfrmFileOpProgr *NonFSProgressWindow(const TTrdNonFS &Worker);

// GUI thread: starts the worker and returns once it has ended. Meanwhile
// a modal window of its own waits in its own loop (its cancel stops the
// worker). The worker frees itself as ever: read its outcome through what
// was taken from it before, such as its completion.
void StartAndWaitForEnd(TTrdNonFS *Worker);

} // namespace fileops
