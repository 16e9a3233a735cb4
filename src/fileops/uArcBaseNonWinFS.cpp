/*
 * Keeps the content of an archive as a flat list of entries with delimiter-separated paths, and
 * beside it an index of positions sorted by path. A handler first adds its entries. Opening then
 * adds the folders they imply and sorts the index, and setting a path picks the entries of one
 * folder for display. Display records are made when an entry without one is first shown; they live
 * in one memory pool until the lists are cleared. For an extraction the entries are first split
 * into folders, files and refused names, and totalled; each path is then turned into a destination
 * path and checked against leaving the destination folder, by its name or through a link on disk.
 * Operations that would change the container are refused here.
 */
#include "fileops/uArcBaseNonWinFS.h"

#include "fileops/uFileOpsTexts.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/uFileTimeTexts.h"
#include "panels/uListColumnTexts.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace fileops {

QString QMListColPackedSize()
{
    return FileOpsText("QMListColPackedSize", "Packed size");
}

QString QMListColCRC()
{
    return FileOpsText("QMListColCRC", "CRC");
}

QString QMListColDate()
{
    return FileOpsText("QMListColDate", "Date");
}

QString QMListColMethod()
{
    return FileOpsText("QMListColMethod", "Method");
}

// GetHintText fills the three places in this order: name, packed size, unpacked size. A
// translation has to keep that order, since the places carry no numbers.
QString QMListNonFSHint()
{
    return FileOpsText("QMListNonFSHint", "%s\r\nPacked size: %s\r\nUnpacked size: %s");
}

QString QMListNonFSHintRatio()
{
    return FileOpsText("QMListNonFSHintRatio", "Ratio: %s%%");
}

QString QMErrItemNotFound()
{
    return FileOpsText("QMErrItemNotFound", "The item cannot be found in the archive");
}

QString QMOpsTrdErrCreateDir()
{
    return FileOpsText("QMOpsTrdErrCreateDir", "Cannot create the folder\r\n%s");
}

// The first place takes the item's path in the archive, the second the destination folder.
QString QMArcErrOutsideDestination()
{
    return FileOpsText("QMArcErrOutsideDestination", "%s\r\nThis item was not extracted: its name leads outside the destination folder %s");
}

namespace {

// The Windows attribute bit for a folder. Records made here carry it on this platform too, because
// the type name and the attribute letters are derived from dwFileAttributes.
constexpr quint32 DirectoryAttribute = 0x10;

// Fills each "%s" of Template with the next argument; "%%" is a percent sign.
QString FillTemplate(const QString &Template, const QStringList &Arguments)
{
    QString text;
    qsizetype next = 0;
    // One pass over Template: text put in from an argument is not scanned again, so an item named
    // "50%s" comes out unchanged. "Ratio: %s%%" with "60" gives "Ratio: 60%".
    for (qsizetype i = 0; i < Template.size(); ++i) {
        if (Template[i] == u'%' && i + 1 < Template.size()) {
            if (Template[i + 1] == u's') {
                // value() yields an empty text when there are more places than arguments.
                text += Arguments.value(next++);
                ++i;
                continue;
            }
            if (Template[i + 1] == u'%') {
                text += u'%';
                ++i;
                continue;
            }
        }
        text += Template[i];
    }
    return text;
}

// Characters other file systems refuse in a name; a destination on such a
// file system must still take the entry.
QString WithPortableCharacters(QString Segment)
{
    // "a:b?.txt" becomes "a_b_.txt". The path is split into segments before this, so no separator
    // has to be spared here.
    for (QChar &c : Segment) {
        if (QStringView(u"\"*<>?|:").contains(c))
            c = u'_';
    }
    return Segment;
}

// True for "C:" and "c:temp": an ASCII letter followed by a colon. It has to be asked before
// WithPortableCharacters runs, which would turn the colon into "_" and hide the drive.
bool IsDriveLike(const QString &Segment)
{
    return Segment.size() >= 2 && Segment[1] == u':' && Segment[0].isLetter() && Segment[0].unicode() < 128;
}

// The path of a handler's record, without the copy TFSItem::FullPath()
// hands out: every record here has its path set whole (SetFullPath), and
// sorting and looking up a large archive's entries compare it many times.
const QString &PathOf(const TFSItem &Item)
{
    // The reference is good while the record lives and its path is not set again.
    return Item.Extras().FullPath;
}

// A record about to be shown again starts unselected.
PFSItem UnselectedRecord(PFSItem Item)
{
    Item->Selected = false;
    Item->Focused = false;
    Item->Bolded = false;
    return Item;
}

// The slash is added before comparing so that "/out2/x" does not count as lying below "/out".
bool IsBelowOrSame(const QString &Path, const QString &Folder)
{
    return Path == Folder || Path.startsWith(Folder.endsWith(u'/') ? Folder : Folder + u'/');
}

// Whether no part of Target below DestDir that exists is a symbolic link
// (nor unreadable): Target then resolves below DestDir, found with one
// lstat per part instead of the system's resolution of the whole path.
// KnownFree, when given, is a folder found free of links for an earlier
// target and trusted since: a target in it needs its own name checked only.
// It becomes the folder of Target when Target has no link on its way.
bool NoLinkBelow(const QString &DestDir, const QString &Target, QString *KnownFree = nullptr)
{
    const QString folder = Target.left(Target.lastIndexOf(u'/'));
    // Climbs from Target towards DestDir, which must end with "/". For "/out/" and "/out/a/b" it
    // looks at "/out/a/b" and "/out/a" and stops at "/out", which is shorter. The destination
    // itself is not looked at and may be a link.
    for (QString p = Target; p.size() > DestDir.size(); p.truncate(p.lastIndexOf(u'/'))) {
        // The test against Target makes sure that the target's own name is looked at even when it
        // equals the remembered folder.
        if (KnownFree && p != Target && p == *KnownFree)
            break;
        struct stat status {};
        if (::lstat(platform::TextToFileName(p).constData(), &status) != 0) {
            // A part that does not exist yet cannot be a link, but the folders above it may exist,
            // so the climb goes on. Other errors leave the question open and count as "not free of
            // links".
            if (errno == ENOENT)
                continue;
            return false;
        }
        if (S_ISLNK(status.st_mode))
            return false;
    }
    if (KnownFree)
        *KnownFree = folder;
    return true;
}

// Whether writing Target cannot end outside DestDir, whose canonical path
// is CanonicalDest, through a symbolic link already on disk (one the
// archive itself may have created).
bool ResolvedTargetStaysBelow(const QString &DestDir, const QString &CanonicalDest, const QString &Target,
                              QString *KnownFree = nullptr)
{
    // The lstat climb comes first as the cheap answer; the whole path is resolved only when it met
    // a link or an unreadable part.
    if (CanonicalDest.isEmpty() || NoLinkBelow(DestDir, Target, KnownFree))
        return true;
    // The deepest part found to exist decides alone. A link to another folder below the
    // destination is accepted this way, and a part that cannot be resolved is refused.
    for (QString p = Target; p.size() > DestDir.size(); p.truncate(p.lastIndexOf(u'/'))) {
        if (!platform::PathExists(p))
            continue;
        const QString canonical = platform::CanonicalPath(p);
        return !canonical.isEmpty() && IsBelowOrSame(canonical, CanonicalDest);
    }
    return true;
}

} // namespace

