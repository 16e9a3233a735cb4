#pragma once

#include <QString>

#include <functional>

class QObject;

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

// Whether our library FileName is open, and no load of it under way: then
// ModuleEntry finds its entries without touching the disk. A program that
// links the library has it from its start. On the window's thread only.
bool IsModuleReady(const QString &FileName);

// Opens our library FileName on a worker, runs its entry PrepareEntryName
// there too (C linkage, no arguments; null for none) for the start-up work
// its first use would do, then calls Done on the window's thread with an
// empty text, or with the reason the library could not be loaded. Callers
// asking while a load is under way share it, and hear in the order they
// asked. Deleting Owner drops the call. On the window's thread only.
using TModuleLoaded = std::function<void(const QString &Error)>;
// Whether any such load has yet to report.
bool IsAnyModuleLoading();
void LoadModuleInBackground(const QString &FileName, const char *PrepareEntryName, QObject *Owner,
                            TModuleLoaded Done);

} // namespace platform
