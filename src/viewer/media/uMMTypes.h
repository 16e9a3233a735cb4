#pragma once

#include <array>

// The player's states and back-end slots: plain values the viewer may hold
// without the media libraries.
namespace viewer::media {

enum class TMMState { mmsUninitialized, mmsStopped, mmsPaused, mmsPlaying };

// The back-end slots; the numbers are the digits of MMFrameworkOrder.
enum TMMSelection { mmselDS = 0, mmselWMP9 = 1, mmselVLC = 2 };
constexpr int MMSelectionCount = 3;
// Menu captions of the slots, also the names of their menu images.
constexpr std::array<const char *, MMSelectionCount> MMSelectionFriendlyNames = {"GStreamer", "Qt", "VLC"};

} // namespace viewer::media
