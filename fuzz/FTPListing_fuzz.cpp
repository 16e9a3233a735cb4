// Folder listings as a hostile FTP server may send them: the first byte
// picks machine listing ("M") or LIST lines, the rest is the listing. The
// parser keeps only items with a name and a valid time, and its tidying
// leaves the lines of one mask.
#include "fileops/uFTPList.h"
#include "support/FuzzSupport.h"

using namespace fileops;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    if (input.isEmpty())
        return 0;
    TFTPList list;
    list.Masks.prepend(AnyMonthNameMask());
    list.CustomMonthNames = FrenchMonthNames();
    list.Lines = input.mid(1).split('\n').mid(0, 500);
    const bool machine = input[0] == 'M';
    if (machine)
        list.ParseMLSDLines();
    else
        list.ParseLines();
    fuzz::Expect(list.Items.size() <= list.Lines.size(), "at most one item a line");
    for (const TFTPListRec &item : std::as_const(list.Items)) {
        fuzz::Expect(!item.FileName.isEmpty(), "an item has a name");
        fuzz::Expect(item.FileSize >= 0 || machine, "a listed size is not negative");
        fuzz::Expect(machine || item.FileTime.isValid(), "a listed line has a valid time");
        fuzz::Expect(!IsSafeLocalName(item.FileName) ||
                         (!item.FileName.contains(u'/') && item.FileName != u".." && item.FileName != u"."),
                     "a plain name holds no separator");
    }
    list.ApplyLinkTargets();
    list.RemoveTotalLine(true);
    list.KeepMajorityMask();
    for (const TFTPListRec &item : std::as_const(list.Items))
        fuzz::Expect(item.Mask.compare(list.Items[0].Mask, Qt::CaseInsensitive) == 0, "one mask stays");
    return 0;
}