// The rows stand in the order of the codes, from E_END_ARCHIVE to E_NOT_SUPPORTED, and are picked
// by the distance from the first code. A row added, removed or moved shifts the texts of the codes
// after it. A code outside that range gives an empty text.
QString ArcErrorCodeToText(int Code)
{
    static const char *const texts[][2] = {
        {"QMArcCodeEndArchive", "No more files in archive"},
        {"QMArcCodeNoMemory", "Not enough memory"},
        {"QMArcCodeBadData", "Data is corrupted"},
        {"QMArcCodeBadArchive", "CRC error in archive data"},
        {"QMArcCodeUnknownFormat", "Archive format unknown"},
        {"QMArcCodeEOpen", "Cannot open existing file"},
        {"QMArcCodeECreate", "Cannot create file"},
        {"QMArcCodeEClose", "Error closing file"},
        {"QMArcCodeERead", "Error reading from file"},
        {"QMArcCodeEWrite", "Error writing to file"},
        {"QMArcCodeSmallBuf", "Buffer too small"},
        {"QMArcCodeAborted", "Function aborted"},
        {"QMArcCodeNoFiles", "No files found"},
        {"QMArcCodeTooManyFiles", "Too many files to archive"},
        {"QMArcCodeNotSupported", "Function not supported"},
    };
    if (Code < E_END_ARCHIVE || Code > E_NOT_SUPPORTED)
        return {};
    const auto &text = texts[Code - E_END_ARCHIVE];
    return FileOpsText(text[0], text[1]);
}

TArcBaseNonWinFS::TArcBaseNonWinFS() = default;

TArcBaseNonWinFS::~TArcBaseNonWinFS()
{
    // The records lie in FItemMemory, which gives its memory back without running destructors, so
    // they must be destroyed one by one before it goes.
    ClearItemLists();
}

// Makes a record with the default values, its extras in the same pool. An entry refers to a record
// by its place in FItemsMade plus one, so records are appended here and dropped all together in
// ClearItemLists; removing a single one would shift the numbers of the later ones.
PFSItem TArcBaseNonWinFS::NewArcItem()
{
    std::pmr::polymorphic_allocator<> allocator(&FItemMemory);
    // A record lost to a failed push_back owns nothing yet.
    const PFSItem item = FItemsMade.emplace_back(allocator.new_object<TFSItem>());
    item->PlaceExtras(allocator.new_object<panels::TFSItemExtras>());
    item->SelfManaged = true;
    SetNonFSDefaults(*item);
    return item;
}

// Path, IsFolder and IsGhosted must be set on the record before this call, because the entry takes
// them here. The sizes may follow later: SizesOf reads them from the record.
PFSItem TArcBaseNonWinFS::AddArcItem(PFSItem Item)
{
    TArcEntry entry(PathOf(*Item));
    entry.Record = NumberOfRecord(Item);
    entry.IsFolder = Item->IsFolder;
    entry.IsGhosted = Item->IsGhosted;
    AddArcEntry(entry);
    return Item;
}

// Numbers start at 1, as 0 marks an entry without a record: the third record made gets number 3.
// Item must come from NewArcItem. A record that is not the latest one is searched from the front,
// so adding records long after making them is slow for a large archive.
quint32 TArcBaseNonWinFS::NumberOfRecord(PFSItem Item) const
{
    // Records are mostly taken as soon as they are made.
    if (!FItemsMade.empty() && FItemsMade.back() == Item)
        return quint32(FItemsMade.size());
    return quint32(std::find(FItemsMade.cbegin(), FItemsMade.cend(), Item) - FItemsMade.cbegin()) + 1;
}

