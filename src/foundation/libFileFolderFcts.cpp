/*
 * Offers file and folder helpers: sizes and disk space, temporary folders, comparison, path and
 * mask text, listings and type names. Paths arrive as text and NativePath turns them into bytes
 * for the system calls. Many failures come back as values such as -1 or false, while comparing
 * files and creating a temporary file throw. The temporary folder functions build on
 * GetAppTempFolder, whose cached path a mutex guards, and RemoveTempFoldersOfEndedRuns belongs
 * before the first CreateUniqueTempFolder of a run. Both listings go through ForEachEntry and
 * MaskMatches.
 */
#include "foundation/libFileFolderFcts.h"

#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "platform/RawFile.h"
#include "platform/WinConstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QMutex>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace foundation {

// These are variables, and FormatFileSize shows whatever text they hold at the time of the call.
QString SizeUnitByte = QStringLiteral("B");
QString SizeUnitKB = QStringLiteral("KB");
QString SizeUnitMB = QStringLiteral("MB");
QString SizeUnitGB = QStringLiteral("GB");
QString SizeUnitTB = QStringLiteral("TB");
QString SizeUnitPB = QStringLiteral("PB");

namespace {

// Guards AppTempFolder, which is stored without a trailing slash and is empty until a private
// folder has been made.
QMutex AppTempFolderLock;
QString AppTempFolder;

// Where constData() of the result goes straight into a system call, the temporary lives until that
// full expression ends; a pointer kept longer would dangle.
QByteArray NativePath(const QString &Path)
{
    return platform::TextToFileName(Path);
}

QString WithTrailingSlash(const QString &Path)
{
    return Path.endsWith(u'/') ? Path : Path + u'/';
}

// Must run right after the failed call, since a later call may overwrite errno.
QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool VolumeStats(const QString &Path, struct statvfs &Stats)
{
    return !Path.isEmpty() && ::statvfs(NativePath(Path).constData(), &Stats) == 0;
}

// A folder of ours that nobody else can enter or swap: a real folder (not a
// link), owned by us, with no rights for group or others.
bool IsPrivateFolder(const QString &Path)
{
    struct stat st {};
    if (::lstat(NativePath(Path).constData(), &st) != 0)
        return false;
    // The mask 077 picks the bits of group and others: mode 0700 passes, while 0750 leaves 050 and
    // fails.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool MakePrivateFolder(const QString &Path)
{
    const QByteArray native = NativePath(Path);
    // An existing entry is no failure yet; the checks below decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // The lstat does not follow links, so a link placed under this name is refused even if it
    // leads to a folder of ours.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Ours but too open (an older run, another umask): tighten it.
    return (st.st_mode & 077) == 0 || ::chmod(native.constData(), 0700) == 0;
}

// Reads until the block is full or the file ends; -1 on a read error.
qint64 ReadBlock(QFile &File, char *Buffer, qint64 Size)
{
    // One read may return less than asked for. Filling the block keeps the blocks of two compared
    // files at the same offsets.
    qint64 total = 0;
    while (total < Size) {
        const qint64 got = File.read(Buffer + total, Size - total);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

std::unique_ptr<QFile> OpenForComparison(const QString &Path)
{
    // Only regular files: a FIFO would block the open, a device never ends.
    struct stat st {};
    // Folders and paths that cannot be examined pass this test, so that the open below decides
    // about them.
    if (platform::StatPath(Path, st) && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(Path).toStdString());
    std::unique_ptr<QFile> file = platform::OpenFileForReading(Path);
    if (!file)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Path, ErrnoText()).toStdString());
    return file;
}

bool IsHiddenName(const QString &Name)
{
    return Name.startsWith(u'.');
}

void SortWithoutCase(QStringList &List)
{
    std::sort(List.begin(), List.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only in case fall back to an exact comparison, "A" before "a", so the
        // order does not depend on how the folder was read.
        return c != 0 ? c < 0 : a < b;
    });
}

// An entry of a folder by the name it has as text; links are followed to
// tell what it is, and a broken one is an entry that does not exist.
struct TFolderEntry {
    QString Name;
    bool Exists = false;
    // False whenever Exists is false, so a broken link counts as a non-folder.
    bool IsFolder = false;
};

// Entries of a folder, "." and ".." left out, read by the bytes of their
// names, which need not be UTF-8.
template <typename Visit> void ForEachEntry(const QString &Folder, bool IncludeHidden, Visit &&Visitor)
{
    QByteArray prefix = NativePath(Folder);
    // The handle closes itself on every way out, including when the visitor ends the walk early.
    const platform::UniqueDir dir = platform::OpenFolderEntries(prefix);
    if (!dir)
        return;
    if (!prefix.endsWith('/'))
        prefix += '/';
    while (const dirent *entry = ::readdir(dir.get())) {
        if (platform::IsDotOrDotDot(entry->d_name))
            continue;
        // The text form serves the hidden test and the visitor; the stat below uses the raw bytes,
        // because a name that is not UTF-8 might not survive the way to text and back.
        const QString name = platform::FileNameToText(QByteArray(entry->d_name));
        if (!IncludeHidden && IsHiddenName(name))
            continue;
        const QByteArray full = prefix + entry->d_name;
        struct stat st {};
        const bool exists = ::stat(full.constData(), &st) == 0;
        // A visitor returns true to go on and false to end the walk.
        if (!Visitor(TFolderEntry{name, exists, exists && S_ISDIR(st.st_mode)}))
            return;
    }
}

// Device and inode together name a folder whatever path led to it.
struct TFolderIdentity {
    dev_t Device;
    ino_t Inode;
    bool operator==(const TFolderIdentity &) const = default;
};
size_t qHash(const TFolderIdentity &Id, size_t Seed = 0)
{
    return qHashMulti(Seed, quint64(Id.Device), quint64(Id.Inode));
}

bool FolderIdentity(const QString &Path, TFolderIdentity &Id)
{
    struct stat st {};
    // Follows links, so a link and the folder it leads to get the same identity.
    if (::stat(NativePath(Path).constData(), &st) != 0)
        return false;
    Id = {st.st_dev, st.st_ino};
    return true;
}

// Number of leading segments that form the root of a split path: the empty
// segment before a leading separator, a drive "X:", or "", "", server and
// share of a "\\server\share" path.
qsizetype RootSegmentCount(const QStringList &Segments, QChar Separator)
{
    // "\\server\share\a" splits into "", "", "server", "share" and "a", giving 4; a bare
    // "\\server" has three segments and gives 3.
    if (Segments.size() >= 2 && Segments[0].isEmpty() && Segments[1].isEmpty() && Separator == u'\\')
        return std::min<qsizetype>(4, Segments.size());
    // "/a/b" splits into "", "a" and "b". Splitting yields at least one segment, so index 0 exists
    // even for an empty path.
    if (Segments[0].isEmpty())
        return 1;
    const QString &first = Segments[0];
    if (first.size() == 2 && first[0].isLetter() && first[1] == u':')
        return 1;
    return 0;
}

QString FormatSizeNumber(double Value)
{
    // Rounds to one decimal, which is dropped when it would be zero: 1.46 becomes 1.5, while 1.96
    // becomes 2.
    double rounded = std::round(Value * 10) / 10;
    if (rounded == 0)
        rounded = 0; // no "-0"
    const int decimals = rounded == std::floor(rounded) ? 0 : 1;
    return QLocale().toString(rounded, 'f', decimals);
}

} // namespace

