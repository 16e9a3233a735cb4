/*
 * Gives the archive engine a COM-like stream over one file or a chain of numbered volumes, and
 * offers a mask search over a folder. The stream keeps its logical position in FArcPosition; Read
 * dispatches to a single-file or a volume-spanning path, while Write, SetSize and Flush act on the
 * first file only. FStream, FStreamName and FVolumeSize are parallel lists with one slot per
 * volume, and later volumes are opened when a read first reaches them. The search collects
 * matching names in FindFirstEntry, and FindNextEntry then reads the details of one name after
 * another.
 */
#include "fileops/uSevenZipStream.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/WinConstants.h"

#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "platform/RawFile.h"

#include <cerrno>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

namespace {

constexpr quint32 ERROR_NEGATIVE_SEEK = 131;
// Attribute words carrying a Unix mode in their high 16 bits say so with this bit.
constexpr quint32 FILE_ATTRIBUTE_UNIX_EXTENSION = 0x8000;

// An errno of zero becomes EIO, so a failure that set no errno, such as a short write, is still
// reported with an error number.
HRESULT FailureOfErrno(int Error)
{
    return platform::HResultFromWin32(quint32(Error != 0 ? Error : EIO));
}

// The open(2) flags of a mode, or -1 for a mode that opens nothing.
int OpenFlagsOf(quint16 Mode)
{
    if (Mode == TUnicodeFileStream::fmCreate)
        return O_RDWR | O_CREAT | O_TRUNC;
    // The low two bits choose the access and bits 4 to 7 the sharing. Sharing is only checked for
    // range and has no effect on the flags: 0x42 gives O_RDWR, 0x50 is refused.
    const int access = Mode & 0x3;
    const int sharing = Mode & 0xF0;
    if (access == 3 || sharing > 0x40)
        return -1;
    return access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
}

QIODevice::OpenMode QtModeOf(int Flags)
{
    const int access = Flags & O_ACCMODE;
    const QIODevice::OpenMode mode = access == O_RDONLY  ? QIODevice::ReadOnly
                                     : access == O_WRONLY ? QIODevice::WriteOnly
                                                          : QIODevice::ReadWrite;
    // Unbuffered keeps QFile from holding written bytes back, so a write error shows up in the
    // write call itself.
    return mode | QIODevice::Unbuffered;
}

// Only the permission bits of an archived Unix mode, never setuid, setgid
// or sticky; without one, read-only takes the owner's write permission.
void ApplyAttributes(const QString &FileName, quint32 Attributes)
{
    const QByteArray path = platform::TextToFileName(FileName);
    // An attribute word of 0x81A48000 has the mode 0x81A4 in its high half, octal 100644, and so
    // sets 0644.
    if (Attributes & FILE_ATTRIBUTE_UNIX_EXTENSION) {
        ::chmod(path.constData(), mode_t((Attributes >> 16) & 0777));
        return;
    }
    struct stat status {};
    if ((Attributes & platform::FILE_ATTRIBUTE_READONLY) && ::stat(path.constData(), &status) == 0)
        ::chmod(path.constData(), status.st_mode & 07777 & ~mode_t(S_IWUSR));
}

// Packs a local time into the DOS format: the date in the high 16 bits, the time in the low 16,
// seconds in steps of two. 2024-03-05 14:30:20 gives 0x586573CA. An invalid time or a year before
// 1980 gives 0, since the year is stored as an offset from 1980.
quint32 DosDateTime(const QDateTime &Local)
{
    if (!Local.isValid() || Local.date().year() < 1980)
        return 0;
    const QDate date = Local.date();
    const QTime time = Local.time();
    return quint32(date.year() - 1980) << 25 | quint32(date.month()) << 21 | quint32(date.day()) << 16 |
           quint32(time.hour()) << 11 | quint32(time.minute()) << 5 | quint32(time.second() / 2);
}

} // namespace

// Reports no error itself: after a refused mode or a failed open the object is simply not open, so
// callers must check isOpen().
TUnicodeFileStream::TUnicodeFileStream(const QString &FileName, quint16 Mode) : QFile(FileName)
{
    const int flags = OpenFlagsOf(Mode);
    if (flags < 0)
        return;
    const int fd = ::open(platform::TextToFileName(FileName).constData(), flags | O_CLOEXEC, 0666);
    // With AutoCloseHandle the QFile closes the descriptor later; only when it did not take the
    // descriptor over must it be closed here.
    if (fd >= 0 && !open(fd, QtModeOf(flags), QFileDevice::AutoCloseHandle))
        ::close(fd);
}

