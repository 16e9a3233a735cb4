/*
 * Turns files, folders and streams into batch items and has a 7-Zip library handler write them out
 * as an archive. The free functions read the disk and append to a T7zBatchList, where an entry's
 * position is also its item number in the archive. RunUpdate hands the handler only the item count
 * and a TUpdateCallback, and the library then asks by index for each item's state, properties and
 * data. Those calls land back in T7zOutArchive, which looks the index up through FActive, the list
 * of the running update. A source that cannot be opened leaves its message in FSourceFailure,
 * which RunUpdate throws once the library has returned. Properties, password and callbacks have to
 * be set before saving starts.
 */
#include "fileops/sevenzipOut.h"

#include "fileops/uFileOpsTexts.h"
#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "platform/RawFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace fileops {

namespace {

constexpr quint32 AttributeFolder = 0x10;
constexpr quint32 AttributeArchive = 0x20;
constexpr quint32 AttributeUnixExtension = 0x8000;
constexpr quint64 FileTimeOfUnixEpoch = 116444736000000000ull;
constexpr HRESULT E_ABORT = platform::MakeFailure(0x80004004u);

// Counts in units of 100 nanoseconds, so seconds are multiplied by 10000000 and nanoseconds
// divided by 100. One second and 250 ns after the Unix epoch gives 116444736010000002. A time
// before 1970 also works: the negative seconds wrap as unsigned and the addition wraps them back.
quint64 FileTimeOf(const timespec &Time)
{
    return FileTimeOfUnixEpoch + quint64(Time.tv_sec) * 10000000ull + quint64(Time.tv_nsec) / 100;
}

quint64 FileTimeNow()
{
    return DateTimeToUTCFileTime(QDateTime::currentDateTimeUtc());
}

// Uses lstat, so a symbolic link is reported as a link and not as its target. The folder walk and
// FileBatchItem both rely on this to keep links out of the batch.
bool StatNoFollow(const QString &Path, struct stat &Status)
{
    return ::lstat(platform::TextToFileName(Path).constData(), &Status) == 0;
}

// Windows attributes the formats understand, the Unix mode kept beside.
quint32 AttributesOf(const struct stat &Status)
{
    const quint32 kind = S_ISDIR(Status.st_mode) ? AttributeFolder : AttributeArchive;
    // The Unix mode sits in the upper 16 bits and AttributeUnixExtension marks it as present. A
    // regular file with mode 0100644 (0x81A4) gives 0x81A48020.
    return kind | AttributeUnixExtension | (quint32(Status.st_mode & 0xFFFF) << 16);
}

T7zBatchItem EntryOf(const QString &FileName, const QString &PackedPath, const struct stat &Status)
{
    T7zBatchItem item;
    item.FileName = FileName;
    item.PackedPath = PackedPath;
    item.Attributes = AttributesOf(Status);
    item.LastWriteTime = FileTimeOf(Status.st_mtim);
    // The modification time stands in for the creation time, as the stat fields used here hold no
    // creation time.
    item.CreationTime = item.LastWriteTime;
    item.IsFolder = S_ISDIR(Status.st_mode);
    // A folder's st_size is the size of its directory data on disk, so it is replaced by 0 to keep
    // it out of the size totals.
    item.Size = item.IsFolder ? 0 : quint64(Status.st_size);
    return item;
}

QString JoinPacked(const QString &PackedPath, const QString &Name)
{
    // An empty PackedPath means the archive root; joining it would put a slash in front of the
    // name.
    return PackedPath.isEmpty() ? Name : PackedPath + u'/' + Name;
}

// Masks as the user types them: "*.*" also takes names without a dot, and
// letter case does not count.
QList<QRegularExpression> MasksOf(const QString &Wildcards)
{
    QList<QRegularExpression> masks;
    // "*.txt; *.*" becomes the two masks "*.txt" and "*", the space being trimmed. An empty
    // Wildcards gives no masks at all, and then no file matches.
    for (QString mask : Wildcards.split(u';', Qt::SkipEmptyParts)) {
        mask = mask.trimmed();
        if (mask == u"*.*")
            mask = QStringLiteral("*");
        // The converted pattern is anchored at both ends, so a mask has to fit the whole name:
        // "*.txt" does not take "a.txt.bak".
        masks.append(QRegularExpression(
            QRegularExpression::wildcardToRegularExpression(mask, QRegularExpression::DefaultWildcardConversion),
            QRegularExpression::CaseInsensitiveOption));
    }
    return masks;
}

bool MatchesAny(const QString &Name, const QList<QRegularExpression> &Masks)
{
    // The name is converted once, in the capture, and then tried against the masks until one fits.
    return std::any_of(Masks.begin(), Masks.end(),
                       [matchable = platform::FileNameTextForMatching(Name)](const QRegularExpression &mask) {
                           return mask.match(matchable).hasMatch();
                       });
}

// State of one folder walk, shared by its recursive calls. List belongs to the caller and has to
// outlive the walk; Links collects the symbolic links that were met but not packed.
struct TFolderWalk {
    QList<QRegularExpression> Masks;
    bool Recurse = false;
    T7zBatchList *List = nullptr;
    QStringList Links;

