#include "fileops/uNonWinFS.h"

#include "fileops/trdNonFS.h"
#include "fileops/uArcChangeBodies.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uArcSignatures.h"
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

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

QString QMArcErrOpenArc = QStringLiteral("Cannot open the archive");
QString QMArcPlugInUsed = QStringLiteral("Plugin used to read the archive: %1");
QString QMArcStatsNbrFolders = QStringLiteral("Number of folders in the archive: %1");
QString QMArcStatsNbrFiles = QStringLiteral("Number of files in the archive: %1");
QString QMArcStatsUnpackSize = QStringLiteral("Unpacked size of the archive: %1");
QString QMArcStatsPackedSize = QStringLiteral("Packed size of the archive: %1");
QString QMArcErrUnsuppMethod = QStringLiteral("The compression Method is not supported");
QString QMArcErrBadData = QStringLiteral("Data is corrupted");
QString QMArcErrBadArchive = QStringLiteral("CRC error in archive data");
QString QMArcErrCmdFTP = QStringLiteral("An error occured while executing the FTP command");
QString QMUnexpectedError = QStringLiteral("Unexpected error");
QString QMOpsTrdErrTermination = QStringLiteral("The operation will be aborted");
QString QMArcErrWriteFile = QStringLiteral("Cannot write %1");

