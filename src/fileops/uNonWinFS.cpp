#include "fileops/uNonWinFS.h"

#include "fileops/trdNonFS.h"
#include "fileops/uArcChangeBodies.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uArcPrimedType.h"
#include "fileops/uArcSignatures.h"
#include "fileops/uArcTempFiles.h"
#include "fileops/uSevenZipFormats.h"
#include "panels/uListColumnTexts.h"
#include "platform/FileNameCodec.h"
#include "platform/FindData.h"
#include "platform/RawFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

QString QMArcErrOpenArc()
{
    return FileOpsText("QMArcErrOpenArc", "Cannot open the archive");
}

QString QMArcPlugInUsed()
{
    return FileOpsText("QMArcPlugInUsed", "Plugin used to read the archive: %1");
}

QString QMArcStatsNbrFolders()
{
    return FileOpsText("QMArcStatsNbrFolders", "Number of folders in the archive: %1");
}

QString QMArcStatsNbrFiles()
{
    return FileOpsText("QMArcStatsNbrFiles", "Number of files in the archive: %1");
}

QString QMArcStatsUnpackSize()
{
    return FileOpsText("QMArcStatsUnpackSize", "Unpacked size of the archive: %1");
}

QString QMArcStatsPackedSize()
{
    return FileOpsText("QMArcStatsPackedSize", "Packed size of the archive: %1");
}

QString QMArcErrUnsuppMethod()
{
    return FileOpsText("QMArcErrUnsuppMethod", "The compression Method is not supported");
}

QString QMArcErrBadData()
{
    return FileOpsText("QMArcErrBadData", "Data is corrupted");
}

QString QMArcErrBadArchive()
{
    return FileOpsText("QMArcErrBadArchive", "CRC error in archive data");
}

QString QMArcErrCmdFTP()
{
    return FileOpsText("QMArcErrCmdFTP", "An error occured while executing the FTP command");
}

QString QMUnexpectedError()
{
    return FileOpsText("QMUnexpectedError", "Unexpected error");
}

QString QMOpsTrdErrTermination()
{
    return FileOpsText("QMOpsTrdErrTermination", "The operation will be aborted");
}

QString QMArcErrWriteFile()
{
    return FileOpsText("QMArcErrWriteFile", "Cannot write %1");
}

QString QMArcKindText()
{
    return FileOpsText("QMArcKindText", "%1 archive");
}

QString QMArcErrWrongPassword()
{
    return FileOpsText("QMArcErrWrongPassword", "Wrong password");
}

QString QMArcErrBadDataEncrypted()
{
    return FileOpsText("QMArcErrBadDataEncrypted", "Data is corrupted in an encrypted file: is the password wrong?");
}

QString QMArcErrInArchive()
{
    return FileOpsText("QMArcErrInArchive", "Archive: %1");
}

QString QMArcErrArchiveItem()
{
    return FileOpsText("QMArcErrArchiveItem", "Item: %1");
}

QString QMArcWarnDamaged()
{
    return FileOpsText("QMArcWarnDamaged", "%1\nThe archive is damaged: only the items that could be read are listed.\n%2");
}

QString QMArcErrDictionaryTooLarge()
{
    return FileOpsText("QMArcErrDictionaryTooLarge", "%1\nThe archive needs %2 of memory to be read, more than the %3 available");
}

QString QMArcErrSpecialFile()
{
    return FileOpsText("QMArcErrSpecialFile", "%1\r\nThis item was not extracted: it is a device, a pipe or a socket, not a file");
}

QString QMArcErrHardLinkTarget()
{
    return FileOpsText("QMArcErrHardLinkTarget", "%1\r\nThis hard link was not restored: the file it links to, %2, is not extracted from the archive");
}