    void Walk(const QString &Folder, const QString &PackedPath)
    {
        // Tells whether anything below this folder went into the list. If so, the paths of those
        // entries already imply the folder; if not, it needs an entry of its own or it would be
        // lost from the archive.
        bool found = false;
        for (const QString &name : platform::FolderEntryNames(Folder)) {
            const QString path = Folder + u'/' + name;
            struct stat status {};
            if (!StatNoFollow(path, status))
                continue;
            if (S_ISLNK(status.st_mode)) {
                // Links are reported to the caller instead of being followed, which also keeps the
                // recursion from looping through a link to a parent folder. A folder holding
                // nothing but links still gets its own entry.
                Links.append(path);
            } else if (S_ISDIR(status.st_mode)) {
                if (Recurse) {
                    // The nested call adds at least one entry, for the subfolder itself if for
                    // nothing inside it, so found can be set without checking. Without Recurse, a
                    // folder holding only subfolders is stored as an empty one.
                    Walk(path, JoinPacked(PackedPath, name));
                    found = true;
                }
            } else if (MatchesAny(name, Masks)) {
                List->push_back(EntryOf(path, JoinPacked(PackedPath, name), status));
                found = true;
            }
        }
        if (!found)
            AddFolderEntry(Folder, PackedPath);
    }

    void AddFolderEntry(const QString &Folder, const QString &PackedPath)
    {
        struct stat status {};
        if (StatNoFollow(Folder, status)) {
            List->push_back(EntryOf(Folder, PackedPath, status));
            return;
        }
        // The folder can no longer be read, so a made-up entry with default mode and the current
        // time keeps its place.
        CreateFolderTree(Folder, PackedPath, *List);
    }
};

// The library's input stream over a source's data.
class TDeviceInStream final : public TComObject<TDeviceInStream, ISequentialInStream, IStreamGetSize> {
public:
    explicit TDeviceInStream(std::shared_ptr<QIODevice> Device) : FDevice(std::move(Device)) {}

    HRESULT Read(void *Data, quint32 Size, quint32 *ProcessedSize) override
    {
        // Cleared first so that an old error code is not blamed on this read. If the device fails
        // without setting errno, EIO is reported.
        errno = 0;
        const qint64 read = FDevice->read(static_cast<char *>(Data), Size);
        // A failed read returns -1, which must not reach the unsigned count, so it is reported as
        // 0 bytes. At the end of the data, 0 bytes together with S_OK tell the library to stop.
        if (ProcessedSize)
            *ProcessedSize = quint32(qMax<qint64>(read, 0));
        return read < 0 ? platform::HResultFromErrno(errno != 0 ? errno : EIO) : platform::S_OK;
    }
    HRESULT GetSize(quint64 *Size) override
    {
        *Size = quint64(FDevice->size());
        return platform::S_OK;
    }

private:
    friend TComObject;
    // Private, so the object can be neither placed on the stack nor deleted from outside;
    // TComObject reaches it as a friend.
    ~TDeviceInStream() = default;

