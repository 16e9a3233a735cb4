#pragma once

#include "fileops/uNonWinFSBase.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;

// Recognises an archive's format from its content, whatever its name.
// Every test is a plain function of the file's first bytes; a few also read
// the file (a trailer, an executable's appended data). The result never
// depends on memory outside the bytes the file holds: buffers are
// zero-filled past what was read.
namespace fileops {

// Bytes the detector reads from the start of the file.
constexpr qsizetype ArcSignatureBufferSize = 131073;

// The CRC-32 of the ZIP format, continued from Initial (0 to start).
quint32 ArcCrc32(quint32 Initial, const void *Bytes, qsizetype Count);
// Offset of the "PE\0\0" header an "MZ" executable points to, else 0.
quint32 FindPEHeader(const QByteArray &Buffer, qsizetype Count);

// The format of an open, seekable file (atUnk when nothing matches). The
// file's position afterwards is unspecified.
TArchiveType DetectArchiveType(QIODevice &File);
// The same for a path; atUnk when the file cannot be opened.
TArchiveType DetectArchiveTypeOfFile(const QString &Path);

} // namespace fileops
