/*
 * Answers questions about a child by first finding the folder that holds it: forChild passes a
 * list of several items on to that folder and gives a single item to the *OfChild hook, which
 * derived folders may override. The default hooks start from PathOfChild and mostly read the disk
 * afresh, using the data stored in the item when that fails. No answers are cached, so each call
 * costs the file-system reads it needs. The free functions at the end serve folders that list
 * children or take drops.
 */
#include "platform/ShellFolderBase.h"

#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "platform/KnownFolders.h"

#include <QFile>
#include <QLocale>
#include <QMimeDatabase>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace platform {

namespace {

// Runs `local` on the child when it is one item of this folder (or on
// `itself` for the empty list, when the folder can answer for itself),
// otherwise hands the last item to the folder that holds it.
template <typename Result, typename Delegate, typename Local>
Result forChild(IShellFolder &self, const std::optional<ShellItem> &itself, PCItemIDList child, Result fallback,
                Delegate delegate, Local local)
{
    // The fallback is the answer for a null list, an item that does not decode and a parent that
    // cannot be bound. It also fixes Result, since the other arguments do not take part in
    // deducing it.
    if (!child)
        return fallback;
    if (ILIsEmpty(child))
        return itself ? local(*itself) : fallback;
    // For the list a, b, c the clone is cut to a, b; the folder bound to that is then asked about
    // c alone. The caller's list is left untouched because only the clone is shortened.
    if (ILGetCount(child) > 1) {
        const UniqueIDList parentPart(ILClone(child));
        ILRemoveLastID(parentPart.get());
        PShellFolder owner;
        if (Failed(self.BindToObject(parentPart.get(), owner)) || !owner)
            return fallback;
        return delegate(*owner, ILFindLastID(child));
    }
    const std::optional<ShellItem> item = FirstShellItem(child);
    return item ? local(*item) : fallback;
}

// Prefers what the disk says now to what the list was made with. The stored data answers for a
// child without a path and for one that can no longer be read, for instance because it was deleted
// after the listing.
FindData currentFindData(const QByteArray &path, const FindData &stored)
{
    FindData current;
    return !path.isEmpty() && ReadFindDataOfPath(path, current) == 0 ? current : stored;
}

bool isFolder(const FindData &data)
{
    return data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
}

// "/home/a" gives "/home". For "/a" the last slash is at 0 and cutting there would leave nothing,
// so the root is returned instead; "/" is its own parent.
QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// Stops at the first directory found, so only a folder without any is read to its end. Hidden
// directories count too, and a folder that cannot be opened reports none.
bool hasSubFolder(const QByteArray &path)
{
    const UniqueDir dir = OpenFolderEntries(path);
    if (!dir)
        return false;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (IsDotOrDotDot(entry->d_name))
            continue;
        if (entry->d_type == DT_DIR)
            return true;
        // The entry type does not settle these two cases: a link may lead to a directory, and some
        // file systems report no type. With flags 0 fstatat follows links; a dangling link fails
        // and is passed over.
        struct stat target {};
        if ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            && ::fstatat(::dirfd(dir.get()), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode))
            return true;
    }
    return false;
}

bool acceptsFilesToLaunch(const QByteArray &path)
{
    struct stat target {};
    // The regular-file test has to come first, because X_OK on a directory means permission to
    // search it and would make folders look like programs. stat follows links, so a link to a
    // program qualifies.
    if (::stat(path.constData(), &target) != 0 || !S_ISREG(target.st_mode))
        return false;
    return path.endsWith(".desktop") || ::access(path.constData(), X_OK) == 0;
}

// False also when the source is unknown or either path cannot be examined, which makes a drag
// without keys copy rather than move.
bool onSameFileSystem(const QByteArray &first, const QByteArray &second)
{
    struct stat a {}, b {};
    return !first.isEmpty() && ::stat(first.constData(), &a) == 0 && ::stat(second.constData(), &b) == 0
        && a.st_dev == b.st_dev;
}