namespace {

// The library makes one small allocation per entry while it opens an
// archive. On a worker thread the C library grows the thread's heap by just
// what each one needs, a page at a time, asking the system for every page;
// growing it once, in pieces, to about the archive's size and giving them
// back at once leaves that room ready for the entries: their memory comes
// as they write it, without a call each. A heap keeps such room for the
// archives that follow.
void PrepareHeapForEntries(qint64 ArchiveBytes)
{
    // Below the size that start-up has the library map on its own.
    constexpr qint64 Piece = 120 * 1024;
    constexpr qint64 Most = 32 * 1024 * 1024;
    std::vector<void *> pieces;
    for (qint64 room = 0; room < std::min(ArchiveBytes * 2, Most); room += Piece)
        pieces.push_back(std::malloc(size_t(Piece)));
    for (void *piece : pieces)
        std::free(piece);
}

constexpr quint32 DirectoryBit = 0x10;
constexpr quint32 ReadOnlyBit = 0x1;
// Attribute words carrying a Unix mode in their high 16 bits say so.
constexpr quint32 UnixExtensionBit = 0x8000;
constexpr HRESULT E_ABORT = platform::MakeFailure(0x80004004u);
constexpr qint64 ProgressDisplayIntervalMs = 1000;

QString SystemErrorText(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

// The process's file-creation mask; /proc tells it without changing it.
mode_t CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    return 022;
}

// The permissions an extracted file gets: an archived Unix mode's
// permission bits only (never setuid, setgid or sticky), otherwise the
// default with read-only taking the owner's write permission; both under
// the file-creation mask.
mode_t ExtractedFileMode(quint32 Attributes, mode_t Umask)
{
    mode_t mode = 0666;
    if (Attributes & UnixExtensionBit)
        mode = mode_t((Attributes >> 16) & 0777);
    else if (Attributes & ReadOnlyBit)
        mode &= ~mode_t(S_IWUSR);
    return mode & ~Umask;
}

bool IsLinkMode(quint32 Attributes)
{
    return (Attributes & UnixExtensionBit) && ((Attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Devices, pipes and sockets: nothing a file could stand for.
bool IsSpecialMode(quint32 Attributes)
{
    if (!(Attributes & UnixExtensionBit))
        return false;
    const quint32 type = (Attributes >> 16) & S_IFMT;
    return type == S_IFCHR || type == S_IFBLK || type == S_IFIFO || type == S_IFSOCK;
}

std::function<quint64()> &AvailableMemoryProbe()
{
    static std::function<quint64()> probe;
    return probe;
}

// A number of bytes from a line "Key: N kB" of a /proc file.
quint64 KilobytesOf(const QByteArray &Text, const QByteArray &Key)
{
    for (const QByteArray &line : Text.split('\n')) {
        if (line.startsWith(Key))
            return line.mid(Key.size()).trimmed().split(' ').value(0).toULongLong() * 1024;
    }
    return 0;
}

QByteArray FileText(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The memory a new allocation can take: what the system has available,
// within the limit of this process's control group.
quint64 AvailableMemory()
{
    if (const std::function<quint64()> &probe = AvailableMemoryProbe())
        return probe();
    quint64 available = KilobytesOf(FileText(QStringLiteral("/proc/meminfo")), "MemAvailable:");
    const QByteArray group = FileText(QStringLiteral("/proc/self/cgroup")).trimmed();
    if (group.startsWith("0::")) {
        const QString folder = QStringLiteral("/sys/fs/cgroup") + QString::fromLocal8Bit(group.mid(3));
        bool limited = false;
        const quint64 limit = FileText(folder + QStringLiteral("/memory.max")).trimmed().toULongLong(&limited);
        const quint64 used = FileText(folder + QStringLiteral("/memory.current")).trimmed().toULongLong();
        if (limited)
            available = qMin(available, limit > used ? limit - used : 0);
    }
    return available;
}

// An LZMA stream declares the dictionary its decoder allocates before it
// reads any data: one larger than the memory there is is refused first.
void CheckLzmaDictionary(const QString &Path, TArchiveType Format)
{
    if (Format != atLzma && Format != atLzma86)
        return;
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(Path);
    const QByteArray head = file ? file->read(6) : QByteArray();
    const qsizetype offset = Format == atLzma86 ? 2 : 1;
    if (head.size() < offset + 4)
        return;
    const quint64 dictionary = qFromLittleEndian<quint32>(head.constData() + offset);
    const quint64 available = AvailableMemory();
    if (dictionary > available)
        throw ENonWinFSError(QMArcErrDictionaryTooLarge().arg(Path, ConvertSizeToString(double(dictionary), sdDynamic),
                                                            ConvertSizeToString(double(available), sdDynamic)));
}

// An entry's path as the list keeps it: folders separated by a backslash,
// no separator at either end.
QString ArcEntryPath(QString Path)
{
    Path.replace(u'/', u'\\');
    while (Path.endsWith(u'\\'))
        Path.chop(1);
    while (Path.startsWith(u'\\'))
        Path.remove(0, 1);
    return Path;
}

const QString PartPrefix = QStringLiteral(".qm-extract-");

// Copies the content, mode and times of the file open at In into Out.
bool CopyFileContent(int In, int Out)
{
    struct stat status {};
    if (::fstat(In, &status) != 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(In, buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(Out, buffer + done, size_t(got - done));
            if (put <= 0)
                return false;
            done += put;
        }
    }
    const timespec times[2] = {status.st_atim, status.st_mtim};
    return ::fchmod(Out, status.st_mode & 0777) == 0 && ::futimens(Out, times) == 0;
}

// Target becomes a second name of Source, or a copy of it where the file
// system cannot give one; an existing Target is replaced in one step.
bool PlaceHardLink(const QString &Source, const QString &Target, QString &Error)
{
    const QByteArray source = platform::TextToFileName(Source);
    const QString folder = QFileInfo(Target).path();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray temp = platform::TextToFileName(ArcTempFileName(folder, PartPrefix));
        if (::link(source.constData(), temp.constData()) == 0) {
            if (::rename(temp.constData(), platform::TextToFileName(Target).constData()) == 0)
                return true;
            const int error = errno;
            ::unlink(temp.constData());
            Error = SystemErrorText(error);
            return false;
        }
        if (errno != EEXIST)
            break;
    }
    if (errno != EPERM && errno != EMLINK && errno != EXDEV && errno != EOPNOTSUPP) {
        Error = SystemErrorText(errno);
        return false;
    }
    const int in = ::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const auto closeIn = qScopeGuard([in] {
        if (in >= 0)
            ::close(in);
    });
    TArcTempFile copy(folder, PartPrefix, 0600);
    if (in >= 0 && copy.IsOpen() && CopyFileContent(in, copy.Handle()) && copy.CommitAs(Target))
        return true;
    Error = SystemErrorText(copy.Error() != 0 ? copy.Error() : errno);
    return false;
}

// Puts a symbolic link with the target text LinkText at Target, replacing
// what is there, with the given time of its own.
bool PlaceSymbolicLink(const QByteArray &LinkText, const QString &Target, const timespec &Time)
{
    const QString folder = QFileInfo(Target).path();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray temp = platform::TextToFileName(ArcTempFileName(folder, PartPrefix));
        if (::symlink(LinkText.constData(), temp.constData()) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // The link's own time; what it points to is never touched.
        const timespec times[2] = {{0, UTIME_NOW}, Time};
        ::utimensat(AT_FDCWD, temp.constData(), times, AT_SYMLINK_NOFOLLOW);
        if (::rename(temp.constData(), platform::TextToFileName(Target).constData()) == 0)
            return true;
        const int error = errno;
        ::unlink(temp.constData());
        errno = error;
        return false;
    }
    return false;
}

timespec TimespecOfFileTime(quint64 FileTime)
{
    constexpr quint64 UnixEpochInFileTime = 116444736000000000ull;
    if (FileTime < UnixEpochInFileTime)
        return {0, UTIME_OMIT};
    const quint64 ticks = FileTime - UnixEpochInFileTime;
    return {time_t(ticks / 10000000u), long(ticks % 10000000u) * 100};
}

// The text of an item result of the library (n = result + 1); empty for a
// complete item.
QString ItemResultText(quint32 Code)
{
    switch (Code) {
    case 1: return {};
    case 2: return QMArcErrUnsuppMethod();
    case 3:
    case 6:
    case 7:
    case 9: return QMArcErrBadData();
    case 4:
    case 5:
    case 8: return QMArcErrBadArchive();
    case 10: return QMArcErrWrongPassword();
    case 11: return QMArcErrCmdFTP();
    default: return QMUnexpectedError();
    }
}

// The faults the library found while it read the archive's directory, one
// per line; empty for a sound archive.
QString ArchiveFaults(I7zInArchive &Archive)
{
    static const char *const flagTexts[] = {
        "Is not an archive",         "Headers error",          "Headers error in encrypted archive",
        "Unavailable start of archive", "Unconfirmed start of archive", "Unexpected end of archive",
        "There are data after the end of archive", "Unsupported method", "Unsupported feature",
        "Data error",                "CRC error",
    };
    QStringList faults;
    PROPVARIANT flags = Archive.GetArchiveProp(kpidErrorFlags);
    const quint64 bits = PropVariantToUInt64(flags);
    Archive.ClearItemProp(flags);
    for (size_t bit = 0; bit < std::size(flagTexts); ++bit) {
        if (bits & (quint64(1) << bit))
            faults.append(QString::fromLatin1(flagTexts[bit]));
    }
    PROPVARIANT error = Archive.GetArchiveProp(kpidError);
    if (error.vt == VT_BSTR)
        faults.append(PropVariantToString(error));
    Archive.ClearItemProp(error);
    return faults.join(u'\n');
}

// A property as text and number, the way the list shows it.
struct TItemProperty {
    QString Text;
    qint64 Number = 0;
};

TItemProperty ReadItemProperty(I7zInArchive &Archive, quint32 Index, PROPID PropID, TArchiveType Format)
{
    TItemProperty property;
    PROPVARIANT value = Archive.GetItemProp(Index, PropID);
    switch (value.vt) {
    case VT_EMPTY:
        if (PropID == kpidSize || PropID == kpidPackSize || PropID == kpidCRC || PropID == kpidMethod ||
            PropID == kpidHostOS)
            property.Text = QStringLiteral("0");
        else if (PropID == kpidAttrib)
            property.Number = Archive.ItemIsDirectory(Index) && !IsWithoutFolderAttributes(Format) ? DirectoryBit : 0;
        break;
    case VT_I2:
        property.Number = value.iVal;
        break;
    case VT_I4:
        property.Number = value.lVal;
        break;
    case VT_BSTR:
        property.Text = PropVariantToString(value).remove(u'\n').remove(u'\r');
        break;
    case VT_BOOL:
        property.Text = value.boolVal ? QStringLiteral("-1") : QStringLiteral("0");
        break;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
        property.Number = qint64(PropVariantToUInt64(value));
        break;
    case VT_FILETIME:
        property.Text = PropVariantToString(value);
        break;
    default:
        break;
    }
    Archive.ClearItemProp(value);
    return property;
}

quint64 FileTimeProperty(I7zInArchive &Archive, quint32 Index, quint64 Otherwise)
{
    PROPVARIANT value = Archive.GetItemProp(Index, kpidMTime);
    const quint64 time = value.vt == VT_FILETIME
                             ? quint64(value.filetime.dwHighDateTime) << 32 | value.filetime.dwLowDateTime
                             : Otherwise;
    Archive.ClearItemProp(value);
    return time;
}

QString CountText(qint64 Count)
{
    return QLocale(QLocale::English).toString(Count);
}

QString SizeText(qint64 Size)
{
    return ConvertSizeToString(double(Size), sdDynamic) + QStringLiteral(" (") +
           ConvertSizeToString(double(Size), sdB) + u')';
}

} // namespace

void SetAvailableMemoryProbe(std::function<quint64()> Probe)
{
    AvailableMemoryProbe() = std::move(Probe);
}

TArcSevenZipNonWinFS::TArcSevenZipNonWinFS(const QString &LibraryPath) : FLibraryPath(LibraryPath)
{
    FNonWinFSType = panels::nwtARCQMX;
    FRefreshNeedsReopening = true;
}

TArcSevenZipNonWinFS::~TArcSevenZipNonWinFS() = default;

// One extracted file between its creation under a temporary name and its
// arrival under the real one. The library reports the item's result and
// releases the stream in either order; the file is settled once both
// happened.
struct TArcSevenZipNonWinFS::TPendingFile {
    std::unique_ptr<TArcTempFile> Temp;
    QString Target;
    quint64 FileTime = 0;
    quint32 Attributes = 0;
    quint32 Umask = 022;
    // A link entry: its data is the link's target text.
    bool IsLink = false;
    bool StreamFreed = false;
    bool Settled = false;
    // The library's verdict on the item's data.
    std::optional<bool> Complete;
    // Why a complete file could not be put in place.
    QString Failure;

    void Settle()
    {
        if (Settled || !StreamFreed || !Complete)
            return;
        Settled = true;
        // An incomplete file goes with its temporary.
        const std::unique_ptr<TArcTempFile> temp = std::move(Temp);
        if (!*Complete)
            return;
        if (IsLink) {
            if (!PlaceLink(*temp))
                Fail(errno);
            return;
        }
        ::fchmod(temp->Handle(), ExtractedFileMode(Attributes, mode_t(Umask)));
        const timespec times[2] = {{0, UTIME_NOW}, TimespecOfFileTime(FileTime)};
        ::futimens(temp->Handle(), times);
        // The rename replaces a link at the target, never writes through it.
        if (!temp->CommitAs(Target))
            Fail(temp->Error());
    }

    bool PlaceLink(const TArcTempFile &File)
    {
        QByteArray text(PATH_MAX + 1, '\0');
        const ssize_t size = ::pread(File.Handle(), text.data(), size_t(text.size()), 0);
        if (size <= 0 || size > PATH_MAX || text.left(size).contains('\0')) {
            errno = ENAMETOOLONG;
            return false;
        }
        text.truncate(size);
        return PlaceSymbolicLink(text, Target, TimespecOfFileTime(FileTime));
    }

    void Fail(int Error)
    {
        Failure = QMArcErrWriteFile().arg(Target) + QStringLiteral("\r\n") + SystemErrorText(Error);
    }
};

void TArcSevenZipNonWinFS::ThreadGetFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths,
                                          const QString &ContainerPath, const QString &DstFullPath,
                                          const QString &NonFSRootDir)
{
    if (!InArchive || !FListing)
        throw ENonWinFSError(QMArcErrOpenArc() + u'\n' + ContainerPath);
    // The reader is shared with the panel's handler and other workers: one
    // extraction at a time.
    const std::lock_guard readerLock(FListing->ReaderLock);
    FDstExtractDirectory = QDir::cleanPath(DstFullPath) + u'/';
    FLastFolderMade.clear();
    FFoldersSwept.clear();
    FLastErrorMsg.clear();
    FRefusedEntries.clear();
    FSkipAllDamaged = false;
    FLastFilePosTaken = 0;
    FArcTickLastUpdate = 0;
    FUmask = CurrentUmask();
    FCurrentIndex.reset();
    FPasswordGiven = !Password.isEmpty();
    Thread.NbFilesDone = 0;
    // The callbacks know the worker only while it extracts.
    I7zInArchive *const reader = InArchive;
    const auto forget = qScopeGuard([reader] {
        reader->AssignProgressCallback(nullptr, {});
        reader->AssignPasswordCallback(nullptr, {});
    });
    // A password given since the archive was read (the extract dialog's).
    if (!Password.isEmpty())
        reader->AssignPassword(Password);
    InArchive->AssignProgressCallback(&Thread, [this, &Thread](void *, bool Total, qint64 Value) {
        return SevenZipProgress(Thread, Total, Value);
    });
    InArchive->AssignPasswordCallback(&Thread, [this, &Thread](void *, QString &Answer) {
        return SevenZipWorkerPassword(Thread, Answer);
    });
    TNonFSExtractionTotals totals;
    PrepareExtraction(totals, true, SrcFullPaths.isEmpty() ? nullptr : &SrcFullPaths, DstFullPath, NonFSRootDir);
    Thread.NbFilesToHandle = totals.NbFilesToHandle;
    Thread.VolTotalToDo = totals.VolTotalToDo;
    for (const QString &refused : RefusedList()) {
        ArcPathToDestPath(refused, FDstExtractDirectory);
        FRefusedEntries.append(std::exchange(FLastErrorMsg, {}));
    }
    const qsizetype skippedBefore = Thread.SkippedItems.size();
    // Until a link entry comes, only this extraction's own folders and files
    // appear below the destination.
    TrustFoldersChecked(true);
    RunExtraction(Thread, IndexesToExtract(SrcFullPaths));
    CloseNonWinFS();
    // Items left out on the user's word still leave the work incomplete.
    if (Thread.SkippedItems.size() > skippedBefore)
        Thread.MarkLastOperationFailed();
    // An item's own error first; then the cancel; then what was refused.
    if (FLastErrorMsg.isEmpty() && Thread.IsCancelled()) {
        FLastErrorMsg = ArcErrorCodeToText(E_EABORTED);
        Thread.dmLog.clear();
    }
    // What was refused for safety is told even when an error stopped the rest.
    const QString refused = FRefusedEntries.join(QStringLiteral("\r\n"));
    if (FLastErrorMsg.isEmpty())
        FLastErrorMsg = refused;
    else if (!refused.isEmpty())
        FLastErrorMsg += QStringLiteral("\r\n\r\n") + refused;
    if (!FLastErrorMsg.isEmpty())
        throw ENonWinFSError(std::exchange(FLastErrorMsg, {}));
}

// The files to extract, in the library's (ascending) order: the selected
// ones, or all; never those whose names lead out of the destination. A
// selected hard link whose original is not selected brings the original's
// content under its own name.
std::vector<quint32> TArcSevenZipNonWinFS::IndexesToExtract(const QStringList &SrcFullPaths)
{
    FHardLinks.clear();
    FWrittenAs.clear();
    FContentPlacedAt.clear();
    const QSet<QString> selected(FileList().begin(), FileList().end());
    const QSet<QString> refused(RefusedList().begin(), RefusedList().end());
    std::vector<quint32> indexes;
    QHash<QString, quint32> indexOfPath;
    const quint32 count = FListing ? quint32(FListing->Items.size()) : 0;
    for (quint32 i = 0; i < count; ++i) {
        const quint32 position = EntryOfIndex(i);
        if (position == NotListed)
            continue;
        const TArcEntry &entry = AllEntries()[position];
        if (entry.IsFolder)
            continue;
        indexOfPath.insert(entry.Path, i);
        if (refused.contains(entry.Path))
            continue;
        if (SrcFullPaths.isEmpty() || selected.contains(entry.Path))
            indexes.push_back(i);
    }
    QSet<quint32> chosen(indexes.begin(), indexes.end());
    for (const quint32 i : std::vector<quint32>(indexes)) {
        const QString original = HardLinkOriginalOf(i);
        if (original.isEmpty())
            continue;
        FHardLinks[i] = original;
        const auto found = indexOfPath.constFind(original);
        if (found == indexOfPath.cend() || chosen.contains(*found) || FHardLinks.count(*found))
            continue;
        chosen.insert(*found);
        FWrittenAs[*found] = ItemOfIndex(i);
        indexes.push_back(*found);
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

QString TArcSevenZipNonWinFS::HardLinkOriginalOf(quint32 Index) const
{
    PROPVARIANT value = InArchive->GetItemProp(Index, kpidHardLink);
    const QString original = value.vt == VT_BSTR ? ArcEntryPath(PropVariantToString(value)) : QString();
    InArchive->ClearItemProp(value);
    return original;
}

void TArcSevenZipNonWinFS::RunExtraction(TTrdNonFS &Thread, const std::vector<quint32> &Indexes)
{
    if (Indexes.empty())
        return;
    try {
        InArchive->ExtractItems(Indexes.data(), quint32(Indexes.size()), false, &Thread,
                                [this, &Thread](void *, quint32 Index, ISequentialOutStream **OutStream, qint32) {
                                    return SevenZipExtractStream(Thread, Index, OutStream);
                                });
    } catch (const E7zError &error) {
        // A write that failed (a full disk) stops the library: name the file.
        const bool writing = FPendingFile && !FPendingFile->Settled;
        if (FLastErrorMsg.isEmpty() && !Thread.IsCancelled())
            FLastErrorMsg = writing ? QMArcErrWriteFile().arg(FPendingFile->Target) + QStringLiteral("\r\n") +
                                          error.Text()
                                    : error.Text();
    }
    DiscardPendingFile();
}

HRESULT TArcSevenZipNonWinFS::SevenZipExtractStream(TTrdNonFS &Thread, quint32 Index,
                                                    ISequentialOutStream **OutStream)
{
    *OutStream = nullptr;
    // The item before, if the library left it without a result.
    DiscardPendingFile();
    if (!FLastErrorMsg.isEmpty() || Thread.IsCancelled())
        return E_ABORT;
    const PFSItem original = ItemOfIndex(Index);
    if (!original)
        return platform::S_OK;
    const auto writtenAs = FWrittenAs.find(Index);
    const PFSItem item = writtenAs == FWrittenAs.end() ? original : writtenAs->second;
    FCurrentIndex = Index;
    QString target = ArcPathToDestPath(item->FullPath(), FDstExtractDirectory);
    if (target.isEmpty()) {
        // A link written by an earlier entry would lead this one out.
        FRefusedEntries.append(std::exchange(FLastErrorMsg, {}));
        return platform::S_OK;
    }
    if (const auto link = FHardLinks.find(Index); link != FHardLinks.end())
        return RestoreHardLink(Thread, *item, target, link->second);
    const quint32 attributes = AttributesWithMode(Index, item->FileData.dwFileAttributes);
    if (IsLinkMode(attributes))
        TrustFoldersChecked(false);
    if (IsSpecialMode(attributes)) {
        FRefusedEntries.append(QMArcErrSpecialFile().arg(ShownPath(item->FullPath())));
        return platform::S_OK;
    }
    bool failed = false;
    std::unique_ptr<TArcTempFile> temp = SevenZipDestStream(Thread, *item, target, failed);
    if (failed) {
        ShowStreamFailure(Thread, target);
        return E_ABORT;
    }
    if (!temp)
        return platform::S_OK;
    FContentPlacedAt.insert(original->FullPath(), target);
    Thread.CurFilenameTo = target;
    Thread.CurFilenameFrom = ShownPath(item->FullPath());
    Thread.CurFileVolToHandle = item->Extras().UnpSize;
    Thread.CurFileVolDone = 0;
    auto pending = std::make_shared<TPendingFile>();
    pending->Temp = std::move(temp);
    pending->Target = target;
    pending->FileTime = item->Extras().FileTime;
    pending->Attributes = attributes;
    pending->Umask = FUmask;
    pending->IsLink = IsLinkMode(pending->Attributes);
    FPendingFile = pending;
    // The stream writes through the file's own descriptor, which the
    // pending file keeps open until the stream is gone. The release may
    // come after this handler went: it holds the file only.
    *OutStream = NewOutStream(
        [pending](const void *Data, quint32 Size) {
            TArcTempFile &temp = *pending->Temp;
            return temp.Write(Data, Size) ? platform::S_OK : platform::HResultFromWin32(quint32(temp.Error()));
        },
        [pending] {
            pending->StreamFreed = true;
            pending->Settle();
        });
    ++Thread.NbFilesDone;
    return platform::S_OK;
}

bool TArcSevenZipNonWinFS::PrepareDestination(TTrdNonFS &Thread, const TFSItem &Item, QString &Target, bool &Failed)
{
    Failed = false;
    const QString folder = QFileInfo(Target).path();
    if (folder != FLastFolderMade) {
        if (!platform::MakeFolderPath(folder)) {
            Failed = true;
            FLastErrorMsg = ArcErrorCodeToText(E_ECREATE) + QStringLiteral("\r\n") + folder;
            return false;
        }
        FLastFolderMade = folder;
        if (!FFoldersSwept.contains(folder)) {
            FFoldersSwept.insert(folder);
            RemoveLeftoversOfDeadWriters(folder);
        }
    }
    struct stat status {};
    // A new name that is taken as well is asked about again.
    while (::lstat(platform::TextToFileName(Target).constData(), &status) == 0) {
        if (Thread.ActOnExistingDestination == aqSilent)
            return Thread.OverwritesSilently();
        Thread.DoOverwrite = false;
        const QDateTime time = UTCFileTimeToDateTime(Item.Extras().FileTime);
        const TDlgMessModalResult answer =
            Thread.AskOverwrite(Target, FDstExtractDirectory, Item.Extras().UnpSize, time);
        if (const std::optional<bool> write = Thread.TakeOverwriteAnswer(answer, Target))
            return *write;
    }
    return true;
}

std::unique_ptr<TArcTempFile> TArcSevenZipNonWinFS::SevenZipDestStream(TTrdNonFS &Thread, const TFSItem &Item,
                                                                       QString &Target, bool &Failed)
{
    if (!PrepareDestination(Thread, Item, Target, Failed))
        return nullptr;
    auto temp = std::make_unique<TArcTempFile>(QFileInfo(Target).path(), PartPrefix, 0600);
    if (temp->IsOpen())
        return temp;
    Failed = true;
    FLastErrorMsg = ArcErrorCodeToText(E_ECREATE) + QStringLiteral("\r\n") + Target + QStringLiteral("\r\n") +
                    SystemErrorText(temp->Error());
    return nullptr;
}

HRESULT TArcSevenZipNonWinFS::RestoreHardLink(TTrdNonFS &Thread, const TFSItem &Item, QString Target,
                                              const QString &Original)
{
    Thread.CurFilenameFrom = ShownPath(Item.FullPath());
    Thread.CurFilenameTo = Target;
    const QString source = FContentPlacedAt.value(Original);
    // Only a file this extraction wrote, still below the destination, is
    // linked to: never one that was there before.
    struct stat status {};
    if (source.isEmpty() || !DestPathStaysBelow(source, FDstExtractDirectory) ||
        ::lstat(platform::TextToFileName(source).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        FRefusedEntries.append(QMArcErrHardLinkTarget().arg(ShownPath(Item.FullPath()), ShownPath(Original)));
        return platform::S_OK;
    }
    ++Thread.NbFilesDone;
    // The link's own name already received the content.
    if (source == Target)
        return platform::S_OK;
    bool failed = false;
    if (!PrepareDestination(Thread, Item, Target, failed)) {
        if (failed) {
            ShowStreamFailure(Thread, Target);
            return E_ABORT;
        }
        return platform::S_OK;
    }
    QString error;
    if (!PlaceHardLink(source, Target, error)) {
        FLastErrorMsg = QMArcErrWriteFile().arg(Target) + QStringLiteral("\r\n") + error;
        ShowStreamFailure(Thread, Target);
        return E_ABORT;
    }
    FContentPlacedAt.insert(Item.FullPath(), Target);
    return platform::S_OK;
}

void TArcSevenZipNonWinFS::ShowStreamFailure(TTrdNonFS &Thread, const QString &Target)
{
    Thread.dmAnyMessage = FLastErrorMsg + QStringLiteral("\r\n") + QMOpsTrdErrTermination();
    Thread.DisplayMessage(msgError, Target, FDstExtractDirectory);
    Thread.TerminateThread();
    FLastErrorMsg.clear();
}

HRESULT TArcSevenZipNonWinFS::SevenZipProgress(TTrdNonFS &Thread, bool Total, qint64 Value)
{
    if (!Total && Value < 0) {
        SevenZipItemResult(Thread, quint32(-Value));
        return platform::S_OK;
    }
    // A cancel, or an item that failed, stops the library here.
    if (Thread.IsCancelled() || !FLastErrorMsg.isEmpty())
        return E_ABORT;
    if (Total) {
        Thread.VolTotalToDo = Value;
        FArcTickLastUpdate = 0;
    } else if (Value != 0) {
        // A pause holds the library between blocks of data.
        if (Thread.CheckPauseAndCancel())
            return E_ABORT;
        Thread.VolTotalDone = Value;
        Thread.CurFileVolDone += Value - FLastFilePosTaken;
        FLastFilePosTaken = Value;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (FArcTickLastUpdate != 0 && now - FArcTickLastUpdate <= ProgressDisplayIntervalMs)
        return platform::S_OK;
    Thread.UpdateProgress();
    FArcTickLastUpdate = now;
    return platform::S_OK;
}

void TArcSevenZipNonWinFS::SevenZipItemResult(TTrdNonFS &Thread, quint32 Code)
{
    if (FPendingFile && !FPendingFile->Complete) {
        FPendingFile->Complete = Code == 1;
        FPendingFile->Settle();
        if (!FPendingFile->Failure.isEmpty() && FLastErrorMsg.isEmpty())
            FLastErrorMsg = FPendingFile->Failure;
    }
    // Bad data in an encrypted item is what a wrong password gives; a
    // decoder that fails before its first item leaves only the password
    // to tell it.
    const bool badData = Code >= 3 && Code <= 7;
    QString text = ItemResultText(Code);
    if (badData && (FCurrentIndex ? CurrentItemIsEncrypted() : FPasswordGiven))
        text = QMArcErrBadDataEncrypted();
    if (text.isEmpty() || !FLastErrorMsg.isEmpty())
        return;
    const PFSItem item = FCurrentIndex ? ItemOfIndex(*FCurrentIndex) : nullptr;
    QString message = text + QStringLiteral("\r\n") + QMArcErrInArchive().arg(FLongNonFSPath);
    if (item)
        message += QStringLiteral("\r\n") + QMArcErrArchiveItem().arg(ShownPath(item->FullPath()));
    if (!Thread.dmLog.isEmpty())
        Thread.dmLog += QStringLiteral("\r\n");
    Thread.dmLog += Thread.CurFilenameFrom + QStringLiteral(" - ") + text;
    // One damaged item of a plain archive need not cost the others; a
    // wrong password would fail every item, so it stops the extraction.
    const bool skippable = item && Code >= 2 && Code <= 9 && text != QMArcErrBadDataEncrypted();
    if (!skippable) {
        FLastErrorMsg = message;
        return;
    }
    if (SkipDamagedItem(Thread, message))
        Thread.SkippedItems.append(ShownPath(item->FullPath()) + QStringLiteral(" - ") + text);
}

bool TArcSevenZipNonWinFS::SkipDamagedItem(TTrdNonFS &Thread, const QString &Message)
{
    if (FSkipAllDamaged)
        return true;
    const QString question =
        Message + QStringLiteral("\r\n\r\n") +
        FileOpsText("QMArcAskSkipDamaged", "Ignore skips this item and goes on with the others.");
    switch (Thread.DisplayMessageDirect({btCancel, btIgnore, btIgnoreAll}, dtError, question, QString())) {
    case dmmrIgnoreAll: FSkipAllDamaged = true; return true;
    case dmmrIgnore: return true;
    default:
        // Stops the extraction; the end message still names what was
        // refused for safety.
        FLastErrorMsg = ArcErrorCodeToText(E_EABORTED);
        return false;
    }
}

// Formats that keep the Unix mode apart (tar) give it with the attributes.
quint32 TArcSevenZipNonWinFS::AttributesWithMode(quint32 Index, quint32 Attributes) const
{
    if (Attributes & UnixExtensionBit)
        return Attributes;
    PROPVARIANT value = InArchive->GetItemProp(Index, kpidPosixAttrib);
    if (value.vt == VT_UI4)
        Attributes |= UnixExtensionBit | (value.ulVal & 0xFFFFu) << 16;
    InArchive->ClearItemProp(value);
    return Attributes;
}

bool TArcSevenZipNonWinFS::CurrentItemIsEncrypted() const
{
    if (!FCurrentIndex || !InArchive)
        return false;
    PROPVARIANT value = InArchive->GetItemProp(*FCurrentIndex, kpidEncrypted);
    const bool encrypted = value.vt == VT_BOOL && value.boolVal != 0;
    InArchive->ClearItemProp(value);
    return encrypted;
}

// An item without a result is incomplete: its file goes as soon as the
// library lets go of it.
void TArcSevenZipNonWinFS::DiscardPendingFile()
{
    if (!FPendingFile)
        return;
    if (!FPendingFile->Complete)
        FPendingFile->Complete = false;
    FPendingFile->Settle();
    if (!FPendingFile->Failure.isEmpty() && FLastErrorMsg.isEmpty())
        FLastErrorMsg = FPendingFile->Failure;
    FPendingFile.reset();
}

HRESULT TArcSevenZipNonWinFS::SevenZipWorkerPassword(TTrdNonFS &Thread, QString &Answer)
{
    if (Thread.AskPassword() != dmmrOK)
        return E_ABORT;
    Answer = Thread.PassWord;
    Password = Answer;
    FPasswordGiven = true;
    return platform::S_OK;
}

TArchiveType TArcSevenZipNonWinFS::DetectArchiveType(const QString &Path)
{
    bLastCheckedArcType = atUnk;
    FLastCheckedFilename = Path;
    // A typed path's file was read on the look-up's worker.
    if (const std::optional<TArchiveType> primed = TakePrimedArchiveType(Path)) {
        bLastCheckedArcType = *primed;
    } else {
        const std::unique_ptr<QFile> file = platform::OpenFileForReading(Path);
        if (!file)
            throw ENonWinFSError(QStringLiteral("%1\n%2").arg(Path, SystemErrorText(errno)));
        bLastCheckedArcType = fileops::DetectArchiveType(*file);
    }
    FPluginName = QStringLiteral("7zdll-") + ShortNameForType(bLastCheckedArcType);
    return bLastCheckedArcType;
}

void TArcSevenZipNonWinFS::SetClassIDForType(TArchiveType Type)
{
    if (const std::optional<GUID> id = ClassIDForType(Type))
        ClassID = *id;
    Plugin = FLibraryPath;
}

void TArcSevenZipNonWinFS::SetCapsForType(TArchiveType Type)
{
    FNonFSCaps = CapsForType(Type);
}

void TArcSevenZipNonWinFS::ThreadPutFiles(TTrdNonFS &Thread, const QStringList &, const QString &, const QString &)
{
    const auto *multi = qobject_cast<TTrdMultiArc *>(&Thread);
    if (!multi)
        throw ENonWinFSError(ArcErrorCodeToText(E_NOT_SUPPORTED));
    ThreadCreateArchives(Thread, multi->CompressionInfos, FLibraryPath);
}

QString TArcSevenZipNonWinFS::ChangedArchive(const TTrdNonFS &Thread) const
{
    return Thread.aContainerPath.isEmpty() ? CurrentFileDealingWith : Thread.aContainerPath;
}

void TArcSevenZipNonWinFS::ThreadRenameItem(TTrdNonFS &Thread, const QString &ItemPath, const QString &NewFullPath)
{
    ThreadRenameInArchive(Thread, ChangedArchive(Thread), ItemPath, NewFullPath, Password, FLibraryPath);
}

void TArcSevenZipNonWinFS::ThreadAddItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths, bool CreateDir)
{
    ThreadAddToArchive(Thread, ChangedArchive(Thread), SrcFullPaths, Thread.adstFullPath, CreateDir, Password,
                       FLibraryPath);
}

void TArcSevenZipNonWinFS::ThreadDeleteItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths)
{
    ThreadDeleteFromArchive(Thread, ChangedArchive(Thread), SrcFullPaths, Password, FLibraryPath);
}

TArchiveListing::~TArchiveListing()
{
    if (Reader)
        Reader->Close();
}

bool TArchiveListing::IsCurrent() const
{
    struct stat status {};
    return platform::StatPath(Path, status) && status.st_dev == Identity.st_dev && status.st_ino == Identity.st_ino &&
           status.st_size == Identity.st_size && status.st_mtim.tv_sec == Identity.st_mtim.tv_sec &&
           status.st_mtim.tv_nsec == Identity.st_mtim.tv_nsec && status.st_ctim.tv_sec == Identity.st_ctim.tv_sec &&
           status.st_ctim.tv_nsec == Identity.st_ctim.tv_nsec;
}

void TArcSevenZipNonWinFS::ShareListing(std::shared_ptr<TArchiveListing> Listing)
{
    // Entries not yet given a record are made from their own listing: they
    // go with it until the new one is opened.
    if (Listing != FListing) {
        ClearItemLists();
        FEntryOfIndex.clear();
    }
    FListing = std::move(Listing);
}

void TArcSevenZipNonWinFS::OpenNonWinFS(const QString &NonWinFSPath)
{
    if (!FListing || FListing->Path != NonWinFSPath || !FListing->IsCurrent()) {
        std::shared_ptr<TArchiveListing> fresh = ReadListing(NonWinFSPath);
        // The entries read their paths from the listing they were made from.
        ClearItemLists();
        FListing = std::move(fresh);
    }
    const TArchiveType format = FListing->Format;
    bLastCheckedArcType = format;
    FLastCheckedFilename = NonWinFSPath;
    FPluginName = QStringLiteral("7zdll-") + ShortNameForType(format);
    FLongNonFSPath = NonWinFSPath;
    FShortNonFSPath = NonWinFSPath;
    SetClassIDForType(format);
    SetCapsForType(format);
    InArchive = FListing->Reader.get();
    const std::vector<TListedArcEntry> &items = FListing->Items;
    FEntryOfIndex.clear();
    if (!std::all_of(items.cbegin(), items.cend(), [](const TListedArcEntry &Listed) { return Listed.Listed; }))
        FEntryOfIndex.assign(items.size(), NotListed);
    ClearItemLists();
    for (quint32 i = 0; i < quint32(items.size()); ++i) {
        const TListedArcEntry &listed = items[i];
        if (!listed.Listed)
            continue;
        if (!FEntryOfIndex.empty())
            FEntryOfIndex[i] = quint32(AllEntries().size());
        TArcEntry entry(listed.FullPath);
        entry.Source = i;
        entry.FromSource = true;
        entry.IsFolder = listed.IsFolder;
        AddArcEntry(entry);
    }
    FLastErrorMsg = FListing->Faults;
    TArcBaseNonWinFS::OpenNonWinFS(NonWinFSPath);
}

std::shared_ptr<TArchiveListing> TArcSevenZipNonWinFS::ReadListing(const QString &NonWinFSPath)
{
    const bool cached = bLastCheckedArcType != atUnk && FLastCheckedFilename == NonWinFSPath;
    const TArchiveType format = cached ? bLastCheckedArcType : DetectArchiveType(NonWinFSPath);
    if (format == atUnk)
        throw ENonWinFSError(ArcErrorCodeToText(E_UNKNOWN_FORMAT));
    CheckLzmaDictionary(NonWinFSPath, format);
    FLongNonFSPath = NonWinFSPath;
    auto listing = std::make_shared<TArchiveListing>();
    listing->Path = NonWinFSPath;
    listing->Format = format;
    platform::StatPath(NonWinFSPath, listing->Identity);
    const quint64 arcTime = listing->Identity.st_mtim.tv_sec != 0
                                ? platform::UnixTimeToFileTime(listing->Identity.st_mtim.tv_sec,
                                                               quint32(listing->Identity.st_mtim.tv_nsec))
                                : 0;
    SetClassIDForType(format);
    try {
        listing->Reader = CreateInArchiveFor(Plugin);
        listing->Reader->AssignPasswordCallback(this,
                                                [this](void *, QString &Answer) { return SevenZipPassword(Answer); });
        listing->Reader->AssignPassword(Password);
        SetForcedClassID(ClassID);
        PrepareHeapForEntries(listing->Identity.st_size);
        listing->Reader->OpenArchiveFile(NonWinFSPath);
    } catch (const E7zError &error) {
        InArchive = nullptr;
        FLastErrorMsg = QMArcErrOpenArc() + u'\n' + NonWinFSPath + u'\n' + error.Text();
        throw ENonWinFSError(FLastErrorMsg);
    }
    // The question was for this open: later ones come from the worker
    // that extracts.
    listing->Reader->AssignPasswordCallback(nullptr, {});
    ReadItems(*listing, InnerNameForType(NonWinFSPath, format), arcTime);
    return listing;
}

// The entries' paths go one after another into shared blocks, and each
// distinct pair of host and method texts is kept once: the worker's heap
// does not grow by one text per entry.
struct TArcSevenZipNonWinFS::TEntryTexts {
    explicit TEntryTexts(std::vector<THostAndMethod> &Texts) : Texts(Texts) {}

    quint32 IndexOf(const QString &HostOS, const QString &Method)
    {
        // Entries mostly repeat the texts of the one before.
        if (HostOS == Texts[Last].HostOS && Method == Texts[Last].Method)
            return Last;
        const std::pair<QString, QString> key(HostOS, Method);
        const auto known = Known.constFind(key);
        if (known != Known.cend())
            return Last = *known;
        Last = quint32(Texts.size());
        Texts.push_back({HostOS, Method});
        Known.insert(key, Last);
        return Last;
    }

    panels::TSharedTextBlocks<QString> Paths;
    std::vector<THostAndMethod> &Texts;
    QHash<std::pair<QString, QString>, quint32> Known{{{}, 0}};
    quint32 Last = 0;
};

void TArcSevenZipNonWinFS::ReadItems(TArchiveListing &Listing, const QString &InnerName, quint64 ArcTime)
{
    I7zInArchive &reader = *Listing.Reader;
    const quint32 count = reader.GetNumberOfItems();
    Listing.Items.resize(count);
    TEntryTexts texts(Listing.Texts);
    QStringList unreadable;
    for (quint32 i = 0; i < count; ++i) {
        try {
            Listing.Items[i] = ReadItem(reader, i, count, Listing.Format, texts, InnerName, ArcTime);
        } catch (const std::exception &error) {
            unreadable.append(QStringLiteral("#%1: %2").arg(i).arg(QString::fromStdString(error.what())));
        }
    }
    // The readable entries stay listed; the others, and what the library
    // found damaged, are named for the user.
    const QString faults = ArchiveFaults(reader);
    if (!faults.isEmpty())
        unreadable.prepend(faults);
    if (!unreadable.isEmpty())
        Listing.Faults = QMArcWarnDamaged().arg(Listing.Path, unreadable.join(u'\n'));
}

namespace {

// The name of an entry: the end of its path, sharing its text.
QString NameOfEntry(const QString &FullPath)
{
    return panels::TSharedTextBlocks<QString>::Tail(FullPath, FullPath.size() - FullPath.lastIndexOf(u'\\') - 1);
}

} // namespace

TListedArcEntry TArcSevenZipNonWinFS::ReadItem(I7zInArchive &Reader, quint32 Index, quint32 Count,
                                              TArchiveType Format, TEntryTexts &Texts, const QString &InnerName,
                                              quint64 ArcTime)
{
    TListedArcEntry entry;
    // Inside an archive folders are separated by a backslash.
    QString path = ArcEntryPath(Reader.GetItemFullPath(Index));
    if (path.isEmpty() && (Format == atMub || Format == atFLV))
        path = InnerName + u'.' + ReadItemProperty(Reader, Index, kpidExtension, Format).Text;
    if (path.isEmpty()) {
        if (Count != 1)
            return entry;
        path = InnerName;
    }
    entry.Listed = true;
    entry.FullPath = Texts.Paths.Add({path});
    const QString name = NameOfEntry(entry.FullPath);
    entry.IsLink = name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
    quint32 attributes = quint32(ReadItemProperty(Reader, Index, kpidAttrib, Format).Number);
    if (Format == atXar && attributes == DirectoryBit && name == u"[TOC].xml")
        attributes = 0;
    entry.Attributes = attributes;
    entry.IsFolder = attributes & DirectoryBit;
    if (!entry.IsFolder) {
        entry.PackSize = ReadItemProperty(Reader, Index, kpidPackSize, Format).Number;
        entry.UnpSize = ReadItemProperty(Reader, Index, kpidSize, Format).Number;
    }
    entry.HostAndMethod = Texts.IndexOf(ReadItemProperty(Reader, Index, kpidHostOS, Format).Text,
                                        ReadItemProperty(Reader, Index, kpidMethod, Format).Text);
    entry.FileTime = FileTimeProperty(Reader, Index, ArcTime);
    entry.FileCRC = quint32(ReadItemProperty(Reader, Index, kpidCRC, Format).Number);
    return entry;
}

// The handler's own record of a listed entry; the listing's stays as it is
// for the other handlers that share it.
PFSItem TArcSevenZipNonWinFS::CopyOfListedItem(const TListedArcEntry &Listed,
                                               const std::vector<THostAndMethod> &Texts)
{
    const PFSItem item = NewArcItem();
    item->IsFileSystem = true;
    item->SetFullPath(Listed.FullPath);
    item->DisplayName = NameOfEntry(Listed.FullPath);
    item->IsLink = Listed.IsLink;
    item->FileData.dwFileAttributes = Listed.Attributes;
    item->IsFolder = Listed.IsFolder;
    // Details are not loaded for a file; a folder's size is not computed.
    item->LVSize = Listed.IsFolder ? -1 : -10;
    panels::TFSItemExtras &extras = item->ExtrasToSet();
    extras.PackSize = Listed.PackSize;
    extras.UnpSize = Listed.UnpSize;
    const THostAndMethod &texts = Texts[Listed.HostAndMethod];
    extras.HostOS = texts.HostOS;
    extras.FileTime = Listed.FileTime;
    extras.Method = texts.Method;
    extras.FileCRC = Listed.FileCRC;
    return item;
}

// Every entry without a record is one of the listing's: the folders added
// for them are made with theirs.
PFSItem TArcSevenZipNonWinFS::MakeRecord(const TArcEntry &Entry)
{
    return CopyOfListedItem(FListing->Items[Entry.Source], FListing->Texts);
}

TArcBaseNonWinFS::TEntrySizes TArcSevenZipNonWinFS::SourceSizes(quint32 Source) const
{
    const TListedArcEntry &listed = FListing->Items[Source];
    return {listed.UnpSize, listed.PackSize};
}

quint32 TArcSevenZipNonWinFS::EntryOfIndex(quint32 Index) const
{
    if (!FEntryOfIndex.empty())
        return Index < FEntryOfIndex.size() ? FEntryOfIndex[Index] : NotListed;
    // Every index listed: the listing's entries come first, in its order.
    const bool listed = FListing && Index < FListing->Items.size() && Index < AllEntries().size();
    return listed ? Index : NotListed;
}

PFSItem TArcSevenZipNonWinFS::ItemOfIndex(quint32 Index)
{
    const quint32 position = EntryOfIndex(Index);
    return position == NotListed ? nullptr : RecordOf(AllEntries()[position]);
}

void TArcSevenZipNonWinFS::CloseNonWinFS()
{
    // The listing, and the library's reader in it, stay for the workers that
    // share them; they go with the last handler that holds them.
    InArchive = nullptr;
}

bool TArcSevenZipNonWinFS::CanYouHandleThis(const QString &FilePath)
{
    const TArchiveType format = DetectArchiveType(FilePath);
    CloseNonWinFS();
    return format != atUnk;
}

// The library asks while it opens or extracts on this thread; the question
// can only be put on the GUI thread.
HRESULT TArcSevenZipNonWinFS::SevenZipPassword(QString &Answer)
{
    constexpr HRESULT E_ABORT = platform::MakeFailure(0x80004004u);
    // A copy: the question runs the event loop, which may register others.
    const std::function<bool(const QString &, QString &)> ask = NonFSScreenHooks().AskPassword;
    QCoreApplication *app = QCoreApplication::instance();
    if (!ask || !app)
        return E_ABORT;
    QString typed;
    bool given = false;
    const auto askNow = [&] { given = ask(FLongNonFSPath, typed); };
    if (QThread::currentThread() == app->thread())
        askNow();
    else if (AsksThroughGuiThread)
        QMetaObject::invokeMethod(app, askNow, Qt::BlockingQueuedConnection);
    if (!given)
        return E_ABORT;
    Answer = typed;
    Password = Answer;
    return platform::S_OK;
}

QString TArcSevenZipNonWinFS::ContainerKindText() const
{
    return QMArcKindText().arg(ShortNameForType(bLastCheckedArcType));
}

QString TArcSevenZipNonWinFS::GetItemsProperties(bool FullArchive, PFSItem Item)
{
    QStringList lines;
    if (!FullArchive && Item) {
        CalcDirSize(Item);
        const auto line = [](const QString &Name, const QString &Value) -> QString {
            return Name + QStringLiteral(" - ") + Value;
        };
        lines << line(panels::QMListColName, GetItemText(Item, 0)) << line(panels::QMListColType, GetItemText(Item, 2))
              << line(QMListColPackedSize(), SizeText(Item->Extras().PackSize))
              << line(panels::QMListColSize, SizeText(Item->Extras().UnpSize)) << line(QMListColCRC(), GetItemText(Item, 4))
              << line(QMListColDate(), GetItemText(Item, 5)) << line(QMListColMethod(), GetItemText(Item, 6))
              << line(panels::QMListColAttrs, GetItemText(Item, 7)) << QString();
    }
    qint64 folders = 0;
    qint64 files = 0;
    qint64 unpacked = 0;
    qint64 packed = 0;
    for (const TArcEntry &entry : AllEntries()) {
        if (entry.IsFolder) {
            ++folders;
        } else {
            ++files;
            const TEntrySizes sizes = SizesOf(entry);
            unpacked += sizes.Unpacked;
            packed += sizes.Packed;
        }
    }
    lines << QMArcPlugInUsed().arg(FPluginName) << QMArcStatsNbrFolders().arg(CountText(folders))
          << QMArcStatsNbrFiles().arg(CountText(files)) << QMArcStatsUnpackSize().arg(SizeText(unpacked))
          << QMArcStatsPackedSize().arg(SizeText(packed));
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace fileops