    // The casts matter because each interface base has its own address within the object. IUnknown
    // is answered through the same base each time, since COM compares that pointer to tell objects
    // apart.
    void *InterfaceFor(const GUID &Iid)
    {
        if (Iid == IID_IUnknown || Iid == IID_ISequentialInStream)
            return static_cast<ISequentialInStream *>(this);
        if (Iid == IID_IStreamGetSize)
            return static_cast<IStreamGetSize *>(this);
        return nullptr;
    }

    // Shared ownership keeps the device alive for as long as the library holds this stream, even
    // if the batch item goes first.
    std::shared_ptr<QIODevice> FDevice;
};

} // namespace

// The callbacks of one update; detached when the update returns, since the
// library may hold the object a little longer.
class TUpdateCallback final
    : public TComObject<TUpdateCallback, IArchiveUpdateCallback, ICryptoGetTextPassword2> {
public:
    explicit TUpdateCallback(T7zOutArchive *Owner) : FOwner(Owner) {}
    // From here on the callback methods below answer E_ABORT instead of reaching an owner that may
    // be gone.
    void Detach() { FOwner = nullptr; }

    HRESULT SetTotal(quint64 Total) override { return FOwner ? FOwner->Progress(true, qint64(Total)) : E_ABORT; }
    HRESULT SetCompleted(const quint64 *CompleteValue) override
    {
        if (!FOwner)
            return E_ABORT;
        // A null CompleteValue carries no position, so nothing is reported and the update goes on.
        return CompleteValue ? FOwner->Progress(false, qint64(*CompleteValue)) : platform::S_OK;
    }
    HRESULT GetUpdateItemInfo(quint32 Index, qint32 *NewData, qint32 *NewProps, quint32 *IndexInArchive) override
    {
        return FOwner ? FOwner->UpdateItemInfo(Index, NewData, NewProps, IndexInArchive) : E_ABORT;
    }
    HRESULT GetProperty(quint32 Index, PROPID PropID, PROPVARIANT *Value) override
    {
        return FOwner ? FOwner->ItemProperty(Index, PropID, Value) : E_ABORT;
    }
    HRESULT GetStream(quint32 Index, ISequentialInStream **InStream) override
    {
        *InStream = nullptr;
        return FOwner ? FOwner->ItemStream(Index, InStream) : E_ABORT;
    }
    HRESULT SetOperationResult(qint32 OperationResult) override
    {
        // Results share the progress callback with byte counts and are negated to set them apart:
        // a result of 2 arrives as -2 with Total false, and a result of 0 arrives as 0.
        return FOwner ? FOwner->Progress(false, -qint64(OperationResult)) : E_ABORT;
    }
    HRESULT CryptoGetTextPassword2(qint32 *PasswordIsDefined, BSTR *Password) override
    {
        return FOwner ? FOwner->Password2(PasswordIsDefined, Password) : E_ABORT;
    }

private:
    friend TComObject;
    ~TUpdateCallback() = default;

    void *InterfaceFor(const GUID &Iid)
    {
        // IProgress is a base of IArchiveUpdateCallback, so the one pointer serves both.
        if (Iid == IID_IUnknown || Iid == IID_IProgress || Iid == IID_IArchiveUpdateCallback)
            return static_cast<IArchiveUpdateCallback *>(this);
        if (Iid == IID_ICryptoGetTextPassword2)
            return static_cast<ICryptoGetTextPassword2 *>(this);
        return nullptr;
    }

    T7zOutArchive *FOwner;
};

