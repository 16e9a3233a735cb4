/*
 * Lists and extracts archives through a packer plug-in, a shared library opened with dlopen and
 * driven through C entry points. Opening an archive finds and loads the library, then walks the
 * headers one after another and turns them into items. Extraction runs on a worker thread: it
 * closes the listing handle, opens the archive again in extract mode and walks it from the start,
 * writing the wanted files under hidden names that are renamed once complete. The plug-in reports
 * progress through a static callback, which finds its handler in RunningExtraction, so one
 * extraction runs at a time in the whole process. Errors travel as ENonWinFSError, with the same
 * text kept in FLastErrorMsg.
 */
#include "fileops/uArcWCXNonWinFS.h"

#include "fileops/trdNonFS.h"
#include "fileops/uArcTempFiles.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uNonWinFS.h"
#include "panels/uSharedTextBlocks.h"
#include "platform/FileNameCodec.h"
#include "platform/FindData.h"
#include "platform/LocalZone.h"
#include "platform/RawFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace fileops {

// The placeholders are filled in order: %1 is the configured name, %2 the list of folders
// searched.
QString QMArcErrPackerNotFound()
{
    return FileOpsText("QMArcErrPackerNotFound", "The packer plug-in %1 is not loaded: it is not in a plug-in folder (%2)");
}

QString QMArcErrPackerNotLoaded()
{
    return FileOpsText("QMArcErrPackerNotLoaded", "The packer plug-in %1 cannot be loaded:\r\n%2");
}

QString QMArcErrPackerEntryMissing()
{
    return FileOpsText("QMArcErrPackerEntryMissing", "The packer plug-in %1 cannot be used: it lacks the entry point %2");
}

QString QMArcErrPackerUnknownCode()
{
    return FileOpsText("QMArcErrPackerUnknownCode", "The plug-in answered the unknown code %1");
}

QString QMArcErrPackerUsed()
{
    return FileOpsText("QMArcErrPackerUsed", "Packer plug-in: %1");
}

QString QMArcErrPackerBusy()
{
    return FileOpsText("QMArcErrPackerBusy", "Another extraction through a packer plug-in is running: only one can run at a time");
}

