#include "fileops/trdFileOperations.h"

#include "fileops/libIFileOperation.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uFileWorkPool.h"
#include "fileops/uOperationCmdFile.h"
#include "fileops/uOpenFolders.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"
#include "platform/Trashing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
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
#include <set>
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

QString SizeText(qint64 Bytes)
{
    return Fmt(FileOpsText("QMOpsTrdBytes", "%s bytes"), {QLocale().toString(Bytes)});
}

QString TimeText(const struct timespec &Time)
{
    return QDateTime::fromSecsSinceEpoch(Time.tv_sec).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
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
// It is reached through the open folders of its side of the operation.
class TtrdFileOperations::TOpenFolder {
public:
    explicit TOpenFolder(TOpenFolders &Folders)
        : FFolders(Folders)
    {
    }

    // The open folder holding Path, with errno set and -1 when it cannot be
    // opened; Name gets Path's last part.
    int Holding(const QString &Path, QByteArray &Name)
    {
        const qsizetype slash = Path.lastIndexOf(u'/');
        const QStringView folder = slash <= 0 ? QStringView(u"/") : QStringView(Path).left(slash);
        if (!FFd || folder != FPath) {
            FPath = folder.toString();
            FFd = FFolders.Open(FPath);
            FError = errno;
            FMadeFileGroup.reset();
        }
        Name = Raw(Path.mid(slash + 1));
        if (!FFd) {
            errno = FError;
            return -1;
        }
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
    TOpenFolders &FFolders;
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

bool SameTime(const struct timespec &A, const struct timespec &B)
{
    return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

bool IsSparse(const struct stat &St)
{
    return qint64(St.st_blocks) * 512 < qint64(St.st_size);
}

// Gives the copy Made the first free name "<Name>.incomplete",
// "<Name>.incomplete-2", ...; answers that name, or nothing when none
// could be given.
QByteArray KeepUnderIncompleteName(TTemporaryFile &Made, const QByteArray &Name)
{
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QByteArray kept = Name + ".incomplete" + (attempt == 1 ? QByteArray() : '-' + QByteArray::number(attempt));
        if (Made.Publish(kept, false))
            return kept;
        if (errno != EEXIST)
            break;
    }
    return {};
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

// ---- an item onto or into itself --------------------------------------------

using TFileId = std::pair<dev_t, ino_t>;

TFileId IdOf(const struct stat &St)
{
    return {St.st_dev, St.st_ino};
}

QString WithoutTrailingSlash(QString Path)
{
    while (Path.size() > 1 && Path.endsWith(u'/'))
        Path.chop(1);
    return Path;
}

// The nearest existing folder of Folder and every folder above it, both as
// the path spells them and as the real parents of the folder reached, so
// that a folder reached through a link or a bind mount is known by what it
// is.
std::set<TFileId> FolderAndAncestors(QString Folder)
{
    std::set<TFileId> ids;
    struct stat st;
    while (::stat(Raw(Folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (Folder == ParentOf(Folder))
            return ids;
        Folder = ParentOf(Folder);
    }
    for (QString path = Folder;; path = ParentOf(path)) {
        if (::stat(Raw(path).constData(), &st) == 0)
            ids.insert(IdOf(st));
        if (path == ParentOf(path))
            break;
    }
    int fd = ::open(Raw(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A bound on the walk: a folder tree is never this deep.
    for (int level = 0; fd >= 0 && level < 4096; ++level) {
        struct stat parent;
        const int parentFd = ::fstat(fd, &st) == 0 ? ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = -1;
        if (parentFd < 0)
            break;
        ids.insert(IdOf(st));
        if (::fstat(parentFd, &parent) != 0 || IdOf(parent) == IdOf(st)) {
            ::close(parentFd);
            break; // the root is its own parent
        }
        fd = parentFd;
    }
    if (fd >= 0)
        ::close(fd);
    return ids;
}

// Source going to Destination: the item itself, or a folder into itself.
std::optional<TSelfOverlap> OverlapOf(const QString &Source, const QString &Destination,
                                      const std::set<TFileId> &DestinationFolders)
{
    struct stat source;
    if (!LStat(Source, source))
        return std::nullopt;
    const QString folder = ParentOf(Destination);
    struct stat there;
    if (LStat(Destination, there) && IdOf(there) == IdOf(source))
        return TSelfOverlap{Source, folder, false};
    if (S_ISDIR(source.st_mode) && DestinationFolders.count(IdOf(source)))
        return TSelfOverlap{Source, folder, true};
    return std::nullopt;
}

} // namespace

std::optional<TSelfOverlap> FindSelfOverlap(const QStringList &Sources, const QString &DestFolder)
{
    if (DestFolder.trimmed().isEmpty())
        return std::nullopt;
    const QString destination = WithoutTrailingSlash(AbsolutePath(DestFolder));
    const std::set<TFileId> folders = FolderAndAncestors(destination);
    for (const QString &path : Sources) {
        const QString source = WithoutTrailingSlash(AbsolutePath(path));
        if (std::optional<TSelfOverlap> overlap = OverlapOf(source, Joined(destination, NameOf(source)), folders))
            return overlap;
    }
    return std::nullopt;
}

std::optional<TSelfOverlap> FindSelfOverlapInPairs(const QStringList &Pairs)
{
    for (qsizetype i = 1; i < Pairs.size(); i += 2) {
        const QString source = WithoutTrailingSlash(AbsolutePath(Pairs.at(i - 1)));
        const QString destination = WithoutTrailingSlash(AbsolutePath(Pairs.at(i)));
        struct stat st;
        // Only a folder can hold its own destination.
        const std::set<TFileId> folders = LStat(source, st) && S_ISDIR(st.st_mode)
                                              ? FolderAndAncestors(ParentOf(destination))
                                              : std::set<TFileId>();
        if (std::optional<TSelfOverlap> overlap = OverlapOf(source, destination, folders))
            return overlap;
    }
    return std::nullopt;
}

QString SelfOverlapText(const TSelfOverlap &Overlap, bool Move)
{
    if (Overlap.IntoItself)
        return Move ? Fmt(FileOpsText("QMOpsTrdErrMoveIntoItself",
                                      "The folder %s\r\ncannot be moved into itself or into one of its own folders:\r\n%s"),
                          {Overlap.Source, Overlap.Destination})
                    : Fmt(FileOpsText("QMOpsTrdErrCopyIntoItself",
                                      "The folder %s\r\ncannot be copied into itself or into one of its own folders:\r\n%s"),
                          {Overlap.Source, Overlap.Destination});
    return Move ? Fmt(FileOpsText("QMOpsTrdErrMoveOntoItself",
                                  "%s\r\ncannot be moved onto itself: it is already in\r\n%s"),
                      {Overlap.Source, Overlap.Destination})
                : Fmt(FileOpsText("QMOpsTrdErrCopyOntoItself",
                                  "%s\r\ncannot be copied onto itself: it is already in\r\n%s"),
                      {Overlap.Source, Overlap.Destination});
}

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
    FProblems.clear();
    FSkipped = 0;
    FSkippedNotes.clear();
    EveryOpAreDone = false;
    arrFileList.clear();
    arrDirListToDel.clear();
    FEnsuredFolder.clear();
    FMadeFolders.clear();
    FLeftoversChecked.clear();
    FSources = std::make_unique<TOpenFolders>();
    FDestinations = std::make_unique<TOpenFolders>();
    FSourceFolder = std::make_unique<TOpenFolder>(*FSources);
    FDestinationFolder = std::make_unique<TOpenFolder>(*FDestinations);
    FPoolTarget = std::make_unique<TOpenFolder>(*FDestinations);
    FPoolFreeSpaceLeft.reset();
    FFreeSpaceLeft.reset();
    FFileSizeLimit = FileSizeLimit();
    NbTotFiles = NbDoneFiles = VolDone = VolTotal = CurrentFileProgress = 0;
    CurrentFileSize = 1;
    UpdateProgress(true);
    if (RefusedAsSelfOverlap())
        FCancelled = true;
    else if (UseSystemForFileOperationsForVistaUp && OperationKind != okCreateShortcut)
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

// An item copied or moved onto itself, or a folder into itself, is refused
// before anything is touched, whichever way would do the work: a move
// would otherwise delete the source it never copied. The work of an
// elevated copy was checked before it was handed over.
bool TtrdFileOperations::RefusedAsSelfOverlap()
{
    if ((OperationKind != okCopy && OperationKind != okMove) || UseCmdFile)
        return false;
    const std::optional<TSelfOverlap> overlap =
        SrcAndDstPopulatedByCaller ? FindSelfOverlapInPairs(ListPaths) : FindSelfOverlap(ListPaths, DestPath);
    if (!overlap)
        return false;
    AskUser({btOK}, dtError, SelfOverlapText(*overlap, OperationKind == okMove));
    return true;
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
    const TDestinationState destination = needsDestination ? CheckDestination() : TDestinationState::Ready;
    if (destination == TDestinationState::Refused) {
        FCancelled = true;
        return;
    }
    if (destination == TDestinationState::Elevate) {
        // The elevated copy makes the destination and does everything.
        if (OperationKind == okCreateShortcut) {
            FCancelled = true;
            return;
        }
        GatherItems();
        if (!Cancelled())
            RunElevatedWithCommandFile();
        return;
    }
    AddRoots();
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

// The folders opened by their paths: those the user named (the folders of
// the chosen items and the destination), or for caller-given pairs the
// folders that hold all of each side.
void TtrdFileOperations::AddRoots()
{
    if (!SrcAndDstPopulatedByCaller) {
        FDestinations->AddRoot(DestPath);
        for (const QString &source : std::as_const(ListPaths))
            FSources->AddRoot(ParentOf(source));
        return;
    }
    QStringList sources;
    QStringList destinations;
    for (qsizetype i = 1; i < ListPaths.size(); i += 2) {
        sources << ListPaths.at(i - 1);
        destinations << ListPaths.at(i);
    }
    FSources->AddRoot(CommonFolderOf(sources));
    FDestinations->AddRoot(CommonFolderOf(destinations));
}

TtrdFileOperations::TDestinationState TtrdFileOperations::CheckDestination()
{
    if (DestPath.trimmed().isEmpty()) {
        AskUser({btOK}, dtError, FileOpsText("QMErrDestPathNotSet", "The destination path has not been specified"));
        return TDestinationState::Refused;
    }
    DestPath = QFileInfo(DestPath).absoluteFilePath();
    struct stat st;
    if (::stat(Raw(DestPath).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return TDestinationState::Ready;
    const TDlgMessModalResult answer =
        AskUser({btOK, btCancel}, dtConfirmation,
                Fmt(FileOpsText("QMOpsTrdConfirmCreateDstDir",
                                "The destination path doesn't exist!\r\n%s\r\n\r\nDo you want to create it?"),
                    {DestPath}));
    if (answer != dmmrOK)
        return TDestinationState::Refused;
    if (CreateFolders(DestPath))
        return TDestinationState::Ready;
    const int error = errno;
    return AskUser({btCancel, btElevate}, dtError,
                   FileOpsText("QMErrDestPathCannotCreate", "Failed to create the destination folder.") + "\r\n" +
                       DestPath + "\r\n" + SysError(error)) == dmmrTryElevated
               ? TDestinationState::Elevate
               : TDestinationState::Refused;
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
    const PFolderFd folder = FSources->Open(Folder);
    if (DIR *dir = folder ? ReadFolderFromStart(folder->get()) : nullptr) {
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
        if (const PFolderFd folder = FDestinations->Open(FFolderModes.at(i).first))
            ::fchmod(folder->get(), FFolderModes.at(i).second);
    for (qsizetype i = FFolderTimes.size() - 1; i >= 0; --i) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, FFolderTimes.at(i).second};
        if (const PFolderFd folder = FDestinations->Open(FFolderTimes.at(i).first))
            ::futimens(folder->get(), times);
    }
    UpdateProgress(true);
}

TtrdFileOperations::TItemEnd TtrdFileOperations::PerformItem(qsizetype Index, const struct stat *Known)
{
    const TOperationItem item = arrFileList.at(Index);
    if (Known && S_ISDIR(Known->st_mode) && (OperationKind == okCopy || OperationKind == okMove)) {
        if (PerformFolderItem(int(Index), *Known) == osElevate) {
            RunElevatedWithCommandFile();
            return TItemEnd::HandedOver;
        }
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
    // An item handed over undone stays pending: the elevated copy does it.
    if (status != osElevate)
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
        RemoveLeftoversOnce(folder, folderFd);
        FPoolFreeSpaceLeft = FreeSpaceOf(folderFd);
        if (const std::optional<gid_t> group = GroupOfNewFiles(folderFd))
            FPoolTarget->SetMadeFileGroup(*group);
    }
    const std::optional<gid_t> group = FPoolTarget->MadeFileGroup();
    if (!group)
        return false;
    struct stat target;
    if (!FMadeFolders.contains(folder) &&
        (::fstatat(folderFd, targetName.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT))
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
    QByteArray name;
    const PFolderFd parent = FDestinations->Holding(Folder, name);
    if (!parent || ::mkdirat(parent->get(), name.constData(), 0777) != 0)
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

TOperationStatus TtrdFileOperations::PerformFolderItem(int Index, const struct stat &Source)
{
    ++NbDoneFiles;
    const QString destination = arrFileList.at(Index).DstItem;
    QString path;
    switch (EnsureDestinationFolder(destination, path)) {
    case 2:
        arrFileList[Index].OperationStatus = osErrorCancel;
        Cancel();
        return osErrorCancel;
    case 12:
        --NbDoneFiles;
        return osElevate;
    case 10:
        // Everything below the folder goes to its new name.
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
    // A folder we may not write to gets that right until its contents are
    // in, and no more than the source gives others meanwhile.
    const mode_t mode = Source.st_mode & 01777;
    if (const PFolderFd made = FDestinations->Open(path))
        ::fchmod(made->get(), mode | S_IRWXU);
    if ((mode & S_IRWXU) != S_IRWXU)
        FFolderModes.append({path, mode});
    if (OperationKind == okMove)
        arrDirListToDel.append(arrFileList.at(Index));
    else
        arrFileList[Index].OperationStatus = osDone;
    UpdateProgress();
    return arrFileList.at(Index).OperationStatus;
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
    QStringList sources;
    QStringList destinations;
    for (const TOperationItem &item : std::as_const(arrFileList)) {
        sources << item.SrcItem;
        destinations << item.DstItem;
    }
    FSources->AddRoot(CommonFolderOf(sources));
    FDestinations->AddRoot(CommonFolderOf(destinations));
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

// The source folders of a move, deepest first, and only where the folder
// they went to is another one. Each is only ever removed when empty: what
// the user kept, or what appeared meanwhile, keeps its folder, whatever an
// earlier step concluded.
void TtrdFileOperations::RemoveCollectedFolders()
{
    for (qsizetype i = arrDirListToDel.size() - 1; i >= 0 && !Cancelled(); --i) {
        const QString folder = arrDirListToDel.at(i).SrcItem;
        struct stat source;
        struct stat destination;
        // A folder swapped for a link meanwhile is no folder of the move.
        if (!SourceStat(folder, source) || !S_ISDIR(source.st_mode) ||
            !DestinationStat(arrDirListToDel.at(i).DstItem, destination) || !S_ISDIR(destination.st_mode) ||
            IdOf(source) == IdOf(destination))
            continue;
        if (RemoveEmptySourceFolder(folder) == osErrorCancel) {
            Cancel();
            return;
        }
    }
}

TOperationStatus TtrdFileOperations::RemoveEmptySourceFolder(const QString &Folder)
{
    QByteArray name;
    const PFolderFd parent = FSources->Holding(Folder, name);
    if (!parent)
        return osSkipped;
    if (::unlinkat(parent->get(), name.constData(), AT_REMOVEDIR) == 0 || errno == ENOTEMPTY || errno == EEXIST)
        return osDone;
    // Anything else the user hears of, as with any deletion.
    return KillEntry(parent->get(), ParentOf(Folder), name, true, false);
}

// ---- item actions ----------------------------------------------------------

// Copies killed half-way leave hidden files where the file system has no
// unnamed files: those of processes gone are removed once per operation
// in each folder it writes to that it did not make.
void TtrdFileOperations::RemoveLeftoversOnce(const QString &Folder, int Fd)
{
    if (FMadeFolders.contains(Folder) || FLeftoversChecked.contains(Folder))
        return;
    FLeftoversChecked.insert(Folder);
    RemoveLeftovers(Fd);
}

bool TtrdFileOperations::SourceStat(const QString &Path, struct stat &St)
{
    QByteArray name;
    const PFolderFd folder = FSources->Holding(Path, name);
    return folder && ::fstatat(folder->get(), name.constData(), &St, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TtrdFileOperations::DestinationStat(const QString &Path, struct stat &St)
{
    QByteArray name;
    const PFolderFd folder = FDestinations->Holding(Path, name);
    return folder && ::fstatat(folder->get(), name.constData(), &St, AT_SYMLINK_NOFOLLOW) == 0;
}

TOperationStatus TtrdFileOperations::SkipItem(qint64 Size)
{
    constexpr qsizetype NamedSkips = 20;
    if (++FSkipped <= NamedSkips)
        FSkippedNotes << Fmt(FileOpsText("QMOpsTrdSkipped", "Skipped: %s"), {FichierSrcEnCours});
    else if (FSkipped == NamedSkips + 1)
        FSkippedNotes << FileOpsText("QMOpsTrdSkippedMore", "More items were skipped.");
    ItemDone(Size);
    return osSkipped;
}

int TtrdFileOperations::EnsureDestinationFolder(const QString &Folder, QString &Path)
{
    Path = Folder;
    if (FDestinations->Open(Folder))
        return 1;
    int error = errno;
    QByteArray name;
    const PFolderFd parent = FDestinations->Holding(Folder, name);
    struct stat st;
    if (parent && ::fstatat(parent->get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
        // A file or a link has the name: the folder never goes through it.
        const TDlgMessModalResult answer = AskUser(
            {btCancel, btRename}, dtError,
            Fmt(FileOpsText("QMOpsTrdErrCreateDirCollision",
                            "Cannot create the folder\r\n%s\r\nA file with the same name already exists in this path."),
                {Folder}),
            platform::FreeName(Folder));
        if (answer != dmmrRename)
            return 2;
        const QString renamed = FControl->RenamedItemName();
        if (renamed.isEmpty())
            return 2;
        const int result = EnsureDestinationFolder(renamed, Path);
        return result == 1 ? 10 : result;
    }
    bool made = false;
    if (error == ENOENT) {
        if (FDestinations->Make(Folder, made)) {
            if (made)
                FMadeFolders.insert(Folder);
            return 1;
        }
        error = errno;
    }
    const TDlgMessModalResult answer =
        AskUser({btCancel, btElevate}, dtError,
                Fmt(FileOpsText("QMOpsTrdErrCreateDir", "Cannot create the folder\r\n%s"), {Folder}) + "\r\n" +
                    SysError(error));
    return answer == dmmrTryElevated ? 12 : 2;
}

std::optional<TOperationStatus> TtrdFileOperations::ResolveCollision(const struct stat &Source, QString &Destination,
                                                                    bool &Overwrite)
{
    Overwrite = false;
    for (;;) {
        struct stat st;
        if (!DestinationStat(Destination, st))
            return std::nullopt;
        if (S_ISDIR(st.st_mode)) {
            const TDlgMessModalResult answer = AskUser(
                {btIgnore, btRename}, dtError,
                Fmt(FileOpsText("QMOpsTrdErrCreateFileCollision", "A folder already exists with the name\r\n%s"),
                    {Destination}),
                platform::FreeName(Destination));
            const QString renamed = FControl->RenamedItemName();
            if (answer != dmmrRename || renamed.isEmpty())
                return Cancelled() ? osErrorCancel : SkipItem(0);
            Destination = renamed;
            continue;
        }
        if (ActOnExistingDestination == aqSilent)
            return SkipItem(0);
        if (ActOnExistingDestination == aqConfirmOnce) {
            Overwrite = true;
            return std::nullopt;
        }
        // Users decide by the sizes and dates of both files.
        const QString files = Fmt(FileOpsText("QMOpsTrdCollisionFiles",
                                              "Existing file: %s, modified %s\r\nReplacing file: %s, modified %s"),
                                  {SizeText(st.st_size), TimeText(st.st_mtim), SizeText(Source.st_size),
                                   TimeText(Source.st_mtim)});
        switch (AskUser({btYes, btNo, btCancel, btNoToAll, btYesToAll, btRename}, dtConfirmation,
                        Fmt(FileOpsText("QMOpsTrdErrCreateCollision", "%s\r\nalready exists!\r\nDo you want to overwrite?"),
                            {Destination}) +
                            "\r\n\r\n" + files,
                        platform::FreeName(Destination))) {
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
        case dmmrRename: {
            // A name still taken is asked about again, never taken as done.
            const QString renamed = FControl->RenamedItemName();
            if (renamed.isEmpty())
                return SkipItem(0);
            Destination = renamed;
            QString folder;
            switch (EnsureDestinationFolder(ParentOf(Destination), folder)) {
            case 2:
                Cancel();
                return osErrorCancel;
            case 12:
                return osElevate;
            case 10:
                Destination = Joined(folder, NameOf(Destination));
                break;
            default:
                break;
            }
            continue;
        }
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
    const bool exists = Known ? (st = *Known, true) : SourceStat(Source, st);
    if (!exists || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
        // Gone since gathering, or no file to copy (a device, a pipe).
        return AskCannotRead(Source,
                             exists ? FileOpsText("QMOpsTrdErrNotAFile", "It is not a regular file.") : SysError(errno),
                             0);
    }
    QString destination = Destination;
    bool overwrite = false;
    // Nothing else is in a folder this operation made; should something
    // appear there meanwhile, the file still never replaces it.
    if (!FMadeFolders.contains(ParentOf(destination)))
        if (const std::optional<TOperationStatus> status = ResolveCollision(st, destination, overwrite))
            return *status;
    // Files of one folder come one after the other: its check is made once.
    const QString folder = ParentOf(destination);
    if (folder != FEnsuredFolder) {
        QString ensured;
        switch (EnsureDestinationFolder(folder, ensured)) {
        case 2:
            Cancel();
            return osErrorCancel;
        case 12:
            return osElevate;
        case 10:
            // The folder's name was taken by a file: the one chosen instead.
            destination = Joined(ensured, NameOf(destination));
            break;
        default:
            FEnsuredFolder = folder;
            break;
        }
        FFreeSpaceLeft.reset();
    }
    FichierDstEnCours = destination;
    if (S_ISLNK(st.st_mode)) {
        FCopiedSource = st;
        FCopyDestination = destination;
        return CopyLink(Source, destination, overwrite);
    }
    const TOperationStatus status = CopyFileByBlocks(Source, destination, st, overwrite, ForMove);
    return status;
}

TOperationStatus TtrdFileOperations::CopyLink(const QString &Source, const QString &Destination, bool Overwrite)
{
    QByteArray target(PATH_MAX, '\0');
    QByteArray sourceName;
    const int sourceFolder = FSourceFolder->Holding(Source, sourceName);
    QByteArray name;
    const int folder = FDestinationFolder->Holding(Destination, name);
    const ssize_t length =
        sourceFolder < 0 ? -1 : ::readlinkat(sourceFolder, sourceName.constData(), target.data(), target.size());
    int error = 0;
    if (length < 0 || folder < 0) {
        error = errno;
    } else {
        target.truncate(length);
        // A replaced link goes in under a temporary name first, like a file.
        const QByteArray made = Overwrite ? NewTemporaryName() : name;
        if (::symlinkat(target.constData(), folder, made.constData()) != 0)
            error = errno;
        else if (Overwrite && ::renameat(folder, made.constData(), folder, name.constData()) != 0) {
            error = errno;
            ::unlinkat(folder, made.constData(), 0);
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
        {btYes, btCancel, btElevate}, dtError,
        Fmt(FileOpsText("QMOpsTrdErrCreateFile", "Cannot create file %s\r\nSystem error message: %s\r\nContinue?"),
            {Destination, SysError(Error)}));
    if (answer == dmmrYes)
        return SkipItem(Size);
    if (answer == dmmrTryElevated)
        return osElevate;
    Cancel();
    return osErrorCancel;
}

// The data, segment by segment so that holes stay holes, in steps between
// which pause and cancel are seen, then whatever was written to the source
// meanwhile, up to its end; answers the bytes written, sets End to the
// offset the copy reached and the first read or write error.
qint64 TtrdFileOperations::CopyData(int In, int Out, const QString &Source, const struct stat &SrcStat, qint64 &End,
                                    int &ReadError, int &WriteError)
{
    qint64 done = 0;
    bool inKernel = true;
    QByteArray buffer;
    End = 0;
    // At most Length bytes from From on: the bytes copied, 0 at the end of
    // the source, -1 on an error (set).
    auto copyStep = [&](loff_t From, qint64 Length) -> ssize_t {
        // Never past the largest file this process may write: such a write
        // would end the process (SIGXFSZ) rather than fail.
        if (From >= FFileSizeLimit) {
            char probe;
            if (::pread(In, &probe, 1, From) == 0)
                return 0;
            WriteError = EFBIG;
            return -1;
        }
        Length = std::min<qint64>(Length, FFileSizeLimit - From);
        for (;;) {
            if (inKernel) {
                loff_t to = From;
                loff_t src = From;
                const ssize_t copied = ::copy_file_range(In, &src, Out, &to, size_t(Length), 0);
                if (copied >= 0)
                    return copied;
                if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
                    inKernel = false;
                    continue;
                }
                (IsDiskFull(errno) ? WriteError : ReadError) = errno;
                return -1;
            }
            if (buffer.isEmpty())
                buffer.resize(FallbackBuffer);
            const ssize_t got = ::pread(In, buffer.data(), size_t(std::min<qint64>(Length, FallbackBuffer)), From);
            if (got <= 0) {
                if (got < 0)
                    ReadError = errno;
                return got;
            }
            const ssize_t written = ::pwrite(Out, buffer.constData(), size_t(got), From);
            if (written < 0 || written < got) {
                WriteError = written < 0 ? errno : ENOSPC;
                return -1;
            }
            return written;
        }
    };
    auto copied = [&](loff_t From, ssize_t Bytes) {
        done += Bytes;
        End = From + Bytes;
        VolDone += Bytes;
        CurrentFileProgress = done;
        UpdateProgress();
        if (OnBlockCopied)
            OnBlockCopied(Source, done);
    };
    const qint64 known = SrcStat.st_size;
    // Only a file with fewer blocks than bytes has holes to look for.
    const bool sparse = IsSparse(SrcStat);
    qint64 position = 0;
    while (position < known && ReadError == 0 && WriteError == 0 && !Cancelled()) {
        off_t dataStart = sparse ? ::lseek(In, position, SEEK_DATA) : position;
        if (dataStart < 0) {
            if (errno == ENXIO)
                break; // only a hole is left
            dataStart = position;
        }
        off_t dataEnd = sparse ? ::lseek(In, dataStart, SEEK_HOLE) : known;
        if (dataEnd < 0 || dataEnd > known)
            dataEnd = known;
        for (loff_t from = dataStart; from < dataEnd && !Cancelled();) {
            const ssize_t bytes = copyStep(from, std::min<qint64>(dataEnd - from, CopyStep));
            if (bytes <= 0) {
                if (bytes == 0)
                    ReadError = EIO; // the source became shorter while it was read
                break;
            }
            copied(from, bytes);
            from += bytes;
        }
        position = dataEnd;
    }
    // A source that grows while it is copied is copied to its end.
    for (loff_t from = known; ReadError == 0 && WriteError == 0 && !Cancelled();) {
        const ssize_t bytes = copyStep(from, CopyStep);
        if (bytes <= 0)
            break;
        copied(from, bytes);
        from += bytes;
    }
    if (ReadError == 0 && WriteError == 0)
        End = std::max(End, known);
    return done;
}

// Answers how an unreadable source ends: skipped, or the operation stops.
TOperationStatus TtrdFileOperations::AskCannotRead(const QString &Source, const QString &Reason, qint64 Size)
{
    if (ActOnCannotReadFile != aqConfirmAll)
        return SkipItem(Size);
    switch (AskUser({btCancel, btIgnore, btIgnoreAll}, dtError,
                    Fmt(FileOpsText("QMOpsTrdErrCantRead", "Unable to read\r\n%s"), {Source}) + "\r\n" + Reason)) {
    case dmmrIgnoreAll:
        ActOnCannotReadFile = aqConfirmOnce;
        [[fallthrough]];
    case dmmrIgnore:
        return SkipItem(Size);
    default:
        Cancel();
        return osErrorCancel;
    }
}

// A source that kept changing while it was copied (or, for a move, after):
// copy it again, keep what was read without deleting the source, or stop.
TDlgMessModalResult TtrdFileOperations::AskSourceChanging(const QString &Source)
{
    return AskUser({btRetry, btIgnore, btCancel}, dtWarning,
                   Fmt(FileOpsText("QMOpsTrdErrSourceChanging",
                                   "%s\r\nkept changing while it was copied.\r\nRetry copies it again; Ignore keeps "
                                   "the copy as it was read and leaves the source where it is."),
                       {Source}),
                   QString(), btCancel);
}

void TtrdFileOperations::NoteKeptAsRead(const QString &Source, const QString &Destination)
{
    FProblems << Fmt(FileOpsText("QMOpsTrdKeptAsRead", "%s kept changing while it was copied: %s holds it as it was "
                                                       "read, and the source was kept."),
                     {Source, Destination});
}

// Writes a temporary file beside the destination and renames it in only
// when it is complete: a failure or a cancel leaves no half file under the
// real name, and the file it was to replace stays as it was. A source that
// changes while it is read is copied again; the copy is in place only once
// it holds the source as it stands (its size and time unchanged since it
// was opened).
TOperationStatus TtrdFileOperations::CopyFileByBlocks(const QString &Source, const QString &Destination,
                                                      const struct stat &SrcStat, bool Overwrite, bool Flush)
{
    CurrentFileSize = std::max<qint64>(SrcStat.st_size, 1);
    CurrentFileProgress = 0;
    QByteArray sourceName;
    const int sourceFolder = FSourceFolder->Holding(Source, sourceName);
    // Never blocking: a pipe put in the file's place fails to read instead.
    TFd in(sourceFolder < 0 ? -1
                            : ::openat(sourceFolder, sourceName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid())
        return AskCannotRead(Source, SysError(errno), SrcStat.st_size);
    // What is copied is the file as opened.
    struct stat opened;
    if (::fstat(in.get(), &opened) != 0)
        return AskCannotRead(Source, SysError(errno), SrcStat.st_size);
    if (!S_ISREG(opened.st_mode))
        return AskCannotRead(Source, FileOpsText("QMOpsTrdErrNotAFile", "It is not a regular file."), SrcStat.st_size);
    const qint64 size = opened.st_size;
    CurrentFileSize = std::max<qint64>(size, 1);
    QByteArray name;
    const int folder = FDestinationFolder->Holding(Destination, name);
    // The copy is made with the source's permissions, so that it mostly
    // needs no change of mode afterwards; the group's only where it is made
    // in the source's group, or others of the group it is made in could read
    // it meanwhile. Set-user and set-group ids are never copied.
    const mode_t mode = opened.st_mode & 01777;
    const bool sourceGroup = FDestinationFolder->MadeFileGroup() == opened.st_gid;
    if (folder >= 0)
        RemoveLeftoversOnce(FDestinationFolder->Path(), folder);
    TTemporaryFile target;
    if (folder < 0 || !target.Create(folder, mode & (sourceGroup ? 0777 : 0707)))
        return AskCreateFileFailed(Destination, errno, size);
    const qint64 volumeAtStart = VolDone;
    auto discard = [&] {
        target.Discard();
        VolDone = volumeAtStart;
    };
    // A full disk shows before any data is written: the free space is
    // checked first, then the file sized where that matters (without
    // blocks, so holes stay).
    bool bestEffort = false;
    int presize = 0;
    const qint64 needed = IsSparse(opened) ? qint64(opened.st_blocks) * 512 : size;
    if (!FFreeSpaceLeft || *FFreeSpaceLeft < needed)
        FFreeSpaceLeft = FreeSpaceOf(target.Fd());
    if (FFreeSpaceLeft && *FFreeSpaceLeft < needed)
        presize = ENOSPC;
    else if (size > FFileSizeLimit)
        presize = EFBIG;
    else if (SizedFirst(opened) && ::ftruncate(target.Fd(), size) != 0)
        presize = errno;
    if (FFreeSpaceLeft && presize == 0)
        *FFreeSpaceLeft -= needed;
    if (IsDiskFull(presize)) {
        ::ftruncate(target.Fd(), 0);
        TDlgMessModalResult answer = ActOnNoDiskSpace == aqSilent ? dmmrIgnore
                                     : ActOnNoDiskSpace == aqConfirmOnce
                                         ? dmmrYes
                                         : AskUser({btYes, btCancel, btIgnore, btYesToAll, btIgnoreAll}, dtConfirmation,
                                                   Fmt(FileOpsText("QMOpsTrdErrDiskFullBestEffort",
                                                                   "%s\r\nSystem error message: %s\r\nDo you want to "
                                                                   "copy as much as possible from the source file?"),
                                                       {Source, SysError(presize)}),
                                                   QString(), btCancel);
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

    struct stat copied = opened;
    bool keptAsRead = false;
    for (int attempt = 1;; ++attempt) {
        int readError = 0;
        int writeError = 0;
        qint64 end = 0;
        const qint64 done = CopyData(in.get(), target.Fd(), Source, copied, end, readError, writeError);
        if (Cancelled()) {
            discard();
            return osErrorCancel;
        }
        if (bestEffort && IsDiskFull(writeError)) {
            // As much as fitted, under a name that says it is incomplete: it
            // never takes the place of a file, keeps its own time, and the
            // operation ends as failed, naming it.
            ::ftruncate(target.Fd(), end);
            ::fchmod(target.Fd(), mode);
            const QByteArray kept = KeepUnderIncompleteName(target, name);
            if (kept.isEmpty())
                discard();
            else
                FProblems << Fmt(FileOpsText("QMOpsTrdCutShort",
                                             "%s was cut short by a full disk: %s of %s bytes were copied into\r\n%s"),
                                 {Source, QString::number(done), QString::number(copied.st_size),
                                  PathIn(ParentOf(Destination), kept)});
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
        struct stat after;
        if (::fstat(in.get(), &after) != 0)
            after = copied;
        const bool unchanged = after.st_size == end && SameTime(after.st_mtim, copied.st_mtim);
        copied = after;
        if (unchanged)
            break;
        if (attempt >= MaxCopyAttempts) {
            const TDlgMessModalResult answer = AskSourceChanging(Source);
            if (answer == dmmrIgnore) {
                ::ftruncate(target.Fd(), end);
                keptAsRead = true;
                break;
            }
            if (answer != dmmrRetry) {
                discard();
                Cancel();
                return osErrorCancel;
            }
            attempt = 0;
        }
        // Written to while it was read: again from its start, as it is now.
        VolDone = volumeAtStart;
        ::ftruncate(target.Fd(), 0);
        CurrentFileSize = std::max<qint64>(copied.st_size, 1);
    }

    // Owner and mode change only where they differ: each change is a write
    // of the file's record, as costly as the rest of a small file's copy.
    struct stat made;
    const bool madeKnown = ::fstat(target.Fd(), &made) == 0;
    if (madeKnown)
        FDestinationFolder->SetMadeFileGroup(made.st_gid);
    if (!madeKnown || made.st_uid != opened.st_uid || made.st_gid != opened.st_gid)
        ::fchown(target.Fd(), opened.st_uid, opened.st_gid);
    if (!madeKnown || (made.st_mode & 07777) != mode)
        ::fchmod(target.Fd(), mode);
    CopyExtendedAttributes(in.get(), target.Fd());
    const struct timespec times[2] = {{0, UTIME_OMIT}, copied.st_mtim};
    ::futimens(target.Fd(), times);
    int finishError = 0;
    if (Flush && ::fdatasync(target.Fd()) != 0)
        finishError = errno;
    if (finishError == 0 && !target.Publish(name, Overwrite))
        finishError = errno;
    if (finishError != 0) {
        discard();
        return AskCreateFileFailed(Destination, finishError, 0);
    }
    FCopiedSource = copied;
    FCopyDestination = Destination;
    ++NbDoneFiles;
    CurrentFileSize = 1;
    CurrentFileProgress = 0;
    UpdateProgress();
    if (keptAsRead) {
        NoteKeptAsRead(Source, Destination);
        return osSkipped;
    }
    if (OnFileCopied)
        OnFileCopied(Source);
    return osDone;
}

TOperationStatus TtrdFileOperations::MoveItem(const QString &Source, const QString &Destination, bool Fast)
{
    struct stat st;
    if (!SourceStat(Source, st))
        return Fast ? osErrorCancel : CopyItem(Source, Destination, true);
    // A declined item stays where it is.
    if (!Fast && !ConfirmSourceAttributes(Source, st))
        return Cancelled() ? osErrorCancel : SkipItem(S_ISREG(st.st_mode) ? qint64(st.st_size) : 0);
    QByteArray sourceName;
    const PFolderFd sourceFolder = FSources->Holding(Source, sourceName);
    QByteArray name;
    PFolderFd folder = FDestinations->Holding(Destination, name);
    struct stat folderStat;
    const bool sameDevice = sourceFolder && folder && ::fstat(folder->get(), &folderStat) == 0 &&
                            folderStat.st_dev == st.st_dev;
    if (sameDevice) {
        QString destination = Destination;
        int flags = RENAME_NOREPLACE;
        int result = ::renameat2(sourceFolder->get(), sourceName.constData(), folder->get(), name.constData(), flags);
        if (result != 0 && errno == EEXIST && !Fast && !S_ISDIR(st.st_mode)) {
            bool overwrite = false;
            if (const std::optional<TOperationStatus> status = ResolveCollision(st, destination, overwrite))
                return *status;
            flags = overwrite ? 0 : RENAME_NOREPLACE;
            folder = FDestinations->Holding(destination, name);
            result = folder ? ::renameat2(sourceFolder->get(), sourceName.constData(), folder->get(), name.constData(),
                                          flags)
                            : -1;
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
    TOperationStatus copied = CopyItem(Source, Destination, true);
    // The copy is complete and flushed; the source goes only while it is
    // still what was copied, or what was written to it since would be lost.
    for (int attempt = 1; copied == osDone && !Cancelled(); ++attempt) {
        struct stat now;
        const bool there = SourceStat(Source, now);
        if (there && now.st_dev == FCopiedSource.st_dev && now.st_ino == FCopiedSource.st_ino &&
            now.st_size == FCopiedSource.st_size && SameTime(now.st_mtim, FCopiedSource.st_mtim))
            break;
        if (!there || !S_ISREG(now.st_mode) || !S_ISREG(FCopiedSource.st_mode)) {
            NoteKeptAsRead(Source, FCopyDestination);
            return osSkipped;
        }
        if (attempt >= MaxCopyAttempts) {
            const TDlgMessModalResult answer = AskSourceChanging(Source);
            if (answer == dmmrIgnore) {
                NoteKeptAsRead(Source, FCopyDestination);
                return osSkipped;
            }
            if (answer != dmmrRetry) {
                Cancel();
                return osErrorCancel;
            }
            attempt = 0;
        }
        --NbDoneFiles; // the same file once more
        copied = CopyFileByBlocks(Source, FCopyDestination, now, true, true);
    }
    if (copied != osDone || Cancelled())
        return copied;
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
    QByteArray name;
    const PFolderFd open = FSources->Holding(Path, name);
    const int parent = open ? open->get() : -1;
    struct stat st;
    TOperationStatus status = osErrorCancel;
    if (parent < 0 || ::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        status = KillEntry(parent, folder, name, false, Counting);
    else if (S_ISDIR(st.st_mode) && OperationKind == okKill && FileThreads > 0 && VolTotal >= ManyItems)
        status = KillTreeOnPool(parent, folder, name);
    else if (S_ISDIR(st.st_mode))
        status = KillTree(parent, folder, name);
    else
        status = KillEntry(parent, folder, name, false, Counting, &st);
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
                                                const QString &FileToRename, std::optional<TBtnType> DefaultButton)
{
    TConfirmQuestion question;
    question.Buttons = Buttons;
    question.DialogType = Type;
    question.Text = Text;
    question.FileToRenameIfAny = FileToRename;
    question.DefaultButton = DefaultButton;
    // The window shows the item the question is about.
    UpdateProgress(true);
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