// Gives nothing for a missing file, a folder, a symbolic link or a device; regular files alone
// pass.
std::optional<T7zBatchItem> FileBatchItem(const QString &FileName, const QString &PackedPath)
{
    struct stat status {};
    if (!StatNoFollow(FileName, status) || !S_ISREG(status.st_mode))
        return std::nullopt;
    return EntryOf(FileName, PackedPath, status);
}

void AddFileToCustomBatchList(const QString &FileName, const QString &PackedPath, T7zBatchList &List)
{
    if (std::optional<T7zBatchItem> item = FileBatchItem(FileName, PackedPath))
        List.push_back(std::move(item));
}

QStringList AddFilesToCustomBatchList(const QString &Folder, const QString &PackedPath, const QString &Wildcards,
                                      bool Recurse, T7zBatchList &List)
{
    TFolderWalk walk{MasksOf(Wildcards), Recurse, &List, {}};
    QString root = Folder;
    // "/data//" becomes "/data", so that joined paths hold a single slash. The size check leaves
    // the root folder "/" as it is.
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    walk.Walk(root, PackedPath);
    return walk.Links;
}

// Appends one folder entry without touching the disk and returns its index. The mode 040755
// (0x41ED) gives the attributes 0x41ED8010. The index holds until entries before it are removed.
int CreateFolderTree(const QString &FileName, const QString &PackedPath, T7zBatchList &List)
{
    T7zBatchItem item;
    item.FileName = FileName;
    item.PackedPath = PackedPath;
    item.Attributes = AttributeFolder | AttributeUnixExtension | (quint32(S_IFDIR | 0755) << 16);
    item.CreationTime = item.LastWriteTime = FileTimeNow();
    item.IsFolder = true;
    List.push_back(std::move(item));
    return int(List.size()) - 1;
}

quint64 VolumeFileInBatchCust(const T7zBatchList &List)
{
    quint64 total = 0;
    // Slots without an item add nothing to the total.
    for (const std::optional<T7zBatchItem> &item : List)
        if (item)
            total += item->Size;
    return total;
}

// Only the class ID is kept here; Updater creates the handler when it is first needed. The other
// constructor takes a ready handler, which Updater then returns as it is.
T7zOutArchive::T7zOutArchive(const QString &Lib, const GUID &ClassID) : T7zArchive(Lib), FClassID(ClassID) {}

T7zOutArchive::T7zOutArchive(const QString &Lib, TComPtr<IOutArchive> Updater)
    : T7zArchive(Lib), FOutArchive(std::move(Updater))
{
}

void T7zOutArchive::AddFile(const QString &FileName, const QString &PackedPath)
{
    AddFileToCustomBatchList(FileName, PackedPath, FBatch);
}

QStringList T7zOutArchive::AddFiles(const QString &Folder, const QString &PackedPath, const QString &Wildcards,
                                    bool Recurse)
{
    return AddFilesToCustomBatchList(Folder, PackedPath, Wildcards, Recurse, FBatch);
}

// Returns the index of the new entry in FBatch. A null Stream suits a folder or an anti-item with
// no data; for other items ItemStream fails unless a source callback supplies the data.
int T7zOutArchive::AddStream(std::shared_ptr<QIODevice> Stream, quint32 Attributes, quint64 CreationTime,
                             quint64 LastWriteTime, const QString &PackedPath, bool IsFolder, bool IsAnti)
{
    T7zBatchItem item;
    item.SourceMode = smStream;
    // The size has to be taken before the next line moves the pointer away.
    item.Size = Stream ? quint64(Stream->size()) : 0;
    item.Stream = std::move(Stream);
    item.Attributes = Attributes;
    item.CreationTime = CreationTime;
    item.LastWriteTime = LastWriteTime;
    item.PackedPath = PackedPath;
    item.IsFolder = IsFolder;
    item.IsAnti = IsAnti;
    FBatch.push_back(std::move(item));
    return int(FBatch.size()) - 1;
}

