#pragma once

#include "panels/FindFileWMatching.h"
#include "platform/FindData.h"
#include "platform/ItemIDList.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTime>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <sys/types.h>

class QTimer;

// The file search: criteria, the folders to search with their masks and
// levels, and the walk that tests every entry on a worker thread and hands
// the matches to the GUI thread in batches.
//
// Attributes of an entry, as the search sees them: read-only when the owner
// cannot write; hidden when the name starts with "."; directory for a
// folder (or a link to one); archive on every regular file; device for a
// character or block device, a FIFO or a socket; sparse when fewer blocks
// are allocated than the size needs; reparse point for a symbolic link or a
// mount point; compressed and encrypted as the file system says; normal only
// when none of these holds. System, temporary, offline, not content indexed
// and virtual are never set. A creation time the file system does not keep
// is taken to be the modification time when a bound asks for it.
namespace panels {

enum TFileAttributeStatus { fsIgnore, fsSet, fsUnset, fsAnySet, fsAnyUnset };

// What the walk does with a folder it is about to read.
enum TFolderIgnore { fiNone, fiJustThis, fiJustSubfolders, fiThisAndSubfolders };
using TFolderChangeEvent = std::function<void(const QString &Folder, TFolderIgnore &IgnoreFolder)>;

// Attribute n of the criteria stands for attribute bit n - 1.
enum TAttributeIndex {
    aiReadonly = 1,
    aiHidden = 2,
    aiSystem = 3,
    aiDirectory = 5,
    aiArchive = 6,
    aiDevice = 7,
    aiNormal = 8,
    aiTemporary = 9,
    aiSparseFile = 10,
    aiReparsePoint = 11,
    aiCompressed = 12,
    aiOffline = 13,
    aiNotContentIndexed = 14,
    aiEncrypted = 15,
    aiVirtual = 17,
};

// A match as reported: the folder ends with "/"; times are local, invalid
// when unknown.
struct TFileDetails {
    QString Location;
    QString Name;
    quint32 Attributes = 0;
    qint64 Size = 0;
    QDateTime CreatedTime;
    QDateTime ModifiedTime;
    QDateTime AccessedTime;
};

// An entry met by the walk: its find data and its attributes as the search
// sees them (see above).
struct TSearchEntry {
    platform::FindData Data;
    quint32 Attributes = 0;
};

// The search attributes of find data and of the status of the entry itself.
quint32 SearchAttributesOf(const platform::FindData &data, const struct statx *entry);

// The folder specification of a location or path: ">" then the folder
// (recursive), n ">" (recursive to level n), a "-" b ">" (recursive from
// level a to b), "<" then the folder (not recursive), or the folder alone.
// A level that is not a number keeps the given one. The text before ">"
// is a level part only when it holds no "/", so a folder whose name holds a
// ">" (or starts with no "<") is taken as it is.
struct TFolderSpec {
    QString Folder; // absolute, normalised, ending with "/"; a "::" name as it is; empty for none
    QString Refusal; // why the folder named is refused (Folder then empty); empty when it is not
    bool Recursive = false;
    quint16 MinLevel = 0;
    quint16 MaxLevel = 0;
};
TFolderSpec ParseFolderSpec(const QString &folderInfo, bool recursive, quint16 minLevel, quint16 maxLevel);

// The message refusing the first of the ";"-separated locations that names
// no folder a search can take (a relative path, control characters), with
// the location and the reason; empty when all are taken.
QString RefusedLocation(const QString &locations);
extern QString QMListFindErrLocation;

// One folder to search, with the masks its entries are listed with. Level 1
// is the folder itself; MaxLevel 0 is no limit.
class TTargetPath {
public:
    QString fFolder;
    QStringList fFileMasks;
    bool fRecursive = false;
    quint16 fMinLevel = 0;
    quint16 fMaxLevel = 0;

    void AddMask(const QString &mask);
    bool NameMatches(QByteArrayView rawName) const;

private:
    std::vector<TSearchMask> FMasks;
};

// The targets of a search, one per folder (compared case-sensitively).
class TTargetPaths {
public:
    int Count() const { return int(FItems.size()); }
    TTargetPath *Items(int index) const { return FItems[size_t(index)].get(); }
    TTargetPath *Find(const QString &folder) const;
    // A folder specification, "/" and a file mask ("*.*" when empty).
    void AddPath(const QString &pathInfo, bool recursive, quint16 minLevel, quint16 maxLevel);
    // A folder specification and its masks ("*.*" when there are none).
    void AddFolderAndMasks(const QString &folderInfo, const QStringList &fileMasks, bool recursive,
                           quint16 minLevel, quint16 maxLevel);

private:
    // The target of the folder, found or appended, with the recursion and
    // levels of the specification; null when it names no folder.
    TTargetPath *TargetFor(const QString &folderInfo, bool recursive, quint16 minLevel, quint16 maxLevel);

