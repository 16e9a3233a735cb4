#pragma once

#include "fileops/uSevenZipStream.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

// The binding of the external 7-Zip library: loads it, creates its format
// handlers, opens and lists archives, extracts items and answers the
// library's callbacks. Consumers hold I7zInArchive only, never the
// library's own interfaces.
//
// The library is called through its published COM layout: plain vtables in
// the native calling convention (no virtual destructor in IUnknown), 32-bit
// wchar_t strings, BSTRs it allocates and frees itself.
// Calls on the library's objects: their dynamic types are the library's
// own, which the sanitizer's type check cannot know.
#if defined(__has_attribute) && __has_attribute(no_sanitize)
#define QM_LIBRARY_CALL __attribute__((no_sanitize("vptr")))
#else
#define QM_LIBRARY_CALL
#endif

namespace fileops {

// The COM layer as the library lays it out.
struct GUID {
    quint32 Data1;
    quint16 Data2;
    quint16 Data3;
    quint8 Data4[8];
};
static_assert(sizeof(GUID) == 16);

GUID GuidOf(const QUuid &Id);
QUuid UuidOf(const GUID &Id);
bool operator==(const GUID &A, const GUID &B);

using PROPID = quint32;
using VARTYPE = quint16;
using BSTR = wchar_t *;
static_assert(sizeof(wchar_t) == 4, "the library's strings are 32-bit");

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_FILETIME = 64,
};

struct FILETIME {
    quint32 dwLowDateTime;
    quint32 dwHighDateTime;
};

struct PROPVARIANT {
    VARTYPE vt = VT_EMPTY;
    quint16 wReserved1 = 0;
    quint16 wReserved2 = 0;
    quint16 wReserved3 = 0;
    union {
        qint8 cVal;
        quint8 bVal;
        qint16 iVal;
        quint16 uiVal;
        qint32 lVal;
        quint32 ulVal;
        qint64 hVal;
        quint64 uhVal;
        qint16 boolVal;
        FILETIME filetime;
        BSTR bstrVal;
    };
    PROPVARIANT() : uhVal(0) {}
};
static_assert(sizeof(PROPVARIANT) == 16);

// The published interfaces. Destructors are protected and not virtual: a
// virtual one would add vtable slots the library does not have.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const GUID &Iid, void **Object) = 0;
    virtual quint32 AddRef() = 0;
    virtual quint32 Release() = 0;

protected:
    ~IUnknown() = default;
};

class ISequentialInStream : public IUnknown {
public:
    virtual HRESULT Read(void *Data, quint32 Size, quint32 *ProcessedSize) = 0;

protected:
    ~ISequentialInStream() = default;
};

class ISequentialOutStream : public IUnknown {
public:
    virtual HRESULT Write(const void *Data, quint32 Size, quint32 *ProcessedSize) = 0;

protected:
    ~ISequentialOutStream() = default;
};

class IInStream : public ISequentialInStream {
public:
    virtual HRESULT Seek(qint64 Offset, quint32 SeekOrigin, quint64 *NewPosition) = 0;

protected:
    ~IInStream() = default;
};

class IStreamGetSize : public IUnknown {
public:
    virtual HRESULT GetSize(quint64 *Size) = 0;

protected:
    ~IStreamGetSize() = default;
};

class IProgress : public IUnknown {
public:
    virtual HRESULT SetTotal(quint64 Total) = 0;
    virtual HRESULT SetCompleted(const quint64 *CompleteValue) = 0;

protected:
    ~IProgress() = default;
};

class IArchiveExtractCallback : public IProgress {
public:
    virtual HRESULT GetStream(quint32 Index, ISequentialOutStream **OutStream, qint32 AskExtractMode) = 0;
    virtual HRESULT PrepareOperation(qint32 AskExtractMode) = 0;
    virtual HRESULT SetOperationResult(qint32 OpRes) = 0;

protected:
    ~IArchiveExtractCallback() = default;
};

class ICryptoGetTextPassword : public IUnknown {
public:
    virtual HRESULT CryptoGetTextPassword(BSTR *Password) = 0;

protected:
    ~ICryptoGetTextPassword() = default;
};

class IArchiveOpenCallback : public IUnknown {
public:
    virtual HRESULT SetTotal(const quint64 *Files, const quint64 *Bytes) = 0;
    virtual HRESULT SetCompleted(const quint64 *Files, const quint64 *Bytes) = 0;

protected:
    ~IArchiveOpenCallback() = default;
};

