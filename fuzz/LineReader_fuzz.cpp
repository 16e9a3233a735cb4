// Line readers over any bytes: the first input byte picks the buffer size,
// the second the line delimiter, the rest is the stream.
#include "foundation/uBufferedStreamReader.h"
#include "support/FuzzSupport.h"

#include <QBuffer>

using namespace foundation;

namespace {

// Two readers run over the same bytes with small buffers, so that lines, delimiters and characters
// are often cut by a buffer's end. CheckByteLines rebuilds the stream from its lines, then tests
// positioning and block reads. CheckWideLines compares the number of byte lines with the number of
// decoded lines. Both take their streams from OpenedBuffer.
const QByteArray Delimiters[] = {"\r\n", "\n", "\r", "\n\r", "ab", "x"};

// Each reader gets a buffer of its own, because two readers on one device would move each other's
// position.
QBuffer *OpenedBuffer(const QByteArray &text)
{
    auto *device = new QBuffer;
    device->setData(text);
    device->open(QIODevice::ReadOnly);
    return device;
}

void CheckByteLines(const QByteArray &text, qint32 bufferSize, const QByteArray &delimiter)
{
    TBufferedStreamReader reader(OpenedBuffer(text), true, bufferSize);
    reader.SetLineDelimiter(delimiter);
    QByteArray joined;
    QByteArray line;
    // A negative length ends the loop. A length of 0 must not occur: with false the delimiter
    // stays in the line, so even an empty line has bytes.
    for (qint32 length; (length = reader.GetLine(line, false)) >= 0;) {
        fuzz::Expect(length == line.size() && length > 0, "a line's length is its byte count");
        joined += line;
    }
    fuzz::Expect(joined == text, "the lines with their delimiters are the whole stream");

    reader.SetPosition(text.size() / 2);
    fuzz::Expect(reader.Read(nullptr, 0) == 0, "reading nothing delivers nothing");
    // The rest begins at size / 2: 5 bytes leave 5 - 2 = 3. The read below asks for 4 and must
    // still deliver 3, or it would write past the array.
    QByteArray rest(text.size() - text.size() / 2, '\0');
    fuzz::Expect(reader.Read(rest.data(), rest.size() + 1) == rest.size(), "the rest is delivered, no more");
    fuzz::Expect(rest == text.mid(text.size() / 2), "the rest is read from the position set");
    // The reader stands at the end by now, so DataString must not depend on the current position.
    fuzz::Expect(reader.DataString() == text, "the data string is the whole stream");
}

void CheckWideLines(const QByteArray &text, qint32 bufferSize)
{
    TWideBufferedStreamReader raw(OpenedBuffer(text), true, bufferSize);
    TWideBufferedStreamReader wide(OpenedBuffer(text), true, bufferSize);
    fuzz::Expect(raw.Charset() == wide.Charset(), "the character set is detected alike");
    QByteArray rawLine;
    QString wideLine;
    qint64 rawLines = 0;
    qint64 wideLines = 0;
    while (raw.GetLine(rawLine) >= 0)
        ++rawLines;
    for (qint32 length; (length = wide.GetWideLine(wideLine)) >= 0; ++wideLines)
        fuzz::Expect(length == wideLine.size(), "a wide line's length is its character count");
    // The byte lines keep a UTF-8 mark as bytes, so a stream of nothing else
    // is one byte line and no wide line.
    const bool onlyMark = wide.Charset() == csUtf8 && text == "\xEF\xBB\xBF";
    if ((wide.Charset() == csAnsi || wide.Charset() == csUtf8) && !onlyMark)
        fuzz::Expect(rawLines == wideLines, "byte lines and wide lines split at the same breaks");
    wide.EOLStyle();
    wide.FileTypeFamily();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    if (size < 2)
        return 0;
    // The size runs from 1 to 64: byte 63 gives 64, and byte 64 gives 1 again.
    const qint32 bufferSize = 1 + data[0] % 64;
    const QByteArray &delimiter = Delimiters[data[1] % std::size(Delimiters)];
    const QByteArray text = fuzz::InputBytes(data + 2, size - 2);
    CheckByteLines(text, bufferSize, delimiter);
    CheckWideLines(text, bufferSize);
    return 0;
}