// Returns 0 if the folder was created, 1 if it was there already, 2 if something other than a
// folder has that path, and 3 if it could not be created or the path is empty.
int CheckOrCreateFolder(const QString &Path)
{
    struct stat st {};
    if (platform::StatPath(Path, st))
        return S_ISDIR(st.st_mode) ? 1 : 2;
    return !Path.isEmpty() && platform::MakeFolderPath(Path) ? 0 : 3;
}

// Gives -1 for folders and for paths that do not exist, or 0 for these if ZeroForNegative is set.
// For a link it is the size of the target.
qint64 GetFindFileSize(const QString &Path, bool ZeroForNegative)
{
    const QByteArray native = NativePath(Path);
    struct stat target {};
    struct stat own {};
    qint64 size = -1;
    if (::stat(native.constData(), &target) == 0) {
        if (!S_ISDIR(target.st_mode))
            size = qint64(target.st_size);
    } else if (::lstat(native.constData(), &own) == 0 && S_ISLNK(own.st_mode)) {
        size = 0; // a dangling link is an entry of its own, without content
    }
    return ZeroForNegative && size < 0 ? 0 : size;
}

qint64 GetFreeDiskSpace(const QString &Path)
{
    struct statvfs st {};
    if (!VolumeStats(Path, st))
        return -1;
    // Counts the blocks open to ordinary users, without those reserved for root. Both factors are
    // widened first, so the product is formed in 64 bits.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// On failure Total and Free keep the values the caller gave them.
bool GetDiskSpace(const QString &Path, qint64 &Total, qint64 &Free)
{
    struct statvfs st {};
    if (!VolumeStats(Path, st))
        return false;
    Total = qint64(st.f_blocks) * qint64(st.f_frsize);
    Free = qint64(st.f_bavail) * qint64(st.f_frsize);
    return true;
}

// Ready means that the file system answers for this path; whether the path is itself a mount point
// is not checked.
bool IsDriveReady(const QString &MountPoint)
{
    struct statvfs st {};
    return VolumeStats(MountPoint, st);
}

// Long and short names are not told apart here, so the path comes back as given.
QString GetLongFileName(const QString &Path)
{
    return Path;
}

QString GetShortFileName(const QString &Path)
{
    return Path;
}

// True for a symbolic link, and for a folder on which another file system is mounted.
bool IsReparsePoint(const QString &Path)
{
    struct stat st {};
    if (Path.isEmpty() || ::lstat(NativePath(Path).constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return true;
    struct stat parent {};
    // A mounted folder has another device number than its parent. The root is its own parent, so
    // both numbers agree and it yields false.
    return S_ISDIR(st.st_mode)
        && ::stat(NativePath(WithTrailingSlash(Path) + QStringLiteral("..")).constData(), &parent) == 0
        && parent.st_dev != st.st_dev;
}

bool HasHardLinks(const QString &Path)
{
    struct stat st {};
    if (Path.isEmpty() || ::lstat(NativePath(Path).constData(), &st) != 0)
        return false;
    // Folders are left out because their link count can exceed 1 through their subfolders.
    return !S_ISDIR(st.st_mode) && st.st_nlink > 1;
}

bool IsOnlineOnlyFile(const QString &)
{
    return false;
}

bool ShortNamesEnabled(const QString &)
{
    return false;
}

// Compares block by block and stops at the first difference. Throws EFOpenError if a file cannot
// be opened and EReadError if reading fails, so false means that the contents really differ.
bool FilesHaveSameContent(const QString &Path1, const QString &Path2)
{
    constexpr qint64 BlockSize = 1024 * 1024;
    const std::unique_ptr<QFile> file1 = OpenForComparison(Path1);
    const std::unique_ptr<QFile> file2 = OpenForComparison(Path2);
    QByteArray block1(BlockSize, Qt::Uninitialized);
    QByteArray block2(BlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got1 = ReadBlock(*file1, block1.data(), BlockSize);
        const qint64 got2 = ReadBlock(*file2, block2.data(), BlockSize);
        if (got1 < 0 || got2 < 0) {
            const QFile &failed = got1 < 0 ? *file1 : *file2;
            throw EReadError(QStringLiteral("Cannot read file \"%1\". %2")
                                 .arg(got1 < 0 ? Path1 : Path2, failed.errorString())
                                 .toStdString());
        }
        // The lengths are compared first, so memcmp sees only bytes that were read into both
        // blocks.
        if (got1 != got2 || std::memcmp(block1.constData(), block2.constData(), size_t(got1)) != 0)
            return false;
        // Both files ended together without a difference. Two empty files get here on the first
        // pass and count as equal.
        if (got1 == 0)
            return true;
    }
}

bool IsUserAdmin()
{
    return ::geteuid() == 0;
}

QString GetSystemTempFolder()
{
    return WithTrailingSlash(QDir::tempPath());
}

QString GetAppTempFolder()
{
    // Held through the check and the creation, so threads do not change the cached path under each
    // other.
    const QMutexLocker lock(&AppTempFolderLock);
    // Checked on every call: a temp cleaner may have removed it meanwhile.
    if (!AppTempFolder.isEmpty() && IsPrivateFolder(AppTempFolder))
        return WithTrailingSlash(AppTempFolder);
    // The user id in the name gives each user a folder of their own.
    const QString candidate = GetSystemTempFolder() + QStringLiteral("QMTmp-") + QString::number(::geteuid());
    // Without a private folder the shared system one is returned. Callers can tell by comparing
    // the result with GetSystemTempFolder(), as RemoveTempFoldersOfEndedRuns does.
    if (!MakePrivateFolder(candidate)) {
        AppTempFolder.clear();
        return GetSystemTempFolder();
    }
    AppTempFolder = candidate;
    return WithTrailingSlash(AppTempFolder);
}

// The result has no trailing slash. If no folder can be made, it is the parent folder itself,
// which the caller then shares with others.
QString CreateUniqueTempFolder()
{
    const QString base = GetAppTempFolder();
    QByteArray pattern = NativePath(base + QStringLiteral("Tmp")) + "XXXXXX";
    // mkdtemp writes the chosen letters over the six X in place, so it needs the writable buffer,
    // which then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr)
        return base.size() > 1 ? base.chopped(1) : base;
    return QFile::decodeName(pattern);
}

namespace {

QByteArray ExecutableOfProcess(const QByteArray &ProcFolder)
{
    char target[PATH_MAX];
    const QByteArray link = ProcFolder + "/exe";
    const ssize_t length = ::readlink(link.constData(), target, sizeof(target));
    // The link cannot be read if the process has ended or access is denied; the empty result says
    // so.
    if (length <= 0)
        return {};
    // readlink adds no terminating zero, so the length has to be passed along.
    QByteArray path(target, length);
    // A program replaced on disk while it runs still is a run of it.
    static constexpr QByteArrayView Deleted(" (deleted)");
    if (path.endsWith(Deleted))
        path.chop(Deleted.size());
    return path;
}

// Another process of this user started from our executable: a viewer, a
// tool or a second window may be reading a folder whose maker has ended.
bool AnotherRunOfThisProgramIsAlive()
{
    const QByteArray self = ExecutableOfProcess("/proc/self");
    // If our own program cannot be determined, another run is assumed, which keeps the sweep from
    // deleting anything.
    if (self.isEmpty())
        return true;
    const QByteArray ownPid = QByteArray::number(::getpid());
    for (const QString &entry : platform::FolderEntryNames(QStringLiteral("/proc"))) {
        const QByteArray pid = entry.toLatin1();
        bool numeric = false;
        // Only the success flag matters: it separates process folders such as "123" from entries
        // such as "meminfo".
        pid.toLong(&numeric);
        // An unreadable process yields an empty path, which cannot equal self, known to be filled
        // here.
        if (numeric && pid != ownPid && ExecutableOfProcess("/proc/" + pid) == self)
            return true;
    }
    return false;
}

} // namespace

// Returns the number of folders removed. A folder made by the current process is not told apart
// from an old one, so calling this after CreateUniqueTempFolder would delete folders still in use.
int RemoveTempFoldersOfEndedRuns()
{
    const QString folder = GetAppTempFolder();
    // Never sweep the shared system folder, only our private one.
    if (folder == GetSystemTempFolder() || AnotherRunOfThisProgramIsAlive())
        return 0;
    int removed = 0;
    for (const QString &name : platform::FolderEntryNames(folder)) {
        const QString path = folder + name;
        // "Tmp" is the prefix CreateUniqueTempFolder gives. The link test comes before the
        // removal, so a link to a folder elsewhere is left alone.
        if (name.startsWith(QLatin1String("Tmp")) && !platform::IsLinkPath(path) && platform::IsFolderPath(path)
            && platform::RemoveFolderTree(path))
            ++removed;
    }
    return removed;
}

// Returns the path of the new file, with File open for writing on it. The path is needed because a
// QFile opened by descriptor does not know its name.
QString CreateTempFileIn(QFile &File, const QString &Folder, const QString &Prefix)
{
    // Length of ".tmp", which mkstemps must leave alone behind the six X.
    constexpr int SuffixLength = 4;
    QByteArray pattern = NativePath(WithTrailingSlash(Folder) + Prefix) + "XXXXXX.tmp";
    const auto fail = [&](const QString &Reason) {
        return EFCreateError(
            QStringLiteral("Cannot create a temporary file in \"%1\". %2").arg(Folder, Reason).toStdString());
    };
    // Picks a free name and creates the file in one step, so no other process can take the name in
    // between.
    const int fd = ::mkstemps(pattern.data(), SuffixLength);
    if (fd < 0)
        throw fail(ErrnoText());
    // From here File owns the descriptor and closes it. If the open fails it is still ours, so the
    // descriptor and the new file are cleaned up by hand.
    if (!File.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = File.errorString();
        ::close(fd);
        ::unlink(pattern.constData());
        throw fail(reason);
    }
    return QFile::decodeName(pattern);
}

// The file is closed on return but stays on disk, empty, which keeps the name taken; removing it
// is up to the caller.
QString GetTempFileNameIn(const QString &Folder, const QString &Prefix)
{
    QFile file;
    return CreateTempFileIn(file, Folder, Prefix);
}

// Works on the text alone, without looking at the disk or following links: "/a/./b/../c" becomes
// "/a/c".
QString ResolveRelativePath(const QString &Path)
{
    // A slash anywhere makes it the separator, and backslashes then count as ordinary characters.
    const QChar separator = Path.contains(u'/') ? u'/' : u'\\';
    const QString dotSeparator = QString(u'.') + separator;
    const QString separatorDot = QString(separator) + u'.';
    if (!Path.contains(dotSeparator) && !Path.contains(separatorDot))
        return Path;
    if (Path.trimmed().isEmpty())
        return QString();

    const QStringList segments = Path.split(separator);
    // The root segments are copied as they are and no ".." can remove them.
    const qsizetype rootCount = RootSegmentCount(segments, separator);
    QStringList kept;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &segment = segments[i];
        if (i < rootCount) {
            kept.append(segment);
        } else if (segment == u".") {
            continue;
        } else if (segment == u"..") {
            // A ".." removes the segment before it unless that is itself a kept "..". In a
            // relative path the surplus stays: "a/../../b" becomes "../b".
            if (kept.size() > rootCount && kept.last() != u"..")
                kept.removeLast();
            else if (rootCount == 0)
                kept.append(segment);
            // At the root of an absolute path there is nothing to climb to.
        } else {
            kept.append(segment);
        }
    }
    const QString joined = kept.join(separator);
    // "/a/.." leaves just the empty root segment, which joins to nothing, so the separator is put
    // back. The relative "a/.." does give an empty text.
    return joined.isEmpty() && rootCount > 0 ? QString(separator) : joined;
}

bool IsAbsolutePath(const QString &Path)
{
    return Path.startsWith(u'/');
}

// Replaces each %NAME% whose variable is set and trims the result.
QString ExpandEnvironmentPath(const QString &Text)
{
    if (!Text.contains(u'%'))
        return Text.trimmed();
    QString expanded;
    qsizetype i = 0;
    while (i < Text.size()) {
        const qsizetype open = Text.indexOf(u'%', i);
        const qsizetype close = open < 0 ? -1 : Text.indexOf(u'%', open + 1);
        // No pair of "%" is left, so the rest is taken literally.
        if (close < 0) {
            expanded += Text.mid(i);
            break;
        }
        expanded += Text.mid(i, open - i);
        const QString name = Text.mid(open + 1, close - open - 1);
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            expanded += qEnvironmentVariable(name.toLocal8Bit().constData());
            i = close + 1;
        } else {
            // Unknown: kept as written; its closing "%" may open the next one.
            expanded += u'%' + name;
            // With HOME set to "/h", "50%x%HOME%" first keeps "%x", then reads "%HOME%" from the
            // shared sign and gives "50%x/h".
            i = close;
        }
    }
    return expanded.trimmed();
}

QString ReplaceInvalidPathChars(const QString &Path, QChar Replacement)
{
    static const QString Invalid = QStringLiteral("\"*<>?|");
    QString result = Path;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result[i];
        // A colon is accepted at index 1, as in "C:", and replaced elsewhere. Separators stay,
        // since this is a whole path.
        if (Invalid.contains(c) || (c == u':' && i != 1))
            result[i] = Replacement;
    }
    return result;
}