class IInArchive : public IUnknown {
public:
    virtual HRESULT Open(IInStream *Stream, const quint64 *MaxCheckStartPosition,
                         IArchiveOpenCallback *OpenCallback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(quint32 *NumItems) = 0;
    virtual HRESULT GetProperty(quint32 Index, PROPID PropID, PROPVARIANT *Value) = 0;
    virtual HRESULT Extract(const quint32 *Indices, quint32 NumItems, qint32 TestMode,
                            IArchiveExtractCallback *ExtractCallback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID PropID, PROPVARIANT *Value) = 0;
    virtual HRESULT GetNumberOfProperties(quint32 *NumProps) = 0;
    virtual HRESULT GetPropertyInfo(quint32 Index, BSTR *Name, PROPID *PropID, VARTYPE *VarType) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(quint32 *NumProps) = 0;
    virtual HRESULT GetArchivePropertyInfo(quint32 Index, BSTR *Name, PROPID *PropID, VARTYPE *VarType) = 0;

protected:
    ~IInArchive() = default;
};

class IOutStream : public ISequentialOutStream {
public:
    virtual HRESULT Seek(qint64 Offset, quint32 SeekOrigin, quint64 *NewPosition) = 0;
    virtual HRESULT SetSize(quint64 NewSize) = 0;

protected:
    ~IOutStream() = default;
};

class IArchiveUpdateCallback : public IProgress {
public:
    virtual HRESULT GetUpdateItemInfo(quint32 Index, qint32 *NewData, qint32 *NewProps, quint32 *IndexInArchive) = 0;
    virtual HRESULT GetProperty(quint32 Index, PROPID PropID, PROPVARIANT *Value) = 0;
    virtual HRESULT GetStream(quint32 Index, ISequentialInStream **InStream) = 0;
    virtual HRESULT SetOperationResult(qint32 OperationResult) = 0;

protected:
    ~IArchiveUpdateCallback() = default;
};

class ICryptoGetTextPassword2 : public IUnknown {
public:
    virtual HRESULT CryptoGetTextPassword2(qint32 *PasswordIsDefined, BSTR *Password) = 0;

protected:
    ~ICryptoGetTextPassword2() = default;
};

class IOutArchive : public IUnknown {
public:
    virtual HRESULT UpdateItems(ISequentialOutStream *OutStream, quint32 NumItems,
                                IArchiveUpdateCallback *UpdateCallback) = 0;
    virtual HRESULT GetFileTimeType(quint32 *Type) = 0;

protected:
    ~IOutArchive() = default;
};

class ISetProperties : public IUnknown {
public:
    virtual HRESULT SetProperties(const wchar_t *const *Names, const PROPVARIANT *Values, quint32 NumProps) = 0;

protected:
    ~ISetProperties() = default;
};

extern const GUID IID_IUnknown;
extern const GUID IID_ISequentialInStream;
extern const GUID IID_ISequentialOutStream;
extern const GUID IID_IInStream;
extern const GUID IID_IOutStream;
extern const GUID IID_IStreamGetSize;
extern const GUID IID_IOutStreamFlush;
extern const GUID IID_IProgress;
extern const GUID IID_IInArchive;
extern const GUID IID_IOutArchive;
extern const GUID IID_ISetProperties;
extern const GUID IID_IArchiveExtractCallback;
extern const GUID IID_IArchiveOpenCallback;
extern const GUID IID_IArchiveUpdateCallback;
extern const GUID IID_ICryptoGetTextPassword;
extern const GUID IID_ICryptoGetTextPassword2;
extern const GUID IID_I7zInArchive;
extern const GUID IID_I7zOutArchive;

// A reference to a library object, released when it goes.
template <class T> class TComPtr {
public:
    TComPtr() = default;
    // Takes over a reference the caller already holds.
    explicit TComPtr(T *Object) : FObject(Object) {}
    QM_LIBRARY_CALL TComPtr(const TComPtr &Other) : FObject(Other.FObject)
    {
        if (FObject)
            FObject->AddRef();
    }
    TComPtr(TComPtr &&Other) noexcept : FObject(std::exchange(Other.FObject, nullptr)) {}
    TComPtr &operator=(TComPtr Other) noexcept
    {
        std::swap(FObject, Other.FObject);
        return *this;
    }
    ~TComPtr() { Reset(); }
    QM_LIBRARY_CALL void Reset()
    {
        if (T *object = std::exchange(FObject, nullptr))
            object->Release();
    }
    T *Get() const { return FObject; }
    T *operator->() const { return FObject; }
    explicit operator bool() const { return FObject != nullptr; }
    // Where a creating call stores a new reference.
    void **Out()
    {
        Reset();
        return reinterpret_cast<void **>(&FObject);
    }
    // Hands the reference over to the caller.
    T *Detach() { return std::exchange(FObject, nullptr); }

private:
    T *FObject = nullptr;
};

// Reference count and interface lookup of the objects handed to the
// library; Owner says which of its interfaces an id asks for
// (InterfaceFor).
template <typename Owner, typename... Interfaces>
class TComObject : public Interfaces... {
public:
    HRESULT QueryInterface(const GUID &Iid, void **Object) override
    {
        *Object = static_cast<Owner *>(this)->InterfaceFor(Iid);
        if (!*Object)
            return platform::E_NOINTERFACE;
        AddRef();
        return platform::S_OK;
    }
    quint32 AddRef() override { return ++FRefs; }
    quint32 Release() override
    {
        const quint32 left = --FRefs;
        if (left == 0)
            delete static_cast<Owner *>(this);
        return left;
    }

protected:
    ~TComObject() = default;

private:
    std::atomic<quint32> FRefs{1};
};

// Handler property ids of the library.
enum class NArchive : PROPID {
    kName,
    kClassID,
    kExtension,
    kAddExtension,
    kUpdate,
    kKeepName,
    kSignature,
    kMultiSignature,
    kSignatureOffset,
    kAltStreams,
    kNtSecure,
    kFlags,
    kTimeFlags,
};

namespace NAskMode {
enum : qint32 { kExtract, kTest, kSkip, kReadExternal };
}

enum class NCompressMethodID {
    kCopy,
    kLZMA,
    kLZMA2,
    kPPMd,
    kBZip2,
    kDeflate,
    kDeflate64,
    kPPMdZip,
    kSha256,
    kSha1,
    kCrc32,
    kCrc64,
    kGnu,
    kPosix,
};
QString CompressMethodNames(NCompressMethodID Method);

enum TSourceMode { smStream, smFile };

// Item property ids of the library.
enum : PROPID {
    kpidPath = 3,
    kpidName = 4,
    kpidExtension = 5,
    kpidIsDir = 6,
    kpidSize = 7,
    kpidPackSize = 8,
    kpidAttrib = 9,
    kpidCTime = 10,
    kpidMTime = 12,
    kpidEncrypted = 15,
    kpidCRC = 19,
    kpidIsAnti = 21,
    kpidMethod = 22,
    kpidHostOS = 23,
    kpidUser = 25,
    kpidPosixAttrib = 53,
    kpidError = 55,
    kpidErrorFlags = 71,
    kpidWarningFlags = 72,
    kpidWarning = 73,
    kpidHardLink = 90,
};

// The search limit for an archive's start, given to the library's open.
constexpr quint64 MaxCheckStartPosition = 1048576;

// A library failure; its text is shown to the user as is.
class E7zError : public std::runtime_error {
public:
    explicit E7zError(const QString &Text) : std::runtime_error(Text.toStdString()) {}
    QString Text() const { return QString::fromStdString(what()); }
};

// The message text of a result code.
QString HResultText(HRESULT Result);
// Raises E7zError with the code's text unless Result is 0.
void CheckHResult(HRESULT Result);

// The format handler the next handler objects of the calling thread are
// created for. Each thread has its own pair, so a worker opening one
// format never changes the format the GUI thread opens at the same time.
void SetForcedClassID(const GUID &ClassID);
bool UseForcedClassID();
GUID ForcedClassID();

// Callbacks; Sender is what the consumer registered, handed back.
// Non-zero from the password callback means no password was given.
using T7zPasswordCallback = std::function<HRESULT(void *Sender, QString &Password)>;
// Answers the library's question for an item's output stream (a new
// reference in *OutStream, or none to skip the data).
using T7zGetStreamCallBack =
    std::function<HRESULT(void *Sender, quint32 Index, ISequentialOutStream **OutStream, qint32 AskMode)>;
// Total true: Value is the expected total. Otherwise Value >= 0 is the
// amount done, and Value < 0 the result r of one item as -1 - r. Non-zero
// stops the library.
using T7zProgressCallback = std::function<HRESULT(void *Sender, bool Total, qint64 Value)>;

// Wraps a stream adapter into the library's stream interfaces: input
// (IInStream, IStreamGetSize) and output (ISequentialOutStream, IOutStream). The new
// object carries one reference; it owns the adapter.
IInStream *NewInStream(std::unique_ptr<T7zStream> Stream);
ISequentialOutStream *NewOutStream(std::unique_ptr<T7zStream> Stream);
// An output stream that hands each block the library writes to Write and
// calls Freed when the library lets it go.
ISequentialOutStream *NewOutStream(std::function<HRESULT(const void *Data, quint32 Size)> Write,
                                   std::function<void()> Freed);

// The loaded library (each object loads it for itself; the system counts
// the loads).
class T7zPlugin {
public:
    explicit T7zPlugin(const QString &Lib);
    virtual ~T7zPlugin();
    T7zPlugin(const T7zPlugin &) = delete;
    T7zPlugin &operator=(const T7zPlugin &) = delete;

