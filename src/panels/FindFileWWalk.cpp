/*
 * Walks the folders of the search targets on one thread, tests entries by name first and by the
 * other criteria after, and passes the matches on in batches. Run drives it: a target starts with
 * level 0 and an empty visited set, WalkFolder lists a folder and then recurses through
 * WalkSubfolders. Matches gather in a pending list that belongs to the walking thread. Without
 * direct delivery, batches cross to the caller of TakeBatch through a queue behind one mutex,
 * whose limit makes the walk wait for a slow taker. Stop can come at any moment, so the stop flag
 * is tested again before folders, entries and deliveries.
 */
#include "panels/FindFileWWalk.h"

#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "platform/ShellItem.h"
#include "platform/WinConstants.h"

#include <QCoreApplication>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace panels {

namespace {

// Attributes that keep the walk out of a folder when the criteria want them
// clear: hidden, system, device, temporary, offline, encrypted, virtual.
constexpr quint32 SubfolderOffMask = 0x15146;
// A batch goes to the GUI thread when it holds this many matches or is
// this old, whichever comes first.
constexpr qsizetype BatchSize = 512;
constexpr qint64 BatchMilliseconds = 100;
// The worker waits while this many batches wait for the GUI thread.
constexpr size_t MaxWaitingBatches = 8;

// The entries of an open folder, read straight from the kernel into one
// buffer: a walk reads thousands of folders, and the stream that opendir
// makes of a descriptor costs three more system calls for each.
class TFolderEntryReader {
public:
    TFolderEntryReader(int fd, std::vector<char> &buffer)
        : FFd(fd), FBuffer(buffer)
    {
        // The buffer belongs to the walk and is lent to one reader after another, so this
        // allocates 65536 bytes for the first folder and does nothing for later ones.
        FBuffer.resize(64 << 10);
    }

    // The next entry; null at the end, or when the folder cannot be read.
    const dirent64 *Next()
    {
        // Both positions start at 0, so the first call already fetches. One fetch brings many
        // entries, and the kernel is asked again only when they are used up.
        if (FAt >= FFilled) {
            const ssize_t count = ::getdents64(FFd, FBuffer.data(), FBuffer.size());
            if (count <= 0)
                return nullptr;
            FFilled = count;
            FAt = 0;
        }
        // The entry lies in the buffer itself: its name is valid only until the next fetch, and a
        // caller that keeps it must copy it.
        const auto *entry = reinterpret_cast<const dirent64 *>(FBuffer.data() + FAt);
        // Records differ in length with their names and are padded, so only d_reclen leads to the
        // next one: after a first record of 24 bytes FAt is 24.
        FAt += entry->d_reclen;
        return entry;
    }

private:
    int FFd;
    std::vector<char> &FBuffer;
    ssize_t FFilled = 0;
    ssize_t FAt = 0;
};

} // namespace

TSearchWalk::TSearchWalk(const TSearchCriteria &criteria, bool followFolderLinks, TFolderChangeEvent onFolderChange)
    : FFollowLinks(followFolderLinks)
    , FOnFolderChange(std::move(onFolderChange))
    // Built here, before a worker reads them.
    , FSeveralTargets(criteria.Files.TargetPaths().Count() > 1)
{
    // The initializers above read the parameter, because the walk's own copy is filled only here.
    FCriteria.Assign(criteria);
    SubfolderOffAttrs = FCriteria.Attributes.fOffAttributes & SubfolderOffMask;
}

void TSearchWalk::Run()
{
    FSinceDelivery.start();
    try {
        ScanTargetPaths();
    } catch (const std::exception &error) {
        KeepError(QCoreApplication::translate("panels::TFindFileW", "The search stopped: %1")
                      .arg(QString::fromUtf8(error.what())));
    }
    // Outside the try block, so that matches found before a failure are still handed over.
    FlushMatches();
}

void TSearchWalk::Stop()
{
    // Declared before the lock, so the dropped matches are freed after the mutex is released.
    std::deque<TFoundFiles> dropped;
    {
        const std::lock_guard<std::mutex> lock(FHandOverLock);
        // Set under the mutex although it is atomic: otherwise a worker that has just tested its
        // wait condition could miss the wake-up and sleep on.
        FStopped = true;
        dropped.swap(FBatches);
    }
    FTaken.notify_all();
}

bool TSearchWalk::TakeBatch(TFoundFiles &batch)
{
    {
        const std::lock_guard<std::mutex> lock(FHandOverLock);
        if (FBatches.empty())
            return false;
        batch = std::move(FBatches.front());
        FBatches.pop_front();
    }
    // The batch taken made room, so a worker waiting in FlushMatches may go on.
    FTaken.notify_all();
    return true;
}

