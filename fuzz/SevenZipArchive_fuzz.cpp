// A file of any content opened as an archive through the 7-Zip library: the
// format is found, the entries the library reports are listed and every
// folder is browsed. Only the listing is ours; the library is fed as it
// would be by a hostile download.
#include "fileops/frmGetPassWord.h"
#include "fileops/uNonWinFS.h"
#include "support/FuzzSupport.h"

using namespace fileops;

namespace {

class TQuietHandler : public TArcSevenZipNonWinFS {
protected:
    void Beep() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QString file = fuzz::WriteInputFile(QStringLiteral("archive"), fuzz::InputBytes(data, size));
    // Nobody answers: encrypted archives stay closed.
    SetPasswordDialogAnswerHook([](TformGetPassword &) { return false; });
    TQuietHandler handler;
    try {
        handler.OpenNonWinFS(file);
    } catch (const ENonWinFSError &) {
        return 0;
    }
    QStringList folders;
    handler.EnumerateSubFolders(QString(), true, true, true, folders);
    folders.prepend(QString());
    for (const QString &folder : std::as_const(folders)) {
        handler.SetPath(folder);
        for (int i = 0; i < handler.ItemCount(); ++i) {
            const PFSItem item = handler.GetPArcQMItem(i);
            fuzz::Expect(!item->FullPath().startsWith(u'\\'), "a listed path never starts with the delimiter");
            fuzz::Expect(!item->DisplayName.isEmpty(), "a listed entry has a name");
            handler.GetItemsProperties(false, item);
        }
    }
    handler.GetItemsProperties(true, nullptr);
    handler.CloseNonWinFS();
    return 0;
}
