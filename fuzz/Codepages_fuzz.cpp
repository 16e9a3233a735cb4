// Text in any code page of the viewer's list: the first input byte picks
// the page, the second where a streaming conversion splits the rest.
#include "support/FuzzSupport.h"
#include "viewer/engine/NyxCodepages.h"

using namespace viewer;

namespace {

// Wants one offset for each UTF-16 unit of text. -1 passes whatever the chunk, and the bound is
// never below 1, so an empty chunk, as a split of 0 gives, still lets offset 0 through.
void CheckOffsets(const QList<qint32> &offsets, const QString &text, qsizetype chunkSize)
{
    fuzz::Expect(offsets.size() == text.size(), "one offset per UTF-16 unit");
    for (const qint32 offset : offsets)
        fuzz::Expect(offset >= -1 && offset < qMax<qsizetype>(chunkSize, 1), "an offset lies in its chunk");
}

void CheckStreaming(int codepageNumber, QByteArrayView bytes, qsizetype split)
{
    TNyCodepageConverter whole(codepageNumber);
    if (!whole.IsValid())
        return;
    const QString expected = whole.ToUnicode(bytes, true);
    TNyCodepageConverter streaming(codepageNumber);
    QList<qint32> offsets;
    // Not flushed: a character cut by the split has to wait in this converter for the second call,
    // so both halves must go through the same object in order.
    QString text = streaming.ToUnicode(bytes.first(split), false, &offsets);
    CheckOffsets(offsets, text, split);
    // The list is used again, and its size is checked against rest alone, so this call must
    // replace the first half's offsets, not add to them.
    const QString rest = streaming.ToUnicode(bytes.sliced(split), true, &offsets);
    CheckOffsets(offsets, rest, bytes.size() - split);
    fuzz::Expect(streaming.Pending() == 0, "a flush leaves nothing pending");
    fuzz::Expect(text + rest == expected, "a conversion split in two gives the text of one conversion");
    QByteArray back;
    whole.FromUnicode(expected, back);
}

void CheckRoundTrip(int index, QByteArrayView bytes)
{
    const QString text = CodepageToUnicode(bytes, index);
    QByteArray back;
    // A replacement character may stand for bytes the page could not decode, so such a text proves
    // nothing about the way back.
    if (text.contains(QChar::ReplacementCharacter) || !UnicodeToCodepage(text, index, back))
        return;
    // Texts are compared, not bytes, as two byte forms may decode to one text.
    fuzz::Expect(CodepageToUnicode(back, index) == text, "text converted to its page and back is unchanged");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    if (size < 2)
        return 0;
    const int index = data[0] % CodepageCount;
    const QByteArray bytes = fuzz::InputBytes(data + 2, size - 2);
    CheckRoundTrip(index, bytes);
    // The split must not pass the end, or first() and sliced() would be out of range: a second
    // byte of 200 with 50 bytes of text splits at 50 and leaves the flush an empty chunk.
    CheckStreaming(ResolvedCodepageNumber(index), bytes, qMin<qsizetype>(data[1], bytes.size()));
    return 0;
}