void TArcBaseNonWinFS::AddArcEntry(const TArcEntry &Entry)
{
    // The position is the list's size before the entry is added, so this has to come first. It
    // lands in the unsorted tail of the index, where lookups do not see it until SortIndex runs.
    lItemsListSorted.push_back(quint32(FullArcQMNonWinFSList.size()));
    FullArcQMNonWinFSList.push_back(Entry);
}

// An entry without a record gets one at the first request and keeps its number, so later calls
// give the same record with its computed sizes and texts.
PFSItem TArcBaseNonWinFS::RecordOf(TArcEntry &Entry)
{
    if (Entry.Record == 0)
        Entry.Record = NumberOfRecord(MakeRecord(Entry));
    return FItemsMade[Entry.Record - 1];
}

PFSItem TArcBaseNonWinFS::MakeRecord(const TArcEntry &Entry)
{
    const QString &path = Entry.Path;
    const TEntrySizes sizes = SizesOf(Entry);
    const PFSItem item = NewArcItem();
    item->IsFileSystem = true;
    item->SetFullPath(path);
    // "a/b.txt" gives "b.txt". For a name without a delimiter lastIndexOf gives -1, and mid(0)
    // takes the whole name.
    item->DisplayName = path.mid(path.lastIndexOf(FDelimiter) + 1);
    item->IsFolder = Entry.IsFolder;
    item->IsGhosted = Entry.IsGhosted;
    item->FileData.dwFileAttributes = Entry.IsFolder ? DirectoryAttribute : 0;
    item->LVSize = Entry.IsFolder ? -1 : -10;
    item->ExtrasToSet().UnpSize = sizes.Unpacked;
    item->ExtrasToSet().PackSize = sizes.Packed;
    return item;
}

// There is no source at this level, so the sizes are empty; a handler that adds entries with
// FromSource set has to answer for them itself.
TArcBaseNonWinFS::TEntrySizes TArcBaseNonWinFS::SourceSizes(quint32) const
{
    return {};
}

// An entry needs either FromSource or a record. With neither, the number 0 would reach in front of
// the first record.
TArcBaseNonWinFS::TEntrySizes TArcBaseNonWinFS::SizesOf(const TArcEntry &Entry) const
{
    if (Entry.FromSource)
        return SourceSizes(Entry.Source);
    const panels::TFSItemExtras &extras = FItemsMade[Entry.Record - 1]->Extras();
    return {extras.UnpSize, extras.PackSize};
}

void TArcBaseNonWinFS::ClearItemLists()
{
    lFolderList.clear();
    lFileList.clear();
    lRefusedList.clear();
    lItemsListSorted.clear();
    // Must go back to 0 together with the index. Otherwise a newly read archive with the same
    // number of entries would be taken for sorted already.
    FIndexSorted = 0;
    DisplayedArcQMNonWinFSList.clear();
    FullArcQMNonWinFSList.clear();
    // The destructors run before release(), which frees the memory without calling them. The lists
    // that point to the records are already empty by then.
    for (const PFSItem item : FItemsMade)
        item->~TFSItem();
    FItemsMade.clear();
    FItemMemory.release();
}

// Shows the archive as one flat list, whatever FPath is. Every entry gets its record here, which
// costs memory for a large archive.
void TArcBaseNonWinFS::ShowEveryItem()
{
    DisplayedArcQMNonWinFSList.clear();
    for (TArcEntry &entry : FullArcQMNonWinFSList)
        DisplayedArcQMNonWinFSList.append(UnselectedRecord(RecordOf(entry)));
    FItemCount = int(DisplayedArcQMNonWinFSList.size());
}

void TArcBaseNonWinFS::Beep()
{
    if (const auto &beep = NonFSScreenHooks().Beep)
        beep();
}

void TArcBaseNonWinFS::SortIndex() const
{
    // Entries are only appended to the index, so equal counts mean that nothing was added since
    // the last sort. This holds as long as the path of an indexed entry is not changed.
    if (FIndexSorted == lItemsListSorted.size())
        return;
    // The stable sort keeps entries of the same path in the order they were added, so a lookup
    // finds the first of them.
    std::stable_sort(lItemsListSorted.begin(), lItemsListSorted.end(),
                     [this](quint32 Left, quint32 Right) { return IndexedPath(Left) < IndexedPath(Right); });
    FIndexSorted = lItemsListSorted.size();
}

// Searches the sorted part alone; entries added since the last sort are not found. Callers sort
// first or, like EnsureParentChain, keep track of the new ones themselves.
std::vector<quint32>::const_iterator TArcBaseNonWinFS::IndexLowerBound(const QString &Path) const
{
    const auto sortedEnd = lItemsListSorted.cbegin() + qsizetype(FIndexSorted);
    return std::lower_bound(lItemsListSorted.cbegin(), sortedEnd, Path,
                            [this](quint32 Position, const QString &Key) { return IndexedPath(Position) < Key; });
}

// Does not sort, unlike IndexHolds. OpenNonWinFS walks the index by position while it asks this,
// and a sort in between would move entries under that loop.
bool TArcBaseNonWinFS::SortedIndexHolds(const QString &FullPath) const
{
    const auto found = IndexLowerBound(FullPath);
    return found != lItemsListSorted.cbegin() + qsizetype(FIndexSorted) && IndexedPath(*found) == FullPath;
}

bool TArcBaseNonWinFS::IndexHolds(const QString &FullPath) const
{
    SortIndex();
    return SortedIndexHolds(FullPath);
}