namespace {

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

// Turns the file at Path, which holds a link entry's target text, into a
// symbolic link with that target, kept as it is. False with errno set when
// the text cannot be a link target.
bool TurnIntoLink(const QByteArray &Path)
{
    const std::unique_ptr<QFile> file = platform::OpenRawFileForReading(Path);
    if (!file)
        return false;
    const QByteArray target = file->read(PATH_MAX);
    const bool fits = file->atEnd() && !target.isEmpty() && !target.contains('\0');
    file->close();
    if (!fits) {
        errno = ENAMETOOLONG;
        return false;
    }
    ::unlink(Path.constData());
    return ::symlink(target.constData(), Path.constData()) == 0;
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
QString ItemResultText(quint32 Code, const QString &Archive)
{
    switch (Code) {
    case 1: return {};
    case 2: return QMArcErrUnsuppMethod;
    case 3:
    case 6:
    case 7:
    case 9: return QMArcErrBadData;
    case 4:
    case 5:
    case 8: return QMArcErrBadArchive;
    case 10: return QMArcErrOpenArc + QStringLiteral("\r\n") + Archive;
    case 11: return QMArcErrCmdFTP;
    default: return QMUnexpectedError;
    }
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

TArcSevenZipNonWinFS::TArcSevenZipNonWinFS(const QString &LibraryPath) : FLibraryPath(LibraryPath)
{
    FNonWinFSType = panels::nwtARCQMX;
    FRefreshNeedsReopening = true;
}

TArcSevenZipNonWinFS::~TArcSevenZipNonWinFS()
{
    InArchive.reset();
}

// One extracted file between its creation under a temporary name and its
// arrival under the real one. The library reports the item's result and
// releases the stream in either order; the file is settled once both
// happened.
struct TArcSevenZipNonWinFS::TPendingFile {
    QString TempPath;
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
        const QByteArray temp = platform::TextToFileName(TempPath);
        if (!*Complete) {
            ::unlink(temp.constData());
            return;
        }
        if (IsLink && !TurnIntoLink(temp)) {
            Fail();
            return;
        }
        // A link gets no mode: chmod would follow it.
        if (!IsLink)
            ::chmod(temp.constData(), ExtractedFileMode(Attributes, mode_t(Umask)));
        // The link's own time; what it points to is never touched.
        const timespec times[2] = {{0, UTIME_NOW}, TimespecOfFileTime(FileTime)};
        ::utimensat(AT_FDCWD, temp.constData(), times, AT_SYMLINK_NOFOLLOW);
        // The rename replaces a link at the target, never writes through it.
        if (::rename(temp.constData(), platform::TextToFileName(Target).constData()) != 0)
            Fail();
    }

    void Fail()
    {
        const int error = errno;
        Failure = QMArcErrWriteFile.arg(Target) + QStringLiteral("\r\n") + SystemErrorText(error);
        platform::RemoveFilePath(TempPath);
    }
};

void TArcSevenZipNonWinFS::ThreadGetFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths,
                                          const QString &ContainerPath, const QString &DstFullPath,
                                          const QString &NonFSRootDir)
{
    if (!InArchive)
        throw ENonWinFSError(QMArcErrOpenArc + u'\n' + ContainerPath);
    FDstExtractDirectory = QDir::cleanPath(DstFullPath) + u'/';
    FLastFolderMade.clear();
    FLastErrorMsg.clear();
    FRefusedEntries.clear();
    FLastFilePosTaken = 0;
    FArcTickLastUpdate = 0;
    FUmask = CurrentUmask();
    FCurrentIndex.reset();
    FPasswordGiven = !Password.isEmpty();
    Thread.NbFilesDone = 0;
    // The callbacks know the worker only while it extracts.
    const auto forget = qScopeGuard([this] {
        if (InArchive) {
            InArchive->AssignProgressCallback(nullptr, {});
            InArchive->AssignPasswordCallback(this,
                                              [this](void *, QString &Answer) { return SevenZipPassword(Answer); });
        }
    });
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
    RunExtraction(Thread, IndexesToExtract(SrcFullPaths));
    CloseNonWinFS();
    // An item's own error first; then the cancel; then what was refused.
    if (FLastErrorMsg.isEmpty() && Thread.IsCancelled()) {
        FLastErrorMsg = ArcErrorCodeToText(E_EABORTED);
        Thread.dmLog.clear();
    }
    if (FLastErrorMsg.isEmpty())
        FLastErrorMsg = FRefusedEntries.join(QStringLiteral("\r\n"));
    if (!FLastErrorMsg.isEmpty())
        throw ENonWinFSError(std::exchange(FLastErrorMsg, {}));
}

// The files to extract, in the library's (ascending) order: the selected
// ones, or all; never those whose names lead out of the destination.
std::vector<quint32> TArcSevenZipNonWinFS::IndexesToExtract(const QStringList &SrcFullPaths) const
{
    const QSet<QString> selected(FileList().begin(), FileList().end());
    const QSet<QString> refused(RefusedList().begin(), RefusedList().end());
    std::vector<quint32> indexes;
    for (quint32 i = 0; i < quint32(FItemOfIndex.size()); ++i) {
        const PFSItem item = FItemOfIndex[i];
        if (!item || item->IsFolder || refused.contains(item->FullPath))
            continue;
        if (SrcFullPaths.isEmpty() || selected.contains(item->FullPath))
            indexes.push_back(i);
    }
    return indexes;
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
            FLastErrorMsg = writing ? QMArcErrWriteFile.arg(FPendingFile->Target) + QStringLiteral("\r\n") +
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
    const PFSItem item = Index < FItemOfIndex.size() ? FItemOfIndex[Index] : nullptr;
    if (!item)
        return platform::S_OK;
    FCurrentIndex = Index;
    QString target = ArcPathToDestPath(item->FullPath, FDstExtractDirectory);
    if (target.isEmpty()) {
        // A link written by an earlier entry would lead this one out.
        FRefusedEntries.append(std::exchange(FLastErrorMsg, {}));
        return platform::S_OK;
    }
    bool failed = false;
    QString tempPath;
    std::unique_ptr<QFile> file = SevenZipDestStream(Thread, target, tempPath, failed);
    if (failed) {
        ShowStreamFailure(Thread, target);
        return E_ABORT;
    }
    if (!file)
        return platform::S_OK;
    Thread.CurFilenameTo = target;
    Thread.CurFilenameFrom = item->FullPath;
    Thread.CurFileVolToHandle = item->UnpSize;
    Thread.CurFileVolDone = 0;
    auto pending = std::make_shared<TPendingFile>();
    pending->TempPath = tempPath;
    pending->Target = target;
    pending->FileTime = item->FileTime;
    pending->Attributes = AttributesWithMode(Index, item->FileData.dwFileAttributes);
    pending->Umask = FUmask;
    pending->IsLink = IsLinkMode(pending->Attributes);
    FPendingFile = pending;
    // The release may come after this handler went: it holds the file only.
    *OutStream = NewOutStream(std::make_unique<T7zStream>(file.release(), target, false, nullptr,
                                                          [pending](void *) {
                                                              pending->StreamFreed = true;
                                                              pending->Settle();
                                                          },
                                                          soOwned));
    ++Thread.NbFilesDone;
    return platform::S_OK;
}

std::unique_ptr<QFile> TArcSevenZipNonWinFS::SevenZipDestStream(TTrdNonFS &Thread, QString &Target,
                                                                QString &TempPath, bool &Failed)
{
    Failed = false;
    const QString folder = QFileInfo(Target).path();
    if (folder != FLastFolderMade) {
        if (!platform::MakeFolderPath(folder)) {
            Failed = true;
            FLastErrorMsg = ArcErrorCodeToText(E_ECREATE) + QStringLiteral("\r\n") + folder;
            return nullptr;
        }
        FLastFolderMade = folder;
    }
    struct stat status {};
    if (::lstat(platform::TextToFileName(Target).constData(), &status) == 0) {
        if (Thread.ActOnExistingDestination != aqSilent) {
            Thread.DoOverwrite = false;
            switch (Thread.DisplayMessage(msgExistingDestination, Target, FDstExtractDirectory)) {
            case dmmrCancel: Thread.TerminateThread(); return nullptr;
            case dmmrYes: break;
            case dmmrNoToAll: Thread.ActOnExistingDestination = aqSilent; return nullptr;
            case dmmrYesToAll:
                Thread.ActOnExistingDestination = aqSilent;
                Thread.DoOverwrite = true;
                break;
            case dmmrRename:
                if (RenamedItemName.isEmpty())
                    return nullptr;
                Target = RenamedItemName;
                break;
            default: return nullptr;
            }
        } else if (!Thread.DoOverwrite) {
            return nullptr;
        }
    }
    // A fresh name beside the target, never reached through a link.
    const QString targetFolder = QFileInfo(Target).path();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString temp = targetFolder + QStringLiteral("/.qm-extract-") +
                             QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".part");
        if (auto file = platform::OpenFileWithFlags(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600)) {
            TempPath = temp;
            return file;
        }
        if (errno != EEXIST)
            break;
    }
    Failed = true;
    FLastErrorMsg = ArcErrorCodeToText(E_ECREATE) + QStringLiteral("\r\n") + Target + QStringLiteral("\r\n") +
                    SystemErrorText(errno);
    return nullptr;
}

