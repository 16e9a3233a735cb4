#include "panels/uClipboardItems.h"

#include "panels/uItemMimeData.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace panels {

// A new application brings a new clipboard, whose changes are watched from
// the first question on.
bool TClipboardItems::Held()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (FWatched != clipboard) {
        FWatched = clipboard;
        FHeld.reset();
        QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [this] { FHeld.reset(); });
    }
    if (!FHeld) {
        const QMimeData *data = clipboard->mimeData();
        FHeld = data && HasTransferredItems(*data);
    }
    return *FHeld;
}

TClipboardItems &ClipboardItems()
{
    static TClipboardItems items;
    return items;
}

} // namespace panels
