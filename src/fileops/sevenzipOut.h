#pragma once

#include "fileops/sevenzip.h"

#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The writing side of the 7-Zip library binding: builds batches of entries,
// keeps the compression properties of one archive, writes a new archive
// from its own batch or an updated one from a caller's batch, and answers
// the library's update callbacks.
namespace fileops {

// Bits of T7zBatchItem::Modification: the library takes the entry's data,
// its properties, or keeps the old item IndexBeforeDelete.
enum : int { ModNewData = 1, ModNewProps = 2, ModKeepIndex = 4 };
constexpr int ModAdd = ModNewData | ModNewProps;
constexpr int ModRename = ModNewProps;
constexpr int ModKeep = ModKeepIndex;

// One entry of an archive being written. Paths inside the archive use "/".
struct T7zBatchItem {
    TSourceMode SourceMode = smFile;
    // smStream: the data; shared, so the caller may keep it.
    std::shared_ptr<QIODevice> Stream;
    // smFile: the file the data comes from.
    QString FileName;
    QString PackedPath;
    // Windows attributes with the Unix mode in the high 16 bits.
    quint32 Attributes = 0;
    // File times: UTC, 100-ns ticks since 1601.
    quint64 CreationTime = 0;
    quint64 LastWriteTime = 0;
    // The full size, also for sources of 4 GiB and more.
    quint64 Size = 0;
    bool IsFolder = false;
    bool IsAnti = false;
    int Modification = ModAdd;
    quint32 IndexBeforeDelete = 0;
};
// A batch: an empty slot keeps the archive's item of the slot's index.
using T7zBatchList = std::vector<std::optional<T7zBatchItem>>;

// The entry of one file (none when FileName is not a plain file); links
// are never followed.
std::optional<T7zBatchItem> FileBatchItem(const QString &FileName, const QString &PackedPath);
void AddFileToCustomBatchList(const QString &FileName, const QString &PackedPath, T7zBatchList &List);
// The files of Folder matching any of the ";"-separated Wildcards, below
// PackedPath, descending into sub-folders with Recurse. Hidden files and
// folders count like any other; a folder without any match becomes one
// folder entry. Links (to files or folders) are not stored: their paths are
// answered so the caller can say so.
QStringList AddFilesToCustomBatchList(const QString &Folder, const QString &PackedPath, const QString &Wildcards,
                                      bool Recurse, T7zBatchList &List);
// A folder entry dated now; answers its index.
int CreateFolderTree(const QString &FileName, const QString &PackedPath, T7zBatchList &List);
quint64 VolumeFileInBatchCust(const T7zBatchList &List);

// Where a new archive goes: the file to write (null to write nothing).
using T7zGetResultingArchiveStreamCallBack =
    std::function<std::unique_ptr<QFile>(void *Sender, const QString &FileName)>;
// Where an entry's data comes from, instead of opening its FileName.
using T7zGetSrcStreamCallBack = std::function<std::unique_ptr<QIODevice>(void *Sender, const QString &FileName)>;

using T7zPropertyValue = std::variant<quint32, QString>;
struct T7zProperty {
    QString Name;
    T7zPropertyValue Value;
};

class TUpdateCallback;

class T7zOutArchive : public T7zArchive {
public:
    static constexpr int MaxProperties = 51;

    // A writer of new archives in the format of ClassID.
    T7zOutArchive(const QString &Lib, const GUID &ClassID);
    // An updater of an opened archive (I7zInArchive::QueryUpdater); the
    // reader must stay open until the update ends.
    T7zOutArchive(const QString &Lib, TComPtr<IOutArchive> Updater);

    // The own batch.
    void AddFile(const QString &FileName, const QString &PackedPath);
    QStringList AddFiles(const QString &Folder, const QString &PackedPath, const QString &Wildcards, bool Recurse);
    int AddStream(std::shared_ptr<QIODevice> Stream, quint32 Attributes, quint64 CreationTime, quint64 LastWriteTime,
                  const QString &PackedPath, bool IsFolder, bool IsAnti);
    void ClearBatch() { FBatch.clear(); }
    int GetBatchCount() const { return int(FBatch.size()); }
    quint64 VolumeFileInBatch() const { return VolumeFileInBatchCust(FBatch); }
    T7zBatchList &Batch() { return FBatch; }