// Makes the missing folders from FolderPath upwards: with nothing known, "a/b/c" adds "a/b/c",
// "a/b" and "a". The climb stops at the first folder that is known, because the folders above that
// one are handled on its own account. The entry is given by position, since adding folders can
// move the list's elements.
void TArcBaseNonWinFS::EnsureParentChain(const QString &FolderPath, quint32 Entry, QSet<QString> &Made)
{
    PFSItem source = nullptr;
    for (QString p = FolderPath; !p.isEmpty() && !Made.contains(p) && !SortedIndexHolds(p);) {
        Made.insert(p);
        // The record of the entry is needed only when a folder is really missing. The pointer
        // stays good while folders are added, as records do not move within their pool.
        if (!source)
            source = RecordOf(FullArcQMNonWinFSList[Entry]);
        const PFSItem folder = NewArcItem();
        folder->IsFolder = true;
        folder->FileData.dwFileAttributes = DirectoryAttribute;
        folder->SetFullPath(p);
        const qsizetype last = p.lastIndexOf(FDelimiter);
        folder->DisplayName = p.mid(last + 1);
        folder->LVSize = -1;
        folder->ExtrasToSet().HostOS = source->Extras().HostOS;
        folder->ExtrasToSet().FileTime = source->Extras().FileTime;
        folder->ExtrasToSet().UnpVer = source->Extras().UnpVer;
        folder->ExtrasToSet().Method = source->Extras().Method;
        folder->IsFileSystem = true;
        AddArcItem(folder);
        // A path without a delimiter, or with just a leading one, leaves an empty text here, which
        // ends the loop.
        p = last < 0 ? QString() : p.left(last);
    }
}

// The handler's entries must be in the list before this runs. An archive that names nothing but
// "a/b/1.txt" gets the folders "a/b" and "a" here, without which neither would be shown.
void TArcBaseNonWinFS::OpenNonWinFS(const QString &NonWinFSPath)
{
    CurrentFileDealingWith = NonWinFSPath;
    // The folders added go to the index's unsorted end, and are looked up
    // in Made until the index is sorted again.
    SortIndex();
    // The folders added below go behind this count, so the loop meets the reported entries alone.
    // The added folders need no visit, as their own parents are made along with them.
    const size_t reported = FIndexSorted;
    QSet<QString> made;
    // In path order the entries of one folder follow each other: its chain
    // is looked at once, for the first of them.
    QStringView lastFolder;
    for (size_t i = 0; i < reported; ++i) {
        const quint32 position = lItemsListSorted[i];
        const QString &path = IndexedPath(position);
        const qsizetype last = path.lastIndexOf(FDelimiter);
        if (last <= 0)
            continue;
        const QStringView folder = QStringView(path).left(last);
        if (folder == lastFolder)
            continue;
        lastFolder = folder;
        EnsureParentChain(folder.toString(), position, made);
    }
    SortIndex();
}

void TArcBaseNonWinFS::CloseNonWinFS() {}

// Shortens Value to its nearest ancestor in the archive: "a/b/gone" becomes "a/b" when that
// exists. If not even the first name is known the answer is false, and Value is left shortened to
// that name. An empty Value also gives false, so callers treat the root themselves.
bool TArcBaseNonWinFS::ClimbToExistingFolder(QString &Value) const
{
    while (!IndexHolds(Value)) {
        const qsizetype last = Value.lastIndexOf(FDelimiter);
        const QString parent = last < 0 ? Value : Value.left(last);
        if (parent == Value)
            return false;
        if (parent.isEmpty()) {
            Value.clear();
            return true;
        }
        Value = parent;
    }
    return true;
}

// Folder is empty for the root or ends with the delimiter. Below "a/", "a/b.txt" qualifies, while
// "a/b/c" does not, since its rest "b/c" still holds a delimiter; "a/" itself is no longer than
// Folder and drops out.
bool TArcBaseNonWinFS::IsDirectlyBelow(const QString &Path, const QString &Folder) const
{
    if (Path.size() <= Folder.size() || !Path.startsWith(Folder))
        return false;
    return !QStringView(Path).mid(Folder.size()).contains(FDelimiter);
}

void TArcBaseNonWinFS::SetPath(const QString &Value)
{
    // Paths in the index have no leading delimiter, so one given by the caller is dropped before
    // the lookup.
    QString path = Value.startsWith(FDelimiter) ? Value.mid(FDelimiter.size()) : Value;
    if (!path.isEmpty() && !ClimbToExistingFolder(path)) {
        // Nothing has been changed yet: the former folder and its displayed list stay in place.
        Beep();
        return;
    }
    // FPath is kept with its closing delimiter, as IsDirectlyBelow needs it, or empty for the
    // root.
    FPath = path.isEmpty() ? QString() : path + FDelimiter;
    DisplayedArcQMNonWinFSList.clear();
    for (TArcEntry &entry : FullArcQMNonWinFSList) {
        if (IsDirectlyBelow(entry.Path, FPath))
            DisplayedArcQMNonWinFSList.append(UnselectedRecord(RecordOf(entry)));
    }
    FItemCount = int(DisplayedArcQMNonWinFSList.size());
}

// Lists the full paths directly below RootPath, files too unless OnlyFolder is set. It works on
// the entries and makes no records, and the displayed folder stays as it is. When RootPath leads
// nowhere the answer is false and ItemList keeps what it held.
bool TArcBaseNonWinFS::EnumerateSubFolders(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                                           QStringList &ItemList) const
{
    QString root = RootPath.startsWith(FDelimiter) ? RootPath.mid(FDelimiter.size()) : RootPath;
    if (!root.isEmpty()) {
        if (!ClimbToExistingFolder(root))
            return false;
        if (!root.isEmpty())
            root += FDelimiter;
    }
    ItemList.clear();
    for (const TArcEntry &entry : FullArcQMNonWinFSList) {
        if (!IsDirectlyBelow(entry.Path.Text(), root) || (OnlyFolder && !entry.IsFolder) ||
            (!ShowHidden && entry.IsGhosted))
            continue;
        ItemList.append(entry.Path);
    }
    if (Sorted)
        ItemList.sort(Qt::CaseInsensitive);
    return true;
}

