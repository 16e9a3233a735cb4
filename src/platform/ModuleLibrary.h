#pragma once

#include <QString>

// Our own libraries that a process opens when it first needs them (the
// viewer, its web and document modes): they live in the folder of this
// library, and stay loaded for the life of the process.
namespace platform {

// The folder our libraries were loaded from.
QString OwnLibraryFolder();

// The entry named EntryName (C linkage) of our library FileName
// ("libqm_viewer.so"), loaded on the first call. Null when the library
// cannot be loaded or lacks the entry; Error then says why, naming the
// library.
void *ModuleEntry(const QString &FileName, const char *EntryName, QString &Error);

// The same entry as the function type TEntry.
template <typename TEntry>
TEntry ModuleEntryAs(const char *FileName, const char *EntryName, QString &Error)
{
    return reinterpret_cast<TEntry>(ModuleEntry(QLatin1String(FileName), EntryName, Error));
}

} // namespace platform
