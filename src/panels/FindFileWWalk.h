#pragma once

#include "panels/FindFileW.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <sys/types.h>

// One run of the file search: the walk of its targets with its own copy of
// the criteria and the folder-change answer, and the hand-over of its
// matches in batches. It owns everything it reads, so a worker running it
// may outlive the component that started it: a component that goes while
// its worker is stuck in a system call only stops the walk and leaves the
// worker to end on its own.
namespace panels {

class TSearchWalk {
public:
    TSearchWalk(const TSearchCriteria &criteria, bool followFolderLinks, TFolderChangeEvent onFolderChange);
    virtual ~TSearchWalk() = default;
    TSearchWalk(const TSearchWalk &) = delete;
    TSearchWalk &operator=(const TSearchWalk &) = delete;

    // Walks every target; a failure is kept in the errors. Called once, on
    // the thread that walks.
    void Run();
    // Stops the walk, wakes a worker waiting to hand over and drops what
    // waits. Any thread.
    void Stop();
    bool Stopped() const { return FStopped.load(std::memory_order_relaxed); }

    // Where a walk run on the component's own thread delivers each batch at
    // once; without one, batches wait for TakeBatch.
    std::function<void(const TFoundFiles &)> DirectDelivery;
    // The oldest waiting batch; false when none waits.
    bool TakeBatch(TFoundFiles &batch);
    // Targets that could not be searched and failures; complete once Run
    // has returned.
    QStringList TakeErrors() { return std::move(FErrors); }

protected:
    // A folder of the file system met by the walk.
    struct TWalkFolder {
        QByteArray RawPath; // ends with "/"
        QString Text;       // the same path as text
        // Its absolute item-identifier list, when the walk started from one.
        std::shared_ptr<const ITEMIDLIST> IDList;
    };

    virtual void ScanTargetPaths();
    virtual void DoFileMatch(const TWalkFolder &folder, const TSearchEntry &entry);
    // Walks a target folder given as text.
    virtual void ScanFolder(const QString &folder);

    TFolderIgnore DoFolderChange(const QString &folder);
    bool FileMatchesCriteria(const QString &folder, const TSearchEntry &entry);
    bool FollowsLinks() const { return FFollowLinks; }
    const TTargetPaths &Targets() const { return FCriteria.Files.TargetPaths(); }
    // Starts the walk of a target: level 0, no folder seen yet.
    void BeginTarget(const TTargetPath *target);
    // Walks a folder of the file system and, as the target allows, the
    // folders below it.
    void WalkFolder(const TWalkFolder &folder);
    // Whether the current level lists the folder and enters its subfolders,
    // by the folder-change answer and the target's levels.
    bool ListsAtLevel(TFolderIgnore ignore) const;
    bool DescendsAtLevel(TFolderIgnore ignore) const;
    // Queues a match for the next batch.
    void AddMatch(TFoundFile match);
    // A batch about to be handed over, on the thread that walks; may drop
    // matches.
    virtual void CompleteBatch(TFoundFiles &batch);
    // Notes that the current target lists the folder; answers the targets
    // before it that listed it too (what they took was reported then).
    std::vector<const TTargetPath *> NoteListedFolder(const QString &folder);
    static bool TakenByAny(const std::vector<const TTargetPath *> &targets, QByteArrayView name);
    void KeepError(const QString &error);

    // Raised on entry, restored on every way out.
    class TLevelStep {
    public:
        explicit TLevelStep(quint16 &level) : FLevel(level) { ++FLevel; }
        ~TLevelStep() { --FLevel; }
        TLevelStep(const TLevelStep &) = delete;
        TLevelStep &operator=(const TLevelStep &) = delete;

    private:
        quint16 &FLevel;
    };

    quint16 fCurrentLevel = 0;
    const TTargetPath *ActiveTarget = nullptr;
    quint32 SubfolderOffAttrs = 0;

private:
    struct TSubfolder {
        QByteArray Name;
        platform::FindData Data; // read only for a walk with lists
    };

    // Whether the folder (its status as opened) is met for the first time in
    // this target.
    bool FirstVisit(dev_t device, ino_t inode);
    void FlushMatches();
    // Tests an entry whose name matched, and reports it when it passes.
    void TestEntry(const TWalkFolder &folder, int folderFd, const QByteArray &name);
    // Whether an entry (its d_type) is a folder the walk enters.
    bool IsSubfolderToEnter(int folderFd, const char *name, unsigned char type) const;
    void WalkSubfolders(const TWalkFolder &folder, const std::vector<TSubfolder> &subfolders);

    TSearchCriteria FCriteria;
    const bool FFollowLinks;
    const TFolderChangeEvent FOnFolderChange;
    std::atomic<bool> FStopped = false;
    std::set<std::pair<dev_t, ino_t>> FVisited;
    TFoundFiles FPending;
    QElapsedTimer FSinceDelivery;
    // Batches on their way from the worker to the component's thread.
    std::mutex FHandOverLock;
    std::condition_variable FTaken;
    std::deque<TFoundFiles> FBatches;
    // Folders listed by the targets of a search that has several, with the
    // targets that listed them.
    const bool FSeveralTargets;
    QHash<QString, std::vector<const TTargetPath *>> FListedFolders;
    std::vector<char> FEntryBuffer;
    QStringList FErrors;
};

} // namespace panels