// The closing delimiter keeps "ab" from counting as below "a", and also leaves out the folder
// itself. An empty prefix stands for the root and matches the first folder found.
bool TArcBaseNonWinFS::HasSubFolder(const QString &aFullPath) const
{
    QString prefix = aFullPath.startsWith(FDelimiter) ? aFullPath.mid(FDelimiter.size()) : aFullPath;
    if (!prefix.isEmpty())
        prefix = AddEndPathDelim(prefix);
    return std::any_of(FullArcQMNonWinFSList.begin(), FullArcQMNonWinFSList.end(),
                       [&](const TArcEntry &entry) { return entry.IsFolder && entry.Path.Text().startsWith(prefix); });
}

// The path has to match exactly, upper and lower case included, and a folder of that name does not
// count.
bool TArcBaseNonWinFS::FileExistsInArc(const QString &FileName) const
{
    return std::any_of(FullArcQMNonWinFSList.begin(), FullArcQMNonWinFSList.end(),
                       [&](const TArcEntry &entry) { return !entry.IsFolder && entry.Path.Text() == FileName; });
}

bool TArcBaseNonWinFS::FolderExistsInArc(const QString &FolderName) const
{
    return std::any_of(FullArcQMNonWinFSList.begin(), FullArcQMNonWinFSList.end(),
                       [&](const TArcEntry &entry) { return entry.IsFolder && entry.Path.Text() == FolderName; });
}

bool TArcBaseNonWinFS::FolderIsSubfolderOfThisPath(const QString &RelativePath) const
{
    QString p = RemoveEndPathDelim(RelativePath);
    // The current folder goes in front before the path is resolved. FPath already ends with the
    // delimiter, so none is put between; an empty RelativePath asks about the current folder
    // itself.
    if (!FPath.isEmpty())
        p = RemoveEndPathDelim(FPath + p);
    return IndexHolds(foundation::ResolveRelativePath(p));
}

bool TArcBaseNonWinFS::FolderIsSubfolderOfThisArc(const QString &AbsolutePath) const
{
    return IndexHolds(foundation::ResolveRelativePath(RemoveEndPathDelim(AbsolutePath)));
}

// Spaces around the path are cut off. An empty path becomes the delimiter alone, which no longer
// means the root here, so HasSubFolder and SafeRelativeSegments leave an empty path out of it.
QString TArcBaseNonWinFS::AddEndPathDelim(const QString &aPath) const
{
    const QString path = aPath.trimmed();
    return path.endsWith(FDelimiter) ? path : path + FDelimiter;
}

QString TArcBaseNonWinFS::RemoveEndPathDelim(const QString &aPath) const
{
    const QString path = aPath.trimmed();
    return path.endsWith(FDelimiter) ? path.chopped(FDelimiter.size()) : path;
}

QString TArcBaseNonWinFS::AddRootDelimiter(const QString &aPath) const
{
    const QString path = aPath.trimmed();
    return path.startsWith(FDelimiter) ? path : FDelimiter + path;
}

// The order sets the column numbers that GetItemText and SortList switch on, from 0 for the name
// to 7 for the attributes. A column inserted here must be inserted there too.
void TArcBaseNonWinFS::GetHeaders(THeaderCol &HeaderCol)
{
    const Qt::Alignment left = Qt::AlignLeft;
    const Qt::Alignment right = Qt::AlignRight;
    HeaderCol = {
        {panels::QMListColName, left, 120}, {panels::QMListColSize, right, 100}, {panels::QMListColType, left, 120},
        {QMListColPackedSize(), right, 100},  {QMListColCRC(), right, 100},         {QMListColDate(), right, 100},
        {QMListColMethod(), left, 120},       {panels::QMListColAttrs, left, 120},
    };
}

QString TArcBaseNonWinFS::GetItemText(PFSItem Item, int ColumnIndex)
{
    // A folder's sizes stay blank until CalcDirSize has summed them, so that an unknown size does
    // not read as zero.
    const bool sizeUnknown = Item->IsFolder && !Item->DirSizeComputed;
    switch (ColumnIndex) {
    case 0:
        return Item->DisplayName;
    case 1:
        return sizeUnknown ? QString() : ConvertSizeToString(double(Item->Extras().UnpSize), FSizeDisp);
    case 2:
        return foundation::GetFileTypeName(QFileInfo(Item->DisplayName).suffix(), Item->FileData.dwFileAttributes);
    case 3:
        return sizeUnknown ? QString() : ConvertSizeToString(double(Item->Extras().PackSize), FSizeDisp);
    case 4:
        // A folder has no content to check; a CRC reads as archivers write
        // it, eight hexadecimal digits.
        return Item->IsFolder ? QString()
                              : QStringLiteral("%1").arg(quint32(Item->Extras().FileCRC), 8, 16, QLatin1Char('0')).toUpper();
    case 5: {
        platform::FindData times;
        times.ftLastWriteTime = Item->Extras().FileTime;
        return foundation::FindDataWriteTimeText(times);
    }
    case 6:
        return Item->Extras().Method;
    case 7:
        // The letters are worked out at the first request and kept with the record; a later change
        // of the attributes would not show unless LVAttrs is emptied.
        if (Item->Texts().LVAttrs.isEmpty())
            Item->TextsToSet().LVAttrs = AttributesToLetters(Item->FileData.dwFileAttributes);
        return Item->Texts().LVAttrs;
    default:
        return {};
    }
}

