#pragma once

#include <QMimeType>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QFile;

// Plain file-system functions every subsystem calls: existence, sizes and
// disks, the program's temporary folders, path clean-up, folder listings and
// the comparison of two files by content. None keeps state between calls
// except the private temporary folder and the unit texts.
namespace foundation {

// What one panel asks of the other.
enum TOperationBetweenFrames { opNone, opCopy, opMoveRename, opRecycle, opKill, opLink, opArchive, opUnarchive };

// Unit names of FormatFileSize; the main window replaces them with the
// language texts at start-up (main thread, before any worker runs).
extern QString SizeUnitByte;
extern QString SizeUnitKB;
extern QString SizeUnitMB;
extern QString SizeUnitGB;
extern QString SizeUnitTB;
extern QString SizeUnitPB;

// A file could not be opened or read.
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A temporary file could not be created.
class EFCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Existence, sizes and disks. A folder is never a file; links are followed.

// 2: exists as a file; 1: exists as a folder; 0: created with every missing
// level; 3: could not be created.
int CheckOrCreateFolder(const QString &Path);
// Size of a file; a folder -1, a missing path -1 (0 with ZeroForNegative).
qint64 GetFindFileSize(const QString &Path, bool ZeroForNegative);
// Bytes available to the caller on the path's volume; -1 on failure.
qint64 GetFreeDiskSpace(const QString &Path);
// Total bytes of the path's volume and bytes available to the caller; false
// (outputs untouched) on failure.
bool GetDiskSpace(const QString &Path, qint64 &Total, qint64 &Free);
// The mount point answers a volume query.
bool IsDriveReady(const QString &MountPoint);
// There are no 8.3 names here: both answer the path unchanged.
QString GetLongFileName(const QString &Path);
QString GetShortFileName(const QString &Path);
// A symbolic link, or a folder that is a mount point.
bool IsReparsePoint(const QString &Path);
// A non-folder with more than one hard link (folders always have several).
bool HasHardLinks(const QString &Path);
// No cloud placeholder files are known here: always false.
bool IsOnlineOnlyFile(const QString &Path);
// No 8.3 names are created on these file systems: always false.
bool ShortNamesEnabled(const QString &Path);
// Compares the bytes of both files. Raises EFOpenError when one cannot be
// opened and EReadError when a read fails: a failed read never counts as same.
bool FilesHaveSameContent(const QString &Path1, const QString &Path2);
// The process runs with root rights.
bool IsUserAdmin();

// Temporary files.

// The system temporary folder with a trailing "/".
QString GetSystemTempFolder();
// The user's private temporary folder ("QMTmp-<uid>" below the system one,
// mode 0700, owned by the user, not a link) with a trailing "/"; the system
// temporary folder when it cannot be made safe. Thread-safe.
QString GetAppTempFolder();
// A new, empty, private folder inside GetAppTempFolder (without trailing
// "/"), created atomically; the application temporary folder itself when no
// folder can be created.
QString CreateUniqueTempFolder();
// Removes the folders CreateUniqueTempFolder made in runs that ended without
// removing them (a kill, a crash), when no other run of this program is
// alive that might still use one; answers how many went. Reads the disk:
// call it off the window's thread.
int RemoveTempFoldersOfEndedRuns();
// Creates a new empty file "<Prefix>XXXXXX.tmp" in Folder atomically and
// answers its path; raises EFCreateError when that fails.
QString GetTempFileNameIn(const QString &Folder, const QString &Prefix);
// The same, with File open for writing on the very file created (File has no
// name of its own): whatever takes that name afterwards, a link swapped in,
// is never written.
QString CreateTempFileIn(QFile &File, const QString &Folder, const QString &Prefix);

// Path texts.

// Collapses "." and ".." segments, with the path's own separator ("/" when
// it holds one, else "\"). A ".." never climbs above the root of an absolute
// path; on a relative path a ".." that would climb above the first segment
// stays in front.
QString ResolveRelativePath(const QString &Path);
// Starts with "/".
bool IsAbsolutePath(const QString &Path);
// Expands %VAR% from the environment (unknown variables stay as written);
// the result is trimmed.
QString ExpandEnvironmentPath(const QString &Text);
// Replaces the characters other file systems refuse in a path (" * < > ? |
// and every colon but one at position 2) by Replacement; separators stay.
QString ReplaceInvalidPathChars(const QString &Path, QChar Replacement);
// Replaces control characters, " < > | * ? \ / and : by "_".
QString MakeValidFileName(const QString &Name);
// The target of Source under a rename mask: in the mask's name, the first
// ".*" is the source's extension, each "*" its name without extension, each
// "?" the next character of that name (dropped once it is used up).
QString ApplyNameMask(const QString &Source, const QString &Mask);
// Byte count as text in the user's locale: Unit 0 to 4 is a fixed unit
// (B, KB, MB, GB, TB); any other picks the unit (up to PB) itself.
QString FormatFileSize(int Unit, double Bytes);
// The MIME type of a file with extension Ext ("txt" or ".txt"), by name
// alone; with an empty Ext, of a file without one.
QMimeType MimeTypeOfExtOrName(const QString &ExtOrName);
// "[.txt] " + the type name of the extension ("txt" or ".txt"); without an
// extension the plain type name of a file without one; with
// FILE_ATTRIBUTE_DIRECTORY the folder type name.
QString GetFileTypeName(const QString &Ext, quint32 Attributes);

// Name masks: "*" any run of characters, "?" one character, everything
// else literal; letter case ignored. An empty mask, "*" and "*.*" match
// every name, with or without a dot.
bool MaskMatches(const QString &FileName, const QString &Mask);
// FileName matches one of the masks of a list separated by ";" (blanks
// around a mask ignored).
bool PathMatchSpec(const QString &FileName, const QString &Masks);

// Listings. Hidden entries are those whose name starts with ".".

// Called with the folder being read, the folders and files gathered so far
// and a stop flag; setting the flag ends the listing after the current entry.
using TFolderContentProgressEvent = std::function<void(const QString &Folder, int Folders, int Files, bool &Stop)>;

// The folder's entries matching Mask: folders first, then files, each sorted
// without regard to letter case; full paths or bare names.
QStringList GetFolderContent(const QString &Folder, const QString &Mask, bool IncludeFolders,
                             const TFolderContentProgressEvent &Progress, bool IncludeHidden, bool FullPaths,
                             bool IncludeFiles);
// Full paths of the matching entries of the whole tree below Root, sorted as
// a whole. Every folder is walked whatever the mask; a folder reached twice
// (through a link) is walked once. The progress event is called per folder
// with zero counts.
QStringList GetFolderContentRecursive(const QString &Root, const QString &Mask, bool IncludeFolders,
                                      const TFolderContentProgressEvent &Progress, bool IncludeHidden,
                                      bool IncludeFiles);

} // namespace foundation
