#include "viewer/docs/uChmDirectory.h"

#include "platform/RawFile.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <memory>
#include <optional>

namespace viewer {

namespace {

constexpr quint32 MaxChunkSize = 64 * 1024;
constexpr qsizetype ListingHeaderSize = 0x14;
constexpr qsizetype IndexHeaderSize = 0x08;

template <typename T> T At(const QByteArray &Bytes, qsizetype Offset)
{
    return qFromLittleEndian<T>(Bytes.constData() + Offset);
}

const QString Damaged = QStringLiteral("it is damaged or is no CHM file.");
const QString Circle = QStringLiteral("it is damaged (its directory runs in a circle).");

// The directory as chmlib takes it from the headers.
struct TLayout {
    quint64 Length = 0;
    quint64 ChunksOffset = 0;
    quint32 ChunkSize = 0;
    qint32 IndexRoot = -1;
    qint32 ListingHead = -1;
    qint64 ChunkCount = 0;
};

std::optional<TLayout> ReadLayout(QFile &File)
{
    const QByteArray header = File.read(0x58);
    if (header.size() < 0x58 || !header.startsWith("ITSF"))
        return std::nullopt;
    const quint64 offset = At<quint64>(header, 0x48);
    const quint64 length = At<quint64>(header, 0x50);
    const quint64 size = quint64(File.size());
    if (offset > size || length > size - offset || !File.seek(qint64(offset)))
        return std::nullopt;
    const QByteArray directory = File.read(0x54);
    if (directory.size() < 0x54 || !directory.startsWith("ITSP"))
        return std::nullopt;
    TLayout layout;
    const quint32 headerSize = At<quint32>(directory, 0x08);
    layout.ChunkSize = At<quint32>(directory, 0x10);
    if (layout.ChunkSize <= ListingHeaderSize || layout.ChunkSize > MaxChunkSize || layout.ChunkSize > length
        || headerSize > length)
        return std::nullopt;
    layout.Length = length;
    layout.ChunksOffset = offset + headerSize;
    layout.IndexRoot = At<qint32>(directory, 0x1C);
    layout.ListingHead = At<qint32>(directory, 0x20);
    // chmlib reads any chunk the file names; those that lie in the file
    // are the ones it can get.
    layout.ChunkCount = qint64((size - layout.ChunksOffset) / layout.ChunkSize);
    return layout;
}

// A chunk's bytes; empty when it lies outside the file (chmlib stops there).
QByteArray Chunk(QFile &File, const TLayout &Layout, qint64 Number)
{
    if (Number < 0 || Number >= Layout.ChunkCount
        || !File.seek(qint64(Layout.ChunksOffset + quint64(Number) * Layout.ChunkSize)))
        return {};
    const QByteArray bytes = File.read(Layout.ChunkSize);
    return bytes.size() == qsizetype(Layout.ChunkSize) ? bytes : QByteArray();
}

// The listing chunks from the first on, each linking to the next.
QString CheckListing(QFile &File, const TLayout &Layout)
{
    QSet<qint64> seen;
    for (qint64 number = Layout.ListingHead; number != -1;) {
        const QByteArray chunk = Chunk(File, Layout, number);
        if (chunk.isEmpty() || !chunk.startsWith("PMGL"))
            return {};
        if (At<quint32>(chunk, 4) > Layout.ChunkSize - ListingHeaderSize)
            return Damaged;
        if (seen.contains(number))
            return Circle;
        seen.insert(number);
        number = At<qint32>(chunk, 0x10);
    }
    return {};
}

// A number as the directory writes it: seven bits a byte, the high bit
// saying another byte follows; chmlib keeps the low 32 bits.
std::optional<qint32> ReadEncodedNumber(const QByteArray &Chunk, qsizetype &At)
{
    quint64 value = 0;
    while (At < Chunk.size()) {
        const uchar byte = uchar(Chunk.at(At++));
        value = (value << 7) | (byte & 0x7F);
        if (byte < 0x80)
            return qint32(quint32(value));
    }
    return std::nullopt;
}

// The chunks an index chunk's entries lead to; nothing when its entries
// run past the chunk, which chmlib would read beyond.
std::optional<QList<qint32>> IndexTargets(const QByteArray &Chunk, quint32 ChunkSize)
{
    const quint32 freeSpace = At<quint32>(Chunk, 4);
    if (freeSpace > ChunkSize - IndexHeaderSize)
        return std::nullopt;
    const qsizetype end = qsizetype(ChunkSize - freeSpace);
    QList<qint32> targets;
    for (qsizetype at = IndexHeaderSize; at < end;) {
        const std::optional<qint32> nameLength = ReadEncodedNumber(Chunk, at);
        if (!nameLength || *nameLength < 0 || *nameLength > Chunk.size() - at)
            return std::nullopt;
        at += *nameLength;
        const std::optional<qint32> target = ReadEncodedNumber(Chunk, at);
        if (!target)
            return std::nullopt;
        targets << *target;
    }
    return targets;
}

// The index tree from its root down to the listing chunks: every path
// must end, so no chunk may lead back to one above it.
QString CheckIndex(QFile &File, const TLayout &Layout)
{
    enum TState { Open, Done };
    QHash<qint64, TState> state;
    QList<std::pair<qint64, QList<qint32>>> path;
    const auto enter = [&](qint64 Number) -> QString {
        if (const auto known = state.constFind(Number); known != state.cend())
            return *known == Open ? Circle : QString();
        const QByteArray chunk = Chunk(File, Layout, Number);
        if (!chunk.startsWith("PMGI")) {
            state.insert(Number, Done);
            return {};
        }
        const std::optional<QList<qint32>> targets = IndexTargets(chunk, Layout.ChunkSize);
        if (!targets)
            return Damaged;
        state.insert(Number, Open);
        path.append({Number, *targets});
        return {};
    };
    QString fault = enter(Layout.IndexRoot >= 0 ? Layout.IndexRoot : Layout.ListingHead);
    while (fault.isEmpty() && !path.isEmpty()) {
        auto &[number, targets] = path.last();
        if (targets.isEmpty()) {
            state.insert(number, Done);
            path.removeLast();
            continue;
        }
        const qint32 next = targets.takeLast();
        if (next != -1)
            fault = enter(next);
    }
    return fault;
}

} // namespace

TChmDirectory CheckChmDirectory(const QString &FileName)
{
    TChmDirectory result;
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(FileName);
    const std::optional<TLayout> layout = file ? ReadLayout(*file) : std::nullopt;
    if (!layout) {
        result.Fault = Damaged;
        return result;
    }
    result.Fault = CheckListing(*file, *layout);
    if (result.Fault.isEmpty())
        result.Fault = CheckIndex(*file, *layout);
    if (result.Fault.isEmpty())
        result.Length = layout->Length;
    return result;
}

} // namespace viewer
