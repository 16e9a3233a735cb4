#pragma once

#include "fileops/uNonWinFSBase.h"

#include <QString>

#include <optional>

// The format of a file detected ahead, on the worker that looked up a path
// the user typed: the archive detection that follows on the window's
// thread takes it rather than read the file there, as the file may lie on
// a slow or hung mount. One answer is kept, for a short while, and taken
// once.
namespace fileops {

// Detects the format of the file at Path now, on the calling thread, and
// keeps it; a file that cannot be opened leaves nothing kept.
void PrimeArchiveType(const QString &Path);
// The format kept for Path, once; nothing when none is kept for it or it
// was kept too long ago.
std::optional<TArchiveType> TakePrimedArchiveType(const QString &Path);

} // namespace fileops
