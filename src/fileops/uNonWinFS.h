#pragma once

#include "fileops/sevenzip.h"
#include "fileops/uArcBaseNonWinFS.h"
#include "fileops/uArcTempFiles.h"
#include "panels/uSharedTextBlocks.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <map>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <optional>
#include <vector>

// An archive browsed like a folder, read through the 7-Zip library: the
// format is found by content, every entry is listed with its properties,
// and an encrypted archive asks for its password.
namespace fileops {

// Texts in the language in force: its constant of the same name, else
// English. Asked at each use, so that workers never read a text that the
// window changes.
QString QMArcErrOpenArc();
QString QMArcPlugInUsed();
QString QMArcStatsNbrFolders();
QString QMArcStatsNbrFiles();
QString QMArcStatsUnpackSize();
QString QMArcStatsPackedSize();
QString QMArcErrUnsuppMethod();
QString QMArcErrBadData();
QString QMArcErrBadArchive();
QString QMArcErrCmdFTP();
QString QMUnexpectedError();
QString QMOpsTrdErrTermination();
QString QMArcErrWriteFile();
QString QMArcErrHardLinkTarget();
QString QMArcErrSpecialFile();
QString QMArcErrDictionaryTooLarge();
QString QMArcErrWrongPassword();
QString QMArcErrBadDataEncrypted();
QString QMArcErrInArchive();
QString QMArcErrArchiveItem();
QString QMArcWarnDamaged();
QString QMArcKindText();

// Tests replace the measure of the memory a decoder may take (none: the
// system's own figures).
void SetAvailableMemoryProbe(std::function<quint64()> Probe);

// What a listing read of one entry: the part of a record that every
// handler sharing the listing copies into its own. Held by value, a
// listing's entries take one block rather than one allocation each; the
// name is the end of the path and the host and method are one index into
// the listing's pairs of texts, so that a large archive pays for none of
// them per entry.
struct TListedArcEntry {
    QString FullPath;
    qint64 PackSize = 0;
    qint64 UnpSize = 0;
    quint64 FileTime = 0;
    quint32 Attributes = 0;
    quint32 FileCRC = 0;
    quint32 HostAndMethod : 29 = 0;
    bool Listed : 1 = false;
    bool IsFolder : 1 = false;
    bool IsLink : 1 = false;
};

#if defined(__x86_64__)
static_assert(sizeof(TListedArcEntry) == 64);
#endif

// The host and method texts entries name.
struct THostAndMethod {
    QString HostOS;
    QString Method;
    bool operator==(const THostAndMethod &) const = default;
};

// An archive as it was read: its file's identity, the library's reader
// (kept open) and the record of every entry by the library's index. The
// panel's handler and the workers that extract from the archive share it,
// so that the archive is read once for as long as its file stays the same
// on disk. Nothing in it changes once it is read; the reader is used by one
// extraction at a time.
struct TArchiveListing {
    ~TArchiveListing();
    // Whether the file on disk is still the one that was read.
    bool IsCurrent() const;

    QString Path;
    struct stat Identity {};
    TArchiveType Format = atUnk;
    std::unique_ptr<I7zInArchive> Reader;
    std::mutex ReaderLock;
    // Not Listed for the entries that are not listed.
    std::vector<TListedArcEntry> Items;
    // The distinct pairs of host and method texts the entries name; the
    // first is the empty pair.
    std::vector<THostAndMethod> Texts{THostAndMethod()};
    // What could not be read, for the user; empty for a sound archive.
    QString Faults;
};

class TArcSevenZipNonWinFS : public TArcBaseNonWinFS {
public:
    explicit TArcSevenZipNonWinFS(const QString &LibraryPath = QString(DefaultSevenZipLibrary));
    ~TArcSevenZipNonWinFS() override;

    // The worker's extraction: each file is written under a temporary name
    // beside its target and renamed in, dated and given its permissions only
    // when the library reports it complete; a failed, cancelled or refused
    // item leaves nothing behind.
    void ThreadGetFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths, const QString &ContainerPath,
                        const QString &DstFullPath, const QString &NonFSRootDir) override;
    // The changes, on the worker thread: each writes a new archive and
    // replaces the old one only when it is complete (uArchiveChanges.h).
    // Creation takes its settings from the multi-archive worker.
    void ThreadPutFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths, const QString &ContainerPath,
                        const QString &DstFullPath) override;
    void ThreadRenameItem(TTrdNonFS &Thread, const QString &ItemPath, const QString &NewFullPath) override;
    void ThreadAddItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths, bool CreateDir) override;
    void ThreadDeleteItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths) override;
    void OpenNonWinFS(const QString &NonWinFSPath) override;
    void CloseNonWinFS() override;
    bool IsOperationThreadRunning() const override { return ThreadRunningCount > 0; }
    bool CanYouHandleThis(const QString &FilePath) override;
    QString GetItemsProperties(bool FullArchive, PFSItem Item) override;
    QString ContainerKindText() const override;

    // The library's reader of the open archive (the listing's), none while
    // closed.
    I7zInArchive *InArchive = nullptr;
    // The listing this handler reads from; another handler of the same
    // archive takes it instead of reading the archive again.
    std::shared_ptr<TArchiveListing> Listing() const { return FListing; }
    void ShareListing(std::shared_ptr<TArchiveListing> Listing);
    // Set while a worker opens the archive for a panel that waits in a
    // modal window: a password question is then put on the GUI thread,
    // which serves it meanwhile. Other workers' opening asks nothing.
    std::atomic<bool> AsksThroughGuiThread{false};
    QString Plugin;
    GUID ClassID{};
    int ThreadRunningCount = 0;
    TArchiveType LastCheckedArcType() const { return bLastCheckedArcType; }

