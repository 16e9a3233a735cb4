#pragma once

#include "tools/uHashThread.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

#include <sys/stat.h>

// What the hash tool writes and reads besides its window: the CSV or TSV
// report, the check files that checksum programs verify, unique names for
// them, and the list of paths the file manager hands over.
namespace tools {

class EHashOutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The report of all files: a header "FileName", "Folder" and the digest
// names, then one line per file with its name, its folder (no trailing
// "/") and its values. Separator "," or TAB; UTF-8 (names that are not
// UTF-8 as their own bytes), CRLF line ends. A CSV
// field holding a comma, a quote or a line break is quoted (quotes
// doubled); in TSV a TAB, CR or LF in a field is written as \t, \r, \n.
QByteArray HashReportText(const QList<THashInput> &Files, const QStringList &DigestNames, QChar Separator);

// The folder that holds all the files (with subfolders), ending in "/".
QString CommonBaseFolder(const QList<THashInput> &Files);

// Where a save dialog starts: in that common folder, named after the one
// file hashed (without its extension) or else after the folder itself
// ("checksums" at the root).
QString ProposedSavePath(const QList<THashInput> &Files);

// A check file for one digest: "CRC (32)" gives an SFV file (a comment line,
// an empty line, then "path VALUE"); every other digest "VALUE *path"
// lines. Paths are relative to BaseFolder. A path holding "\" or a line
// break gets the checksum programs' escaping (a leading "\" on the line);
// SFV has none, so such files are left out of it. Files without values
// contribute no line. UTF-8, CRLF line ends.
QByteArray CheckFileText(const QList<THashInput> &Files, const QString &DigestName, const QString &BaseFolder);

// Path with " (1)", " (2)", ... before the extension, the first that does
// not exist: "ABCD.sfv" gives "ABCD (1).sfv".
QString UniqueFileName(const QString &Path);

// Asked when a target exists: Yes overwrites, No writes beside it under a
// unique name, Cancel stops.
enum class TCollisionAnswer { caOverwrite, caUniqueName, caCancel };
struct TCheckFilesOutcome {
    QStringList Written;
    bool Cancelled = false;
};
// Writes one check file per chosen digest to Target + "." + extension.
// Stops at the first Cancel. Raises EHashOutputError (naming the file and
// the reason) when a file cannot be written; what was written stays.
TCheckFilesOutcome WriteCheckFiles(const QList<THashInput> &Files, const QStringList &ChosenDigests,
                                   const QString &Target,
                                   const std::function<TCollisionAnswer(const QString &)> &AskCollision);

// Writes Data to Path in one piece, or raises EHashOutputError.
void WriteWholeFile(const QString &Path, const QByteArray &Data);

// Reads the list of paths the file manager wrote for the tool (UTF-16 with
// a byte-order mark, or UTF-8; one path a line). Only a regular file of the
// user's own is read: anything else raises EHashOutputError and is left
// alone. The list is deleted only when it is a hand-over list the file
// manager wrote (IsOwnHashListFile); any other file is kept.
bool IsOwnHashListFile(const QString &Path, const struct stat &Status);
QStringList TakeHashListFile(const QString &Path);

} // namespace tools