    std::vector<std::unique_ptr<TTargetPath>> FItems;
};

class TCustomCriteria {
public:
    virtual ~TCustomCriteria() = default;
    // Copies from criteria of the same class; throws std::bad_cast otherwise.
    virtual void Assign(const TCustomCriteria &source) = 0;
    virtual void Clear() = 0;
};

class TFileCriteria : public TCustomCriteria {
public:
    // Masks separated by ";".
    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &value);
    // Folder specifications separated by ";".
    const QString &Location() const { return FLocation; }
    void SetLocation(const QString &value);
    // Full path specifications (folder specification, "/", mask), one a line.
    const QStringList &Paths() const { return FPaths; }
    void SetPaths(const QStringList &value);
    bool Subfolders() const { return FSubfolders; }
    void SetSubfolders(bool value);
    quint16 MinLevel() const { return FMinLevel; }
    void SetMinLevel(quint16 value);
    quint16 MaxLevel() const { return FMaxLevel; }
    void SetMaxLevel(quint16 value);
    // Ordered include (">") and exclude masks on full paths.
    const QStringList &Filters() const { return FFilters; }
    void SetFilters(const QStringList &value);

    // Built on first use after a change.
    const TTargetPaths &TargetPaths() const;
    // The filters' answer for the entry FileName of Folder (which ends with "/").
    bool Matches(const QString &folder, const QString &fileName) const;

    void Assign(const TCustomCriteria &source) override;
    void Clear() override;

private:
    QString FFileName;
    QString FLocation;
    QStringList FPaths;
    bool FSubfolders = true;
    quint16 FMinLevel = 0;
    quint16 FMaxLevel = 0;
    QStringList FFilters;
    // Caches shared by copies: they never change once built.
    mutable std::shared_ptr<const TTargetPaths> fTargetPaths;
    mutable std::shared_ptr<const TPathFilters> FPathFilters;
};

class TAttributesCriteria : public TCustomCriteria {
public:
    quint32 fOnAttributes = 0;
    // Hidden, system and directory entries are left out unless asked for.
    quint32 fOffAttributes = 0x16;
    quint32 fAnyOnAttributes = 0;
    quint32 fAnyOffAttributes = 0;

    TFileAttributeStatus Attribute(int index) const;
    void SetAttribute(int index, TFileAttributeStatus status);
    bool Matches(quint32 attributes) const;

    void Assign(const TCustomCriteria &source) override;
    void Clear() override;
};

// A bound of a time stamp: a date alone (or with the time 0:00), a date and
// a time, or a time of day alone; neither (or a time 0:00 alone) is no bound.
struct TDateTimeBound {
    QDate Date;
    QTime Time;

    bool IsNull() const;
    // "Before": the date, the date and time, or the time of day of the file's
    // time is not after the bound's.
    bool PassesBefore(const QDateTime &fileTime) const;
    // "After": not before the bound's.
    bool PassesAfter(const QDateTime &fileTime) const;
};

class TDateTimeCriteria : public TCustomCriteria {
public:
    TDateTimeBound CreatedBefore;
    TDateTimeBound CreatedAfter;
    TDateTimeBound ModifiedBefore;
    TDateTimeBound ModifiedAfter;
    TDateTimeBound AccessedBefore;
    TDateTimeBound AccessedAfter;

    bool Matches(const platform::FindData &data) const;

    void Assign(const TCustomCriteria &source) override;
    void Clear() override;
};

class TSizeCriteria : public TCustomCriteria {
public:
    qint64 Min = 0; // 0 = no bound
    qint64 Max = 0;

    bool Matches(qint64 size) const;

    void Assign(const TCustomCriteria &source) override;
    void Clear() override;
};

class TContentCriteria : public TCustomCriteria {
public:
    const QString &Phrase() const { return FPhrase; }
    void SetPhrase(const QString &value);
    // A hexadecimal phrase: raw bytes, searched byte for byte.
    void SetPhraseBytes(const QByteArray &bytes);
    bool IsBytePhrase() const { return FBytePhrase; }
    const TStringVariants &PhraseVariants() const { return fPhraseVariants; }
    TContentSearchOptions Options() const { return FOptions; }
    void SetOptions(TContentSearchOptions value);

    // True for an empty phrase; else the content search's answer for the
    // file. A copy of the criteria makes its own search when first asked.
    bool Matches(const QString &fileName, const std::atomic<bool> *aborted = nullptr);

    void Assign(const TCustomCriteria &source) override;
    void Clear() override;

private:
    // The search and its read buffer belong to one object: a copy starts
    // without one.
    class TSearchSlot {
    public:
        TSearchSlot() = default;
        TSearchSlot(const TSearchSlot &) {}
        TSearchSlot &operator=(const TSearchSlot &)
        {
            Search.reset();
            return *this;
        }
        std::unique_ptr<TContentSearch> Search;
    };

