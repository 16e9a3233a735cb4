#pragma once

#include <QByteArray>

#include <dirent.h>

#include <memory>

namespace platform {

struct DirCloser {
    void operator()(DIR *Dir) const { ::closedir(Dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// A folder opened for reading its entries; null with errno set when it
// cannot be read.
UniqueDir OpenFolderEntries(const QByteArray &RawPath);
bool IsDotOrDotDot(const char *Name);

} // namespace platform
