#pragma once

#include "fileops/uFileOpControl.h"
#include "fileops/sevenzipOut.h"
#include "fileops/uNonWinFSBase.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Creating archives and changing existing ones through the 7-Zip library.
//
// Entry points for the rest of the program (call them on a worker thread:
// they block until the archive is written, and the hooks run on that same
// thread, so a hook that asks the user must hand the question to the GUI
// thread itself):
//
//   CreateArchives          new archives from files and folders, as the
//                           create-archive dialog describes them
//                           (TCompressionInfo, DestMask absolute);
//   RenameInArchive         renames a file, or a folder with everything
//                           below it;
//   AddToArchive            adds files and folders below a folder of the
//                           archive;
//   CreateFoldersInArchive  adds empty folders;
//   DeleteFromArchive       deletes files, and folders with their content.
//
// Paths inside an archive run from its root without a leading delimiter;
// "\" and "/" both separate folders. Every change writes a complete new
// archive to a temporary file beside the old one (uArcTempFiles.h)
// and, only when the library reports success and the data is on disk,
// renames it over the old file in one step. On any failure, a full disk
// included, the old archive stays byte-identical and the temporary file is
// removed. New archives are written the same way, so an existing file of
// that name survives a failed creation.
namespace fileops {

// Texts in the language in force: its constant of the same name, else
// English. Asked at each use, so that workers never read a text that the
// window changes.
QString QMErrArcOnlyOneFile();
QString QMOpsTrdConfirmDirExists();
QString QMOpsTrdErrCreateFileCollision();
QString QMArcErrNotInArchive();
QString QMArcErrCannotChange();
QString QMArcErrBadRename();
QString QMArcErrSourceMissing();
QString QMArcErrNoItems();

// What a change reports and asks while it runs; each may be left empty.
struct TArchiveChangeHooks {
    // Totals (Total true) and amounts done; an item result comes as a
    // negative value. Non-zero stops the change, which then writes nothing.
    T7zProgressCallback Progress;
    void *ProgressSender = nullptr;
    // An added file whose path exists in the archive already: dmmrYes,
    // dmmrNo, dmmrYesToAll, dmmrNoToAll, dmmrCancel, or dmmrRename with
    // NewName set to the name to use instead. Unset: the file is skipped.
    std::function<TDlgMessModalResult(const QString &FileName, const QString &PackedPath, QString &NewName)>
        AskExisting;
    // A rename onto an existing file: true replaces it. Unset: declined.
    std::function<bool(const QString &PackedPath)> ConfirmOverwrite;
    // A new archive whose file exists already: true replaces that file.
    // Unset: the creation stops with an error.
    std::function<bool(const QString &ArchiveName)> ConfirmReplaceArchive;
    // The password of an encrypted archive being changed; also given to
    // the items it adds.
    QString Password;
};

struct TArchiveChangeResult {
    // An archive was written (or replaced).
    bool Written = false;
    // Empty when nothing went wrong; otherwise the reason, naming the file.
    QString Error;
    // Links met among the sources: never followed, not stored.
    QStringList SkippedLinks;
    // The archives CreateArchives wrote.
    QStringList Archives;
    bool Ok() const { return Error.isEmpty(); }
};

TArchiveChangeResult CreateArchives(const TCompressionInfo &Info, const TArchiveChangeHooks &Hooks = {},
                                    const QString &Library = DefaultSevenZipLibrary);
TArchiveChangeResult RenameInArchive(const QString &Archive, const QString &OldPath, const QString &NewPath,
                                     const TArchiveChangeHooks &Hooks = {},
                                     const QString &Library = DefaultSevenZipLibrary);
TArchiveChangeResult AddToArchive(const QString &Archive, const QStringList &Sources, const QString &DestFolder,
                                  const TArchiveChangeHooks &Hooks = {},
                                  const QString &Library = DefaultSevenZipLibrary);
TArchiveChangeResult CreateFoldersInArchive(const QString &Archive, const QStringList &Folders,
                                            const TArchiveChangeHooks &Hooks = {},
                                            const QString &Library = DefaultSevenZipLibrary);
TArchiveChangeResult DeleteFromArchive(const QString &Archive, const QStringList &ItemPaths,
                                       const TArchiveChangeHooks &Hooks = {},
                                       const QString &Library = DefaultSevenZipLibrary);

// The properties a creation hands to the format handler, in order; options
// not set give none.
std::vector<T7zProperty> CompressionPropertiesOf(const TCompressionInfo &Info);

} // namespace fileops
