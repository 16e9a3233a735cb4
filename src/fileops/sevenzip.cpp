/*
 * Loads the 7-Zip shared library at run time and reads archives through its COM-style interfaces.
 * An open creates a format handler, picked by the calling thread's forced class id or by the
 * library's default, and feeds it a stream wrapped in a reference-counted object. Listing then
 * asks the handler for item properties. Extraction is one blocking call during which the library
 * calls back for output streams, passwords and progress, and those answers come from state the
 * reader set just before the call. Result codes and failed items leave as E7zError. Strings and
 * property values that cross the border are allocated and freed by the library's own functions.
 */
#include "fileops/sevenzip.h"

#include "fileops/uFileOpsTexts.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QDir>
#include <QLocale>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

namespace {

// Text that is not a valid id raises no error: QUuid::fromString returns a null id, so a typing
// mistake shows up as an all-zero GUID that matches no interface.
GUID ParseGuid(const char *Text)
{
    return GuidOf(QUuid::fromString(QLatin1StringView(Text)));
}

constexpr HRESULT E_ABORT = platform::MakeFailure(0x80004004u);

// The library's results of one extracted item.
QString OperationResultText(qint32 Result)
{
    // Result 0 means success and has no text here. Callers pass a non-zero result, or 9 directly
    // when an open fails after a password was given.
    switch (Result) {
    case 1:
        return FileOpsText("QMArcResultUnsupportedMethod", "Unsupported compression method");
    case 2:
        return FileOpsText("QMArcResultDataError", "Data is corrupted");
    case 3:
        return FileOpsText("QMArcResultCRCError", "CRC error in archive data");
    case 4:
        return FileOpsText("QMArcResultUnavailable", "Data is unavailable");
    case 5:
        return FileOpsText("QMArcResultUnexpectedEnd", "Unexpected end of data");
    case 6:
        return FileOpsText("QMArcResultDataAfterEnd", "There are some data after the end of the payload data");
    case 7:
        return FileOpsText("QMArcResultIsNotArc", "Is not archive");
    case 8:
        return FileOpsText("QMArcResultHeadersError", "Headers error");
    case 9:
        return FileOpsText("QMArcResultWrongPassword", "Wrong password");
    default:
        return FileOpsText("QMArcResultOther", "Error %1").arg(Result);
    }
}

// The library keeps a name byte that is not UTF-8 as U+EF00 plus the byte,
// both in the names it reads and in those it writes (raw bytes in zip and
// tar, that character in 7z). Our own text holds such a byte as the lone
// surrogate U+DC00 plus the byte (see FileNameCodec.h): the two swap at the
// library's border, so such a name keeps its bytes both ways.
constexpr char16_t LibraryByteBase = 0xEF00;
constexpr char16_t TextByteBase = 0xDC00;

// Works in place on single UTF-16 units, so the length stays the same. With From 0xEF00 and To
// 0xDC00, byte 0xE9 stored as U+EFE9 becomes U+DCE9; offsets below 0x80 are left alone, since
// those bytes are plain ASCII.
void SwapByteCharacters(QString &Text, char16_t From, char16_t To)
{
    for (QChar &c : Text) {
        const char16_t unit = c.unicode();
        if (unit >= From + 0x80 && unit <= From + 0xFF)
            c = QChar(char16_t(To + (unit - From)));
    }
}

// Reads up to the terminating zero, and a null pointer gives an empty string. The result is a
// copy, so the library's string may be freed right after.
QString FromWide(const wchar_t *Text)
{
    if (!Text)
        return {};
    QString text = QString::fromWCharArray(Text);
    SwapByteCharacters(text, LibraryByteBase, TextByteBase);
    return text;
}

// Read by GetInArchive at the moment it creates a handler. A change made while a reader already
// has its handler takes effect only after Close has dropped that handler.
thread_local GUID tForcedClassID{};
// A flag of its own, so that no id value has to stand for "not set". Nothing sets it back to
// false, so a thread that forced an id once keeps forcing one.
thread_local bool tUseForcedClassID = false;

// The segments of an archive path below a destination; empty when the path
// is absolute or climbs out with "..".
QStringList ContainedSegments(const QString &ArcPath)
{
    // "a/./b//c" gives a, b, c. "a/../b" gives nothing even though it would end inside the
    // destination, because any ".." refuses the whole path. A path of just "." or an empty one
    // also comes out empty, so callers treat empty as refused.
    QStringList segments;
    if (ArcPath.startsWith(u'/'))
        return {};
    for (const QString &segment : ArcPath.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u"..")
            return {};
        if (segment != u".")
            segments.append(segment);
    }
    return segments;
}

// Creates the folders of Segments below Root, never through a link.
bool MakeFoldersBelow(const QString &Root, const QStringList &Segments)
{
    // Root itself is neither checked nor created, so it must exist when there are segments. With
    // no segments the result is true and the disk is not touched.
    QString path = Root;
    for (const QString &segment : Segments) {
        path += u'/' + segment;
        // Checked at each level before the folder is used, because a link halfway down would lead
        // all deeper levels out of Root.
        if (platform::IsLinkPath(path))
            return false;
        // An existing folder is reused. A plain file of that name makes mkdir fail, and the
        // folders created before it stay.
        if (!platform::IsFolderPath(path) && ::mkdir(platform::TextToFileName(path).constData(), 0777) != 0)
            return false;
    }
    return true;
}