namespace {

// These values cross the C interface to the plug-in, so they are fixed by that interface and
// cannot be renumbered here.
constexpr int PK_OM_LIST = 0;
constexpr int PK_OM_EXTRACT = 1;
constexpr int PK_SKIP = 0;
constexpr int PK_EXTRACT = 2;
constexpr quint32 DirectoryBit = 0x10;
constexpr quint32 ReadOnlyBit = 0x1;
// A plug-in that never reports the end of its list would hold the panel
// for ever; no real archive comes near this many entries.
constexpr int MaxPluginEntries = 2000000;
constexpr qint64 ProgressDisplayIntervalMs = 250;
// Has to stay one of the prefixes uArcTempFiles.cpp recognises, or RemoveLeftoversOfDeadWriters
// would not find the files a killed process left.
const QString PartPrefix = QStringLiteral(".qm-extract-");

std::mutex FoldersLock;
// A static inside a function exists from its first use, so folders can be registered during
// start-up in whatever order. Callers hold FoldersLock while they use the reference.
std::function<QStringList()> &FoldersProvider()
{
    static std::function<QStringList()> provider;
    return provider;
}

// The handler whose extraction runs now: the data callback has no context
// argument and finds it here. One at a time in the whole program.
std::atomic<TArcWCXNonWinFS *> RunningExtraction{nullptr};

QString SystemErrorText(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

bool IsBareName(const QString &Name)
{
    return !Name.isEmpty() && !Name.contains(u'/') && Name != u"." && Name != u"..";
}

// The slash is part of the comparison: /opt/plug-old/x.so is not below /opt/plug, although the
// text starts the same. The folder itself does not count as below itself.
bool IsBelow(const QString &Path, const QString &Folder)
{
    return !Folder.isEmpty() && Path.startsWith(Folder.endsWith(u'/') ? Folder : Folder + u'/');
}

// A DOS date and time (local) as a file time; 0 when it is no date.
quint64 DosTimeToFileTime(quint32 Dos, platform::TLocalFileTimes &LocalTimes)
{
    const QDate date(int(1980 + (Dos >> 25)), int((Dos >> 21) & 0xF), int((Dos >> 16) & 0x1F));
    const QTime time(int((Dos >> 11) & 0x1F), int((Dos >> 5) & 0x3F), int((Dos & 0x1F) * 2));
    return LocalTimes.FileTimeOf(date, time);
}

quint64 DosTimeToFileTime(quint32 Dos)
{
    platform::TLocalFileTimes localTimes;
    return DosTimeToFileTime(Dos, localTimes);
}

quint64 FileTimeOfPath(const QString &Path)
{
    struct stat status {};
    if (!platform::StatPath(Path, status))
        return 0;
    return platform::UnixTimeToFileTime(status.st_mtim.tv_sec, quint32(status.st_mtim.tv_nsec));
}

// File times count 100 ns ticks. A time 15000000 ticks past the Unix epoch gives 1 second and
// 5000000 * 100 = 500000000 ns. Earlier times, including the 0 of an invalid date, give
// UTIME_OMIT, which leaves the file's time as it is.
timespec TimespecOfFileTime(quint64 FileTime)
{
    if (FileTime < quint64(platform::UnixEpochAsFileTime))
        return {0, UTIME_OMIT};
    const quint64 ticks = FileTime - quint64(platform::UnixEpochAsFileTime);
    return {time_t(ticks / 10000000u), long(ticks % 10000000u) * 100};
}

// The mask can only be read by setting another one, so it is changed for a moment and put back at
// once. It belongs to the whole process, not to the calling thread.
mode_t CurrentUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The text a plug-in hands over in a buffer of Size bytes, which need not
// hold a terminating zero.
QByteArray BoundedText(const char *Text, size_t Size)
{
    return Text ? QByteArray(Text, qsizetype(::strnlen(Text, Size))) : QByteArray();
}

} // namespace

void RegisterPackerPluginFolders(std::function<QStringList()> Folders)
{
    const std::lock_guard guard(FoldersLock);
    FoldersProvider() = std::move(Folders);
}

// A bare name is looked for in each folder in turn and the first hit wins; a name with a path
// counts only when it lies below one of the folders. Refusal is written only when nothing is
// found.
QString PackerPluginLibraryPath(const QString &Configured, QString &Refusal)
{
    QStringList folders;
    {
        // The provider runs under the lock, which is not recursive: it must not call
        // RegisterPackerPluginFolders itself.
        const std::lock_guard guard(FoldersLock);
        if (FoldersProvider())
            folders = FoldersProvider()();
    }
    const QString name = Configured.trimmed();
    for (const QString &folder : std::as_const(folders)) {
        const QString canonicalFolder = platform::CanonicalPath(folder);
        if (canonicalFolder.isEmpty())
            continue;
        const QString candidate = IsBareName(name) ? canonicalFolder + u'/' + name : name;
        // Both sides are compared in canonical form, so a symbolic link inside a plug-in folder
        // that leads to a file elsewhere is not accepted.
        const QString canonical = platform::CanonicalPath(candidate);
        if (!canonical.isEmpty() && IsBelow(canonical, canonicalFolder) && QFileInfo(canonical).isFile())
            return canonical;
    }
    Refusal = QMArcErrPackerNotFound().arg(name, folders.join(QStringLiteral(", ")));
    return {};
}

// Size has two meanings: from 0 up it is a byte count, from -1 to -100 a percentage. With Volume
// 4000 and Done 1000, Size 500 gives 1500 for the same file and 500 for another name; Size -25
// gives 4000 * 25 / 100 = 1000. Anything below -100 leaves Done unchanged.
qint64 PackerDataProcDone(qint64 Done, qint64 Volume, int Size, bool SameFile)
{
    if (Size >= 0)
        return SameFile ? Done + Size : Size;
    if (Size >= -100)
        return Volume * -qint64(Size) / 100;
    return Done;
}

TArcWCXNonWinFS::TArcWCXNonWinFS()
{
    FNonWinFSType = panels::nwtARCWCX;
    FRefreshNeedsReopening = true;
}

TArcWCXNonWinFS::~TArcWCXNonWinFS()
{
    // A plug-in that fails to close makes CloseNonWinFS throw, and an exception leaving a
    // destructor would end the program. The handle is already null by then, so FreePlugin does not
    // close it again.
    try {
        CloseNonWinFS();
    } catch (const ENonWinFSError &) {
        // Nobody is left to tell.
    }
    FreePlugin();
}

// ---- The library ----

void TArcWCXNonWinFS::LoadPlugin()
{
    if (WCXHandle)
        return;
    QString refusal;
    FLibraryPath = PackerPluginLibraryPath(FNonFSPIPath, refusal);
    if (FLibraryPath.isEmpty())
        throw ENonWinFSError(FLastErrorMsg = refusal);
    // RTLD_NOW makes a library with unresolved symbols fail here, with a message, instead of in
    // the middle of an extraction. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // later.
    WCXHandle = ::dlopen(QFile::encodeName(FLibraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!WCXHandle) {
        const char *why = ::dlerror();
        FLastErrorMsg = QMArcErrPackerNotLoaded().arg(FLibraryPath, QString::fromLocal8Bit(why ? why : ""));
        throw ENonWinFSError(FLastErrorMsg);
    }
    const auto resolve = [this](const char *Name, auto &Entry) {
        Entry = reinterpret_cast<std::remove_reference_t<decltype(Entry)>>(::dlsym(WCXHandle, Name));
        return Entry != nullptr;
    };
    // The chain stops at the first entry point that is absent, and that one is named in the
    // message. The entries after it are not resolved, which is why the failure branch unloads
    // everything.
    const char *missing = !resolve("OpenArchive", OpenArchive)         ? "OpenArchive"
                          : !resolve("ReadHeader", ReadHeader)         ? "ReadHeader"
                          : !resolve("CloseArchive", CloseArchive)     ? "CloseArchive"
                          : !resolve("ProcessFile", ProcessFile)       ? "ProcessFile"
                          : !resolve("GetPackerCaps", GetPackerCaps)   ? "GetPackerCaps"
                                                                       : nullptr;
    if (missing) {
        FreePlugin();
        FNonWinFSType = panels::nwtNone;
        FLastErrorMsg = QMArcErrPackerEntryMissing().arg(FLibraryPath, QLatin1String(missing));
        throw ENonWinFSError(FLastErrorMsg);
    }
    // These two are optional and stay null when absent: CanYouHandleThis and ThreadGetFiles test
    // them before use. A plug-in without the data callback can still list.
    resolve("SetProcessDataProc", SetProcessDataProc);
    resolve("CanYouHandleThisFile", CanYouHandleThisFile);
    FNonFSCaps = GetPackerCaps();
}

// The archive is closed first, while the plug-in's code is still mapped, and the pointers are
// cleared before dlclose because they would then point into unmapped memory. Calling this again,
// or with nothing loaded, does nothing.
void TArcWCXNonWinFS::FreePlugin()
{
    if (hArcData && CloseArchive)
        CloseArchive(std::exchange(hArcData, nullptr));
    OpenArchive = nullptr;
    ReadHeader = nullptr;
    CloseArchive = nullptr;
    ProcessFile = nullptr;
    SetProcessDataProc = nullptr;
    GetPackerCaps = nullptr;
    CanYouHandleThisFile = nullptr;
    if (WCXHandle)
        ::dlclose(WCXHandle);
    WCXHandle = nullptr;
}

// A library that cannot be loaded counts as a plain no. When the question could be asked, the
// library stays loaded whatever the answer, and a later LoadPlugin returns at once.
bool TArcWCXNonWinFS::CanYouHandleThis(const QString &FilePath)
{
    try {
        LoadPlugin();
    } catch (const ENonWinFSError &) {
        return false;
    }
    if (!CanYouHandleThisFile) {
        FreePlugin();
        FNonWinFSType = panels::nwtNone;
        return false;
    }
    // The plug-in takes a writable char pointer, so it gets a copy of its own.
    QByteArray name = platform::TextToFileName(FilePath);
    return CanYouHandleThisFile(name.data()) != 0;
}

// The writing abilities are denied whatever GetPackerCaps reports, since this handler only lists
// and extracts; other questions go to the base class.
bool TArcWCXNonWinFS::CompareCapsToNonFSCaps(int HandlerCaps, TNonWinFSCaps CapsToMatch) const
{
    switch (CapsToMatch) {
    case nwcCanPut:
    case nwcCanPutMultiple:
    case nwcCanModify:
    case nwcCanCreate:
    case nwcCanEncrypt: return false;
    default: return TArcBaseNonWinFS::CompareCapsToNonFSCaps(HandlerCaps, CapsToMatch);
    }
}

// True for every handler while any one of them extracts, not just for the one at work.
bool TArcWCXNonWinFS::IsOperationThreadRunning() const
{
    return RunningExtraction.load() != nullptr;
}

// ---- Texts ----

QString TArcWCXNonWinFS::CodeText(int Code, const QString &Entry) const
{
    QString text = ArcErrorCodeToText(Code);
    if (text.isEmpty())
        text = QMArcErrPackerUnknownCode().arg(Code);
    text += QStringLiteral("\r\n") + QMArcErrInArchive().arg(FLongNonFSPath);
    if (!Entry.isEmpty())
        text += QStringLiteral("\r\n") + QMArcErrArchiveItem().arg(Entry);
    return text + QStringLiteral("\r\n") + QMArcErrPackerUsed().arg(FLibraryPath);
}

void TArcWCXNonWinFS::Fail(int Code, const QString &Entry)
{
    FLastErrorMsg = CodeText(Code, Entry);
    throw ENonWinFSError(FLastErrorMsg);
}

// ---- Listing ----

void TArcWCXNonWinFS::OpenHandle(int OpenMode)
{
    // OAD holds a bare pointer into these bytes. They are a member so that the pointer stays valid
    // after this call, for as long as the plug-in has the archive open.
    FArcNameBytes = platform::TextToFileName(FLongNonFSPath);
    OAD = tOpenArchiveData{};
    OAD.ArcName = FArcNameBytes.data();
    OAD.OpenMode = OpenMode;
    hArcData = OpenArchive(&OAD);
    if (!hArcData)
        Fail(OAD.OpenResult);
}

// Listing and extraction both build paths here, which lets ExtractEntries find the chosen entries
// by comparing text. "/docs/a.txt" becomes "docs\a.txt"; an empty name in notes.txt.gz becomes
// "notes.txt".
QString TArcWCXNonWinFS::EntryPathOf(const tHeaderData &Header) const
{
    QString path = platform::FileNameToText(BoundedText(Header.FileName, sizeof Header.FileName));
    path.replace(u'/', u'\\');
    while (path.endsWith(u'\\'))
        path.chop(1);
    while (path.startsWith(u'\\'))
        path.remove(0, 1);
    // A single stream without a name is named after the archive.
    return path.isEmpty() ? QFileInfo(FLongNonFSPath).completeBaseName() : path;
}

PFSItem TArcWCXNonWinFS::ItemOf(const tHeaderData &Header, quint64 ArchiveTime, platform::TLocalFileTimes &LocalTimes)
{
    const PFSItem item = NewArcItem();
    item->IsFileSystem = true;
    // The path has to be set before the name, which is cut from it. For "docs\a.txt" the size is
    // 10 and the last backslash is at 4, leaving 10 - 4 - 1 = 5 characters. Without a backslash
    // the index is -1 and the whole path remains.
    item->SetFullPath(EntryPathOf(Header));
    // The name is the path's end, and shares its text.
    item->DisplayName = panels::TSharedTextBlocks<QString>::Tail(
        item->FullPath(), item->FullPath().size() - item->FullPath().lastIndexOf(u'\\') - 1);
    item->IsLink = item->DisplayName.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
    item->FileData.dwFileAttributes = quint32(Header.FileAttr);
    item->IsFolder = quint32(Header.FileAttr) & DirectoryBit;
    if (item->IsFolder) {
        item->LVSize = -1;
    } else {
        // Sizes are unsigned: a file past 2 GB must not turn negative.
        item->LVSize = -10;
        item->ExtrasToSet().PackSize = quint32(Header.PackSize);
        item->ExtrasToSet().UnpSize = quint32(Header.UnpSize);
    }
    item->ExtrasToSet().HostOS = QString::number(Header.HostOS);
    item->ExtrasToSet().Method = QString::number(Header.Method);
    item->ExtrasToSet().FileCRC = quint32(Header.FileCRC);
    item->ExtrasToSet().UnpVer = Header.UnpVer;
    // An entry without a valid date shows the archive file's own modification time.
    const quint64 time = DosTimeToFileTime(quint32(Header.FileTime), LocalTimes);
    item->ExtrasToSet().FileTime = time != 0 ? time : ArchiveTime;
    return item;
}

void TArcWCXNonWinFS::OpenNonWinFS(const QString &NonWinFSPath)
{
    LoadPlugin();
    FPluginName = QFileInfo(FLibraryPath).fileName().remove(u'.');
    CloseNonWinFS();
    FLongNonFSPath = NonWinFSPath;
    FShortNonFSPath = NonWinFSPath;
    OpenHandle(PK_OM_LIST);
    // The old items go only after the archive has opened: when OpenHandle throws, the lists are
    // still as they were.
    ClearItemLists();
    const quint64 archiveTime = FileTimeOfPath(NonWinFSPath);
    // The local zone is looked up once for the whole listing.
    platform::TLocalFileTimes localTimes;
    int code = 0;
    for (int count = 0; code == 0; ++count) {
        // Checked before the next header is read, so the walk stops after exactly this many
        // entries even if the end would have come next.
        if (count == MaxPluginEntries) {
            code = E_TOO_MANY_FILES;
            break;
        }
        tHeaderData header{};
        code = ReadHeader(hArcData, &header);
        if (code != 0)
            break;
        AddArcItem(ItemOf(header, archiveTime, localTimes));
        // Each header read has to be followed by a ProcessFile call; skipping is what moves the
        // plug-in on to the next entry.
        code = ProcessFile(hArcData, PK_SKIP, nullptr, nullptr);
    }
    // Only the end code means a complete list. On anything else the handle is closed directly,
    // ignoring the result, so that a second error cannot replace the first, and no partial list
    // remains.
    if (code != E_END_ARCHIVE) {
        const QString failure = CodeText(code);
        CloseArchive(std::exchange(hArcData, nullptr));
        ClearItemLists();
        FLastErrorMsg = failure;
        throw ENonWinFSError(failure);
    }
    FLastErrorMsg.clear();
    TArcBaseNonWinFS::OpenNonWinFS(NonWinFSPath);
}

void TArcWCXNonWinFS::CloseNonWinFS()
{
    if (!hArcData)
        return;
    // The handle is cleared before the plug-in is called, so a failed close, which throws, cannot
    // lead to a second close of the same handle.
    const int code = CloseArchive(std::exchange(hArcData, nullptr));
    if (code != 0)
        Fail(code);
    FLastErrorMsg.clear();
}

// ---- Extraction ----

void TArcWCXNonWinFS::ThreadGetFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths, const QString &,
                                     const QString &DstFullPath, const QString &NonFSRootDir)
{
    // Claims the single extraction slot. The guard is set up only after the claim succeeds;
    // otherwise a refused caller would release the slot of the one running.
    TArcWCXNonWinFS *none = nullptr;
    if (!RunningExtraction.compare_exchange_strong(none, this))
        throw ENonWinFSError(QMArcErrPackerBusy());
    const auto release = qScopeGuard([this] {
        RunningExtraction = nullptr;
        FThread = nullptr;
    });
    FThread = &Thread;
    LoadPlugin();
    // Without the data callback nothing can be extracted: no folder is made.
    if (!SetProcessDataProc)
        Fail(E_NOT_SUPPORTED);
    FDstExtractDirectory = QDir::cleanPath(DstFullPath) + u'/';
    FLastFolderMade.clear();
    FRefusedEntries.clear();
    FLastErrorMsg.clear();
    FArcTickLastUpdate = 0;
    TNonFSExtractionTotals totals;
    PrepareExtraction(totals, true, SrcFullPaths.isEmpty() ? nullptr : &SrcFullPaths, DstFullPath, NonFSRootDir);
    Thread.NbFilesToHandle = totals.NbFilesToHandle;
    Thread.VolTotalToDo = totals.VolTotalToDo;
    Thread.NbFilesDone = 0;
    Thread.VolTotalDone = 0;
    // Called only for the reason it leaves in FLastErrorMsg; the path is not used. Moving the text
    // out keeps it from being taken for the error of the extraction.
    for (const QString &refused : RefusedList()) {
        ArcPathToDestPath(refused, FDstExtractDirectory);
        FRefusedEntries.append(std::exchange(FLastErrorMsg, {}));
    }
    // The listing handle has already been read to its end and was opened for listing only, so
    // extraction needs a fresh one.
    CloseNonWinFS();
    OpenHandle(PK_OM_EXTRACT);
    SetProcessDataProc(hArcData, &TArcWCXNonWinFS::DataProc);
    const int code = ExtractEntries(Thread, SrcFullPaths.isEmpty());
    // A text left by ExtractEntry or PrepareDestination is more exact than the bare code, so it
    // comes first. It is copied now because a successful CloseNonWinFS clears FLastErrorMsg.
    QString failure = code == E_END_ARCHIVE ? QString() : FLastErrorMsg.isEmpty() ? CodeText(code) : FLastErrorMsg;
    try {
        CloseNonWinFS();
    } catch (const ENonWinFSError &error) {
        if (failure.isEmpty())
            failure = error.Text();
    }
    // What was refused for safety is told even when an error stopped the rest.
    const QString refused = FRefusedEntries.join(QStringLiteral("\r\n"));
    if (failure.isEmpty())
        failure = refused;
    else if (!refused.isEmpty())
        failure += QStringLiteral("\r\n\r\n") + refused;
    FLastErrorMsg = failure;
    if (!failure.isEmpty())
        throw ENonWinFSError(failure);
}

// Returns E_END_ARCHIVE when the whole archive was walked; any other code stopped it early. Folder
// entries are passed over, as PrepareDestination makes the folder each file needs.
int TArcWCXNonWinFS::ExtractEntries(TTrdNonFS &Thread, bool Everything)
{
    const QSet<QString> chosen(FileList().begin(), FileList().end());
    const QSet<QString> refused(RefusedList().begin(), RefusedList().end());
    int code = 0;
    for (int count = 0; code == 0; ++count) {
        if (count == MaxPluginEntries)
            return E_TOO_MANY_FILES;
        tHeaderData header{};
        code = ReadHeader(hArcData, &header);
        if (code != 0)
            break;
        const QString entry = EntryPathOf(header);
        const bool isFolder = quint32(header.FileAttr) & DirectoryBit;
        const bool wanted = !isFolder && (Everything ? !refused.contains(entry) : chosen.contains(entry));
        // Unwanted entries still go through ProcessFile, because the archive can only be walked in
        // order.
        code = wanted ? ExtractEntry(Thread, header, entry) : ProcessFile(hArcData, PK_SKIP, nullptr, nullptr);
        if (code == 0 && Thread.CheckPauseAndCancel())
            code = E_EABORTED;
    }
    return code;
}

// Returns 0 to go on with the next entry; another code ends the walk. Every path that goes on has
// called ProcessFile exactly once for this entry, by skipping or extracting. On early returns the
// destructor of temp removes the hidden file.
int TArcWCXNonWinFS::ExtractEntry(TTrdNonFS &Thread, const tHeaderData &Header, const QString &Entry)
{
    const auto skip = [this] { return ProcessFile(hArcData, PK_SKIP, nullptr, nullptr); };
    const qint64 volume = quint32(Header.UnpSize);
    QString target = ArcPathToDestPath(Entry, FDstExtractDirectory);
    if (target.isEmpty()) {
        // A link written by an earlier entry would lead this one out.
        FRefusedEntries.append(std::exchange(FLastErrorMsg, {}));
        return skip();
    }
    bool failed = false;
    if (!PrepareDestination(Thread, target, failed)) {
        if (failed)
            return E_ECREATE;
        return skip();
    }
    Thread.CurFilenameTo = target;
    Thread.CurFilenameFrom = ShownPath(Entry);
    Thread.CurFileVolToHandle = volume;
    Thread.CurFileVolDone = 0;
    // The callback sets the total to this base plus the current file's progress, so repeated or
    // corrected reports do not add up twice.
    FVolDoneBeforeFile = Thread.VolTotalDone;
    Thread.UpdateProgress();
    // The plug-in writes by name: a hidden name beside the target, which
    // reserves the space first.
    TArcTempFile temp(QFileInfo(target).path(), PartPrefix, 0600, false);
    // posix_fallocate returns the error number instead of setting errno, and rejects a length of
    // 0, so empty files do not call it.
    const int reserved = !temp.IsOpen() ? temp.Error() : volume > 0 ? ::posix_fallocate(temp.Handle(), 0, volume) : 0;
    if (reserved != 0) {
        Thread.dmAnyMessage = ArcErrorCodeToText(E_ECREATE) + QStringLiteral("\r\n") + target +
                              QStringLiteral("\r\n") + SystemErrorText(reserved);
        const TDlgMessModalResult answer = Thread.DisplayMessage(msgError, target, FDstExtractDirectory);
        if (answer == dmmrCancel) {
            Thread.TerminateThread();
            return E_EABORTED;
        }
        // OK leaves this entry out but counts it as done, so that the totals still add up. Other
        // answers extract without the reserved space, which is possible only if the hidden file
        // exists.
        if (answer == dmmrOK || !temp.IsOpen()) {
            ++Thread.NbFilesDone;
            Thread.VolTotalDone += volume;
            return skip();
        }
    }
    // Kept in a member because DataProc compares the name the plug-in reports with it.
    FHandedName = platform::TextToFileName(temp.ReadablePath());
    const int code = ProcessFile(hArcData, PK_EXTRACT, nullptr, FHandedName.data());
    if (code != 0) {
        FLastErrorMsg = CodeText(code, Entry);
        return code;
    }
    // With a mask of 022 this gives 0644, and 0444 for an entry marked read-only.
    mode_t mode = 0666 & ~CurrentUmask();
    if (quint32(Header.FileAttr) & ReadOnlyBit)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    // Mode and times are set by name and before the rename, so the file has them from the moment
    // it appears at its target. An invalid date leaves the modification time of the writing.
    const timespec times[2] = {{0, UTIME_NOW}, TimespecOfFileTime(DosTimeToFileTime(quint32(Header.FileTime)))};
    ::chmod(FHandedName.constData(), mode);
    ::utimensat(AT_FDCWD, FHandedName.constData(), times, AT_SYMLINK_NOFOLLOW);
    if (!temp.CommitAs(target)) {
        FLastErrorMsg = QMArcErrWriteFile().arg(target) + QStringLiteral("\r\n") + SystemErrorText(temp.Error());
        return E_EWRITE;
    }
    ++Thread.NbFilesDone;
    // Set from the listed size rather than from what was reported, so the total is right even when
    // the plug-in never called back.
    Thread.VolTotalDone = FVolDoneBeforeFile + volume;
    Thread.CurFileVolDone = volume;
    return 0;
}

// True means write to Target, which the user's answer may have changed. False means skip the
// entry, or stop the extraction when Failed is set.
bool TArcWCXNonWinFS::PrepareDestination(TTrdNonFS &Thread, QString &Target, bool &Failed)
{
    Failed = false;
    const QString folder = QFileInfo(Target).path();
    // Entries of one folder mostly follow each other, so remembering the last folder saves
    // creating it and clearing its leftovers again for each file.
    if (folder != FLastFolderMade) {
        if (!platform::MakeFolderPath(folder)) {
            Failed = true;
            FLastErrorMsg = ArcErrorCodeToText(E_ECREATE) + QStringLiteral("\r\n") + folder;
            return false;
        }
        FLastFolderMade = folder;
        RemoveLeftoversOfDeadWriters(folder);
    }
    // lstat does not follow links, so a symbolic link counts as an existing destination even when
    // it points nowhere.
    struct stat status {};
    // A new name that is taken as well is asked about again.
    while (::lstat(platform::TextToFileName(Target).constData(), &status) == 0) {
        if (Thread.ActOnExistingDestination == aqSilent)
            return Thread.OverwritesSilently();
        // "No to all" skips every later existing file; it never overwrites.
        Thread.DoOverwrite = false;
        const TDlgMessModalResult answer = Thread.DisplayMessage(msgExistingDestination, Target, FDstExtractDirectory);
        if (const std::optional<bool> write = Thread.TakeOverwriteAnswer(answer, Target))
            return *write;
    }
    return true;
}

// Called by the plug-in from inside ProcessFile. Returning 0 asks it to stop, 1 to go on; a call
// outside an extraction changes nothing.
int TArcWCXNonWinFS::DataProc(char *FileName, int Size)
{
    TArcWCXNonWinFS *const self = RunningExtraction.load();
    if (!self || !self->FThread)
        return 1;
    TTrdNonFS &thread = *self->FThread;
    if (thread.CheckPauseAndCancel())
        return 0;
    const QByteArray name = BoundedText(FileName, PATH_MAX);
    // A plug-in may report the name it was told to write or the entry's name in the archive; both
    // mean the current file.
    const bool sameFile = name == self->FHandedName ||
                          self->ShownPath(platform::FileNameToText(name)).compare(thread.CurFilenameFrom,
                                                                                  Qt::CaseInsensitive) == 0;
    // Kept between 0 and the listed size: with 900 of 1000 bytes done, a report of 200 more gives
    // 1000, not 1100.
    thread.CurFileVolDone =
        qBound<qint64>(0, PackerDataProcDone(thread.CurFileVolDone, thread.CurFileVolToHandle, Size, sameFile),
                       thread.CurFileVolToHandle);
    thread.VolTotalDone = self->FVolDoneBeforeFile + thread.CurFileVolDone;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Plug-ins may call for every small block, so the display is refreshed only when more than the
    // interval has passed. The stored time starts at 0, which lets the first call through.
    if (now - self->FArcTickLastUpdate > ProgressDisplayIntervalMs) {
        self->FArcTickLastUpdate = now;
        thread.UpdateProgress();
    }
    return 1;
}

QString TArcWCXNonWinFS::ContainerKindText() const
{
    return QMArcKindText().arg(QFileInfo(FLongNonFSPath).suffix().toLower());
}

} // namespace fileops
