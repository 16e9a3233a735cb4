#pragma once

#include "fileops/trdFileOperations.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

#include <optional>

// The command file that hands the rest of an operation to an elevated copy
// of the program: UTF-16LE with a byte-order mark and CR LF line ends; the
// operation kind, one "source|destination|size|status" line per item, and
// the item count. "%", "|", CR and LF inside a name are written as %25,
// %7C, %0D and %0A, so that no name can add a field or a line. Names that
// are no UTF-8 travel as their lone surrogates and come back byte for byte.
namespace fileops {

struct TOperationCmdFile {
    TOperationKind Kind = okCopy;
    QList<TOperationItem> Items;
};

QByteArray EncodeOperationCmdFile(const TOperationCmdFile &CmdFile);
// None unless every field is valid: at least three lines, a kind 0 to 4,
// a line count of the item count + 2, non-empty names, a size of 0 or more
// and a status 0 to 5.
std::optional<TOperationCmdFile> DecodeOperationCmdFile(const QByteArray &Data);

// Writes a new file "QMO*.tmp" (mode 0600) into the user's private folder
// and answers its path; empty with Error set when it cannot.
QString WriteOperationCmdFile(const TOperationCmdFile &CmdFile, QString &Error);

// The user's private folder for command files, with a trailing "/", or
// empty when there is none. By default XDG_RUNTIME_DIR when it is private
// to us; the program sets the one its own sockets use, once at start-up.
using TOperationCmdFileFolder = QString (*)();
void SetOperationCmdFileFolder(TOperationCmdFileFolder Folder);

// The user the elevated side acts for: PKEXEC_UID when set, else ourselves.
uid_t OperationCmdFileOwner();

// The elevated side: reads the file and deletes it. A file that is not a
// regular "QMO*" file in a private folder (mode without group or other
// bits) of Owner, or is not Owner's, or is readable or writable by others,
// is refused and left alone. A file that passes is deleted, and its content
// then validated. Error names the file and the reason.
std::optional<TOperationCmdFile> TakeOperationCmdFile(const QString &Path, uid_t Owner, QString &Error);

} // namespace fileops