TFolderIgnore TSearchWalk::DoFolderChange(const QString &folder)
{
    TFolderIgnore ignore = fiNone;
    if (FOnFolderChange && !Stopped())
        FOnFolderChange(folder, ignore);
    return ignore;
}

void TSearchWalk::DoFileMatch(const TWalkFolder &folder, const TSearchEntry &entry)
{
    if (!Stopped())
        AddMatch({folder.Text, entry.Data, entry.Attributes, nullptr, nullptr});
}

bool TSearchWalk::FileMatchesCriteria(const QString &folder, const TSearchEntry &entry)
{
    // The criteria get the stop flag too, so that a long test of one file can end early.
    return !Stopped() && FCriteria.Matches(folder, entry, &FStopped);
}

void TSearchWalk::AddMatch(TFoundFile match)
{
    // FlushMatches swaps the list away with its memory, so each new batch reserves its room once.
    if (FPending.isEmpty())
        FPending.reserve(BatchSize);
    FPending.append(std::move(match));
    // The age is looked at only when a match arrives; matches of a quiet stretch wait for the next
    // one or for the end of Run.
    if (FPending.size() >= BatchSize || FSinceDelivery.elapsed() >= BatchMilliseconds)
        FlushMatches();
}

void TSearchWalk::CompleteBatch(TFoundFiles &)
{
}

void TSearchWalk::FlushMatches()
{
    FSinceDelivery.restart();
    if (FPending.isEmpty())
        return;
    TFoundFiles batch;
    batch.swap(FPending);
    CompleteBatch(batch);
    if (DirectDelivery) {
        if (!Stopped())
            DirectDelivery(batch);
        return;
    }
    std::unique_lock<std::mutex> lock(FHandOverLock);
    // With 8 batches of up to 512 matches waiting, at most 4096, the walk pauses here until
    // TakeBatch removes one or Stop ends the wait.
    FTaken.wait(lock, [this] { return Stopped() || FBatches.size() < MaxWaitingBatches; });
    if (!Stopped())
        FBatches.push_back(std::move(batch));
}

std::vector<const TTargetPath *> TSearchWalk::NoteListedFolder(const QString &folder)
{
    if (!FSeveralTargets)
        return {};
    std::vector<const TTargetPath *> &listers = FListedFolders[folder];
    // Copied before the current target joins the list; otherwise TakenByAny would find the target
    // itself and suppress its own matches.
    std::vector<const TTargetPath *> earlier = listers;
    listers.push_back(ActiveTarget);
    return earlier;
}

bool TSearchWalk::TakenByAny(const std::vector<const TTargetPath *> &targets, QByteArrayView name)
{
    return std::any_of(targets.cbegin(), targets.cend(),
                       [name](const TTargetPath *target) { return target->NameMatches(name); });
}

void TSearchWalk::KeepError(const QString &error)
{
    FErrors.append(error);
}

void TSearchWalk::ScanTargetPaths()
{
    const TTargetPaths &targets = Targets();
    for (int i = 0; i < targets.Count() && !Stopped(); ++i) {
        BeginTarget(targets.Items(i));
        ScanFolder(targets.Items(i)->fFolder);
    }
}

void TSearchWalk::ScanFolder(const QString &folder)
{
    // Names of the namespace ("::{...}") are no folders of the file system.
    if (folder.startsWith(u'/'))
        WalkFolder({platform::TextToFileName(folder), folder, nullptr});
}

void TSearchWalk::BeginTarget(const TTargetPath *target)
{
    ActiveTarget = target;
    fCurrentLevel = 0;
    // Each target may visit a folder again. FListedFolders is kept across targets instead, so that
    // a second target reports only names the earlier ones did not take.
    FVisited.clear();
}

bool TSearchWalk::ListsAtLevel(TFolderIgnore ignore) const
{
    // WalkFolder raises the level first, so the target folder itself is level 1; a minimum of 2
    // leaves out the files directly in it.
    return (ignore == fiNone || ignore == fiJustSubfolders) && fCurrentLevel >= ActiveTarget->fMinLevel;
}

bool TSearchWalk::DescendsAtLevel(TFolderIgnore ignore) const
{
    // A maximum of 0 sets no limit. With 2, the target at level 1 enters its subfolders, and those
    // at level 2 enter none.
    return ActiveTarget->fRecursive && (ignore == fiNone || ignore == fiJustThis)
        && (ActiveTarget->fMaxLevel == 0 || fCurrentLevel < ActiveTarget->fMaxLevel);
}

bool TSearchWalk::FirstVisit(dev_t device, ino_t inode)
{
    // Device and inode together identify a folder whatever path led to it, which ends the circles
    // that followed links can make.
    return FVisited.insert({device, inode}).second;
}