void T7zOutArchive::SaveToFile(const QString &FileName)
{
    std::unique_ptr<QFile> file;
    if (FDestStreamCallBack) {
        file = FDestStreamCallBack(FDestStreamSender, FileName);
        // A callback that returns no file cancels the save quietly: nothing is written and nothing
        // is thrown.
        if (!file)
            return;
    } else {
        file = std::make_unique<TUnicodeFileStream>(FileName, TUnicodeFileStream::fmCreate);
        if (!file->isOpen())
            throw E7zError(FileOpsText("QMArcErrCannotCreateFile", "Cannot create %1: %2").arg(FileName, file->errorString()));
    }
    SaveToStream(*file);
}

void T7zOutArchive::SaveListToStream(QFile &Stream, const T7zBatchList &List)
{
    IOutArchive *handler = Updater();
    // Options have to reach the handler before its update starts, as they govern how the items are
    // written.
    ApplyProperties(handler);
    RunUpdate(handler, Stream, List);
}

// Works on the handler already held and, unlike SaveListToStream, neither creates one nor applies
// FProperties.
void T7zOutArchive::UpdateItems(QFile &Stream, const T7zBatchList &List)
{
    if (!FOutArchive)
        throw E7zError(FileOpsText("QMArcErrNoOutArchive", "Problem creating OutArchive"));
    RunUpdate(FOutArchive.Get(), Stream, List);
}

// Sender is not used here; it is handed back as the first argument of each call. The same holds
// for the two setters below.
void T7zOutArchive::SetProgressCallback(void *Sender, T7zProgressCallback Callback)
{
    FProgressSender = Sender;
    FProgressCallback = std::move(Callback);
}

void T7zOutArchive::SetGetDestStreamCallBack(void *Sender, T7zGetResultingArchiveStreamCallBack Callback)
{
    FDestStreamSender = Sender;
    FDestStreamCallBack = std::move(Callback);
}

void T7zOutArchive::SetGetSrcStreamCallBack(void *Sender, T7zGetSrcStreamCallBack Callback)
{
    FSrcStreamSender = Sender;
    FSrcStreamCallBack = std::move(Callback);
}

void T7zOutArchive::AddProperty(const QString &Name, const T7zPropertyValue &Value)
{
    if (FProperties.size() >= MaxProperties)
        throw E7zError(FileOpsText("QMArcErrTooManyProperties", "Too many archive properties (at most %1)").arg(MaxProperties));
    FProperties.push_back({Name, Value});
}

// Has three outcomes: null for an index past the end, a pointer to an empty optional for a slot
// without an item, or a pointer to a filled one. The pointer leads into the active list, so that
// list must not change during the update.
const std::optional<T7zBatchItem> *T7zOutArchive::Slot(quint32 Index) const
{
    return Index < FActive->size() ? &(*FActive)[Index] : nullptr;
}

HRESULT T7zOutArchive::UpdateItemInfo(quint32 Index, qint32 *NewData, qint32 *NewProps, quint32 *IndexInArchive) const
{
    const std::optional<T7zBatchItem> *slot = Slot(Index);
    if (!slot)
        return platform::E_INVALIDARG;
    const T7zBatchItem *item = *slot ? &**slot : nullptr;
    // An empty slot counts as unmodified: no new data, no new properties and its own index, so the
    // old item at that position is carried over.
    const int modification = item ? item->Modification : 0;
    if (NewData)
        *NewData = (modification & ModNewData) ? 1 : 0;
    if (NewProps)
        *NewProps = (modification & ModNewProps) ? 1 : 0;
    // New data has no old item behind it, which 0xFFFFFFFF tells the library, and this wins over
    // ModKeepIndex. With ModKeepIndex alone, an item now at 3 that was at 5 before a deletion
    // answers 5, so its old data is still found.
    if (IndexInArchive) {
        if (modification & ModNewData)
            *IndexInArchive = 0xFFFFFFFFu;
        else if (modification & ModKeepIndex)
            *IndexInArchive = item->IndexBeforeDelete;
        else
            *IndexInArchive = Index;
    }
    return platform::S_OK;
}

