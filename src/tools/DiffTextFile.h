#pragma once

#include "foundation/uBufferedStreamReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tools {

// How a side's file stores its text, so that merged lines are written back
// in the same form.
struct TDiffTxtFileFormat {
    foundation::TStreamCharSet CharSet = foundation::csAnsi;
    foundation::TEOLStyle EOLStyle = foundation::esUnknown;
    QString LineBreak = QStringLiteral("\n");
    bool FinalLineBreak = true;
    // Writing the lines back in this form gives the file's own bytes.
    bool RoundTrips = true;
};

// The bytes of the lines written in that form (with the byte-order mark of
// its character set).
QByteArray EncodeDiffTxtLines(const QStringList &Lines, const TDiffTxtFileFormat &Format);

// A file's text as the comparison shows it.
struct TDiffTxtFileText {
    QStringList Lines;
    TDiffTxtFileFormat Format;
    // The first of the longest lines (in characters); -1 without lines.
    qsizetype Longest = -1;
};

// The lines of a file's bytes, split and decoded as the wide line reader
// reads them (character set from the byte-order mark, breaks CR LF, LF,
// LF CR or a lone CR, no line after a final break), in one pass over one
// buffer. Bytes that are no valid text show as U+FFFD.
TDiffTxtFileText ReadDiffTxtFile(const QByteArray &Bytes);

} // namespace tools
