#pragma once

#include "fileops/uNonWinFSBase.h"

#include <QString>
#include <QStringList>

// The worker-side bodies of the archive changes: each runs one change of
// uArchiveChanges on the worker's thread, shows its progress in the
// worker's window and puts its questions (an existing name, an overwrite)
// to the user there. A failure raises ENonWinFSError with the reason,
// which the worker shows; a cancel or a change that had nothing left to do
// writes nothing and is no error.
namespace fileops {

class TTrdNonFS;

void ThreadCreateArchives(TTrdNonFS &Thread, const TCompressionInfo &Info, const QString &Library);
void ThreadRenameInArchive(TTrdNonFS &Thread, const QString &Archive, const QString &OldPath,
                           const QString &NewPath, const QString &Password, const QString &Library);
// Adds the files and folders Sources below the archive folder DestFolder,
// or, with NewFolders, creates the folders Sources (paths inside the
// archive).
void ThreadAddToArchive(TTrdNonFS &Thread, const QString &Archive, const QStringList &Sources,
                        const QString &DestFolder, bool NewFolders, const QString &Password, const QString &Library);
void ThreadDeleteFromArchive(TTrdNonFS &Thread, const QString &Archive, const QStringList &ItemPaths,
                             const QString &Password, const QString &Library);

} // namespace fileops
