#include "fileops/trdFileOperations.h"

#include "fileops/libIFileOperation.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uFileWorkPool.h"
#include "fileops/uOperationCmdFile.h"
#include "platform/FileNameCodec.h"
#include "platform/Trashing.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fileops {

namespace {

// The worker's language texts carry a "%s" for each value, filled in turn.
QString Fmt(QString Text, const QStringList &Values)
{
    qsizetype from = 0;
    for (const QString &value : Values) {
        const qsizetype at = Text.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        Text.replace(at, 2, value);
        from = at + value.size();
    }
    return Text;
}

// In-kernel copies go in steps this large so that pause and cancel are
// seen between them.
constexpr qint64 CopyStep = 64 * 1024 * 1024;
constexpr qint64 FallbackBuffer = 1024 * 1024;

QByteArray Raw(const QString &Path)
{
    return platform::TextToFileName(Path);
}

bool LStat(const QString &Path, struct stat &St)
{
    return ::lstat(Raw(Path).constData(), &St) == 0;
}

QString ParentOf(const QString &Path)
{
    const qsizetype slash = Path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : Path.left(slash);
}

QString NameOf(const QString &Path)
{
    return Path.mid(Path.lastIndexOf(u'/') + 1);
}

QString Joined(const QString &Folder, const QString &Name)
{
    return Folder.endsWith(u'/') ? QString(Folder + Name) : QString(Folder + u'/' + Name);
}

// The path of an entry of a folder, from the name's bytes.
QString PathIn(const QString &Folder, const QByteArray &Name)
{
    return Joined(Folder, platform::FileNameToText(Name));
}

// A relative path is taken from the current folder, by its bytes.
QString AbsolutePath(const QString &Path)
{
    if (Path.startsWith(u'/'))
        return Path;
    QByteArray folder(PATH_MAX, '\0');
    if (!::getcwd(folder.data(), folder.size()))
        return Path;
    return Joined(platform::FileNameToText(QByteArray(folder.constData())), Path);
}

QString SysError(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

bool IsDiskFull(int Error)
{
    return Error == ENOSPC || Error == EFBIG || Error == EDQUOT;
}

// Names in a folder, sorted, without "." and "..".
QList<QByteArray> FolderNames(DIR *Dir)
{
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(Dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

QList<QByteArray> FolderNames(const QString &Folder)
{
    DIR *dir = ::opendir(Raw(Folder).constData());
    if (!dir)
        return {};
    QList<QByteArray> names = FolderNames(dir);
    ::closedir(dir);
    return names;
}

} // namespace

// The folder of the items being worked on, kept open while items of that
// folder follow one another, so that each name is looked up in it alone.
class TtrdFileOperations::TOpenFolder {
public:
    // The open folder holding Path, with errno set and -1 when it cannot be
    // opened; Name gets Path's last part.
    int Holding(const QString &Path, QByteArray &Name)
    {
        const qsizetype slash = Path.lastIndexOf(u'/');
        const QStringView folder = slash <= 0 ? QStringView(u"/") : QStringView(Path).left(slash);
        if (!FFd || !FFd->valid() || folder != FPath) {
            FPath = folder.toString();
            FFd = std::make_shared<const TFd>(::open(Raw(FPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            FError = errno;
            FMadeFileGroup.reset();
        }
        Name = Raw(Path.mid(slash + 1));
        if (!FFd->valid())
            errno = FError;
        return FFd->get();
    }

    // The folder last asked for and the open folder, which work handed
    // over may keep open beyond the next one.
    const QString &Path() const { return FPath; }
    PFolderFd Shared() const { return FFd; }

    // The group a file made in this folder gets, as the last file made here
    // got it; none before the first one.
    std::optional<gid_t> MadeFileGroup() const { return FMadeFileGroup; }
    void SetMadeFileGroup(gid_t Group) { FMadeFileGroup = Group; }

private:
    QString FPath;
    PFolderFd FFd;
    int FError = 0;
    std::optional<gid_t> FMadeFileGroup;
};

namespace {

// A folder's entries in the order the folder gives them, with the kind it
// tells (DT_UNKNOWN where it tells none), without "." and "..".
struct TFolderEntry {
    QByteArray Name;
    unsigned char Type = DT_UNKNOWN;
};

QList<TFolderEntry> FolderEntries(DIR *Dir)
{
    QList<TFolderEntry> entries;
    while (const dirent *entry = ::readdir(Dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            entries.append({QByteArray(entry->d_name), entry->d_type});
    return entries;
}

// A folder and never a link to one; asked of the file system only when the
// folder's listing does not tell.
bool IsFolderEntry(int FolderFd, const TFolderEntry &Entry)
{
    if (Entry.Type != DT_UNKNOWN)
        return Entry.Type == DT_DIR;
    struct stat st;
    return ::fstatat(FolderFd, Entry.Name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Opens a folder below an open one, never through a link.
DIR *OpenFolderAt(int ParentFd, const char *Name)
{
    const int fd = ::openat(ParentFd, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR *dir = ::fdopendir(fd);
    if (!dir)
        ::close(fd);
    return dir;
}

// Entries below a folder, links not followed.
qint64 CountEntriesAt(int ParentFd, const char *Name)
{
    DIR *dir = OpenFolderAt(ParentFd, Name);
    if (!dir)
        return 0;
    const QList<TFolderEntry> entries = FolderEntries(dir);
    qint64 count = entries.size();
    for (const TFolderEntry &entry : entries)
        if (IsFolderEntry(::dirfd(dir), entry))
            count += CountEntriesAt(::dirfd(dir), entry.Name.constData());
    ::closedir(dir);
    return count;
}

qint64 CountEntries(const QString &Folder)
{
    return CountEntriesAt(AT_FDCWD, Raw(Folder).constData());
}

std::optional<qint64> StatvfsFreeSpace(const QString &Folder)
{
    struct statvfs vfs;
    if (::statvfs(Raw(Folder).constData(), &vfs) != 0)
        return std::nullopt;
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

bool CreateFolders(const QString &Folder)
{
    struct stat st;
    if (::stat(Raw(Folder).constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (Folder != ParentOf(Folder) && !CreateFolders(ParentOf(Folder)))
        return false;
    return ::mkdir(Raw(Folder).constData(), 0777) == 0 || errno == EEXIST;
}

std::optional<qint64> FreeSpaceOf(int Fd)
{
    struct statvfs vfs;
    if (::fstatvfs(Fd, &vfs) != 0)
        return std::nullopt;
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

bool IsSparse(const struct stat &St)
{
    return qint64(St.st_blocks) * 512 < qint64(St.st_size);
}

// The group a new file in an open folder gets, where that does not hang on
// how the file system is mounted: the folder's in a set-group-id folder, or
// ours in a folder of our group; none otherwise.
std::optional<gid_t> GroupOfNewFiles(int FolderFd)
{
    struct stat st;
    if (::fstat(FolderFd, &st) != 0)
        return std::nullopt;
    if ((st.st_mode & S_ISGID) || st.st_gid == ::getegid())
        return st.st_gid;
    return std::nullopt;
}

// The copy is sized before its data is written unless it is small: data
// written within a file's size spares the file system an update of the
// size for every page, a sparse file may end in a hole that no write
// reaches, and a large one may pass the largest file a file system takes
// (EFBIG). A file of a few pages gets its size from its data at less cost.
bool SizedFirst(const struct stat &St)
{
    constexpr qint64 SmallFile = 64 * 1024;
    return qint64(St.st_size) > SmallFile || IsSparse(St);
}

// The largest file this process may write (ulimit -f); sizing a file
// beyond it fails with EFBIG.
qint64 FileSizeLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > rlim_t(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(limit.rlim_cur);
}

// The device of a path, or of its nearest existing folder.
dev_t DeviceOf(QString Path)
{
    struct stat st;
    while (!LStat(Path, st)) {
        if (Path == ParentOf(Path))
            return 0;
        Path = ParentOf(Path);
    }
    return st.st_dev;
}

// The topmost folder above Path still on its device.
QString MountPointOf(const QString &Path, dev_t Device)
{
    QString top = Path;
    for (QString parent = ParentOf(top); parent != top; top = parent, parent = ParentOf(top)) {
        struct stat st;
        if (!LStat(parent, st) || st.st_dev != Device)
            break;
    }
    return top;
}

// A volume's own trash: the shared ".Trash" (a sticky folder, never a
// link) with a folder of ours in it, or a ".Trash-<uid>" of ours, existing
// or possible.
bool VolumeTrashUsable(const QString &Top)
{
    const uid_t uid = ::getuid();
    auto ownFolder = [uid](const QString &Folder, const QString &Parent) {
        struct stat st;
        if (LStat(Folder, st))
            return S_ISDIR(st.st_mode) && st.st_uid == uid;
        return ::access(Raw(Parent).constData(), W_OK) == 0;
    };
    const QString shared = Joined(Top, QStringLiteral(".Trash"));
    struct stat st;
    if (LStat(shared, st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        ownFolder(Joined(shared, QString::number(uid)), shared))
        return true;
    return ownFolder(Joined(Top, QStringLiteral(".Trash-") + QString::number(uid)), Top);
}

// The mount point of an item that no trash can take (the home trash is on
// another device and its volume has none of its own); empty otherwise.
QString VolumeWithoutTrash(const QString &Path)
{
    struct stat st;
    const QString homeTrash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    if (!LStat(Path, st) || st.st_dev == DeviceOf(homeTrash))
        return {};
    const QString top = MountPointOf(Path, st.st_dev);
    return VolumeTrashUsable(top) ? QString() : top;
}

} // namespace

TtrdFileOperations::TtrdFileOperations(PFileOpControl Control, QObject *Parent)
    : TThreadWithDesktopAlert(Parent)
    , FreeSpaceProvider(StatvfsFreeSpace)
    , ElevationLauncher([](const QStringList &Arguments) {
        return QProcess::execute(QStringLiteral("pkexec"), QStringList{QCoreApplication::applicationFilePath()} + Arguments);
    })
    , FControl(std::move(Control))
{
}

TtrdFileOperations::~TtrdFileOperations()
{
    // Also when no progress window is bound.
    if (isRunning())
        FControl->RequestCancel();
    CancelAndWait();
}

void TtrdFileOperations::run()
{
    Execute();
}

TEndOfOperationKind TtrdFileOperations::EndOfOperationKind() const
{
    switch (OperationKind) {
    case okCopy:
        return eokCopy;
    case okMove:
        return eokMove;
    case okRecycle:
        return eokRecycle;
    case okKill:
        return eokKill;
    case okCreateShortcut:
        return eokShortcut;
    }
    return eokOther;
}

// ---- the job ---------------------------------------------------------------

void TtrdFileOperations::Execute()
{
    FCancelled = false;
    EveryOpAreDone = false;
    arrFileList.clear();
    arrDirListToDel.clear();
    FEnsuredFolder.clear();
    FMadeFolders.clear();
    FSourceFolder = std::make_unique<TOpenFolder>();
    FDestinationFolder = std::make_unique<TOpenFolder>();
    FPoolTarget = std::make_unique<TOpenFolder>();
    FPoolFreeSpaceLeft.reset();
    FFreeSpaceLeft.reset();
    FFileSizeLimit = FileSizeLimit();
    NbTotFiles = NbDoneFiles = VolDone = VolTotal = CurrentFileProgress = 0;
    CurrentFileSize = 1;
    UpdateProgress(true);
    if (UseSystemForFileOperationsForVistaUp && OperationKind != okCreateShortcut)
        PerformWithSystemFileOperation();
    else if (UseSystemClipboard)
        PerformByShellDrop();
    else if (UseCmdFile)
        PerformFromCommandFile(CmdFile);
    else
        PerformWithOwnEngine();
    if (FControl->IsCancelled())
        FCancelled = true;
    UpdateProgress(true);
    EveryOpAreDone = true;
}

// The whole queue in one call of the desktop's service. It stops at the
// first failure, which is shown; the operation then ends as failed.
void TtrdFileOperations::PerformWithSystemFileOperation()
{
    TFileOperation operation;
    operation.FAllowUndo = OperationKind != okKill;
    const qsizetype step = SrcAndDstPopulatedByCaller ? 2 : 1;
    HRESULT result = platform::S_OK;
    for (qsizetype i = 0; i + step - 1 < ListPaths.size() && result == platform::S_OK; i += step) {
        const QString &source = ListPaths.at(i);
        const QString folder = SrcAndDstPopulatedByCaller ? ParentOf(ListPaths.at(i + 1)) : DestPath;
        const QString name = SrcAndDstPopulatedByCaller ? NameOf(ListPaths.at(i + 1)) : QString();
        switch (OperationKind) {
        case okCopy:
            result = operation.AddCopyItemToQueue(source, folder, name);
            break;
        case okMove:
            result = operation.AddMoveItemToQueue(source, folder, name);
            break;
        default:
            result = operation.AddDeleteItemToQueue(source);
            break;
        }
    }
    NbTotFiles = ListPaths.size() / step;
    operation.OnProgress = [&](qint64 Done, qint64 Total) {
        if (Cancelled())
            operation.Cancel();
        CurrentFileSize = std::max<qint64>(Total, 1);
        CurrentFileProgress = Done;
        UpdateProgress();
    };
    if (result == platform::S_OK)
        result = operation.PerformOperationsInQueue();
    const bool aborted = result < 0 || operation.GetAnyOperationsAborted();
    if (!aborted) {
        NbDoneFiles = NbTotFiles;
        return;
    }
    if (result != COPYENGINE_E_USER_CANCELLED)
        AskUser({btOK}, dtError,
                FileOpsText("QMErrSystemFileOperation", "The desktop's file operation failed.") + "\r\n" +
                    operation.LastErrorText());
    Cancel();
}

// Items handed over as a drop: this system has no drop handlers that could
// take them (such as a packer folder), so our engine copies and moves them
// and makes links as symbolic links; a deletion is confirmed first.
void TtrdFileOperations::PerformByShellDrop()
{
    if (OperationKind == okRecycle || OperationKind == okKill) {
        const TDlgMessModalResult answer =
            AskUser({btOK, btCancel}, dtConfirmation,
                    Fmt(FileOpsText("QMListConfirmVirtDelete", "Deletion of %s item(s). Continue?"),
                        {QString::number(ListPaths.size())}));
        if (answer != dmmrOK) {
            Cancel();
            return;
        }
    }
    PerformWithOwnEngine();
}

void TtrdFileOperations::PerformWithOwnEngine()
{
    for (QString &path : ListPaths)
        path = AbsolutePath(path);
    const bool needsDestination = OperationKind == okCopy || OperationKind == okMove || OperationKind == okCreateShortcut;
    if (needsDestination && !CheckDestination()) {
        FCancelled = true;
        return;
    }
    NbTotFiles = SrcAndDstPopulatedByCaller ? ListPaths.size() / 2 : ListPaths.size();
    if (!SrcAndDstPopulatedByCaller)
        FastPasses();
    if (Cancelled() || ListPaths.isEmpty())
        return;
    if (OperationKind == okCreateShortcut) {
        for (const QString &target : std::as_const(ListPaths))
            CreateLinkItem(target);
        return;
    }
    GatherItems();
    if (!Cancelled() && CheckFreeSpace())
        PerformItems();
}

bool TtrdFileOperations::CheckDestination()
{
    if (DestPath.trimmed().isEmpty()) {
        AskUser({btOK}, dtError, FileOpsText("QMErrDestPathNotSet", "The destination path has not been specified"));
        return false;
    }
    DestPath = QFileInfo(DestPath).absoluteFilePath();
    struct stat st;
    if (::stat(Raw(DestPath).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    const TDlgMessModalResult answer =
        AskUser({btOK, btCancel}, dtConfirmation,
                Fmt(FileOpsText("QMOpsTrdConfirmCreateDstDir",
                                "The destination path doesn't exist!\r\n%s\r\n\r\nDo you want to create it?"),
                    {DestPath}));
    if (answer != dmmrOK)
        return false;
    if (CreateFolders(DestPath))
        return true;
    AskUser({btOK}, dtError,
            FileOpsText("QMErrDestPathCannotCreate", "Failed to create the destination folder.") + "\r\n" + DestPath +
                "\r\n" + SysError(errno));
    return false;
}

// Moves within one file system are renames and trashing takes whole items:
// neither needs the items below a folder.
void TtrdFileOperations::FastPasses()
{
    if (OperationKind == okRecycle)
        VolTotal = ListPaths.size();
    for (qsizetype i = ListPaths.size() - 1; i >= 0 && !Cancelled(); --i) {
        const QString source = ListPaths.at(i);
        if (OperationKind == okMove) {
            const TOperationStatus status = MoveItem(source, Joined(DestPath, NameOf(source)), true);
            if (status == osDone || status == osSkipped)
                ListPaths.removeAt(i);
        } else if (OperationKind == okRecycle) {
            if (RecycleItem(source, true) == osDone)
                ListPaths.removeAt(i);
        }
    }
}

void TtrdFileOperations::GatherItems()
{
    if (SrcAndDstPopulatedByCaller) {
        for (qsizetype i = 1; i < ListPaths.size(); i += 2) {
            struct stat st;
            const bool counted = OperationKind == okCopy || OperationKind == okMove;
            const qint64 size = counted ? (LStat(ListPaths.at(i - 1), st) ? qint64(st.st_size) : 0) : 0;
            arrFileList.append({ListPaths.at(i - 1), ListPaths.at(i), size, osPending});
            VolTotal += counted ? size : 1;
        }
        NbTotFiles = arrFileList.size();
        return;
    }
    const bool counted = OperationKind == okCopy || OperationKind == okMove;
    for (const QString &source : std::as_const(ListPaths)) {
        if (Cancelled())
            return;
        const QString destination = Joined(DestPath, NameOf(source));
        struct stat st;
        if (!LStat(source, st)) {
            // Gone since it was chosen: the item itself reports it.
            arrFileList.append({source, destination, 0, osPending});
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            arrFileList.append({source, destination, counted ? qint64(st.st_size) : 0, osPending});
            // Recycled items were counted by the fast pass.
            VolTotal += counted ? qint64(st.st_size) : (OperationKind == okRecycle ? 0 : 1);
            continue;
        }
        // A folder is trashed or deleted as one item; its entries only
        // count for the progress.
        if (OperationKind == okRecycle || OperationKind == okKill) {
            if (!ConfirmNonEmptyFolder(source))
                continue;
            arrFileList.append({source, destination, 0, osPending});
            VolTotal += OperationKind == okKill ? 1 + CountEntries(source) : 0;
            continue;
        }
        arrFileList.append({source, destination, 0, osPending});
        GatherFolder(source, destination);
    }
    NbTotFiles = arrFileList.size();
    UpdateProgress(true);
}

void TtrdFileOperations::GatherFolder(const QString &Folder, const QString &DestFolder)
{
    // Entries are looked at relative to the open folder; it is closed before
    // going deeper, so that a deep tree does not hold a descriptor per level.
    QList<std::pair<QByteArray, struct stat>> entries;
    if (DIR *dir = ::opendir(Raw(Folder).constData())) {
        const QList<QByteArray> names = FolderNames(dir);
        entries.reserve(names.size());
        for (const QByteArray &rawName : names) {
            struct stat st;
            if (::fstatat(::dirfd(dir), rawName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                entries.append({rawName, st});
        }
        ::closedir(dir);
    }
    for (const auto &[rawName, st] : std::as_const(entries)) {
        if (Cancelled())
            return;
        const QString name = platform::FileNameToText(rawName);
        const QString source = Joined(Folder, name);
        const QString destination = Joined(DestFolder, name);
        const qint64 size = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
        arrFileList.append({source, destination, size, osPending});
        VolTotal += size;
        if (S_ISDIR(st.st_mode))
            GatherFolder(source, destination);
    }
}

bool TtrdFileOperations::ConfirmNonEmptyFolder(const QString &Folder)
{
    if (ActOnDirNotEmpty == aqConfirmOnce || FolderNames(Folder).isEmpty())
        return true;
    if (ActOnDirNotEmpty == aqSilent)
        return false;
    switch (AskUser({btYes, btNo, btCancel, btNoToAll, btYesToAll}, dtConfirmation,
                    Fmt(FileOpsText("QMOpsTrdDeleteNonEmptyDir", "%s\r\nis not empty! Are you sure you want to suppress it?"),
                        {Folder}))) {
    case dmmrYes:
        return true;
    case dmmrYesToAll:
        ActOnDirNotEmpty = aqConfirmOnce;
        return true;
    case dmmrNoToAll:
        ActOnDirNotEmpty = aqSilent;
        return false;
    case dmmrNo:
        return false;
    default:
        Cancel();
        return false;
    }
}

bool TtrdFileOperations::CheckFreeSpace()
{
    if ((OperationKind != okCopy && OperationKind != okMove) || arrFileList.size() < 2 || !FreeSpaceProvider)
        return true;
    const std::optional<qint64> free = FreeSpaceProvider(DestPath);
    if (!free || *free >= VolTotal)
        return true;
    const QString text =
        FileOpsText("QMOpsTrdErrDiskFullTitle", "Not enough disk space") + "\r\n" +
        FileOpsText("QMOpsTrdErrDiskFullHint", "The destination disk doesn't have enough free disk space") + "\r\n\r\n" +
        FileOpsText("QMOpsTrdErrDiskFullContinueHint", "Continue if you want to be prompted for each file that is too big") +
        "\r\n" +
        FileOpsText("QMOpsTrdErrDiskFullCancelHint",
                    "Cancel if you want to select another destination or want to change the source selection");
    if (AskUser({btYes, btCancel}, dtWarning, text) == dmmrYes)
        return true;
    Cancel();
    return false;
}

void TtrdFileOperations::PerformItems()
{
    FFolderTimes.clear();
    FFolderModes.clear();
    FNotCopied.clear();
    // Only a copy of many files gains from more threads; a move of files
    // across file systems deletes each source after its copy.
    std::unique_ptr<TFileWorkPool> pool;
    if (OperationKind == okCopy && FileThreads > 0 && arrFileList.size() >= ManyItems)
        pool = std::make_unique<TFileWorkPool>(FileThreads, FControl, OnBlockCopied);
    TItemEnd end = TItemEnd::Next;
    for (qsizetype i = 0; i < arrFileList.size() && end == TItemEnd::Next; ++i) {
        if (Cancelled())
            break;
        if (pool) {
            TakePoolResults(*pool);
            // What the pool could not copy is done again here before
            // anything else, so that its question comes in its turn.
            if (!FNotCopied.isEmpty() && (end = FinishPoolWork(*pool)) != TItemEnd::Next)
                break;
        }
        const TOperationItem &item = arrFileList.at(i);
        FichierSrcEnCours = item.SrcItem;
        FichierDstEnCours = item.DstItem;
        struct stat st;
        QByteArray name;
        const int folder = FSourceFolder->Holding(item.SrcItem, name);
        const bool known = folder >= 0 && ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (pool) {
            if (known && HandToPool(*pool, i, st, name))
                continue;
            // Anything else may ask: what the pool holds is finished first.
            // A new folder asks nothing and does not wait.
            const bool newFolder = known && S_ISDIR(st.st_mode) && MadeFolderQuietly(item.DstItem);
            if (!newFolder && (end = FinishPoolWork(*pool)) != TItemEnd::Next)
                break;
        }
        end = PerformItem(i, known ? &st : nullptr);
    }
    if (pool) {
        if (end == TItemEnd::Next)
            end = FinishPoolWork(*pool);
        pool.reset();
    }
    if (end == TItemEnd::HandedOver)
        return;
    if (!Cancelled())
        RemoveCollectedFolders();
    for (qsizetype i = FFolderModes.size() - 1; i >= 0; --i)
        ::chmod(Raw(FFolderModes.at(i).first).constData(), FFolderModes.at(i).second);
    for (qsizetype i = FFolderTimes.size() - 1; i >= 0; --i) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, FFolderTimes.at(i).second};
        ::utimensat(AT_FDCWD, Raw(FFolderTimes.at(i).first).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    UpdateProgress(true);
}

TtrdFileOperations::TItemEnd TtrdFileOperations::PerformItem(qsizetype Index, const struct stat *Known)
{
    const TOperationItem item = arrFileList.at(Index);
    if (Known && S_ISDIR(Known->st_mode) && (OperationKind == okCopy || OperationKind == okMove)) {
        PerformFolderItem(int(Index));
        // Folder times are set last: writing their entries changes them.
        if (arrFileList.at(Index).OperationStatus == osDone)
            FFolderTimes.append({arrFileList.at(Index).DstItem, Known->st_mtim});
        return TItemEnd::Next;
    }
    // Work finished before a hand-over is not done again; a move whose
    // copy is done only deletes its source.
    const bool onlyDelete =
        item.OperationStatus == osElevateDelSrc && (OperationKind == okMove || OperationKind == okKill);
    const TOperationStatus status = onlyDelete                            ? KillItem(item.SrcItem, true)
                                    : item.OperationStatus == osPending ? PerformFileItem(item, Known)
                                                                         : item.OperationStatus;
    arrFileList[Index].OperationStatus = status;
    if (status == osElevate || status == osElevateDelSrc) {
        RunElevatedWithCommandFile();
        return TItemEnd::HandedOver;
    }
    if (status == osErrorCancel) {
        Cancel();
        return TItemEnd::Stop;
    }
    return TItemEnd::Next;
}

// A small file whose target name is free goes to the pool, into a folder
// whose new files surely get a known group (the copy gets the group's
// permissions only when that is the source's group).
bool TtrdFileOperations::HandToPool(TFileWorkPool &Pool, qsizetype Index, const struct stat &St,
                                    const QByteArray &SourceName)
{
    const TOperationItem &item = arrFileList.at(Index);
    if (item.OperationStatus != osPending || !S_ISREG(St.st_mode) || IsSparse(St) ||
        St.st_size > TFileWorkPool::LargestFile || St.st_size > FFileSizeLimit)
        return false;
    const QString folder = ParentOf(item.DstItem);
    const bool newFolder = folder != FPoolTarget->Path();
    QByteArray targetName;
    const int folderFd = FPoolTarget->Holding(item.DstItem, targetName);
    if (folderFd < 0)
        return false;
    if (newFolder) {
        FPoolFreeSpaceLeft = FreeSpaceOf(folderFd);
        if (const std::optional<gid_t> group = GroupOfNewFiles(folderFd))
            FPoolTarget->SetMadeFileGroup(*group);
    }
    const std::optional<gid_t> group = FPoolTarget->MadeFileGroup();
    if (!group)
        return false;
    struct stat target;
    if (!FMadeFolders.contains(folder) && (LStat(item.DstItem, target) || errno != ENOENT))
        return false;
    if (!FPoolFreeSpaceLeft || *FPoolFreeSpaceLeft < St.st_size)
        return false;
    *FPoolFreeSpaceLeft -= St.st_size;
    TSmallFileCopy job;
    job.Index = Index;
    job.Source = item.SrcItem;
    job.SourceFolder = FSourceFolder->Shared();
    job.SourceName = SourceName;
    job.TargetFolder = FPoolTarget->Shared();
    job.TargetName = targetName;
    job.SourceStat = St;
    job.CreateMode = St.st_mode & 01777 & (*group == St.st_gid ? 0777 : 0707);
    Pool.Copy(std::move(job));
    return true;
}

bool TtrdFileOperations::MadeFolderQuietly(const QString &Folder)
{
    if (::mkdir(Raw(Folder).constData(), 0777) != 0)
        return false;
    FMadeFolders.insert(Folder);
    return true;
}

void TtrdFileOperations::TakePoolResults(TFileWorkPool &Pool)
{
    const TFileWorkPool::TCopyResults results = Pool.TakeCopyResults();
    for (const auto &[index, bytes] : results.Copied) {
        arrFileList[index].OperationStatus = osDone;
        VolDone += bytes;
        ++NbDoneFiles;
    }
    FNotCopied += results.NotCopied;
    if (!results.Copied.isEmpty())
        UpdateProgress();
}

// Waits for the pool, then copies again, in item order, what it could not:
// the usual way meets the same failure and asks about it.
TtrdFileOperations::TItemEnd TtrdFileOperations::FinishPoolWork(TFileWorkPool &Pool)
{
    while (!Pool.WaitForDone(40))
        TakePoolResults(Pool);
    TakePoolResults(Pool);
    if (Cancelled())
        return TItemEnd::Stop;
    QList<qsizetype> again = std::exchange(FNotCopied, {});
    std::sort(again.begin(), again.end());
    for (const qsizetype index : std::as_const(again)) {
        FichierSrcEnCours = arrFileList.at(index).SrcItem;
        FichierDstEnCours = arrFileList.at(index).DstItem;
        const TItemEnd end = PerformItem(index, nullptr);
        if (end != TItemEnd::Next)
            return end;
        if (Cancelled())
            return TItemEnd::Stop;
    }
    return TItemEnd::Next;
}

void TtrdFileOperations::PerformFolderItem(int Index)
{
    ++NbDoneFiles;
    const QString destination = arrFileList.at(Index).DstItem;
    QString path = destination;
    switch (EnsureDestinationFolder(destination)) {
    case 2:
        arrFileList[Index].OperationStatus = osErrorCancel;
        Cancel();
        return;
    case 10:
        // Everything below the folder goes to its new name.
        path = RenamedItemName;
        for (qsizetype i = Index; i < arrFileList.size(); ++i) {
            QString &dst = arrFileList[i].DstItem;
            if (dst == destination)
                dst = path;
            else if (dst.startsWith(destination + u'/'))
                dst.replace(0, destination.size(), path);
        }
        break;
    default:
        break;
    }
    struct stat st;
    if (LStat(arrFileList.at(Index).SrcItem, st)) {
        // A folder we may not write to gets that right until its contents
        // are in, and no more than the source gives others meanwhile.
        const mode_t mode = st.st_mode & 01777;
        ::chmod(Raw(path).constData(), mode | S_IRWXU);
        if ((mode & S_IRWXU) != S_IRWXU)
            FFolderModes.append({path, mode});
    }
    if (OperationKind == okMove)
        arrDirListToDel.append(arrFileList.at(Index).SrcItem);
    else
        arrFileList[Index].OperationStatus = osDone;
    UpdateProgress();
}

TOperationStatus TtrdFileOperations::PerformFileItem(const TOperationItem &Item, const struct stat *Known)
{
    switch (OperationKind) {
    case okCopy:
        return CopyItem(Item.SrcItem, Item.DstItem, false, Known);
    case okMove:
        return MoveItem(Item.SrcItem, Item.DstItem, false);
    case okKill:
        return KillItem(Item.SrcItem, true);
    case okRecycle:
        return RecycleItem(Item.SrcItem, false);
    case okCreateShortcut:
        break;
    }
    return osErrorCancel;
}

void TtrdFileOperations::PerformFromCommandFile(const QString &Path)
{
    QString error;
    const std::optional<TOperationCmdFile> cmdFile = TakeOperationCmdFile(Path, OperationCmdFileOwner(), error);
    if (!cmdFile) {
        AskUser({btOK}, dtError, error);
        FCancelled = true;
        return;
    }
    OperationKind = cmdFile->Kind;
    arrFileList = cmdFile->Items;
    for (const TOperationItem &item : std::as_const(arrFileList))
        VolTotal += item.Size;
    NbTotFiles = arrFileList.size();
    UpdateProgress(true);
    PerformItems();
}

// Hands the whole work list, with what is done so far, to an elevated copy
// of the program. When that copy does not run, nothing of the rest is done
// and the user is told so.
void TtrdFileOperations::RunElevatedWithCommandFile()
{
    QString error;
    const QString file = WriteOperationCmdFile({OperationKind, arrFileList}, error);
    const int exitCode =
        file.isEmpty() ? -1 : ElevationLauncher({QStringLiteral("-QMOperation"), file, MainInstanceId, SkinName});
    if (!file.isEmpty() && exitCode >= 0 && exitCode != 126 && exitCode != 127)
        return;
    if (!file.isEmpty())
        ::unlink(Raw(file).constData());
    const auto notDone = std::count_if(arrFileList.cbegin(), arrFileList.cend(), [](const TOperationItem &Item) {
        return Item.OperationStatus != osDone && Item.OperationStatus != osSkipped;
    });
    AskUser({btOK}, dtError,
            Fmt(FileOpsText("QMErrElevationFailed",
                            "The operation could not continue with administrator rights; %s item(s) were not done."),
                {QString::number(notDone)}) +
                (error.isEmpty() ? QString() : "\r\n" + error));
    FCancelled = true;
}

// The source folders of a move, deepest first, once emptied.
void TtrdFileOperations::RemoveCollectedFolders()
{
    for (qsizetype i = arrDirListToDel.size() - 1; i >= 0 && !Cancelled(); --i) {
        const QString folder = arrDirListToDel.at(i);
        if (!FolderNames(folder).isEmpty())
            continue; // something below was skipped and stays
        if (KillItem(folder, false) == osErrorCancel) {
            Cancel();
            return;
        }
    }
}

// ---- item actions ----------------------------------------------------------

TOperationStatus TtrdFileOperations::SkipItem(qint64 Size)
{
    ItemDone(Size);
    return osSkipped;
}

int TtrdFileOperations::EnsureDestinationFolder(const QString &Folder)
{
    struct stat st;
    if (::stat(Raw(Folder).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return 1;
    if (LStat(Folder, st)) {
        const TDlgMessModalResult answer = AskUser(
            {btCancel, btRename}, dtError,
            Fmt(FileOpsText("QMOpsTrdErrCreateDirCollision",
                            "Cannot create the folder\r\n%s\r\nA file with the same name already exists in this path."),
                {Folder}),
            Folder);
        if (answer != dmmrRename)
            return 2;
        const QString renamed = RenamedItemName;
        if (renamed.isEmpty() || renamed == Folder)
            return 2;
        const int result = EnsureDestinationFolder(renamed);
        RenamedItemName = renamed;
        return result == 1 ? 10 : result;
    }
    if (CreateFolders(Folder)) {
        FMadeFolders.insert(Folder);
        return 1;
    }
    const int error = errno;
    AskUser({btCancel}, dtError,
            Fmt(FileOpsText("QMOpsTrdErrCreateDir", "Cannot create the folder\r\n%s"), {Folder}) + "\r\n" +
                SysError(error));
    return 2;
}

std::optional<TOperationStatus> TtrdFileOperations::ResolveCollision(QString &Destination, bool &Overwrite)
{
    Overwrite = false;
    for (;;) {
        struct stat st;
        if (!LStat(Destination, st))
            return std::nullopt;
        if (S_ISDIR(st.st_mode)) {
            const TDlgMessModalResult answer = AskUser(
                {btIgnore, btRename}, dtError,
                Fmt(FileOpsText("QMOpsTrdErrCreateFileCollision", "A folder already exists with the name\r\n%s"),
                    {Destination}),
                Destination);
            if (answer != dmmrRename || RenamedItemName.isEmpty())
                return Cancelled() ? osErrorCancel : SkipItem(0);
            Destination = RenamedItemName;
            continue;
        }
        if (ActOnExistingDestination == aqSilent)
            return SkipItem(0);
        if (ActOnExistingDestination == aqConfirmOnce) {
            Overwrite = true;
            return std::nullopt;
        }
        switch (AskUser({btYes, btNo, btCancel, btNoToAll, btYesToAll, btRename}, dtConfirmation,
                        Fmt(FileOpsText("QMOpsTrdErrCreateCollision", "%s\r\nalready exists!\r\nDo you want to overwrite?"),
                            {Destination}),
                        Destination)) {
        case dmmrYesToAll:
            ActOnExistingDestination = aqConfirmOnce;
            [[fallthrough]];
        case dmmrYes:
            Overwrite = true;
            return std::nullopt;
        case dmmrNoToAll:
            ActOnExistingDestination = aqSilent;
            [[fallthrough]];
        case dmmrNo:
            return SkipItem(0);
        case dmmrRename:
            if (RenamedItemName.isEmpty() || RenamedItemName == Destination)
                return SkipItem(0);
            Destination = RenamedItemName;
            if (EnsureDestinationFolder(ParentOf(Destination)) == 2)
                return osErrorCancel;
            continue;
        default:
            Cancel();
            return osErrorCancel;
        }
    }
}

TOperationStatus TtrdFileOperations::CopyItem(const QString &Source, const QString &Destination, bool ForMove,
                                              const struct stat *Known)
{
    struct stat st;
    const bool exists = Known ? (st = *Known, true) : LStat(Source, st);
    if (!exists || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
        // Gone since gathering, or no file to copy (a device, a pipe).
        const QString reason = exists ? FileOpsText("QMOpsTrdErrNotAFile", "It is not a regular file.") : SysError(errno);
        if (ActOnCannotReadFile != aqConfirmAll)
            return SkipItem(0);
        switch (AskUser({btCancel, btIgnore, btIgnoreAll}, dtError,
                        Fmt(FileOpsText("QMOpsTrdErrCantRead", "Unable to read\r\n%s"), {Source}) + "\r\n" + reason)) {
        case dmmrIgnoreAll:
            ActOnCannotReadFile = aqConfirmOnce;
            [[fallthrough]];
        case dmmrIgnore:
            return SkipItem(0);
        default:
            Cancel();
            return osErrorCancel;
        }
    }
    QString destination = Destination;
    bool overwrite = false;
    // Nothing else is in a folder this operation made; should something
    // appear there meanwhile, the file still never replaces it.
    if (!FMadeFolders.contains(ParentOf(destination)))
        if (const std::optional<TOperationStatus> status = ResolveCollision(destination, overwrite))
            return *status;
    // Files of one folder come one after the other: its check is made once.
    const QString folder = ParentOf(destination);
    if (folder != FEnsuredFolder) {
        if (EnsureDestinationFolder(folder) == 2) {
            Cancel();
            return osErrorCancel;
        }
        FEnsuredFolder = folder;
        FFreeSpaceLeft.reset();
    }
    FichierDstEnCours = destination;
    if (S_ISLNK(st.st_mode))
        return CopyLink(Source, destination, overwrite);
    const TOperationStatus status = CopyFileByBlocks(Source, destination, st, overwrite, ForMove);
    return status;
}

TOperationStatus TtrdFileOperations::CopyLink(const QString &Source, const QString &Destination, bool Overwrite)
{
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(Raw(Source).constData(), target.data(), target.size());
    int error = 0;
    if (length < 0) {
        error = errno;
    } else {
        target.truncate(length);
        // A replaced link goes in under a temporary name first, like a file.
        const QByteArray made = Overwrite ? Raw(Destination) + ".qmlink-" + QByteArray::number(::getpid()) : Raw(Destination);
        if (::symlink(target.constData(), made.constData()) != 0)
            error = errno;
        else if (Overwrite && ::rename(made.constData(), Raw(Destination).constData()) != 0) {
            error = errno;
            ::unlink(made.constData());
        }
    }
    if (error == 0) {
        ItemDone(0);
        return osDone;
    }
    return AskCreateFileFailed(Destination, error, 0);
}

// Asks whether to go on without an item whose destination could not be
// written.
TOperationStatus TtrdFileOperations::AskCreateFileFailed(const QString &Destination, int Error, qint64 Size)
{
    const TDlgMessModalResult answer = AskUser(
        {btYes, btCancel}, dtError,
        Fmt(FileOpsText("QMOpsTrdErrCreateFile", "Cannot create file %s\r\nSystem error message: %s\r\nContinue?"),
            {Destination, SysError(Error)}));
    if (answer == dmmrYes)
        return SkipItem(Size);
    Cancel();
    return osErrorCancel;
}

// The data, segment by segment so that holes stay holes, in steps between
// which pause and cancel are seen; answers the bytes written and sets the
// first read or write error.
qint64 TtrdFileOperations::CopyData(int In, int Out, const QString &Source, const struct stat &SrcStat,
                                    int &ReadError, int &WriteError)
{
    // Never past the largest file this process may write: such a write
    // would end the process (SIGXFSZ) rather than fail.
    const qint64 size = std::min<qint64>(SrcStat.st_size, FFileSizeLimit);
    qint64 done = 0;
    bool inKernel = true;
    QByteArray buffer;
    qint64 position = 0;
    // Only a file with fewer blocks than bytes has holes to look for.
    const bool sparse = IsSparse(SrcStat);
    while (position < size && ReadError == 0 && WriteError == 0) {
        off_t dataStart = sparse ? ::lseek(In, position, SEEK_DATA) : position;
        if (dataStart < 0) {
            if (errno == ENXIO)
                break; // only a hole is left
            dataStart = position;
        }
        off_t dataEnd = sparse ? ::lseek(In, dataStart, SEEK_HOLE) : size;
        if (dataEnd < 0 || dataEnd > size)
            dataEnd = size;
        loff_t from = dataStart;
        while (from < dataEnd) {
            if (Cancelled())
                break;
            const qint64 step = std::min<qint64>(dataEnd - from, CopyStep);
            ssize_t copied = -1;
            if (inKernel) {
                loff_t to = from;
                loff_t src = from;
                copied = ::copy_file_range(In, &src, Out, &to, size_t(step), 0);
                if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                    inKernel = false;
                    continue;
                }
                if (copied < 0)
                    (IsDiskFull(errno) ? WriteError : ReadError) = errno;
            } else {
                if (buffer.isEmpty())
                    buffer.resize(FallbackBuffer);
                const ssize_t got = ::pread(In, buffer.data(), size_t(std::min<qint64>(step, FallbackBuffer)), from);
                if (got < 0)
                    ReadError = errno;
                else if (got > 0) {
                    copied = ::pwrite(Out, buffer.constData(), size_t(got), from);
                    if (copied < 0)
                        WriteError = errno;
                    else if (copied < got)
                        WriteError = ENOSPC;
                } else
                    copied = 0;
            }
            if (ReadError != 0 || WriteError != 0)
                break;
            if (copied == 0) {
                ReadError = EIO; // the source became shorter while it was read
                break;
            }
            from += copied;
            done += copied;
            VolDone += copied;
            CurrentFileProgress = done;
            UpdateProgress();
            if (OnBlockCopied)
                OnBlockCopied(Source, done);
        }
        if (Cancelled())
            break;
        position = dataEnd;
    }
    if (size < SrcStat.st_size && ReadError == 0 && WriteError == 0)
        WriteError = EFBIG;
    return done;
}

// Writes a temporary file beside the destination and renames it in only
// when it is complete: a failure or a cancel leaves no half file under the
// real name, and the file it was to replace stays as it was.
TOperationStatus TtrdFileOperations::CopyFileByBlocks(const QString &Source, const QString &Destination,
                                                      const struct stat &SrcStat, bool Overwrite, bool Flush)
{
    const qint64 size = SrcStat.st_size;
    CurrentFileSize = std::max<qint64>(size, 1);
    CurrentFileProgress = 0;
    QByteArray sourceName;
    const int sourceFolder = FSourceFolder->Holding(Source, sourceName);
    // Never blocking: a pipe put in the file's place fails to read instead.
    TFd in(sourceFolder < 0 ? -1
                            : ::openat(sourceFolder, sourceName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid()) {
        const int error = errno;
        if (ActOnCannotReadFile != aqConfirmAll)
            return SkipItem(size);
        switch (AskUser({btCancel, btIgnore, btIgnoreAll}, dtError,
                        Fmt(FileOpsText("QMOpsTrdErrCantRead", "Unable to read\r\n%s"), {Source}) + "\r\n" +
                            SysError(error))) {
        case dmmrIgnoreAll:
            ActOnCannotReadFile = aqConfirmOnce;
            [[fallthrough]];
        case dmmrIgnore:
            return SkipItem(size);
        default:
            Cancel();
            return osErrorCancel;
        }
    }
    QByteArray name;
    const int folder = FDestinationFolder->Holding(Destination, name);
    // The copy is made with the source's permissions, so that it mostly
    // needs no change of mode afterwards; the group's only where it is made
    // in the source's group, or others of the group it is made in could read
    // it meanwhile. Set-user and set-group ids are never copied.
    const mode_t mode = SrcStat.st_mode & 01777;
    const bool sourceGroup = FDestinationFolder->MadeFileGroup() == SrcStat.st_gid;
    QByteArray tempName;
    TFd out(folder < 0 ? -1 : CreateTemporaryFile(folder, mode & (sourceGroup ? 0777 : 0707), tempName));
    if (!out.valid())
        return AskCreateFileFailed(Destination, errno, size);
    const qint64 volumeAtStart = VolDone;
    auto discard = [&] {
        ::unlinkat(folder, tempName.constData(), 0);
        VolDone = volumeAtStart;
    };
    // A full disk shows before any data is written: the free space is
    // checked first, then the file sized where that matters (without
    // blocks, so holes stay).
    bool bestEffort = false;
    int presize = 0;
    const qint64 needed = IsSparse(SrcStat) ? qint64(SrcStat.st_blocks) * 512 : size;
    if (!FFreeSpaceLeft || *FFreeSpaceLeft < needed)
        FFreeSpaceLeft = FreeSpaceOf(out.get());
    if (FFreeSpaceLeft && *FFreeSpaceLeft < needed)
        presize = ENOSPC;
    else if (size > FFileSizeLimit)
        presize = EFBIG;
    else if (SizedFirst(SrcStat) && ::ftruncate(out.get(), size) != 0)
        presize = errno;
    if (FFreeSpaceLeft && presize == 0)
        *FFreeSpaceLeft -= needed;
    if (IsDiskFull(presize)) {
        ::ftruncate(out.get(), 0);
        TDlgMessModalResult answer = ActOnNoDiskSpace == aqSilent ? dmmrIgnore
                                     : ActOnNoDiskSpace == aqConfirmOnce
                                         ? dmmrYes
                                         : AskUser({btYes, btCancel, btIgnore, btYesToAll, btIgnoreAll}, dtConfirmation,
                                                   Fmt(FileOpsText("QMOpsTrdErrDiskFullBestEffort",
                                                                   "%s\r\nSystem error message: %s\r\nDo you want to "
                                                                   "copy as much as possible from the source file?"),
                                                       {Source, SysError(presize)}));
        if (answer == dmmrYesToAll)
            ActOnNoDiskSpace = aqConfirmOnce;
        if (answer == dmmrIgnoreAll)
            ActOnNoDiskSpace = aqSilent;
        if (answer == dmmrIgnore || answer == dmmrIgnoreAll) {
            discard();
            return SkipItem(size);
        }
        if (answer != dmmrYes && answer != dmmrYesToAll) {
            discard();
            Cancel();
            return osErrorCancel;
        }
        bestEffort = true;
    } else if (presize != 0) {
        discard();
        return AskCreateFileFailed(Destination, presize, size);
    }

    int readError = 0;
    int writeError = 0;
    const qint64 done = CopyData(in.get(), out.get(), Source, SrcStat, readError, writeError);
    if (Cancelled()) {
        discard();
        return osErrorCancel;
    }
    if (bestEffort && IsDiskFull(writeError)) {
        // As much as fitted; it never replaces a file and is no finished
        // copy: it keeps its own time and the item counts as not done.
        ::ftruncate(out.get(), done);
        if (::renameat2(folder, tempName.constData(), folder, name.constData(), RENAME_NOREPLACE) != 0)
            discard();
        ItemDone(0);
        return osSkipped;
    }
    if (readError != 0 || writeError != 0) {
        discard();
        const bool read = readError != 0;
        const QString text =
            read ? Fmt(FileOpsText("QMOpsTrdErrFileRead", "Cannot read %s\r\nContinue?"), {Source})
                 : Fmt(FileOpsText("QMOpsTrdErrFileWrite", "Cannot write in %s\r\nContinue?"), {Destination});
        const TDlgMessModalResult answer =
            AskUser({btYes, btCancel}, dtError, text + "\r\n" + SysError(read ? readError : writeError));
        if (answer == dmmrYes)
            return SkipItem(0);
        Cancel();
        return osErrorCancel;
    }

    // Owner and mode change only where they differ: each change is a write
    // of the file's record, as costly as the rest of a small file's copy.
    struct stat made;
    const bool madeKnown = ::fstat(out.get(), &made) == 0;
    if (madeKnown)
        FDestinationFolder->SetMadeFileGroup(made.st_gid);
    if (!madeKnown || made.st_uid != SrcStat.st_uid || made.st_gid != SrcStat.st_gid)
        ::fchown(out.get(), SrcStat.st_uid, SrcStat.st_gid);
    if (!madeKnown || (made.st_mode & 07777) != mode)
        ::fchmod(out.get(), mode);
    CopyExtendedAttributes(in.get(), out.get());
    const struct timespec times[2] = {{0, UTIME_OMIT}, SrcStat.st_mtim};
    ::futimens(out.get(), times);
    int finishError = 0;
    if (Flush && ::fdatasync(out.get()) != 0)
        finishError = errno;
    if (finishError == 0 &&
        ::renameat2(folder, tempName.constData(), folder, name.constData(), Overwrite ? 0 : RENAME_NOREPLACE) != 0)
        finishError = errno;
    if (finishError != 0) {
        discard();
        return AskCreateFileFailed(Destination, finishError, 0);
    }
    ++NbDoneFiles;
    CurrentFileSize = 1;
    CurrentFileProgress = 0;
    UpdateProgress();
    return osDone;
}

TOperationStatus TtrdFileOperations::MoveItem(const QString &Source, const QString &Destination, bool Fast)
{
    struct stat st;
    if (!LStat(Source, st))
        return Fast ? osErrorCancel : CopyItem(Source, Destination, true);
    // A declined item stays where it is.
    if (!Fast && !ConfirmSourceAttributes(Source, st))
        return Cancelled() ? osErrorCancel : SkipItem(S_ISREG(st.st_mode) ? qint64(st.st_size) : 0);
    struct stat folder;
    const bool sameDevice =
        ::stat(Raw(ParentOf(Destination)).constData(), &folder) == 0 && folder.st_dev == st.st_dev;
    if (sameDevice) {
        QString destination = Destination;
        int flags = RENAME_NOREPLACE;
        int result = ::renameat2(AT_FDCWD, Raw(Source).constData(), AT_FDCWD, Raw(destination).constData(), flags);
        if (result != 0 && errno == EEXIST && !Fast && !S_ISDIR(st.st_mode)) {
            bool overwrite = false;
            if (const std::optional<TOperationStatus> status = ResolveCollision(destination, overwrite))
                return *status;
            flags = overwrite ? 0 : RENAME_NOREPLACE;
            result = ::renameat2(AT_FDCWD, Raw(Source).constData(), AT_FDCWD, Raw(destination).constData(), flags);
        }
        if (result == 0) {
            // A fast rename was never counted in the volume to do.
            ItemDone(!Fast && S_ISREG(st.st_mode) ? qint64(st.st_size) : 0);
            platform::ForgetUserTrashEntry(Source);
            return osDone;
        }
    }
    if (Fast)
        return osErrorCancel; // left for the full pass
    if (S_ISDIR(st.st_mode))
        return osPending; // the item loop makes it and moves what is below
    const TOperationStatus copied = CopyItem(Source, Destination, true);
    if (copied != osDone || Cancelled())
        return copied;
    // The copy is complete and flushed: only now does the source go.
    const TOperationStatus killed = KillItem(Source, false);
    return killed == osDone || killed == osElevateDelSrc ? killed : osSkipped;
}

TOperationStatus TtrdFileOperations::RecycleItem(const QString &Path, bool Fast)
{
    // What is in the trash already can only go for good.
    if (platform::IsUserTrashEntry(Path))
        return Fast ? osErrorCancel : KillItem(Path, true);
    if (!Fast) {
        const QString volume = VolumeWithoutTrash(Path);
        if (!volume.isEmpty())
            return KillInPlaceOfTrash(Path, volume);
    }
    QString error;
    if (platform::MoveToTrash(Path, error)) {
        ItemDone(1);
        return osDone;
    }
    if (Fast)
        return osErrorCancel; // left for the full pass
    const TDlgMessModalResult answer =
        AskUser({btYes, btNo}, dtError,
                Fmt(FileOpsText("QMOpsTrdErrFileDelete", "Cannot delete the file\r\n%s\r\nContinue?"),
                    {Path + QStringLiteral(" (") + error + u')'}));
    if (answer == dmmrYes)
        return SkipItem(1); // it failed: never counted as done
    Cancel();
    return osErrorCancel;
}

// Deleting for good what was to be trashed is agreed to once per operation.
TOperationStatus TtrdFileOperations::KillInPlaceOfTrash(const QString &Path, const QString &Volume)
{
    if (ActOnNukeOnDelete == aqConfirmAll) {
        const TDlgMessModalResult answer =
            AskUser({btOK, btCancel}, dtConfirmation,
                    Fmt(FileOpsText("QMOpsTrdNukeOnDelete", "The items in the volume '%s' cannot be recycled.\r\nDo you "
                                                            "really want to permanently delete them?"),
                        {Volume}));
        if (answer != dmmrOK) {
            Cancel();
            return osErrorCancel;
        }
        ActOnNukeOnDelete = aqConfirmOnce;
    }
    return KillItem(Path, true);
}

// Deletes depth first relative to open folder descriptors, never following
// a link, so that a path swapped during the walk cannot redirect it. Paths
// are spelled out only for a question or the progress line.
TOperationStatus TtrdFileOperations::KillItem(const QString &Path, bool Counting)
{
    const QString folder = ParentOf(Path);
    TFd parent(::open(Raw(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const QByteArray name = Raw(NameOf(Path));
    struct stat st;
    TOperationStatus status = osErrorCancel;
    if (!parent.valid() || ::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        status = KillEntry(parent.get(), folder, name, false, Counting);
    else if (S_ISDIR(st.st_mode) && OperationKind == okKill && FileThreads > 0 && VolTotal >= ManyItems)
        status = KillTreeOnPool(parent.get(), folder, name);
    else if (S_ISDIR(st.st_mode))
        status = KillTree(parent.get(), folder, name);
    else
        status = KillEntry(parent.get(), folder, name, false, Counting, &st);
    // A trash entry that went for good takes its record with it.
    if (status == osDone)
        platform::ForgetUserTrashEntry(Path);
    return status;
}

TOperationStatus TtrdFileOperations::KillTree(int ParentFd, const QString &Parent, const QByteArray &Name)
{
    DIR *dir = OpenFolderAt(ParentFd, Name.constData());
    if (!dir)
        return KillEntry(ParentFd, Parent, Name, errno != ENOTDIR && errno != ELOOP, true);
    const int fd = ::dirfd(dir);
    const QString path = PathIn(Parent, Name);
    bool anySkipped = false;
    for (const TFolderEntry &entry : FolderEntries(dir)) {
        const TOperationStatus status = IsFolderEntry(fd, entry) ? KillTree(fd, path, entry.Name)
                                                                 : KillEntry(fd, path, entry.Name, false, true);
        if (status == osErrorCancel || Cancelled() || status == osElevateDelSrc) {
            ::closedir(dir);
            return status == osElevateDelSrc ? status : osErrorCancel;
        }
        anySkipped = anySkipped || status == osSkipped;
    }
    ::closedir(dir);
    // What the user kept keeps its folder.
    if (anySkipped)
        return osSkipped;
    const TOperationStatus status = KillEntry(ParentFd, Parent, Name, true, false);
    if (status == osDone)
        ItemDone(1);
    return status;
}

// A tree deleted with the pool: the files of each folder, up to its next
// sub-folder, go to a thread as one piece; the steps that follow them
// (what the pool left, then each folder itself once its contents are gone)
// are settled in the walk's order, always before a question of the walk,
// so that questions come in the order the walk meets them.
struct TtrdFileOperations::TKillFolder {
    bool AnySkipped = false;
    std::shared_ptr<TKillFolder> Parent;
};

class TtrdFileOperations::TKillWalk {
public:
    struct TStep {
        // The folder the step works in.
        PFolderFd Fd;
        QString Path;
        // Files handed to the pool, or -1: Name is a folder to remove.
        qsizetype Ticket = -1;
        qsizetype Files = 0;
        QByteArray Name;
        // The folder holding the files, or the folder removed.
        std::shared_ptr<TKillFolder> Folder;
    };
    TKillWalk(int Threads, PFileOpControl Control) : Pool(Threads, std::move(Control), {}) {}

    TFileWorkPool Pool;
    std::deque<TStep> Steps;
    TOperationStatus RootStatus = osDone;
    // Folders whose files may be deleted ahead of the steps settled.
    static constexpr std::size_t StepsAhead = 64;
};

TOperationStatus TtrdFileOperations::KillTreeOnPool(int ParentFd, const QString &Parent, const QByteArray &Name)
{
    TKillWalk walk(FileThreads, FControl);
    const PFolderFd parent = std::make_shared<const TFd>(::fcntl(ParentFd, F_DUPFD_CLOEXEC, 0));
    TOperationStatus status = WalkToKill(walk, parent, Parent, Name, nullptr);
    if (status == osDone)
        status = SettleKillSteps(walk, 0);
    return status == osDone ? walk.RootStatus : status;
}

// An entry's end as the walk reads it: osDone goes on, anything else ends
// the deletion.
TOperationStatus TtrdFileOperations::KillStepEnded(TKillWalk &Walk, TOperationStatus Status,
                                                    const std::shared_ptr<TKillFolder> &Holder)
{
    if (Status == osElevateDelSrc)
        return Status;
    if (Status == osErrorCancel || Cancelled())
        return osErrorCancel;
    if (!Holder)
        Walk.RootStatus = Status;
    else if (Status == osSkipped)
        Holder->AnySkipped = true; // what the user kept keeps its folder
    return osDone;
}

TOperationStatus TtrdFileOperations::WalkToKill(TKillWalk &Walk, const PFolderFd &ParentFd, const QString &Parent,
                                                const QByteArray &Name,
                                                const std::shared_ptr<TKillFolder> &ParentFolder)
{
    const PFolderFd fd = std::make_shared<const TFd>(
        ::openat(ParentFd->get(), Name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    DIR *dir = fd->valid() ? ::fdopendir(::fcntl(fd->get(), F_DUPFD_CLOEXEC, 0)) : nullptr;
    if (!dir) {
        const bool isFolder = errno != ENOTDIR && errno != ELOOP;
        TOperationStatus status = SettleKillSteps(Walk, 0);
        if (status == osDone)
            status = KillStepEnded(Walk, KillEntry(ParentFd->get(), Parent, Name, isFolder, true), ParentFolder);
        return status;
    }
    const QList<TFolderEntry> entries = FolderEntries(dir);
    ::closedir(dir);
    const QString path = PathIn(Parent, Name);
    auto folder = std::make_shared<TKillFolder>();
    folder->Parent = ParentFolder;
    QList<QByteArray> files;
    auto handFiles = [&] {
        if (files.isEmpty())
            return;
        FichierSrcEnCours = path;
        const qsizetype count = files.size();
        const qsizetype ticket = Walk.Pool.Unlink({fd, std::exchange(files, {})});
        Walk.Steps.push_back({fd, path, ticket, count, {}, folder});
    };
    for (const TFolderEntry &entry : entries) {
        if (Cancelled())
            return osErrorCancel;
        if (IsFolderEntry(fd->get(), entry)) {
            handFiles();
            if (const TOperationStatus status = WalkToKill(Walk, fd, path, entry.Name, folder); status != osDone)
                return status;
            continue;
        }
        if (GoesOnWithoutAsking(fd->get(), entry.Name)) {
            files.append(entry.Name);
            continue;
        }
        handFiles();
        TOperationStatus status = SettleKillSteps(Walk, 0);
        if (status == osDone)
            status = KillStepEnded(Walk, KillEntry(fd->get(), path, entry.Name, false, true), folder);
        if (status != osDone)
            return status;
    }
    handFiles();
    Walk.Steps.push_back({ParentFd, Parent, -1, 0, Name, folder});
    // A failure of the pool is asked about before more goes.
    return SettleKillSteps(Walk, Walk.Pool.AnyUnlinkLeft() ? 0 : TKillWalk::StepsAhead);
}

TOperationStatus TtrdFileOperations::SettleKillSteps(TKillWalk &Walk, std::size_t Keep)
{
    while (Walk.Steps.size() > Keep) {
        const TKillWalk::TStep step = Walk.Steps.front();
        Walk.Steps.pop_front();
        TOperationStatus status = osDone;
        if (step.Ticket >= 0) {
            const QList<QByteArray> left = Walk.Pool.WaitForUnlinks(step.Ticket);
            VolDone += step.Files - left.size();
            NbDoneFiles += step.Files - left.size();
            UpdateProgress();
            // The usual way meets the same failure and asks about it.
            for (const QByteArray &name : left)
                if ((status = KillStepEnded(Walk, KillEntry(step.Fd->get(), step.Path, name, false, true), step.Folder)) !=
                    osDone)
                    return status;
            continue;
        }
        if (step.Folder->AnySkipped) {
            status = osSkipped;
        } else {
            status = KillEntry(step.Fd->get(), step.Path, step.Name, true, false);
            if (status == osDone)
                ItemDone(1);
        }
        if ((status = KillStepEnded(Walk, status, step.Folder->Parent)) != osDone)
            return status;
    }
    return Cancelled() ? osErrorCancel : osDone;
}

// Deleting the file asks nothing: the read-only and hidden policies let it
// go as it is.
bool TtrdFileOperations::GoesOnWithoutAsking(int FolderFd, const QByteArray &Name)
{
    const bool hidden = Name.startsWith('.');
    if (ActOnReadOnly == aqConfirmOnce && (ActOnSystemHidden == aqConfirmOnce || !hidden))
        return true;
    struct stat st;
    if (::fstatat(FolderFd, Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    const bool readOnly = !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
    return (!readOnly || ActOnReadOnly == aqConfirmOnce) && (!hidden || ActOnSystemHidden == aqConfirmOnce);
}

TOperationStatus TtrdFileOperations::KillEntry(int ParentFd, const QString &Parent, const QByteArray &Name,
                                               bool IsFolder, bool Counting, const struct stat *Known)
{
    if (!IsFolder && Counting && !ConfirmEntryAttributes(ParentFd, Parent, Name, Known))
        return Cancelled() ? osErrorCancel : SkipItem(1);
    if (ProgressDue())
        FichierSrcEnCours = PathIn(Parent, Name);
    for (;;) {
        if (::unlinkat(ParentFd, Name.constData(), IsFolder ? AT_REMOVEDIR : 0) == 0) {
            if (Counting)
                ItemDone(1);
            return osDone;
        }
        const int error = errno;
        if (ActOnCannotDelete == aqConfirmOnce)
            return SkipItem(1);
        if (ActOnCannotDelete == aqSilent) {
            Cancel();
            return osErrorCancel;
        }
        const QString path = PathIn(Parent, Name);
        const QString text =
            IsFolder ? Fmt(FileOpsText("QMOpsTrdErrFolderDelete", "Cannot delete the folder\r\n%s\r\nContinue?"), {path})
                     : Fmt(FileOpsText("QMOpsTrdErrFileDelete", "Cannot delete the file\r\n%s\r\nContinue?"), {path});
        switch (AskUser({btCancel, btRetry, btIgnore, btIgnoreAll, btElevate}, dtError, text + "\r\n" + SysError(error))) {
        case dmmrRetry:
            continue;
        case dmmrTryElevated:
            return osElevateDelSrc;
        case dmmrIgnoreAll:
            ActOnCannotDelete = aqConfirmOnce;
            [[fallthrough]];
        case dmmrIgnore:
            return SkipItem(1);
        default:
            Cancel();
            return osErrorCancel;
        }
    }
}

// The mode of an entry is read only when a policy still asks about
// read-only or hidden items, or skips them.
bool TtrdFileOperations::ConfirmEntryAttributes(int ParentFd, const QString &Parent, const QByteArray &Name,
                                                const struct stat *Known)
{
    const bool hidden = Name.startsWith('.');
    if (ActOnReadOnly == aqConfirmOnce && (ActOnSystemHidden == aqConfirmOnce || !hidden))
        return true;
    struct stat st;
    if (!Known && ::fstatat(ParentFd, Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return true; // gone: deleting it reports that
    return ConfirmSourceAttributes(PathIn(Parent, Name), Known ? *Known : st);
}

// A link in the destination named after the target.
void TtrdFileOperations::CreateLinkItem(const QString &Target)
{
    if (Cancelled())
        return;
    const QString link = Joined(DestPath, NameOf(Target));
    FichierSrcEnCours = Target;
    FichierDstEnCours = link;
    if (::symlink(Raw(Target).constData(), Raw(link).constData()) == 0) {
        ItemDone(1);
        return;
    }
    const int error = errno;
    const TDlgMessModalResult answer = AskUser(
        {btYes, btCancel}, dtError,
        Fmt(FileOpsText("QMOpsTrdErrCreateFile", "Cannot create file %s\r\nSystem error message: %s\r\nContinue?"),
            {link, SysError(error)}));
    if (answer == dmmrYes)
        ItemDone(1);
    else
        Cancel();
}

bool TtrdFileOperations::ConfirmSourceAttributes(const QString &Path, const struct stat &St)
{
    auto confirm = [&](TActionOnQuestion &Policy, const QString &Text) {
        if (Policy != aqConfirmAll)
            return Policy == aqConfirmOnce;
        switch (AskUser({btYes, btNo, btCancel, btNoToAll, btYesToAll}, dtConfirmation, Fmt(Text, {Path}))) {
        case dmmrYes:
            return true;
        case dmmrYesToAll:
            Policy = aqConfirmOnce;
            return true;
        case dmmrNoToAll:
            Policy = aqSilent;
            return false;
        case dmmrNo:
            return false;
        default:
            Cancel();
            return false;
        }
    };
    const bool readOnly = !S_ISLNK(St.st_mode) && (St.st_mode & S_IWUSR) == 0;
    if (readOnly &&
        !confirm(ActOnReadOnly,
                 FileOpsText("QMOpsTrdConfirmReadOnly", "%s\r\nis read only! Do you want to force the operation?")))
        return false;
    const bool hidden = NameOf(Path).startsWith(u'.');
    return !hidden ||
           confirm(ActOnSystemHidden, FileOpsText("QMOpsTrdConfirmSystemHidden",
                                                  "%s\r\nis a system or hidden item! Do you want to force the operation?"));
}

// ---- questions and progress ------------------------------------------------

TDlgMessModalResult TtrdFileOperations::AskUser(TBtnTypes Buttons, TDlgType Type, const QString &Text,
                                                const QString &FileToRename)
{
    TConfirmQuestion question;
    question.Buttons = Buttons;
    question.DialogType = Type;
    question.Text = Text;
    question.FileToRenameIfAny = FileToRename;
    return FControl->Ask(question);
}

void TtrdFileOperations::ItemDone(qint64 Size)
{
    VolDone += Size;
    CurrentFileProgress = 0;
    ++NbDoneFiles;
    UpdateProgress();
}

// The window shows the newest figures only; building them for every small
// file would cost more than the file itself.
bool TtrdFileOperations::ProgressDue() const
{
    return std::chrono::steady_clock::now() - FLastReport >= std::chrono::milliseconds(40);
}

void TtrdFileOperations::UpdateProgress(bool Force)
{
    if (!Force && !ProgressDue())
        return;
    FLastReport = std::chrono::steady_clock::now();
    static const char *const names[] = {"Copy", "Move", "Delete to Recycle Bin", "Delete permanently",
                                        "Shortcut creation"};
    static const char *const keys[] = {"QMOpsTrdCopy", "QMOpsTrdMove", "QMOpsTrdDeleteToBin", "QMOpsTrdKill",
                                       "QMOpsTrdShortcut"};
    TFileOpProgressState state;
    state.NbTotFiles = NbTotFiles;
    state.NbDoneFiles = NbDoneFiles;
    state.VolTotal = VolTotal;
    state.VolDone = VolDone;
    state.CurrentFileSize = CurrentFileSize;
    state.CurrentFileProgress = CurrentFileProgress;
    state.Operation = FileOpsText(keys[OperationKind], names[OperationKind]);
    state.SourceLine = Fmt(FileOpsText("QMOpsTrdDlgFrom", "From: %s"), {FichierSrcEnCours});
    if (OperationKind != okKill)
        state.DestinationLine = Fmt(FileOpsText("QMOpsTrdDlgTo", "To: %s"), {FichierDstEnCours});
    state.CountsVolume = OperationKind == okCopy || OperationKind == okMove;
    FControl->ReportProgress(state);
}

void TtrdFileOperations::Cancel()
{
    FCancelled = true;
    FControl->RequestCancel();
}

bool TtrdFileOperations::Cancelled()
{
    return FControl->CheckPauseAndCancel();
}

} // namespace fileops