// For a single name, so separators and colons are replaced too: "a/b:c" becomes "a_b_c".
QString MakeValidFileName(const QString &Name)
{
    static const QString Invalid = QStringLiteral("\"<>|*?\\/:");
    QString result = Name;
    for (QChar &c : result) {
        if (c.unicode() < 0x20 || Invalid.contains(c))
            c = u'_';
    }
    return result;
}

// Builds a new name from the source's name and a mask: "/d/photo.jpg" with "new_*.*" gives
// "new_photo.jpg". A folder part in the mask is put in front unchanged.
QString ApplyNameMask(const QString &Source, const QString &Mask)
{
    // With no separator both searches give -1, and adding 1 makes the name start at 0.
    const QString sourceName = Source.mid(std::max(Source.lastIndexOf(u'/'), Source.lastIndexOf(u'\\')) + 1);
    // The last dot splits the name: "a.tar.gz" gives "a.tar" and ".gz", and ".profile" gives an
    // empty name with ".profile" as extension.
    const qsizetype dot = sourceName.lastIndexOf(u'.');
    const QString name = dot < 0 ? sourceName : sourceName.left(dot);
    const QString ext = dot < 0 ? QString() : sourceName.mid(dot);

    const qsizetype slash = Mask.lastIndexOf(u'/');
    const QString maskDir = Mask.left(slash + 1);
    const QString maskName = Mask.mid(slash + 1);

    // One pass, so that wildcards inside the inserted name stay literal.
    QString result;
    bool extensionPlaced = false;
    qsizetype nextChar = 0;
    for (qsizetype i = 0; i < maskName.size(); ++i) {
        const QChar c = maskName[i];
        // The first ".*" stands for the extension with its dot, so a source without one leaves no
        // dot behind. In a later ".*" the dot is literal and the star inserts the name.
        if (!extensionPlaced && c == u'.' && i + 1 < maskName.size() && maskName[i + 1] == u'*') {
            result += ext;
            extensionPlaced = true;
            ++i;
        } else if (c == u'*') {
            result += name;
        } else if (c == u'?') {
            if (nextChar < name.size())
                result += name[nextChar++];
        } else {
            result += c;
        }
    }
    return maskDir + result;
}