// A new file for writing that is never reached through a link.
std::unique_ptr<QFile> CreateFileNoFollow(const QString &Path)
{
    // O_NOFOLLOW covers the last part of the path only, which is why MakeFoldersBelow has to check
    // the folders first. An existing regular file is emptied and written anew.
    return platform::OpenFileWithFlags(Path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
}

// The library's stream interfaces over a stream adapter.
class TComStream final : public TComObject<TComStream, IInStream, IStreamGetSize, IOutStream> {
public:
    // The object starts with one reference, owned by whoever called new. It must live on the heap,
    // because the last Release deletes it.
    explicit TComStream(std::unique_ptr<T7zStream> Stream) : FStream(std::move(Stream)) {}

    HRESULT Read(void *Data, quint32 Size, quint32 *ProcessedSize) override
    {
        return FStream->Read(Data, Size, ProcessedSize);
    }
    // This one override fills the Seek slot of both IInStream and IOutStream, which declare it
    // with the same signature. Reading and writing therefore share the adapter's position.
    HRESULT Seek(qint64 Offset, quint32 SeekOrigin, quint64 *NewPosition) override
    {
        return FStream->Seek(Offset, SeekOrigin, NewPosition);
    }
    HRESULT GetSize(quint64 *Size) override { return FStream->GetSize(Size); }
    HRESULT Write(const void *Data, quint32 Size, quint32 *ProcessedSize) override
    {
        return FStream->Write(Data, Size, ProcessedSize);
    }
    HRESULT SetSize(quint64 NewSize) override { return FStream->SetSize(NewSize); }

private:
    friend TComObject;
    // Private, so that no code can delete the object past its count. TComObject is a friend
    // because its Release does the deleting and its QueryInterface calls InterfaceFor.
    ~TComStream() = default;

    // Each base has its own vtable pointer at its own address, so the cast must name the base
    // before the pointer turns into void. IUnknown is reachable through three bases; it is
    // answered through IInStream each time, so that the object has one identity.
    void *InterfaceFor(const GUID &Iid)
    {
        if (Iid == IID_IUnknown || Iid == IID_ISequentialInStream || Iid == IID_IInStream)
            return static_cast<IInStream *>(this);
        if (Iid == IID_IStreamGetSize)
            return static_cast<IStreamGetSize *>(this);
        if (Iid == IID_ISequentialOutStream || Iid == IID_IOutStream)
            return static_cast<IOutStream *>(this);
        return nullptr;
    }

    std::unique_ptr<T7zStream> FStream;
};

class TSinkStream final : public TComObject<TSinkStream, ISequentialOutStream> {
public:
    // Write must hold a callable, as it is called without a test. Freed may be empty.
    TSinkStream(std::function<HRESULT(const void *, quint32)> Write, std::function<void()> Freed)
        : FWrite(std::move(Write)), FFreed(std::move(Freed))
    {
    }

    HRESULT Write(const void *Data, quint32 Size, quint32 *ProcessedSize) override
    {
        // A block counts as written in full or not at all: any result other than S_OK reports 0
        // bytes. ProcessedSize is optional for the caller.
        const HRESULT result = FWrite(Data, Size);
        if (ProcessedSize)
            *ProcessedSize = result == platform::S_OK ? Size : 0;
        return result;
    }

private:
    friend TComObject;
    ~TSinkStream()
    {
        // Runs on the last Release, whichever side makes it. The test is needed because calling an
        // empty std::function throws, and a throw out of a destructor ends the program.
        if (FFreed)
            FFreed();
    }

    void *InterfaceFor(const GUID &Iid)
    {
        if (Iid == IID_IUnknown || Iid == IID_ISequentialOutStream)
            return static_cast<ISequentialOutStream *>(this);
        return nullptr;
    }

    std::function<HRESULT(const void *, quint32)> FWrite;
    std::function<void()> FFreed;
};

// Declared ahead because the callbacks hold a pointer to the reader. Those of their methods that
// use it are defined after the class, where its members are known.
class T7zInArchive;

// The callbacks the library calls during an extraction. A separate object
// with its own count: the library may hold it a little longer than the
// reader, which cuts the link when it goes.
class TExtractCallback final
    : public TComObject<TExtractCallback, IArchiveExtractCallback, ICryptoGetTextPassword> {
public:
    explicit TExtractCallback(T7zInArchive *Owner) : FOwner(Owner) {}
    // From here on the object no longer touches the reader: questions for a stream or a password
    // get E_ABORT, and progress and result reports get S_OK.
    void Detach() { FOwner = nullptr; }

    HRESULT SetTotal(quint64 Total) override;
    HRESULT SetCompleted(const quint64 *CompleteValue) override;
    HRESULT GetStream(quint32 Index, ISequentialOutStream **OutStream, qint32 AskExtractMode) override;
    // Nothing to prepare, because GetStream already receives the mode and settles whether the item
    // is written.
    HRESULT PrepareOperation(qint32) override { return platform::S_OK; }
    HRESULT SetOperationResult(qint32 OpRes) override;
    HRESULT CryptoGetTextPassword(BSTR *Password) override;

private:
    friend TComObject;
    ~TExtractCallback() = default;

    void *InterfaceFor(const GUID &Iid)
    {
        // IProgress is a base of IArchiveExtractCallback, so one pointer serves both ids.
        if (Iid == IID_IUnknown || Iid == IID_IProgress || Iid == IID_IArchiveExtractCallback)
            return static_cast<IArchiveExtractCallback *>(this);
        if (Iid == IID_ICryptoGetTextPassword)
            return static_cast<ICryptoGetTextPassword *>(this);
        return nullptr;
    }

    // Not owned. Null once the reader is gone, so each method tests it first.
    T7zInArchive *FOwner;
};

// The open's callbacks: only the password question, for archives whose
// names are encrypted too.
class TOpenCallback final : public TComObject<TOpenCallback, IArchiveOpenCallback, ICryptoGetTextPassword> {
public:
    explicit TOpenCallback(T7zInArchive *Owner) : FOwner(Owner) {}
    void Detach() { FOwner = nullptr; }

    HRESULT SetTotal(const quint64 *, const quint64 *) override { return platform::S_OK; }
    HRESULT SetCompleted(const quint64 *, const quint64 *) override { return platform::S_OK; }
    // Goes through OpenPassword and not Password, so that the reader can tell a wrong password
    // from a file that is no archive.
    HRESULT CryptoGetTextPassword(BSTR *Password) override;

private:
    friend TComObject;
    ~TOpenCallback() = default;

    void *InterfaceFor(const GUID &Iid)
    {
        if (Iid == IID_IUnknown || Iid == IID_IArchiveOpenCallback)
            return static_cast<IArchiveOpenCallback *>(this);
        // The library finds out through this id whether a password can be asked for at all.
        if (Iid == IID_ICryptoGetTextPassword)
            return static_cast<ICryptoGetTextPassword *>(this);
        return nullptr;
    }

    T7zInArchive *FOwner;
};

// One reader over one handler. The handler is created at first need and dropped by Close, so a
// reader can be reused for another archive. Password and progress callbacks survive Close, the
// password itself does not. What a single extraction needs is set before RunExtract and cleared
// when it ends.
class T7zInArchive final : public T7zArchive, public I7zInArchive {
public:
    // FCallback takes over the reference the new object starts with. The callback merely stores
    // the pointer, so handing out this during construction calls nothing on the unfinished reader.
    explicit T7zInArchive(const QString &Lib) : T7zArchive(Lib), FCallback(new TExtractCallback(this)) {}
    ~T7zInArchive() override
    {
        // The handler's code lies in the loaded library, so it has to be released before the base
        // destructor unloads it. The callback is detached afterwards, as the library may still
        // hold a reference to it.
        FInArchive.Reset();
        FCallback->Detach();
    }

    bool Back(QString &NewCurrentFolder) override
    {
        NewCurrentFolder.clear();
        // The FTP operations that would have to give an answer throw; the ones below that only
        // reset or register something do nothing.
        throw E7zError(QStringLiteral("Back not implemented in T7zInArchive. Use TFTPInArchive."));
    }
    bool OpenFTP() override
    {
        throw E7zError(QStringLiteral("OpenFTP not implemented in T7zInArchive. Use TFTPInArchive."));
    }
    bool FTPListPath(const QString &, QString &NewCurrentFolder) override
    {
        NewCurrentFolder.clear();
        throw E7zError(QStringLiteral("FTPListPath not implemented in T7zInArchive. Use TFTPInArchive."));
    }
    QString FTPCurrentDir() override
    {
        throw E7zError(QStringLiteral("FTPCurrentDir not implemented in T7zInArchive. Use TFTPInArchive."));
    }
    bool FTPPathExists(const QString &) override
    {
        throw E7zError(QStringLiteral("FTPPathExists not implemented in T7zInArchive. Use TFTPInArchive."));
    }
    void FTPClearCache() override {}
    QString GetLastResult() override { return {}; }

    void OpenArchiveFile(const QString &FileName) override
    {
        auto file = std::make_unique<TUnicodeFileStream>(FileName, quint16(0x40));
        if (!file->isOpen())
            throw E7zError(
                FileOpsText("QMArcErrCannotOpenFile", "Cannot open %1: %2").arg(FileName, QString::fromLocal8Bit(std::strerror(errno))));
        // The file passes from the unique_ptr to the adapter with soOwned, so it must not be
        // deleted here as well.
        auto adapter = std::make_unique<T7zStream>(file.release(), FileName, true, nullptr, nullptr, soOwned);
        FInArcName = FileName;
        // Takes over the reference NewInStream created and drops it at the end of this method. By
        // COM rules a handler that reads on later holds its own reference, which keeps the file
        // open.
        TComPtr<IInStream> stream(NewInStream(std::move(adapter)));
        try {
            OpenArchiveStream(stream.Get());
        } catch (const E7zError &error) {
            // Adds the file name, which OpenArchiveStream does not know, to the error text.
            throw E7zError(FileOpsText("QMArcErrNotAnArchive", "Cannot open %1 as an archive: %2").arg(FileName, error.Text()));
        }
    }
    QM_LIBRARY_CALL void OpenArchiveStream(IInStream *Stream) override
    {
        // The library takes the limit by address. An archive may start up to 1048576 bytes (1 MiB)
        // into the stream, for example behind a program stub.
        const quint64 maxCheck = MaxCheckStartPosition;
        TComPtr<TOpenCallback> callback(new TOpenCallback(this));
        // Reset for each open, or a password given for an earlier archive would turn an unrelated
        // failure into "Wrong password".
        FPasswordAskedByOpen = false;
        const HRESULT result = GetInArchive()->Open(Stream, &maxCheck, callback.Get());
        // A format handler may keep the callback; it answers nothing more.
        callback->Detach();
        // Encrypted names that do not decode: the password given was wrong.
        if (result != platform::S_OK && result != E_ABORT && FPasswordAskedByOpen)
            throw E7zError(OperationResultText(9));
        // The library's "no" to content it does not recognise.
        if (result == platform::S_FALSE)
            throw E7zError(FileOpsText("QMArcErrNotThisFormat", "not an archive of this format"));
        // Other failures end here, among them E_ABORT, which was kept out of the password test
        // above and so reads "Operation aborted." S_OK passes.
        CheckHResult(result);
    }
    QM_LIBRARY_CALL void Close() override
    {
        // Forgetting the password makes the next archive ask again and not silently try the old
        // one.
        FPasswordIsDefined = false;
        FPassword.clear();
        if (FInArchive)
            FInArchive->Close();
        // Dropping the handler lets the next open create one for the class id that is in force by
        // then.
        FInArchive.Reset();
    }
    QM_LIBRARY_CALL quint32 GetNumberOfItems() override
    {
        quint32 count = 0;
        CheckHResult(OpenedArchive()->GetNumberOfItems(&count));
        return count;
    }
    QString GetItemFullPath(quint32 Index) override { return PropertyText(Index, kpidPath); }
    QString GetItemFileName(quint32 Index) override { return PropertyText(Index, kpidName); }
    // A missing size also gives 0, so 0 does not prove that the item is empty.
    quint64 GetItemUnpackedSize(quint32 Index) override
    {
        PROPVARIANT value = GetItemProp(Index, kpidSize);
        const quint64 size = PropVariantToUInt64(value);
        ClearItemProp(value);
        return size;
    }
    bool ItemIsDirectory(quint32 Index) override
    {
        PROPVARIANT value = GetItemProp(Index, kpidIsDir);
        // COM's true is -1 and not 1, hence the comparison with 0. An item without this property
        // counts as a file.
        const bool folder = value.vt == VT_BOOL && value.boolVal != 0;
        ClearItemProp(value);
        return folder;
    }

    void ExtractOneItem(quint32 Index, QFile *Stream, bool Test) override
    {
        // Borrowed for this one call: the adapter is made with soReference, and RunExtract forgets
        // the pointer at the end. The caller keeps the file and closes it.
        FStream = Stream;
        RunExtract(&Index, 1, Test);
    }
    void ExtractItems(const quint32 *Items, quint32 Count, bool Test, void *Sender,
                      T7zGetStreamCallBack Callback) override
    {
        // StreamFor asks this callback once per item, and a non-zero answer stops the extraction.
        FExtractSender = Sender;
        FExtractCallBack = std::move(Callback);
        RunExtract(Items, Count, Test);
    }
    void ExtractEverything(bool Test, void *Sender, T7zGetStreamCallBack Callback) override
    {
        // A null list with the count 0xFFFFFFFF is the library's way of saying all items.
        ExtractItems(nullptr, 0xFFFFFFFFu, Test, Sender, std::move(Callback));
    }
    void ExtractAllToFolder(const QString &Folder) override
    {
        FExtractPath = QDir::cleanPath(Folder);
        // Cleared here and not by RunExtract's cleanup, because the list is read after RunExtract
        // has returned. A refused or damaged item does not stop the others; each adds a line, and
        // the lines leave together as one error.
        FFolderFailures.clear();
        RunExtract(nullptr, 0xFFFFFFFFu, false);
        if (!FFolderFailures.isEmpty())
            throw E7zError(FFolderFailures.join(u'\n'));
    }

    void AssignPasswordCallback(void *Sender, T7zPasswordCallback Callback) override
    {
        FPasswordSender = Sender;
        FPasswordCallback = std::move(Callback);
    }
    void AssignPassword(const QString &Password) override
    {
        FPassword = Password;
        // An empty password counts as none, so the callback is still asked.
        FPasswordIsDefined = !Password.isEmpty();
    }
    void AssignProgressCallback(void *Sender, T7zProgressCallback Callback) override
    {
        FProgressSender = Sender;
        FProgressCallback = std::move(Callback);
    }
    void SetFTPLogCallback() override {}
    void SetFTPConfirmActionCallback() override {}
    void SetGetDestStreamCallBack() override {}

    QM_LIBRARY_CALL PROPVARIANT GetItemProp(quint32 Index, PROPID PropID) override
    {
        // Starts as VT_EMPTY, which is also the answer when no handler exists. The value is
        // returned as a plain copy that may point to a string of the library, so exactly one
        // holder must clear it.
        PROPVARIANT value;
        if (FInArchive && FInArchive->GetProperty(Index, PropID, &value) != platform::S_OK)
            VariantClear(value);
        return value;
    }
    void ClearItemProp(PROPVARIANT &Value) override { VariantClear(Value); }
    QM_LIBRARY_CALL PROPVARIANT GetArchiveProp(PROPID PropID) override
    {
        PROPVARIANT value;
        if (FInArchive && FInArchive->GetArchiveProperty(PropID, &value) != platform::S_OK)
            VariantClear(value);
        return value;
    }

    QM_LIBRARY_CALL void ApplyArchiveProperties(const QString &Name, const PROPVARIANT &Value) override
    {
        TComPtr<ISetProperties> properties;
        // Creates the handler if needed, so properties can be set before anything is open. A
        // handler without ISetProperties is passed over without an error.
        if (GetInArchive()->QueryInterface(IID_ISetProperties, properties.Out()) != platform::S_OK || !properties)
            return;
        BSTR name = SysAllocString(Name);
        const wchar_t *names[] = {name};
        const HRESULT result = properties->SetProperties(names, &Value, 1);
        // Freed before the check, since CheckHResult may throw and the name would leak.
        SysFreeString(name);
        CheckHResult(result);
    }
    QM_LIBRARY_CALL IOutArchive *QueryUpdater() override
    {
        TComPtr<IOutArchive> updater;
        // Works without an open archive too, as GetInArchive creates the handler. The reference
        // then belongs to the caller, who must release it.
        if (GetInArchive()->QueryInterface(IID_IOutArchive, updater.Out()) != platform::S_OK || !updater)
            throw E7zError(FileOpsText("QMArcErrNoUpdater", "Cannot create updater"));
        return updater.Detach();
    }

    // Answers of the extraction callbacks.
    HRESULT Progress(bool Total, qint64 Value)
    {
        // Without a callback the answer is S_OK, which lets the library go on. Any other value
        // from the callback goes back to the library unchanged.
        return FProgressCallback ? FProgressCallback(FProgressSender, Total, Value) : platform::S_OK;
    }
    HRESULT OperationResult(qint32 Result)
    {
        // FPendingFile is set by FolderStream alone, so files and streams supplied by a consumer
        // are never removed here.
        if (Result != 0 && !FPendingFile.isEmpty()) {
            // A failed item leaves nothing that looks like the complete file.
            platform::RemoveFilePath(FPendingFile);
            FFolderFailures.append(QStringLiteral("%1 - %2").arg(FPendingItem, OperationResultText(Result)));
        }
        FPendingFile.clear();
        // The result is moved below zero to keep it apart from an amount done: success 0 becomes
        // -1, a CRC error 3 becomes -4.
        return Progress(false, -1 - qint64(Result));
    }
    HRESULT StreamFor(quint32 Index, ISequentialOutStream **OutStream, qint32 AskMode);
    HRESULT Password(BSTR *Password);
    // The password asked while the archive's names are read.
    HRESULT OpenPassword(BSTR *Password)
    {
        // The parameter hides the method of the same name, so the call needs this->.
        const HRESULT result = this->Password(Password);
        FPasswordAskedByOpen = result == platform::S_OK;
        return result;
    }

private:
    IInArchive *GetInArchive()
    {
        // The thread's forced id is looked at here and nowhere later. Out() stores the reference
        // CreateObject produces.
        if (!FInArchive)
            CreateObject(UseForcedClassID() ? ForcedClassID() : DefaultClassID(), IID_IInArchive, FInArchive.Out());
        return FInArchive.Get();
    }
    // Listing and extraction need an archive opened before.
    IInArchive *OpenedArchive() const
    {
        // Unlike GetInArchive this never creates a handler, so listing or extracting on a fresh or
        // closed reader ends in a clear error.
        if (!FInArchive)
            throw E7zError(FileOpsText("QMArcErrNoneOpen", "No archive is open"));
        return FInArchive.Get();
    }
    QString PropertyText(quint32 Index, PROPID PropID)
    {
        PROPVARIANT value = GetItemProp(Index, PropID);
        // The text is copied before the value is cleared, because clearing frees the library's
        // string.
        const QString text = PropVariantToString(value);
        ClearItemProp(value);
        return text;
    }
    // The single way into the library's Extract. It blocks until the extraction ends, and the
    // callbacks run inside it, so the members set by the calling method stay valid throughout.
    QM_LIBRARY_CALL void RunExtract(const quint32 *Items, quint32 Count, bool Test)
    {
        // The stream, callback and folder serve this one call only.
        const auto forget = qScopeGuard([this] {
            // A scope guard, because CheckHResult and OpenedArchive can throw. A stream left
            // behind would take precedence in StreamFor and receive the data of the next
            // extraction.
            FStream = nullptr;
            FExtractSender = nullptr;
            FExtractCallBack = nullptr;
            FExtractPath.clear();
            FPendingFile.clear();
        });
        CheckHResult(OpenedArchive()->Extract(Items, Count, Test ? 1 : 0, FCallback.Get()));
    }
    HRESULT FolderStream(quint32 Index, ISequentialOutStream **OutStream);

    TComPtr<IInArchive> FInArchive;
    TComPtr<TExtractCallback> FCallback;
    QFile *FStream = nullptr;
    // Empty unless ExtractAllToFolder is running; StreamFor takes that as the sign to create
    // files.
    QString FExtractPath;
    QString FInArcName;
    // A secret: never logged.
    QString FPassword;
    bool FPasswordIsDefined = false;
    // The open of an archive with encrypted names took a password.
    bool FPasswordAskedByOpen = false;
    void *FExtractSender = nullptr;
    T7zGetStreamCallBack FExtractCallBack;
    void *FPasswordSender = nullptr;
    T7zPasswordCallback FPasswordCallback;
    void *FProgressSender = nullptr;
    T7zProgressCallback FProgressCallback;
    // The file of ExtractAllToFolder being written, and what went wrong.
    QString FPendingFile;
    // The item's name as the archive gives it, used in messages; FPendingFile is the path on disk.
    QString FPendingItem;
    QStringList FFolderFailures;
};

// Picks the target in a fixed order: the single file, then the consumer's callback, then the
// destination folder. S_OK with a null stream tells the library to go on without writing the item.
HRESULT T7zInArchive::StreamFor(quint32 Index, ISequentialOutStream **OutStream, qint32 AskMode)
{
    *OutStream = nullptr;
    // Tested or skipped items have no output, so neither the callback nor the folder is asked for
    // them.
    if (AskMode != NAskMode::kExtract)
        return platform::S_OK;
    if (FStream) {
        *OutStream =
            NewOutStream(std::make_unique<T7zStream>(FStream, FInArcName, false, nullptr, nullptr, soReference));
        return platform::S_OK;
    }
    if (FExtractCallBack)
        return FExtractCallBack(FExtractSender, Index, OutStream, AskMode);
    // A folder entry gets no stream, so a folder without files in it is not created.
    if (!FExtractPath.isEmpty() && !ItemIsDirectory(Index))
        return FolderStream(Index, OutStream);
    return platform::S_OK;
}

// Folders come only as parents of files; an entry whose name leaves the
// folder, or would be written through a link, is refused and named.
HRESULT T7zInArchive::FolderStream(quint32 Index, ISequentialOutStream **OutStream)
{
    const QString item = GetItemFullPath(Index);
    // Backslashes count as separators too, so a name like "..\x" is split and refused and does not
    // become one odd file name. The unchanged item stays for the messages.
    QStringList segments = ContainedSegments(QString(item).replace(u'\\', u'/'));
    if (segments.isEmpty()) {
        FFolderFailures.append(FileOpsText("QMArcErrItemOutside", "%1 - outside the destination folder, not extracted").arg(item));
        // S_OK without a stream skips this item; an error code here would end the whole
        // extraction.
        return platform::S_OK;
    }
    // For "docs/a.txt" below "/out" the name is "a.txt", the remaining segment "docs" gives the
    // folder "/out/docs", and the target is "/out/docs/a.txt". The name has to be taken off first,
    // or it would be created as a folder.
    const QString name = segments.takeLast();
    const QString folder = segments.isEmpty() ? FExtractPath : FExtractPath + u'/' + segments.join(u'/');
    const QString target = folder + u'/' + name;
    std::unique_ptr<QFile> file = MakeFoldersBelow(FExtractPath, segments) ? CreateFileNoFollow(target) : nullptr;
    if (!file) {
        FFolderFailures.append(FileOpsText("QMArcErrItemNotCreated", "%1 - cannot create %2").arg(item, target));
        return platform::S_OK;
    }
    // Set only once the file is open, so that OperationResult cannot remove a file this extraction
    // did not write.
    FPendingFile = target;
    FPendingItem = item;
    *OutStream = NewOutStream(std::make_unique<T7zStream>(file.release(), target, false, nullptr, nullptr, soOwned));
    return platform::S_OK;
}

HRESULT T7zInArchive::Password(BSTR *Password)
{
    *Password = nullptr;
    // A password already known, assigned or answered earlier, is used without asking again. The
    // string is allocated by the library's function because the library frees it.
    if (FPasswordIsDefined) {
        *Password = SysAllocString(FPassword);
        return platform::S_OK;
    }
    // Any non-zero result means that no password is given; *Password is then still null.
    if (!FPasswordCallback)
        return platform::S_FALSE;
    QString answer;
    const HRESULT result = FPasswordCallback(FPasswordSender, answer);
    // The answer is kept, so an archive with many encrypted items asks once until Close. Unlike in
    // AssignPassword, an empty answer counts as a password here.
    if (result == platform::S_OK) {
        *Password = SysAllocString(answer);
        FPassword = answer;
        FPasswordIsDefined = true;
    }
    return result;
}

HRESULT TOpenCallback::CryptoGetTextPassword(BSTR *Password)
{
    if (!FOwner) {
        *Password = nullptr;
        // Aborts, since no password can come from a reader that has let go.
        return E_ABORT;
    }
    return FOwner->OpenPassword(Password);
}

HRESULT TExtractCallback::SetTotal(quint64 Total)
{
    return FOwner ? FOwner->Progress(true, qint64(Total)) : platform::S_OK;
}

HRESULT TExtractCallback::SetCompleted(const quint64 *CompleteValue)
{
    // The library passes the amount by pointer, and a null pointer is skipped without a report.
    return FOwner && CompleteValue ? FOwner->Progress(false, qint64(*CompleteValue)) : platform::S_OK;
}

HRESULT TExtractCallback::GetStream(quint32 Index, ISequentialOutStream **OutStream, qint32 AskExtractMode)
{
    if (!FOwner) {
        *OutStream = nullptr;
        // An error and not S_OK, because a null stream with S_OK would let the library run on
        // through items nobody receives.
        return E_ABORT;
    }
    return FOwner->StreamFor(Index, OutStream, AskExtractMode);
}

HRESULT TExtractCallback::SetOperationResult(qint32 OpRes)
{
    return FOwner ? FOwner->OperationResult(OpRes) : platform::S_OK;
}

HRESULT TExtractCallback::CryptoGetTextPassword(BSTR *Password)
{
    if (!FOwner) {
        *Password = nullptr;
        return E_ABORT;
    }
    return FOwner->Password(Password);
}

} // namespace