QString VolumeName(const QString &FirstVolume, int Number)
{
    const qsizetype dot = FirstVolume.lastIndexOf(u'.');
    const QString base = dot < 0 ? FirstVolume : FirstVolume.left(dot);
    // Pads to at least three digits and cuts nothing: after "a.7z.001", number 2 gives "a.7z.002"
    // and number 1000 gives "a.7z.1000".
    return base + u'.' + QString::number(Number).rightJustified(3, u'0');
}

T7zStream::T7zStream(QFile *Stream, const QString &ArcName, bool LookForParts, void *Sender,
                     T7zStreamFreedCallback Callback, TStreamOwnership Ownership, bool ApplyDateAndAttr,
                     quint32 dwLowDateTime, quint32 dwHighDateTime, quint32 AttrToApply)
    : FStream{Stream}, FStreamName{ArcName}, FVolumeSize{0}, FOwnership(Ownership), F7zStreamFreedSender(Sender),
      F7zStreamFreedCallback(std::move(Callback)), FArcName(ArcName), FApplyDateAndAttr(ApplyDateAndAttr),
      FdwLowDateTime(dwLowDateTime), FdwHighDateTime(dwHighDateTime), FAttrToApply(AttrToApply)
{
    // The whole chain is known before the engine asks its size: readers
    // that check the size at open would otherwise see volume 1 alone.
    if (LookForParts)
        FMultivolume = FindNextParts();
}

T7zStream::~T7zStream()
{
    // A first file that is not owned stays open and gets neither date nor attributes. The callback
    // comes last, after the files this stream closes are closed.
    if (FOwnership == soOwned) {
        for (int i = 0; i < int(FStream.size()); ++i)
            StampAndClose(i);
    }
    // Later volumes are always the adapter's own.
    FOpenedVolumes.clear();
    if (F7zStreamFreedCallback)
        F7zStreamFreedCallback(F7zStreamFreedSender);
}

// The order matters: the time is set through the open file after the last write, which would
// otherwise change it again, and the attributes are applied by name once the file is closed. An
// empty slot returns early and is not stamped.
void T7zStream::StampAndClose(int Index)
{
    QFile *volume = FStream[size_t(Index)];
    if (!volume)
        return;
    if (FApplyDateAndAttr && volume->isOpen()) {
        const quint64 fileTime = (quint64(FdwHighDateTime) << 32) | FdwLowDateTime;
        volume->setFileTime(UTCFileTimeToDateTime(fileTime), QFileDevice::FileModificationTime);
    }
    volume->close();
    // Only the first file is deleted by hand. Later volumes belong to FOpenedVolumes, and deleting
    // them here would free them twice.
    if (Index == 0)
        delete volume;
    FStream[size_t(Index)] = nullptr;
    if (FApplyDateAndAttr && FAttrToApply != 0)
        ApplyAttributes(FStreamName.value(Index), FAttrToApply);
}

// Extends the three lists by the volumes that follow the first, stopping at the first number that
// is missing or not a regular file. With .001, .002, .003 and .005 present the chain ends at .003.
// Only names ending in "000" or "001" start a chain, and the result is true only when a further
// volume was found.
bool T7zStream::FindNextParts()
{
    const QString fileName = FArcName.section(u'/', -1);
    const QString extension = fileName.contains(u'.') ? fileName.section(u'.', -1) : QString();
    if (extension != u"000" && extension != u"001")
        return false;
    for (int number = extension.toInt() + 1;; ++number) {
        const QString name = VolumeName(FArcName, number);
        struct stat volume {};
        if (!platform::StatPath(name, volume) || !S_ISREG(volume.st_mode))
            break;
        FStreamName.append(name);
        FVolumeSize.push_back(volume.st_size);
    }
    // The new slots stay null until OpenVolume fills them, so a long chain does not hold all its
    // files open from the start.
    FStream.resize(size_t(FStreamName.size()), nullptr);
    return FStreamName.size() > 1;
}

