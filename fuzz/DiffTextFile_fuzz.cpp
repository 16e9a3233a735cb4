// The comparison's file reader over any bytes: the first input byte picks
// the size of the pieces the rest is read in, and whether they are written
// into the reader's room as a file read is. Read whole or in pieces, the
// text is the same and splits as the wide line reader splits it, and a text
// said to round-trip is written back byte for byte.
#include "foundation/uBufferedStreamReader.h"
#include "support/FuzzSupport.h"
#include "tools/DiffTextFile.h"

#include <QBuffer>

#include <cstring>

using namespace foundation;
using namespace tools;

namespace {

qsizetype LinesOfLineReader(const QByteArray &text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    TWideBufferedStreamReader reader(&buffer, false, 4096);
    qsizetype lines = 0;
    for (QString line; reader.GetWideLine(line) >= 0;)
        ++lines;
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    if (size < 1)
        return 0;
    const qsizetype pieceSize = 1 + data[0] % 16;
    const bool intoRoom = data[0] & 0x80;
    const QByteArray text = fuzz::InputBytes(data + 1, size - 1);

    const TDiffTxtFileText whole = ReadDiffTxtFile(text);
    TDiffTxtFileReader reader(text.size());
    for (qsizetype at = 0; at < text.size(); at += pieceSize) {
        const QByteArrayView piece = QByteArrayView(text).sliced(at, std::min(pieceSize, text.size() - at));
        char *const room = intoRoom ? reader.Room(piece.size()) : nullptr;
        if (room) {
            std::memcpy(room, piece.data(), size_t(piece.size()));
            reader.Added(piece.size());
        } else {
            reader.Add(piece);
        }
    }
    const TDiffTxtFileText pieces = reader.Finish();

    fuzz::Expect(pieces.Lines == whole.Lines, "pieces give the lines of the whole");
    fuzz::Expect(pieces.Longest == whole.Longest, "pieces give the longest line of the whole");
    fuzz::Expect(pieces.Format.EOLStyle == whole.Format.EOLStyle && pieces.Format.LineBreak == whole.Format.LineBreak
                     && pieces.Format.FinalLineBreak == whole.Format.FinalLineBreak
                     && pieces.Format.RoundTrips == whole.Format.RoundTrips,
                 "pieces give the form of the whole");
    fuzz::Expect(whole.Lines.size() == LinesOfLineReader(text), "lines split as the wide line reader splits them");
    fuzz::Expect(whole.Longest < whole.Lines.size(), "the longest line is one of the lines");
    const bool writtenBack = EncodeDiffTxtLines(whole.Lines.toStringList(), whole.Format) == text;
    fuzz::Expect(whole.Format.RoundTrips == writtenBack, "a text round-trips exactly when it is written back alike");
    return 0;
}