void TSearchWalk::WalkFolder(const TWalkFolder &folder)
{
    if (Stopped())
        return;
    const TLevelStep level(fCurrentLevel);
    const TFolderIgnore ignore = DoFolderChange(folder.Text);
    const bool list = ListsAtLevel(ignore);
    const bool descend = DescendsAtLevel(ignore);
    if (!list && !descend)
        return;
    // The target itself may be named through a link; below it, a link is
    // entered only when asked for.
    const bool followLink = fCurrentLevel == 1 || FFollowLinks;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    std::vector<TSubfolder> subfolders;
    {
        // One folder open at a time, however deep the walk goes.
        const TOpenFd opened(::open(folder.RawPath.constData(), flags));
        const int folderFd = opened.Get();
        struct stat status {};
        // The status comes from the open descriptor, so it describes the folder that is really
        // read. A repeated folder is left before it is noted as listed.
        if (folderFd < 0 || ::fstat(folderFd, &status) != 0 || !FirstVisit(status.st_dev, status.st_ino))
            return;
        const std::vector<const TTargetPath *> earlier = list ? NoteListedFolder(folder.Text)
                                                              : std::vector<const TTargetPath *>();
        // Subfolders are only collected during the reading and walked after it, so one entry
        // buffer serves any depth.
        TFolderEntryReader entries(folderFd, FEntryBuffer);
        while (!Stopped()) {
            const dirent64 *entry = entries.Next();
            if (!entry)
                break;
            if (platform::IsDotOrDotDot(entry->d_name))
                continue;
            // Most names match no mask: only those that do are copied.
            const QByteArrayView name(entry->d_name);
            if (list && ActiveTarget->NameMatches(name) && !TakenByAny(earlier, name))
                TestEntry(folder, folderFd, QByteArray(name.data(), name.size()));
            if (descend && IsSubfolderToEnter(folderFd, entry->d_name, entry->d_type)) {
                TSubfolder subfolder{QByteArray(name.data(), name.size()), {}};
                // Only a walk with identifier lists needs the data, to build the child's list
                // later; a subfolder whose data cannot be read is then left out.
                if (!folder.IDList || platform::ReadFindData(folderFd, subfolder.Name, subfolder.Data) == 0)
                    subfolders.push_back(std::move(subfolder));
            }
        }
    }
    WalkSubfolders(folder, subfolders);
}

void TSearchWalk::TestEntry(const TWalkFolder &folder, int folderFd, const QByteArray &name)
{
    TSearchEntry found;
    struct statx entryStatus {};
    // An entry that vanished since it was listed fails here and is passed over without an error.
    if (platform::ReadFindData(folderFd, name, found.Data, entryStatus) != 0)
        return;
    found.Attributes = SearchAttributesOf(found.Data, &entryStatus);
    if (FileMatchesCriteria(folder.Text, found))
        DoFileMatch(folder, found);
}

bool TSearchWalk::IsSubfolderToEnter(int folderFd, const char *name, unsigned char type) const
{
    if ((SubfolderOffAttrs & platform::FILE_ATTRIBUTE_HIDDEN) && name[0] == '.')
        return false;
    struct stat status {};
    // Some file systems do not report a type. The link itself is examined, not its target, so that
    // it still goes through the link rule below.
    if (type == DT_UNKNOWN) {
        if (::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_LNK) {
        // This call follows the link, so a dangling link fails and a link to a file is refused.
        if (!FFollowLinks || ::fstatat(folderFd, name, &status, 0) != 0 || !S_ISDIR(status.st_mode))
            return false;
    } else if (type != DT_DIR) {
        return false;
    }
    if (SubfolderOffAttrs & platform::FILE_ATTRIBUTE_ENCRYPTED) {
        struct statx extended {};
        // The first mask tells which attributes the file system reports at all; the folder counts
        // as encrypted only when the bit is set in both.
        if (::statx(folderFd, name, 0, 0, &extended) != 0
            || (extended.stx_attributes_mask & extended.stx_attributes & STATX_ATTR_ENCRYPTED))
            return false;
    }
    return true;
}

void TSearchWalk::WalkSubfolders(const TWalkFolder &folder, const std::vector<TSubfolder> &subfolders)
{
    for (const TSubfolder &subfolder : subfolders) {
        if (Stopped())
            return;
        TWalkFolder child;
        // The raw path goes to the system calls and the text to the callback and the criteria;
        // both grow together and keep their final slash.
        child.RawPath = folder.RawPath + subfolder.Name + '/';
        child.Text = folder.Text + platform::FileNameToText(subfolder.Name) + u'/';
        if (folder.IDList) {
            const platform::ShellItem item{platform::ikFileSystem, subfolder.Name, subfolder.Data};
            child.IDList.reset(platform::CreateChildItemIDList(folder.IDList.get(), item), platform::IDListDeleter());
        }
        WalkFolder(child);
    }
}

} // namespace panels