private:
    // The archive a change writes: the worker's container, else the open one.
    QString ChangedArchive(const TTrdNonFS &Thread) const;
    TArchiveType DetectArchiveType(const QString &Path);
    void SetClassIDForType(TArchiveType Type);
    void SetCapsForType(TArchiveType Type);
    // Opens the archive and reads every entry.
    std::shared_ptr<TArchiveListing> ReadListing(const QString &NonWinFSPath);
    // Lists every readable entry; the unreadable ones are named in the
    // listing's faults.
    void ReadItems(TArchiveListing &Listing, const QString &InnerName, quint64 ArcTime);
    // What one listing's reading shares between its entries.
    struct TEntryTexts;
    static TListedArcEntry ReadItem(I7zInArchive &Reader, quint32 Index, quint32 Count, TArchiveType Format,
                                    TEntryTexts &Texts, const QString &InnerName, quint64 ArcTime);
    PFSItem CopyOfListedItem(const TListedArcEntry &Listed, const std::vector<THostAndMethod> &Texts);
    PFSItem MakeRecord(const TArcEntry &Entry) override;
    TEntrySizes SourceSizes(quint32 Source) const override;
    // The place in the full list of a library index's entry; NotListed for
    // an index that is not listed.
    quint32 EntryOfIndex(quint32 Index) const;
    // The record of the entry of a library index, made on first use; none
    // for an index that is not listed.
    PFSItem ItemOfIndex(quint32 Index);
    HRESULT SevenZipPassword(QString &Answer);
    HRESULT SevenZipWorkerPassword(TTrdNonFS &Thread, QString &Answer);

    // The extraction callbacks, on the worker thread.
    struct TPendingFile;
    std::vector<quint32> IndexesToExtract(const QStringList &SrcFullPaths);
    // The entry a hard link entry stands for (its path inside the archive);
    // empty for other entries.
    QString HardLinkOriginalOf(quint32 Index) const;
    // A hard link entry becomes a link to the file its original was
    // extracted to (a copy where the file system cannot link).
    HRESULT RestoreHardLink(TTrdNonFS &Thread, const TFSItem &Item, QString Target, const QString &Original);
    // The overwrite question and the folder for Target; false when nothing
    // is to be written there (Failed tells a failure from a refusal).
    bool PrepareDestination(TTrdNonFS &Thread, const TFSItem &Item, QString &Target, bool &Failed);
    void RunExtraction(TTrdNonFS &Thread, const std::vector<quint32> &Indexes);
    HRESULT SevenZipExtractStream(TTrdNonFS &Thread, quint32 Index, ISequentialOutStream **OutStream);
    // The temporary file for Target after the overwrite question; none when
    // the user declined or it cannot be made (then Failed is set).
    std::unique_ptr<TArcTempFile> SevenZipDestStream(TTrdNonFS &Thread, const TFSItem &Item, QString &Target,
                                                     bool &Failed);
    HRESULT SevenZipProgress(TTrdNonFS &Thread, bool Total, qint64 Value);
    void SevenZipItemResult(TTrdNonFS &Thread, quint32 Code);
    // Asks whether to skip a damaged item and go on; true to go on. A
    // cancel stops the extraction.
    bool SkipDamagedItem(TTrdNonFS &Thread, const QString &Message);
    void DiscardPendingFile();
    bool CurrentItemIsEncrypted() const;
    quint32 AttributesWithMode(quint32 Index, quint32 Attributes) const;
    void ShowStreamFailure(TTrdNonFS &Thread, const QString &Target);

    QString FLibraryPath;
    std::shared_ptr<TArchiveListing> FListing;
    TArchiveType bLastCheckedArcType = atUnk;
    QString FLastCheckedFilename;
    // The position in the full list of each library index's entry;
    // NotListed for the indexes that are not listed. Empty when the
    // listing lists every index: each is then its own position.
    static constexpr quint32 NotListed = ~quint32(0);
    std::vector<quint32> FEntryOfIndex;
    QString FDstExtractDirectory;
    // The folder the last extracted file went into: the next file of the
    // same folder needs no folder creation.
    QString FLastFolderMade;
    // The folders cleared of temporary files left by killed writers.
    QSet<QString> FFoldersSwept;
    qint64 FLastFilePosTaken = 0;
    std::shared_ptr<TPendingFile> FPendingFile;
    quint32 FUmask = 022;
    // The item the library extracts now.
    std::optional<quint32> FCurrentIndex;
    bool FPasswordGiven = false;
    // Entries not written because their names lead out of the destination.
    QStringList FRefusedEntries;
    // The user chose to skip every damaged item of this extraction.
    bool FSkipAllDamaged = false;
    // The hard link entries of the extraction and the entries they stand for.
    std::map<quint32, QString> FHardLinks;
    // An original extracted only for its links: the link whose name its
    // content takes.
    std::map<quint32, PFSItem> FWrittenAs;
    // Where the content of each entry went in this extraction.
    QHash<QString, QString> FContentPlacedAt;
};

} // namespace fileops
