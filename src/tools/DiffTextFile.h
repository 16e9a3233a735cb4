#pragma once

#include "foundation/uBufferedStreamReader.h"
#include "tools/DiffTextLines.h"

#include <QByteArray>
#include <QByteArrayView>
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
    TDiffTxtLines Lines;
    TDiffTxtFileFormat Format;
    // The first of the longest lines (in characters); -1 without lines.
    qsizetype Longest = -1;
};

// The lines of a file, split and decoded as the wide line reader reads
// them (character set from the byte-order mark, breaks CR LF, LF, LF CR or
// a lone CR, no line after a final break), from its bytes given piece by
// piece as they are read, so that a large file needs no buffer of its
// size. Bytes that are no valid text show as U+FFFD.
class TDiffTxtFileReader {
public:
    // The size of the whole file, when known, lets the line list be sized
    // once instead of growing.
    explicit TDiffTxtFileReader(qint64 ExpectedSize = 0);

    void Add(QByteArrayView Bytes);
    // Room for the next Size bytes, so that a file's bytes are read straight
    // into the lines instead of copied there; null while they must come
    // through Add (before the character set is known, for UTF-16).
    char *Room(qsizetype Size);
    // The first Count bytes of the room were filled.
    void Added(qsizetype Count);
    // The text of all bytes added.
    TDiffTxtFileText Finish();

    // What the breaks met so far tell about the file's form.
    struct TBreaks {
        QString First;
        bool Alike = true;
    };

private:
    void DetectCharSet();
    // Splits off the lines of the pending bytes whose ends are known; all
    // of them at the end of the file.
    void SplitPending(bool atEnd);
    void SplitBlock(bool atEnd);
    // Moves the bytes of an 8-bit text into the lines' block; false when
    // the block cannot take them, and they stay pending.
    bool MoveIntoBlock(QByteArrayView bytes);
    void ReserveLines();
    void DropPending(qsizetype count);
    void KeepEncoded(QByteArrayView line);
    void KeepBlockLine(qsizetype begin, qsizetype end, bool ascii);
    void Keep(QString &&line);

    qint64 FExpectedSize;
    TDiffTxtFileText FText;
    // Bytes not split yet: the file's start until its character set is
    // known, then what follows the last line split off.
    QByteArray FPending;
    // How many of the pending bytes are known to hold no line break.
    qsizetype FPendingBreakFree = 0;
    // The bytes of an 8-bit text go to the lines' block as they come, and
    // the pending ones are those after FBlockSplit there: each line is
    // then marked where it lies instead of copied. A text too large for
    // the block goes on as pending bytes.
    bool FInBlock = false;
    qsizetype FBlockSplit = 0;
    // The pending bytes of the block are known to be ASCII.
    bool FBlockPendingAscii = true;
    bool FCharSetKnown = false;
    qsizetype FLongestLength = -1;
    TBreaks FBreaks;
    bool FLossy = false;
};

// The text of a file's bytes held whole.
TDiffTxtFileText ReadDiffTxtFile(QByteArrayView Bytes);

} // namespace tools
