#pragma once

#include "platform/ItemIDList.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

// The data of a drag or of the clipboard when it carries items: our own
// item-list type (the source folder's absolute list, then the items' lists
// relative to it), "text/uri-list" for every other program, and on the
// clipboard the copy-or-cut marks the desktop file managers read and
// write. Everything read here comes from other programs: it is checked,
// and what does not check out is left out.
namespace panels {

inline constexpr char ItemListMimeType[] = "application/x-quillenmark-item-lists";
inline constexpr char UriListMimeType[] = "text/uri-list";
inline constexpr char GnomeCopiedFilesMimeType[] = "x-special/gnome-copied-files";
inline constexpr char KdeCutSelectionMimeType[] = "application/x-kde-cutselection";

// More lists than this in one transfer are refused as a whole.
constexpr int MaxTransferredItems = 1000000;

enum class TItemTransferUse { Drag, ClipboardCopy, ClipboardCut };

// The lists as raw bytes, the folder first. Encoding keeps them as they
// are; decoding answers nothing unless every list is well-formed and there
// are at least two (a folder and an item).
QByteArray EncodeItemLists(const QList<QByteArray> &Lists);
std::optional<QList<QByteArray>> DecodeItemLists(const QByteArray &Bytes);

// One "file://" URI per path, the path's bytes percent-encoded, lines ended
// by CR LF.
QByteArray EncodeUriList(const QStringList &Paths);
// The local paths of a URI list: comments, empty lines, other schemes,
// other hosts, relative paths and paths with a NUL byte are left out.
QStringList DecodeUriList(const QByteArray &Bytes);

// What a clipboard or drop carries.
struct TItemTransfer {
    // The items' local paths, in the order given.
    QStringList Paths;
    // Our lists, the folder first; empty when the data came without them.
    QList<QByteArray> ItemLists;
    // The items were cut: a paste moves them.
    bool Cut = false;
};

// Fills Data for Use with the items of Folder (lists relative to it) whose
// local paths are Paths (items without one are left out of the URI list).
void FillItemMimeData(QMimeData &Data, PCItemIDList Folder, const QList<PCItemIDList> &Items,
                      const QStringList &Paths, TItemTransferUse Use);
TItemTransfer DecodeItemMimeData(const QMimeData &Data);
// The data carries items in a form this program reads.
bool HasTransferredItems(const QMimeData &Data);

} // namespace panels