// Sorts the displayed list alone; the index by path is not touched. Items that compare equal keep
// their former order.
void TArcBaseNonWinFS::SortList(int ColumnIndex, bool Ascending)
{
    // Sizes, checksums and dates compare by value, everything else by text.
    const bool byValue = ColumnIndex == 1 || ColumnIndex == 3 || ColumnIndex == 4 || ColumnIndex == 5;
    const auto key = [ColumnIndex](const TFSItem &Item) -> qint64 {
        switch (ColumnIndex) {
        case 1:
            return Item.Extras().UnpSize;
        case 3:
            return Item.Extras().PackSize;
        case 4:
            return Item.Extras().FileCRC;
        case 5:
            return qint64(Item.Extras().FileTime);
        default:
            return 0;
        }
    };
    std::stable_sort(DisplayedArcQMNonWinFSList.begin(), DisplayedArcQMNonWinFSList.end(),
                     [&](PFSItem a, PFSItem b) {
                         // Decided before Ascending is looked at, so folders stay ahead of files
                         // in both directions.
                         if (a->IsFolder != b->IsFolder)
                             return a->IsFolder;
                         int order = 0;
                         if (byValue && key(*a) != key(*b))
                             order = key(*a) < key(*b) ? -1 : 1;
                         else
                             order = GetItemText(a, ColumnIndex).compare(GetItemText(b, ColumnIndex),
                                                                         Qt::CaseInsensitive);
                         // Equal items must answer false in both directions, as the sort requires.
                         // Simply negating the ascending result would break that.
                         return Ascending ? order < 0 : order > 0;
                     });
}

// An index outside the displayed list gives a null pointer.
PFSItem TArcBaseNonWinFS::GetPArcQMItem(int ItemIndexInHandlerList) const
{
    return DisplayedArcQMNonWinFSList.value(ItemIndexInHandlerList, nullptr);
}

QString TArcBaseNonWinFS::GetLastErrorMsg() const
{
    return FLastErrorMsg;
}

TSortType TArcBaseNonWinFS::ColumnSortType(int ColumnIndex) const
{
    return ColumnIndex >= 2 && ColumnIndex <= 6 ? stNumeric : stString;
}

TFormatType TArcBaseNonWinFS::ColumnFormatType(int ColumnIndex) const
{
    if (ColumnIndex == 2 || ColumnIndex == 3)
        return ftNumeric;
    return ColumnIndex == 5 ? ftFileTime : ftNone;
}

QString TArcBaseNonWinFS::GetHintText(PFSItem Item)
{
    QString hint = FillTemplate(QMListNonFSHint(), {Item->DisplayName, ConvertSizeToString(double(Item->Extras().PackSize), sdB),
                                                  ConvertSizeToString(double(Item->Extras().UnpSize), sdB)}) +
                   QStringLiteral("\r\n");
    // Leaves out empty files and folders not yet summed, which would divide by zero.
    if (Item->Extras().UnpSize > 0) {
        // The share saved, in whole percent: 400 of 1000 bytes gives 100 - 40 = 60. A file that
        // grew when packed gives a negative number, as 1200 of 1000 bytes gives -20.
        const qint64 ratio = 100 - (Item->Extras().PackSize * 100 / Item->Extras().UnpSize);
        hint += FillTemplate(QMListNonFSHintRatio(), {QString::number(ratio)}) + QStringLiteral("\r\n");
    }
    return hint + Item->Texts().TypeName;
}

// Sums the files at every depth below the folder; folder entries are passed over, so a subfolder's
// own sum is not counted on top of its files. With the delimiter in the prefix, "ab/x" does not
// count for "a". Setting DirSizeComputed makes GetItemText show the sizes.
void TArcBaseNonWinFS::CalcDirSize(PFSItem Item)
{
    if (!Item->IsFolder)
        return;
    const QString prefix = Item->FullPath() + FDelimiter;
    qint64 unpacked = 0;
    qint64 packed = 0;
    for (const TArcEntry &entry : FullArcQMNonWinFSList) {
        if (!entry.IsFolder && entry.Path.Text().startsWith(prefix)) {
            const TEntrySizes sizes = SizesOf(entry);
            unpacked += sizes.Unpacked;
            packed += sizes.Packed;
        }
    }
    Item->ExtrasToSet().UnpSize = unpacked;
    Item->ExtrasToSet().PackSize = packed;
    Item->DirSizeComputed = true;
}

bool TArcBaseNonWinFS::CompareCapsToNonFSCaps(int HandlerCaps, TNonWinFSCaps CapsToMatch) const
{
    // The namespace must be written out: the bare name would find this method again and call it
    // without end.
    return fileops::CompareCapsToNonFSCaps(HandlerCaps, CapsToMatch);
}

bool TArcBaseNonWinFS::CanYouHandleThis(const QString &)
{
    return false;
}

QString TArcBaseNonWinFS::GetPluginName() const
{
    return QStringLiteral("Plugin/") + FPluginName;
}

QString TArcBaseNonWinFS::GetItemsProperties(bool, PFSItem)
{
    return {};
}

// A handler that cannot change its container says so: an operation that
// did nothing must not end as a success.
void TArcBaseNonWinFS::ThreadPutFiles(TTrdNonFS &, const QStringList &, const QString &, const QString &)
{
    throw ENonWinFSError(ArcErrorCodeToText(E_NOT_SUPPORTED));
}

