// The item data of the clipboard and of drops from other programs: our own
// item lists, URI lists and the desktop file managers' copied-files text.
#include "panels/uItemMimeData.h"
#include "support/FuzzSupport.h"

#include <QMimeData>

using namespace panels;

// One input goes to three decoders in turn: item lists, URI list and a whole QMimeData object. The
// first two results are encoded again, with different demands: item lists must give back the same
// bytes, while a URI list need only give back the same paths.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);

    if (const std::optional<QList<QByteArray>> lists = DecodeItemLists(input)) {
        fuzz::Expect(lists->size() >= 2, "decoded lists hold a folder and an item");
        for (const QByteArray &list : *lists)
            fuzz::Expect(platform::IsWellFormedIDList(list), "every decoded list is well-formed");
        fuzz::Expect(EncodeItemLists(*lists) == input, "decoded lists encode back to the same bytes");
    }

    const QStringList paths = DecodeUriList(input);
    for (const QString &path : paths)
        fuzz::Expect(path.startsWith(u'/') && !path.contains(QChar(0)), "only absolute paths without NUL");
    fuzz::Expect(DecodeUriList(EncodeUriList(paths)) == paths, "paths survive their URI list");

    QMimeData mime;
    mime.setData(QLatin1String(ItemListMimeType), input);
    mime.setData(QLatin1String(GnomeCopiedFilesMimeType), input);
    // At most one byte goes in here; left(1) of an empty input is simply empty.
    mime.setData(QLatin1String(KdeCutSelectionMimeType), input.left(1));
    const TItemTransfer transfer = DecodeItemMimeData(mime);
    // No list at all is accepted, but a single one would be a folder without items.
    fuzz::Expect(transfer.ItemLists.isEmpty() || transfer.ItemLists.size() >= 2, "no lone folder");
    return 0;
}
