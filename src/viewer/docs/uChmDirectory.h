#pragma once

#include <QString>

// The directory of a compiled HTML help file, checked before chmlib reads
// it. chmlib follows the directory's chunks as the file links them and
// trusts every size it finds: a listing chunk that links back to itself,
// or an index chunk that leads to itself again, keeps it walking for ever
// without a call back into our code, and chunk sizes of gigabytes make it
// allocate that much for every chunk it reads.
namespace viewer {

struct TChmDirectory {
    // The directory's length in bytes; 0 when it is not sane.
    quint64 Length = 0;
    // Why the file cannot be read; empty when the directory is sane.
    QString Fault;
};

// Reads the file's headers and walks the listing chain and the index tree
// as chmlib would, with every chunk visited once at most.
TChmDirectory CheckChmDirectory(const QString &FileName);

} // namespace viewer
