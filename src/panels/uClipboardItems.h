#pragma once

#include <QPointer>

#include <optional>

class QClipboard;

// Whether the clipboard holds items to paste, read once per change of the
// clipboard: under X every read asks the clipboard's owner and waits for
// its answer, and the item commands ask at each move of a panel's focus
// (a key held down moves it twenty times a second).
namespace panels {

class TClipboardItems {
public:
    bool Held();

private:
    QPointer<QClipboard> FWatched;
    std::optional<bool> FHeld;
};

// The one the panels share.
TClipboardItems &ClipboardItems();

} // namespace panels