// False has two meanings that callers tell apart by the name: a volume that cannot be opened has
// its name cleared, which also makes later attempts fail at once, while an empty volume keeps its
// name and stays open.
bool T7zStream::OpenVolume(int Index)
{
    if (Index < 0 || Index >= int(FStream.size()))
        return false;
    if (FStream[size_t(Index)])
        return true;
    std::unique_ptr<QFile> volume =
        FStreamName.value(Index).isEmpty() ? nullptr : platform::OpenFileForReading(FStreamName.value(Index));
    if (!volume) {
        FStreamName[Index].clear();
        return false;
    }
    FStream[size_t(Index)] = volume.get();
    FOpenedVolumes.push_back(std::move(volume));
    return FStream[size_t(Index)]->size() > 0;
}

QFile *T7zStream::GetStream(int Index) const
{
    return Index >= 0 && Index < int(FStream.size()) ? FStream[size_t(Index)] : nullptr;
}

qint64 T7zStream::LogicalSize() const
{
    // The first size is asked from the file because writes can change it, and its slot in
    // FVolumeSize is not filled before the first ReadVolumes. Volumes of 100, 100 and 40 bytes
    // give 240.
    const qint64 first = FStream[0] ? FStream[0]->size() : 0;
    return std::accumulate(FVolumeSize.begin() + 1, FVolumeSize.end(), first);
}

HRESULT T7zStream::Read(void *Data, quint32 Size, quint32 *Processed)
{
    if (Processed)
        *Processed = 0;
    return FMultivolume ? ReadVolumes(static_cast<char *>(Data), Size, Processed)
                        : ReadSingle(static_cast<char *>(Data), Size, Processed);
}

HRESULT T7zStream::ReadSingle(char *Data, quint32 Size, quint32 *Processed)
{
    QFile *volume = FStream[0];
    // The library mostly reads on where it stopped: a seek there would
    // cost a system call for nothing.
    if (volume->pos() != FArcPosition && !volume->seek(FArcPosition))
        return platform::S_FALSE;
    // Fewer bytes than asked for still count as success; Processed tells the engine how many came.
    const qint64 read = volume->read(Data, Size);
    if (read < 0)
        return platform::S_FALSE;
    FArcPosition += read;
    if (Processed)
        *Processed = quint32(read);
    return platform::S_OK;
}

// Skips the volumes that end at or before FArcPosition, then reads piece by piece across the
// borders. With volumes of 100, 100 and 40 bytes, position 150 and Size 100, it takes 50 bytes at
// offset 50 of the second and 40 at offset 0 of the third, so Processed is 90 and the position
// 240. On failure the position stays and Processed remains 0, even if some bytes were already
// copied.
HRESULT T7zStream::ReadVolumes(char *Data, quint32 Size, quint32 *Processed)
{
    FVolumeSize[0] = FStream[0]->size();
    qint64 start = 0;
    int index = 0;
    while (index < int(FVolumeSize.size()) && FArcPosition >= start + FVolumeSize[size_t(index)])
        start += FVolumeSize[size_t(index++)];
    qint64 done = 0;
    // Stops at the end of the last volume found: the bytes read so far count.
    for (; index < int(FVolumeSize.size()) && done < Size; start += FVolumeSize[size_t(index++)]) {
        // An empty volume passes this test, and the read of zero bytes below then moves on to the
        // next one.
        if (!OpenVolume(index) && FStreamName.value(index).isEmpty())
            return platform::S_FALSE;
        QFile *volume = FStream[size_t(index)];
        const qint64 offset = FArcPosition + done - start;
        const qint64 wanted = qMin<qint64>(Size - done, FVolumeSize[size_t(index)] - offset);
        if (!volume->seek(offset) || volume->read(Data + done, wanted) != wanted)
            return platform::S_FALSE;
        done += wanted;
    }
    FArcPosition += done;
    if (Processed)
        *Processed = quint32(done);
    return platform::S_OK;
}

HRESULT T7zStream::Seek(qint64 Offset, quint32 Origin, quint64 *NewPosition)
{
    qint64 position = 0;
    switch (Origin) {
    case STREAM_SEEK_SET:
        position = Offset;
        break;
    case STREAM_SEEK_CUR:
        position = FArcPosition + Offset;
        break;
    case STREAM_SEEK_END:
        position = LogicalSize() + Offset;
        break;
    default:
        return platform::E_INVALIDARG;
    }
    // Checked before anything moves, so a refused seek leaves the old position. There is no upper
    // limit: a position past the end is accepted.
    if (position < 0)
        return platform::HResultFromWin32(ERROR_NEGATIVE_SEEK);
    // Write continues at the file's own position, so the file must be moved here. For a chain the
    // number alone is enough, as ReadVolumes seeks in each volume itself.
    if (!FMultivolume && FStream[0]->pos() != position)
        FStream[0]->seek(position);
    FArcPosition = position;
    if (NewPosition)
        *NewPosition = quint64(position);
    return platform::S_OK;
}