QString FormatFileSize(int Unit, double Bytes)
{
    const QString *const units[] = {&SizeUnitByte, &SizeUnitKB, &SizeUnitMB,
                                    &SizeUnitGB,   &SizeUnitTB, &SizeUnitPB};
    double value = Bytes;
    int index = 0;
    // Units 0 to 4 fix the scale from bytes to terabytes: unit 2 shows 1572864 as 1.5 MB. Any
    // other value picks the unit by size.
    if (Unit >= 0 && Unit <= 4) {
        value = Bytes / std::pow(1024.0, Unit);
        index = Unit;
    } else {
        // Exactly 1024 stays in the smaller unit, while 1536 becomes 1.5 KB. The limit of 5 is the
        // last label, so larger sizes stay in petabytes.
        while (value > 1024 && index < 5) {
            value /= 1024;
            ++index;
        }
    }
    return FormatSizeNumber(value) + u' ' + *units[index];
}

QStringList GetFolderContent(const QString &Folder, const QString &Mask, bool IncludeFolders,
                             const TFolderContentProgressEvent &Progress, bool IncludeHidden, bool FullPaths,
                             bool IncludeFiles)
{
    const QString prefix = WithTrailingSlash(Folder);
    QStringList folders;
    QStringList files;
    bool stop = false;
    ForEachEntry(Folder, IncludeHidden, [&](const TFolderEntry &Entry) {
        const QString &name = Entry.Name;
        if (!MaskMatches(name, Mask))
            return true;
        const QString text = FullPaths ? prefix + name : name;
        // A broken link is not a folder and is therefore listed among the files.
        if (Entry.IsFolder) {
            if (IncludeFolders)
                folders.append(text);
        } else if (IncludeFiles) {
            files.append(text);
        }
        // Called for each name that fits the mask, with the counts so far. Setting stop ends the
        // listing, and what was found until then is still returned.
        if (Progress)
            Progress(Folder, int(folders.size()), int(files.size()), stop);
        return !stop;
    });
    // Sorted apart and then joined, so folders precede files.
    SortWithoutCase(folders);
    SortWithoutCase(files);
    return folders + files;
}

