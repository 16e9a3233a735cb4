/*
 * Presents the user's trash as a shell folder. Listing borrows the file-system folder of "files"
 * and relabels its items as trash entries; names and info tips come from the matching record in
 * "info", which is read afresh for each request. An entry whose record is missing or unusable is
 * still listed, under the name it has in the trash. Parsing, binding and paths work with that
 * trash name, not with the original one.
 */
#include "platform/TrashShellFolder.h"

#include "platform/FileNameCodec.h"
#include "platform/FileSystemShellFolder.h"
#include "platform/KnownFolders.h"

#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qsizetype MaxTrashInfoSize = 64 * 1024;

QByteArray filesFolder()
{
    return TrashPath() + "/files";
}

// The file's bytes when it is small enough to be a trash info file.
std::optional<QByteArray> readSmallFile(const QByteArray &path)
{
    // O_NONBLOCK keeps the open from hanging when the path turns out to be a FIFO without a
    // writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    // The extra byte tells a file of exactly the limit from a larger one: 65536 bytes are
    // accepted, while a 65537th byte makes the result empty.
    QByteArray content(MaxTrashInfoSize + 1, '\0');
    qsizetype filled = 0;
    while (filled < content.size()) {
        const ssize_t got = ::read(fd, content.data() + filled, size_t(content.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    ::close(fd);
    if (filled > MaxTrashInfoSize)
        return std::nullopt;
    content.truncate(filled);
    return content;
}

QString originalNameOf(const ShellItem &item)
{
    const std::optional<TrashInfo> info = ReadTrashInfo(TrashPath(), item.Name);
    // The trash name stands in when the original path gives no last part. Otherwise an entry
    // stored as "a.2.txt" with the original path "/home/u/a.txt" is shown as "a.txt".
    if (!info || info->OriginalPath.isEmpty() || info->OriginalPath.endsWith('/'))
        return FileNameToText(item.Name);
    return FileNameToText(info->OriginalPath.mid(info->OriginalPath.lastIndexOf('/') + 1));
}

} // namespace

std::optional<TrashInfo> ReadTrashInfo(const QByteArray &trashPath, const QByteArray &entryName)
{
    const std::optional<QByteArray> content = readSmallFile(trashPath + "/info/" + entryName + ".trashinfo");
    if (!content)
        return std::nullopt;
    return ParseTrashInfo(*content);
}

std::optional<TrashInfo> ParseTrashInfo(const QByteArray &content)
{
    TrashInfo info;
    bool inInfoGroup = false;
    // Keys count only inside the [Trash Info] group, and another group header switches them off
    // again. If a key is repeated, the last one wins.
    for (const QByteArray &rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('['))
            inInfoGroup = line == "[Trash Info]";
        else if (inInfoGroup && line.startsWith("Path="))
            info.OriginalPath = QByteArray::fromPercentEncoding(line.mid(5));
        else if (inInfoGroup && line.startsWith("DeletionDate="))
            info.DeletionDate = QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate);
    }
    // No file name holds a zero byte: "%00" names no place to restore to.
    if (info.OriginalPath.isEmpty() || info.OriginalPath.contains('\0'))
        return std::nullopt;
    return info;
}

HRESULT TrashShellFolder::ParseDisplayName(const QString &displayName, PItemIDList &pidl)
{
    pidl = nullptr;
    ShellItem item;
    item.Kind = ikTrashEntry;
    item.Name = TextToFileName(displayName);
    if (!IsValidShellItemName(ikTrashEntry, item.Name))
        return E_INVALIDARG;
    // Reading the find data also proves that the entry exists; its errno becomes the result, so a
    // missing entry answers ERROR_FILE_NOT_FOUND.
    if (const int error = ReadFindDataOfPath(PathOfChild(item), item.Data))
        return HResultFromErrno(error);
    pidl = CreateItemIDList(item);
    return pidl ? S_OK : E_OUTOFMEMORY;
}

HRESULT TrashShellFolder::EnumObjects(quint32 flags, QSharedPointer<IEnumIDList> &enumerator)
{
    enumerator.reset();
    QList<ShellItem> items;
    PShellFolder files;
    // Hidden entries are asked for whatever the caller's flags say, so a trashed dot file is
    // listed too.
    QSharedPointer<IEnumIDList> entries;
    // A trash that was never used has no files folder yet: it is empty.
    if (Succeeded(FileSystemShellFolder::Open(filesFolder(), files))
        && Succeeded(files->EnumObjects(flags | SHCONTF_INCLUDEHIDDEN, entries))) {
        PItemIDList entry = nullptr;
        while (entries->Next(entry) == S_OK) {
            const UniqueIDList owned(entry);
            // The item is copied because owned holds the list for this pass of the loop alone.
            ShellItem item = *FirstShellItem(owned.get());
            // Without the new kind, PathOfChild would give an empty path and BindToChild would
            // refuse the item.
            item.Kind = ikTrashEntry;
            items.append(item);
        }
    }
    enumerator.reset(new ItemListEnumerator(std::move(items)));
    return S_OK;
}

HRESULT TrashShellFolder::BindToChild(const ShellItem &item, PShellFolder &folder)
{
    if (item.Kind != ikTrashEntry)
        return E_INVALIDARG;
    return FileSystemShellFolder::OpenItem(PathOfChild(item), item.Data, folder);
}

QByteArray TrashShellFolder::PathOfChild(const ShellItem &item)
{
    return item.Kind == ikTrashEntry ? JoinPath(filesFolder(), item.Name) : QByteArray();
}

QString TrashShellFolder::NameOfChild(const ShellItem &item, quint32 flags)
{
    // Two entries may share one original name, so a name meant for parsing is left to the base
    // class.
    if (flags & SHGDN_FORPARSING)
        return ShellFolderBase::NameOfChild(item, flags);
    return originalNameOf(item);
}

quint32 TrashShellFolder::AttributesOfChild(const ShellItem &item, quint32 asked)
{
    // A trashed entry is restored or deleted, not renamed, linked or
    // dropped onto.
    return ShellFolderBase::AttributesOfChild(item, asked)
        & ~(SFGAO_CANRENAME | SFGAO_CANLINK | SFGAO_DROPTARGET);
}

QString TrashShellFolder::InfoTipOfChild(const ShellItem &item)
{
    const std::optional<TrashInfo> info = ReadTrashInfo(TrashPath(), item.Name);
    if (!info)
        return ShellFolderBase::InfoTipOfChild(item);
    // "/home/u/a.txt" gives "/home/u"; for "/a.txt" the slash is at 0 and the root itself is shown
    // instead of an empty text.
    const qsizetype slash = info->OriginalPath.lastIndexOf('/');
    QString tip = QStringLiteral("Original location: ")
        + FileNameToText(slash <= 0 ? QByteArray("/") : info->OriginalPath.left(slash));
    if (info->DeletionDate.isValid())
        tip += QStringLiteral("\nDate deleted: ") + QLocale().toString(info->DeletionDate, QLocale::ShortFormat);
    return tip;
}

quint32 TrashShellFolder::DropEffectOnChild(const ShellItem &, Qt::KeyboardModifiers, const QByteArray &)
{
    return DROPEFFECT_NONE;
}

} // namespace platform