void TArcBaseNonWinFS::ThreadRenameItem(TTrdNonFS &, const QString &, const QString &)
{
    throw ENonWinFSError(ArcErrorCodeToText(E_NOT_SUPPORTED));
}

void TArcBaseNonWinFS::ThreadAddItems(TTrdNonFS &, const QStringList &, bool)
{
    throw ENonWinFSError(ArcErrorCodeToText(E_NOT_SUPPORTED));
}

void TArcBaseNonWinFS::ThreadDeleteItems(TTrdNonFS &, const QStringList &)
{
    throw ENonWinFSError(ArcErrorCodeToText(E_NOT_SUPPORTED));
}

// From here to CreateDir the calls start nothing and answer false, where the thread bodies above
// throw.
bool TArcBaseNonWinFS::GetFiles(const QStringList &, const QString &, const QString &, const QString &,
                                const QString &, QAction *, bool, bool)
{
    return false;
}

bool TArcBaseNonWinFS::PutFiles(const QStringList &, const QString &, const QString &, const QString &, QAction *,
                                bool)
{
    return false;
}

bool TArcBaseNonWinFS::RenameItem(PFSItem, const QString &, QAction *, bool)
{
    return false;
}

bool TArcBaseNonWinFS::DeleteItems(const QList<PFSItem> &, const QString &, QAction *, bool)
{
    return false;
}

bool TArcBaseNonWinFS::CreateDir(const QString &, QAction *, bool)
{
    return false;
}

// Extraction.

QStringList TArcBaseNonWinFS::SafeRelativeSegments(const QString &ArcPath)
{
    // The delimiter keeps the root "a" from matching "ab/x". It is added only when missing, so
    // repeating this for each entry changes nothing. An empty result of this method means the
    // entry is refused.
    if (!RootDirOfOrigin.isEmpty())
        RootDirOfOrigin = AddEndPathDelim(RootDirOfOrigin);
    if (!ArcPath.startsWith(RootDirOfOrigin))
        return {};
    const QString relative = ArcPath.mid(RootDirOfOrigin.size());
    // "/" separates on Linux whatever the container's delimiter; a "\" in a
    // remote name ("/" delimiter) is a character of that name. No regular
    // expression: it would not split a name that is not UTF-8.
    const QStringList parts =
        FDelimiter == u"/" ? relative.split(u'/') : QString(relative).replace(u'\\', u'/').split(u'/');
    // Refused are an entry with nothing left below the root, a name holding a null character,
    // which would cut it short in a system call, an absolute path, whose first part is empty, and
    // one that starts with a drive.
    if (relative.isEmpty() || relative.contains(QChar(0)) || parts.first().isEmpty() || IsDriveLike(parts.first()))
        return {};
    QStringList segments;
    for (const QString &part : parts) {
        // The whole entry is refused even when it would come back inside, as "a/../b" would.
        if (part == u"..")
            return {};
        // Empty parts and "." carry no name and are dropped: "a//./b" gives "a" and "b".
        if (!part.isEmpty() && part != u".")
            segments.append(WithPortableCharacters(part));
    }
    return segments;
}

// With the delimiter "\", "docs\a?.txt" and "/out" give "/out/docs/a_.txt". An empty result means
// refused, with the reason in FLastErrorMsg.
QString TArcBaseNonWinFS::ArcPathToDestPath(const QString &ArcPath, const QString &DestDir)
{
    const QStringList segments = SafeRelativeSegments(ArcPath);
    const QString dest = DestDir.endsWith(u'/') ? DestDir : DestDir + u'/';
    const QString target = dest + segments.join(u'/');
    // The remembered folder is used only while TrustFoldersChecked is on; otherwise each part of
    // the target is looked at again for every entry.
    QString *const knownFree = FTrustFoldersChecked ? &FFolderWithoutLinks : nullptr;
    if (segments.isEmpty() || !ResolvedTargetStaysBelow(dest, CanonicalDestination(dest), target, knownFree)) {
        FLastErrorMsg = FillTemplate(QMArcErrOutsideDestination(), {ShownPath(ArcPath), DestDir});
        return {};
    }
    return target;
}

QString TArcBaseNonWinFS::ShownPath(const QString &ArcPath) const
{
    // A backslash in a remote name ("/" delimiter) is a character of that name.
    return FDelimiter == u"/" ? ArcPath : QString(ArcPath).replace(u'\\', u'/');
}

// Checks a finished path instead of an entry's name. No remembered folder is passed, so every part
// below the destination is looked at.
bool TArcBaseNonWinFS::DestPathStaysBelow(const QString &Target, const QString &DestDir)
{
    const QString dest = DestDir.endsWith(u'/') ? DestDir : DestDir + u'/';
    return Target.startsWith(dest) && ResolvedTargetStaysBelow(dest, CanonicalDestination(dest), Target);
}

// Resolved once for each destination and then reused. An empty result is not kept but tried again
// at the next call, so a destination created in the meantime is found.
QString TArcBaseNonWinFS::CanonicalDestination(const QString &DestDir)
{
    // Entries only ever write below the destination, so its own path
    // cannot change while one extraction runs.
    if (FCanonicalDest.isEmpty() || FResolvedDestDir != DestDir) {
        FResolvedDestDir = DestDir;
        FCanonicalDest = platform::CanonicalPath(DestDir);
    }
    return FCanonicalDest;
}