QStringList GetFolderContentRecursive(const QString &Root, const QString &Mask, bool IncludeFolders,
                                      const TFolderContentProgressEvent &Progress, bool IncludeHidden,
                                      bool IncludeFiles)
{
    QStringList result;
    // Folders still to be walked; it grows while the loop runs, which takes the place of
    // recursion.
    QStringList work{Root};
    QSet<TFolderIdentity> walked;
    TFolderIdentity rootId{};
    // The root is marked first, so a link leading back to it is not walked again.
    if (FolderIdentity(Root, rootId))
        walked.insert(rootId);
    bool stop = false;
    for (qsizetype i = 0; i < work.size() && !stop; ++i) {
        // A copy, because appending to work may move its elements while this folder is being read.
        const QString folder = work[i];
        // Called once per folder without counts; a stop set here takes effect after this folder
        // has been read.
        if (Progress)
            Progress(folder, 0, 0, stop);
        const QString prefix = WithTrailingSlash(folder);
        ForEachEntry(folder, IncludeHidden, [&](const TFolderEntry &Entry) {
            // Broken links are skipped here, unlike in GetFolderContent.
            if (!Entry.Exists)
                return true;
            const QString path = prefix + Entry.Name;
            // The mask decides what is listed, not what is walked: "*.txt" still finds files in a
            // folder named "docs".
            const bool matches = MaskMatches(Entry.Name, Mask);
            if (Entry.IsFolder) {
                TFolderIdentity id{};
                // A folder reached again through a link is not walked twice,
                // so link cycles end.
                if (FolderIdentity(path, id) && !walked.contains(id)) {
                    walked.insert(id);
                    work.append(path);
                }
                if (matches && IncludeFolders)
                    result.append(path);
            } else if (matches && IncludeFiles) {
                result.append(path);
            }
            return true;
        });
    }
    SortWithoutCase(result);
    return result;
}