    // Writes the own batch as a new archive. SaveToFile takes its file from
    // the destination callback when one is set (none: nothing written,
    // no error), else creates FileName.
    void SaveToFile(const QString &FileName);
    void SaveToStream(QFile &Stream) { SaveListToStream(Stream, FBatch); }
    // The same from a caller's batch.
    void SaveListToStream(QFile &Stream, const T7zBatchList &List);
    // Writes the opened archive changed by List into Stream. Used alike
    // for renames, additions and deletions: the batch says what changes.
    void UpdateItems(QFile &Stream, const T7zBatchList &List);

    void SetProgressCallback(void *Sender, T7zProgressCallback Callback);
    void SetGetDestStreamCallBack(void *Sender, T7zGetResultingArchiveStreamCallBack Callback);
    void SetGetSrcStreamCallBack(void *Sender, T7zGetSrcStreamCallBack Callback);
    void SetPassword(const QString &Password) { FPassword = Password; }

    // Properties handed to the format handler before a new archive is
    // written; at most MaxProperties.
    void AddProperty(const QString &Name, const T7zPropertyValue &Value);
    void SetStringProp(const QString &Name, const QString &Text) { AddProperty(Name, Text); }
    void SetNumberProp(const QString &Name, quint32 Number) { AddProperty(Name, Number); }
    void SetSwitchProp(const QString &Name, bool On) { AddProperty(Name, On ? QStringLiteral("ON") : QStringLiteral("OFF")); }
    void SetLevel(quint32 Level) { SetNumberProp(QStringLiteral("X"), Level); }
    void SetThreadCount(quint32 Count) { SetNumberProp(QStringLiteral("MT"), Count); }
    void SetMethod(NCompressMethodID Method) { SetStringProp(QStringLiteral("M"), CompressMethodNames(Method)); }
    void SetFirstCoder(NCompressMethodID Method) { SetStringProp(QStringLiteral("0"), CompressMethodNames(Method)); }
    void SetHeaderEncryption(bool On) { SetSwitchProp(QStringLiteral("HE"), On); }
    const std::vector<T7zProperty> &Properties() const { return FProperties; }

    // Answers of the library's update callbacks (TUpdateCallback).
    HRESULT UpdateItemInfo(quint32 Index, qint32 *NewData, qint32 *NewProps, quint32 *IndexInArchive) const;
    HRESULT ItemProperty(quint32 Index, PROPID PropID, PROPVARIANT *Value) const;
    HRESULT ItemStream(quint32 Index, ISequentialInStream **InStream);
    HRESULT Progress(bool Total, qint64 Value) const;
    HRESULT Password2(qint32 *PasswordIsDefined, BSTR *Password) const;

private:
    const std::optional<T7zBatchItem> *Slot(quint32 Index) const;
    IOutArchive *Updater();
    void ApplyProperties(IOutArchive *Handler);
    void RunUpdate(IOutArchive *Handler, QFile &Stream, const T7zBatchList &List);

    GUID FClassID{};
    TComPtr<IOutArchive> FOutArchive;
    T7zBatchList FBatch;
    // The batch the running update reads; the own one or the caller's.
    const T7zBatchList *FActive = &FBatch;
    std::vector<T7zProperty> FProperties;
    // A secret: never logged.
    QString FPassword;
    void *FProgressSender = nullptr;
    T7zProgressCallback FProgressCallback;
    void *FDestStreamSender = nullptr;
    T7zGetResultingArchiveStreamCallBack FDestStreamCallBack;
    void *FSrcStreamSender = nullptr;
    T7zGetSrcStreamCallBack FSrcStreamCallBack;
    // A source that could not be read during the running update.
    QString FSourceFailure;
};

} // namespace fileops
