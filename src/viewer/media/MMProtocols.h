#pragma once

#include <QString>

namespace viewer {

// Whether a path is a media stream URL rather than a file: its scheme (the
// text before the first ":") is one of the access schemes a media back-end
// takes, compared case-sensitively. "C:\x" is no URL: "C" is no scheme.
bool IsMediaStreamURL(const QString &Path);

// Whether files of this extension (without the dot, any case) are sound or
// video the players take.
bool IsMediaFileExtension(const QString &Extension);

} // namespace viewer