namespace {

// Compiled masks, kept because the same few masks are tested against every
// listed name.
const QRegularExpression &MaskPattern(const QString &Mask)
{
    // One cache per thread, so no lock is needed. The returned reference holds until the next call
    // on the same thread, which may clear or regrow the cache.
    thread_local QHash<QString, QRegularExpression> cache;
    auto found = cache.constFind(Mask);
    if (found != cache.constEnd())
        return *found;
    if (cache.size() > 256)
        cache.clear();
    QString pattern;
    for (QChar c : Mask) {
        if (c == u'*')
            pattern += QStringLiteral(".*");
        else if (c == u'?')
            pattern += QLatin1Char('.');
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    // Anchored, so the whole name has to fit: "*.txt" accepts "B.TXT" but not "a.txt.bak".
    return *cache.insert(Mask, QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                                  QRegularExpression::CaseInsensitiveOption |
                                                      QRegularExpression::DotMatchesEverythingOption));
}

} // namespace

QMimeType MimeTypeOfExtOrName(const QString &ExtOrName)
{
    // Asked for files without an extension; no file of this name is ever read.
    QString name = QStringLiteral("QM%any:file");
    // "txt" and ".txt" both become "file.txt".
    if (!ExtOrName.isEmpty())
        name = QStringLiteral("file") + (ExtOrName.startsWith(u'.') ? ExtOrName : u'.' + ExtOrName);
    // Matching by extension looks at the name alone, so the file need not exist.
    return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
}

