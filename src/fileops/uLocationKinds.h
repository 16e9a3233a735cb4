#pragma once

// The kinds of location the file operations add to the panels: archives,
// told by their name or by their content, with the window their engine
// shows, and FTP servers. The program registers them once at start-up.
namespace fileops {

void RegisterLocationKinds();

} // namespace fileops
