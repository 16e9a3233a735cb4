// Item-identifier lists from their stored text form ("#20#0#1..." in INI
// files, history and tabs) and from raw bytes (drag and drop).
#include "foundation/libQMPIDLFcts.h"
#include "platform/ItemIDList.h"
#include "platform/ShellTypes.h"
#include "support/FuzzSupport.h"

using namespace platform;

namespace {

// The input is used twice: CheckText takes it as text, and CheckWellFormedList takes it as a
// binary list if IsWellFormedIDList accepts it. The text side may refuse with EConvertError but
// must not build a malformed list. The binary side compares size, clone, parent and text form with
// the original. UniqueIDList owns the lists made on both sides.
void CheckWellFormedList(const QByteArray &bytes)
{
    const UniqueIDList pidl(ILCreateFromBytes(bytes));
    fuzz::Expect(ILGetSize(pidl.get()) == quint32(bytes.size()), "a well-formed list's size is its byte count");
    const UniqueIDList clone(ILClone(pidl.get()));
    fuzz::Expect(ILIsEqual(pidl.get(), clone.get()), "a list equals its clone");
    const UniqueIDList parent(foundation::GetParentPIDL(pidl.get()));
    const int count = ILGetCount(pidl.get());
    // An empty list has no item to lose: at a count of 0 the parent must count 0 too, not -1.
    fuzz::Expect(ILGetCount(parent.get()) == qMax(0, count - 1), "the parent has one item less");
    if (count > 0)
        fuzz::Expect(ILIsParent(parent.get(), pidl.get(), true), "the parent lies one level above");
    foundation::GetPIDLDisplayName(pidl.get());
    foundation::PIDLToParsingName(pidl.get());
    const QByteArray text = foundation::PIDLToString(pidl.get());
    fuzz::Expect(foundation::PIDLTextToBytes(text) == bytes, "the text form reads back as the same bytes");
}

void CheckText(const QByteArray &text)
{
    try {
        foundation::PIDLTextToBytes(text);
    } catch (const EConvertError &) {
    }
    // A try block of its own lets StringToPIDL run even when PIDLTextToBytes has refused the same
    // text.
    try {
        const UniqueIDList pidl(foundation::StringToPIDL(text));
        fuzz::Expect(IsWellFormedIDList(ILToBytes(pidl.get())), "StringToPIDL gives only well-formed lists");
    } catch (const EConvertError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    CheckText(input);
    if (IsWellFormedIDList(input))
        CheckWellFormedList(input);
    return 0;
}