QString GetFileTypeName(const QString &Ext, quint32 Attributes)
{
    if (Attributes & platform::FILE_ATTRIBUTE_DIRECTORY)
        return QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment();
    const QString ext = Ext.startsWith(u'.') ? Ext : u'.' + Ext;
    // An empty extension has become a lone dot here and gets the type name without a bracketed
    // prefix.
    if (ext == u".")
        return MimeTypeOfExtOrName(QString()).comment();
    return u'[' + ext.toLower() + QStringLiteral("] ") + MimeTypeOfExtOrName(ext).comment();
}

bool MaskMatches(const QString &FileName, const QString &Mask)
{
    // "*.*" accepts names without a dot as well, which its pattern would reject.
    if (Mask.isEmpty() || Mask == QLatin1String("*") || Mask == QLatin1String("*.*"))
        return true;
    return MaskPattern(Mask).match(platform::FileNameTextForMatching(FileName)).hasMatch();
}

bool PathMatchSpec(const QString &FileName, const QString &Masks)
{
    const QStringList masks = Masks.split(QLatin1Char(';'));
    for (const QString &mask : masks) {
        const QString trimmed = mask.trimmed();
        // Empty parts, as after the last semicolon in "*.txt;", are skipped, because MaskMatches
        // takes an empty mask to fit every name. An empty list of masks therefore matches nothing.
        if (!trimmed.isEmpty() && MaskMatches(FileName, trimmed))
            return true;
    }
    return false;
}

} // namespace foundation
