#pragma once

#include <QString>

class QMediaPlayer;

namespace viewer {

// Points a player at a file; an empty name leaves it without a source. The
// media back-end turns a file URL back into text and encodes that as UTF-8,
// so a name that is not UTF-8 would reach another file or none: such a file
// is opened here by its own bytes and read by the player as a device, a
// child of the player, so it is closed no earlier than the player.
void SetMediaSource(QMediaPlayer *Player, const QString &FileName);

} // namespace viewer