// These ids are filled in at run time, during static initialization. An initializer in another
// source file must not rely on them, as it may run earlier and see zeros.
const GUID IID_IUnknown = ParseGuid("{00000000-0000-0000-C000-000000000046}");
const GUID IID_ISequentialInStream = ParseGuid("{23170F69-40C1-278A-0000-000300010000}");
const GUID IID_ISequentialOutStream = ParseGuid("{23170F69-40C1-278A-0000-000300020000}");
const GUID IID_IInStream = ParseGuid("{23170F69-40C1-278A-0000-000300030000}");
const GUID IID_IOutStream = ParseGuid("{23170F69-40C1-278A-0000-000300040000}");
const GUID IID_IStreamGetSize = ParseGuid("{23170F69-40C1-278A-0000-000300060000}");
const GUID IID_IOutStreamFlush = ParseGuid("{23170F69-40C1-278A-0000-000300070000}");
const GUID IID_IProgress = ParseGuid("{23170F69-40C1-278A-0000-000000050000}");
const GUID IID_IInArchive = ParseGuid("{23170F69-40C1-278A-0000-000600600000}");
const GUID IID_IOutArchive = ParseGuid("{23170F69-40C1-278A-0000-000600A00000}");
const GUID IID_ISetProperties = ParseGuid("{23170F69-40C1-278A-0000-000600030000}");
const GUID IID_IArchiveExtractCallback = ParseGuid("{23170F69-40C1-278A-0000-000600200000}");
const GUID IID_IArchiveOpenCallback = ParseGuid("{23170F69-40C1-278A-0000-000600100000}");
const GUID IID_IArchiveUpdateCallback = ParseGuid("{23170F69-40C1-278A-0000-000600800000}");
const GUID IID_ICryptoGetTextPassword = ParseGuid("{23170F69-40C1-278A-0000-000500100000}");
const GUID IID_ICryptoGetTextPassword2 = ParseGuid("{23170F69-40C1-278A-0000-000500110000}");
const GUID IID_I7zInArchive = ParseGuid("{022CF785-3ECE-46EF-9755-291FA84CC6C9}");
const GUID IID_I7zOutArchive = ParseGuid("{BAA9D5DC-9FF4-4382-9BFD-EC9065BD0125}");