QM_LIBRARY_CALL HRESULT T7zOutArchive::ItemProperty(quint32 Index, PROPID PropID, PROPVARIANT *Value) const
{
    const std::optional<T7zBatchItem> *slot = Slot(Index);
    if (!slot)
        return platform::E_INVALIDARG;
    *Value = PROPVARIANT();
    // An empty slot, like a property not handled below, succeeds with a blank value, which tells
    // the library that there is nothing to report.
    if (!*slot)
        return platform::S_OK;
    const T7zBatchItem &item = **slot;
    switch (PropID) {
    case kpidPath:
        if (!item.PackedPath.isEmpty()) {
            Value->vt = VT_BSTR;
            // The string passes to the library, which frees it along with the value.
            Value->bstrVal = SysAllocString(item.PackedPath);
        }
        break;
    case kpidIsDir:
    case kpidIsAnti:
        Value->vt = VT_BOOL;
        // True is -1 in a COM boolean, with all bits set, not 1.
        Value->boolVal = (PropID == kpidIsDir ? item.IsFolder : item.IsAnti) ? -1 : 0;
        break;
    case kpidSize:
        Value->vt = VT_UI8;
        Value->uhVal = item.Size;
        break;
    case kpidAttrib:
        Value->vt = VT_UI4;
        Value->ulVal = item.Attributes;
        break;
    case kpidCTime:
    case kpidMTime: {
        const quint64 time = PropID == kpidCTime ? item.CreationTime : item.LastWriteTime;
        Value->vt = VT_FILETIME;
        // The low half comes first: 0x0123456789ABCDEF is stored as 0x89ABCDEF and 0x01234567.
        Value->filetime = {quint32(time), quint32(time >> 32)};
        break;
    }
    default:
        break;
    }
    return platform::S_OK;
}

