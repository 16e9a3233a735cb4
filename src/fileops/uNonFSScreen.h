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

} // namespace fileops