// While this is on, the caller vouches that no folder once found free of links is replaced by one.
// PrepareExtraction switches it off, so it has to be set after that call. The remembered folder is
// forgotten at each switch, so nothing found earlier carries over.
void TArcBaseNonWinFS::TrustFoldersChecked(bool Trusted)
{
    FTrustFoldersChecked = Trusted;
    FFolderWithoutLinks.clear();
}

void TArcBaseNonWinFS::AddToExtraction(TNonFSExtractionTotals &Totals, const TArcEntry &Entry, bool ListFile)
{
    Totals.VolTotalToDo += SizesOf(Entry).Unpacked;
    Totals.NbFilesToHandle += 1;
    if (ListFile)
        lFileList.append(Entry.Path);
}

// Selected names the entries to take, and null means the whole archive. The counts are added to
// Totals, which are not cleared here. A selected path that is not in the archive throws before any
// folder is made.
void TArcBaseNonWinFS::PrepareExtraction(TNonFSExtractionTotals &Totals, bool CreateDirs, const QStringList *Selected,
                                         const QString &DestDir, const QString &RootDir)
{
    // Must be set before the entries are gone through, because SafeRelativeSegments cuts this
    // folder off each path.
    RootDirOfOrigin = RootDir;
    // The destination may have been moved or replaced since the last one.
    FCanonicalDest.clear();
    FFolderWithoutLinks.clear();
    FTrustFoldersChecked = false;
    lFolderList.clear();
    lFileList.clear();
    lRefusedList.clear();
    // Entries whose names lead out of the destination are left out here and
    // listed, so the worker reports each of them.
    const auto take = [&](quint32 Position, bool ListFile) {
        const TArcEntry &entry = FullArcQMNonWinFSList[Position];
        if (SafeRelativeSegments(entry.Path).isEmpty())
            lRefusedList.append(entry.Path);
        else if (entry.IsFolder)
            lFolderList.append(entry.Path);
        else
            AddToExtraction(Totals, entry, ListFile);
    };
    if (Selected) {
        for (const QString &selected : *Selected) {
            if (!IndexHolds(selected))
                throw ENonWinFSError(selected + u'\n' + QMErrItemNotFound());
            // When several entries share the path, the first one added decides whether it is a
            // file or a folder.
            const quint32 found = *IndexLowerBound(selected);
            if (!FullArcQMNonWinFSList[found].IsFolder) {
                take(found, true);
                continue;
            }
            const QString below = selected + FDelimiter;
            // The whole index is gone through because a folder's content need not follow it
            // directly: "a b" sorts between "a" and "a/x".
            for (const quint32 position : lItemsListSorted) {
                const QString &key = IndexedPath(position);
                if (key == selected || key.startsWith(below))
                    take(position, true);
            }
        }
    } else {
        // Without a selection the files are counted but not listed, so lFileList stays empty.
        SortIndex();
        for (const quint32 position : lItemsListSorted)
            take(position, false);
    }
    // Sorting puts a folder ahead of its subfolders. Duplicates arise when a folder is selected
    // both by itself and as part of one above it.
    lFolderList.sort();
    lFolderList.removeDuplicates();
    // Must come before the folders are created, and after the loops above have completed the list
    // of refused entries.
    DropFoldersOfRefusedEntriesOnly();
    lFileList.sort();
    if (CreateDirs)
        CreateDestinationFolders(DestDir);
}

// "a/../../b" names the folder "a" only to leave it: a refused entry makes
// nothing, so a folder below which every entry was refused is not made. An
// empty folder of the container still is.
void TArcBaseNonWinFS::DropFoldersOfRefusedEntriesOnly()
{
    if (lRefusedList.isEmpty())
        return;
    const QSet<QString> refused(lRefusedList.cbegin(), lRefusedList.cend());
    lFolderList.removeIf([&](const QString &Folder) {
        const QString below = Folder + FDelimiter;
        bool holdsRefused = false;
        SortIndex();
        // All paths that start with "a/" stand together in the index, so the walk begins at the
        // first of them and ends at the first other path.
        for (auto it = IndexLowerBound(below); it != lItemsListSorted.cend() && IndexedPath(*it).startsWith(below);
             ++it) {
            const QString &key = IndexedPath(*it);
            // One accepted file is enough to keep the folder. An accepted subfolder decides
            // nothing, as it may itself hold refused entries alone.
            if (!refused.contains(key) && !FullArcQMNonWinFSList[*it].IsFolder)
                return false;
            holdsRefused = holdsRefused || refused.contains(key);
        }
        // For "a/../../b" the folders "a/.." and "a/../.." were added when the archive was opened
        // and are refused as well, so "a" holds nothing but refused entries and is dropped. A
        // folder with nothing below it gives false and is kept.
        return holdsRefused;
    });
}

void TArcBaseNonWinFS::CreateDestinationFolders(const QString &DestDir)
{
    const auto fail = [this](const QString &Folder) {
        FLastErrorMsg = FillTemplate(QMOpsTrdErrCreateDir(), {Folder});
        throw ENonWinFSError(FLastErrorMsg);
    };
    // The destination has to exist before the first ArcPathToDestPath, which resolves it for the
    // link check.
    if (!platform::MakeFolderPath(DestDir))
        fail(DestDir);
    for (const QString &folder : std::as_const(lFolderList)) {
        // The names passed the check already, so what can still refuse a folder here is a link on
        // disk. Such a folder joins the refused list and the work goes on, while a folder that
        // cannot be created ends the extraction with an exception.
        const QString target = ArcPathToDestPath(folder, DestDir);
        if (target.isEmpty())
            lRefusedList.append(folder);
        else if (!platform::MakeFolderPath(target))
            fail(target);
    }
}

} // namespace fileops
