/*
 * Holds the criteria of a file search and the component that runs it. The location, masks and path
 * lines are parsed into target folders on first use and cached until a setter changes them; each
 * found entry is then tested against attributes, size, times, filters and content, in that order.
 * TFindFileW hands the criteria to a walk, which runs on its own thread or inside Execute. In the
 * threaded case a timer on the component's thread fetches waiting batches and emits them, and
 * EndSearch empties the rest before it announces the finish.
 */
#include "panels/FindFileW.h"

#include "foundation/uThreadReaper.h"
#include "panels/FindFileWWalk.h"

#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "platform/ShellItem.h"
#include "platform/WinConstants.h"

#include <QDir>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace panels {

QString QMListFindErrLocation = QStringLiteral("The search location \"%1\" cannot be searched: %2.");

namespace {

// The GUI thread takes waiting batches this often, for at most this long
// each time: the list grows steadily and the window stays responsive.
constexpr int DeliveryIntervalMs = 30;
constexpr qint64 DeliveryBudgetMs = 15;

// Reads a decimal level from 0 to 65535. On anything else, an empty text included, level keeps its
// value, so a caller's default survives an unreadable or omitted number.
bool ParseLevel(QStringView text, quint16 &level)
{
    bool ok = false;
    const uint value = text.trimmed().toUInt(&ok, 10);
    if (!ok || value > 0xFFFF)
        return false;
    level = quint16(value);
    return true;
}

bool IsControl(QChar Char)
{
    return Char.unicode() < 0x20 || Char.unicode() == 0x7F;
}

// Absolute, without "." or "..", ending with "/"; a namespace name ("::")
// stays as it is. Empty, with the reason in Refusal, for a relative path
// (it would depend on the process's folder) or one holding control
// characters.
QString NormalisedFolder(QStringView text, QString &Refusal)
{
    if (text.isEmpty())
        return {};
    if (std::any_of(text.begin(), text.end(), IsControl)) {
        Refusal = QStringLiteral("it holds control characters");
        return {};
    }
    if (text.startsWith(u"::"))
        return text.toString();
    if (!text.startsWith(u'/')) {
        Refusal = QStringLiteral("it is not an absolute path (one starting with \"/\")");
        return {};
    }
    QString path = QDir::cleanPath(text.toString());
    // Above the root is the root.
    while (path == QLatin1String("/..") || path.startsWith(QLatin1String("/../")))
        path.remove(0, 3);
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

// Adds to the listed attributes what only the mode or statx can tell. Without entry the type comes
// from the stored mode, and the sparse and encrypted bits are not added.
quint32 SearchAttributesOf(const platform::FindData &data, const struct statx *entry)
{
    using namespace platform;
    quint32 attributes = data.dwFileAttributes;
    const mode_t mode = entry ? entry->stx_mode : data.nMode;
    if (S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode))
        attributes |= FILE_ATTRIBUTE_DEVICE;
    // statx counts blocks in units of 512 bytes. A file of 1,000,000 bytes with 8 blocks occupies
    // 4096 bytes, less than its size, and so counts as sparse.
    if (entry && S_ISREG(entry->stx_mode) && entry->stx_blocks * 512 < entry->stx_size)
        attributes |= FILE_ATTRIBUTE_SPARSE_FILE;
    // The mask says which attributes the file system reports at all; a bit outside it carries no
    // information.
    if (entry && (entry->stx_attributes_mask & entry->stx_attributes & STATX_ATTR_ENCRYPTED))
        attributes |= FILE_ATTRIBUTE_ENCRYPTED;
    // FILE_ATTRIBUTE_NORMAL is meaningful only on its own, so it goes as soon as another bit is
    // set.
    if (attributes != FILE_ATTRIBUTE_NORMAL)
        attributes &= ~FILE_ATTRIBUTE_NORMAL;
    return attributes;
}

// Splits an optional level prefix from the folder. "1-3>/x" searches levels 1 to 3, "2>/x" levels
// 0 to 2, and "-3>/x" keeps the given minimum with a maximum of 3; all of these turn recursion on.
// "</x" turns it off. Without a prefix the arguments apply unchanged.
TFolderSpec ParseFolderSpec(const QString &folderInfo, bool recursive, quint16 minLevel, quint16 maxLevel)
{
    TFolderSpec spec;
    spec.Recursive = recursive;
    spec.MinLevel = minLevel;
    spec.MaxLevel = maxLevel;
    const QStringView info = folderInfo;
    QStringView folder = info;
    const qsizetype arrow = info.indexOf(u'>');
    // A ">" after the first slash belongs to a folder's name and is not a level mark.
    if (arrow >= 0 && !info.left(arrow).contains(u'/')) {
        const QStringView levels = info.left(arrow).trimmed();
        spec.Recursive = true;
        if (const qsizetype dash = levels.indexOf(u'-'); dash >= 0) {
            ParseLevel(levels.left(dash), spec.MinLevel);
            ParseLevel(levels.mid(dash + 1), spec.MaxLevel);
        } else if (!levels.isEmpty()) {
            spec.MinLevel = 0;
            ParseLevel(levels, spec.MaxLevel);
        }
        folder = info.mid(arrow + 1);
    } else if (info.trimmed().startsWith(u'<')) {
        spec.Recursive = false;
        folder = info.trimmed().mid(1);
    }
    spec.Folder = NormalisedFolder(folder.trimmed(), spec.Refusal);
    return spec;
}

void TTargetPath::AddMask(const QString &mask)
{
    fFileMasks.append(mask);
    FMasks.emplace_back(mask, TSearchMask::mkListing);
}

// One matching mask is enough; a target without masks matches nothing. The raw bytes of the name
// are compared, without converting it to text first.
bool TTargetPath::NameMatches(QByteArrayView rawName) const
{
    return std::any_of(FMasks.cbegin(), FMasks.cend(), [rawName](const TSearchMask &mask) {
        return mask.Matches(rawName);
    });
}

TTargetPath *TTargetPaths::Find(const QString &folder) const
{
    for (const std::unique_ptr<TTargetPath> &target : FItems) {
        if (target->fFolder == folder)
            return target.get();
    }
    return nullptr;
}

// Answers a message for the first location in the list that has to be refused, or an empty string.
// The recursion and level arguments are plain fillers, as they have no influence on the refusal.
QString RefusedLocation(const QString &locations)
{
    for (const QString &location : locations.split(u';', Qt::SkipEmptyParts)) {
        const QString refusal = ParseFolderSpec(location, false, 0, 0).Refusal;
        if (refusal.isEmpty())
            continue;
        QString shown;
        // Control characters are written out so the message stays readable: a tab appears as \x09.
        for (const QChar c : location.trimmed())
            shown += IsControl(c) ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : QString(c);
        // Both values go in with one call, so a "%2" inside the location is not taken for a
        // placeholder.
        return QMListFindErrLocation.arg(shown, refusal);
    }
    return {};
}

// Finds or creates the target of a folder, so that each folder is held once. When a folder comes
// again its masks accumulate, but recursion and levels are those of the last mention. Null means
// the folder was empty or refused; otherwise FItems keeps ownership, and the pointer stays good
// while the list grows.
TTargetPath *TTargetPaths::TargetFor(const QString &folderInfo, bool recursive, quint16 minLevel, quint16 maxLevel)
{
    const TFolderSpec spec = ParseFolderSpec(folderInfo, recursive, minLevel, maxLevel);
    if (spec.Folder.isEmpty())
        return nullptr;
    TTargetPath *target = Find(spec.Folder);
    if (!target) {
        FItems.push_back(std::make_unique<TTargetPath>());
        target = FItems.back().get();
        target->fFolder = spec.Folder;
    }
    target->fRecursive = spec.Recursive;
    target->fMinLevel = spec.MinLevel;
    target->fMaxLevel = spec.MaxLevel;
    return target;
}

void TTargetPaths::AddPath(const QString &pathInfo, bool recursive, quint16 minLevel, quint16 maxLevel)
{
    const qsizetype maskStart = pathInfo.lastIndexOf(u'/') + 1;
    TTargetPath *target = TargetFor(pathInfo.left(maskStart), recursive, minLevel, maxLevel);
    if (!target)
        return;
    const QString mask = pathInfo.mid(maskStart).trimmed();
    target->AddMask(mask.isEmpty() ? QStringLiteral("*.*") : mask);
}

void TTargetPaths::AddFolderAndMasks(const QString &folderInfo, const QStringList &fileMasks, bool recursive,
                                     quint16 minLevel, quint16 maxLevel)
{
    TTargetPath *target = TargetFor(folderInfo, recursive, minLevel, maxLevel);
    if (!target)
        return;
    if (fileMasks.isEmpty())
        target->AddMask(QStringLiteral("*.*"));
    for (const QString &mask : fileMasks)
        target->AddMask(mask);
}

// Every setter whose value goes into TargetPaths has to drop the cached targets, or the next
// search would still use the old ones.
void TFileCriteria::SetFileName(const QString &value)
{
    FFileName = value;
    fTargetPaths.reset();
}

void TFileCriteria::SetLocation(const QString &value)
{
    FLocation = value;
    fTargetPaths.reset();
}

void TFileCriteria::SetPaths(const QStringList &value)
{
    FPaths = value;
    fTargetPaths.reset();
}

void TFileCriteria::SetSubfolders(bool value)
{
    FSubfolders = value;
    fTargetPaths.reset();
}

void TFileCriteria::SetMinLevel(quint16 value)
{
    FMinLevel = value;
    fTargetPaths.reset();
}

void TFileCriteria::SetMaxLevel(quint16 value)
{
    FMaxLevel = value;
    fTargetPaths.reset();
}

void TFileCriteria::SetFilters(const QStringList &value)
{
    FFilters = value;
    FPathFilters.reset();
}

// Combines each location with all masks, then adds the path lines, which bring their own masks.
// The result is built once; the reference is not to be kept across a later setter call, which
// releases the cached object.
const TTargetPaths &TFileCriteria::TargetPaths() const
{
    if (fTargetPaths)
        return *fTargetPaths;
    auto targets = std::make_shared<TTargetPaths>();
    // Masks that differ only in letter case count as one here, and an empty file name means every
    // file.
    QStringList masks = SplitUniqueParts(FFileName, u';', Qt::CaseInsensitive);
    if (masks.isEmpty())
        masks.append(QStringLiteral("*.*"));
    // Folders are told apart by letter case: /x/A and /x/a are two folders.
    for (const QString &location : SplitUniqueParts(FLocation, u';', Qt::CaseSensitive))
        targets->AddFolderAndMasks(location, masks, FSubfolders, FMinLevel, FMaxLevel);
    for (const QString &line : FPaths) {
        if (const QString trimmed = line.trimmed(); !trimmed.isEmpty())
            targets->AddPath(trimmed, FSubfolders, FMinLevel, FMaxLevel);
    }
    fTargetPaths = targets;
    return *fTargetPaths;
}

// Without filters everything passes. The parsed filters are kept from the first call on, until
// SetFilters drops them.
bool TFileCriteria::Matches(const QString &folder, const QString &fileName) const
{
    if (FFilters.isEmpty())
        return true;
    if (!FPathFilters)
        FPathFilters = std::make_shared<TPathFilters>(FFilters);
    return FPathFilters->Matches(folder, fileName);
}

// The source must really be of this type: dynamic_cast to a reference throws std::bad_cast
// otherwise. The same holds for the other Assign methods.
void TFileCriteria::Assign(const TCustomCriteria &source)
{
    *this = dynamic_cast<const TFileCriteria &>(source);
}

void TFileCriteria::Clear()
{
    *this = TFileCriteria();
}

// Attributes are numbered from 1 to 32 by bit: index 1 is 0x1, index 5 is 0x10. A number outside
// that range reads as fsIgnore.
TFileAttributeStatus TAttributesCriteria::Attribute(int index) const
{
    if (index < 1 || index > 32)
        return fsIgnore;
    const quint32 bit = quint32(1) << (index - 1);
    if (fOnAttributes & bit)
        return fsSet;
    if (fOffAttributes & bit)
        return fsUnset;
    if (fAnyOnAttributes & bit)
        return fsAnySet;
    if (fAnyOffAttributes & bit)
        return fsAnyUnset;
    return fsIgnore;
}

void TAttributesCriteria::SetAttribute(int index, TFileAttributeStatus status)
{
    if (index < 1 || index > 32)
        return;
    const quint32 bit = quint32(1) << (index - 1);
    // Clearing the bit in all four masks first keeps an attribute in at most one of them; fsIgnore
    // then needs nothing more.
    fOnAttributes &= ~bit;
    fOffAttributes &= ~bit;
    fAnyOnAttributes &= ~bit;
    fAnyOffAttributes &= ~bit;
    switch (status) {
    case fsSet: fOnAttributes |= bit; break;
    case fsUnset: fOffAttributes |= bit; break;
    case fsAnySet: fAnyOnAttributes |= bit; break;
    case fsAnyUnset: fAnyOffAttributes |= bit; break;
    case fsIgnore: break;
    }
}

// Every "on" bit must be set and every "off" bit clear, while the two "any" masks ask for just one
// hit each and are skipped when empty. With fAnyOnAttributes at 0x30, an entry with 0x10 passes
// and one with 0x01 does not.
bool TAttributesCriteria::Matches(quint32 attributes) const
{
    return (attributes & fOnAttributes) == fOnAttributes && (~attributes & fOffAttributes) == fOffAttributes
        && (fAnyOnAttributes == 0 || (attributes & fAnyOnAttributes) != 0)
        && (fAnyOffAttributes == 0 || (~attributes & fAnyOffAttributes) != 0);
}

void TAttributesCriteria::Assign(const TCustomCriteria &source)
{
    *this = dynamic_cast<const TAttributesCriteria &>(source);
}

void TAttributesCriteria::Clear()
{
    fOnAttributes = fOffAttributes = fAnyOnAttributes = fAnyOffAttributes = 0;
}

// Without a date, midnight counts as no time at all, so such a bound sets no limit.
bool TDateTimeBound::IsNull() const
{
    return !Date.isValid() && (!Time.isValid() || Time.msecsSinceStartOfDay() == 0);
}

namespace {

bool HasTimeOfDay(const TDateTimeBound &bound)
{
    return bound.Time.isValid() && bound.Time.msecsSinceStartOfDay() != 0;
}

} // namespace

// The limit itself still passes. A time without a date is compared with the time of day on
// whatever day; a date without a time covers that whole day, so a file from 23:59 on the bound's
// date passes. A file without a valid time fails any bound that is set.
bool TDateTimeBound::PassesBefore(const QDateTime &fileTime) const
{
    if (IsNull())
        return true;
    if (!fileTime.isValid())
        return false;
    if (!Date.isValid())
        return Time >= fileTime.time();
    if (!HasTimeOfDay(*this))
        return Date >= fileTime.date();
    return QDateTime(Date, Time) >= fileTime;
}

// The mirror of PassesBefore, with the same three cases: a date alone lets the file pass from the
// start of that day.
bool TDateTimeBound::PassesAfter(const QDateTime &fileTime) const
{
    if (IsNull())
        return true;
    if (!fileTime.isValid())
        return false;
    if (!Date.isValid())
        return Time <= fileTime.time();
    if (!HasTimeOfDay(*this))
        return Date <= fileTime.date();
    return fileTime >= QDateTime(Date, Time);
}

bool TDateTimeCriteria::Matches(const platform::FindData &data) const
{
    const auto passes = [](const TDateTimeBound &before, const TDateTimeBound &after, quint64 fileTime) {
        // Checked first so that a pair without bounds costs no conversion and also accepts a file
        // whose time is missing.
        if (before.IsNull() && after.IsNull())
            return true;
        const QDateTime time = platform::DateTimeFromFileTime(fileTime);
        return before.PassesBefore(time) && after.PassesAfter(time);
    };
    // A file is never modified before it is made: where the file system
    // keeps no creation time, the modification time stands in.
    const quint64 created = data.ftCreationTime != 0 ? data.ftCreationTime : data.ftLastWriteTime;
    return passes(CreatedBefore, CreatedAfter, created)
        && passes(ModifiedBefore, ModifiedAfter, data.ftLastWriteTime)
        && passes(AccessedBefore, AccessedAfter, data.ftLastAccessTime);
}

void TDateTimeCriteria::Assign(const TCustomCriteria &source)
{
    *this = dynamic_cast<const TDateTimeCriteria &>(source);
}

void TDateTimeCriteria::Clear()
{
    *this = TDateTimeCriteria();
}

// Both limits are inclusive, and 0 stands for no limit on that side: Min 100 with Max 0 takes
// everything from 100 bytes up.
bool TSizeCriteria::Matches(qint64 size) const
{
    return (Min == 0 || size >= Min) && (Max == 0 || size <= Max);
}

void TSizeCriteria::Assign(const TCustomCriteria &source)
{
    *this = dynamic_cast<const TSizeCriteria &>(source);
}

void TSizeCriteria::Clear()
{
    Min = Max = 0;
}

// The prepared search depends on the phrase, its kind and the options, so each of the three
// setters drops it and Matches builds it anew.
void TContentCriteria::SetPhrase(const QString &value)
{
    FPhrase = value;
    FBytePhrase = false;
    fPhraseVariants = VariantsOfText(value);
    FSearch.Search.reset();
}

void TContentCriteria::SetPhraseBytes(const QByteArray &bytes)
{
    fPhraseVariants = VariantsOfBytes(bytes);
    FPhrase = fPhraseVariants.Unicode;
    FBytePhrase = true;
    FSearch.Search.reset();
}

void TContentCriteria::SetOptions(TContentSearchOptions value)
{
    FOptions = value;
    FSearch.Search.reset();
}

// An empty phrase accepts every file without opening it. Otherwise the search is prepared at the
// first file and reused for the following ones; aborted is passed on to it.
bool TContentCriteria::Matches(const QString &fileName, const std::atomic<bool> *aborted)
{
    if (fPhraseVariants.Ansi.isEmpty())
        return true;
    if (!FSearch.Search)
        FSearch.Search = std::make_unique<TContentSearch>(fPhraseVariants, FBytePhrase, FOptions);
    return FSearch.Search->Matches(platform::TextToFileName(fileName), aborted);
}

void TContentCriteria::Assign(const TCustomCriteria &source)
{
    *this = dynamic_cast<const TContentCriteria &>(source);
}

void TContentCriteria::Clear()
{
    SetPhrase(QString());
    FOptions = {};
}

// The tests run from cheap to dear: attributes, size and times need only the listed data, and
// content comes last because it has to read the file. Folder must end with "/", as the name is
// simply appended to it.
bool TSearchCriteria::Matches(const QString &folder, const TSearchEntry &entry, const std::atomic<bool> *aborted)
{
    if (!Attributes.Matches(entry.Attributes) || !Size.Matches(qint64(entry.Data.nFileSize))
        || !TimeStamp.Matches(entry.Data))
        return false;
    if (Files.Filters().isEmpty() && Content.PhraseVariants().Ansi.isEmpty())
        return true;
    const QString name = platform::FileNameToText(entry.Data.cFileName);
    return Files.Matches(folder, name) && Content.Matches(folder + name, aborted);
}

void TSearchCriteria::Assign(const TCustomCriteria &source)
{
    *this = dynamic_cast<const TSearchCriteria &>(source);
}

void TSearchCriteria::Clear()
{
    Files.Clear();
    Attributes.Clear();
    TimeStamp.Clear();
    Size.Clear();
    Content.Clear();
}

TFindFileW::TFindFileW(QObject *parent)
    : QObject(parent)
    , FDeliveryTimer(new QTimer(this))
{
    // Qt needs the type registered to carry it through queued signal connections.
    qRegisterMetaType<TFoundFiles>();
    FDeliveryTimer->setInterval(DeliveryIntervalMs);
    connect(FDeliveryTimer, &QTimer::timeout, this, [this] { TakeBatches(DeliveryBudgetMs); });
}

// Does not wait for the worker: the walk is told to stop and the thread is left to the reaper.
// Disconnecting first keeps the thread's end from calling EndSearch on an object that is going
// away, and the thread's own reference keeps the walk alive until it is done.
TFindFileW::~TFindFileW()
{
    if (FWalk)
        FWalk->Stop();
    if (FSearchThread) {
        disconnect(FSearchThread, nullptr, this, nullptr);
        foundation::ReapWhenFinished(FSearchThread);
    }
}

std::shared_ptr<TSearchWalk> TFindFileW::MakeWalk(const TSearchCriteria &criteria, bool followFolderLinks,
                                                  TFolderChangeEvent onFolderChange)
{
    return std::make_shared<TSearchWalk>(criteria, followFolderLinks, std::move(onFolderChange));
}

// Does nothing while a search runs, which a set FWalk tells. Threaded, it returns at once and the
// results follow through the event loop; otherwise FilesFound and SearchFinish are emitted before
// it returns.
void TFindFileW::Execute()
{
    if (FWalk)
        return;
    FAborted = false;
    FErrors.clear();
    FWalk = MakeWalk(FCriteria, FollowFolderLinks, OnFolderChange);
    const QPointer<TFindFileW> self(this);
    Q_EMIT SearchBegin();
    // A slot of SearchBegin may have deleted this object, so no member may be touched before this
    // check.
    if (!self)
        return;
    if (!Threaded) {
        FWalk->DirectDelivery = [this](const TFoundFiles &files) { DeliverMatches(files); };
        FWalk->Run();
        EndSearch();
        return;
    }
    // The worker holds the walk by itself: it reads nothing of the component.
    FSearchThread = QThread::create([walk = FWalk] { walk->Run(); });
    // Queued, so that EndSearch runs in this object's thread and not in the one that is ending.
    connect(FSearchThread, &QThread::finished, this, &TFindFileW::EndSearch, Qt::QueuedConnection);
    FDeliveryTimer->start();
    FSearchThread->start(ThreadPriority);
}

// Only asks the walk to stop; SearchFinish still follows through EndSearch. FAborted makes
// DeliverMatches drop the batches that are still waiting.
void TFindFileW::Abort()
{
    if (!FWalk)
        return;
    FAborted = true;
    FWalk->Stop();
}

void TFindFileW::EndSearch()
{
    // Told by the thread's end: it is gone once it has left its last step.
    foundation::ReapWhenFinished(FSearchThread);
    FSearchThread = nullptr;
    FDeliveryTimer->stop();
    // The last few batches, which the finish follows.
    const QPointer<TFindFileW> self(this);
    TakeBatches(-1);
    if (!self)
        return;
    FErrors = FWalk->TakeErrors();
    // Released before the signal, so that a slot of SearchFinish can already start the next search
    // with Execute.
    FWalk.reset();
    Q_EMIT SearchFinish();
}

// Delivers waiting batches until none is left or the time is spent; a negative budget means no
// limit. The time is checked before each batch, so a slow one can overrun it.
void TFindFileW::TakeBatches(qint64 BudgetMs)
{
    QElapsedTimer spent;
    spent.start();
    const QPointer<TFindFileW> self(this);
    TFoundFiles batch;
    // Each delivery runs foreign slots, which may delete this object or, through an event loop of
    // their own, let EndSearch clear FWalk. Both are therefore checked anew every round, self
    // first.
    while (self && FWalk && (BudgetMs < 0 || spent.elapsed() < BudgetMs) && FWalk->TakeBatch(batch))
        DeliverMatches(batch);
}

void TFindFileW::DeliverMatches(const TFoundFiles &files)
{
    if (!FAborted)
        Q_EMIT FilesFound(files);
}

// Answers a new list that belongs to the caller. With a folder list the item's list is put
// together from that and the find data only when asked for; without one, the complete list stored
// in IDList is cloned.
platform::UniqueIDList TFoundFile::ItemIDList() const
{
    if (!FolderIDList)
        return platform::ILCloneUnique(IDList.get());
    const platform::ShellItem item{platform::ikFileSystem, FindData.cFileName, FindData};
    return platform::UniqueIDList(platform::CreateChildItemIDList(FolderIDList.get(), item));
}

TFileDetails TFoundFile::Details() const
{
    TFileDetails details;
    details.Location = Location;
    details.Name = platform::FileNameToText(FindData.cFileName);
    details.Attributes = Attributes;
    details.Size = qint64(FindData.nFileSize);
    details.CreatedTime = platform::DateTimeFromFileTime(FindData.ftCreationTime);
    details.ModifiedTime = platform::DateTimeFromFileTime(FindData.ftLastWriteTime);
    details.AccessedTime = platform::DateTimeFromFileTime(FindData.ftLastAccessTime);
    return details;
}

} // namespace panels
