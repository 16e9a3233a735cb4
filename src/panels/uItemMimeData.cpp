/*
 * Turns the items of a drag or of the clipboard into mime data and back. FillItemMimeData writes
 * the item lists in a binary form and the paths as URIs, and adds the copy-or-cut marks for the
 * clipboard. DecodeItemMimeData reads the lists apart from the paths, so damaged lists still leave
 * the paths usable. A fault anywhere in the lists refuses them as a whole, while a bad line of a
 * URI list is dropped alone.
 */
#include "panels/uItemMimeData.h"

#include "platform/FileNameCodec.h"

#include <QMimeData>
#include <QtEndian>

namespace panels {

namespace {

constexpr char ItemListsMagic[] = "QMIL";
constexpr qsizetype MagicSize = 4;
constexpr qsizetype CountSize = 4;

// The byte order is fixed to little-endian, so the bytes don't depend on the machine; ReadCount is
// the inverse.
void AppendCount(QByteArray &Bytes, quint32 Value)
{
    char raw[CountSize];
    qToLittleEndian(Value, raw);
    Bytes.append(raw, CountSize);
}

std::optional<quint32> ReadCount(const QByteArray &Bytes, qsizetype &Position)
{
    // Position must not lie past the end; it moves on only when four bytes were there to read.
    if (Bytes.size() - Position < CountSize)
        return std::nullopt;
    const quint32 value = qFromLittleEndian<quint32>(Bytes.constData() + Position);
    Position += CountSize;
    return value;
}

std::optional<QString> LocalPathOfUri(QByteArray Uri)
{
    // DecodeUriList splits at LF alone, so the CR of a CR LF ending is still here.
    if (Uri.endsWith('\r'))
        Uri.chop(1);
    static const QByteArray scheme("file://");
    if (!Uri.startsWith(scheme))
        return std::nullopt;
    Uri.remove(0, scheme.size());
    // "file:///p" (no host) and "file://localhost/p" name local files.
    if (Uri.startsWith("localhost/"))
        Uri.remove(0, int(sizeof("localhost")) - 1);
    if (!Uri.startsWith('/'))
        return std::nullopt;
    // A NUL written as %00 shows only after decoding, so the test for it has to follow.
    const QByteArray bytes = QByteArray::fromPercentEncoding(Uri);
    if (bytes.contains('\0'))
        return std::nullopt;
    return platform::FileNameToText(bytes);
}

} // namespace

QByteArray EncodeItemLists(const QList<QByteArray> &Lists)
{
    QByteArray bytes(ItemListsMagic, MagicSize);
    AppendCount(bytes, quint32(Lists.size()));
    for (const QByteArray &list : Lists) {
        AppendCount(bytes, quint32(list.size()));
        bytes.append(list);
    }
    return bytes;
}

std::optional<QList<QByteArray>> DecodeItemLists(const QByteArray &Bytes)
{
    // Absent data comes as an empty array and fails here too.
    if (!Bytes.startsWith(QByteArray(ItemListsMagic, MagicSize)))
        return std::nullopt;
    qsizetype position = MagicSize;
    // The count is held against the bytes left before anything is reserved for it: a count of 2
    // needs at least 12 bytes after it.
    const std::optional<quint32> count = ReadCount(Bytes, position);
    // Each list takes at least its size field and its terminator.
    if (!count || *count < 2 || *count > quint32(MaxTransferredItems) ||
        qint64(*count) * (CountSize + 2) > Bytes.size() - position)
        return std::nullopt;
    QList<QByteArray> lists;
    lists.reserve(qsizetype(*count));
    for (quint32 i = 0; i < *count; ++i) {
        const std::optional<quint32> size = ReadCount(Bytes, position);
        // Compared with what is left rather than added to position, so a huge size can't overflow
        // the sum.
        if (!size || *size > quint64(Bytes.size() - position))
            return std::nullopt;
        QByteArray list = Bytes.mid(position, qsizetype(*size));
        if (!platform::IsWellFormedIDList(list))
            return std::nullopt;
        position += qsizetype(*size);
        lists.append(std::move(list));
    }
    if (position != Bytes.size())
        return std::nullopt;
    return lists;
}

QByteArray EncodeUriList(const QStringList &Paths)
{
    QByteArray bytes;
    for (const QString &path : Paths)
        bytes += "file://" + platform::TextToFileName(path).toPercentEncoding("/") + "\r\n";
    return bytes;
}

QStringList DecodeUriList(const QByteArray &Bytes)
{
    QStringList paths;
    for (const QByteArray &line : Bytes.split('\n')) {
        if (line.startsWith('#'))
            continue;
        if (const std::optional<QString> path = LocalPathOfUri(line))
            paths << *path;
    }
    return paths;
}

void FillItemMimeData(QMimeData &Data, PCItemIDList Folder, const QList<PCItemIDList> &Items,
                      const QStringList &Paths, TItemTransferUse Use)
{
    // The folder must come first, and without an item after it DecodeItemLists refuses the data.
    QList<QByteArray> lists{platform::ILToBytes(Folder)};
    for (PCItemIDList item : Items)
        lists << platform::ILToBytes(item);
    Data.setData(QLatin1String(ItemListMimeType), EncodeItemLists(lists));
    const QByteArray uris = EncodeUriList(Paths);
    Data.setData(QLatin1String(UriListMimeType), uris);
    if (Use == TItemTransferUse::Drag)
        return;
    const bool cut = Use == TItemTransferUse::ClipboardCut;
    QByteArray copied = cut ? "cut" : "copy";
    // Each URI follows a LF, with none at the close; trimming drops the CR and leaves the piece
    // after the last LF empty, to be skipped.
    for (const QByteArray &uri : uris.split('\n'))
        if (!uri.trimmed().isEmpty())
            copied += '\n' + uri.trimmed();
    Data.setData(QLatin1String(GnomeCopiedFilesMimeType), copied);
    if (cut)
        Data.setData(QLatin1String(KdeCutSelectionMimeType), "1");
}

TItemTransfer DecodeItemMimeData(const QMimeData &Data)
{
    TItemTransfer transfer;
    if (std::optional<QList<QByteArray>> lists = DecodeItemLists(Data.data(QLatin1String(ItemListMimeType))))
        transfer.ItemLists = std::move(*lists);
    const QByteArray copied = Data.data(QLatin1String(GnomeCopiedFilesMimeType));
    const qsizetype firstLineEnd = copied.indexOf('\n');
    const QByteArray action = copied.left(firstLineEnd < 0 ? copied.size() : firstLineEnd).trimmed();
    // Either mark is enough for a cut.
    transfer.Cut = action == "cut" || Data.data(QLatin1String(KdeCutSelectionMimeType)).startsWith('1');
    // The presence of a URI list decides, even when none of its lines gives a path; the lines
    // after the action serve only without it.
    if (Data.hasFormat(QLatin1String(UriListMimeType)))
        transfer.Paths = DecodeUriList(Data.data(QLatin1String(UriListMimeType)));
    else if (firstLineEnd >= 0)
        transfer.Paths = DecodeUriList(copied.mid(firstLineEnd + 1));
    return transfer;
}

bool HasTransferredItems(const QMimeData &Data)
{
    // Decodes in full, so a format that is present but doesn't check out doesn't count.
    const TItemTransfer transfer = DecodeItemMimeData(Data);
    return !transfer.ItemLists.isEmpty() || !transfer.Paths.isEmpty();
}

} // namespace panels