// Decides by the kind of file first and looks at content only for what is left, so pipes, sockets
// and devices are named without being opened. Links are followed: a link to a folder is typed as a
// folder.
QMimeType mimeTypeOf(const QByteArray &path, const QByteArray &fileName)
{
    const QMimeDatabase mimeDatabase;
    struct stat target {};
    // Nothing can be examined, as with a dangling link, so the extension alone decides.
    if (::stat(path.constData(), &target) != 0)
        return mimeDatabase.mimeTypeForFile(FileNameToText(fileName), QMimeDatabase::MatchExtension);
    if (S_ISDIR(target.st_mode))
        return mimeDatabase.mimeTypeForName(QStringLiteral("inode/directory"));
    if (S_ISFIFO(target.st_mode))
        return mimeDatabase.mimeTypeForName(QStringLiteral("inode/fifo"));
    if (S_ISSOCK(target.st_mode))
        return mimeDatabase.mimeTypeForName(QStringLiteral("inode/socket"));
    if (S_ISCHR(target.st_mode))
        return mimeDatabase.mimeTypeForName(QStringLiteral("inode/chardevice"));
    if (S_ISBLK(target.st_mode))
        return mimeDatabase.mimeTypeForName(QStringLiteral("inode/blockdevice"));
    // O_NONBLOCK keeps the open from hanging should a pipe have taken the file's place since the
    // stat. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return mimeDatabase.mimeTypeForFile(FileNameToText(fileName), QMimeDatabase::MatchExtension);
    QFile content;
    // AutoCloseHandle makes the QFile close the descriptor when it goes out of scope; without it
    // each lookup would leave one open.
    content.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    return mimeDatabase.mimeTypeForFileNameAndData(FileNameToText(fileName), &content);
}

QString dateText(quint64 fileTime)
{
    return QLocale().toString(DateTimeFromFileTime(fileTime), QLocale::ShortFormat);
}

} // namespace

// Each folder binds only the first item and lets the result bind the rest: for a, b, c this folder
// opens a, that one opens b, and that one c. The result is reset at the start, so a failure at
// this level leaves it null.
HRESULT ShellFolderBase::BindToObject(PCItemIDList pidl, PShellFolder &folder)
{
    folder.reset();
    const std::optional<ShellItem> first = FirstShellItem(pidl);
    // An empty list is refused too: a folder does not bind to itself.
    if (!first)
        return E_INVALIDARG;
    PShellFolder child;
    const HRESULT hr = BindToChild(*first, child);
    if (Failed(hr))
        return hr;
    PCItemIDList rest = ILGetNext(pidl);
    if (ILIsEmpty(rest)) {
        folder = child;
        return S_OK;
    }
    return child->BindToObject(rest, folder);
}

// Compares identities instead of raw item bytes, so a changed size or date does not alter the
// order. Names are compared byte by byte, case included, without regard to the locale.
int ShellFolderBase::CompareIDs(PCItemIDList first, PCItemIDList second)
{
    const QByteArrayList a = IdentityOf(first);
    const QByteArrayList b = IdentityOf(second);
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (const int order = a[i].compare(b[i]))
            return order;
    }
    // All shared segments are equal, so the shorter list comes first: sizes 2 and 3 give 0 - 1 =
    // -1. Equal sizes give 0.
    return int(a.size() > b.size()) - int(a.size() < b.size());
}

HRESULT ShellFolderBase::GetAttributesOf(PCItemIDList child, quint32 &attributes)
{
    // The parameter carries the question in and the answer out. The question is saved and the
    // variable cleared, so a failed lookup reports no bits.
    const quint32 asked = attributes;
    attributes = 0;
    return forChild(*this, ItemForItself(), child, E_INVALIDARG,
        [&](IShellFolder &owner, PCItemIDList last) {
            // The owner reads its question from the same variable, so the saved mask has to be put
            // back before the call.
            attributes = asked;
            return owner.GetAttributesOf(last, attributes);
        },
        [&](const ShellItem &item) {
            // AttributesOfChild may return bits nobody asked for; the mask drops them.
            attributes = AttributesOfChild(item, asked) & asked;
            return S_OK;
        });
}

HRESULT ShellFolderBase::GetDisplayNameOf(PCItemIDList child, quint32 flags, QString &name)
{
    name.clear();
    return forChild(*this, ItemForItself(), child, E_INVALIDARG,
        [&](IShellFolder &owner, PCItemIDList last) { return owner.GetDisplayNameOf(last, flags, name); },
        [&](const ShellItem &item) {
            name = NameOfChild(item, flags);
            return S_OK;
        });
}

QByteArray ShellFolderBase::GetPathOf(PCItemIDList child)
{
    return forChild(*this, ItemForItself(), child, QByteArray(),
        [](IShellFolder &owner, PCItemIDList last) { return owner.GetPathOf(last); },
        [&](const ShellItem &item) { return PathOfChild(item); });
}

