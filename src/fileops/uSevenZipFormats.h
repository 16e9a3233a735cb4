#pragma once

#include "fileops/sevenzip.h"
#include "fileops/uNonWinFSBase.h"

#include <QString>

#include <optional>

// What the archive handler derives from an archive's format: the name of the
// reading component, the library's handler class id, the capability word,
// whether folder entries without attributes are files, and the name of a
// stream format's single entry.
namespace fileops {

// "zip", "7z", "gz", ... ("Unk" for atUnk).
QString ShortNameForType(TArchiveType Type);
// The library's handler class id; none for atUnk, which keeps the
// handler's current one.
std::optional<GUID> ClassIDForType(TArchiveType Type);
// The packer capability word of the format.
int CapsForType(TArchiveType Type);
// Whether a folder entry without attributes is listed as a file.
bool IsWithoutFolderAttributes(TArchiveType Type);
// The name of a stream format's single entry, after the archive file: its
// name without the last extension, plus ".tar", ".cpio", ".cpio.gz" or
// "~.swf" where the extension and type call for it.
QString InnerNameForType(const QString &ArchiveFileName, TArchiveType Type);

} // namespace fileops
