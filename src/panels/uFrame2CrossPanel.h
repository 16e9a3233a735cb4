#pragma once

#include <QString>

// Helpers of what a panel frame answers the other panel and the main
// window; the TFrame2 members are defined in uFrame2CrossPanel.cpp.
namespace panels {

// The folder part of a full path: without its trailing "/", except for the
// root, which keeps it.
QString FolderPartOf(const QString &Path);
// The last element of a full path.
QString NamePartOf(const QString &Path);

} // namespace panels
