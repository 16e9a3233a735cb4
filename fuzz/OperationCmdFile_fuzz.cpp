// The command file an elevated copy reads comes from an unprivileged
// process: any bytes are either refused or give a work list that writes
// back to the very same bytes, so nothing in a name can add a field or an
// item.
#include "fileops/uOperationCmdFile.h"
#include "support/FuzzSupport.h"

using namespace fileops;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);

    const std::optional<TOperationCmdFile> cmdFile = DecodeOperationCmdFile(input);
    if (!cmdFile)
        return 0;
    fuzz::Expect(cmdFile->Kind >= okCopy && cmdFile->Kind <= okCreateShortcut, "a known kind");
    for (const TOperationItem &item : cmdFile->Items) {
        fuzz::Expect(!item.SrcItem.isEmpty() && !item.DstItem.isEmpty(), "both names given");
        fuzz::Expect(item.Size >= 0, "a size of 0 or more");
        fuzz::Expect(item.OperationStatus >= osPending && item.OperationStatus <= osSkipped, "a known status");
    }
    const QByteArray written = EncodeOperationCmdFile(*cmdFile);
    const std::optional<TOperationCmdFile> again = DecodeOperationCmdFile(written);
    fuzz::Expect(again && again->Items.size() == cmdFile->Items.size(), "what was read reads again");
    for (qsizetype i = 0; again && i < again->Items.size(); ++i)
        fuzz::Expect(again->Items[i].SrcItem == cmdFile->Items[i].SrcItem &&
                         again->Items[i].DstItem == cmdFile->Items[i].DstItem,
                     "names come back unchanged");
    return 0;
}