HRESULT T7zStream::GetSize(quint64 *Size)
{
    const qint64 size = LogicalSize();
    // An empty stream is answered with S_FALSE and leaves Size untouched.
    if (size <= 0)
        return platform::S_FALSE;
    if (Size)
        *Size = quint64(size);
    return platform::S_OK;
}

HRESULT T7zStream::SetSize(quint64 Size)
{
    // Cleared first so that an errno left by some earlier call is not reported as the reason of
    // this failure.
    errno = 0;
    return FStream[0]->resize(qint64(Size)) ? platform::S_OK : FailureOfErrno(errno);
}

// A short write is a failure: the engine must not take a truncated archive
// for a finished one (a full disk would otherwise replace the old archive by
// a cut one).
HRESULT T7zStream::Write(const void *Data, quint32 Size, quint32 *Processed)
{
    errno = 0;
    const qint64 written = FStream[0]->write(static_cast<const char *>(Data), Size);
    // Saved at once, because the calls that follow may overwrite errno.
    const int error = errno;
    FArcPosition = FStream[0]->pos();
    if (Processed)
        *Processed = quint32(qMax<qint64>(written, 0));
    return written == qint64(Size) ? platform::S_OK : FailureOfErrno(error);
}

HRESULT T7zStream::Flush()
{
    errno = 0;
    return FStream[0]->flush() ? platform::S_OK : FailureOfErrno(errno);
}

quint64 DateTimeToUTCFileTime(const QDateTime &DateTime)
{
    return platform::FileTimeFromDateTime(DateTime);
}

QDateTime UTCFileTimeToDateTime(quint64 FileTime)
{
    return platform::DateTimeFromFileTime(FileTime);
}

quint32 FindFirstEntry(const QString &Path, quint32 Attr, TSearchRecEntry &F)
{
    const qsizetype slash = Path.lastIndexOf(u'/');
    const QString mask = Path.mid(slash + 1);
    F = TSearchRecEntry();
    F.Folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : Path.left(slash);
    // Holds the bits within 0x1E that the caller did not ask for; an entry with one of them is
    // passed over. Attr 0x10 gives 0x0E. Bits outside 0x1E never exclude an entry.
    F.ExcludeAttr = ~Attr & 0x1E;
    if (!platform::IsFolderPath(F.Folder))
        return platform::ERROR_PATH_NOT_FOUND;
    for (const QString &name : platform::FolderEntryNames(F.Folder)) {
        // The converted text serves the comparison only; the name is kept as listed, since
        // FindNextEntry builds the path from it.
        if (foundation::MaskMatches(platform::FileNameTextForMatching(name), mask))
            F.Pending.append(name);
    }
    if (F.Pending.isEmpty())
        return platform::ERROR_FILE_NOT_FOUND;
    // Names may match and still all be excluded by their attributes; the result is then
    // ERROR_NO_MORE_FILES, not ERROR_FILE_NOT_FOUND.
    const quint32 result = FindNextEntry(F);
    if (result != 0)
        FindCloseEntry(F);
    return result;
}

quint32 FindNextEntry(TSearchRecEntry &F)
{
    while (!F.Pending.isEmpty()) {
        const QString name = F.Pending.takeFirst();
        platform::FindData data;
        // The names were gathered earlier, so an entry that has vanished since then fails here and
        // is skipped without ending the search.
        if (platform::ReadFindDataOfPath(platform::TextToFileName(F.Folder + u'/' + name), data) != 0 ||
            (data.dwFileAttributes & F.ExcludeAttr) != 0)
            continue;
        F.FindData = data;
        F.Name = name;
        F.Attr = data.dwFileAttributes;
        // Keeps only the low 32 bits; the size as read stays in FindData.
        F.Size = quint32(data.nFileSize);
        F.Time = DosDateTime(UTCFileTimeToDateTime(data.ftLastWriteTime));
        return 0;
    }
    return ERROR_NO_MORE_FILES;
}

void FindCloseEntry(TSearchRecEntry &F)
{
    // The search holds no open folder, only the remaining names, so closing it twice does no harm.
    F.Pending.clear();
}

} // namespace fileops