QString ShellFolderBase::GetInfoTip(PCItemIDList child)
{
    return forChild(*this, ItemForItself(), child, QString(),
        [](IShellFolder &owner, PCItemIDList last) { return owner.GetInfoTip(last); },
        [&](const ShellItem &item) { return InfoTipOfChild(item); });
}

QString ShellFolderBase::GetTypeName(PCItemIDList child)
{
    return forChild(*this, ItemForItself(), child, QString(),
        [](IShellFolder &owner, PCItemIDList last) { return owner.GetTypeName(last); },
        [&](const ShellItem &item) { return TypeNameOfChild(item); });
}

QStringList ShellFolderBase::GetIconNames(PCItemIDList child)
{
    return forChild(*this, ItemForItself(), child, QStringList(),
        [](IShellFolder &owner, PCItemIDList last) { return owner.GetIconNames(last); },
        [&](const ShellItem &item) { return IconNamesOfChild(item); });
}

QString ShellFolderBase::GetOverlayIconName(PCItemIDList child)
{
    return forChild(*this, ItemForItself(), child, QString(),
        [](IShellFolder &owner, PCItemIDList last) { return owner.GetOverlayIconName(last); },
        [](const ShellItem &item) {
            // Uses the mode stored in the item, without reading the disk, so an entry replaced
            // since the listing keeps its old emblem until it is listed again.
            return S_ISLNK(item.Data.nMode) ? QStringLiteral("emblem-symbolic-link") : QString();
        });
}

quint32 ShellFolderBase::GetDropEffect(PCItemIDList child, Qt::KeyboardModifiers modifiers, const QByteArray &sourcePath)
{
    return forChild(*this, ItemForItself(), child, DROPEFFECT_NONE,
        [&](IShellFolder &owner, PCItemIDList last) { return owner.GetDropEffect(last, modifiers, sourcePath); },
        [&](const ShellItem &item) { return DropEffectOnChild(item, modifiers, sourcePath); });
}

QString ShellFolderBase::NameOfChild(const ShellItem &item, quint32 flags)
{
    // Only a parsing name outside the folder is the full path. With SHGDN_INFOLDER, or without
    // SHGDN_FORPARSING, the bare file name is returned.
    if ((flags & SHGDN_FORPARSING) && !(flags & SHGDN_INFOLDER))
        return FileNameToText(PathOfChild(item));
    return FileNameToText(item.Data.cFileName);
}

// The result may hold more than was asked, but the tests that need further disk access run only
// when their bit is in `asked`. A missing bit therefore means "no" only if it was asked for.
quint32 ShellFolderBase::AttributesOfChild(const ShellItem &item, quint32 asked)
{
    const QByteArray path = PathOfChild(item);
    const FindData data = currentFindData(path, item.Data);
    quint32 attributes = SFGAO_CANCOPY | SFGAO_CANLINK | SFGAO_HASPROPSHEET | SFGAO_FILESYSTEM;
    if (isFolder(data)) {
        attributes |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_DROPTARGET;
        // This opens and reads the directory, so it is skipped unless wanted.
        if ((asked & SFGAO_HASSUBFOLDER) && hasSubFolder(path))
            attributes |= SFGAO_HASSUBFOLDER;
    } else {
        attributes |= SFGAO_STREAM;
        if ((asked & SFGAO_DROPTARGET) && acceptsFilesToLaunch(path))
            attributes |= SFGAO_DROPTARGET;
    }
    // Renaming, deleting and moving change the entries of the parent directory, so write access
    // there decides, not access to the item: for "/tmp/a.txt" it is "/tmp" that is tested.
    if ((asked & (SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_CANMOVE))
        && ::access(parentOf(path).constData(), W_OK) == 0)
        attributes |= SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_CANMOVE;
    if (S_ISLNK(data.nMode))
        attributes |= SFGAO_LINK;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
        attributes |= SFGAO_HIDDEN | SFGAO_GHOSTED;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        attributes |= SFGAO_READONLY;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED)
        attributes |= SFGAO_COMPRESSED;
    return attributes;
}