    void CreateObject(const GUID &ClassID, const GUID &InterfaceID, void **Object) const;
    // The library's own string functions: what it frees must come from them.
    BSTR SysAllocString(const QString &Text) const;
    void SysFreeString(BSTR Text) const;
    void VariantClear(PROPVARIANT &Value) const;
    QString LibraryPath() const { return FLibraryPath; }

protected:
    void *Symbol(const char *Name) const;
    [[noreturn]] void Unload(const QString &Why);

private:
    using TCreateObject = HRESULT (*)(const GUID *, const GUID *, void **);
    using TSysAllocStringLen = BSTR (*)(const wchar_t *, quint32);
    using TSysFreeString = void (*)(BSTR);
    using TVariantClear = HRESULT (*)(PROPVARIANT *);

    void *FHandle = nullptr;
    QString FLibraryPath;
    TCreateObject FCreateObject = nullptr;
    TSysAllocStringLen FSysAllocStringLen = nullptr;
    TSysFreeString FSysFreeString = nullptr;
    TVariantClear FVariantClear = nullptr;
};

class T7zArchive : public T7zPlugin {
public:
    explicit T7zArchive(const QString &Lib);
    // The value of a property of the library's default handler; the caller
    // clears it with VariantClear.
    PROPVARIANT GetHandlerProperty(NArchive PropID) const;
    // The default handler's class id.
    GUID DefaultClassID() const;

private:
    using TGetHandlerProperty = HRESULT (*)(PROPID, PROPVARIANT *);
    TGetHandlerProperty FGetHandlerProperty = nullptr;
};

// The reading side, shared with the FTP connection object: the FTP
// operations are refused or ignored by the archive implementation.
class I7zInArchive {
public:
    virtual ~I7zInArchive() = default;
    virtual bool Back(QString &NewCurrentFolder) = 0;
    virtual bool OpenFTP() = 0;
    virtual bool FTPListPath(const QString &Path, QString &NewCurrentFolder) = 0;
    virtual QString FTPCurrentDir() = 0;
    virtual bool FTPPathExists(const QString &Path) = 0;
    virtual void FTPClearCache() = 0;
    virtual QString GetLastResult() = 0;
    virtual void OpenArchiveFile(const QString &FileName) = 0;
    virtual void OpenArchiveStream(IInStream *Stream) = 0;
    virtual void Close() = 0;
    virtual quint32 GetNumberOfItems() = 0;
    virtual QString GetItemFullPath(quint32 Index) = 0;
    virtual QString GetItemFileName(quint32 Index) = 0;
    virtual quint64 GetItemUnpackedSize(quint32 Index) = 0;
    virtual bool ItemIsDirectory(quint32 Index) = 0;
    virtual void ExtractOneItem(quint32 Index, QFile *Stream, bool Test) = 0;
    virtual void ExtractItems(const quint32 *Items, quint32 Count, bool Test, void *Sender,
                              T7zGetStreamCallBack Callback) = 0;
    virtual void ExtractEverything(bool Test, void *Sender, T7zGetStreamCallBack Callback) = 0;
    virtual void ExtractAllToFolder(const QString &Folder) = 0;
    virtual void AssignPasswordCallback(void *Sender, T7zPasswordCallback Callback) = 0;
    virtual void AssignPassword(const QString &Password) = 0;
    virtual void AssignProgressCallback(void *Sender, T7zProgressCallback Callback) = 0;
    virtual void SetFTPLogCallback() = 0;
    virtual void SetFTPConfirmActionCallback() = 0;
    virtual void SetGetDestStreamCallBack() = 0;
    // The value (VT_EMPTY when absent); the caller clears it with the
    // library's VariantClear (ClearItemProp).
    virtual PROPVARIANT GetItemProp(quint32 Index, PROPID PropID) = 0;
    virtual void ClearItemProp(PROPVARIANT &Value) = 0;
    // A property of the open archive as a whole (VT_EMPTY when absent or
    // not an archive); cleared with ClearItemProp.
    virtual PROPVARIANT GetArchiveProp(PROPID) { return {}; }
    virtual void ApplyArchiveProperties(const QString &Name, const PROPVARIANT &Value) = 0;
    // The opened handler's updating interface (a new reference).
    virtual IOutArchive *QueryUpdater() = 0;
};

// Factory: the archive reader over the library at LibraryPath.
std::unique_ptr<I7zInArchive> CreateInArchiveFor(const QString &LibraryPath);

// The library's default place.
inline constexpr QLatin1StringView DefaultSevenZipLibrary("/usr/lib/p7zip/7z.so");

// Text of a property value: strings as they are, numbers in decimal, Booleans
// as "+"/"-", file times as a date-time; empty for VT_EMPTY.
QString PropVariantToString(const PROPVARIANT &Value);
// The 64-bit number of an integer value, 0 for others.
quint64 PropVariantToUInt64(const PROPVARIANT &Value);

} // namespace fileops