    QString FPhrase;
    bool FBytePhrase = false;
    TStringVariants fPhraseVariants;
    TContentSearchOptions FOptions;
    TSearchSlot FSearch;
};

class TSearchCriteria : public TCustomCriteria {
public:
    TFileCriteria Files;
    TAttributesCriteria Attributes;
    TDateTimeCriteria TimeStamp;
    TSizeCriteria Size;
    TContentCriteria Content;

    // Attributes, size, times, filters, then the content: cheapest first.
    bool Matches(const QString &folder, const TSearchEntry &entry, const std::atomic<bool> *aborted);

    void Assign(const TCustomCriteria &source) override;
    void Clear() override;
};

struct TFSItem;
class TFSItemArena;

// A match handed to the GUI thread: its folder (ending with "/"), its find
// data, its attributes as the search sees them and, when the walk started
// from an item-identifier list, what its own list is made of.
struct TFoundFile {
    QString Location;
    platform::FindData FindData;
    quint32 Attributes = 0;
    // From a walk of the namespace: the match's absolute list.
    std::shared_ptr<const ITEMIDLIST> IDList;
    // From a folder of the file system: that folder's absolute list, shared
    // by all its matches, whose find data tell all a list needs of them
    // without asking the namespace.
    std::shared_ptr<const ITEMIDLIST> FolderIDList;
    // From the walk of a panel's search, for a match in a folder of the file
    // system: its list record, made on the walk's worker in Records, which
    // the matches of a batch share; the list adopts it.
    TFSItem *Record = nullptr;
    std::shared_ptr<TFSItemArena> Records;

    // The match's absolute list, made when asked from the folder's; null
    // when the walk had none.
    platform::UniqueIDList ItemIDList() const;
    // The record of the match, made when asked: local times cost a look at
    // the system's time zone each.
    TFileDetails Details() const;
};
using TFoundFiles = QList<TFoundFile>;

class TSearchWalk;

// The search component. Execute walks the targets of Criteria, in the
// caller's thread or (Threaded) on a worker; SearchBegin comes from Execute,
// FilesFound and SearchFinish on the thread the component lives in. Once
// Abort has been called no batch of matches is delivered any more, and the
// worker stops at the next entry or block read. An entry is reported once
// however many targets reach it by the same path. A worker that finds
// faster than its matches are taken waits: a few batches at most are on
// their way, and each turn of the receiving thread's event loop takes only
// as many as fit in a short time.
class TFindFileW : public QObject {
    Q_OBJECT
public:
    explicit TFindFileW(QObject *parent = nullptr);
    // A busy component stops its walk without SearchFinish, and leaves its
    // worker to end on its own: the walk owns all it reads.
    ~TFindFileW() override;

    // The criteria of the next search; a running search works on its own copy.
    TSearchCriteria &Criteria() { return FCriteria; }
    void SetCriteria(const TSearchCriteria &criteria) { FCriteria.Assign(criteria); }
    bool Threaded = false;
    QThread::Priority ThreadPriority = QThread::NormalPriority;
    // Enter folders through symbolic links too; no folder is entered twice
    // in one target, so a loop of links still ends. Read by Execute.
    bool FollowFolderLinks = false;
    // Called on the walking thread before a folder is read; the answer says
    // what of it is searched. The walk keeps its own copy, which may be
    // called after the component is gone: it holds what it reads.
    TFolderChangeEvent OnFolderChange;

    // Starts a search unless one runs.
    void Execute();
    void Abort();
    bool Busy() const { return FWalk != nullptr; }
    bool Aborted() const { return FAborted; }
    // Targets that could not be searched and failures of the last search, in
    // the user's words; complete once SearchFinish has come.
    const QStringList &Errors() const { return FErrors; }

Q_SIGNALS:
    void SearchBegin();
    void FilesFound(const panels::TFoundFiles &files);
    void SearchFinish();

protected:
    // The walk of one search over Criteria; a derived search walks its own way.
    virtual std::shared_ptr<TSearchWalk> MakeWalk(const TSearchCriteria &criteria, bool followFolderLinks,
                                                  TFolderChangeEvent onFolderChange);

private:
    void DeliverMatches(const TFoundFiles &files);
    // Delivers waiting batches for at most BudgetMs (-1: all of them).
    void TakeBatches(qint64 BudgetMs);
    void EndSearch();

    TSearchCriteria FCriteria;
    bool FAborted = false;
    std::shared_ptr<TSearchWalk> FWalk;
    QPointer<QThread> FSearchThread;
    QTimer *FDeliveryTimer;
    QStringList FErrors;
};

} // namespace panels

Q_DECLARE_METATYPE(panels::TFoundFiles)