QString ShellFolderBase::InfoTipOfChild(const ShellItem &item)
{
    const QByteArray path = PathOfChild(item);
    const FindData data = currentFindData(path, item.Data);
    QStringList lines;
    // Folders get neither type nor size, so their tip is at most the date line.
    if (!isFolder(data)) {
        lines << QStringLiteral("Type: ") + TypeNameOfChild(item);
        // One decimal in steps of 1024: 1536 bytes read "1.5 kB" in an English locale.
        lines << QStringLiteral("Size: ")
                + QLocale().formattedDataSize(qint64(data.nFileSize), 1, QLocale::DataSizeTraditionalFormat);
    }
    // A zero time is treated as unknown and its line left out.
    if (data.ftLastWriteTime != 0)
        lines << QStringLiteral("Date modified: ") + dateText(data.ftLastWriteTime);
    return lines.join(QLatin1Char('\n'));
}

QString ShellFolderBase::TypeNameOfChild(const ShellItem &item)
{
    // May open the file to judge its content, so it costs more than reading the stored data.
    return mimeTypeOf(PathOfChild(item), item.Data.cFileName).comment();
}

QStringList ShellFolderBase::IconNamesOfChild(const ShellItem &item)
{
    const QByteArray path = PathOfChild(item);
    if (isFolder(currentFindData(path, item.Data))) {
        // Home is tested before the desktop, so a desktop folder set to the home folder shows the
        // home icon.
        if (path == HomePath())
            return {QStringLiteral("user-home"), QStringLiteral("folder")};
        if (path == DesktopDirectoryPath())
            return {QStringLiteral("user-desktop"), QStringLiteral("folder")};
        return {QStringLiteral("folder")};
    }
    const QMimeType type = mimeTypeOf(path, item.Data.cFileName);
    QStringList names{type.iconName(), type.genericIconName()};
    // The specific and the generic name can be the same; the first is kept, so the order stays
    // most specific first.
    names.removeDuplicates();
    return names;
}

quint32 ShellFolderBase::DropEffectOnChild(const ShellItem &item, Qt::KeyboardModifiers modifiers, const QByteArray &sourcePath)
{
    const QByteArray path = PathOfChild(item);
    if (path.isEmpty())
        return DROPEFFECT_NONE;
    struct stat target {};
    // stat follows links, so a link to a folder takes drops as that folder does, and a dangling
    // link takes none.
    if (::stat(path.constData(), &target) != 0)
        return DROPEFFECT_NONE;
    if (S_ISDIR(target.st_mode)) {
        if (::access(path.constData(), W_OK) != 0)
            return DROPEFFECT_NONE;
        return ChooseDropEffect(modifiers, onSameFileSystem(sourcePath, path));
    }
    // A file that can be launched gets the copy effect whatever keys are held; the modifiers
    // matter only for folders.
    return acceptsFilesToLaunch(path) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

HRESULT ItemListEnumerator::Next(PItemIDList &child)
{
    child = nullptr;
    if (FNext >= FItems.size())
        return S_FALSE;
    // The position moves on even if the list cannot be made, so a call after E_OUTOFMEMORY
    // continues with the following item.
    child = CreateItemIDList(FItems[FNext++]);
    return child ? S_OK : E_OUTOFMEMORY;
}

bool ItemMatchesEnumFlags(const ShellItem &item, quint32 flags)
{
    // Tested ahead of the kind, so a hidden folder needs both SHCONTF_INCLUDEHIDDEN and
    // SHCONTF_FOLDERS.
    if ((item.Data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !(flags & SHCONTF_INCLUDEHIDDEN))
        return false;
    // A virtual folder counts as a folder by its kind, whether or not its data carries the
    // directory attribute.
    const bool folder = isFolder(item.Data) || item.Kind == ikVirtualFolder;
    return folder ? (flags & SHCONTF_FOLDERS) : (flags & SHCONTF_NONFOLDERS);
}

quint32 ChooseDropEffect(Qt::KeyboardModifiers modifiers, bool sameFileSystem)
{
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    // The key pair must be tested before the single keys, or Ctrl+Shift would end as a copy.
    if ((control && shift) || (modifiers & Qt::AltModifier))
        return DROPEFFECT_LINK;
    if (control)
        return DROPEFFECT_COPY;
    if (shift)
        return DROPEFFECT_MOVE;
    return sameFileSystem ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
}

QByteArray JoinPath(const QByteArray &folder, const QByteArray &name)
{
    // The root already ends in a slash: "/" and "etc" give "/etc", while "/usr" and "bin" get one
    // put between them.
    return folder.endsWith('/') ? QByteArray(folder + name) : QByteArray(folder + '/' + name);
}

} // namespace platform