GUID GuidOf(const QUuid &Id)
{
    // Copied field by field: the first three are numbers in the machine's byte order, the last
    // eight plain bytes. UuidOf is the exact reverse.
    GUID guid{Id.data1, Id.data2, Id.data3, {}};
    std::memcpy(guid.Data4, Id.data4, sizeof guid.Data4);
    return guid;
}

QUuid UuidOf(const GUID &Id)
{
    const quint8 *d = Id.Data4;
    return QUuid(Id.Data1, Id.Data2, Id.Data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

bool operator==(const GUID &A, const GUID &B)
{
    // Comparing raw memory is valid because the 16 bytes checked in the header leave no room for
    // padding.
    return std::memcmp(&A, &B, sizeof(GUID)) == 0;
}

QString CompressMethodNames(NCompressMethodID Method)
{
    // Indexed by the enum's value, so the order must follow NCompressMethodID and a new method
    // needs an entry at the same place. PPMD stands twice, for kPPMd (3) and kPPMdZip (7). There
    // is no range check.
    static const char *const names[] = {"COPY", "LZMA",   "LZMA2", "PPMD",  "BZIP2", "DEFLATE", "DEFLATE64",
                                        "PPMD", "SHA256", "SHA1",  "CRC32", "CRC64", "GNU",     "POSIX"};
    return QLatin1StringView(names[int(Method)]);
}

QString HResultText(HRESULT Result)
{
    // Failure codes have the top bit set, so they are compared as unsigned to match the labels
    // below.
    const quint32 code = quint32(Result);
    switch (code) {
    case 0:
        return FileOpsText("QMArcHResultOk", "The operation completed successfully.");
    case 1:
        return FileOpsText("QMArcHResultIncorrectFunction", "Incorrect function.");
    case 0x80004001u:
        return FileOpsText("QMArcHResultNotImplemented", "Not implemented.");
    case 0x80004002u:
        return FileOpsText("QMArcHResultNoInterface", "No such interface supported.");
    case 0x80004003u:
        return FileOpsText("QMArcHResultInvalidPointer", "Invalid pointer.");
    case 0x80004004u:
        return FileOpsText("QMArcHResultAborted", "Operation aborted.");
    case 0x80004005u:
        return FileOpsText("QMArcHResultUnspecified", "Unspecified error.");
    case 0x8007000Eu:
        return FileOpsText("QMArcHResultOutOfMemory",
                           "Not enough memory resources are available to complete this operation.");
    case 0x80070057u:
        return FileOpsText("QMArcHResultInvalidArg", "The parameter is incorrect.");
    default:
        break;
    }
    // Codes 0x8007xxxx carry a system error number in their low half: 0x80070002 becomes
    // strerror(2), "No such file or directory". The two such codes handled above must come first,
    // since 0x0E and 0x57 mean something else as errno values.
    if ((code & 0xFFFF0000u) == 0x80070000u)
        return QString::fromLocal8Bit(std::strerror(int(code & 0xFFFFu)));
    return FileOpsText("QMArcHResultOther", "Error 0x%1.").arg(code, 8, 16, QLatin1Char('0'));
}

void CheckHResult(HRESULT Result)
{
    // Stricter than a test for failure: S_FALSE raises as well, with the text "Incorrect
    // function." A caller for whom S_FALSE has a meaning, like OpenArchiveStream, must look at it
    // first.
    if (Result != platform::S_OK)
        throw E7zError(HResultText(Result));
}

void SetForcedClassID(const GUID &ClassID)
{
    tForcedClassID = ClassID;
    tUseForcedClassID = true;
}

bool UseForcedClassID()
{
    return tUseForcedClassID;
}

GUID ForcedClassID()
{
    // All zeros until SetForcedClassID was called on this thread, so ask UseForcedClassID first.
    return tForcedClassID;
}

IInStream *NewInStream(std::unique_ptr<T7zStream> Stream)
{
    return new TComStream(std::move(Stream));
}

ISequentialOutStream *NewOutStream(std::unique_ptr<T7zStream> Stream)
{
    // The same class as for input. The library can ask it for IOutStream when it needs to seek or
    // set the size.
    return new TComStream(std::move(Stream));
}

ISequentialOutStream *NewOutStream(std::function<HRESULT(const void *Data, quint32 Size)> Write,
                                   std::function<void()> Freed)
{
    return new TSinkStream(std::move(Write), std::move(Freed));
}

T7zPlugin::T7zPlugin(const QString &Lib) : FLibraryPath(Lib)
{
    // RTLD_NOW makes a library with unresolved symbols fail here and not in the middle of a call;
    // RTLD_LOCAL keeps its symbols from being used to resolve those of other libraries.
    FHandle = ::dlopen(QFile::encodeName(Lib).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle)
        throw E7zError(FileOpsText("QMArcErrLibraryNotLoaded", "Error loading library %1").arg(Lib));
    FCreateObject = reinterpret_cast<TCreateObject>(Symbol("CreateObject"));
    FSysAllocStringLen = reinterpret_cast<TSysAllocStringLen>(Symbol("SysAllocStringLen"));
    FSysFreeString = reinterpret_cast<TSysFreeString>(Symbol("SysFreeString"));
    FVariantClear = reinterpret_cast<TVariantClear>(Symbol("VariantClear"));
    // All four functions are needed by every later call, so one missing entry refuses the library.
    // A throw from this constructor skips the destructor, therefore Unload closes the handle
    // before it throws.
    if (!FCreateObject || !FSysAllocStringLen || !FSysFreeString || !FVariantClear)
        Unload(FileOpsText("QMArcErrNot7zLibrary", "%1 is not a 7z library").arg(Lib));
}

// Every object and string obtained from the library must be released by now, because their code
// goes with it.
T7zPlugin::~T7zPlugin()
{
    ::dlclose(FHandle);
}

void *T7zPlugin::Symbol(const char *Name) const
{
    return ::dlsym(FHandle, Name);
}

void T7zPlugin::Unload(const QString &Why)
{
    ::dlclose(std::exchange(FHandle, nullptr));
    throw E7zError(Why);
}

void T7zPlugin::CreateObject(const GUID &ClassID, const GUID &InterfaceID, void **Object) const
{
    // On success the object carries a reference the caller has to release.
    const HRESULT result = FCreateObject(&ClassID, &InterfaceID, Object);
    if (platform::Failed(result))
        throw E7zError(HResultText(result));
}

BSTR T7zPlugin::SysAllocString(const QString &Text) const
{
    // Swapped on a copy, the reverse of FromWide, so names that are not UTF-8 keep their bytes.
    // The length is passed along, so the allocation does not depend on a terminating zero.
    QString library = Text;
    SwapByteCharacters(library, TextByteBase, LibraryByteBase);
    const std::wstring wide = library.toStdWString();
    return FSysAllocStringLen(wide.c_str(), quint32(wide.size()));
}

void T7zPlugin::SysFreeString(BSTR Text) const
{
    FSysFreeString(Text);
}

void T7zPlugin::VariantClear(PROPVARIANT &Value) const
{
    FVariantClear(&Value);
    // Marked empty here as well, so a value cleared twice has no string left to free.
    Value.vt = VT_EMPTY;
}

T7zArchive::T7zArchive(const QString &Lib) : T7zPlugin(Lib)
{
    // An extra entry point that only format libraries export; the four found by the base class are
    // not enough to list or open archives.
    FGetHandlerProperty = reinterpret_cast<TGetHandlerProperty>(Symbol("GetHandlerProperty"));
    if (!FGetHandlerProperty)
        Unload(FileOpsText("QMArcErrNotFormatLibrary", "%1 is not a Format library").arg(Lib));
}

PROPVARIANT T7zArchive::GetHandlerProperty(NArchive PropID) const
{
    PROPVARIANT value;
    const HRESULT result = FGetHandlerProperty(PROPID(PropID), &value);
    if (platform::Failed(result))
        throw E7zError(HResultText(result));
    return value;
}

GUID T7zArchive::DefaultClassID() const
{
    // The id arrives as 16 raw bytes in a BSTR, not as text, so it is copied with memcpy and never
    // passed through FromWide.
    PROPVARIANT value = GetHandlerProperty(NArchive::kClassID);
    GUID id{};
    const bool usable = value.vt == VT_BSTR && value.bstrVal;
    if (usable)
        std::memcpy(&id, value.bstrVal, sizeof id);
    // Cleared after the copy, as this frees the bytes, and before the throw, so that neither way
    // out leaks the value.
    VariantClear(value);
    if (!usable)
        throw E7zError(HResultText(platform::E_FAIL));
    return id;
}

std::unique_ptr<I7zInArchive> CreateInArchiveFor(const QString &LibraryPath)
{
    // Loading happens in the constructor, so a missing or unsuitable library raises E7zError here
    // and not at the first open.
    return std::make_unique<T7zInArchive>(LibraryPath);
}

QString PropVariantToString(const PROPVARIANT &Value)
{
    switch (Value.vt) {
    case VT_BSTR:
        return FromWide(Value.bstrVal);
    case VT_BOOL:
        return Value.boolVal ? QStringLiteral("+") : QStringLiteral("-");
    case VT_I2:
        return QString::number(Value.iVal);
    case VT_I4:
        return QString::number(Value.lVal);
    case VT_I8:
        return QString::number(Value.hVal);
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
        return QString::number(PropVariantToUInt64(Value));
    case VT_FILETIME: {
        // The high half is widened before the shift, or its bits would be lost: high 1 and low 5
        // give 4294967301. The text follows the user's locale, so it is meant for display and not
        // for parsing.
        const quint64 time = quint64(Value.filetime.dwHighDateTime) << 32 | Value.filetime.dwLowDateTime;
        return QLocale().toString(UTCFileTimeToDateTime(time), QLocale::ShortFormat);
    }
    default:
        return {};
    }
}

quint64 PropVariantToUInt64(const PROPVARIANT &Value)
{
    switch (Value.vt) {
    case VT_UI1:
        return Value.bVal;
    case VT_UI2:
        return Value.uiVal;
    case VT_UI4:
        return Value.ulVal;
    case VT_UI8:
        return Value.uhVal;
    case VT_I2:
        // Signed values are widened with their sign, so -1 becomes 18446744073709551615 and not
        // 65535. Booleans, strings and file times fall to the default and give 0.
        return quint64(qint64(Value.iVal));
    case VT_I4:
        return quint64(qint64(Value.lVal));
    case VT_I8:
        return quint64(Value.hVal);
    default:
        return 0;
    }
}

} // namespace fileops