void TArcSevenZipNonWinFS::ShowStreamFailure(TTrdNonFS &Thread, const QString &Target)
{
    Thread.dmAnyMessage = FLastErrorMsg + QStringLiteral("\r\n") + QMOpsTrdErrTermination;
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
    if (badData && (FCurrentIndex ? CurrentItemIsEncrypted() : FPasswordGiven))
        Code = 10;
    const QString text = ItemResultText(Code, FLongNonFSPath);
    if (text.isEmpty() || !FLastErrorMsg.isEmpty())
        return;
    FLastErrorMsg = text;
    if (!Thread.dmLog.isEmpty())
        Thread.dmLog += QStringLiteral("\r\n");
    Thread.dmLog += Thread.CurFilenameFrom + QStringLiteral(" - ") + text;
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
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(Path);
    if (!file)
        throw ENonWinFSError(QStringLiteral("%1\n%2").arg(Path, SystemErrorText(errno)));
    bLastCheckedArcType = fileops::DetectArchiveType(*file);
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

void TArcSevenZipNonWinFS::OpenNonWinFS(const QString &NonWinFSPath)
{
    const bool cached =
        bLastCheckedArcType != atUnk && FLastCheckedFilename.compare(NonWinFSPath, Qt::CaseInsensitive) == 0;
    const TArchiveType format = cached ? bLastCheckedArcType : DetectArchiveType(NonWinFSPath);
    if (format == atUnk)
        throw ENonWinFSError(ArcErrorCodeToText(E_UNKNOWN_FORMAT));
    FLongNonFSPath = NonWinFSPath;
    FShortNonFSPath = NonWinFSPath;
    struct stat archiveStatus {};
    const quint64 arcTime =
        platform::StatPath(NonWinFSPath, archiveStatus)
            ? platform::UnixTimeToFileTime(archiveStatus.st_mtim.tv_sec, quint32(archiveStatus.st_mtim.tv_nsec))
            : 0;
    const QString innerName = InnerNameForType(NonWinFSPath, format);
    SetClassIDForType(format);
    try {
        InArchive = CreateInArchiveFor(Plugin);
        InArchive->AssignPasswordCallback(this, [this](void *, QString &Answer) { return SevenZipPassword(Answer); });
        InArchive->AssignPassword(Password);
        SetCapsForType(format);
        SetForcedClassID(ClassID);
        InArchive->OpenArchiveFile(NonWinFSPath);
    } catch (const E7zError &error) {
        InArchive.reset();
        FLastErrorMsg = QMArcErrOpenArc + u'\n' + NonWinFSPath + u'\n' + error.Text();
        throw ENonWinFSError(FLastErrorMsg);
    }
    FItemOfIndex.clear();
    ClearItemLists();
    FLastErrorMsg.clear();
    ReadItems(format, innerName, arcTime);
    TArcBaseNonWinFS::OpenNonWinFS(NonWinFSPath);
}

void TArcSevenZipNonWinFS::ReadItems(TArchiveType Format, const QString &InnerName, quint64 ArcTime)
{
    const quint32 count = InArchive->GetNumberOfItems();
    FItemOfIndex.assign(count, nullptr);
    QStringList unreadable;
    for (quint32 i = 0; i < count; ++i) {
        try {
            if (std::unique_ptr<TFSItem> item = ReadItem(i, count, Format, InnerName, ArcTime))
                FItemOfIndex[i] = AddArcItem(std::move(item));
        } catch (const std::exception &error) {
            unreadable.append(QStringLiteral("#%1: %2").arg(i).arg(QString::fromStdString(error.what())));
        }
    }
    // The readable entries stay listed; the others are named for the user.
    if (!unreadable.isEmpty())
        FLastErrorMsg = QStringLiteral("%1\n%2").arg(FLongNonFSPath, unreadable.join(u'\n'));
}

std::unique_ptr<TFSItem> TArcSevenZipNonWinFS::ReadItem(quint32 Index, quint32 Count, TArchiveType Format,
                                                        const QString &InnerName, quint64 ArcTime)
{
    // Inside an archive folders are separated by a backslash.
    QString path = InArchive->GetItemFullPath(Index).replace(u'/', u'\\');
    path = RemoveEndPathDelim(path);
    if (path.isEmpty() && (Format == atMub || Format == atFLV))
        path = InnerName + u'.' + ReadItemProperty(*InArchive, Index, kpidExtension, Format).Text;
    if (path.startsWith(u'\\'))
        path = path.mid(1, 260);
    if (path.isEmpty()) {
        if (Count != 1)
            return nullptr;
        path = InnerName;
    }
    auto item = std::make_unique<TFSItem>();
    item->Empty = true;
    item->TextColor = 0x1FFFFFFF;
    item->LastDropEffect = -1;
    item->ImageIndex = -1;
    item->OpenImageIndex = -1;
    item->ClosedImageIndex = -1;
    item->OverlayIndex = -1;
    item->IsFileSystem = true;
    item->FullPath = path;
    item->DisplayName = path.mid(path.lastIndexOf(u'\\') + 1);
    item->IsLink = item->DisplayName.toUpper().endsWith(QStringLiteral(".LNK"));
    quint32 attributes = quint32(ReadItemProperty(*InArchive, Index, kpidAttrib, Format).Number);
    if (Format == atXar && attributes == DirectoryBit && item->DisplayName == u"[TOC].xml")
        attributes = 0;
    item->FileData.dwFileAttributes = attributes;
    item->IsFolder = attributes & DirectoryBit;
    if (item->IsFolder) {
        item->LVSize = -1;
    } else {
        item->LVSize = -10;
        item->PackSize = ReadItemProperty(*InArchive, Index, kpidPackSize, Format).Number;
        item->UnpSize = ReadItemProperty(*InArchive, Index, kpidSize, Format).Number;
    }
    item->HostOS = ReadItemProperty(*InArchive, Index, kpidHostOS, Format).Text;
    item->FileTime = FileTimeProperty(*InArchive, Index, ArcTime);
    item->Method = ReadItemProperty(*InArchive, Index, kpidMethod, Format).Text;
    return item;
}

void TArcSevenZipNonWinFS::CloseNonWinFS()
{
    if (InArchive)
        InArchive->Close();
    InArchive.reset();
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
    const QCoreApplication *app = QCoreApplication::instance();
    if (!ask || !app || QThread::currentThread() != app->thread())
        return E_ABORT;
    QString typed;
    if (!ask(FLongNonFSPath, typed))
        return E_ABORT;
    Answer = typed;
    Password = Answer;
    return platform::S_OK;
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
              << line(QMListColPackedSize, SizeText(Item->PackSize))
              << line(panels::QMListColSize, SizeText(Item->UnpSize)) << line(QMListColCRC, GetItemText(Item, 4))
              << line(QMListColDate, GetItemText(Item, 5)) << line(QMListColMethod, GetItemText(Item, 6))
              << line(panels::QMListColAttrs, GetItemText(Item, 7)) << QString();
    }
    qint64 folders = 0;
    qint64 files = 0;
    qint64 unpacked = 0;
    qint64 packed = 0;
    for (const std::unique_ptr<TFSItem> &item : AllItems()) {
        if (item->IsFolder) {
            ++folders;
        } else {
            ++files;
            unpacked += item->UnpSize;
            packed += item->PackSize;
        }
    }
    lines << QMArcPlugInUsed.arg(FPluginName) << QMArcStatsNbrFolders.arg(CountText(folders))
          << QMArcStatsNbrFiles.arg(CountText(files)) << QMArcStatsUnpackSize.arg(SizeText(unpacked))
          << QMArcStatsPackedSize.arg(SizeText(packed));
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace fileops