// Picks the data source in a fixed order: folders are empty, then a source callback takes
// precedence even over items added with a stream, then the item's own stream, then the file on
// disk.
HRESULT T7zOutArchive::ItemStream(quint32 Index, ISequentialInStream **InStream)
{
    const std::optional<T7zBatchItem> *slot = Slot(Index);
    if (!slot || !*slot)
        return platform::E_INVALIDARG;
    const T7zBatchItem &item = **slot;
    std::shared_ptr<QIODevice> device;
    if (item.IsFolder) {
        // Some formats ask for a folder's data too: it has none.
        auto empty = std::make_shared<QBuffer>();
        empty->open(QIODevice::ReadOnly);
        device = std::move(empty);
    } else if (FSrcStreamCallBack) {
        device = FSrcStreamCallBack(FSrcStreamSender, item.FileName);
    } else if (item.SourceMode == smStream) {
        device = item.Stream;
        // The stream may have been read before, so it is wound back to supply its data from the
        // start.
        if (device)
            device->seek(0);
    } else {
        if (std::unique_ptr<QFile> file = platform::OpenFileForReading(item.FileName, QIODevice::Unbuffered))
            device = std::move(file);
        else
            FSourceFailure =
                FileOpsText("QMArcErrCannotReadReason", "Cannot read %1: %2").arg(item.FileName, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!device || !device->isOpen()) {
        // Keeps the more exact message if opening the file has already left one. The library gets
        // just E_FAIL, so this text is what lets RunUpdate name the file.
        if (FSourceFailure.isEmpty())
            FSourceFailure = FileOpsText("QMArcErrCannotRead", "Cannot read %1").arg(item.FileName);
        return platform::E_FAIL;
    }
    *InStream = new TDeviceInStream(std::move(device));
    return platform::S_OK;
}

HRESULT T7zOutArchive::Progress(bool Total, qint64 Value) const
{
    // The callback's result goes back to the library, so a failure code from it stops the update.
    // Without a callback the update simply runs on.
    return FProgressCallback ? FProgressCallback(FProgressSender, Total, Value) : platform::S_OK;
}

// With no password set, the library is told that none is defined and writes without encryption.
// Otherwise it receives a fresh string that it has to free.
HRESULT T7zOutArchive::Password2(qint32 *PasswordIsDefined, BSTR *Password) const
{
    *PasswordIsDefined = FPassword.isEmpty() ? 0 : 1;
    *Password = FPassword.isEmpty() ? nullptr : SysAllocString(FPassword);
    return platform::S_OK;
}

IOutArchive *T7zOutArchive::Updater()
{
    if (!FOutArchive) {
        try {
            CreateObject(FClassID, IID_IOutArchive, FOutArchive.Out());
        } catch (const E7zError &) {
            // Failure to create the object ends in the same message as a call that yields no
            // handler. Once created, the handler is kept and reused by later saves.
            FOutArchive.Reset();
        }
        if (!FOutArchive)
            throw E7zError(FileOpsText("QMArcErrNoOutArchive", "Problem creating OutArchive"));
    }
    return FOutArchive.Get();
}

QM_LIBRARY_CALL void T7zOutArchive::ApplyProperties(IOutArchive *Handler)
{
    if (FProperties.empty())
        return;
    TComPtr<ISetProperties> setter;
    // A handler without ISetProperties takes no options, so the properties are dropped without an
    // error.
    if (Handler->QueryInterface(IID_ISetProperties, setter.Out()) != platform::S_OK || !setter)
        return;
    std::vector<BSTR> names;
    std::vector<PROPVARIANT> values(FProperties.size());
    // Frees the strings on return and on throw alike. It is declared after both vectors, so it
    // runs while they still exist; names grows one by one, so it holds just what was allocated,
    // and values not yet filled are blank.
    const auto release = qScopeGuard([&] {
        for (BSTR name : names)
            SysFreeString(name);
        for (PROPVARIANT &value : values)
            VariantClear(value);
    });
    for (size_t i = 0; i < FProperties.size(); ++i) {
        names.push_back(SysAllocString(FProperties[i].Name));
        if (const quint32 *number = std::get_if<quint32>(&FProperties[i].Value)) {
            values[i].vt = VT_UI4;
            values[i].ulVal = *number;
        } else {
            values[i].vt = VT_BSTR;
            values[i].bstrVal = SysAllocString(std::get<QString>(FProperties[i].Value));
        }
    }
    // The two arrays run in parallel: names[i] belongs to values[i].
    const HRESULT result = setter->SetProperties(names.data(), values.data(), quint32(values.size()));
    if (result != platform::S_OK)
        throw E7zError(FileOpsText("QMArcErrOptionsRefused", "The archive options were refused: %1").arg(HResultText(result)));
}

QM_LIBRARY_CALL void T7zOutArchive::RunUpdate(IOutArchive *Handler, QFile &Stream, const T7zBatchList &List)
{
    // The library's calls carry only an index, so List has to be in place before the update starts
    // and stay unchanged until it returns.
    FActive = &List;
    // A message left from an earlier update would otherwise be thrown for a failure of this one.
    FSourceFailure.clear();
    TComPtr<TUpdateCallback> callback(new TUpdateCallback(this));
    TComPtr<ISequentialOutStream> out(
        NewOutStream(std::make_unique<T7zStream>(&Stream, Stream.fileName(), false, nullptr, nullptr, soReference)));
    const HRESULT result = Handler->UpdateItems(out.Get(), quint32(List.size()), callback.Get());
    // Done before the result is checked, because the checks below may throw and the library may
    // still hold the callback.
    callback->Detach();
    FActive = &FBatch;
    if (result == platform::S_OK)
        return;
    // The stored message names the file that could not be read, so it goes before the general
    // error code.
    if (!FSourceFailure.isEmpty())
        throw E7zError(FSourceFailure);
    CheckHResult(result);
}

} // namespace fileops
